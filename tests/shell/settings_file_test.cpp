// "KAVO.ini" through the whole main scheme: what a start makes of a file, and what
// the close writes back.

#include <sys/stat.h>
#include <unistd.h>
#include <QTest>

#include "tests/shell/scheme_fixture.h"

namespace kavo::test {
namespace {

struct FileCase {
    const char* name;
    std::optional<std::string> content;  // none: no file
    int rxChecked, txChecked;
    TData rxMode, txMode;
    int channel, duplex;
    std::optional<std::string> saved;  // what the close leaves in the file
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsFileTest : public SchemeTest, public ::testing::WithParamInterface<FileCase> {};

int checkedMode(BandSelector& selector) {
    for (int m = 0; m < BandSelector::kModes; ++m)
        if (selector.button(m).isChecked()) return m;
    return -1;
}

TEST_P(SettingsFileTest, LoadsAtStartAndSavesAtClose) {
    const FileCase& c = GetParam();
    if (c.content) writeFile("KAVO.ini", *c.content);
    start();
    ThiInlineCode_3D2D170& processor = scheme->processor();
    EXPECT_EQ(checkedMode(scheme->receiveSelector()), c.rxChecked);
    EXPECT_EQ(checkedMode(scheme->transmitSelector()), c.txChecked);
    EXPECT_EQ(read(processor.RxMode), c.rxMode);
    EXPECT_EQ(read(processor.TxMode), c.txMode);
    EXPECT_EQ(read(processor.OutChannel), TData(c.channel));
    EXPECT_EQ(read(processor.Duplex), TData(c.duplex));
    close();
    EXPECT_EQ(readFile("KAVO.ini"), c.saved);
    // Nothing else is left in the folder (no temporary file).
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, c.saved ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTest,
    ::testing::Values(
        FileCase{"NoFile", std::nullopt, 0, 1, TData(0), TData(1), 0, 0, "0;1;0;0\r\n"},
        FileCase{"FourFields", "3;5;1;2\r\n", 3, 5, TData("3"), TData("5"), 1, 2, "3;5;1;2\r\n"},
        FileCase{"NoFinalBreak", "3;5;1;2", 3, 5, TData("3"), TData("5"), 1, 2, "3;5;1;2\r\n"},
        FileCase{"FiveFields", "3;5;1;2;9\r\n", 3, 5, TData("3"), TData("5"), 1, 2, "3;5;1;2\r\n"},
        // The line break stays with the last part read, so the kept text writes it back.
        FileCase{"TwoFields", "3;5\r\n", 3, 5, TData("3"), TData("5\r\n"), 0, 0, "3;5\r\n;0;0\r\n"},
        FileCase{"LetterInField2", "7;x;1;2\r\n", 7, 0, TData("7"), TData("x"), 1, 2,
                 "7;x;1;2\r\n"},
        FileCase{"LoneLineFeed", "3;5;1;2\n", 3, 5, TData("3"), TData("5"), 1, 2, "3;5;1;2\r\n"},
        // The text read is "3;5\r\n1;2\r\n": part 2 is "5\r\n1", part 3 "2\r\n" (out of
        // range), and there is no part 4. The kept text writes two lines again.
        FileCase{"TwoLines", "3;5\r\n1;2\r\n", 3, 5, TData("3"), TData("5\r\n1"), 0, 0,
                 "3;5\r\n1;0;0\r\n"},
        FileCase{"OutOfRange", "12;-1;7;3\r\n", 0, 1, TData("12"), TData("-1"), 0, 0,
                 "12;-1;0;0\r\n"},
        FileCase{"Empty", "", 0, 1, TData(0), TData(1), 0, 0, "0;1;0;0\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchemeTest, ClicksAreSavedAndRestoredAtTheNextStart) {
    start();
    QTest::mouseClick(&scheme->receiveSelector().button(4), Qt::LeftButton);
    QTest::mouseClick(&scheme->transmitSelector().button(9), Qt::LeftButton);
    QTest::mouseClick(&scheme->channelSelector().left(), Qt::LeftButton);
    QTest::mouseClick(&scheme->duplexSelector().transmit(), Qt::LeftButton);
    close();
    EXPECT_EQ(readFile("KAVO.ini"), "4;9;1;2\r\n");
    scheme.reset();

    start();
    EXPECT_TRUE(scheme->receiveSelector().button(4).isChecked());
    EXPECT_TRUE(scheme->transmitSelector().button(9).isChecked());
    EXPECT_TRUE(scheme->channelSelector().left().isChecked());
    EXPECT_TRUE(scheme->duplexSelector().transmit().isChecked());
    EXPECT_EQ(read(scheme->processor().Duplex), TData(2));
}

TEST_F(SchemeTest, ReadOnlyFileIsLoadedAndLeftAlone) {
    writeFile("KAVO.ini", "3;5;1;2\r\n");
    ::chmod("KAVO.ini", 0444);
    start();
    EXPECT_TRUE(scheme->receiveSelector().button(3).isChecked());
    QTest::mouseClick(&scheme->receiveSelector().button(6), Qt::LeftButton);
    close();
    EXPECT_EQ(readFile("KAVO.ini"), "3;5;1;2\r\n");
}

TEST_F(SchemeTest, FolderNamedLikeTheFileIsLeftAlone) {
    std::filesystem::create_directory("KAVO.ini");
    start();
    EXPECT_TRUE(scheme->receiveSelector().button(0).isChecked());
    close();
    EXPECT_TRUE(std::filesystem::is_directory("KAVO.ini"));
}

TEST_F(SchemeTest, UnwritableFolderWritesNothing) {
    ::chmod(dir_.c_str(), 0555);
    start();
    close();
    EXPECT_FALSE(std::filesystem::exists("KAVO.ini"));
}

TEST_F(SchemeTest, TheFileOfTheWorkingDirectoryIsUsed) {
    const std::filesystem::path other = dir_ / "program";
    std::filesystem::create_directory(other);
    writeFile(other / "KAVO.ini", "3;5;1;2\r\n");
    start();
    EXPECT_TRUE(scheme->receiveSelector().button(0).isChecked());
    close();
    EXPECT_EQ(readFile("KAVO.ini"), "0;1;0;0\r\n");
    EXPECT_EQ(readFile(other / "KAVO.ini"), "3;5;1;2\r\n");
}

// Run from a shared sticky folder such as /tmp, where another user has planted a
// "KAVO.ini" link: the start uses the defaults, and the close leaves the link and
// the file it names as they are.
TEST_F(SchemeTest, AStrangersLinkInASharedFolderIsNeitherReadNorWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a link to another user needs root";
    const std::filesystem::path target = dir_ / "private" / "target.ini";
    std::filesystem::create_directory(dir_ / "private");
    writeFile(target, "3;5;1;2\r\n");
    ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
    std::filesystem::create_symlink(target, "KAVO.ini");
    if (::lchown("KAVO.ini", 4242, 4242) != 0)
        GTEST_SKIP() << "this file system cannot hand a link to another user";
    start();
    EXPECT_TRUE(scheme->receiveSelector().button(0).isChecked());
    EXPECT_TRUE(scheme->duplexSelector().both().isChecked());
    EXPECT_EQ(read(scheme->processor().RxMode), TData(0));
    close();
    EXPECT_TRUE(std::filesystem::is_symlink("KAVO.ini"));
    EXPECT_EQ(std::filesystem::read_symlink("KAVO.ini"), target);
    EXPECT_EQ(readFile(target), "3;5;1;2\r\n");
}

// A file far larger than any settings line: only its start is read, the first
// line gives the values, and the close writes the one line as always.
TEST_F(SchemeTest, AHugeSparseFileIsReadOnlyAtItsStart) {
    writeFile("KAVO.ini", "3;5;1;2\r\n");
    ASSERT_EQ(::truncate("KAVO.ini", off_t{1} << 36), 0) << "64 GiB, all but the line a hole";
    start();
    EXPECT_TRUE(scheme->receiveSelector().button(3).isChecked());
    EXPECT_TRUE(scheme->transmitSelector().button(5).isChecked());
    EXPECT_TRUE(scheme->duplexSelector().transmit().isChecked());
    close();
    EXPECT_EQ(readFile("KAVO.ini"), "3;5;1;2\r\n");
}

}  // namespace
}  // namespace kavo::test
