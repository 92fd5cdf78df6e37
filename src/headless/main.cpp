// kavo-headless: KAVO's live path without a window, for a machine without a screen.

#include <cstdio>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/exit_status.h"
#include "headless/command_line.h"
#include "headless/program.h"

// Turns the outcome of the parsing into an exit status; only Action::Run goes on to the live path.
int main(int argc, char** argv) {
    using namespace kavo::headless;
    // The views point into argv, which lasts as long as the program.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto parsed = parseCommandLine(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "kavo-headless: %s\n%s\n", error->message.c_str(),
                     kavo::cli::usageHint("kavo-headless").c_str());
        return kavo::cli::kExitUsage;
    }
    const CommandLine& line = std::get<CommandLine>(parsed);
    switch (line.action) {
        case Action::Help:
            std::fputs(helpText().c_str(), stdout);
            // Output to a file or pipe is buffered, so a failed write may show only at the flush;
            // its result decides the status.
            return std::fflush(stdout) == 0 ? 0 : kavo::cli::kExitFailure;
        case Action::Version:
            std::fputs(versionText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : kavo::cli::kExitFailure;
        case Action::Run:
            break;
    }
    // The options are passed by reference out of parsed, which lives until main returns.
    return runHeadless(line.options);
}
