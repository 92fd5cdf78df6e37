/*
 * Turns the arguments into a CommandLine or the text of a usage error, and holds the help and
 * version texts. parseCommandLine() goes through the arguments once, sorting each into operand,
 * action, flag or shared choice; the operands are checked only afterwards, and only when no action
 * was asked for. A wrong option therefore fails even beside --help, while missing or extra
 * operands do not.
 */
#include "translate/command_line.h"

#include <vector>

#include "cli/option_scan.h"

namespace kavo::translate {

namespace {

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

}  // namespace

std::variant<CommandLine, UsageError> parseCommandLine(std::span<const std::string_view> args) {
    CommandLine line;
    TranslateOptions& o = line.options;
    std::vector<std::string_view> operands;
    std::optional<Action> action;
    cli::ChoiceOptions choices;
    cli::OptionScan scan(args);

    while (const auto item = scan.next()) {
        if (item->operand) {
            operands.push_back(item->text);
            continue;
        }
        const std::string_view name = item->text;
        bool matched = false;
        for (const ActionOption& a : kActions) {
            if (name != a.name) continue;
            if (item->attached) return UsageError{cli::takesNoValue(name)};
            // The first action given wins: "--help --version" shows the help. The scan still goes
            // on, so a wrong option behind it is reported.
            if (!action) action = a.action;
            // A continue here would only reach the inner loop, so the flag carries the match out
            // to the scan.
            matched = true;
        }
        if (matched) continue;

        // The conditional below picks the flag itself, so one assignment sets it. quiet is its
        // last branch: a name added to this test needs a branch of its own, or it would set quiet.
        if (name == "--raw" || name == "--force" || name == "--quiet" || name == "--clean") {
            if (item->attached) return UsageError{cli::takesNoValue(name)};
            (name == "--raw"     ? o.raw
             : name == "--force" ? o.force
             : name == "--clean" ? o.clean
                                 : o.quiet) = true;
            continue;
        }
        if (!cli::isChoiceOption(name)) return UsageError{cli::unknownOption(name)};
        if (auto error = cli::readChoice(choices, scan, *item))
            return UsageError{std::move(*error)};
    }
    // Copied before the action is looked at, so --devices and the others also carry the choices
    // given.
    o.rxMode = choices.rxMode;
    o.txMode = choices.txMode;
    o.duplex = choices.duplex;
    o.channel = choices.channel;
    o.settingsFile = choices.settingsFile;

    // Operands are left unchecked here, and input and output stay unset.
    if (action) {
        line.action = *action;
        return line;
    }
    if (operands.size() < 2)
        return UsageError{operands.empty() ? "missing INPUT and OUTPUT" : "missing OUTPUT"};
    if (operands.size() > 2) return UsageError{"extra operand '" + std::string(operands[2]) + "'"};
    o.input = std::string(operands[0]);
    o.output = std::string(operands[1]);
    // Tested for input first: with "-" for both, the message names standard input.
    if (!o.raw && (o.input == "-" || o.output == "-"))
        return UsageError{std::string(o.input == "-" ? "standard input" : "standard output") +
                          " carries raw 16-bit little-endian stereo at 96000 frames/s: give --raw"};
    // An empty string among the two operands passes the counts above, so it is caught here.
    if (o.input.empty() || o.output.empty()) return UsageError{"empty file name"};
    return line;
}

std::string helpText() {
    // The raw strings print as they stand, spaces and line breaks included; choiceOptionsHelp() is
    // put between them, so its lines must fit the same columns.
    return R"(Usage: kavo-translate [OPTION]... INPUT OUTPUT
Translate a recording as KAVO does live: the voice band of the left channel up to
the transmit carrier, the band around the receive carrier on the right channel down
to the voice band. INPUT and OUTPUT are audio files (WAV, FLAC and the other types
libsndfile knows; the output's type follows its extension), 96000 Hz stereo, or "-"
for raw 16-bit little-endian stereo at 96000 frames/s on standard input or output.

)" + cli::choiceOptionsHelp() +
           R"(      --settings FILE  the four choices from FILE, in the format of KAVO.ini; the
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
    // Starting from a std::string makes + join the parts; the line break is included, so the
    // caller adds none.
    return std::string("kavo-translate ") + KAVO_VERSION + "\n";
}

}  // namespace kavo::translate
