/*
 * Translates the operating choices between command-line text and the numbers of the settings.
 * readChoice takes an option's value from the scan, parses it by the option's name and stores it,
 * or returns the text of the usage error. The name functions go the other way, using the same
 * tables as the parsers, so both directions stay in step when a table changes.
 */
#include "cli/choice_options.h"

#include <array>
#include <span>

namespace kavo::cli {

namespace {

// The order fixes the mode numbers: a carrier at index i has modes 2i (upper) and 2i + 1 (lower),
// so 31.25 at index 2 is 4 and 5. Reordering would change what saved numbers mean.
constexpr std::array<std::string_view, 5> kBands = {"25.0", "28.5", "31.25", "32.77", "20.0"};

// A one-letter choice, either case: the value of the letter's position.
std::optional<std::int32_t> parseLetter(std::string_view text, std::string_view letters,
                                        std::span<const std::int32_t> values) {
    if (text.size() != 1) return std::nullopt;
    // Only a to z are shifted to capitals, independent of the locale; other characters stay as
    // they are and fail the search below.
    const char c =
        static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 'a' + 'A' : text[0]);
    const std::size_t at = letters.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    // Letters and values are paired by position, so both tables need the same length and order:
    // "t" is found at 1 in "RTS" and gives 2.
    return values[at];
}

constexpr std::string_view kListenLetters = "RTS";
constexpr std::int32_t kListenValues[] = {1, 2, 0};
constexpr std::string_view kOutLetters = "LR";
constexpr std::int32_t kOutValues[] = {1, 0};

}  // namespace

bool isChoiceOption(std::string_view name) {
    return name == "--rx" || name == "--tx" || name == "--listen" || name == "--out" ||
           name == "--settings";
}

// Call it only with a name that isChoiceOption accepts: the last branch takes every other name for
// --settings. When an option is repeated, the later value replaces the earlier one.
std::optional<std::string> readChoice(ChoiceOptions& choices, OptionScan& scan,
                                      const OptionScan::Item& option) {
    const std::string_view name = option.text;
    const auto value = scan.value(option);
    if (!value) return needsValue(name);
    std::string shown = "'";
    shown.append(*value).append("' for ").append(name);
    if (name == "--rx" || name == "--tx") {
        const auto mode = parseMode(*value);
        if (!mode)
            return "invalid mode " + shown +
                   ": 0-9 or a carrier and sideband such as 25.0u, 28.5l, 31.25u, 32.77l, 20.0u";
        (name == "--rx" ? choices.rxMode : choices.txMode) = mode;
    } else if (name == "--listen") {
        // Stored before it is checked, so a wrong letter leaves the choice empty, while a wrong
        // mode above leaves the earlier one in place.
        choices.duplex = parseLetter(*value, kListenLetters, kListenValues);
        if (!choices.duplex) return "invalid choice " + shown + ": R, T or S";
    } else if (name == "--out") {
        choices.channel = parseLetter(*value, kOutLetters, kOutValues);
        if (!choices.channel) return "invalid choice " + shown + ": L or R";
    } else {
        // An empty name has to be refused here, because an empty settingsFile means that none was
        // named.
        if (value->empty()) return "option '--settings' needs a file name";
        choices.settingsFile = std::string(*value);
    }
    return std::nullopt;
}

// A single digit is the mode itself. Otherwise the last character gives the sideband and the rest
// must match a carrier exactly: "28.5l" is band 1, so 2 * 1 + 1 = 3, while "28.50l" is refused.
std::optional<std::int32_t> parseMode(std::string_view text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return text[0] - '0';
    if (text.size() < 2) return std::nullopt;
    const char side = text.back();
    std::int32_t sideband = 0;
    if (side == 'u' || side == 'U')
        sideband = 0;
    else if (side == 'l' || side == 'L')
        sideband = 1;
    else
        return std::nullopt;
    const std::string_view carrier = text.substr(0, text.size() - 1);
    for (std::size_t band = 0; band < kBands.size(); ++band)
        if (carrier == kBands[band]) return static_cast<std::int32_t>(2 * band) + sideband;
    return std::nullopt;
}

// Reverses parseMode: 3 gives band 1 and an odd remainder, hence "28.5l". The mode must be 0 to 9;
// from 10 on, at() throws.
std::string modeName(std::int32_t mode) {
    return std::string(kBands.at(static_cast<std::size_t>(mode / 2))) + (mode % 2 ? "l" : "u");
}

std::string listenName(std::int32_t duplex) {
    for (std::size_t i = 0; i < kListenLetters.size(); ++i)
        if (kListenValues[i] == duplex) return std::string(1, kListenLetters[i]);
    // Reached for a number that no letter stands for.
    return "?";
}

std::string outName(std::int32_t channel) {
    for (std::size_t i = 0; i < kOutLetters.size(); ++i)
        if (kOutValues[i] == channel) return std::string(1, kOutLetters[i]);
    return "?";
}

// The carriers are written out by hand here and in readChoice's error text, so a change to kBands
// needs both updated.
std::string choiceOptionsHelp() {
    return R"(      --rx MODE        receive carrier and sideband
      --tx MODE        transmit carrier and sideband
                       MODE: 0-9 as in KAVO.ini, or 25.0u 25.0l 28.5u 28.5l
                       31.25u 31.25l 32.77u 32.77l 20.0u 20.0l (u upper, l lower)
      --listen R|T|S   hear the receive signal, the transmit signal, or both
      --out L|R        L: transmit signal on the left channel, received voice on
                       the right; R: the other way round
)";
}

}  // namespace kavo::cli
