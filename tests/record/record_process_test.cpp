// A recording in a process of its own (qso_record_child), as the program without a
// window records: killed, the file is readable but for its last moments; with a file
// size limit (a full disk), the recording stops with one line and the live side goes on
// to its end.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "recording_check.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace kavo::record::test {
namespace {

using kavo::test::ChildProcess;
using kavo::test::readFile;
using kavo::test::TempFolder;

// The child's next line of standard output (without its newline); "" at its end or
// when the wait is over.
std::string nextLine(ChildProcess& child) {
    const auto end = std::chrono::steady_clock::now() + kavo::test::kWaitLimit;
    std::string line;
    char c = 0;
    while (child.readOutput(&c, 1, end) == 1 && c != '\n') line += c;
    return line;
}

ChildProcess::Options readingOutput() {
    ChildProcess::Options options;
    options.readOutput = true;
    return options;
}

// Killed after three seconds at the capture's pace: libsndfile opens the file (its
// length unknown, as the header was never completed) and reads all but the last
// moments, the tones at their levels up to there. Data reaches the file within a tick
// and a FLAC frame (0.3 s); the bound here leaves a busy machine 1.5 s.
TEST(QsoRecorderProcess, AKilledRecordingIsReadableButForItsLastMoments) {
    TempFolder folder;
    ChildProcess child({QSO_RECORD_CHILD, folder.path().string(), "--seconds", "60"},
                       readingOutput());
    ASSERT_TRUE(child.started());
    const std::string file = nextLine(child);
    ASSERT_FALSE(file.empty());
    std::string line;
    do line = nextLine(child);
    while (!line.empty() && line != "second 3");
    ASSERT_EQ(line, "second 3");
    child.kill(SIGKILL);
    ASSERT_TRUE(child.reap(std::chrono::seconds(10)));

    const Recording r = readRecording(file);
    ASSERT_TRUE(r.opened);
    std::printf("killed after 3 s: libsndfile reports %lld frames, reads %zu (%.2f s)\n",
                static_cast<long long>(r.info.frames), r.frames(), r.seconds());
    EXPECT_GE(r.seconds(), 3.0 - 1.5);
    const std::size_t last = r.frames();
    const std::size_t from = last - std::min<std::size_t>(last, kFileRate / 4);
    EXPECT_NEAR(toneAmplitude(r.left, from, last, 1000), 8000, 80);
    EXPECT_NEAR(toneAmplitude(r.right, from, last, 440), 16000, 160);
}

// A file size limit reached (as a full disk): one line naming the file and the reason,
// the recording ends, the live side hands over every run to its end and the program
// ends normally; the file reads up to where the limit cut it.
TEST(QsoRecorderProcess, AFullDiskStopsTheRecordingWithOneLineAndTheLiveSideGoesOn) {
    TempFolder folder;
    const auto log = folder / "log";
    const auto recordings = folder / "recordings";
    std::filesystem::create_directory(recordings);
    constexpr int kLimit = 40000;
    ChildProcess child({QSO_RECORD_CHILD, recordings.string(), "--seconds", "16", "--speed", "8",
                        "--file-limit", std::to_string(kLimit), "--log", log.string()},
                       readingOutput());
    ASSERT_TRUE(child.started());
    const std::string file = nextLine(child);
    ASSERT_FALSE(file.empty());
    std::string line;
    do line = nextLine(child);
    while (line.rfind("second ", 0) == 0);
    const auto status = child.reap(std::chrono::seconds(20));
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

    // Every run handed over; some may have been dropped before the limit where the
    // writer cannot keep up with eight times the capture's pace (under an emulator).
    EXPECT_TRUE(std::regex_match(
        line, std::regex("pushed " + std::to_string(16 * kInputRate) + R"( dropped \d+ failed 1)")))
        << line;
    EXPECT_EQ(readFile(log), file + ": recording stopped: File too large\n");
    EXPECT_LE(std::filesystem::file_size(file), static_cast<std::uintmax_t>(kLimit));
    const Recording r = readRecording(file);
    ASSERT_TRUE(r.opened);
    std::printf("cut at %d bytes: libsndfile reports %lld frames, reads %zu (%.2f s)\n", kLimit,
                static_cast<long long>(r.info.frames), r.frames(), r.seconds());
    EXPECT_GT(r.seconds(), 1.0);
    EXPECT_NEAR(toneAmplitude(r.left, 0, r.frames(), 1000), 8000, 80);
}

}  // namespace
}  // namespace kavo::record::test
