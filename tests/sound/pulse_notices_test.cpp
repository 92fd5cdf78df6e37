// What the PulseAudio layer tells while the program runs, against real servers:
// a recording whose source goes away (never moved elsewhere), a playback stream
// that is killed, an output that runs too slowly, a server that dies and comes
// back, and one that hangs.

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <signal.h>

#include "platform/sound/pulse/pulse_connection.h"
#include "platform/sound/pulse/pulse_sound_library.h"
#include "support/own_server_fixture.h"
#include "support/pulse_test_support.h"

namespace kavo::sound {
namespace {

using namespace test;
using namespace std::chrono_literals;

class PulseNoticesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
            << "run through CTest: it starts the private server";
        library.setNotices(&NoticeLog::callback, &notices);
        ASSERT_TRUE(library.init(-1, 96000, 0, 0)) << "error " << library.errorGetCode();
    }
    void TearDown() override { library.free(); }

    NoticeLog notices;
    PulseSoundLibrary library;
};

TEST_F(PulseNoticesTest, RecordingStaysOnItsSourceAndItsLossIsTold) {
    NullSink gone("kavo_gone");
    ASSERT_TRUE(gone.loaded());
    ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::DevicesChanged) > 0; }))
        << "a new device is told";
    const auto device = findSource(library, "kavo_gone.monitor");
    ASSERT_TRUE(device);
    ASSERT_TRUE(library.recordInit(static_cast<int>(*device)));
    Recorded recorded;
    ASSERT_NE(library.recordStart(96000, 2, 0, &Recorded::callback, &recorded), 0u);
    ASSERT_TRUE(waitUntil([&] { return recorded.calls.load() > 3; }));

    gone.unload();
    ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::CaptureLost) > 0; }));
    EXPECT_EQ(notices.text(Notice::CaptureLost), "Monitor of kavo_gone");
    // The server did not move the stream to another source: no capture of ours
    // is left anywhere, and no buffer comes any more.
    EXPECT_TRUE(waitUntil([] {
        return commandOutput("pactl list source-outputs").find("KAVO capture") == std::string::npos;
    })) << "the capture stream was moved elsewhere";
    const int calls = recorded.calls.load();
    // A second notice would come from the same events as the first: a wait many
    // periods long (a period is 21 ms) would see it.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(recorded.calls.load(), calls);
    EXPECT_EQ(notices.count(Notice::CaptureLost), 1u) << "told once";
    EXPECT_EQ(notices.count(Notice::ServerLost), 0u) << "the source's loss, not the server's";
    library.free();  // before the callback's data goes
}

// Kills the server's playback streams named "KAVO playback", as a mixer can; true
// when one was killed.
bool killKavoPlayback() {
    PulseConnection c;
    if (c.connect("test-killer") != 0) return false;
    std::vector<std::uint32_t> found;
    auto onInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* list) {
        if (eol != 0 || !info) return;
        const char* name = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_NAME);
        if (name && std::string(name) == "KAVO playback")
            static_cast<std::vector<std::uint32_t>*>(list)->push_back(info->index);
    };
    PulseConnection::Lock lock(c);
    if (!c.await(pa_context_get_sink_input_info_list(c.context(), onInput, &found))) return false;
    bool killed = false;
    for (const std::uint32_t index : found)
        killed =
            c.await(pa_context_kill_sink_input(c.context(), index, nullptr, nullptr)) || killed;
    return killed;
}

TEST_F(PulseNoticesTest, KilledPlaybackIsToldAndANewStreamPlays) {
    Played played;
    const Handle stream = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(library.channelPlay(stream, false));
    ASSERT_TRUE(waitUntil([&] { return played.calls.load() > 0; }));
    ASSERT_TRUE(killKavoPlayback());
    ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::PlaybackLost) > 0; }));
    EXPECT_EQ(notices.text(Notice::PlaybackLost), "kavo_out");
    EXPECT_EQ(notices.count(Notice::ServerLost), 0u);

    Played again;
    const Handle second = library.streamCreate(96000, 2, 0, &Played::callback, &again);
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(library.channelPlay(second, false));
    EXPECT_TRUE(waitUntil([&] { return again.calls.load() > 0; }));
    library.free();  // before the callbacks' data goes
}

// A stream on a named output stays there: when the output goes, the stream is not
// moved to another one (which would play the transmit signal where nobody chose) but
// told lost; outputs that come and go are told, and the listing shows them.
TEST_F(PulseNoticesTest, NamedOutputHoldsItsStreamAndOutputsThatComeAndGoAreTold) {
    NullSink radio("kavo_radio");
    ASSERT_TRUE(radio.loaded());
    ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::OutputsChanged) > 0; }))
        << "a new output is told";
    DeviceInfo info;
    bool listed = false, defaultListed = false;
    for (std::uint32_t i = 0; library.getDeviceInfo(i, info); ++i) {
        listed = listed || (info.driver == "kavo_radio" && info.name == "kavo_radio");
        defaultListed =
            defaultListed || (info.driver == "kavo_out" && (info.flags & kDeviceDefault));
    }
    EXPECT_TRUE(listed && defaultListed);

    library.setOutput("kavo_radio");
    Played played;
    const Handle stream = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(library.channelPlay(stream, false));
    ASSERT_TRUE(waitUntil([&] { return played.calls.load() > 0; }));
    const std::size_t changes = notices.count(Notice::OutputsChanged);
    radio.unload();
    ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::PlaybackLost) > 0; }));
    EXPECT_EQ(notices.text(Notice::PlaybackLost), "kavo_radio");
    // The output's removal and the stream's loss are told apart, in either order.
    EXPECT_TRUE(waitUntil([&] { return notices.count(Notice::OutputsChanged) > changes; }))
        << "a gone output is told";
    EXPECT_TRUE(waitUntil([] {
        return commandOutput("pactl list sink-inputs").find("KAVO playback") == std::string::npos;
    })) << "the stream was moved to another output";
    EXPECT_EQ(library.streamCreate(96000, 2, 0, &Played::callback, &played), 0u)
        << "no stream on an output that is not there";

    // Freed: its fill callback runs no more.
    library.setOutput("");
    Played other;
    const Handle onDefault = library.streamCreate(96000, 2, 0, &Played::callback, &other);
    ASSERT_NE(onDefault, 0u);
    ASSERT_TRUE(library.channelPlay(onDefault, false));
    ASSERT_TRUE(waitUntil([&] { return other.calls.load() > 0; }));
    ASSERT_TRUE(library.streamFree(onDefault));
    const int calls = other.calls.load();
    std::this_thread::sleep_for(100ms);  // several write requests long
    EXPECT_EQ(other.calls.load(), calls);
    EXPECT_FALSE(library.streamFree(onDefault)) << "freed once";
    library.free();  // before the callbacks' data goes
}

TEST_F(PulseNoticesTest, SlowOutputAndMonoSourceAreWarnedOncePerDevice) {
    NullSink slow("kavo_slow_out", 48000);
    ASSERT_TRUE(slow.loaded());
    // An idle sink would switch to our rate; one that plays another program's
    // 48 kHz stream cannot. The player ends with the test.
    ::kavo::test::Player other("/dev/zero", "kavo_slow_out", 48000);
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(waitUntil([] {
        return commandOutput("pactl list short sinks")
                   .find(
                       "kavo_slow_out\tmodule-null-sink.c\t"
                       "s16le 2ch 48000Hz\tRUNNING") != std::string::npos;
    }));
    ASSERT_EQ(std::system("timeout -s KILL 10 pactl set-default-sink kavo_slow_out"), 0);
    Played played;
    ::testing::internal::CaptureStderr();
    const Handle first = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    const Handle second = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::system("timeout -s KILL 10 pactl set-default-sink kavo_out");
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_EQ(notices.count(Notice::Warning), 1u) << said;
    const std::string warning = *notices.text(Notice::Warning);
    EXPECT_NE(warning.find("output \"kavo_slow_out\" runs at 48000 Hz"), std::string::npos)
        << warning;
    EXPECT_NE(warning.find("default.clock.allowed-rates"), std::string::npos) << "gives the fix";
    EXPECT_NE(said.find(warning), std::string::npos) << "standard error says the same";

    // A source with one channel: both inputs would carry the same signal.
    NullSink monoSink("kavo_mono", 96000, 1);
    ASSERT_TRUE(monoSink.loaded());
    const auto mono = findSource(library, "kavo_mono.monitor");
    ASSERT_TRUE(mono);
    ASSERT_TRUE(library.recordInit(static_cast<int>(*mono)));
    ASSERT_TRUE(library.recordInit(static_cast<int>(*mono)));
    ASSERT_EQ(notices.count(Notice::Warning), 2u);
    EXPECT_NE(notices.texts(Notice::Warning).back().find("one channel"), std::string::npos);
    library.free();  // before the callback's data goes
}

using PulseServerNotices = OwnServerTest;

TEST_F(PulseServerNotices, LostServerIsToldAndItsReturnToo) {
    Played played;
    const Handle stream = library.streamCreate(96000, 2, 0, &Played::callback, &played);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(library.channelPlay(stream, false));

    ASSERT_TRUE(server().stop());
    ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::ServerLost) > 0; }));
    DeviceInfo info;
    EXPECT_FALSE(library.recordGetDeviceInfo(0, info));

    ASSERT_TRUE(server().start());
    ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::ServerBack) > 0; }, 10000ms));
    // Both connections broke, each on its own thread, the second maybe some time
    // after the first; both were told before the server came back.
    EXPECT_EQ(notices.count(Notice::ServerLost), 1u) << "both connections broke; told once";
    EXPECT_EQ(notices.count(Notice::PlaybackLost), 0u) << "the server's loss, not the stream's";
    EXPECT_EQ(notices.count(Notice::CaptureLost), 0u) << "the server's loss, not the source's";
    Played again;
    const Handle second = library.streamCreate(96000, 2, 0, &Played::callback, &again);
    ASSERT_NE(second, 0u) << "error " << library.errorGetCode();
    ASSERT_TRUE(library.channelPlay(second, false));
    EXPECT_TRUE(waitUntil([&] { return again.calls.load() > 0; }));
    EXPECT_TRUE(library.recordGetDeviceInfo(0, info));
    library.free();
}

TEST_F(PulseServerNotices, HungServerHoldsNoCallLongerThanTheLimit) {
    const int pid = server().pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const auto begin = std::chrono::steady_clock::now();
    DeviceInfo info;
    EXPECT_FALSE(library.recordGetDeviceInfo(0, info));
    const auto took = std::chrono::steady_clock::now() - begin;
    ::kill(pid, SIGCONT);
    EXPECT_LT(took, PulseConnection::kWaitLimit + 500ms);
    EXPECT_EQ(library.errorGetCode(), PA_ERR_TIMEOUT);
    // Once the server answers again, so do the calls.
    EXPECT_TRUE(waitUntil([&] { return library.recordGetDeviceInfo(0, info); }));
    library.free();
}

// A playback started (or started again, flushed first) while the server hangs: the
// request runs out of time, and the error says so, not that the server refused.
TEST_F(PulseServerNotices, PlayOnAHungServerFailsWithATimeOut) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "flushed first" : "started");
        PulseSoundLibrary library;
        ASSERT_TRUE(library.init(-1, 96000, 0, 0));
        Played played;
        const Handle stream = library.streamCreate(96000, 2, 0, &Played::callback, &played);
        ASSERT_NE(stream, 0u) << "error " << library.errorGetCode();
        const int pid = server().pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        const bool started = library.channelPlay(stream, restart);
        const int error = library.errorGetCode();
        ::kill(pid, SIGCONT);
        EXPECT_FALSE(started);
        EXPECT_EQ(error, PA_ERR_TIMEOUT) << pa_strerror(error);
        library.free();
    }
}

}  // namespace
}  // namespace kavo::sound
