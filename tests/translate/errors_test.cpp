// Every way a run of kavo-translate can go wrong ends with one line naming the file
// and the reason, the right exit status, no half-written file and no harm to an
// existing one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "audio_files.h"
#include "program_run.h"
#include "support/deadline.h"

namespace kavo::translate::test {
namespace {

namespace fs = std::filesystem;

// The test adds this after the message of cases with status 2. It is compared as exact text, so a
// change to the program's hint has to be made here too.
const std::string kHint = "Try 'kavo-translate --help' for more information.\n";
constexpr int kFrames = 3 * kBlock;

// Gives a case an input the program accepts, so that the run fails for the case's own reason. The
// default name is the one most argument lists below use.
void goodInput(const TempFolder& dir, const std::string& name = "in.wav") {
    writeFile(dir / name, twoTones(20, 553, 8000, kFrames));
}

// One failing run. `message` leaves out the "kavo-translate: " in front and the newline at the
// end, which the test adds. A message ending in "no output type" or "libsndfile reads" is compared
// as the start of the line only.
struct ErrorCase {
    const char* what;
    // Runs in a fresh folder before the folder's state is recorded, so files made here count as
    // already there.
    std::function<void(const TempFolder&)> setup;
    std::vector<std::string> args;
    std::string message;  // the whole of standard error; usage errors add the hint
    int status;
    RunOptions options = {};
};

// Status 2 stands for a mistake in the command line itself, status 1 for a file or device that
// cannot be used. The list is built at run time because its last case depends on the user running
// the test.
std::vector<ErrorCase> errorCases() {
    const auto none = [](const TempFolder&) {};
    const auto input = [](const TempFolder& d) { goodInput(d); };
    std::vector<ErrorCase> cases = {
        {"no operands", none, {}, "missing INPUT and OUTPUT", 2},
        {"no output", input, {"in.wav"}, "missing OUTPUT", 2},
        {"a third operand",
         input,
         {"in.wav", "out.wav", "more.wav"},
         "extra operand 'more.wav'",
         2},
        {"an unknown option",
         input,
         {"--speed", "2", "in.wav", "out.wav"},
         "unknown option '--speed'",
         2},
        {"a mode out of range",
         input,
         {"--rx", "10", "in.wav", "out.wav"},
         "invalid mode '10' for --rx: 0-9 or a carrier and sideband such as 25.0u, 28.5l, "
         "31.25u, 32.77l, 20.0u",
         2},
        {"an unknown button name",
         input,
         {"--tx=25.5u", "in.wav", "out.wav"},
         "invalid mode '25.5u' for --tx: 0-9 or a carrier and sideband such as 25.0u, 28.5l, "
         "31.25u, 32.77l, 20.0u",
         2},
        {"a duplex letter",
         input,
         {"--listen", "X", "in.wav", "out.wav"},
         "invalid choice 'X' for --listen: R, T or S",
         2},
        {"a channel letter",
         input,
         {"--out", "S", "in.wav", "out.wav"},
         "invalid choice 'S' for --out: L or R",
         2},
        {"an option without its value",
         input,
         {"in.wav", "out.wav", "--out"},
         "option '--out' needs a value",
         2},
        {"standard input without --raw",
         none,
         {"-", "out.wav"},
         "standard input carries raw 16-bit little-endian stereo at 96000 frames/s: give --raw",
         2},
        {"standard output without --raw",
         input,
         {"in.wav", "-"},
         "standard output carries raw 16-bit little-endian stereo at 96000 frames/s: give --raw",
         2},
        {"an unknown output type", input, {"in.wav", "out.xyz"}, "out.xyz: no output type", 2},
        {"a missing input",
         none,
         {"missing.wav", "out.wav"},
         "missing.wav: No such file or directory",
         1},
        {"a folder as input",
         [](const TempFolder& d) { fs::create_directory(d / "folder.wav"); },
         {"folder.wav", "out.wav"},
         "folder.wav: Is a directory",
         1},
        {"a file that is no audio",
         [](const TempFolder& d) { std::ofstream(d / "text.wav") << "just some text\n"; },
         {"text.wav", "out.wav"},
         "text.wav: not an audio file libsndfile reads",
         1},
        {"48000 Hz",
         [](const TempFolder& d) { writeFile(d / "in48.wav", Samples(2000), 2, 48000); },
         {"in48.wav", "out.wav"},
         "in48.wav: 48000 Hz, need 96000 Hz; convert with: sox in48.wav -r 96000 in48-96k.wav",
         1},
        {"mono",
         [](const TempFolder& d) { writeFile(d / "mono.wav", Samples(2000), 1); },
         {"mono.wav", "out.wav"},
         "mono.wav: 1 channel, need 2 channels; convert with: sox mono.wav -c 2 mono-stereo.wav",
         1},
        {"four channels at 44100 Hz, a name with a blank",
         [](const TempFolder& d) { writeFile(d / "my take.wav", Samples(4000), 4, 44100); },
         {"my take.wav", "out.wav"},
         "my take.wav: 44100 Hz, 4 channels, need 96000 Hz, 2 channels; convert with: sox 'my "
         "take.wav' -r 96000 'my take-96k.wav' remix 1 2",
         1},
        {"the input as output",
         input,
         {"--force", "in.wav", "in.wav"},
         "in.wav: is the input file",
         1},
        {"a hard link to the input as output",
         [](const TempFolder& d) {
             goodInput(d);
             // The same file under a second name: comparing paths would not notice it. --force is
             // given so that the refusal cannot come from the output merely existing.
             fs::create_hard_link(d / "in.wav", d / "link.wav");
         },
         {"--force", "in.wav", "link.wav"},
         "link.wav: is the input file",
         1},
        {"an existing output",
         [](const TempFolder& d) {
             goodInput(d);
             // Without --force the run has to stop before it touches this file; the text is what
             // the comparison of contents looks for afterwards.
             std::ofstream(d / "out.wav") << "precious";
         },
         {"in.wav", "out.wav"},
         "out.wav: exists; use --force to replace it",
         1},
        {"a full device", input, {"in.wav", "/dev/full"}, "/dev/full: No space left on device", 1},
        {"a full device as raw standard output",
         input,
         {"--raw", "in.wav", "-"},
         "standard output: No space left on device",
         1},
        {"an output in a missing folder",
         input,
         {"in.wav", "nowhere/out.wav"},
         "nowhere/out.wav: No such file or directory",
         1},
        {"a missing settings file",
         input,
         {"--settings", "none.ini", "in.wav", "out.wav"},
         "none.ini: No such file or directory",
         1},
        {"a disk that fills up while writing",
         [](const TempFolder& d) {
             goodInput(d);
             // With blocks of 2048 frames the result needs 3 * 2048 * 4 = 24576 bytes of 16-bit
             // stereo samples, well over the limit of 10000, so writing fails partway. Although
             // --force allows replacing this file, it must survive a replacement that was never
             // completed.
             std::ofstream(d / "out.wav") << "precious";
         },
         {"--force", "in.wav", "out.wav"},
         "out.wav: File too large",
         1,
         RunOptions{.fileSizeLimit = 10000}},
    };
    // Root reads files whatever their permission bits say, so for root this run would succeed and
    // the case would fail.
    if (::geteuid() != 0)
        cases.push_back({"an unreadable input",
                         [](const TempFolder& d) {
                             goodInput(d);
                             fs::permissions(d / "in.wav", fs::perms::none);
                         },
                         {"in.wav", "out.wav"},
                         "in.wav: Permission denied",
                         1});
    return cases;
}

// Maps each regular file's name to its bytes. Folders, such as the one in "a folder as input",
// have no bytes to read and are left to the comparison of names.
std::map<std::string, std::string> contents(const TempFolder& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.names())
        if (fs::is_regular_file(dir / name)) files[name] = readFile(dir / name);
    return files;
}

TEST(TranslateErrors, EachEndsWithOneLineAndItsStatusAndLeavesTheFilesAlone) {
    for (const ErrorCase& c : errorCases()) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        c.setup(dir);
        // Recorded after setup and before the run. The names show a file that was added, left
        // behind or removed; the contents show one that was changed under the same name.
        const std::vector<std::string> before = dir.names();
        const auto beforeContents = contents(dir);
        const RunOptions& options = c.options;
        RunResult r;
        // `what` is a plain C string, so one side is made a std::string to compare the text and
        // not the pointers. Renaming the case in errorCases() means renaming it here, or it takes
        // the ordinary path.
        if (c.what == std::string("a full device as raw standard output")) {
            // Standard output itself is the full device.
            const fs::path errFile = dir.path().string() + ".stderr";
            // The error file lies beside the folder, not in it, because the names in the folder
            // are compared below.
            const int status = waitFor(
                startProgram(dir.path(), c.args, options, "/dev/full", errFile), options.deadline);
            // A run ended by a signal becomes -1, which matches no expected status.
            r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            r.err = readFile(errFile);
            fs::remove(errFile);
        } else {
            r = runProgram(dir.path(), c.args, options);
        }
        EXPECT_EQ(r.exitStatus, c.status);
        // For "no output" this is "kavo-translate: missing OUTPUT", a newline and then the hint; a
        // case with status 1 ends at the first newline.
        const std::string expected =
            "kavo-translate: " + c.message + "\n" + (c.status == 2 ? kHint : "");
        // In these messages more text may follow the part given. Counting newlines still holds the
        // program to one line: out.xyz has status 2 and so two newlines, its own and the hint's,
        // while text.wav has one.
        if (c.message.ends_with("no output type") || c.message.ends_with("libsndfile reads")) {
            EXPECT_TRUE(r.err.starts_with("kavo-translate: " + c.message) &&
                        std::count(r.err.begin(), r.err.end(), '\n') == (c.status == 2 ? 2 : 1))
                << r.err;
        } else {
            EXPECT_EQ(r.err, expected);
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.names(), before) << "no file made, none removed";
        EXPECT_EQ(contents(dir), beforeContents) << "no file changed";
    }
}

TEST(TranslateErrors, ForceReplacesAnExistingOutputWhole) {
    TempFolder dir;
    goodInput(dir);
    std::ofstream(dir / "out.wav") << "old";
    // Mode 0640, unlike the 0600 or 0644 a newly made file usually gets, so permissions carried
    // over can be told from fresh ones.
    fs::permissions(dir / "out.wav",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const RunResult r = runProgram(dir.path(), {"--force", "in.wav", "out.wav"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Samples are interleaved, two to a frame, so the whole input gives 2 * kFrames of them.
    EXPECT_EQ(readFile16(dir / "out.wav").size(), std::size_t{2 * kFrames});
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.wav", "out.wav"}));
    EXPECT_EQ(fs::status(dir / "out.wav").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the new file keeps the old one's permissions";
}

TEST(TranslateErrors, AnOutputThroughASymbolicLinkReplacesTheFileItNames) {
    TempFolder dir;
    goodInput(dir);
    std::ofstream(dir / "target.wav") << "old";
    // The link's target is relative and is resolved from the folder that holds the link.
    fs::create_symlink("target.wav", dir / "link.wav");
    const RunResult r = runProgram(dir.path(), {"--force", "in.wav", "link.wav"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Renaming a finished file over the link's own name would turn the link into a regular file
    // and leave target.wav old; this check and the next tell the two apart.
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(readFile16(dir / "target.wav").size(), std::size_t{2 * kFrames});
}

// A run stopped by a signal while it waits for input on a pipe.
TEST(TranslateErrors, AnInterruptedRunLeavesNoHalfFileAndTheOldOneAsItWas) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempFolder dir;
        std::ofstream(dir / "out.wav") << "precious";
        // Beside the folder, so that the count of names below sees just the output and the
        // temporary file.
        const fs::path fifo = dir.path().string() + ".fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opening a FIFO for writing waits for its reader, the program.
        std::thread writer([&] {
            std::ofstream feed(fifo, std::ios::binary);
            // 16384 bytes are 4096 raw stereo frames, two blocks of 2048: input enough to work on,
            // but no end of input.
            const std::string some(4 * 4096, '\0');
            feed.write(some.data(), static_cast<std::streamsize>(some.size()));
            // Hands the bytes over while the stream stays open. Closing it would signal the end of
            // the input, and the program could finish normally before the signal arrives.
            feed.flush();
            // Keep the pipe open until the program has gone.
            kavo::test::waitUntil([&] { return !fs::exists(fifo.string() + ".go"); });
        });
        // The writer keeps the pipe open as long as this file exists. It cannot look for the file
        // too early: its open of the FIFO waits for the program, which is started further down.
        std::ofstream(fifo.string() + ".go") << "";
        const fs::path errFile = dir.path().string() + ".stderr";
        const pid_t pid = startProgram(dir.path(), {"--raw", "--force", "-", "out.wav"},
                                       RunOptions{.stdinFile = fifo}, "/dev/null", errFile);
        // Wait until the temporary output file is there.
        kavo::test::waitUntil([&] { return dir.names().size() >= 2; });
        // One name is out.wav, the other the temporary file. Checked before the signal is sent,
        // since otherwise a clean folder at the end would prove nothing about tidying up.
        EXPECT_EQ(dir.names().size(), 2u) << "the temporary file appears beside the output";
        ::kill(pid, signal);
        // The program has to be gone before the writer is released, or it could meet the end of
        // its input instead of the signal.
        const int status = waitFor(pid, std::chrono::seconds(30));
        // Lets the writer close the pipe and return; the join would otherwise be held up by its
        // wait.
        fs::remove(fifo.string() + ".go");
        writer.join();
        fs::remove(fifo);
        fs::remove(errFile);
        // An ordinary exit, even with a status that hints at a signal such as 130 for SIGINT, does
        // not pass: the parent has to see the signal itself as the cause.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "ends by the signal it got";
        EXPECT_EQ(dir.names(), std::vector<std::string>{"out.wav"});
        // --force was given, yet the old file stays until a complete one can take its place.
        EXPECT_EQ(readFile(dir / "out.wav"), "precious");
    }
}

}  // namespace
}  // namespace kavo::translate::test
