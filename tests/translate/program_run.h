#pragma once
// Runs the kavo-translate program as a user does: arguments, standard input from a
// file, standard output and error into files, a deadline for every run.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/time_scale.h"

namespace kavo::translate::test {

inline const std::string kProgram = KAVO_TRANSLATE_PROGRAM;

struct RunOptions {
    std::filesystem::path stdinFile = "/dev/null";
    rlim_t fileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE of the program, SIGXFSZ ignored
    std::chrono::seconds deadline{60};     // scaled for the build when waited for
};

struct RunResult {
    int exitStatus = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// Starts the program with `args` in `dir` and waits for it to end.
RunResult runProgram(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Starts the program and returns its process id; the caller waits with waitFor.
pid_t startProgram(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const RunOptions& options, const std::filesystem::path& outFile,
                   const std::filesystem::path& errFile);
// Waits until the process ends or the deadline (scaled for the build) passes, then
// kills it and fails the test. Returns the wait status.
int waitFor(pid_t pid, std::chrono::seconds deadline);

using kavo::test::readFile;
using kavo::test::TempFolder;

}  // namespace kavo::translate::test
