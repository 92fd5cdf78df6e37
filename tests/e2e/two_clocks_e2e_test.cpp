// The whole program recording from a device on a clock of its own: PulseAudio's
// module-pipe-source reads a FIFO and takes its pace from the writer, which sends
// frames at 96000 x (1 + ppm / 10^6) a second of the machine's clock, on which the null
// sinks play. The writer sends steady tones, 937.5 Hz left and 25921.875 Hz right, with a
// gap of 5 ms every 94 blocks (2.005 s) as a marker; the program (25 kHz upper sideband
// both ways, channel "R") plays them back as 937.5 Hz left and 25921.875 Hz right, and
// its own playback stream is recorded alone.
//
// From 10 s after the pick, for 30 s:
//  - seams: 5 ms windows whose residue, after the best-fitting sine at the tone's
//    frequency there is taken away, stands above -50 dB of the tone (the markers and
//    their edges left out). Tones on the processor's bins repeat every block, so a read
//    that crosses the capture's writes (and plays the rings' content of 85 ms before)
//    shows only where a marker is: as a gap where none was sent, counted apart too;
//  - the played rate: a tone played at the card's pace comes out PPM higher;
//  - the distance: from when the writer sent a marker to when its output played,
//    against the first marker after the pick.
// Nothing may seam, the rate must be the card's and the distance hold within 2 ms. Cases
// off one clock need the playback to follow the capture's clock; until the sound layer
// does, they run only with KAVO_TWO_CLOCKS=all in the environment (and print their
// figures, then fail). One clock runs with KAVO_TWO_CLOCKS=one (or all): it passes on a
// quiet machine, but a busy one delays the writer and the program enough to fail it.
// KAVO_TWO_CLOCKS_DUMP=FOLDER keeps each case's recording there.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/recording_panel.h"
#include "platform/sound/pulse/pulse_sound_library.h"
#include "shell/main_form.h"
#include "support/joined_thread.h"
#include "support/serve_events.h"
#include "support/sound_commands.h"
#include "support/temp_folder.h"
#include "support/tone_measure.h"
#include "support/tone_residue.h"

namespace kavo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Samples;

constexpr double kRate = 96000.0;
constexpr double kAmplitude = 8000.0;
constexpr int kVoiceBin = 20;                     // 937.5 Hz
constexpr int kCarrierBin = 553;                  // 25921.875 Hz
constexpr std::int64_t kMarkerEvery = 94 * 2048;  // frames: the same place in a block each time
constexpr std::int64_t kMarkerFrames = 480;
constexpr auto kSettleTime = 10s;  // judged from this long after the pick
constexpr auto kJudged = 30s;      // for this long
// The settings: 25 kHz upper sideband both ways, channel "R" (received voice left,
// transmit right), both heard.
constexpr const char* kSettings = "0;0;0;0\r\n";

// Sends the tones into the FIFO at the card's pace, and notes when each marker began.
class CardOnItsOwnClock {
  public:
    CardOnItsOwnClock(const std::string& fifo, double ppm)
        : rate_(kRate * (1.0 + ppm * 1e-6)),
          writer_(
              "the card's writer", [this, fifo] { write(fifo); }, [this] { stop_ = true; }) {}
    // When marker k was due, on the machine's clock.
    std::optional<Clock::time_point> markerSent(std::size_t k) const {
        std::lock_guard lock(mutex_);
        if (k >= markers_.size()) return std::nullopt;
        return markers_[k];
    }
    bool failed() const { return failed_; }

  private:
    void write(const std::string& fifo) {
        // Not blocking: a source that stops reading must not hold the writer past its end.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) {
            failed_ = true;
            return;
        }
        constexpr std::int64_t kChunk = 480;  // 5 ms
        std::vector<std::int16_t> chunk(kChunk * 2);
        const Clock::time_point began = Clock::now();
        for (std::int64_t frame = 0; !stop_; frame += kChunk) {
            const auto due = began + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(frame / rate_));
            std::this_thread::sleep_until(due);
            for (std::int64_t i = 0; i < kChunk; ++i) {
                const std::int64_t f = frame + i;
                const bool gap = f % kMarkerEvery < kMarkerFrames;
                if (f % kMarkerEvery == 0) {
                    std::lock_guard lock(mutex_);
                    markers_.push_back(due + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(i / rate_)));
                }
                for (const int bin : {kVoiceBin, kCarrierBin})
                    chunk[static_cast<std::size_t>(2 * i + (bin == kCarrierBin))] =
                        gap ? std::int16_t{0}
                            : static_cast<std::int16_t>(
                                  std::lround(kAmplitude * std::cos(test::binAngle(bin, f))));
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
            std::size_t left = chunk.size() * sizeof(std::int16_t);
            while (left > 0 && !stop_) {
                const ssize_t n = ::write(fd, bytes, left);
                if (n < 0 && errno == EAGAIN) {
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                if (n <= 0) {
                    failed_ = true;
                    stop_ = true;
                    break;
                }
                bytes += n;
                left -= static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    }

    const double rate_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> markers_;
    test::JoinedThread writer_;  // last: writes once the rest is ready
};

// The pipe source on the private server, and its FIFO.
class PipeSource {
  public:
    explicit PipeSource(const std::filesystem::path& fifo)
        : module_(
              std::atoi(test::pactl("load-module module-pipe-source source_name=kavo_clock file=" +
                                    fifo.string() +
                                    " format=s16le rate=96000 channels=2"
                                    " source_properties=device.description=kavo_clock")
                            .c_str())) {}
    ~PipeSource() {
        if (module_ > 0) test::pactl("unload-module " + std::to_string(module_));
    }
    PipeSource(const PipeSource&) = delete;
    PipeSource& operator=(const PipeSource&) = delete;
    bool loaded() const { return module_ > 0; }

  private:
    int module_ = 0;
};

struct Figures {
    std::size_t seams[2] = {0, 0};  // per channel
    double worstResidueDb[2] = {-300, -300};
    double playedPpm[2] = {0, 0};  // the tones' frequencies against their bins
    double distanceMs = 0;         // of the first marker after the pick
    double worstOffMs = 0;         // the farthest a judged marker came from it
    std::size_t markers = 0;       // judged
    std::size_t ghosts = 0;        // marker gaps where none was sent: reads that crossed the writes
    double recordedAfterMs = 0;    // the recording's first frame after the pick
    double recordedSeconds = 0;
};

// Where each marker may begin in channel 1's output (the 25.9 kHz carrier): the first
// frame of a run of 300 to 700 frames whose samples stay under a quarter of the tone's.
// A read that crossed the capture's writes plays the rings' content of 85 ms before, so a
// marker can also come twice, or not at all.
std::vector<std::size_t> markersIn(const Samples& s) {
    std::vector<std::size_t> found;
    const std::size_t frames = s.size() / 2;
    std::size_t quiet = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        if (std::abs(static_cast<double>(s[2 * f + 1])) < kAmplitude / 4) {
            ++quiet;
            continue;
        }
        if (quiet >= 300 && quiet <= 700) found.push_back(f - quiet);
        quiet = 0;
    }
    return found;
}

// The tone's frequency over `windows` 5 ms windows from `first`: the slope of its phase,
// the windows near a marker left out.
double toneHz(const Samples& s, int channel, std::size_t first, std::size_t windows, double nominal,
              const std::vector<bool>& nearMarker) {
    double n = 0, st = 0, sp = 0, stt = 0, stp = 0;
    double previous = 0, unwrapped = 0;
    bool started = false;
    for (std::size_t k = 0; k < windows; ++k) {
        if (nearMarker[k]) continue;
        const std::size_t start = first + k * test::kSeamWindow;
        const double phase = test::fitSine(s, channel, start, test::kSeamWindow, nominal).phase;
        const double t = static_cast<double>(start - first) / kRate;
        if (!started) {
            unwrapped = phase;
            started = true;
        } else {
            // Unwrapped against the nominal frequency's advance since the last window.
            const double predicted = unwrapped + 2 * M_PI * nominal * (t - previous);
            double d = phase - predicted;
            d -= 2 * M_PI * std::round(d / (2 * M_PI));
            unwrapped = predicted + d;
        }
        previous = t;
        n += 1;
        st += t;
        sp += unwrapped;
        stt += t * t;
        stp += t * unwrapped;
    }
    const double slope = (n * stp - st * sp) / (n * stt - st * st);
    return slope / (2 * M_PI);
}

class TwoClocks : public ::testing::TestWithParam<double> {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    Figures measure(double ppm);

    test::TempFolder folder_;

  private:
    std::filesystem::path previous_;
};

Figures TwoClocks::measure(double ppm) {
    Figures figures;
    { std::ofstream("KAVO.ini", std::ios::binary) << kSettings; }
    const std::filesystem::path fifo = folder_.path() / "card.fifo";
    PipeSource source(fifo);
    EXPECT_TRUE(source.loaded()) << "module-pipe-source did not load";
    if (!source.loaded()) return figures;
    CardOnItsOwnClock card(fifo.string(), ppm);

    sound::PulseSoundLibrary sound;
    TClassMainForm_25F1510 scheme(sound);
    scheme.start();
    QCoreApplication::processEvents();
    THIComboBox& devices = scheme.recordingPanel().deviceList();
    const int device = devices.widget().findText("kavo_clock");
    EXPECT_GE(device, 0) << "the pipe source is not listed";
    if (device < 0) return figures;
    devices.selectForTest(device);
    THIComboBox& inputs = scheme.recordingPanel().inputList();
    EXPECT_GE(inputs.widget().count(), 1);
    if (inputs.widget().count() < 1) return figures;
    inputs.selectForTest(0);
    const Clock::time_point picked = Clock::now();

    Samples output;
    std::optional<Clock::time_point> firstFrameAt;
    std::vector<Clock::time_point> playedAt;  // of the markers found, filled below
    std::optional<std::uint32_t> stream;
    test::whileServingEvents(
        [&] {
            test::waitUntil(
                [&] { return (stream = test::sinkInputNamed("KAVO playback")).has_value(); },
                10000ms);
            if (!stream) return;
            test::Recording recording(
                {"--monitor-stream=" + std::to_string(*stream)},
                static_cast<unsigned>(
                    std::chrono::duration_cast<std::chrono::seconds>(kSettleTime + kJudged + 20s)
                        .count()));
            if (!recording.started()) return;
            const auto needed = static_cast<std::size_t>(
                std::chrono::duration<double>(kSettleTime + kJudged + 1s).count() * kRate);
            test::waitUntil([&] { return recording.frames() >= needed; },
                            kSettleTime + kJudged + 10s);
            output = recording.samples();
            firstFrameAt = recording.playedAt(0);
        },
        std::chrono::duration_cast<std::chrono::seconds>(kSettleTime + kJudged + 30s));
    EXPECT_TRUE(stream) << "the program's playback stream is not on the server";
    EXPECT_FALSE(card.failed()) << "the writer could not feed the FIFO";
    if (!firstFrameAt || output.empty()) return figures;
    // KAVO_TWO_CLOCKS_DUMP=FOLDER keeps each case's recording there, to look at.
    if (const char* dump = std::getenv("KAVO_TWO_CLOCKS_DUMP"))
        test::writeSamples(
            std::string(dump) + "/two-clocks" + std::to_string(static_cast<int>(ppm)) + ".raw",
            output);
    figures.recordedAfterMs =
        std::chrono::duration<double, std::milli>(*firstFrameAt - picked).count();
    figures.recordedSeconds = static_cast<double>(output.size() / 2) / kRate;
    const auto frameAt = [&](std::size_t frame) {
        return *firstFrameAt + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(frame / kRate));
    };
    const auto frameOf = [&](Clock::time_point t) {
        const double seconds = std::chrono::duration<double>(t - *firstFrameAt).count();
        return static_cast<std::size_t>(std::max(0.0, seconds * kRate));
    };

    // The markers: the first after the pick paired with the last one sent before it
    // played; every later one sent is looked for where the distance so far puts it. A gap
    // anywhere else is a read that crossed the writes: a seam.
    const std::vector<std::size_t> found = markersIn(output);
    const std::size_t judgedFrom = frameOf(picked + kSettleTime);
    const std::size_t judgedTo =
        std::min(output.size() / 2, frameOf(picked + kSettleTime + kJudged));
    std::vector<std::size_t> real;  // output frames of the markers paired with one sent
    std::optional<double> target, last;
    std::size_t sent = 0;
    for (const std::size_t f : found) {
        const Clock::time_point played = frameAt(f);
        if (played < picked + 500ms) continue;
        if (!last) {
            while (card.markerSent(sent + 1) && *card.markerSent(sent + 1) < played) ++sent;
        }
        std::optional<double> distance;
        for (std::size_t k = sent; card.markerSent(k) && *card.markerSent(k) < played; ++k) {
            const double d =
                std::chrono::duration<double, std::milli>(played - *card.markerSent(k)).count();
            if (!last || std::abs(d - *last) < 60.0) {
                distance = d;
                sent = k + 1;
                break;
            }
        }
        if (!distance) {
            if (f >= judgedFrom && f < judgedTo) ++figures.ghosts;
            continue;
        }
        real.push_back(f);
        last = distance;
        if (!target) {
            target = distance;
            figures.distanceMs = *distance;
        }
        if (f >= judgedFrom && f < judgedTo) {
            ++figures.markers;
            if (std::abs(*distance - *target) > std::abs(figures.worstOffMs))
                figures.worstOffMs = *distance - *target;
        }
    }

    // Seams and rates over the judged span, the markers and 30 ms after them left out.
    if (judgedTo <= judgedFrom + 4 * test::kSeamWindow) return figures;
    const std::size_t windows = (judgedTo - judgedFrom) / test::kSeamWindow;
    std::vector<bool> nearMarker(windows, false);
    for (const std::size_t f : real) {
        const auto lo =
            static_cast<std::int64_t>(f) - 2 * static_cast<std::int64_t>(test::kSeamWindow);
        const auto hi =
            static_cast<std::int64_t>(f + kMarkerFrames) + static_cast<std::int64_t>(kRate * 0.03);
        for (std::size_t k = 0; k < windows; ++k) {
            const auto start = static_cast<std::int64_t>(judgedFrom + k * test::kSeamWindow);
            if (start + static_cast<std::int64_t>(test::kSeamWindow) > lo && start < hi)
                nearMarker[k] = true;
        }
    }
    const double nominal[2] = {kVoiceBin * kRate / 2048, kCarrierBin * kRate / 2048};
    for (const int channel : {0, 1}) {
        const double hz =
            toneHz(output, channel, judgedFrom, windows, nominal[channel], nearMarker);
        figures.playedPpm[channel] = (hz / nominal[channel] - 1.0) * 1e6;
        const std::vector<double> residue =
            test::windowResidues(output, channel, judgedFrom, windows, hz);
        for (std::size_t k = 0; k < windows; ++k) {
            if (nearMarker[k]) continue;
            // A window whose neighbours (which measure its frequency) touch a marker is
            // judged at the whole span's frequency.
            const double left =
                (k >= 4 && k + 4 < windows && !nearMarker[k - 4] && !nearMarker[k + 4])
                    ? residue[k]
                    : test::fitSine(output, channel, judgedFrom + k * test::kSeamWindow,
                                    test::kSeamWindow, hz)
                          .residueDb();
            figures.worstResidueDb[channel] = std::max(figures.worstResidueDb[channel], left);
            if (left > -50.0) ++figures.seams[channel];
        }
    }
    return figures;
}

TEST_P(TwoClocks, PlaysCleanAtTheCardsRateAndHoldsTheDistance) {
    const double ppm = GetParam();
    // Judged window by window, the case fails at any dropout: on a machine whose cores are
    // busy with other work the writer (the card's clock) and the program fall behind now
    // and then, so even one clock is not judged unless asked for.
    const char* asked = std::getenv("KAVO_TWO_CLOCKS");
    const std::string which = asked ? asked : "";
    if (which != "all" && !(which == "one" && ppm == 0.0))
        GTEST_SKIP() << (ppm == 0.0 ? "one clock runs with KAVO_TWO_CLOCKS=one or all"
                                    : "the playback does not follow the capture's clock yet "
                                      "(KAVO_TWO_CLOCKS=all runs this case)");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (ppm != 0.0) GTEST_SKIP() << "one case in a sanitized build";
#endif
    if (KAVO_TEST_TIME_SCALE > 1)
        GTEST_SKIP() << "audio that must flow in real time is not judged under an emulator";
    const Figures f = measure(ppm);
    ASSERT_FALSE(HasFailure());
    std::printf(
        "%+6.0f ppm: seams %zu left, %zu right (worst residue %.1f, %.1f dB); played "
        "%+.1f ppm left, %+.1f ppm right; distance %.2f ms, at most %+.2f ms off over "
        "%zu markers; recorded %.1f s from %.0f ms after the pick\n",
        ppm, f.seams[0], f.seams[1], f.worstResidueDb[0], f.worstResidueDb[1], f.playedPpm[0],
        f.playedPpm[1], f.distanceMs, f.worstOffMs, f.markers, f.recordedSeconds,
        f.recordedAfterMs);
    EXPECT_GE(f.markers, 14u) << "a marker every 2 s for 30 s";
    EXPECT_EQ(f.seams[0], 0u);
    EXPECT_EQ(f.seams[1], 0u);
    EXPECT_EQ(f.ghosts, 0u);
    EXPECT_NEAR(f.playedPpm[0], ppm, 20.0);
    EXPECT_NEAR(f.playedPpm[1], ppm, 20.0);
    EXPECT_LE(std::abs(f.worstOffMs), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cards, TwoClocks, ::testing::Values(0.0, 1000.0, -1000.0, 100.0, -100.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             const auto ppm = static_cast<int>(info.param);
                             return ppm == 0 ? std::string("OneClock")
                                             : (ppm > 0 ? "Plus" : "Minus") +
                                                   std::to_string(std::abs(ppm)) + "ppm";
                         });

}  // namespace
}  // namespace kavo
