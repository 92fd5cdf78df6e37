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

// A mode as a number 0..9 or as a button's name: carrier and sideband, "25.0u",
// "28.5l", "31.25u", "32.77l", "20.0u", ...
std::optional<std::int32_t> parseMode(std::string_view text);
// The button name of mode index 0..9.
std::string modeName(std::int32_t mode);

std::string helpText();
std::string versionText();

}  // namespace kavo::translate
