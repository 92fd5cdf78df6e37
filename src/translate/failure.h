#pragma once
// A failure of the translator program: one line for the user, naming the file and
// the reason, and the exit status it ends with (2 for a wrong command line, 1 for the
// rest). Thrown by the file layers, caught once where the program ends.

#include <string>

#include "cli/exit_status.h"

namespace kavo::translate {

using cli::kExitFailure;
using cli::kExitUsage;

// The line after a usage error.
inline const std::string kUsageHint = cli::usageHint("kavo-translate");

struct Failure {
    std::string message;
    int status = kExitFailure;
};

// The name of a file for messages: "-" stands for a standard stream.
inline std::string inputName(const std::string& name) {
    return name == "-" ? "standard input" : name;
}
inline std::string outputName(const std::string& name) {
    return name == "-" ? "standard output" : name;
}

}  // namespace kavo::translate
