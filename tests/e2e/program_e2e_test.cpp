// The whole program against a private audio server: the user picks the capture
// device and its input in the recording panel, tones are played into the capture
// side, and the program's output, recorded from the output device, must carry them
// translated at the right frequency and level on the right channel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "audio/recording_panel.h"
#include "platform/sound/pipewire/pipewire_graph_rates.h"
#include "platform/sound/pulse/pulse_sound_library.h"
#include "platform/widgets/message_box.h"
#include "shell/main_form.h"
#include "support/pulse_test_support.h"
#include "support/serve_events.h"
#include "support/sound_commands.h"
#include "support/temp_folder.h"
#include "support/tone_measure.h"
#include "support/translated_tones.h"
#include "tests/e2e/window_stalls.h"

namespace kavo {
namespace {

constexpr int kRate = 96000;
constexpr int kBlock = 2048;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Player;
using test::readFile;
using test::Recording;
using test::Samples;
using test::whileServingEvents;
using test::writeSamples;

using test::kLossSettings;
using test::kLossTones;
using test::kMarkerBin;
using test::kMarkerCarrierBin;
using test::kSilencePeak;
using test::kUpperSideband;
using test::toneArrives;
using test::ToneCase;
using test::tones;
constexpr int kVoiceBin = 20;
constexpr int kCarrierBin = 407;
const std::vector<int> kTransmitBins = {407, 406};  // left output

// Plays the case's tones into `device` and checks the program's output while the
// window thread serves its events.
void expectTonesPass(const std::string& device, const ToneCase& c) {
    Samples output;
    whileServingEvents([&] { output = test::playTonesAndRecord(device, c, kRate * 2); });
    ASSERT_EQ(output.size(), static_cast<std::size_t>(kRate * 2 * 2))
        << "the translated tone did not come out within the time limit";
    test::expectTranslated(output, c);
}

class ProgramEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    // Starts the program's scheme and picks the capture device and input as a user.
    std::unique_ptr<TClassMainForm_25F1510> startAndPick(sound::SoundLibrary& sound,
                                                         const char* device = "kavo_in") {
        auto scheme = std::make_unique<TClassMainForm_25F1510>(sound);
        scheme->start();
        QCoreApplication::processEvents();
        pick(*scheme, device);
        return scheme;
    }

    // Picks the monitor of the virtual device `name` and its input, as a user.
    static void pick(TClassMainForm_25F1510& scheme, const char* name) {
        THIComboBox& devices = scheme.recordingPanel().deviceList();
        int device = -1;
        for (int i = 0; i < devices.widget().count(); ++i)
            if (devices.widget().itemText(i) == QString("Monitor of ") + name) device = i;
        ASSERT_GE(device, 0) << name << "'s monitor is not listed";
        devices.selectForTest(device);
        THIComboBox& inputs = scheme.recordingPanel().inputList();
        ASSERT_GE(inputs.widget().count(), 1);
        inputs.selectForTest(0);
        EXPECT_FALSE(scheme.recordingPanel().panel().widget().isVisible());
    }

    test::TempFolder folder_;
    std::filesystem::path dir_ = folder_.path();

  private:
    std::filesystem::path previous_;
};

class ToneTranslation : public ProgramEndToEnd, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ToneTranslation, TonesComeOutTranslatedOnTheirChannels) {
    const ToneCase& c = GetParam();
    { std::ofstream(dir_ / "KAVO.ini", std::ios::binary) << c.settings; }
    sound::PulseSoundLibrary sound;
    auto scheme = startAndPick(sound);

    expectTonesPass("kavo_in", c);

    scheme->mainWindow().window().close();
    QCoreApplication::processEvents();
    scheme.reset();
    EXPECT_EQ(readFile("KAVO.ini"), std::string(c.settings));
}

std::string toneCaseName(std::size_t index) {
    const char* names[] = {"UpperSideband25k", "LowerSideband20k", "ReceiveAndTransmitApart"};
    return names[index];
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ToneTranslation,
    ::testing::Values(
        kUpperSideband,
        // 20 kHz lower sideband both ways; "L" channel: transmit left, received voice right.
        // Bin s comes out at bins 427 - s (cosine part) and 426 - s (sine part).
        ToneCase{"9;9;1;0\r\n", 20, 407, {407, 406}, {20, 19}, 0},
        // Receive and transmit set apart: receive 20 kHz lower, transmit 25 kHz upper.
        ToneCase{"9;0;0;0\r\n", 20, 407, {553}, {20, 19}, 1}),
    [](const auto& info) { return toneCaseName(info.index); });

TEST_F(ProgramEndToEnd, RepeatedStartAndCloseWithAudioRunningNeverHangs) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        sound::PulseSoundLibrary sound;
        auto scheme = startAndPick(sound);
        whileServingEvents([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
        // A hang here ends the test by its time limit.
        scheme->mainWindow().window().close();
        QCoreApplication::processEvents();
        scheme.reset();
        EXPECT_EQ(readFile("KAVO.ini"), "0;1;0;0\r\n");
    }
}

// Boxes that come up while the test runs, with the time they came.
class BoxWatch {
  public:
    // `yes`: the answer to a question.
    explicit BoxWatch(bool yes = true) {
        widgets::setMessageHookAnswer(yes);
        widgets::setMessageHook([this](const widgets::MessageRequest& r) {
            std::lock_guard lock(mutex_);
            texts_.push_back(r.text);
            if (!first_) first_ = std::chrono::steady_clock::now();
        });
    }
    ~BoxWatch() {
        widgets::setMessageHook(nullptr);
        widgets::setMessageHookAnswer(true);
    }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::optional<std::chrono::steady_clock::time_point> first() const {
        std::lock_guard lock(mutex_);
        return first_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    std::optional<std::chrono::steady_clock::time_point> first_;
};

using sound::test::OwnServerInUse;

bool listed(TClassMainForm_25F1510& scheme, const QString& name) {
    return scheme.recordingPanel().deviceList().widget().findText(name) >= 0;
}

// The time from the device's loss (pactl's return) to the reset: measured at 0 to
// 50 ms on PulseAudio and PipeWire; the bound leaves a loaded machine ten times that.
constexpr std::chrono::milliseconds kLossToResetBound{500};

long long millisecondsFrom(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// From 100 ms after the device goes, at least a second of the program's own output
// (its playback stream recorded alone, so that the server moving the test's players
// cannot blur it) holds nothing: neither its translation nor anything of the marker
// tones in every other device, which a capture moved elsewhere would carry.
TEST_F(ProgramEndToEnd, LostDeviceFallsSilentAndANewPickPlaysAgain) {
    sound::test::NullSink gone("kavo_gone");
    ASSERT_TRUE(gone.loaded());
    { std::ofstream(dir_ / "KAVO.ini", std::ios::binary) << kLossSettings; }
    BoxWatch boxes;
    sound::PulseSoundLibrary sound;
    auto scheme = startAndPick(sound, "kavo_gone");
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(writeSamples("voice.raw", tones(kVoiceBin, kCarrierBin, 10.0)));
    ASSERT_TRUE(writeSamples("marker.raw", tones(kMarkerBin, kMarkerCarrierBin, 10.0)));
    constexpr auto kJudgedFrom = 100ms;
    constexpr auto kJudged = 1200ms;  // a little more than the second that must be silent
    Samples output;
    Clock::time_point asked, lost;
    std::vector<Clock::time_point> playedAt;  // per frame of `output`
    bool heard = false, recorded = false;
    {
        Player voice("voice.raw", "kavo_gone");
        ASSERT_TRUE(voice.started());
        std::vector<std::unique_ptr<Player>> markers;
        for (const std::string& sink : test::sinkNames())
            if (sink != "kavo_gone")
                markers.push_back(std::make_unique<Player>("marker.raw", sink));
        ASSERT_GE(markers.size(), 2u) << "kavo_in and kavo_out get a marker";

        std::optional<std::uint32_t> stream;
        whileServingEvents([&] {
            test::waitUntil(
                [&] { return (stream = test::sinkInputNamed("KAVO playback")).has_value(); },
                10000ms);
        });
        ASSERT_TRUE(stream) << "the program's playback stream is not on the server";
        Recording kavoOutput({"--monitor-stream=" + std::to_string(*stream)});
        ASSERT_TRUE(kavoOutput.started());

        whileServingEvents([&] {
            heard = test::waitUntil(
                [&] {
                    const Samples s = kavoOutput.samples();
                    const int frames = static_cast<int>(s.size() / 2);
                    return frames >= kBlock &&
                           toneArrives(s, 0, kTransmitBins, frames - kBlock).has_value();
                },
                15000ms);
            if (!heard) return;
            asked = Clock::now();
            gone.unload();
            // pactl returns once the server has removed the device.
            lost = Clock::now();
            std::printf("removing the device took %lld ms\n", millisecondsFrom(asked, lost));
            recorded = test::waitUntil(
                [&] {
                    const std::size_t frames = kavoOutput.frames();
                    return frames > 0 && kavoOutput.playedAt(frames) > lost + kJudgedFrom + kJudged;
                },
                15000ms);
        });
        output = kavoOutput.samples();
        for (std::size_t f = 0; f < output.size() / 2; ++f)
            playedAt.push_back(kavoOutput.playedAt(f));
    }
    ASSERT_TRUE(heard) << "the translated tone never came out before the loss";
    ASSERT_TRUE(recorded) << "the program's output was not recorded long enough after the loss";

    const auto judged = std::find_if(playedAt.begin(), playedAt.end(),
                                     [&](auto t) { return t >= lost + kJudgedFrom; });
    const auto first = static_cast<std::size_t>(judged - playedAt.begin());
    const std::size_t frames = output.size() / 2;
    ASSERT_GE(frames - first, static_cast<std::size_t>(kRate)) << "less than a second to judge";
    // Every block of 10 ms, not a typical one: one block that loops on is a fault.
    constexpr std::size_t kCheck = kRate / 100;
    int loud = 0;
    for (std::size_t start = first; start + kCheck <= frames; start += kCheck) {
        const double level = test::framesPeak(output, start, kCheck);
        if (level < kSilencePeak) continue;
        if (loud++ < 5)
            ADD_FAILURE() << "the output at " << millisecondsFrom(lost, playedAt[start])
                          << " ms after the loss peaks at " << 20.0 * std::log10(level / 32767.0)
                          << " dBFS";
    }
    EXPECT_EQ(loud, 0) << "blocks of 10 ms above -60 dBFS after the loss";

    // The fall to silence: the last sound the output carried, from the loss.
    std::size_t lastLoud = 0;
    for (std::size_t f = 0; f < frames; ++f)
        if (test::framesPeak(output, f, 1) >= kSilencePeak) lastLoud = f;
    const long long silentAfter = millisecondsFrom(lost, playedAt[lastLoud]);
    RecordProperty("loss_to_silence_ms", static_cast<int>(silentAfter));
    std::printf("device removed to silence: %lld ms (%lld ms from the unload's start)\n",
                silentAfter, millisecondsFrom(asked, playedAt[lastLoud]));

    ASSERT_TRUE(boxes.first());
    // The reset runs just before the box, in the same reaction; a box that came
    // before pactl returned counts as at once.
    const long long told = std::max(0LL, millisecondsFrom(lost, *boxes.first()));
    RecordProperty("loss_to_box_ms", static_cast<int>(told));
    std::printf("device removed to reset and box: %lld ms (%lld ms from the unload's start)\n",
                told, millisecondsFrom(asked, *boxes.first()));
    EXPECT_LT(told, kLossToResetBound.count());
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_NE(boxes.texts()[0].find("\"Monitor of kavo_gone\" was lost"), std::string::npos);
    EXPECT_TRUE(scheme->recordingPanel().panel().widget().isVisible());
    EXPECT_FALSE(listed(*scheme, "Monitor of kavo_gone"));
    EXPECT_EQ(scheme->recordingPanel().inputList().widget().count(), 0);

    pick(*scheme, "kavo_in");
    ASSERT_FALSE(HasFatalFailure());
    expectTonesPass("kavo_in", kLossTones);
}

// The longest the window thread may go without serving its events while the server
// is away: measured at 20 to 60 ms (140 ms under AddressSanitizer); the bound is half
// the time a call may wait for the server (PulseConnection::kWaitLimit, 2 s), so a
// call that waits it out fails.
constexpr std::chrono::milliseconds kWindowWaitBound{1000};

TEST_F(ProgramEndToEnd, ServerLostAndBackReconnectsAndSavesOnClose) {
    OwnServerInUse own;
    ASSERT_TRUE(own.started());
    sound::test::OwnServer& server = own.server;
    { std::ofstream(dir_ / "KAVO.ini", std::ios::binary) << kLossSettings; }
    {
        BoxWatch boxes;
        sound::PulseSoundLibrary sound;
        auto scheme = startAndPick(sound);
        ASSERT_FALSE(HasFatalFailure());

        // The server goes and comes back while the window thread serves its events;
        // no call of the window thread may wait for the absent server.
        test::WindowStalls stalls;
        bool stopped = false, started = false;
        whileServingEvents([&] { stopped = server.stop(); });
        ASSERT_TRUE(stopped);
        ASSERT_TRUE(test::pumpUntil([&] { return !boxes.texts().empty(); }));
        EXPECT_NE(boxes.texts()[0].find("sound server was lost"), std::string::npos);
        EXPECT_TRUE(scheme->recordingPanel().panel().widget().isVisible());

        whileServingEvents([&] { started = server.start(); });
        ASSERT_TRUE(started);
        ASSERT_TRUE(test::pumpUntil([&] { return listed(*scheme, "Monitor of kavo_in"); }))
            << "the devices are listed again once the server is back";
        const auto longest = stalls.longest();
        RecordProperty("longest_window_wait_ms", static_cast<int>(longest.count()));
        std::printf("longest wait of the window thread while the server was away: %lld ms\n",
                    static_cast<long long>(longest.count()));
        EXPECT_LT(longest, kWindowWaitBound);
        pick(*scheme, "kavo_in");
        ASSERT_FALSE(HasFatalFailure());
        expectTonesPass("kavo_in", kLossTones);
        EXPECT_EQ(boxes.texts().size(), 1u);

        scheme->mainWindow().window().close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(readFile("KAVO.ini"), kLossSettings);
}

TEST_F(ProgramEndToEnd, ClosingWhileTheServerIsAwaySavesAndReturns) {
    OwnServerInUse own;
    ASSERT_TRUE(own.started());
    sound::test::OwnServer& server = own.server;
    {
        BoxWatch boxes;
        sound::PulseSoundLibrary sound;
        auto scheme = startAndPick(sound);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(test::pumpUntil([&] { return !boxes.texts().empty(); }));
        // A hang here ends the test by its time limit.
        scheme->mainWindow().window().close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(readFile("KAVO.ini"), "0;1;0;0\r\n");
}

// A PipeWire graph that may only run at 48000 Hz loses every carrier although the
// devices report 96000 Hz. Once the window shows, the user is asked whether KAVO may
// allow 96000 Hz; a No changes nothing, a Yes lets the tones pass.
TEST_F(ProgramEndToEnd, PipeWireGraphAtItsDefaultRateIsOfferedTheRate) {
    if (!std::getenv("KAVO_PIPEWIRE_OFFER"))
        GTEST_SKIP() << "needs a private PipeWire at its default rates";
    { std::ofstream(dir_ / "KAVO.ini", std::ios::binary) << kUpperSideband.settings; }
    ASSERT_FALSE(sound::queryPipeWireRates().allows(96000));
    {
        BoxWatch boxes(false);
        sound::PulseSoundLibrary sound;
        auto scheme = startAndPick(sound);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(test::pumpUntil([&] { return !boxes.texts().empty(); }));
        const std::string question = boxes.texts()[0];
        EXPECT_NE(question.find("may only run at 48000 Hz"), std::string::npos) << question;
        EXPECT_NE(question.find("default.clock.allowed-rates = [ 48000 96000 ]"), std::string::npos)
            << question;
        EXPECT_NE(question.find("Allow 96000 Hz now?"), std::string::npos) << question;
        test::whileServingEvents(
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
        EXPECT_EQ(boxes.texts().size(), 1u) << "a No changes nothing";
        EXPECT_FALSE(sound::queryPipeWireRates().allows(96000));
        scheme->mainWindow().window().close();
        QCoreApplication::processEvents();
    }
    {
        BoxWatch boxes(true);
        sound::PulseSoundLibrary sound;
        auto scheme = startAndPick(sound);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(test::pumpUntil([&] { return boxes.texts().size() >= 2; }));
        EXPECT_NE(boxes.texts()[1].find("may now run at 96000 Hz"), std::string::npos)
            << boxes.texts()[1];
        EXPECT_TRUE(sound::queryPipeWireRates().allows(96000));
        expectTonesPass("kavo_in", kUpperSideband);
        scheme->mainWindow().window().close();
        QCoreApplication::processEvents();
    }
}

// A device lost and loaded again under the same name, as a USB cable pulled and pushed
// back in: KAVO records from it again with the same input, and the tones pass.
TEST_F(ProgramEndToEnd, LostDeviceBackUnderItsNameIsRecordedAgain) {
    auto replug = std::make_unique<sound::test::NullSink>("kavo_replug");
    ASSERT_TRUE(replug->loaded());
    { std::ofstream(dir_ / "KAVO.ini", std::ios::binary) << kLossSettings; }
    {
        BoxWatch boxes;
        sound::PulseSoundLibrary sound;
        auto scheme = startAndPick(sound, "kavo_replug");
        ASSERT_FALSE(HasFatalFailure());
        QWidget& panel = scheme->recordingPanel().panel().widget();

        replug->unload();
        ASSERT_TRUE(test::pumpUntil([&] { return !boxes.texts().empty(); }));
        ASSERT_TRUE(test::pumpUntil([&] { return !listed(*scheme, "Monitor of kavo_replug"); }));
        EXPECT_TRUE(panel.isVisible());

        replug = std::make_unique<sound::test::NullSink>("kavo_replug");
        ASSERT_TRUE(replug->loaded());
        ASSERT_TRUE(test::pumpUntil([&] { return !panel.isVisible(); }))
            << "the capture resumes on the device that came back";
        EXPECT_EQ(boxes.texts().size(), 1u) << "the loss's box only";
        expectTonesPass("kavo_replug", kLossTones);
        scheme->mainWindow().window().close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(readFile("KAVO.ini"), kLossSettings);
}

}  // namespace
}  // namespace kavo
