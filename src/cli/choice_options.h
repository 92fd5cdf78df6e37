#pragma once
// The four operating choices as command-line options, the same in every program
// without a window:
//   --rx MODE, --tx MODE   receive and transmit carrier and sideband: 0-9 as in
//                          KAVO.ini, or a button's name such as 25.0u or 28.5l
//   --listen R|T|S         DuplexMode: R 1, T 2, S 0
//   --out L|R              Channel: L 1, R 0
//   --settings FILE        a settings file in the format of KAVO.ini
// Each given choice overrides the settings file's field, as a click would.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/option_scan.h"

namespace kavo::cli {

struct ChoiceOptions {
    std::optional<std::int32_t> rxMode;   // 0..9
    std::optional<std::int32_t> txMode;   // 0..9
    std::optional<std::int32_t> duplex;   // DuplexMode: "S" 0, "R" 1, "T" 2
    std::optional<std::int32_t> channel;  // Channel: "L" 1, "R" 0
    std::string settingsFile;             // empty: none named
};

// `name` is one of the options above.
bool isChoiceOption(std::string_view name);

// Reads the value of the choice option `option` (from `scan`) into `choices`;
// returns the usage error, if any.
std::optional<std::string> readChoice(ChoiceOptions& choices, OptionScan& scan,
                                      const OptionScan::Item& option);

// A mode as a number 0..9 or as a button's name: carrier and sideband, "25.0u",
// "28.5l", "31.25u", "32.77l", "20.0u", ...
std::optional<std::int32_t> parseMode(std::string_view text);
// The button name of mode index 0..9.
std::string modeName(std::int32_t mode);
// The letters of the options: "S", "R", "T" for DuplexMode 0, 1, 2; "L", "R" for
// Channel 1, 0.
std::string listenName(std::int32_t duplex);
std::string outName(std::int32_t channel);

// The help lines of --rx, --tx, --listen and --out.
std::string choiceOptionsHelp();

}  // namespace kavo::cli
