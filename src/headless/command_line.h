#pragma once
// The command line of kavo-headless:
//   kavo-headless --device NAME [--input NAME] [--playback NAME] [--rx MODE]
//                 [--tx MODE] [--listen R|T|S] [--out L|R] [--settings FILE]
//                 [--record DIR] [--window-translator] [--allow-96k] [--force]
//                 [--quiet]
//   kavo-headless --help | --version
// NAME is a device as `kavo-translate --devices` lists it: its server name, or its
// description where only one device has it. The choices' options and their
// meanings are kavo-translate's (cli/choice_options.h). An empty --input or
// --playback stands for the default, and an empty --record for no recording, so that
// a service's unit may pass a variable left empty. No operands.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/choice_options.h"

namespace kavo::headless {

enum class Action { Run, Help, Version };

struct Options {
    std::string device;    // the recording device
    std::string input;     // its input; empty: the one it has on
    std::string playback;  // the output; empty: the default output
    std::string record;    // the folder of the contact recordings; empty: none
    cli::ChoiceOptions choices;
    bool windowTranslator = false;  // the window's block translator instead of the overlapped one
    bool allow96k = false;          // a PipeWire graph held below 96000 Hz is let run at it
    bool force = false;             // kavo-translate's; a recording never replaces a file
    bool quiet = false;             // no status line
};

struct CommandLine {
    Action action = Action::Run;
    Options options;
};

struct UsageError {
    std::string message;  // one line, without the program's name
};

// `args` without the program's name.
std::variant<CommandLine, UsageError> parseCommandLine(std::span<const std::string_view> args);

std::string helpText();
std::string versionText();

}  // namespace kavo::headless
