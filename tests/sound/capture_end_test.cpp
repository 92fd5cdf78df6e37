// The end of a capture under unlucky timing, against real servers: a loss told
// while a recording callback is still in a block step, a server that goes again
// right after it came back.
//
// The server lost again is killed at a random moment; the test prints the seed that
// chose it, and KAVO_CAPTURE_END_SEED=N in the environment runs that moment again.

#include <pulse/error.h>

#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <random>
#include <string>

#include "platform/sound/pulse/pulse_sound_library.h"
#include "support/own_server_fixture.h"
#include "support/pulse_test_support.h"
#include "tests/dsp/processor_harness.h"
#include "tests/support/deadline.h"

namespace kavo::sound {
namespace {

using namespace test;
using namespace std::chrono_literals;

// A recording callback that runs captured periods through the processor as the
// program does, except that it can be held at the start of one: the block step it is
// about to make then lands whenever the test lets it go.
class HeldCapture {
  public:
    HeldCapture()
        : tone_(kavo::test::framesOf(kavo::test::tone(20, 12000, false),
                                     kavo::test::tone(20, 12000, false))) {}

    static bool callback(Handle, const void*, std::uint32_t, void* user) {
        auto& self = *static_cast<HeldCapture*>(user);
        self.inside_.store(true);
        {
            std::unique_lock lock(self.mutex_);
            if (self.holdNext_) {
                self.holdNext_ = false;
                self.held_ = true;
                self.changed_.notify_all();
                // Held until the test lets go, looking meanwhile at the flag that
                // says the recording is being stopped (only this thread can read
                // it). Bounded, so that a broken run ends instead of hanging.
                const auto end = Clock::now() + kavo::test::scaled(20s);
                while (!self.released_ && Clock::now() < end) {
                    if (RecordingCallbackScope::stopping()) self.sawStopping_.store(true);
                    self.changed_.wait_for(lock, kavo::test::kPollStep);
                }
            }
        }
        // A whole block of a loud tone: this period's block step fills the rings.
        self.harness.buffer(self.tone_);
        self.calls_.fetch_add(1);
        self.inside_.store(false);
        return true;
    }

    void holdNext() {
        std::lock_guard lock(mutex_);
        holdNext_ = true;
    }
    bool waitHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kavo::test::scaled(10s), [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool inside() const { return inside_.load(); }
    int calls() const { return calls_.load(); }
    // While held, the callback saw that the library is stopping its recording.
    bool sawStopping() const { return sawStopping_.load(); }

    // The largest magnitude in the processor's rings.
    double loudestInRings() const {
        double peak = 0;
        for (std::int32_t i = 0; i < 4 * 2048; ++i)
            peak = std::max({peak, std::abs(harness.p.txRing(i)), std::abs(harness.p.rxRing(i))});
        return peak;
    }

    kavo::test::ProcessorHarness harness;

  private:
    kavo::test::Frames tone_;
    std::atomic<bool> inside_{false};
    std::atomic<int> calls_{0};
    std::atomic<bool> sawStopping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holdNext_ = false;
    bool held_ = false;
    bool released_ = false;
};

// Resets the processor when the capture's end is told, as the program does, and notes
// whether a recording callback was still running then.
struct LossWatch {
    HeldCapture* capture = nullptr;
    std::atomic<int> told{0};
    std::atomic<bool> callbackRanWhenTold{false};

    static void callback(Notice notice, const std::string&, void* user) {
        auto& self = *static_cast<LossWatch*>(user);
        if (notice != Notice::CaptureLost && notice != Notice::ServerLost) return;
        if (self.capture->inside()) self.callbackRanWhenTold.store(true);
        self.capture->harness.reset();
        self.told.fetch_add(1);
    }
};

enum class Loss { SourceRemoved, ServerStopped };

void PrintTo(Loss loss, std::ostream* out) {
    *out << (loss == Loss::SourceRemoved ? "source removed" : "server stopped");
}

class CaptureEnd : public ::testing::TestWithParam<Loss> {};

TEST_P(CaptureEnd, IsToldOnlyOnceNoBlockStepCanFollowIt) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run through CTest: it starts the server";
    std::optional<OwnServerInUse> own;
    if (GetParam() == Loss::ServerStopped) {
        own.emplace();
        ASSERT_TRUE(own->started());
    }
    {
        NullSink sink("kavo_held");
        ASSERT_TRUE(sink.loaded());
        HeldCapture capture;
        LossWatch watch{&capture};
        PulseSoundLibrary library;
        library.setNotices(&LossWatch::callback, &watch);
        ASSERT_TRUE(library.init(-1, 96000, 0, 0)) << "error " << library.errorGetCode();
        const auto device = findSource(library, "kavo_held.monitor");
        ASSERT_TRUE(device);
        ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
        ASSERT_NE(library.recordStart(96000, 2, 0, &HeldCapture::callback, &capture), 0u);
        ASSERT_TRUE(waitUntil([&] { return capture.calls() > 2; }));
        ASSERT_GT(capture.loudestInRings(), 1000) << "the rings hold sound while capturing";

        capture.holdNext();
        ASSERT_TRUE(capture.waitHeld());
        if (GetParam() == Loss::SourceRemoved) {
            sink.unload();
        } else {
            ASSERT_TRUE(own->server.stop());
        }
        // The block step stays held until the loss has reached the library: the
        // library has begun to stop the recording (it sets the flag the callback
        // sees before it waits for the callback to return) or, wrongly, told the
        // loss already.
        ASSERT_TRUE(waitUntil([&] { return capture.sawStopping() || watch.told.load() > 0; }))
            << "the loss never reached the library";
        capture.release();
        ASSERT_TRUE(waitUntil([&] { return watch.told.load() > 0; }));

        EXPECT_FALSE(watch.callbackRanWhenTold.load());
        EXPECT_EQ(capture.loudestInRings(), 0.0) << "a block step landed after the reset";
        const int calls = capture.calls();
        // Whatever comes late must not refill the rings or tell the loss again; the
        // library's next call is the barrier. libpulse reads a connection's socket in
        // order and runs the callbacks of what it read one after another on that
        // connection's loop thread, so the reply to a request is handled after every
        // event the server sent on that connection before it. The listing asks over
        // the connection that carries the source events: once it returns, every event
        // about the removed source has been handled. (The recording's own connection
        // carries no request of the interface; what it still brings, the stream's
        // end and data, meets the stopping flag set before the loss was told.) A
        // stopped server allows no round trip: once it is back, the listing connects
        // anew and first closes the old connections, ending their loop threads, so
        // whatever they ever hand on, they have handed on by then.
        if (GetParam() == Loss::ServerStopped) {
            ASSERT_TRUE(own->server.start());
        }
        DeviceInfo info;
        ASSERT_TRUE(library.recordGetDeviceInfo(0, info)) << "error " << library.errorGetCode();
        EXPECT_EQ(capture.calls(), calls);
        EXPECT_EQ(capture.loudestInRings(), 0.0);
        EXPECT_EQ(watch.told.load(), 1) << "told once";
        library.free();
    }
}

INSTANTIATE_TEST_SUITE_P(Losses, CaptureEnd,
                         ::testing::Values(Loss::SourceRemoved, Loss::ServerStopped),
                         [](const auto& info) {
                             return info.param == Loss::SourceRemoved ? "SourceRemoved"
                                                                      : "ServerStopped";
                         });

// The server goes again while the library connects to it anew: whatever the moment,
// the library either fails that call or tells the loss, and in both cases looks for
// the server again.
using ServerLostAgain = OwnServerTest;

// The seed of the random moment: KAVO_CAPTURE_END_SEED when set, else a fresh one.
unsigned momentSeed() {
    if (const char* given = std::getenv("KAVO_CAPTURE_END_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

TEST_F(ServerLostAgain, RightAfterItCameBackIsLookedForAgain) {
    const unsigned seed = momentSeed();
    std::printf("random moment: seed %u\n", seed);
    SCOPED_TRACE("the kill's moment came from seed " + std::to_string(seed) +
                 "; KAVO_CAPTURE_END_SEED=" + std::to_string(seed) + " runs it again");
    ASSERT_NO_FATAL_FAILURE(loseAndRegainServer());
    // The call that connects anew, with the server killed while it runs.
    std::atomic<bool> listed{false};
    std::thread call([&] {
        DeviceInfo info;
        listed.store(library.recordGetDeviceInfo(0, info));
    });
    std::mt19937 random(seed);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    const int pid = server().pid();
    if (pid > 0) ::kill(pid, SIGKILL);
    kavo::test::joinInTime(call, "the listing");
    ASSERT_GT(pid, 0);
    if (listed.load()) {
        EXPECT_TRUE(waitUntil([&] { return notices.count(Notice::ServerLost) == 2; }))
            << "connected anew and lost again: the loss is told";
    }
    ASSERT_TRUE(server().stop());  // clears what the killed server left
    ASSERT_TRUE(server().start());
    EXPECT_TRUE(waitUntil([&] { return notices.count(Notice::ServerBack) == 2; }, 10000ms))
        << "the library looks for the server again";
}

// The device opened before a server loss belonged to the connection that is gone;
// the first call on it after the server came back connects anew and reads it again
// by name, whichever call that is.
class DeviceOpenedBeforeALoss : public OwnServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeviceOpenedBeforeALoss, IsReadAgainByNameOnceTheServerIsBack) {
    const bool switchFirst = GetParam();
    const auto device = findSource(library, "kavo_in.monitor");
    ASSERT_TRUE(device);
    ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
    ASSERT_NO_FATAL_FAILURE(loseAndRegainServer());

    float volume = 0;
    if (switchFirst) {
        EXPECT_TRUE(library.recordSetInput(0, kInputOn, 1.0f)) << library.errorGetCode();
        EXPECT_EQ(library.recordGetInput(0, &volume), 0u);
    } else {
        EXPECT_EQ(library.recordGetInput(0, &volume), 0u) << library.errorGetCode();
        EXPECT_TRUE(library.recordSetInput(0, kInputOn, 1.0f));
    }
    EXPECT_FLOAT_EQ(volume, 1.0f);
    EXPECT_EQ(library.recordGetInputName(0), "Monitor of kavo_in");
}

INSTANTIATE_TEST_SUITE_P(FirstCall, DeviceOpenedBeforeALoss, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Switch" : "Read"; });

}  // namespace
}  // namespace kavo::sound
