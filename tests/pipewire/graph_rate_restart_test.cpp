// The sound layer starting its streams again when the PipeWire graph's rate is
// allowed, on a private PipeWire whose graph allows 96000 Hz already: a running
// capture goes on without the window thread ever waiting for a recording callback,
// a capture told lost stays lost, and the playbacks come back as they were.

#include "platform/sound/pulse/pulse_sound_library.h"
#include "support/pulse_test_support.h"

namespace kavo::sound {
namespace {

using namespace test;
using namespace std::chrono_literals;

// A recording callback that waits for the window thread after every period, as the
// meters do, and gives up only when its recording is being stopped (or after a
// long while, which the test counts as a freeze).
struct WaitingForTheWindow {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t periods = 0;
    std::uint64_t served = 0;
    bool frozen = false;

    static bool callback(Handle, const void*, std::uint32_t, void* user) {
        auto& self = *static_cast<WaitingForTheWindow*>(user);
        std::unique_lock lock(self.mutex);
        const std::uint64_t period = ++self.periods;
        self.changed.notify_all();
        const auto giveUp = Clock::now() + kavo::test::scaled(8s);
        while (self.served < period && !RecordingCallbackScope::stopping()) {
            if (Clock::now() > giveUp) {
                self.frozen = true;
                break;
            }
            self.changed.wait_for(lock, 10ms);
        }
        return true;
    }
    // The window thread applies what every period handed over so far.
    void serve() {
        std::lock_guard lock(mutex);
        served = periods;
        changed.notify_all();
    }
    std::uint64_t count() {
        std::lock_guard lock(mutex);
        return periods;
    }
};

class GraphRateRestart : public ::testing::Test {
  protected:
    void SetUp() override {
        library.setNotices(&NoticeLog::callback, &notices);
        ASSERT_TRUE(library.init(-1, 96000, 0, 0)) << "error " << library.errorGetCode();
    }
    void TearDown() override { library.free(); }

    static std::size_t kavoCaptures() {
        const std::string outputs = commandOutput("pactl list source-outputs");
        std::size_t n = 0;
        for (auto at = outputs.find("KAVO capture"); at != std::string::npos;
             at = outputs.find("KAVO capture", at + 1))
            ++n;
        return n;
    }

    NoticeLog notices;
    // A member, not a local of the test: the recording runs until TearDown frees the
    // library, and its callback must not find the object gone.
    WaitingForTheWindow capture;
    PulseSoundLibrary library;
};

TEST_F(GraphRateRestart, KeepsARunningCaptureGoingWithoutFreezingTheWindow) {
    const auto device = findSource(library, "kavo_in.monitor");
    ASSERT_TRUE(device);
    ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
    ASSERT_NE(library.recordStart(96000, 2, 0, &WaitingForTheWindow::callback, &capture), 0u);
    ASSERT_TRUE(waitUntil([&] {
        capture.serve();
        return capture.count() > 3;
    }));

    // The window thread serves nothing while it is in the call.
    const auto begin = Clock::now();
    const std::string report = library.allowGraphRate();
    const auto took = Clock::now() - begin;
    std::printf("starting the streams again took %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, kavo::test::scaled(4s)) << "the window thread waited for a recording callback";
    EXPECT_NE(report.find("started its streams again"), std::string::npos) << report;

    const auto before = capture.count();
    EXPECT_TRUE(waitUntil([&] {
        capture.serve();
        return capture.count() > before + 3;
    })) << "the capture runs on";
    {
        std::lock_guard lock(capture.mutex);
        EXPECT_FALSE(capture.frozen);
    }
    EXPECT_EQ(notices.count(Notice::CaptureLost), 0u);
    EXPECT_EQ(kavoCaptures(), 1u);
    library.free();  // before the callback's data goes
}

// A playing playback comes back on a stream of its own and plays on; one that was
// created but not played yet stays silent, asking the program for nothing.
TEST_F(GraphRateRestart, PlaybacksComeBackAsTheyWere) {
    Played playing, waiting;
    const Handle played = library.streamCreate(96000, 2, 0, &Played::callback, &playing);
    const Handle corked = library.streamCreate(96000, 2, 0, &Played::callback, &waiting);
    ASSERT_NE(played, 0u);
    ASSERT_NE(corked, 0u);
    ASSERT_TRUE(library.channelPlay(played, false));
    ASSERT_TRUE(waitUntil([&] { return playing.calls.load() > 3; }));

    library.allowGraphRate();
    const int before = playing.calls.load();
    EXPECT_TRUE(waitUntil([&] { return playing.calls.load() > before + 3; })) << "plays on";
    EXPECT_EQ(waiting.calls.load(), 0) << "not played yet";
    EXPECT_EQ(notices.count(Notice::PlaybackLost), 0u);
    EXPECT_TRUE(library.channelPlay(corked, false)) << "its handle still names it";
    EXPECT_TRUE(waitUntil([&] { return waiting.calls.load() > 0; }));
    library.free();  // before the callbacks' data goes
}

// The graph's object id of KAVO's capture stream; -1 when none runs.
int kavoCaptureObject() {
    const std::string outputs = commandOutput("pactl list source-outputs");
    const auto named = outputs.find("\"KAVO capture\"");
    if (named == std::string::npos) return -1;
    const auto begin = outputs.rfind("Source Output #", named);
    const auto end = outputs.find("Source Output #", named);
    const std::string block = outputs.substr(begin, end == std::string::npos ? end : end - begin);
    const std::string key = "object.id = \"";
    const auto id = block.find(key);
    return id == std::string::npos ? -1 : std::atoi(block.c_str() + id + key.size());
}

TEST_F(GraphRateRestart, LeavesACaptureToldLostLost) {
    const auto device = findSource(library, "kavo_in.monitor");
    ASSERT_TRUE(device);
    ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
    Recorded recorded;
    ASSERT_NE(library.recordStart(96000, 2, 0, &Recorded::callback, &recorded), 0u);
    ASSERT_TRUE(waitUntil([&] { return recorded.calls.load() > 2; }));
    // Destroyed in the graph: the capture is lost although its device stays.
    const int object = kavoCaptureObject();
    ASSERT_GE(object, 0);
    ASSERT_EQ(std::system(("timeout 10 pw-cli destroy " + std::to_string(object)).c_str()), 0);
    ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::CaptureLost) == 1; }));

    library.allowGraphRate();
    const int calls = recorded.calls.load();
    EXPECT_EQ(kavoCaptures(), 0u) << "no capture comes back after its loss was told";
    // Nothing more is told or handed on meanwhile.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(notices.count(Notice::CaptureLost), 1u);
    EXPECT_EQ(recorded.calls.load(), calls);
    library.free();  // before the callback's data goes
}

}  // namespace
}  // namespace kavo::sound
