// The four choices of kavo-translate from a settings file in the format of "KAVO.ini",
// each field read as its selector in the window reads it, and the command line's
// choices over them; seen where it counts, in what the processor reads.

#include <gtest/gtest.h>

#include <fstream>

#include "program_run.h"
#include "translate/translation_scheme.h"

namespace kavo::translate {
namespace {

struct Read {
    std::int32_t rx, tx, channel, duplex;
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& r) {
    return out << "rx " << r.rx << ", tx " << r.tx << ", channel " << r.channel << ", duplex "
               << r.duplex;
}

// The four values the processor reads at its first captured buffer.
Read processorReads(const Choices& choices) {
    TranslationScheme scheme(choices);
    const std::uint8_t frame[4] = {};
    scheme.capture(frame);
    const ThiInlineCode_3D2D170& p = *scheme.processor();
    return {p.rxMode(), p.txMode(), p.outChannel(), p.duplex()};
}

constexpr Read kFirstStart{0, 1, 0, 0};

TEST(TranslateSettings, FieldsAreReadAsTheSelectorsReadThem) {
    struct Case {
        const char* content;
        Read read;
    };
    const Case cases[] = {
        {"3;5;1;2\r\n", {3, 5, 1, 2}},     {"3;5;1;2", {3, 5, 1, 2}},
        {"3;5;1;2;9\r\n", {3, 5, 1, 2}},   {"3;5\r\n", {3, 5, 0, 0}},
        {"7;x;1;2\r\n", {7, 0, 1, 2}},     {"3x;5;1;1\r\n", {3, 5, 1, 1}},
        {"3;5;1;2\n", {3, 5, 1, 2}},        // part 4 is "2", LF, CR, LF
        {"3;5\r\n1;2\r\n", {3, 5, 0, 0}},   // part 3 is "2" and a line break: out of range
        {"12;-1;2;3\r\n", {12, -1, 0, 0}},  // modes kept as numbers; the panels keep their start
        {";;;\r\n", {0, 0, 0, 0}},         {"", kFirstStart},
    };
    for (const Case& c : cases) {
        test::TempFolder dir;
        std::ofstream(dir / "settings.ini", std::ios::binary) << c.content;
        EXPECT_EQ(processorReads(Choices{(dir / "settings.ini").string()}), c.read)
            << "file: '" << c.content << "'";
    }
}

TEST(TranslateSettings, CommandLineChoicesOverrideTheFile) {
    test::TempFolder dir;
    std::ofstream(dir / "settings.ini", std::ios::binary) << "3;5;1;2\r\n";
    const std::string file = (dir / "settings.ini").string();
    EXPECT_EQ(processorReads(Choices{file, 8, std::nullopt, std::nullopt, 0}), (Read{8, 5, 1, 0}));
    EXPECT_EQ(processorReads(Choices{file, std::nullopt, 9, 0, std::nullopt}), (Read{3, 9, 0, 2}));
}

TEST(TranslateSettings, WithoutAFileTheChoicesOfAFirstStart) {
    EXPECT_EQ(processorReads(Choices{}), kFirstStart);
    EXPECT_EQ(processorReads(Choices{"", 4, 6, 1, 2}), (Read{4, 6, 1, 2}));
}

}  // namespace
}  // namespace kavo::translate
