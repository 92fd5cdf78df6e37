// kavo-translate between pipes, and its progress line, which appears only on a
// terminal.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio_files.h"
#include "program_run.h"

namespace kavo::translate::test {
namespace {

TEST(TranslateStreams, PipeToPipeGivesTheSameSamplesAsFileToFile) {
    TempFolder dir;
    const Samples input = noise(7 * kBlock + 555, 12000, 3);
    writeFile(dir / "in.wav", input);
    writeRaw(dir / "in.raw", input);
    const std::vector<std::string> choices = {"--rx", "31.25l", "--tx", "4", "--listen", "S"};
    std::vector<std::string> args = choices;
    args.insert(args.end(), {"in.wav", "out.wav"});
    ASSERT_EQ(runProgram(dir.path(), args).exitStatus, 0);

    // Both ends real pipes: nothing can seek or ask for a size.
    std::string command = "cd '" + dir.path().string() + "' && cat in.raw | timeout " +
                          std::to_string(kavo::test::scaled(std::chrono::seconds(60)).count()) +
                          " " + kProgram;
    for (const std::string& c : choices) command += " " + c;
    command += " --raw - - | cat > out.raw";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Samples fromPipe = readRaw(dir / "out.raw");
    EXPECT_EQ(fromPipe.size(), input.size());
    EXPECT_EQ(fromPipe, readFile16(dir / "out.wav"));
}

TEST(TranslateStreams, RawInputFileAndRawOutputFileByExtension) {
    TempFolder dir;
    const Samples input = noise(2 * kBlock + 1, 12000, 5);
    writeFile(dir / "in.wav", input);
    writeRaw(dir / "in.raw", input);
    ASSERT_EQ(runProgram(dir.path(), {"in.wav", "out.wav"}).exitStatus, 0);
    // Raw standard input from a file, raw output named by its extension.
    const RunResult r =
        runProgram(dir.path(), {"--raw", "-", "out.raw"}, RunOptions{.stdinFile = dir / "in.raw"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(readRaw(dir / "out.raw"), readFile16(dir / "out.wav"));
}

// Runs the program with all three standard streams on a pseudo-terminal; returns what
// the terminal showed.
std::string runOnTerminal(const TempFolder& dir, const std::vector<std::string>& args,
                          int& exitStatus) {
    std::vector<std::string> all{kProgram};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string shown;
    const auto end = std::chrono::steady_clock::now() + kavo::test::scaled(std::chrono::seconds(60));
    char buffer[4096];
    // Read until the terminal closes (EIO once the program has gone).
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            shown.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    const int status = waitFor(pid, std::chrono::seconds(60));
    ::close(master);
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return shown;
}

TEST(TranslateStreams, ProgressLineOnlyOnATerminalAndNotWhenQuiet) {
    TempFolder dir;
    writeFile(dir / "in.wav", noise(20 * kBlock, 1000, 1));

    int status = -1;
    const std::string shown = runOnTerminal(dir, {"--force", "in.wav", "out.wav"}, status);
    EXPECT_EQ(status, 0) << shown;
    // Redrawn with a carriage return; the last drawing shows all of it, then a line
    // break. (The terminal turns "\n" into "\r\n".)
    EXPECT_TRUE(shown.starts_with("\r")) << shown;
    EXPECT_NE(shown.find("100%  0:00 of 0:00  "), std::string::npos) << shown;
    EXPECT_NE(shown.find("x real time  0:00 left"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("\r\n")) << shown;

    EXPECT_EQ(runOnTerminal(dir, {"--quiet", "--force", "in.wav", "out.wav"}, status), "");
    EXPECT_EQ(status, 0);

    const RunResult notTerminal = runProgram(dir.path(), {"--force", "in.wav", "out.wav"});
    EXPECT_EQ(notTerminal.exitStatus, 0);
    EXPECT_EQ(notTerminal.err, "") << "standard error is a file, not a terminal";
}

TEST(TranslateStreams, HelpAndVersionGoToStandardOutput) {
    TempFolder dir;
    const RunResult help = runProgram(dir.path(), {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: kavo-translate [OPTION]... INPUT OUTPUT\n"))
        << help.out;
    EXPECT_EQ(help.err, "");
    const RunResult version = runProgram(dir.path(), {"--version", "in.wav"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_TRUE(version.out.starts_with("kavo-translate ")) << version.out;
    EXPECT_EQ(dir.names(), std::vector<std::string>{}) << "nothing is translated";
}

}  // namespace
}  // namespace kavo::translate::test
