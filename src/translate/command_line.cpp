#include "translate/command_line.h"

#include <array>
#include <vector>

namespace kavo::translate {

namespace {

constexpr std::array<std::string_view, 5> kBands = {"25.0", "28.5", "31.25", "32.77", "20.0"};

// Actions chosen by an option of their own, without operands.
struct ActionOption {
    std::string_view name;
    Action action;
};
constexpr ActionOption kActions[] = {
    {"--devices", Action::Devices},
    {"--help", Action::Help},
    {"--version", Action::Version},
};

std::optional<std::int32_t> parseLetter(std::string_view text, std::string_view letters,
                                        std::span<const std::int32_t> values) {
    if (text.size() != 1) return std::nullopt;
    const char c =
        static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 'a' + 'A' : text[0]);
    const std::size_t at = letters.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    return values[at];
}

}  // namespace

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

std::string modeName(std::int32_t mode) {
    return std::string(kBands.at(static_cast<std::size_t>(mode / 2))) + (mode % 2 ? "l" : "u");
}

std::variant<CommandLine, UsageError> parseCommandLine(std::span<const std::string_view> args) {
    CommandLine line;
    TranslateOptions& o = line.options;
    std::vector<std::string_view> operands;
    std::optional<Action> action;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        std::optional<std::string_view> attached;
        if (equals != std::string_view::npos) attached = arg.substr(equals + 1);

        bool matched = false;
        for (const ActionOption& a : kActions) {
            if (name != a.name) continue;
            if (attached) return UsageError{"option '" + std::string(name) + "' takes no value"};
            if (!action) action = a.action;
            matched = true;
        }
        if (matched) continue;

        if (name == "--raw" || name == "--force" || name == "--quiet" || name == "--clean") {
            if (attached) return UsageError{"option '" + std::string(name) + "' takes no value"};
            (name == "--raw"     ? o.raw
             : name == "--force" ? o.force
             : name == "--clean" ? o.clean
                                 : o.quiet) = true;
            continue;
        }
        if (name != "--rx" && name != "--tx" && name != "--listen" && name != "--out" &&
            name != "--settings")
            return UsageError{"unknown option '" + std::string(name) + "'"};
        std::string_view value;
        if (attached) {
            value = *attached;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return UsageError{"option '" + std::string(name) + "' needs a value"};
        }
        std::string shown = "'";
        shown.append(value).append("' for ").append(name);
        if (name == "--rx" || name == "--tx") {
            const auto mode = parseMode(value);
            if (!mode)
                return UsageError{"invalid mode " + shown +
                                  ": 0-9 or a carrier and sideband such as 25.0u, 28.5l, 31.25u, "
                                  "32.77l, 20.0u"};
            (name == "--rx" ? o.rxMode : o.txMode) = mode;
        } else if (name == "--listen") {
            constexpr std::int32_t values[] = {1, 2, 0};
            o.duplex = parseLetter(value, "RTS", values);
            if (!o.duplex) return UsageError{"invalid choice " + shown + ": R, T or S"};
        } else if (name == "--out") {
            constexpr std::int32_t values[] = {1, 0};
            o.channel = parseLetter(value, "LR", values);
            if (!o.channel) return UsageError{"invalid choice " + shown + ": L or R"};
        } else {
            if (value.empty()) return UsageError{"option '--settings' needs a file name"};
            o.settingsFile = std::string(value);
        }
    }

    if (action) {
        line.action = *action;
        return line;
    }
    if (operands.size() < 2)
        return UsageError{operands.empty() ? "missing INPUT and OUTPUT" : "missing OUTPUT"};
    if (operands.size() > 2) return UsageError{"extra operand '" + std::string(operands[2]) + "'"};
    o.input = std::string(operands[0]);
    o.output = std::string(operands[1]);
    if (!o.raw && (o.input == "-" || o.output == "-"))
        return UsageError{std::string(o.input == "-" ? "standard input" : "standard output") +
                          " carries raw 16-bit little-endian stereo at 96000 frames/s: give --raw"};
    if (o.input.empty() || o.output.empty()) return UsageError{"empty file name"};
    return line;
}

std::string helpText() {
    return R"(Usage: kavo-translate [OPTION]... INPUT OUTPUT
Translate a recording as KAVO does live: the voice band of the left channel up to
the transmit carrier, the band around the receive carrier on the right channel down
to the voice band. INPUT and OUTPUT are audio files (WAV, FLAC and the other types
libsndfile knows; the output's type follows its extension), 96000 Hz stereo, or "-"
for raw 16-bit little-endian stereo at 96000 frames/s on standard input or output.

      --rx MODE        receive carrier and sideband
      --tx MODE        transmit carrier and sideband
                       MODE: 0-9 as in KAVO.ini, or 25.0u 25.0l 28.5u 28.5l
                       31.25u 31.25l 32.77u 32.77l 20.0u 20.0l (u upper, l lower)
      --listen R|T|S   hear the receive signal, the transmit signal, or both
      --out L|R        L: transmit signal on the left channel, received voice on
                       the right; R: the other way round
      --settings FILE  the four choices from FILE, in the format of KAVO.ini; the
                       options above override it. Without both, the choices of a
                       first start: --rx 25.0u --tx 25.0l --listen S --out R
      --clean          translate with the overlapped translator, whose transmit
                       signal stays clean on a voice (the other sideband and all
                       outside +-3.1 kHz of the carrier at least 60 dB down) instead
                       of the window program's block translator. Live it plays
                       1536 frames (16 ms) later; here that delay is taken out:
                       output frame k answers input frame k, as without --clean
      --raw            "-" carries raw 16-bit little-endian stereo, 96000 frames/s
      --force          replace an existing OUTPUT
      --quiet          no progress line
      --devices        list the sound server's recording devices and outputs with
                       their rate, channels and format, mark those that cannot carry
                       the carriers (below 96000 Hz, one channel), and say how to fix
                       it; on PipeWire also the rates its graph may run at
      --help           show this help and exit
      --version        show the version and exit

Exit status: 0 on success, 1 when a file cannot be read or written (or, with
--devices, when no sound server answers), 2 for a wrong command line.
)";
}

std::string versionText() {
    return std::string("kavo-translate ") + KAVO_VERSION + "\n";
}

}  // namespace kavo::translate
