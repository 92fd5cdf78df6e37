// kavo-translate --devices against a real server: every device listed with its
// rate, channels and format, the ones that cannot carry the carriers marked with
// the window program's own words, and an exit status of 1 without a server.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/environment_value.h"
#include "support/fake_sound_library.h"
#include "support/pulse_test_support.h"
#include "translate/device_report.h"
#include "translate/program_run.h"

namespace kavo::translate {
namespace {

using test::runProgram;
using test::TempFolder;

TEST(DevicesReport, MarksSlowAndMonoDevicesWithTheWindowsWords) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run through CTest: it starts the server";
    sound::test::NullSink slow("kavo_slow_check", 48000);
    sound::test::NullSink mono("kavo_mono_check", 96000, 1);
    ASSERT_TRUE(slow.loaded() && mono.loaded());
    // The fix names a file under the configuration folder.
    const kavo::test::EnvironmentValue config("XDG_CONFIG_HOME", "/kavo-config");
    ASSERT_TRUE(config.set());
    // An idle sink may follow a new stream's rate; nothing plays here, so it stays.
    const TempFolder dir;
    const auto run = runProgram(dir.path(), {"--devices"});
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
    EXPECT_NE(out.find("The output \"kavo_slow_check\" runs at 48000 Hz, below 96000 Hz: the "
                       "carriers above 24000 Hz, half that rate, are lost. To fix it on "
                       "PipeWire, add 96000 to default.clock.allowed-rates: put the line "
                       "\"context.properties = { default.clock.allowed-rates = [ 48000 96000 ] "
                       "}\" in /kavo-config/pipewire/pipewire.conf.d/kavo-rates.conf and restart "
                       "PipeWire; on PulseAudio, set \"default-sample-rate = 96000\" or "
                       "\"alternate-sample-rate = 96000\" in ~/.config/pulse/daemon.conf. Then "
                       "restart the sound server."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("The recording device \"Monitor of kavo_mono_check\" has one channel: "
                       "both inputs would carry the same signal. Pick a stereo device."),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("PipeWire graph"), std::string::npos) << "not PipeWire";
}

TEST(DevicesReport, NoServerEndsWithStatusOne) {
    const sound::test::ServerAddressInUse nowhere("unix:/nonexistent/kavo/native");
    ASSERT_TRUE(nowhere.set());
    const TempFolder dir;
    const auto run = runProgram(dir.path(), {"--devices"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("kavo-translate: no sound server"), std::string::npos) << run.err;
}

// A PipeWire graph that may only run at 48000 Hz is marked; one that allows 96000
// Hz is not.
TEST(DevicesReport, PipeWireGraphRatesAreShownAndJudged) {
    sound::DeviceListing listing;
    listing.server = "PulseAudio (on PipeWire 0.3.65)";
    sound::PipeWireRates& graph = listing.graph.emplace();
    graph.reach = sound::PipeWireReach::PipeWire;
    graph.clockRate = 48000;
    graph.allowedRates = {48000};
    const std::string limited = deviceReport(listing);
    EXPECT_NE(limited.find("PipeWire graph: ! may run at 48000 Hz\n"), std::string::npos)
        << limited;
    EXPECT_NE(limited.find("default.clock.allowed-rates = [ 48000 96000 ]"), std::string::npos);
    graph.allowedRates = {48000, 96000};
    const std::string allowed = deviceReport(listing);
    EXPECT_NE(allowed.find("PipeWire graph: may run at 48000 and 96000 Hz\n"), std::string::npos)
        << allowed;
}

// What the sound library's listing comes to: the report on standard output, or one
// line on standard error with the library's words for the failure.
TEST(DevicesReport, ReportsWhatTheSoundLibraryLists) {
    sound::DeviceListing listed;
    listed.server = "pulseaudio";
    listed.outputs = {{"out", "Speakers", 96000, 2, "s16le", true}};
    struct Case {
        sound::ListingOutcome outcome;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {sound::ListingOutcome::Listed, 0, deviceReport(listed), ""},
        {sound::ListingOutcome::NoServer, 1, "", "kavo-translate: no sound server: fake error 6\n"},
        {sound::ListingOutcome::NoAnswer, 1, "",
         "kavo-translate: the sound server did not answer: fake error 6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        kavo::test::FakeSoundLibrary library;
        library.listingOutcome = c.outcome;
        library.listing = listed;
        library.errorCode = 6;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = reportDevices(library);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(library.count("Init"), 0u) << "the listing needs no init";
    }
    EXPECT_NE(deviceReport(listed).find("    out (\"Speakers\"): 96000 Hz, 2 channels, s16le, "
                                        "default\n"),
              std::string::npos);
}

}  // namespace
}  // namespace kavo::translate
