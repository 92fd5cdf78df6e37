// kavo-translate --devices against a real server: every device listed with its
// rate, channels and format, the ones that cannot carry the carriers marked with
// the window program's own words, and an exit status of 1 without a server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/sound/pipewire_rates.h"
#include "platform/sound/rate_check.h"
#include "support/pulse_test_support.h"
#include "translate/device_report.h"
#include "translate/program_run.h"

namespace kavo::translate {
namespace {

using test::runProgram;

TEST(DevicesReport, MarksSlowAndMonoDevicesWithTheWindowsWords) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run through CTest: it starts the server";
    sound::test::NullSink slow("kavo_slow_check", 48000);
    sound::test::NullSink mono("kavo_mono_check", 96000, 1);
    ASSERT_TRUE(slow.loaded() && mono.loaded());
    // An idle sink may follow a new stream's rate; nothing plays here, so it stays.
    const auto run = runProgram(std::filesystem::temp_directory_path(), {"--devices"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string& out = run.out;

    EXPECT_NE(out.find("    kavo_in.monitor (\"Monitor of kavo_in\"): 96000 Hz, 2 channels, "
                       "s16le"),
              std::string::npos)
        << out;
    // The private server plays to kavo_out by default; the sink loaded here is not.
    EXPECT_NE(out.find("    kavo_out (\"kavo_out\"): 96000 Hz, 2 channels, s16le, default\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("48000 Hz, 2 channels, s16le, default"), std::string::npos) << out;
    EXPECT_NE(out.find("  ! kavo_slow_check (\"kavo_slow_check\"): 48000 Hz"), std::string::npos)
        << out;
    EXPECT_NE(out.find("  ! kavo_mono_check.monitor"), std::string::npos) << out;
    // The same words as the window's box.
    const auto slowWarning =
        sound::formatWarning({sound::DeviceRole::Output, "kavo_slow_check", 48000, 2});
    const auto monoWarning =
        sound::formatWarning({sound::DeviceRole::Capture, "Monitor of kavo_mono_check", 96000, 1});
    ASSERT_TRUE(slowWarning && monoWarning);
    EXPECT_NE(out.find(*slowWarning), std::string::npos) << out;
    EXPECT_NE(out.find(*monoWarning), std::string::npos) << out;
    EXPECT_EQ(out.find("PipeWire graph"), std::string::npos) << "not PipeWire";
}

TEST(DevicesReport, NoServerEndsWithStatusOne) {
    ASSERT_EQ(setenv("PULSE_SERVER", "unix:/nonexistent/kavo/native", 1), 0);
    const auto run = runProgram(std::filesystem::temp_directory_path(), {"--devices"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("kavo-translate: no sound server"), std::string::npos) << run.err;
}

// A PipeWire graph that may only run at 48000 Hz is marked; one that allows 96000
// Hz is not.
TEST(DevicesReport, PipeWireGraphRatesAreShownAndJudged) {
    sound::PipeWireRates graph;
    graph.reach = sound::PipeWireReach::PipeWire;
    graph.clockRate = 48000;
    graph.allowedRates = {48000};
    const std::string limited = deviceReport("PulseAudio (on PipeWire 0.3.65)", {}, {}, &graph);
    EXPECT_NE(limited.find("PipeWire graph: ! may run at 48000 Hz\n"), std::string::npos)
        << limited;
    EXPECT_NE(limited.find("default.clock.allowed-rates = [ 48000 96000 ]"), std::string::npos);
    graph.allowedRates = {48000, 96000};
    const std::string allowed = deviceReport("PulseAudio (on PipeWire 0.3.65)", {}, {}, &graph);
    EXPECT_NE(allowed.find("PipeWire graph: may run at 48000 and 96000 Hz\n"), std::string::npos)
        << allowed;
}

}  // namespace
}  // namespace kavo::translate
