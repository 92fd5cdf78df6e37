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
#include "dsp/real_fft.h"
#include "platform/sound/pipewire_rates.h"
#include "platform/sound/pulse_sound_library.h"
#include "platform/widgets/message_box.h"
#include "shell/main_form.h"
#include "support/serve_events.h"
#include "tests/sound/pulse_test_support.h"

namespace kavo {
namespace {

constexpr int kRate = 96000;
constexpr int kBlock = 2048;
constexpr double kAmplitude = 8000.0;

using test::whileServingEvents;

// Plays interleaved stereo into a virtual input device, at the server's pace.
void play(const std::vector<std::int16_t>& samples, const std::string& device = "kavo_in") {
    const std::string command =
        "pacat --playback --raw --rate=96000 --channels=2 --format=s16le --latency-msec=20 "
        "-d " +
        device + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), pipe);
    ::pclose(pipe);
}

// Records `frames` stereo frames of what is played on the virtual output device.
std::vector<std::int16_t> record(int frames) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    FILE* pipe = ::popen(
        "parecord --record --raw --rate=96000 --channels=2 --format=s16le --latency-msec=20 "
        "-d kavo_out.monitor",
        "r");
    if (!pipe) return {};
    const std::size_t got = std::fread(samples.data(), sizeof(std::int16_t), samples.size(), pipe);
    ::pclose(pipe);
    samples.resize(got);
    return samples;
}

// Bin-centred tones: left at bin `leftBin`, right at bin `rightBin`.
std::vector<std::int16_t> tones(int leftBin, int rightBin, double seconds) {
    const int frames = static_cast<int>(seconds * kRate);
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames) * 2);
    for (int j = 0; j < frames; ++j) {
        for (int bin : {leftBin, rightBin}) {
            const double phase = 2.0 * M_PI * bin * (j % kBlock) / kBlock;
            samples.push_back(
                static_cast<std::int16_t>(std::lround(kAmplitude * std::cos(phase + 0.3))));
        }
    }
    return samples;
}

// Amplitude per bin of one block of one channel.
std::vector<double> blockSpectrum(const std::vector<std::int16_t>& samples, int channel,
                                  int startFrame) {
    std::vector<double> block(kBlock);
    for (int j = 0; j < kBlock; ++j)
        block[static_cast<std::size_t>(j)] =
            samples[static_cast<std::size_t>((startFrame + j) * 2 + channel)];
    RealFft(block.data(), kBlock, 0);
    std::vector<double> amplitude(kBlock / 2, 0.0);
    for (std::size_t k = 1; k < amplitude.size(); ++k)
        amplitude[k] = std::hypot(block[2 * k], block[2 * k + 1]) * 2.0 / kBlock;
    return amplitude;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

struct Found {
    double inBins;     // the amplitude in the expected bins together
    double elsewhere;  // the strongest amplitude in any other bin
};

// Judged block by block, by the median: a real-time stream on a busy machine may
// lose a fragment now and then, which must not decide the outcome.
Found amplitudes(const std::vector<std::int16_t>& output, int channel,
                 const std::vector<int>& bins) {
    std::vector<double> inside, outside;
    const int frames = static_cast<int>(output.size() / 2);
    for (int start = kBlock; start + kBlock <= frames; start += kBlock) {
        const auto amplitude = blockSpectrum(output, channel, start);
        double in = 0.0, out = 0.0;
        for (std::size_t k = 0; k < amplitude.size(); ++k) {
            if (std::find(bins.begin(), bins.end(), static_cast<int>(k)) != bins.end())
                in += amplitude[k] * amplitude[k];
            else
                out = std::max(out, amplitude[k]);
        }
        inside.push_back(std::sqrt(in));
        outside.push_back(out);
    }
    return Found{median(inside), median(outside)};
}

// The settings the loss tests start with: 20 kHz lower sideband both ways,
// channel "L" (transmit left), both heard. The program's output then lies in
// other bins than its input, so a tone that the server moves from a lost device to
// the output is never taken for the program's own.
constexpr const char* kLossSettings = "9;9;1;0\r\n";
constexpr int kVoiceBin = 20;
constexpr int kCarrierBin = 407;
const std::vector<int> kTransmitBins = {407, 406};  // left output
const std::vector<int> kReceiveBins = {20, 19};     // right output

// Plays the tones into `device` and checks the program's output while the window
// thread serves its events.
void expectTonesPass(const std::string& device) {
    const auto input = tones(kVoiceBin, kCarrierBin, 4.0);
    std::vector<std::int16_t> output;
    test::whileServingEvents([&] {
        std::thread player([&] { play(input, device); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        output = record(kRate * 2);
        player.join();
    });
    ASSERT_GE(output.size(), static_cast<std::size_t>(kRate * 2 * 2) - 16);
    const Found transmitted = amplitudes(output, 0, kTransmitBins);
    const Found received = amplitudes(output, 1, kReceiveBins);
    EXPECT_NEAR(transmitted.inBins, kAmplitude, kAmplitude * 0.1) << "transmit tone level";
    EXPECT_LT(transmitted.elsewhere, kAmplitude * 0.02) << "transmit output elsewhere";
    EXPECT_NEAR(received.inBins, kAmplitude, kAmplitude * 0.1) << "received tone level";
    EXPECT_LT(received.elsewhere, kAmplitude * 0.02) << "receive output elsewhere";
}

class ProgramEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() / ("kavo-e2e-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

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

    static std::string readFile(const char* name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;

  private:
    std::filesystem::path previous_;
};

struct ToneCase {
    const char* settings;     // KAVO.ini: receive mode, transmit mode, channel, duplex
    int voiceBin;             // the left input's voice-band tone
    int carrierInBin;         // the right input's tone near the carrier
    std::vector<int> txBins;  // where the transmit tone must come out
    std::vector<int> rxBins;  // where the received tone must come out
    int txChannel;            // output channel of the transmit signal
};

void PrintTo(const ToneCase& c, std::ostream* out) {
    *out << "settings " << c.settings;
}

class ToneTranslation : public ProgramEndToEnd, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ToneTranslation, TonesComeOutTranslatedOnTheirChannels) {
    const ToneCase& c = GetParam();
    { std::ofstream(dir_ / "KAVO.ini", std::ios::binary) << c.settings; }
    sound::PulseSoundLibrary sound;
    auto scheme = startAndPick(sound);

    const auto input = tones(c.voiceBin, c.carrierInBin, 4.0);
    std::vector<std::int16_t> output;
    whileServingEvents([&] {
        std::thread player([&] { play(input); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        output = record(kRate * 2);
        player.join();
    });
    ASSERT_GE(output.size(), static_cast<std::size_t>(kRate * 2 * 2) - 16);

    const int rxChannel = 1 - c.txChannel;
    const Found transmitted = amplitudes(output, c.txChannel, c.txBins);
    const Found received = amplitudes(output, rxChannel, c.rxBins);
    EXPECT_NEAR(transmitted.inBins, kAmplitude, kAmplitude * 0.1) << "transmit tone level";
    EXPECT_LT(transmitted.elsewhere, kAmplitude * 0.02) << "transmit output elsewhere";
    EXPECT_NEAR(received.inBins, kAmplitude, kAmplitude * 0.1) << "received tone level";
    EXPECT_LT(received.elsewhere, kAmplitude * 0.02) << "receive output elsewhere";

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
        // 25 kHz upper sideband both ways; "R" channel: received voice left, transmit right.
        // 937.5 Hz (bin 20) goes up to bin 553; 25921.875 Hz (bin 553) comes down to bin 20.
        ToneCase{"0;0;0;0\r\n", 20, 553, {553}, {20}, 1},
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

// A private server of the test's own in place of the shared one, while it lives.
class OwnServerInUse {
  public:
    OwnServerInUse() : shared_(std::getenv("PULSE_SERVER")) {
        started_ = server.start() && setenv("PULSE_SERVER", server.address().c_str(), 1) == 0;
    }
    ~OwnServerInUse() { setenv("PULSE_SERVER", shared_.c_str(), 1); }
    bool started() const { return started_; }

    sound::test::OwnServer server;

  private:
    std::string shared_;
    bool started_ = false;
};

bool listed(TClassMainForm_25F1510& scheme, const QString& name) {
    return scheme.recordingPanel().deviceList().widget().findText(name) >= 0;
}

TEST_F(ProgramEndToEnd, LostDeviceFallsSilentAndANewPickPlaysAgain) {
    sound::test::NullSink gone("kavo_gone");
    ASSERT_TRUE(gone.loaded());
    { std::ofstream(dir_ / "KAVO.ini", std::ios::binary) << kLossSettings; }
    BoxWatch boxes;
    sound::PulseSoundLibrary sound;
    auto scheme = startAndPick(sound, "kavo_gone");
    ASSERT_FALSE(HasFatalFailure());

    const auto input = tones(kVoiceBin, kCarrierBin, 3.0);
    std::vector<std::int16_t> after;
    std::chrono::steady_clock::time_point lost;
    test::whileServingEvents([&] {
        std::thread player([&] { play(input, "kavo_gone"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        const auto asked = std::chrono::steady_clock::now();
        gone.unload();
        // pactl returns once the server has removed the device.
        lost = std::chrono::steady_clock::now();
        std::printf(
            "removing the device took %lld ms\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(lost - asked).count()));
        // Within 100 ms of the loss the output carries silence.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = record(kRate / 2);
        player.join();
    });
    ASSERT_GE(after.size(), static_cast<std::size_t>(kRate) - 16);
    // The server moves the player's own stream to the output when its device goes;
    // what counts is that nothing of the program's translation plays on.
    EXPECT_LT(amplitudes(after, 0, kTransmitBins).inBins, kAmplitude * 0.01)
        << "the transmit ring must not play on after the loss";
    EXPECT_LT(amplitudes(after, 1, kReceiveBins).inBins, kAmplitude * 0.01)
        << "the receive ring must not play on after the loss";
    ASSERT_TRUE(boxes.first());
    // The reset runs just before the box, in the same reaction; a box that came
    // before pactl returned counts as at once.
    const auto told =
        std::max(std::chrono::milliseconds(0),
                 std::chrono::duration_cast<std::chrono::milliseconds>(*boxes.first() - lost));
    RecordProperty("loss_to_box_ms", static_cast<int>(told.count()));
    std::printf("device removed to reset and box: %lld ms\n", static_cast<long long>(told.count()));
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_NE(boxes.texts()[0].find("\"Monitor of kavo_gone\" was lost"), std::string::npos);
    EXPECT_TRUE(scheme->recordingPanel().panel().widget().isVisible());
    EXPECT_FALSE(listed(*scheme, "Monitor of kavo_gone"));
    EXPECT_EQ(scheme->recordingPanel().inputList().widget().count(), 0);

    pick(*scheme, "kavo_in");
    ASSERT_FALSE(HasFatalFailure());
    expectTonesPass("kavo_in");
}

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

        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(test::pumpUntil([&] { return !boxes.texts().empty(); }));
        EXPECT_NE(boxes.texts()[0].find("sound server was lost"), std::string::npos);
        EXPECT_TRUE(scheme->recordingPanel().panel().widget().isVisible());

        ASSERT_TRUE(server.start());
        ASSERT_TRUE(test::pumpUntil([&] { return listed(*scheme, "Monitor of kavo_in"); }))
            << "the devices are listed again once the server is back";
        pick(*scheme, "kavo_in");
        ASSERT_FALSE(HasFatalFailure());
        expectTonesPass("kavo_in");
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
    { std::ofstream(dir_ / "KAVO.ini", std::ios::binary) << kLossSettings; }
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
        expectTonesPass("kavo_in");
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
        expectTonesPass("kavo_replug");
        scheme->mainWindow().window().close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(readFile("KAVO.ini"), kLossSettings);
}

}  // namespace
}  // namespace kavo
