// The command line of kavo-translate read into its choices, and the progress text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "translate/command_line.h"
#include "translate/progress_line.h"

namespace kavo::translate {
namespace {

// Taking a vector lets each test write its arguments as a braced list. The views point at string
// literals, which outlive the parsed result.
std::variant<CommandLine, UsageError> parse(std::vector<std::string_view> args) {
    return parseCommandLine(args);
}

TEST(TranslateCommandLine, ModesByNumberAndByButtonName) {
    // Each carrier has two neighbouring modes, the even one for "u" and the odd one for "l", and
    // the letter may be in either case: 31.25u is 4 and 31.25L is 5.
    const std::pair<const char*, int> known[] = {
        {"0", 0},      {"9", 9},      {"25.0u", 0},  {"25.0l", 1},  {"28.5u", 2}, {"28.5l", 3},
        {"31.25u", 4}, {"31.25L", 5}, {"32.77U", 6}, {"32.77l", 7}, {"20.0u", 8}, {"20.0l", 9},
    };
    for (const auto& [text, mode] : known) EXPECT_EQ(parseMode(text), mode) << text;
    // Every mode's name must parse back to the same number, so the two functions can't drift
    // apart.
    for (int mode = 0; mode < 10; ++mode) EXPECT_EQ(parseMode(modeName(mode)), mode);
    // A name must match in full: a missing or wrong letter, an extra digit or a blank at either
    // end is refused, as is a number outside 0 to 9.
    for (const char* bad : {"", "10", "-1", "25u", "25.0", "25.0x", "u", "28.50u", " 3", "3 "})
        EXPECT_FALSE(parseMode(bad).has_value()) << "'" << bad << "'";
}

TEST(TranslateCommandLine, ChoicesAndOperands) {
    // Mixes the two ways to give a value, "--rx 32.77l" and "--tx=3", and uses a lower-case listen
    // letter. The "-" operand is accepted here because --raw is present.
    const auto parsed =
        parse({"--rx", "32.77l", "--tx=3", "--listen", "t", "--out=L", "--raw", "--settings",
               "my.ini", "--force", "--quiet", "--clean", "-", "out.flac"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
    const CommandLine& line = std::get<CommandLine>(parsed);
    EXPECT_EQ(line.action, Action::Translate);
    const TranslateOptions& o = line.options;
    EXPECT_EQ(o.rxMode, 7);
    EXPECT_EQ(o.txMode, 3);
    EXPECT_EQ(o.duplex, 2);
    EXPECT_EQ(o.channel, 1);
    EXPECT_EQ(o.settingsFile, "my.ini");
    EXPECT_TRUE(o.raw && o.force && o.quiet && o.clean);
    EXPECT_EQ(o.input, "-");
    EXPECT_EQ(o.output, "out.flac");
}

TEST(TranslateCommandLine, LettersOfTheWindowsButtons) {
    // The numbers don't follow the order of the letters in the error text: S is 0, R is 1 and T is
    // 2.
    const std::pair<const char*, int> listen[] = {{"S", 0}, {"R", 1}, {"T", 2}};
    for (const auto& [letter, duplex] : listen) {
        const auto parsed = parse({"--listen", letter, "a.wav", "b.wav"});
        // std::get throws if the parse gave a UsageError, so a refused letter fails the test
        // instead of being compared.
        EXPECT_EQ(std::get<CommandLine>(parsed).options.duplex, duplex) << letter;
    }
    // Left is 1 and right is 0, the reverse of the sample order within a frame.
    const std::pair<const char*, int> out[] = {{"L", 1}, {"R", 0}};
    for (const auto& [letter, channel] : out) {
        const auto parsed = parse({"--out", letter, "a.wav", "b.wav"});
        EXPECT_EQ(std::get<CommandLine>(parsed).options.channel, channel) << letter;
    }
}

TEST(TranslateCommandLine, WithoutOptionsNothingIsChosen) {
    const auto parsed = parse({"a.wav", "b.wav"});
    const TranslateOptions& o = std::get<CommandLine>(parsed).options;
    EXPECT_FALSE(o.rxMode || o.txMode || o.duplex || o.channel);
    EXPECT_EQ(o.settingsFile, "");
    EXPECT_FALSE(o.raw || o.force || o.quiet || o.clean);
}

TEST(TranslateCommandLine, DoubleDashEndsTheOptions) {
    // After "--" the dashes of "--odd.wav" no longer make it an option, but a lone "-" keeps its
    // special meaning and so still requires --raw.
    const auto parsed = parse({"--force", "--", "--odd.wav", "-"});
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << "'-' still needs --raw";
    const auto withRaw = parse({"--raw", "--", "--odd.wav", "-"});
    EXPECT_EQ(std::get<CommandLine>(withRaw).options.input, "--odd.wav");
}

TEST(TranslateCommandLine, HelpAndVersionNeedNoOperands) {
    struct Case {
        std::vector<std::string_view> args;
        Action action;
    };
    // Neither action asks for operands, and one that is given does no harm. When both options
    // appear the first one wins, so "--version --help" gives Version.
    const Case cases[] = {
        {{"--help"}, Action::Help},
        {{"--version"}, Action::Version},
        {{"in.wav", "--help"}, Action::Help},
        {{"--version", "--help"}, Action::Version},
    };
    for (const Case& c : cases) {
        const auto parsed = parseCommandLine(c.args);
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
        EXPECT_EQ(std::get<CommandLine>(parsed).action, c.action);
    }
}

TEST(TranslateCommandLine, UsageErrors) {
    struct Case {
        std::vector<std::string_view> args;
        const char* message;
    };
    // Messages are compared whole, so a change of wording must be made here too. "--help" followed
    // by "--bogus" is still an error, which means parsing goes on after an action is found. "RT"
    // is refused although each of its letters is valid alone, and "--settings=" has a value, but
    // an empty one.
    const Case cases[] = {
        {{}, "missing INPUT and OUTPUT"},
        {{"a.wav"}, "missing OUTPUT"},
        {{"a.wav", "b.wav", "c.wav"}, "extra operand 'c.wav'"},
        {{"--rx"}, "option '--rx' needs a value"},
        {{"--raw=yes", "a", "b"}, "option '--raw' takes no value"},
        {{"--clean=1", "a", "b"}, "option '--clean' takes no value"},
        {{"--help=me"}, "option '--help' takes no value"},
        {{"-f", "a", "b"}, "unknown option '-f'"},
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
        {{"--listen", "RT", "a", "b"}, "invalid choice 'RT' for --listen: R, T or S"},
        {{"--settings=", "a", "b"}, "option '--settings' needs a file name"},
        {{"a.wav", ""}, "empty file name"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseCommandLine(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.message;
        EXPECT_EQ(std::get<UsageError>(parsed).message, c.message);
    }
}

TEST(TranslateProgress, TextOfOneLine) {
    struct Case {
        std::int64_t done;
        std::optional<std::int64_t> total;
        double elapsed;
        const char* text;
    };
    // At 96000 frames a second, 57600000 frames are 10:00. In the second case 150 s done in 0.5 s
    // is 300x, and the remaining 450 s take 1.5 s, shown as 0:02. The fourth shows the rounding:
    // 51.7 percent and 372.5x are cut down, while 9.3 s left goes up to 0:10. Zero elapsed time
    // gives 0x and 0:00 left, and without a total the percentage and the time left are dropped.
    const Case cases[] = {
        {0, 57600000, 0.0, "  0%  0:00 of 10:00  0x real time  0:00 left"},
        {96000 * 150, 57600000, 0.5, " 25%  2:30 of 10:00  300x real time  0:02 left"},
        {96000 * 600, 57600000, 2.0, "100%  10:00 of 10:00  300x real time  0:00 left"},
        {96000 * 3725, 96000 * 7200, 10.0, " 51%  1:02:05 of 2:00:00  372x real time  0:10 left"},
        {96000 * 61, std::nullopt, 0.25, "1:01  244x real time"},
    };
    for (const Case& c : cases) EXPECT_EQ(progressText(c.done, c.total, c.elapsed), c.text);
}

}  // namespace
}  // namespace kavo::translate
