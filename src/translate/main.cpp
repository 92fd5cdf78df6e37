// kavo-translate: the processor of KAVO on files and pipes.

#include <cstdio>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/sound/pulse/pulse_sound_library.h"
#include "translate/command_line.h"
#include "translate/device_report.h"
#include "translate/failure.h"
#include "translate/translation_run.h"

// Parses the arguments, then runs the one action they name and returns its exit status. A usage
// error ends the program before any action starts, with the message and the hint on standard
// error. The views in args point into argv, which outlives them.
int main(int argc, char** argv) {
    using namespace kavo::translate;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto parsed = parseCommandLine(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "kavo-translate: %s\n%s\n", error->message.c_str(),
                     kUsageHint.c_str());
        return kExitUsage;
    }
    const CommandLine& line = std::get<CommandLine>(parsed);
    switch (line.action) {
        case Action::Help:
            std::fputs(helpText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitFailure;
        case Action::Version:
            std::fputs(versionText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitFailure;
        // The sound server's library is created for this action alone, so help, version and
        // translation run on a machine without a server.
        case Action::Devices: {
            kavo::sound::PulseSoundLibrary library;
            return reportDevices(library);
        }
        case Action::Translate:
            break;
    }
    return runTranslation(line.options);
}
