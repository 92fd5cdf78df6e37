// THIStrList: line splitting, and file load and save in a fresh temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/str_list.h"
#include "probes.h"
#include "support/temp_folder.h"
#include "support/time_scale.h"

namespace kavo {
namespace {

namespace fs = std::filesystem;
using test::DispatchOn;
using Lines = std::vector<std::string>;

// A CR ends a line, and an LF right after it belongs to the same break. An LF anywhere else stays
// in the line as an ordinary character. Text behind the last break makes a line only when it is
// not empty, so "a\r\n" gives one line and "a\r\nb" gives two. In "a\r\r\n" the first CR ends "a",
// and the second CR with its LF ends an empty line.
TEST(SplitLines, Table) {
    const struct {
        const char* name;
        // A std::string, not a char pointer, so that the row with a NUL keeps all three of its
        // bytes.
        std::string text;
        Lines lines;
    } cases[] = {
        {"CR", "a\rb\r", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone LF is an ordinary character", "a\nb", {"a\nb"}},
        {"LF before CR", "\n\r", {"\n"}},
        {"final line without a break", "a\r\nb", {"a", "b"}},
        {"break at the very end", "a\r\n", {"a"}},
        {"empty text", "", {}},
        {"one break", "\r\n", {""}},
        {"two CRs are two empty lines", "\r\r", {"", ""}},
        {"CR LF LF", "a\r\n\nb", {"a", "\nb"}},
        {"CR CR LF", "a\r\r\n", {"a", ""}},
        {"line ending with LF alone", "3;5;1;2\n\r\n", {"3;5;1;2\n"}},
        {"blank lines kept", "a\r\n\r\nb", {"a", "", "b"}},
        {"NUL kept", std::string("a\0b", 3), {std::string("a\0b", 3)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitLines(c.text), c.lines);
    }
}

// The text is rebuilt from the lines, not kept as it came in: the bare CR of "a\rb\nc" comes back
// as CR LF, the lone LF stays inside the second line, and the last line gains a break it did not
// have.
TEST(THIStrListText, EveryLineEndsWithCrLf) {
    DispatchOn dispatch;
    THIStrList list("unused");
    // No lines give an empty text, not a single CR LF.
    EXPECT_EQ(list.text(), "");
    TData text("a\rb\nc");
    list.doSetText(text);
    EXPECT_EQ(list.lines(), (Lines{"a", "b\nc"}));
    EXPECT_EQ(list.text(), "a\r\nb\nc\r\n");
    TData got;
    list.getText(got);
    EXPECT_EQ(got, TData("a\r\nb\nc\r\n"));
}

// An integer goes in as its decimal text and an empty value as empty text, which leaves no lines.
// Both calls raise the event, including the one that empties the list, hence two recorded values.
TEST(THIStrListText, SetTextReadsAnyValueAsTextAndRaisesOnChange) {
    DispatchOn dispatch;
    THIStrList list("unused");
    test::Recorder change;
    list.onChange.connect(input<&test::Recorder::doValue>(change));
    TData number(-12);
    list.doSetText(number);
    EXPECT_EQ(list.lines(), (Lines{"-12"}));
    TData empty;
    list.doSetText(empty);
    EXPECT_TRUE(list.lines().empty());
    EXPECT_EQ(change.values.size(), 2u);
}

// Each test runs in a fresh temporary folder as its working directory.
class StrListFiles : public ::testing::Test {
  protected:
    // The old working directory must be read before the change, or TearDown would have nowhere to
    // return to. The tests then use plain relative names, which resolve inside the temporary
    // folder.
    void SetUp() override {
        link_dispatch::set(true);
        previous_ = fs::current_path();
        fs::current_path(dir_);
        list.onChange.connect(input<&test::Recorder::doValue>(changes));
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time folder_ goes away.
    void TearDown() override {
        link_dispatch::set(false);
        fs::current_path(previous_);
    }

    // Binary mode keeps CR and LF exactly as given. The stream closes at the end of the function,
    // so the content is in the file when the caller goes on.
    static void writeFile(const std::string& name, const std::string& content) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // Returns the raw bytes without translating line breaks. A file that cannot be opened also
    // yields an empty string, just like an empty file.
    static std::string readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // lstat looks at a link itself and not at its target. The mask drops the file type and keeps
    // the permission, set-id and sticky bits. If the call fails, the zeroed struct makes the
    // result 0.
    static mode_t modeOf(const std::string& name) {
        struct stat st {};
        EXPECT_EQ(::lstat(name.c_str(), &st), 0);
        return st.st_mode & 07777;
    }
    // Lists dir_ and not the current directory, so it also works after a test has moved elsewhere.
    // A temporary file left by a save would show up here.
    std::set<std::string> folderEntries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename());
        return names;
    }
    // doSetText raises onChange itself, so the recorded values are cleared afterwards. Whatever a
    // test counts later then comes from the load or save alone.
    void setText(const std::string& text) {
        TData v(text);
        list.doSetText(v);
        changes.values.clear();
    }
    // The value passed in is empty, so the file name comes from the FileName link or, without one,
    // from the name given to the constructor.
    void load() {
        TData v;
        list.doLoadFile(v);
    }
    void save() {
        TData v;
        list.doSaveFile(v);
    }

    // A relative name, looked up from the working directory of the moment at each load and save.
    THIStrList list{"KAVO.ini"};
    test::Recorder changes;
    // Must stay above dir_: members are initialised in the order of declaration, and dir_ takes
    // its path from this one.
    test::TempFolder folder_;
    fs::path dir_ = folder_.path();

  private:
    fs::path previous_;
};

// A missing file is no event at all. This differs from a file that exists but cannot be read,
// which keeps the list too but raises onChange.
TEST_F(StrListFiles, MissingFileChangesNothing) {
    setText("old");
    load();
    EXPECT_EQ(list.lines(), (Lines{"old"}));
    EXPECT_TRUE(changes.values.empty());
}

TEST_F(StrListFiles, FolderOfThatNameChangesNothing) {
    fs::create_directory("KAVO.ini");
    setText("old");
    load();
    EXPECT_EQ(list.lines(), (Lines{"old"}));
    EXPECT_TRUE(changes.values.empty());
}

// Opening a FIFO for reading normally blocks until a writer comes, so the load runs on a second
// thread and the wait has a limit. The expected result is that of an unreadable file: the list
// stays and onChange is raised once.
TEST_F(StrListFiles, FifoOfThatNameDoesNotHangAndCountsAsUnreadable) {
    ASSERT_EQ(::mkfifo("KAVO.ini", 0644), 0);
    setText("old");
    auto loading = std::async(std::launch::async, [this] { load(); });
    if (loading.wait_for(kavo::test::scaled(std::chrono::seconds(5))) !=
        std::future_status::ready) {
        // Free the stuck reader by opening the other end, then fail.
        const int fd = ::open("KAVO.ini", O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails at once if no reader is waiting, so the rescue cannot
        // hang as well. Closing the descriptor gives the reader its end of file.
        if (fd >= 0) ::close(fd);
        // The loading thread works on this fixture's list, so it has to finish before the test
        // returns.
        loading.wait();
        FAIL() << "loading a FIFO blocked";
    }
    EXPECT_EQ(list.lines(), (Lines{"old"}));
    EXPECT_EQ(changes.values.size(), 1u);
}

TEST_F(StrListFiles, UnreadableFileLeavesListAndRaisesOnChange) {
    // The mode bits do not stop root from reading, so the case cannot be set up for that user.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000 all the same";
    writeFile("KAVO.ini", "1;2;3;4\r\n");
    ::chmod("KAVO.ini", 0);
    setText("old");
    load();
    EXPECT_EQ(list.lines(), (Lines{"old"}));
    EXPECT_EQ(changes.values.size(), 1u);
}

// The load replaces the whole list: both old lines are gone, and one event stands for the complete
// change.
TEST_F(StrListFiles, LoadsCrLfContentAndRaisesOnChange) {
    writeFile("KAVO.ini", "3;5;1;2\r\n");
    setText("old\r\nlines");
    load();
    EXPECT_EQ(list.lines(), (Lines{"3;5;1;2"}));
    EXPECT_EQ(list.text(), "3;5;1;2\r\n");
    EXPECT_EQ(changes.values.size(), 1u);
}

TEST_F(StrListFiles, LoadKeepsLoneLineFeedsAndBlankLines) {
    writeFile("KAVO.ini", "3;5\r\n\r\n1;2\n");
    load();
    // The first CR LF ends "3;5" and the second ends an empty line. The rest has no CR, so its LF
    // remains part of the last line.
    EXPECT_EQ(list.lines(), (Lines{"3;5", "", "1;2\n"}));
}

// An empty file counts as read, so it clears the list and raises onChange, where a missing file
// would do neither.
TEST_F(StrListFiles, EmptyFileEmptiesTheList) {
    writeFile("KAVO.ini", "");
    setText("old");
    load();
    EXPECT_TRUE(list.lines().empty());
    EXPECT_EQ(changes.values.size(), 1u);
}

// The content comes to 53,890 bytes, too much for a small read buffer but far below the limit of
// kMostBytesRead.
TEST_F(StrListFiles, LargeFileIsReadWhole) {
    std::string content;
    for (int i = 0; i < 5000; ++i) content += "line " + std::to_string(i) + "\r\n";
    writeFile("KAVO.ini", content);
    load();
    ASSERT_EQ(list.lines().size(), 5000u);
    EXPECT_EQ(list.lines().back(), "line 4999");
    EXPECT_EQ(list.text(), content);
}

TEST_F(StrListFiles, SaveWritesExactlyTheTextWithCrLf) {
    setText("0;0;0;0");
    save();
    EXPECT_EQ(readFile("KAVO.ini"), "0;0;0;0\r\n");
    EXPECT_EQ(folderEntries(), (std::set<std::string>{"KAVO.ini"}));
    EXPECT_TRUE(changes.values.empty()) << "saving raises nothing";
}

// The list is still empty because nothing was set. The save must then cut the old file to nothing,
// not leave it as it was.
TEST_F(StrListFiles, SaveOfAnEmptyListWritesAnEmptyFile) {
    writeFile("KAVO.ini", "old content\r\n");
    save();
    EXPECT_EQ(readFile("KAVO.ini"), "");
}

// A new file starts from 0666 less the umask: 0666 without 077 is 0600, and without 022 it is
// 0644. The umask belongs to the whole process, so the old one is put back before the last check.
TEST_F(StrListFiles, NewFileFollowsTheProcessUmask) {
    const mode_t old = ::umask(077);
    setText("1");
    save();
    ::umask(022);
    EXPECT_EQ(modeOf("KAVO.ini"), 0600u);
    // The file has to go first, since saving over an existing one would keep its mode of 0600.
    fs::remove("KAVO.ini");
    save();
    ::umask(old);
    EXPECT_EQ(modeOf("KAVO.ini"), 0644u);
}

// The old content is longer than the new, so a tail left behind would show. Mode 0640 is neither
// of the modes that the umasks 022 and 077 give a new file, which shows that it is carried over.
TEST_F(StrListFiles, SaveReplacesExistingFileAndKeepsItsMode) {
    writeFile("KAVO.ini", "a much longer old line that must not survive\r\nsecond\r\n");
    ::chmod("KAVO.ini", 0640);
    setText("3;5;1;2");
    save();
    EXPECT_EQ(readFile("KAVO.ini"), "3;5;1;2\r\n");
    EXPECT_EQ(modeOf("KAVO.ini"), 0640u);
    EXPECT_EQ(folderEntries(), (std::set<std::string>{"KAVO.ini"})) << "no temporary file left";
}

TEST_F(StrListFiles, SaveThenLoadRoundTrips) {
    setText("7;x;1;2\r\nsecond");
    save();
    // A second list reads the file, so its lines can come only from the disk.
    THIStrList other("KAVO.ini");
    TData v;
    other.doLoadFile(v);
    EXPECT_EQ(other.lines(), (Lines{"7;x;1;2", "second"}));
}

// The system lets root write to a file of mode 0444, so a refused open cannot be what protects it
// here. The mode bits themselves must count, whoever runs the save.
TEST_F(StrListFiles, ReadOnlyFileIsLeftUnchangedEvenForRoot) {
    writeFile("KAVO.ini", "3;5;1;2\r\n");
    ::chmod("KAVO.ini", 0444);
    load();
    EXPECT_EQ(list.lines(), (Lines{"3;5;1;2"})) << "a read-only file loads as usual";
    setText("0;0;0;0");
    save();
    EXPECT_EQ(readFile("KAVO.ini"), "3;5;1;2\r\n");
    EXPECT_EQ(modeOf("KAVO.ini"), 0444u);
    EXPECT_EQ(folderEntries(), (std::set<std::string>{"KAVO.ini"}));
}

// The folder's mode alone has to stop the save, for root as well. Write permission is given back
// before the check, so that the folder can be cleared away by an ordinary user.
TEST_F(StrListFiles, ReadOnlyFolderGetsNoFile) {
    fs::create_directory("ro");
    ::chmod("ro", 0555);
    THIStrList inFolder("ro/KAVO.ini");
    TData text("1;2;3;4");
    inFolder.doSetText(text);
    TData v;
    inFolder.doSaveFile(v);
    ::chmod("ro", 0755);
    EXPECT_TRUE(fs::is_empty("ro")) << "neither the file nor a temporary file";
}

// The file itself is writable here and only its folder is not, yet the save must still leave it
// alone.
TEST_F(StrListFiles, ReadOnlyFolderKeepsItsFile) {
    fs::create_directory("ro");
    writeFile("ro/KAVO.ini", "3;5;1;2\r\n");
    ::chmod("ro", 0555);
    THIStrList inFolder("ro/KAVO.ini");
    TData text("0;0;0;0");
    inFolder.doSetText(text);
    TData v;
    inFolder.doSaveFile(v);
    ::chmod("ro", 0755);
    EXPECT_EQ(readFile("ro/KAVO.ini"), "3;5;1;2\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator("ro"), fs::directory_iterator()), 1);
}

// The save must change the target and keep the link. Moving a new file onto the link's name would
// turn the link into a regular file and leave the target old.
TEST_F(StrListFiles, SymlinkIsReadAndWrittenThrough) {
    writeFile("target.txt", "3;5;1;2\r\n");
    fs::create_symlink("target.txt", "KAVO.ini");
    load();
    EXPECT_EQ(list.lines(), (Lines{"3;5;1;2"}));
    setText("0;0;0;0");
    save();
    EXPECT_TRUE(fs::is_symlink("KAVO.ini"));
    EXPECT_EQ(readFile("target.txt"), "0;0;0;0\r\n");
    EXPECT_EQ(folderEntries(), (std::set<std::string>{"KAVO.ini", "target.txt"}));
}

// For the load, a link to nothing is the same as a missing file. The save must not create the
// target either. is_symlink looks at the link, while exists follows it.
TEST_F(StrListFiles, DanglingSymlinkIsLeftAlone) {
    fs::create_symlink("nowhere.txt", "KAVO.ini");
    setText("old");
    load();
    EXPECT_EQ(list.lines(), (Lines{"old"}));
    EXPECT_TRUE(changes.values.empty());
    save();
    EXPECT_TRUE(fs::is_symlink("KAVO.ini"));
    EXPECT_FALSE(fs::exists("nowhere.txt"));
}

// Both directions take the linked name: the save creates no KAVO.ini, and the load brings back "x"
// after the list was set to "y".
TEST_F(StrListFiles, LinkedFileNameWinsOverTheSetting) {
    test::Source name{TData("other.ini")};
    list.FileName.connect(output<&test::Source::getValue>(name));
    setText("x");
    save();
    EXPECT_EQ(folderEntries(), (std::set<std::string>{"other.ini"}));
    setText("y");
    load();
    EXPECT_EQ(list.lines(), (Lines{"x"}));
}

// The list was built before the directory changed, so the result shows that the name is resolved
// at each call and not once at construction.
TEST_F(StrListFiles, WorkingDirectoryDecidesWhereTheFileIs) {
    fs::create_directory("elsewhere");
    writeFile("elsewhere/KAVO.ini", "9\r\n");
    writeFile("KAVO.ini", "1\r\n");
    fs::current_path("elsewhere");
    load();
    EXPECT_EQ(list.lines(), (Lines{"9"}));
    setText("2");
    save();
    // Back to the first folder, so that both relative names below mean the intended files.
    fs::current_path(dir_);
    EXPECT_EQ(readFile("KAVO.ini"), "1\r\n");
    EXPECT_EQ(readFile("elsewhere/KAVO.ini"), "2\r\n");
}

// Only the start of a file is read: the settings are on its first line, and a huge
// or sparse file must not take the memory before the window shows.
TEST_F(StrListFiles, ReadsNoMoreThanTheFirstMebibyte) {
    constexpr std::size_t kMost = THIStrList::kMostBytesRead;
    static_assert(kMost == 1024 * 1024);
    const std::string first = "3;5;1;2\r\n";
    const struct {
        const char* name;
        // 64 GiB is 68,719,476,736 bytes, more than 32 bits can hold.
        std::uint64_t size;
        bool sparse;  // a hole of zeros after the first line
    } cases[] = {
        {"exactly 1 MiB", kMost, false},
        {"one byte more", kMost + 1, false},
        {"3 MiB", 3 * kMost, false},
        {"64 GiB sparse", std::uint64_t{64} << 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sparse) {
            writeFile("KAVO.ini", first);
            // Growing a file this way leaves a hole that reads as zeros and takes hardly any disk
            // space. Where that is impossible, this row fails and the others still run.
            if (::truncate("KAVO.ini", static_cast<off_t>(c.size)) != 0) {
                ADD_FAILURE() << "cannot make a sparse file here";
                continue;
            }
        } else {
            // The filler makes the total exact: the first line has 9 bytes, so the 1 MiB row gets
            // 1,048,567 times 'x'.
            writeFile("KAVO.ini", first + std::string(c.size - first.size(), 'x'));
        }
        setText("old");
        load();
        // One line for the settings and one for everything after them up to the limit, because the
        // filler holds no CR.
        ASSERT_EQ(list.lines().size(), 2u);
        EXPECT_EQ(list.lines()[0], "3;5;1;2");
        // The length is the same in every row, so bytes past the limit never reach the list.
        EXPECT_EQ(list.lines()[1], std::string(kMost - first.size(), c.sparse ? '\0' : 'x'));
        // The save writes the list as usual, over the big file.
        setText("0;1;0;0");
        save();
        EXPECT_EQ(readFile("KAVO.ini"), "0;1;0;0\r\n");
    }
}

// The kernel's protected-symlinks rule, kept whatever the system's setting: in a
// sticky folder that everyone may write to, a link is followed only when it belongs
// to the user or to the folder's owner. A refused link is neither read nor written
// through, and the save leaves it as it is.
TEST_F(StrListFiles, LinksOfStrangersInSharedFoldersAreNotFollowed) {
    constexpr uid_t kMe = 0;
    // chown takes plain numbers, so no account with this id has to exist.
    constexpr uid_t kStranger = 4242;
    constexpr uid_t kOwner = 4343;  // of the shared folder, in the rows that say so
    if (::geteuid() != kMe) GTEST_SKIP() << "handing links to other users needs root";
    const struct {
        const char* name;
        // The rule needs both the sticky bit and write permission for everyone. 0777 lacks the
        // first and 01755 the second, so a stranger's link is followed in both.
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"a stranger's link in a sticky shared folder", 01777, kMe, kStranger, false},
        {"a stranger's link in another's sticky shared folder", 01777, kOwner, kStranger, false},
        {"the user's own link there", 01777, kOwner, kMe, true},
        {"the folder owner's link there", 01777, kOwner, kOwner, true},
        {"a stranger's link in a shared folder that is not sticky", 0777, kMe, kStranger, true},
        {"a stranger's link in a sticky folder only its owner writes", 01755, kMe, kStranger, true},
    };
    writeFile("target.ini", "3;5;1;2\r\n");
    // Absolute, because a relative target would be looked up inside the shared folder, and because
    // it is read while that folder is the working directory.
    const std::string target = (dir_ / "target.ini").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory("shared");
        // Set separately, since the umask would take bits away from the mode at creation.
        ASSERT_EQ(::chmod("shared", c.folderMode), 0);
        ASSERT_EQ(::chown("shared", c.folderOwner, 0), 0);
        fs::create_symlink(target, "shared/KAVO.ini");
        // lchown changes the owner of the link. chown would follow it and change target.ini
        // instead.
        if (::lchown("shared/KAVO.ini", c.linkOwner, 0) != 0)
            GTEST_SKIP() << "this file system cannot hand a link to another user";
        fs::current_path("shared");

        setText("old");
        load();
        // A refused link behaves like a missing file: the old list stays and no event is raised.
        EXPECT_EQ(list.lines(), c.followed ? Lines{"3;5;1;2"} : Lines{"old"});
        EXPECT_EQ(changes.values.size(), c.followed ? 1u : 0u);
        setText("0;1;0;0");
        save();
        EXPECT_EQ(readFile(target), c.followed ? "0;1;0;0\r\n" : "3;5;1;2\r\n");
        EXPECT_TRUE(fs::is_symlink("KAVO.ini"));
        EXPECT_EQ(fs::read_symlink("KAVO.ini"), target);
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
            << "nothing else is written into the shared folder";

        // Leave the folder before removing it, and restore the target, which the followed rows
        // have overwritten.
        fs::current_path(dir_);
        writeFile("target.ini", "3;5;1;2\r\n");
        fs::remove_all("shared");
    }
}

// Every link on the way counts: the user's own link that leads to a stranger's
// link in a shared folder is refused at that step.
TEST_F(StrListFiles, AStrangersLinkFurtherAlongTheChainIsRefusedToo) {
    // The chain runs from KAVO.ini through shared/planted to target.ini. The first link lies in
    // the user's own folder and passes, so a check of that one alone would reach the target.
    if (::geteuid() != 0) GTEST_SKIP() << "handing links to other users needs root";
    writeFile("target.ini", "3;5;1;2\r\n");
    fs::create_directory("shared");
    ASSERT_EQ(::chmod("shared", 01777), 0);
    fs::create_symlink(dir_ / "target.ini", "shared/planted");
    if (::lchown("shared/planted", 4242, 0) != 0)
        GTEST_SKIP() << "this file system cannot hand a link to another user";
    fs::create_symlink("shared/planted", "KAVO.ini");
    setText("old");
    load();
    EXPECT_EQ(list.lines(), (Lines{"old"}));
    // Had the chain been followed, the target would now hold "old".
    save();
    EXPECT_EQ(readFile("target.ini"), "3;5;1;2\r\n");
    EXPECT_EQ(fs::read_symlink("KAVO.ini"), "shared/planted");
}

}  // namespace
}  // namespace kavo
