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

#include "platform/sound/pulse_sound_library.h"

namespace kavo::sound {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits until `done()` or the time is up; the time only bounds a broken run.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The device number of the source whose server name is `name`.
std::optional<std::uint32_t> findSource(SoundLibrary& library, const std::string& name) {
    DeviceInfo info;
    for (std::uint32_t i = 0; library.recordGetDeviceInfo(i, info); ++i) {
        if (info.driver == name) return i;
    }
    return std::nullopt;
}

// What a recording callback saw.
struct Recorded {
    std::atomic<int> calls{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> oddLength{false};
    std::atomic<bool> inside{false};
    std::atomic<bool> keepGoing{true};
    std::atomic<std::chrono::microseconds::rep> pause{0};  // per callback
    std::mutex mutex;
    std::thread::id thread;
    std::vector<std::int16_t> samples;  // kept while `keep` is set
    std::atomic<bool> keep{false};

    static bool callback(Handle, const void* buffer, std::uint32_t length, void* user) {
        auto& self = *static_cast<Recorded*>(user);
        self.inside.store(true);
        {
            std::lock_guard lock(self.mutex);
            self.thread = std::this_thread::get_id();
            if (self.keep.load()) {
                const auto* s = static_cast<const std::int16_t*>(buffer);
                self.samples.insert(self.samples.end(), s, s + length / 2);
            }
        }
        if (length % 4 != 0) self.oddLength.store(true);
        self.bytes.fetch_add(length);
        self.calls.fetch_add(1);
        if (const auto pause = self.pause.load())
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
        self.inside.store(false);
        return self.keepGoing.load();
    }
};

// A fill callback that writes a tone on each channel and notes what it was asked.
struct Played {
    std::atomic<int> calls{0};
    std::atomic<bool> oddLength{false};
    std::atomic<bool> inside{false};
    std::atomic<std::chrono::microseconds::rep> pause{0};
    std::mutex mutex;
    std::thread::id thread;
    double leftHz = 3000.0;
    double rightHz = 9375.0;
    std::uint64_t frame = 0;  // playback thread only

    static std::uint32_t callback(Handle, void* buffer, std::uint32_t length, void* user) {
        auto& self = *static_cast<Played*>(user);
        self.inside.store(true);
        {
            std::lock_guard lock(self.mutex);
            self.thread = std::this_thread::get_id();
        }
        if (length % 4 != 0) self.oddLength.store(true);
        auto* s = static_cast<std::int16_t*>(buffer);
        for (std::uint32_t i = 0; i + 1 < length / 2; i += 2, ++self.frame) {
            const double t = static_cast<double>(self.frame) / 96000.0;
            s[i] = static_cast<std::int16_t>(8000.0 *
                                             std::sin(2 * std::numbers::pi * self.leftHz * t));
            s[i + 1] = static_cast<std::int16_t>(8000.0 *
                                                 std::sin(2 * std::numbers::pi * self.rightHz * t));
        }
        self.calls.fetch_add(1);
        if (const auto pause = self.pause.load())
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
        self.inside.store(false);
        return length;
    }
};

// The power of one frequency in every `stride`-th sample from `first` (Goertzel).
double power(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t stride,
             double hz) {
    const double w = 2 * std::numbers::pi * hz / 96000.0;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    std::size_t n = 0;
    for (std::size_t i = first; i < samples.size(); i += stride, ++n) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return n == 0 ? 0.0 : (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / static_cast<double>(n * n);
}

class PulseSoundLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
            << "run through CTest: it starts the private server";
        ASSERT_TRUE(library.init(-1, 96000, 0, 0)) << "error " << library.errorGetCode();
    }

    PulseSoundLibrary library;
};

TEST_F(PulseSoundLibraryTest, StartsAndReportsVersionTwoPointFour) {
    EXPECT_TRUE(library.start());
    EXPECT_EQ(library.getVersion() >> 16, 0x0204u);
    EXPECT_TRUE(library.init(-1, 96000, 0, 0)) << "a second init keeps the connection";
}

TEST_F(PulseSoundLibraryTest, ListsTheServersSourcesMonitorsIncluded) {
    std::vector<DeviceInfo> devices;
    DeviceInfo info;
    for (std::uint32_t i = 0; library.recordGetDeviceInfo(i, info); ++i) devices.push_back(info);
    EXPECT_NE(library.errorGetCode(), 0) << "the end of the list is a failed call";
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

    EXPECT_EQ(library.recordGetInputName(0), info.name);
    EXPECT_EQ(library.recordGetInputName(1), std::nullopt);
    EXPECT_EQ(library.recordGetInputName(-1), std::nullopt);

    ASSERT_TRUE(library.recordSetInput(0, kInputOn, 1.0f));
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

TEST_F(PulseSoundLibraryTest, RecordingDeliversWholeFramesOnItsOwnThread) {
    ASSERT_TRUE(library.recordInit(-1));  // the default source, kavo_in.monitor
    Recorded recorded;
    const Handle handle = library.recordStart(96000, 2, 0, &Recorded::callback, &recorded);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(eventually([&] { return recorded.bytes.load() >= 96000 * 4 / 10; }));
    EXPECT_FALSE(recorded.oddLength.load());
    std::lock_guard lock(recorded.mutex);
    EXPECT_NE(recorded.thread, std::this_thread::get_id());
}

TEST_F(PulseSoundLibraryTest, RecordingStopsWhenTheCallbackSaysSo) {
    ASSERT_TRUE(library.recordInit(-1));
    Recorded recorded;
    recorded.keepGoing.store(false);
    ASSERT_NE(library.recordStart(96000, 2, 0, &Recorded::callback, &recorded), 0u);
    ASSERT_TRUE(eventually([&] { return recorded.calls.load() >= 1; }));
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
    ASSERT_TRUE(eventually([&] { return played.calls.load() >= 5; }));
    EXPECT_FALSE(played.oddLength.load());
    EXPECT_FALSE(library.channelPlay(stream + 1000, false));
    EXPECT_NE(library.errorGetCode(), 0);
}

// Playback and recording each run on their own thread; what the fill callback
// writes to the default sink comes back, channel by channel, from its monitor.
TEST_F(PulseSoundLibraryTest, ToneThroughTheOutputComesBackFromItsMonitor) {
    const auto monitor = findSource(library, "kavo_out.monitor");
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(library.recordInit(static_cast<int>(*monitor)));
    ASSERT_TRUE(library.recordSetInput(0, kInputOn, 1.0f));
    Played played;
    Recorded recorded;
    const Handle stream = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(library.channelPlay(stream, false));
    ASSERT_NE(library.recordStart(96000, 2, 0, &Recorded::callback, &recorded), 0u);
    // An idle sink may start with silence: judge only what comes after the tone arrived.
    ASSERT_TRUE(eventually([&] { return played.calls.load() > 0 && recorded.calls.load() > 0; }));
    std::this_thread::sleep_for(300ms);
    recorded.keep.store(true);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(recorded.mutex);
        return recorded.samples.size() >= 2 * 96000 / 2;  // half a second
    }));
    library.free();

    std::lock_guard lock(recorded.mutex);
    {
        std::lock_guard playedLock(played.mutex);
        EXPECT_NE(played.thread, recorded.thread);
    }
    const auto& s = recorded.samples;
    const double leftTone = power(s, 0, 2, 3000.0), leftOther = power(s, 0, 2, 9375.0);
    const double rightTone = power(s, 1, 2, 9375.0), rightOther = power(s, 1, 2, 3000.0);
    // Amplitude 8000 gives a power near 8000^2/4 = 1.6e7.
    EXPECT_GT(leftTone, 1e7);
    EXPECT_GT(rightTone, 1e7);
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
    ASSERT_TRUE(eventually([&] { return played.calls.load() >= 3 && recorded.calls.load() >= 3; }));

    library.free();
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
    EXPECT_FALSE(library.recordGetDeviceInfo(0, info));
    EXPECT_FALSE(library.recordInit(0));
    EXPECT_FALSE(library.start());
    EXPECT_TRUE(library.init(-1, 96000, 0, 0)) << "a new init connects again";
}

// A device the server runs at 48 kHz, loaded for one test.
class SlowDevice {
  public:
    SlowDevice() {
        FILE* out = popen(
            "pactl load-module module-null-sink sink_name=kavo_slow rate=48000 "
            "sink_properties=device.description=kavo_slow",
            "r");
        if (!out) return;
        char line[64] = {};
        if (std::fgets(line, sizeof line, out)) module_ = std::atoi(line);
        pclose(out);
    }
    ~SlowDevice() {
        if (module_ > 0) std::system(("pactl unload-module " + std::to_string(module_)).c_str());
    }
    bool loaded() const { return module_ > 0; }

  private:
    int module_ = 0;
};

TEST_F(PulseSoundLibraryTest, DeviceBelowNinetySixKilohertzIsReportedOnce) {
    SlowDevice slow;
    ASSERT_TRUE(slow.loaded());
    const auto device = findSource(library, "kavo_slow.monitor");
    ASSERT_TRUE(device);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
    ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("48000 Hz"), std::string::npos) << said;
    EXPECT_EQ(said.find("48000 Hz"), said.rfind("48000 Hz")) << "said once: " << said;

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(library.recordInit(-1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "96 kHz devices pass silently";
}

TEST(PulseSoundLibraryWithoutServer, InitFailsWithAnErrorCode) {
    ASSERT_EQ(setenv("PULSE_SERVER", "unix:/nonexistent/kavo/native", 1), 0);
    PulseSoundLibrary library;
    EXPECT_FALSE(library.init(-1, 96000, 0, 0));
    EXPECT_NE(library.errorGetCode(), 0);
    EXPECT_FALSE(library.start());
    Played played;
    EXPECT_EQ(library.streamCreate(96000, 2, 0, &Played::callback, &played), 0u);
    EXPECT_NE(library.errorGetCode(), 0);
    library.free();
}

// A private server of the test's own (its directory is fixed, so the fixture's
// cleanup stops it even after a crash).
class OwnServer {
  public:
    bool start() { return run("start", " >/dev/null"); }
    bool stop() { return run("stop", ""); }
    ~OwnServer() { stop(); }
    std::string address() const { return std::string("unix:") + KAVO_LOST_SERVER_DIR + "/native"; }

  private:
    static bool run(const char* command, const char* redirect) {
        const std::string line = std::string(KAVO_AUDIO_SERVER_SCRIPT) + " " + command + " " +
                                 KAVO_LOST_SERVER_DIR + redirect;
        return std::system(line.c_str()) == 0;
    }
};

// The test stops its server while both streams run.
TEST(PulseSoundLibraryServerLoss, ServerGoingAwayCostsOnlyTheSound) {
    OwnServer server;
    ASSERT_TRUE(server.start());
    ASSERT_EQ(setenv("PULSE_SERVER", server.address().c_str(), 1), 0);

    PulseSoundLibrary library;
    ASSERT_TRUE(library.init(-1, 96000, 0, 0));
    ASSERT_TRUE(library.recordInit(-1));
    Recorded recorded;
    Played played;
    const Handle stream = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(library.channelPlay(stream, false));
    ASSERT_NE(library.recordStart(96000, 2, 0, &Recorded::callback, &recorded), 0u);
    ASSERT_TRUE(eventually([&] { return played.calls.load() > 0 && recorded.calls.load() > 0; }));

    ASSERT_TRUE(server.stop());
    std::this_thread::sleep_for(200ms);

    DeviceInfo info;
    EXPECT_FALSE(library.recordGetDeviceInfo(0, info));
    EXPECT_NE(library.errorGetCode(), 0);
    EXPECT_EQ(library.streamCreate(96000, 2, 0, &Played::callback, &played), 0u);
    EXPECT_FALSE(library.recordInit(0));
    EXPECT_EQ(library.recordGetInput(0, nullptr), kInputError);
    EXPECT_FALSE(library.start());
    library.free();
}

}  // namespace
}  // namespace kavo::sound
