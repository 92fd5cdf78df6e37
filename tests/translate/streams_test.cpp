// kavo-translate between pipes, and its progress line, which appears only on a
// terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

// Which standard streams a run has on a pseudo-terminal; the others go to files beside
// the test's folder.
struct OnTerminal {
    bool out = true;
    bool err = true;
    rlim_t fileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE of the program, SIGXFSZ ignored
};

struct TerminalRun {
    int exitStatus = -1;
    std::string shown;  // what the terminal showed
    std::string out;    // standard output when it was not on the terminal
    std::string err;    // standard error when it was not on the terminal
};

// Runs the program with standard input and the streams `on` names on a pseudo-terminal.
TerminalRun runOnTerminal(const TempFolder& dir, const std::vector<std::string>& args,
                          const OnTerminal& on = {}) {
    std::vector<std::string> all{kProgram};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::filesystem::path outFile = dir.path().string() + ".stdout";
    const std::filesystem::path errFile = dir.path().string() + ".stderr";
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // Child: only async-signal-safe calls from here on.
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        if (!on.out) {
            const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(127);
        }
        if (!on.err) {
            const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(127);
        }
        if (on.fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{on.fileSizeLimit, on.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    TerminalRun run;
    const auto end =
        std::chrono::steady_clock::now() + kavo::test::scaled(std::chrono::seconds(60));
    char buffer[4096];
    // Read until the terminal closes (EIO once the program has gone).
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            run.shown.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    const int status = waitFor(pid, std::chrono::seconds(60));
    ::close(master);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (const auto& [file, text] : {std::pair{outFile, &run.out}, std::pair{errFile, &run.err}}) {
        if (!std::filesystem::exists(file)) continue;
        *text = readFile(file);
        std::filesystem::remove(file);
    }
    return run;
}

TEST(TranslateStreams, ProgressLineOnlyOnATerminalAndNotWhenQuiet) {
    TempFolder dir;
    writeFile(dir / "in.wav", noise(20 * kBlock, 1000, 1));

    const TerminalRun all = runOnTerminal(dir, {"--force", "in.wav", "out.wav"});
    EXPECT_EQ(all.exitStatus, 0) << all.shown;
    // Redrawn with a carriage return; the last drawing shows all of it, then a line
    // break. (The terminal turns "\n" into "\r\n".)
    EXPECT_TRUE(all.shown.starts_with("\r")) << all.shown;
    EXPECT_NE(all.shown.find("100%  0:00 of 0:00  "), std::string::npos) << all.shown;
    EXPECT_NE(all.shown.find("x real time  0:00 left"), std::string::npos) << all.shown;
    EXPECT_TRUE(all.shown.ends_with("\r\n")) << all.shown;

    const TerminalRun quiet = runOnTerminal(dir, {"--quiet", "--force", "in.wav", "out.wav"});
    EXPECT_EQ(quiet.shown, "");
    EXPECT_EQ(quiet.exitStatus, 0);

    // Standard error alone on the terminal: the progress line is there.
    const TerminalRun errOnly =
        runOnTerminal(dir, {"--force", "in.wav", "out.wav"}, OnTerminal{.out = false});
    EXPECT_EQ(errOnly.exitStatus, 0) << errOnly.shown;
    EXPECT_NE(errOnly.shown.find("100%  0:00 of 0:00  "), std::string::npos) << errOnly.shown;
    EXPECT_TRUE(errOnly.shown.ends_with("\r\n")) << errOnly.shown;
    EXPECT_EQ(errOnly.out, "");

    // Standard output alone on the terminal: standard error is a file, so no progress.
    const TerminalRun outOnly =
        runOnTerminal(dir, {"--force", "in.wav", "out.wav"}, OnTerminal{.err = false});
    EXPECT_EQ(outOnly.exitStatus, 0) << outOnly.err;
    EXPECT_EQ(outOnly.shown, "");
    EXPECT_EQ(outOnly.err, "") << "standard error is a file, not a terminal";

    const RunResult notTerminal = runProgram(dir.path(), {"--force", "in.wav", "out.wav"});
    EXPECT_EQ(notTerminal.exitStatus, 0);
    EXPECT_EQ(notTerminal.err, "") << "standard error is a file, not a terminal";
}

// A failure after the progress line has been drawn (here a file size limit reached
// while writing) ends that line first, so the message stands on a line of its own.
TEST(TranslateStreams, AFailureWhileTheProgressLineShowsStartsALineOfItsOwn) {
    TempFolder dir;
    writeFile(dir / "in.wav", noise(60 * kBlock, 1000, 2));
    const TerminalRun run =
        runOnTerminal(dir, {"in.wav", "out.wav"}, OnTerminal{.fileSizeLimit = 100000});
    EXPECT_EQ(run.exitStatus, 1) << run.shown;
    EXPECT_TRUE(run.shown.starts_with("\r")) << "the line was drawn: " << run.shown;
    EXPECT_TRUE(run.shown.ends_with("\r\nkavo-translate: out.wav: File too large\r\n"))
        << run.shown;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.wav"}) << "no output left";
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
