// The PulseAudio sound library against the tests' private server (see
// scripts/audio-server): devices kavo_in and kavo_out, both null sinks at 96 kHz,
// kavo_out the default sink, kavo_in.monitor the default source.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/pulse/pulse_sound_library.h"
#include "support/own_server_fixture.h"
#include "support/pulse_test_support.h"

namespace kavo::sound {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Shared by the tests that need a connected library. GoogleTest builds a new fixture object for
// each test, so every body starts with its own library and no device opened or stream created
// through it. Locals of a test body are destroyed before the fixture's library, which matters for
// the callback data handed to it.
class PulseSoundLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can take a
        // running server and a successful init for granted.
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
            << "run through CTest: it starts the private server";
        ASSERT_TRUE(library.init(-1, 96000, 0, 0)) << "error " << library.errorGetCode();
    }

    PulseSoundLibrary library;
};

TEST_F(PulseSoundLibraryTest, StartsAndReportsVersionTwoPointFour) {
    EXPECT_TRUE(library.start());
    // The version sits in the upper 16 bits: 0x02040000 >> 16 is 0x0204, whatever the lower half
    // holds.
    EXPECT_EQ(library.getVersion() >> 16, 0x0204u);
    EXPECT_TRUE(library.init(-1, 96000, 0, 0)) << "a second init keeps the connection";
}

TEST_F(PulseSoundLibraryTest, ListsTheServersSourcesMonitorsIncluded) {
    std::vector<DeviceInfo> devices;
    DeviceInfo info;
    // The listing has no count call; the loop counts up from 0 until a call fails. With two
    // sources, 0 and 1 succeed and 2 ends it, which is also what sets the error code checked next.
    for (std::uint32_t i = 0; library.recordGetDeviceInfo(i, info); ++i) devices.push_back(info);
    EXPECT_NE(library.errorGetCode(), 0) << "the end of the list is a failed call";
    // Fatal, because the lines below index both entries. The exact count also means that a further
    // sink left loaded on this server would fail the test, since its monitor would be listed too.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].driver, "kavo_in.monitor");
    EXPECT_EQ(devices[1].driver, "kavo_out.monitor");
    for (const DeviceInfo& d : devices) {
        EXPECT_FALSE(d.name.empty());
        EXPECT_NE(d.name, d.driver) << "the name shown is the description";
        EXPECT_TRUE(d.flags & kDeviceEnabled);
        EXPECT_TRUE(d.flags & kDeviceLoopback);
    }
    EXPECT_TRUE(devices[0].flags & kDeviceDefault);
    EXPECT_FALSE(devices[1].flags & kDeviceDefault);
}

TEST_F(PulseSoundLibraryTest, SourceWithoutPortsOffersOneInputForItself) {
    const auto device = findSource(library, "kavo_in.monitor");
    ASSERT_TRUE(device);
    ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
    DeviceInfo info;
    ASSERT_TRUE(library.recordGetDeviceInfo(*device, info));
    EXPECT_TRUE(info.flags & kDeviceInit);

    // With no ports to name, the single input carries the device's own name. Numbers on either
    // side of 0 must give no name instead of falling back to that input.
    EXPECT_EQ(library.recordGetInputName(0), info.name);
    EXPECT_EQ(library.recordGetInputName(1), std::nullopt);
    EXPECT_EQ(library.recordGetInputName(-1), std::nullopt);

    ASSERT_TRUE(library.recordSetInput(0, kInputOn, 1.0f));
    // Starts at a value no volume has, so a call that leaves it untouched fails the check below.
    float volume = -1;
    EXPECT_EQ(library.recordGetInput(0, &volume), 0u);
    EXPECT_NEAR(volume, 1.0f, 0.001f);
    EXPECT_EQ(library.recordGetInput(1, &volume), kInputError);
}

TEST_F(PulseSoundLibraryTest, SetInputSwitchesOffAndOnWithTheVolume) {
    const auto device = findSource(library, "kavo_out.monitor");
    ASSERT_TRUE(device);
    ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
    float volume = -1;
    ASSERT_TRUE(library.recordSetInput(0, kInputOff, 0.5f));
    // While off, just the off bit is tested and other bits may be set; once on again, the whole
    // result must be 0. The volume has to survive in both states.
    EXPECT_EQ(library.recordGetInput(0, &volume) & kInputOff, kInputOff);
    EXPECT_NEAR(volume, 0.5f, 0.001f);
    ASSERT_TRUE(library.recordSetInput(0, kInputOn, 1.0f));
    EXPECT_EQ(library.recordGetInput(0, &volume), 0u);
    EXPECT_NEAR(volume, 1.0f, 0.001f);
}

TEST_F(PulseSoundLibraryTest, OpeningFailsForANumberPastTheLastDevice) {
    EXPECT_FALSE(library.recordInit(99));
    EXPECT_NE(library.errorGetCode(), 0);
    EXPECT_EQ(library.recordStart(96000, 2, 0, &Recorded::callback, nullptr), 0u)
        << "no device opened";
    EXPECT_NE(library.errorGetCode(), 0);
}

// The server sends the capture in pieces of a few milliseconds; the callback gets it in
// whole periods of 2048 frames.
TEST_F(PulseSoundLibraryTest, RecordingDeliversWholePeriodsOnItsOwnThread) {
    ASSERT_TRUE(library.recordInit(-1));  // the default source, kavo_in.monitor
    Recorded recorded;
    const Handle handle = library.recordStart(96000, 2, 0, &Recorded::callback, &recorded);
    ASSERT_NE(handle, 0u);
    // A stereo 16-bit frame is 4 bytes, so this is a fifth of a second: 76800 bytes, or 9.375
    // periods of 8192 bytes. It takes ten whole periods to get there, enough to show an uneven
    // one.
    ASSERT_TRUE(waitUntil([&] { return recorded.bytes.load() >= 96000 * 4 / 5; }));
    EXPECT_FALSE(recorded.oddLength.load());
    EXPECT_EQ(recorded.firstLength.load(), 2048u * 4);
    EXPECT_FALSE(recorded.unevenLength.load());
    // The recording is still running, and the thread id is written from its callback, so it is
    // read under the mutex.
    std::lock_guard lock(recorded.mutex);
    EXPECT_NE(recorded.thread, std::this_thread::get_id());
}

TEST_F(PulseSoundLibraryTest, RecordingStopsWhenTheCallbackSaysSo) {
    ASSERT_TRUE(library.recordInit(-1));
    Recorded recorded;
    // Set before the start, since the first callback may come at once.
    recorded.keepGoing.store(false);
    ASSERT_NE(library.recordStart(96000, 2, 0, &Recorded::callback, &recorded), 0u);
    ASSERT_TRUE(waitUntil([&] { return recorded.calls.load() >= 1; }));
    // More than nine periods of about 21 ms: a recording that ignored the answer would have called
    // again by then.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorded.calls.load(), 1);
}

TEST_F(PulseSoundLibraryTest, PlaybackAsksForDataOnlyAfterPlay) {
    Played played;
    const Handle stream = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    ASSERT_NE(stream, 0u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(played.calls.load(), 0);
    ASSERT_TRUE(library.channelPlay(stream, false));
    ASSERT_TRUE(waitUntil([&] { return played.calls.load() >= 5; }));
    EXPECT_FALSE(played.oddLength.load());
    // A handle this test was never given must be refused, not taken for the stream that is
    // playing.
    EXPECT_FALSE(library.channelPlay(stream + 1000, false));
    EXPECT_NE(library.errorGetCode(), 0);
}

// Playback and recording each run on their own thread; what the fill callback
// writes to the default sink comes back, channel by channel, from its monitor.
TEST_F(PulseSoundLibraryTest, ToneThroughTheOutputComesBackFromItsMonitor) {
    const auto monitor = findSource(library, "kavo_out.monitor");
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(library.recordInit(static_cast<int>(*monitor)));
    // Another test switches this same monitor off and halves its volume; setting both here keeps
    // the measured level independent of what ran before.
    ASSERT_TRUE(library.recordSetInput(0, kInputOn, 1.0f));
    Played played;
    Recorded recorded;
    const Handle stream = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(library.channelPlay(stream, false));
    // Must be on before the recording starts, or the first buffers would not be kept.
    recorded.keep.store(true);
    ASSERT_NE(library.recordStart(96000, 2, 0, &Recorded::callback, &recorded), 0u);
    // An idle sink may start with silence: judge half a second from the moment the
    // tone arrived (its amplitude is 8000).
    constexpr std::size_t kHalfSecond = 2 * 96000 / 2;
    std::size_t arrived = 0;
    // Each poll scans again from the first sample, under the mutex because the callback is still
    // adding to the vector. Half the tone's amplitude, 4000, marks its arrival.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(recorded.mutex);
        const auto& r = recorded.samples;
        std::size_t i = 0;
        while (i < r.size() && std::abs(r[i]) < 4000) ++i;
        // Samples are interleaved, left first. Rounding 4801 down to 4800 keeps the slice starting
        // on a left sample; an odd start would swap the channels in the power checks.
        arrived = i / 2 * 2;  // a whole frame
        return arrived < r.size() && r.size() - arrived >= kHalfSecond;
    })) << "the tone did not come back from the monitor";
    // Called without holding the mutex: a callback waiting for it could otherwise keep free() from
    // finishing.
    library.free();

    std::lock_guard lock(recorded.mutex);
    {
        std::lock_guard playedLock(played.mutex);
        EXPECT_NE(played.thread, recorded.thread);
    }
    // The wait above guarantees that this range of 96000 samples, 48000 frames, lies inside the
    // recording.
    const std::vector<std::int16_t> s(
        recorded.samples.begin() + static_cast<std::ptrdiff_t>(arrived),
        recorded.samples.begin() + static_cast<std::ptrdiff_t>(arrived + kHalfSecond));
    const double leftTone = tonePower(s, 0, 2, 3000.0), leftOther = tonePower(s, 0, 2, 9375.0);
    const double rightTone = tonePower(s, 1, 2, 9375.0), rightOther = tonePower(s, 1, 2, 3000.0);
    // Amplitude 8000 gives a power near 8000^2/4 = 1.6e7.
    EXPECT_GT(leftTone, 1e7);
    // The limit of 1e7 corresponds to an amplitude of about 6300, which leaves room for some loss
    // of level but not for a halved volume.
    EXPECT_GT(rightTone, 1e7);
    // Each channel must hold its own tone and hardly any of the other's. At full level the foreign
    // tone has to stay below 1.6e4, an amplitude of about 250, so swapped or mixed channels fail.
    EXPECT_GT(leftTone, 1000 * leftOther);
    EXPECT_GT(rightTone, 1000 * rightOther);
}

TEST_F(PulseSoundLibraryTest, FreeWhileCallbacksRunEndsThemForGood) {
    ASSERT_TRUE(library.recordInit(-1));
    Recorded recorded;
    Played played;
    // Slow callbacks, so that free() meets them running.
    recorded.pause.store(2000);
    played.pause.store(2000);
    const Handle stream = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(library.channelPlay(stream, false));
    ASSERT_NE(library.recordStart(96000, 2, 0, &Recorded::callback, &recorded), 0u);
    ASSERT_TRUE(waitUntil([&] { return played.calls.load() >= 3 && recorded.calls.load() >= 3; }));

    library.free();
    // By the time free() returns, neither callback may still be executing; the counts taken next
    // must then stay as they are.
    EXPECT_FALSE(recorded.inside.load());
    EXPECT_FALSE(played.inside.load());
    const int recordCalls = recorded.calls.load(), playCalls = played.calls.load();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorded.calls.load(), recordCalls);
    EXPECT_EQ(played.calls.load(), playCalls);
}

TEST_F(PulseSoundLibraryTest, FreeTwiceIsSafeAndLaterCallsFailCleanly) {
    library.free();
    library.free();
    Played played;
    EXPECT_EQ(library.streamCreate(96000, 2, 0, &Played::callback, &played), 0u);
    EXPECT_NE(library.errorGetCode(), 0);
    DeviceInfo info;
    // After free() these calls have to report failure through their return values, not reach for
    // the connection that is gone.
    EXPECT_FALSE(library.recordGetDeviceInfo(0, info));
    EXPECT_FALSE(library.recordInit(0));
    EXPECT_FALSE(library.start());
    EXPECT_TRUE(library.init(-1, 96000, 0, 0)) << "a new init connects again";
}

TEST_F(PulseSoundLibraryTest, DeviceBelowNinetySixKilohertzIsReportedOnce) {
    NullSink slow("kavo_slow", 48000);
    ASSERT_TRUE(slow.loaded());
    const auto device = findSource(library, "kavo_slow.monitor");
    ASSERT_TRUE(device);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
    ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("48000 Hz"), std::string::npos) << said;
    // First and last occurrence being the same means one occurrence. The check before it is
    // needed: with no match both searches return npos and would compare equal.
    EXPECT_EQ(said.find("48000 Hz"), said.rfind("48000 Hz")) << "said once: " << said;

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(library.recordInit(-1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "96 kHz devices pass silently";
}

TEST(PulseSoundLibraryWithoutServer, InitFailsWithAnErrorCode) {
    // Not a fixture test, since SetUp there demands a working init. The address has to be replaced
    // before init connects, and being declared first, this object outlives the library.
    const ServerAddressInUse nowhere("unix:/nonexistent/kavo/native");
    ASSERT_TRUE(nowhere.set());
    PulseSoundLibrary library;
    EXPECT_FALSE(library.init(-1, 96000, 0, 0));
    EXPECT_NE(library.errorGetCode(), 0);
    EXPECT_FALSE(library.start());
    Played played;
    EXPECT_EQ(library.streamCreate(96000, 2, 0, &Played::callback, &played), 0u);
    EXPECT_NE(library.errorGetCode(), 0);
    library.free();
}

// The test stops its server while both streams run.
using PulseSoundLibraryServerLoss = OwnServerTest;

TEST_F(PulseSoundLibraryServerLoss, ServerGoingAwayCostsOnlyTheSound) {
    ASSERT_TRUE(library.recordInit(-1));
    Recorded recorded;
    Played played;
    const Handle stream = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(library.channelPlay(stream, false));
    ASSERT_NE(library.recordStart(96000, 2, 0, &Recorded::callback, &recorded), 0u);
    // Both streams must be proven running before the server stops, or the test would not cover a
    // loss in mid-stream.
    ASSERT_TRUE(waitUntil([&] { return played.calls.load() > 0 && recorded.calls.load() > 0; }));

    ASSERT_TRUE(server().stop());
    // The library learns of the loss on another thread, so the failing calls are tried only after
    // the notice has come.
    ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::ServerLost) > 0; }));

    DeviceInfo info;
    EXPECT_FALSE(library.recordGetDeviceInfo(0, info));
    EXPECT_NE(library.errorGetCode(), 0);
    EXPECT_EQ(library.streamCreate(96000, 2, 0, &Played::callback, &played), 0u);
    EXPECT_FALSE(library.recordInit(0));
    // No volume is asked for here; the error must come back through the result alone.
    EXPECT_EQ(library.recordGetInput(0, nullptr), kInputError);
    EXPECT_FALSE(library.start());
    // Has to work with the server gone and both streams cut off, and comes before the callbacks'
    // data leaves scope.
    library.free();
}

}  // namespace
}  // namespace kavo::sound
