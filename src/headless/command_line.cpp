/*
 * Parses the arguments into options or a usage error, and supplies the help and version texts. One
 * loop takes each argument through the same order: help and version, then the switches and naming
 * options from two tables, then the four choices, which the cli helpers read. The first error ends
 * the parsing. Checks that need the whole line, such as the missing device, come after the loop.
 */
#include "headless/command_line.h"

#include "cli/option_scan.h"

namespace kavo::headless {

namespace {

// The options that take no value, and what each sets.
struct Switch {
    std::string_view name;
    // A pointer to member, so one loop can set whichever flag the row names.
    bool Options::*flag;
};
// A new switch needs a row here and a bool in Options; the loop stays as it is, but helpText must
// be extended by hand.
constexpr Switch kSwitches[] = {
    {"--window-translator", &Options::windowTranslator},
    {"--allow-96k", &Options::allow96k},
    {"--force", &Options::force},
    {"--quiet", &Options::quiet},
};

// The options that take a value: a device, or the folder of the recordings.
struct Naming {
    std::string_view name;
    std::string Options::*field;
};
// Row order does not matter, since names are compared whole. The device row is the one whose field
// the loop singles out to refuse an empty value.
constexpr Naming kNamings[] = {
    {"--device", &Options::device},
    {"--input", &Options::input},
    {"--playback", &Options::playback},
    {"--record", &Options::record},
};

}  // namespace

std::variant<CommandLine, UsageError> parseCommandLine(std::span<const std::string_view> args) {
    CommandLine line;
    Options& o = line.options;
    // Stays empty until help or version is seen, which tells a normal run from one that only
    // prints.
    std::optional<Action> action;
    cli::OptionScan scan(args);

    while (const auto item = scan.next()) {
        // The program takes no operands, so the first one is already an error.
        if (item->operand) return UsageError{"extra operand '" + std::string(item->text) + "'"};
        const std::string_view name = item->text;
        if (name == "--help" || name == "--version") {
            if (item->attached) return UsageError{cli::takesNoValue(name)};
            // The first of the two wins: "--version --help" shows the version. Parsing goes on, so
            // a wrong option later in the line is still reported as an error.
            if (!action) action = name == "--help" ? Action::Help : Action::Version;
            continue;
        }
        bool matched = false;
        for (const Switch& s : kSwitches) {
            if (name != s.name) continue;
            if (item->attached) return UsageError{cli::takesNoValue(name)};
            // Repeating a switch changes nothing, as it can only be set to true.
            o.*s.flag = true;
            matched = true;
        }
        for (const Naming& n : kNamings) {
            // An option already handled as a switch must not go on to take a value here.
            if (matched || name != n.name) continue;
            const auto value = scan.value(*item);
            if (!value) return UsageError{cli::needsValue(name)};
            // An empty input or output is the default one, an empty folder no recording
            // (a service's unset variable).
            if (value->empty() && n.field == &Options::device)
                return UsageError{"option '--device' needs a device's name"};
            // A repeated option overwrites the earlier value: "--input A --input B" leaves B.
            o.*n.field = std::string(*value);
            matched = true;
        }
        if (matched) continue;
        // Tested before readChoice, so an unknown name gets its own message and readChoice sees
        // only choice options.
        if (!cli::isChoiceOption(name)) return UsageError{cli::unknownOption(name)};
        if (auto error = cli::readChoice(o.choices, scan, *item))
            return UsageError{std::move(*error)};
    }
    // Comes before the device check, so "--help" alone works without naming a device.
    if (action) {
        line.action = *action;
        return line;
    }
    // An empty value was refused in the loop, so empty here means the option was never given.
    if (o.device.empty())
        return UsageError{
            "missing --device: name the recording device (kavo-translate --devices "
            "lists them)"};
    return line;
}

std::string helpText() {
    // A raw string prints as typed, line breaks and leading blanks included, so it must not be
    // indented with the code. It is split in two so that the shared help for the four choices can
    // stand between its halves. The limits, file names and exit statuses told here are plain text
    // that has to be kept in step with the program by hand.
    return R"(Usage: kavo-headless --device NAME [OPTION]...
Run KAVO's live path without a window, as a service on a machine without a screen:
record from a sound card's device and input, move the voice band of the left input
up to the transmit carrier and the band around the receive carrier on the right
input down to the voice band, and play both on an output, as the window program
does. NAME is a device as 'kavo-translate --devices' lists it: its server name, or
its description where only one device has it.

      --device NAME    the recording device; one that is not there yet is waited
                       for, and one that goes is recorded from again when it comes
                       back under its name
      --input NAME     the device's input, switched on at 100 %; without it, the
                       input the device has on
      --playback NAME  the output; without it, or while it is not there, the
                       default output
      --record DIR     record the contacts into the folder DIR: one FLAC file per
                       start, kavo-YYYYMMDD-HHMMSS.flac by the local time (a taken
                       name gets _2, _3, ...), the received voice left and the own
                       voice (the left input) right, 16000 Hz 16-bit, under 230 MB an
                       hour; silence while the device is lost. A folder that cannot
                       be written is refused at the start (status 1)
)" + cli::choiceOptionsHelp() +
           R"(      --settings FILE  the four choices from FILE in place of KAVO.ini in the
                       working directory (the file the window program writes); the
                       options above win over it. A hang-up (SIGHUP) reads it again
                       and switches without a gap in the output. Never written
      --window-translator
                       translate with the window program's block translator instead
                       of the overlapped one, whose transmit signal stays clean on a
                       voice (16 ms more delay)
      --allow-96k      let a PipeWire graph held below 96000 Hz run at 96000 Hz
                       until the server restarts, as the window's Yes does
      --force          accepted as kavo-translate takes it; changes nothing here,
                       since a recording never replaces a file
      --quiet          no status line on a terminal
      --help           show this help and exit
      --version        show the version and exit

Every event (started, lost, back, reconnected, choices read) is one line on
standard error. On a terminal a status line shows the transmit (T) and receive (R)
input peaks, 0 to 32768: yellow up to 21900, green up to 31000, red above.
SIGTERM or SIGINT ends it with status 0, the recording complete. A full disk or
a file size limit stops the recording with one line; the translation goes on.

Exit status: 0 after SIGTERM or SIGINT, 1 when it cannot run (also a record folder
that cannot be written), 2 for a wrong command line (also a device name that
several devices share as their description, or an input the device does not have).
)";
}

std::string versionText() {
    // Starting from a std::string makes each plus a string concatenation; the line ends with its
    // own line break, as the help text does.
    return std::string("kavo-headless ") + KAVO_VERSION + "\n";
}

}  // namespace kavo::headless
