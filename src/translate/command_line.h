#pragma once
// The command line of kavo-translate:
//   kavo-translate [--rx MODE] [--tx MODE] [--listen R|T|S] [--out L|R]
//                  [--settings FILE] [--clean] [--raw] [--force] [--quiet] INPUT OUTPUT
//   kavo-translate --devices | --help | --version
// An option's value follows as the next argument or after "=". "--" ends the
// options; "-" is an operand (a standard stream).
//
// Each action is one row of the action table in command_line.cpp; an action that
// needs no operands (as --help) takes none and ignores the translation options.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/choice_options.h"

namespace kavo::translate {

enum class Action { Translate, Devices, Help, Version };

struct TranslateOptions {
    std::optional<std::int32_t> rxMode;   // 0..9
    std::optional<std::int32_t> txMode;   // 0..9
    std::optional<std::int32_t> duplex;   // DuplexMode: "S" 0, "R" 1, "T" 2
    std::optional<std::int32_t> channel;  // Channel: "L" 1, "R" 0
    std::string settingsFile;
    bool clean = false;  // the overlapped translator instead of the block translator
    bool raw = false;
    bool force = false;
    bool quiet = false;
    std::string input;
    std::string output;
};

struct CommandLine {
    Action action = Action::Translate;
    TranslateOptions options;
};

struct UsageError {
    std::string message;  // one line, without the program's name
};

// `args` without the program's name.
std::variant<CommandLine, UsageError> parseCommandLine(std::span<const std::string_view> args);

using cli::modeName;
using cli::parseMode;

std::string helpText();
std::string versionText();

}  // namespace kavo::translate
