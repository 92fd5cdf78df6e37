// The real program, started as nohup starts it (SIGHUP inherited as ignored): the
// ignored signal stays ignored, the other termination signals close the window as
// a close request does, and the settings are saved. Against the private audio
// server, in a folder of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/pulse_test_support.h"
#include "support/temp_folder.h"
#include "tests/support/child_process.h"

namespace kavo {
namespace {

using namespace std::chrono_literals;

// The process's signal set named `field` in /proc (SigIgn, SigCgt), as a mask.
std::uint64_t signalSet(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    return 0;
}

bool inSet(std::uint64_t set, int signal) {
    return (set >> (signal - 1)) & 1u;
}

TEST(ProgramSignals, SignalInheritedAsIgnoredStaysIgnoredAndTermClosesWithTheSettings) {
    const test::TempFolder dir;
    ASSERT_EQ(::setenv("QT_QPA_PLATFORM", "offscreen", 1), 0);
    {
        test::ChildProcess program({KAVO_PROGRAM},
                                   {.ignoredSignals = {SIGHUP}, .directory = dir.path().string()});
        ASSERT_TRUE(program.started());
        // Once its window runs, the program catches SIGTERM.
        ASSERT_TRUE(test::waitUntil(
            [&] { return inSet(signalSet(program.pid(), "SigCgt"), SIGTERM); }, 20000ms))
            << "the program never took SIGTERM";
        const std::uint64_t ignored = signalSet(program.pid(), "SigIgn");
        const std::uint64_t caught = signalSet(program.pid(), "SigCgt");
        EXPECT_TRUE(inSet(ignored, SIGHUP)) << "SIGHUP was inherited as ignored";
        EXPECT_FALSE(inSet(caught, SIGHUP));
        EXPECT_TRUE(inSet(caught, SIGINT));

        // The ignored signal is dropped as it is sent; had it been restored to its
        // default, it would end the program before the SIGTERM's close.
        ASSERT_EQ(::kill(program.pid(), SIGHUP), 0);
        ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
        const auto status = program.reap(20000ms);
        ASSERT_TRUE(status) << "the program did not end after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
    EXPECT_EQ(test::readFile(dir / "KAVO.ini"), "0;1;0;0\r\n") << "the close saved the settings";
}

}  // namespace
}  // namespace kavo
