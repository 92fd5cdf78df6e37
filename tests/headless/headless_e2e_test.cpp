// kavo-headless run as a service runs it, against the private audio server: a device
// missing at the start and then loaded, a hang-up after KAVO.ini changed, a device
// lost and loaded again under its name, the server restarted, a named output lost and
// back, the stop by signal, the recording of a contact and a full disk under it, the
// status line on a terminal, and a table of bad input.
// The tones are played into the capture device and judged on the output, as the
// window's end-to-end tests judge them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/recording_check.h"
#include "support/child_process.h"
#include "support/pulse_test_support.h"
#include "support/sound_commands.h"
#include "support/temp_folder.h"
#include "support/translated_tones.h"

namespace kavo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::kLossSettings;
using test::kLossTones;
using test::kUpperSideband;
using test::Samples;
using test::ToneCase;

constexpr int kRate = 96000;
const std::string kProgram = KAVO_HEADLESS_PROGRAM;

// The program running in a folder of its own, its standard error in a file beside it;
// started through `wrapper` (a command that execs the program) when one is given.
class Headless {
  public:
    Headless(const std::filesystem::path& dir, const std::vector<std::string>& args,
             const std::string& errorFile = {}, const std::vector<std::string>& wrapper = {})
        : errors_(errorFile.empty() ? dir.string() + ".stderr" : errorFile),
          child_(command(wrapper, args),
                 {.directory = dir.string(), .errorFile = errors_, .limitSeconds = 120}) {}
    ~Headless() {
        if (errors_.ends_with(".stderr")) std::filesystem::remove(errors_);
    }

    bool started() const { return child_.started(); }
    pid_t pid() const { return child_.pid(); }
    std::string errors() const { return test::readFile(errors_); }

    // Until standard error holds `text` `times` times.
    bool waitForLine(const std::string& text, int times = 1,
                     std::chrono::milliseconds limit = 15000ms) const {
        return test::waitUntil(
            [&] {
                const std::string all = errors();
                int found = 0;
                for (std::size_t at = all.find(text); at != std::string::npos;
                     at = all.find(text, at + 1))
                    ++found;
                return found >= times;
            },
            limit);
    }

    // Sends `signal` and waits (the tests' scaled deadline) for the program's end;
    // the wait status, none when it did not end. The time it took is printed.
    std::optional<int> stop(int signal = SIGTERM) {
        const auto asked = Clock::now();
        child_.kill(signal);
        const auto status = child_.reap(20000ms);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        std::printf("kavo-headless ended %lld ms after signal %d\n",
                    static_cast<long long>(took.count()), signal);
        ::testing::Test::RecordProperty("stop_ms", static_cast<int>(took.count()));
        return status;
    }

    void signal(int signal) { child_.kill(signal); }
    std::optional<int> ended(std::chrono::milliseconds limit) { return child_.reap(limit); }

  private:
    static std::vector<std::string> command(const std::vector<std::string>& wrapper,
                                            const std::vector<std::string>& args) {
        std::vector<std::string> argv = wrapper;
        argv.push_back(kProgram);
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    std::string errors_;
    test::ChildProcess child_;
};

bool endedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

class HeadlessEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    void settings(const char* line) { std::ofstream(dir_ / "KAVO.ini", std::ios::binary) << line; }
    // The case's tones played into `device` come out translated on `monitor`.
    static void expectTonesPass(const std::string& device, const ToneCase& c,
                                const std::string& monitor = "kavo_out.monitor") {
        SCOPED_TRACE("tones from " + device + " on " + monitor);
        const Samples output = test::playTonesAndRecord(device, c, kRate, monitor);
        ASSERT_EQ(output.size(), static_cast<std::size_t>(kRate * 2))
            << "the translated tone did not come out on " << monitor << " within the time limit";
        test::expectTranslated(output, c);
    }

    test::TempFolder folder_;
    std::filesystem::path dir_ = folder_.path();

  private:
    std::filesystem::path previous_;
};

TEST_F(HeadlessEndToEnd, MissingAtStartIsWaitedForAndAHangUpMovesTheTones) {
    settings(kUpperSideband.settings);
    Headless program(dir_, {"--device", "kavo_late.monitor"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForLine("is not listed: waiting for it")) << program.errors();
    EXPECT_NE(program.errors().find("kavo_in.monitor (\"Monitor of kavo_in\")"), std::string::npos)
        << "the line names the devices present";

    sound::test::NullSink late("kavo_late");
    ASSERT_TRUE(late.loaded());
    ASSERT_TRUE(program.waitForLine("recording from \"Monitor of kavo_late\"")) << program.errors();
    expectTonesPass("kavo_late", kUpperSideband);

    settings(kLossSettings);
    program.signal(SIGHUP);
    ASSERT_TRUE(program.waitForLine("choices read from KAVO.ini: --rx 20.0l --tx 20.0l", 1))
        << program.errors();
    expectTonesPass("kavo_late", kLossTones);

    EXPECT_TRUE(endedWith(program.stop(), 0)) << program.errors();
    EXPECT_EQ(program.errors().find('\r'), std::string::npos) << "no status line in a file";
    EXPECT_EQ(test::readFile(dir_ / "KAVO.ini"), kLossSettings) << "never written";
}

// From 100 ms after the device goes, at least a second of the program's own output
// (its stream recorded alone) holds nothing: neither its translation nor anything of
// the marker tones in every other device, which a capture moved elsewhere would carry.
TEST_F(HeadlessEndToEnd, LostDeviceFallsSilentAndIsRecordedAgainWhenBack) {
    auto gone = std::make_unique<sound::test::NullSink>("kavo_gone");
    ASSERT_TRUE(gone->loaded());
    settings(kLossSettings);
    Headless program(dir_, {"--device", "kavo_gone.monitor"});
    ASSERT_TRUE(program.waitForLine("recording from")) << program.errors();

    ASSERT_TRUE(test::writeSamples("voice.raw", test::tones(20, 407, 10.0)));
    ASSERT_TRUE(test::writeSamples("marker.raw",
                                   test::tones(test::kMarkerBin, test::kMarkerCarrierBin, 10.0)));
    constexpr auto kJudgedFrom = 100ms;
    constexpr auto kJudged = 1200ms;
    Samples output;
    Clock::time_point lost;
    std::vector<Clock::time_point> playedAt;
    {
        test::Player voice("voice.raw", "kavo_gone");
        std::vector<std::unique_ptr<test::Player>> markers;
        for (const std::string& sink : test::sinkNames())
            if (sink != "kavo_gone")
                markers.push_back(std::make_unique<test::Player>("marker.raw", sink));
        std::optional<std::uint32_t> stream;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (stream = test::sinkInputNamed("KAVO playback")).has_value(); }, 10000ms));
        test::Recording own({"--monitor-stream=" + std::to_string(*stream)});
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const Samples s = own.samples();
                const int frames = static_cast<int>(s.size() / 2);
                return frames >= test::kTonesBlock &&
                       test::toneArrives(s, 0, kLossTones.txBins, frames - test::kTonesBlock);
            },
            15000ms))
            << "the translated tone never came out before the loss";
        gone->unload();
        lost = Clock::now();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const std::size_t frames = own.frames();
                return frames > 0 && own.playedAt(frames) > lost + kJudgedFrom + kJudged;
            },
            15000ms));
        output = own.samples();
        for (std::size_t f = 0; f < output.size() / 2; ++f) playedAt.push_back(own.playedAt(f));
    }
    const auto judged = std::find_if(playedAt.begin(), playedAt.end(),
                                     [&](auto t) { return t >= lost + kJudgedFrom; });
    const auto first = static_cast<std::size_t>(judged - playedAt.begin());
    const std::size_t frames = output.size() / 2;
    ASSERT_GE(frames - first, static_cast<std::size_t>(kRate)) << "less than a second to judge";
    constexpr std::size_t kCheck = kRate / 100;  // every block of 10 ms
    int loud = 0;
    for (std::size_t start = first; start + kCheck <= frames; start += kCheck)
        loud += test::framesPeak(output, start, kCheck) >= test::kSilencePeak ? 1 : 0;
    EXPECT_EQ(loud, 0) << "blocks of 10 ms above -60 dBFS from 100 ms after the loss";
    std::size_t lastLoud = 0;
    for (std::size_t f = 0; f < frames; ++f)
        if (test::framesPeak(output, f, 1) >= test::kSilencePeak) lastLoud = f;
    const auto silentAfter =
        std::chrono::duration_cast<std::chrono::milliseconds>(playedAt[lastLoud] - lost).count();
    RecordProperty("loss_to_silence_ms", static_cast<int>(silentAfter));
    std::printf("device removed to silence: %lld ms\n", static_cast<long long>(silentAfter));
    EXPECT_TRUE(program.waitForLine("the recording device \"Monitor of kavo_gone\" was lost"))
        << program.errors();

    gone = std::make_unique<sound::test::NullSink>("kavo_gone");
    ASSERT_TRUE(gone->loaded());
    ASSERT_TRUE(program.waitForLine("\"Monitor of kavo_gone\" is back: recording from it again"))
        << program.errors();
    expectTonesPass("kavo_gone", kLossTones);
    EXPECT_TRUE(endedWith(program.stop(SIGINT), 0)) << program.errors();
}

TEST_F(HeadlessEndToEnd, ServerRestartedIsConnectedAgainAndTheTonesPass) {
    sound::test::OwnServerInUse own;
    ASSERT_TRUE(own.started());
    settings(kLossSettings);
    Headless program(dir_, {"--device", "kavo_in.monitor"});
    ASSERT_TRUE(program.waitForLine("recording from")) << program.errors();
    ASSERT_TRUE(own.server.stop());
    ASSERT_TRUE(program.waitForLine("the sound server was lost")) << program.errors();
    ASSERT_TRUE(own.server.start());
    ASSERT_TRUE(program.waitForLine("the sound server answers again")) << program.errors();
    ASSERT_TRUE(program.waitForLine("is back: recording from it again")) << program.errors();
    expectTonesPass("kavo_in", kLossTones);
    EXPECT_TRUE(endedWith(program.stop(), 0)) << program.errors();
}

// An output loaded for one test, kept running at the server's pace from the start (an
// idle null sink runs ahead of the clock, and the program's stream on it would start
// with gaps): a short-latency recording stays open on its monitor while it lives.
struct LiveOutput {
    explicit LiveOutput(const std::string& name)
        : sink(name), keepAlive({"-d", name + ".monitor"}) {}
    sound::test::NullSink sink;
    test::Recording keepAlive;
};

TEST_F(HeadlessEndToEnd, NamedOutputLostPlaysOnTheDefaultOutputAndBackWhenItReturns) {
    auto radio = std::make_unique<LiveOutput>("kavo_radio");
    ASSERT_TRUE(radio->sink.loaded());
    settings(kLossSettings);
    Headless program(dir_, {"--device", "kavo_in.monitor", "--playback", "kavo_radio"});
    ASSERT_TRUE(program.waitForLine("playing on the output \"kavo_radio\"")) << program.errors();
    expectTonesPass("kavo_in", kLossTones, "kavo_radio.monitor");

    radio.reset();
    ASSERT_TRUE(program.waitForLine("playing on the default output \"kavo_out\""))
        << program.errors();
    expectTonesPass("kavo_in", kLossTones, "kavo_out.monitor");

    radio = std::make_unique<LiveOutput>("kavo_radio");
    ASSERT_TRUE(program.waitForLine("the output \"kavo_radio\" is back: playing on it again"))
        << program.errors();
    expectTonesPass("kavo_in", kLossTones, "kavo_radio.monitor");
    EXPECT_TRUE(endedWith(program.stop(), 0)) << program.errors();
}

// A PipeWire graph that may only run at 48000 Hz loses every carrier although the
// devices report 96000 Hz: one line with the lasting fix, and the program goes on; with
// --allow-96k it allows 96000 Hz as the window's Yes does, and the tones pass.
TEST_F(HeadlessEndToEnd, PipeWireGraphBelow96kIsToldAndAllowedWithAllow96k) {
    if (!std::getenv("KAVO_PIPEWIRE_OFFER"))
        GTEST_SKIP() << "needs a private PipeWire at its default rates";
    settings(kUpperSideband.settings);
    {
        Headless program(dir_, {"--device", "kavo_in.monitor"});
        ASSERT_TRUE(program.waitForLine("may only run at 48000 Hz")) << program.errors();
        EXPECT_TRUE(program.waitForLine("recording from")) << program.errors();
        EXPECT_NE(program.errors().find("default.clock.allowed-rates = [ 48000 96000 ]"),
                  std::string::npos)
            << program.errors();
        EXPECT_TRUE(endedWith(program.stop(), 0));
        EXPECT_EQ(program.errors().find("may now run"), std::string::npos);
    }
    Headless program(dir_, {"--device", "kavo_in.monitor", "--allow-96k"});
    ASSERT_TRUE(program.waitForLine("PipeWire may now run at 96000 Hz")) << program.errors();
    expectTonesPass("kavo_in", kUpperSideband);
    EXPECT_TRUE(endedWith(program.stop(), 0)) << program.errors();
}

// The own voice (the left input, 2812.5 Hz) and the received voice (the right input's
// tone brought down to 937.5 Hz) differ, so that the recording's channels cannot be
// taken for each other: 25 kHz upper sideband, the received voice played left.
const ToneCase kRecordedTones{kUpperSideband.settings, 60, 553, {593}, {20}, 1};
constexpr double kReceivedHz = 937.5;
constexpr double kOwnHz = 2812.5;

// The recordings in `folder`.
std::vector<std::filesystem::path> recordingsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

// The one recording in `folder`, read with libsndfile: its format, and the stretch of
// 64 ms (bin-centred for both tones) where the received voice is loudest holding both
// tones at the level played, each on its own channel only.
void expectVoicesRecorded(const std::filesystem::path& folder) {
    const auto files = recordingsIn(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(name.starts_with("kavo-") && name.ends_with(".flac") &&
                name.size() == std::string("kavo-YYYYMMDD-HHMMSS.flac").size())
        << name;
    const record::test::Recording r = record::test::readRecording(files[0]);
    ASSERT_TRUE(r.opened) << "libsndfile reads " << files[0];
    EXPECT_EQ(r.info.samplerate, 16000);
    EXPECT_EQ(r.info.channels, 2);
    EXPECT_EQ(r.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);

    constexpr std::size_t kWindow = 1024;
    std::size_t loudest = 0;
    double most = 0;
    for (std::size_t at = 0; at + kWindow <= r.frames(); at += kWindow / 4) {
        const double a = record::test::toneAmplitude(r.left, at, at + kWindow, kReceivedHz);
        if (a > most) {
            most = a;
            loudest = at;
        }
    }
    const auto amplitude = [&](const std::vector<std::int16_t>& channel, double hz) {
        return record::test::toneAmplitude(channel, loudest, loudest + kWindow, hz);
    };
    std::printf("recording %.1f s; received %.0f, own %.0f at %.2f s\n", r.seconds(),
                amplitude(r.left, kReceivedHz), amplitude(r.right, kOwnHz),
                static_cast<double>(loudest) / 16000);
    EXPECT_NEAR(amplitude(r.left, kReceivedHz), test::kTonesAmplitude, test::kTonesAmplitude * 0.2);
    EXPECT_NEAR(amplitude(r.right, kOwnHz), test::kTonesAmplitude, test::kTonesAmplitude * 0.2);
    EXPECT_LT(amplitude(r.left, kOwnHz), test::kTonesAmplitude * 0.05) << "own voice left";
    EXPECT_LT(amplitude(r.right, kReceivedHz), test::kTonesAmplitude * 0.05)
        << "received voice right";
}

// Both translators hand the recorder the same voices.
TEST_F(HeadlessEndToEnd, RecordingHoldsTheReceivedVoiceLeftAndTheOwnVoiceRight) {
    settings(kRecordedTones.settings);
    for (const std::string translator : {"", "--window-translator"}) {
        SCOPED_TRACE(translator.empty() ? "the overlapped translator" : translator);
        const std::string folder = translator.empty() ? "qso" : "qso-window";
        std::filesystem::create_directory(dir_ / folder);
        std::vector<std::string> args{"--device", "kavo_in.monitor", "--record", folder};
        if (!translator.empty()) args.push_back(translator);
        Headless program(dir_, args);
        ASSERT_TRUE(program.waitForLine("recording the contacts into " + folder + "/kavo-"))
            << program.errors();
        ASSERT_TRUE(program.waitForLine("recording from")) << program.errors();
        expectTonesPass("kavo_in", kRecordedTones);
        EXPECT_TRUE(endedWith(program.stop(), 0)) << program.errors();
        expectVoicesRecorded(dir_ / folder);
    }
}

// A full disk, here a file size limit: the recording stops with one line, and the
// translation goes on until the stop.
TEST_F(HeadlessEndToEnd, FullDiskStopsTheRecordingWithOneLineAndTheTonesGoOn) {
    settings(kRecordedTones.settings);
    std::filesystem::create_directory(dir_ / "qso");
    constexpr int kLimit = 48 * 1024;  // some 2 s of the tones
    Headless program(dir_, {"--device", "kavo_in.monitor", "--record", "qso"}, {},
                     {"prlimit", "--fsize=" + std::to_string(kLimit), "--"});
    ASSERT_TRUE(program.waitForLine("recording from")) << program.errors();
    ASSERT_TRUE(test::writeSamples("tones.raw", test::tones(60, 553, 30.0)));
    {
        test::Player tones("tones.raw", "kavo_in");
        ASSERT_TRUE(program.waitForLine(": recording stopped: File too large", 1, 30000ms))
            << program.errors();
    }
    expectTonesPass("kavo_in", kRecordedTones);
    EXPECT_TRUE(endedWith(program.stop(), 0)) << program.errors();

    const std::string errors = program.errors();
    EXPECT_EQ(errors.find("recording stopped"), errors.rfind("recording stopped"))
        << "one line: " << errors;
    const auto files = recordingsIn(dir_ / "qso");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_LE(std::filesystem::file_size(files[0]), static_cast<std::uintmax_t>(kLimit));
    EXPECT_TRUE(record::test::readRecording(files[0]).opened) << "what was written stays readable";
}

// A null sink whose description is not its name (the tests' NullSink uses the name).
class DescribedSink {
  public:
    DescribedSink(const std::string& name, const std::string& description)
        : module_(test::pactl("load-module module-null-sink rate=96000 sink_name=" + name +
                              " sink_properties=device.description=" + description)) {}
    ~DescribedSink() { test::pactl("unload-module " + module_); }
    DescribedSink(const DescribedSink&) = delete;
    DescribedSink& operator=(const DescribedSink&) = delete;

  private:
    std::string module_;
};

TEST_F(HeadlessEndToEnd, BadInputIsOneClearLineAndTheRightStatus) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<std::shared_ptr<void>(const std::filesystem::path&)> setUp;
        const char* line;              // in standard error
        int status;                    // at its own end, or after SIGTERM once it records
        const char* server = nullptr;  // PULSE_SERVER in place of the tests' server
    };
    const auto nothing = [](const std::filesystem::path&) { return std::shared_ptr<void>(); };
    // Two outputs, and so two monitors, that share a description.
    const auto twins = [](const std::filesystem::path&) {
        return std::shared_ptr<void>(std::make_shared<std::pair<DescribedSink, DescribedSink>>(
            std::piecewise_construct, std::forward_as_tuple("kavo_twin_a", "kavo_twin"),
            std::forward_as_tuple("kavo_twin_b", "kavo_twin")));
    };
    const Case cases[] = {
        {"no --device", {"--rx", "28.5l"}, nothing, "missing --device", 2},
        {"an unknown option",
         {"--device", "kavo_in.monitor", "--frequency", "7"},
         nothing,
         "unknown option '--frequency'",
         2},
        {"a description two devices share",
         {"--device", "Monitor of kavo_twin"},
         twins,
         "kavo_twin_a.monitor, kavo_twin_b.monitor",
         2},
        {"an output description two outputs share",
         {"--device", "kavo_in.monitor", "--playback", "kavo_twin"},
         twins,
         "several outputs; name one by its server name: kavo_twin_a, kavo_twin_b",
         2},
        {"an input the device does not have",
         {"--device", "kavo_in.monitor", "--input", "Line in"},
         nothing,
         "has no input \"Line in\"",
         2},
        {"an unreadable KAVO.ini",
         {"--device", "kavo_in.monitor"},
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "KAVO.ini");
             return std::shared_ptr<void>();
         },
         "KAVO.ini: not a settings file (not a regular file): the choices stay --rx 25.0u",
         0},
        {"a device below 96000 Hz",
         {"--device", "kavo_slow.monitor"},
         [](const std::filesystem::path&) {
             return std::shared_ptr<void>(
                 std::make_shared<sound::test::NullSink>("kavo_slow", 48000));
         },
         "48000 Hz",
         0},
        // No file can be made in sysfs, not even by root.
        {"an unwritable record folder",
         {"--device", "kavo_in.monitor", "--record", "/sys"},
         nothing,
         "kavo-headless: /sys: cannot record there: ",
         1},
        {"no sound server",
         {"--device", "kavo_in.monitor"},
         nothing,
         "no sound server answers (",
         0,
         "unix:/nonexistent/kavo-no-server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempFolder folder;
        const auto held = c.setUp(folder.path());
        std::optional<sound::test::ServerAddressInUse> server;
        if (c.server) server.emplace(c.server);
        Headless program(folder.path(), c.args);
        server.reset();
        ASSERT_TRUE(program.started());
        if (c.status != 0) {
            EXPECT_TRUE(endedWith(program.ended(15000ms), c.status)) << program.errors();
        } else {
            // Running: recording, or waiting for a server.
            ASSERT_TRUE(program.waitForLine(c.server ? c.line : "recording from"))
                << program.errors();
            EXPECT_TRUE(endedWith(program.stop(), 0)) << program.errors();
        }
        const std::string errors = program.errors();
        EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
        const std::string line = c.line;
        if (line.find("option") != std::string::npos || line.find("missing") != std::string::npos) {
            EXPECT_NE(errors.find("Try 'kavo-headless --help'"), std::string::npos);
        }
    }
}

// What the program wrote on a terminal once it recorded, for `after` (a time to
// watch, not a deadline: not scaled for the build), and how many seconds that took in
// fact.
struct Shown {
    std::string text;
    double seconds = 0;
};
Shown onTerminal(const std::filesystem::path& dir, const std::vector<std::string>& args,
                 std::chrono::milliseconds after) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return {};
    std::string shown;
    double seconds = 0;
    {
        Headless program(dir, args, name);
        ::close(slave);
        bool recording = false;
        char buffer[4096];
        auto readUntil = [&](Clock::time_point until) {
            while (Clock::now() < until) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                shown.append(buffer, static_cast<std::size_t>(n));
            }
        };
        // First until it records, then the time asked for.
        const auto started = Clock::now() + test::scaled(15000ms);
        while (!recording && Clock::now() < started) {
            readUntil(Clock::now() + 100ms);
            recording = shown.find("recording from") != std::string::npos;
        }
        shown.clear();
        const auto from = Clock::now();
        readUntil(from + after);
        seconds = std::chrono::duration<double>(Clock::now() - from).count();
        program.stop();
    }
    ::close(master);
    return {shown, seconds};
}

TEST_F(HeadlessEndToEnd, StatusLineOnATerminalAtMostFiveTimesASecondAndNotWhenQuiet) {
    settings(kUpperSideband.settings);
    ASSERT_TRUE(test::writeSamples("loud.raw", test::tones(20, 553, 10.0)));
    test::Player loud("loud.raw", "kavo_in");
    const Shown shown = onTerminal(dir_, {"--device", "kavo_in.monitor"}, 2000ms);
    int draws = 0;
    for (std::size_t at = shown.text.find("\rT "); at != std::string::npos;
         at = shown.text.find("\rT ", at + 1))
        ++draws;
    std::printf("status lines drawn in %.1f s: %d\n", shown.seconds, draws);
    EXPECT_GE(draws, 2) << shown.text;
    EXPECT_LE(draws, 5 * shown.seconds + 1) << "at most five a second";
    EXPECT_NE(shown.text.find(" yellow"), std::string::npos) << shown.text;
    EXPECT_EQ(shown.text.find("\x1b"), std::string::npos) << "plain text, no terminal codes";

    const Shown quiet = onTerminal(dir_, {"--device", "kavo_in.monitor", "--quiet"}, 1000ms);
    EXPECT_EQ(quiet.text.find("\rT "), std::string::npos) << quiet.text;
}

}  // namespace
}  // namespace kavo
