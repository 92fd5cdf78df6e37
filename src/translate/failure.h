#pragma once
// A failure of the translator program: one line for the user, naming the file and
// the reason, and the exit status it ends with (2 for a wrong command line, 1 for the
// rest). Thrown by the file layers, caught once where the program ends.

#include <string>

namespace kavo::translate {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The line after a usage error.
inline constexpr const char* kUsageHint = "Try 'kavo-translate --help' for more information.";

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
