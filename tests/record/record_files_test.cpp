// Where a recording goes: its name from the local start time, never over an existing
// file, and a folder that no file can be written in refused before anything starts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "record/qso_recorder.h"
#include "record/record_file.h"
#include "recording_check.h"
#include "support/temp_folder.h"

namespace kavo::record::test {
namespace {

using kavo::test::readFile;
using kavo::test::TempFolder;

std::tm localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(RecordFileName, IsTheLocalStartTimeAndAVariantForASecondTaken) {
    const struct {
        std::tm time;
        int variant;
        const char* name;
    } cases[] = {
        {localTime(2024, 3, 1, 12, 0, 0), 1, "kavo-20240301-120000.flac"},
        {localTime(1999, 12, 31, 23, 59, 59), 1, "kavo-19991231-235959.flac"},
        {localTime(2031, 1, 9, 7, 5, 3), 2, "kavo-20310109-070503_2.flac"},
        {localTime(2031, 1, 9, 7, 5, 3), 12, "kavo-20310109-070503_12.flac"},
    };
    for (const auto& c : cases) EXPECT_EQ(recordFileName(c.time, c.variant), c.name);
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A file of the same second is never touched: the first free variant is taken.
TEST(RecordFileName, AnExistingFileIsNeverReplaced) {
    const std::tm start = localTime(2024, 3, 1, 12, 0, 0);
    const struct {
        std::vector<std::string> existing;
        std::string taken;
    } cases[] = {
        {{}, "kavo-20240301-120000.flac"},
        {{"kavo-20240301-120000.flac"}, "kavo-20240301-120000_2.flac"},
        {{"kavo-20240301-120000.flac", "kavo-20240301-120000_2.flac"},
         "kavo-20240301-120000_3.flac"},
        {{"kavo-20240301-120000_2.flac"}, "kavo-20240301-120000.flac"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        for (const auto& name : c.existing) writeText(folder / name, "earlier " + name);
        {
            RecordFile file(folder.path(), start, kFileRate, 2);
            EXPECT_EQ(file.path(), folder / c.taken);
            EXPECT_TRUE(file.close());
        }
        for (const auto& name : c.existing) EXPECT_EQ(readFile(folder / name), "earlier " + name);
        EXPECT_EQ(folder.names().size(), c.existing.size() + 1);
    }
}

// The recorder names its file by the local time when it starts; a second recorder
// started at once (a service restarted within the second) gets a file of its own.
TEST(QsoRecorderFile, StartNamesTheFileByTheLocalTimeAndNeverMeetsTheLastOne) {
    TempFolder folder;
    const auto localNow = [] {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        ::localtime_r(&now, &t);
        return recordFileName(t);
    };
    const std::string before = localNow();
    QsoRecorder first(folder.path());
    const auto firstFile = first.start();
    first.stop();
    QsoRecorder second(folder.path());
    const auto secondFile = second.start();
    second.stop();
    const std::string after = localNow();

    EXPECT_EQ(firstFile.parent_path(), folder.path());
    const std::string name = firstFile.filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(kavo-\d{8}-\d{6}\.flac)"))) << name;
    EXPECT_LE(before, name);
    EXPECT_LE(name, after);
    EXPECT_NE(firstFile, secondFile);
    EXPECT_EQ(folder.names().size(), 2u);
    EXPECT_TRUE(readRecording(firstFile).opened);
    EXPECT_TRUE(readRecording(secondFile).opened);
}

// The reason a recorder refuses `folder`, or "" when it takes it; where `asNobody`,
// in a child process without root's rights (which write into any folder).
std::string refusal(const std::filesystem::path& folder, bool asNobody) {
    const auto reason = [&] {
        try {
            QsoRecorder recorder(folder);
            return std::string();
        } catch (const RecordError& e) {
            return std::string(e.what());
        }
    };
    if (!asNobody || ::geteuid() != 0) return reason();
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const std::string text = reason();
        const ssize_t put = ::write(pipe[1], text.data(), text.size());
        ::_exit(put == static_cast<ssize_t>(text.size()) ? 0 : 4);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
    return text;
}

TEST(QsoRecorderFolder, AFolderNoFileCanBeWrittenInIsRefusedInOneLine) {
    TempFolder temp;
    ::chmod(temp.path().c_str(), 0755);
    const auto missing = temp / "missing";
    const auto file = temp / "a-file";
    writeText(file, "x");
    const auto readOnly = temp / "read-only";
    std::filesystem::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    const auto writable = temp / "writable";
    std::filesystem::create_directory(writable);
    ::chmod(writable.c_str(), 0777);

    const struct {
        std::filesystem::path folder;
        std::string reason;  // "" where the folder is taken
    } cases[] = {
        {missing, missing.string() + ": cannot record there: No such file or directory"},
        {file, file.string() + ": cannot record there: not a folder"},
        {readOnly, readOnly.string() + ": cannot record there: Permission denied"},
        {"/proc", "/proc: cannot record there: "},  // a file system no one can write
        {writable, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string reason = refusal(c.folder, true);
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason);
        EXPECT_EQ(reason.empty(), c.reason.empty());
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
    // The check leaves nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(writable));
}

}  // namespace
}  // namespace kavo::record::test
