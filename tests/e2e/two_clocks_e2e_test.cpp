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
//    the blocks that hold them left out). Tones on the processor's bins repeat every
//    block, so a read that crosses the capture's writes (and plays the rings' content
//    of 85 ms before) shows only where a marker is: as a gap where none was sent,
//    counted apart too;
//  - the played rate: a tone played at the card's pace comes out PPM higher;
//  - the distance: from when the writer sent a marker to when its output played,
//    against that of the first marker after the pick, taken back to the first read.
// Nothing may seam, the rate must be the card's and the distance hold within 2 ms. On one
// clock the played samples are, bit for bit, what kavo-translate makes of the frames the
// program was handed.
//
// The card's clock is the writer's: a writer that the scheduler holds back stalls the
// card, which a card on the machine's bus never does, so the writer runs at a real-time
// priority where the machine allows it. A busy machine can still starve the program
// itself (the server then reports the playback running dry) or the writer: such a run
// says nothing of the clocks. A run that is not clean is run again, up to kAttempts
// times; when every run was starved the case is skipped, saying so.
// KAVO_TWO_CLOCKS_DUMP=FOLDER keeps each case's recording there.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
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
#include <cstring>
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
#include "support/child_process.h"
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
constexpr int kAttempts = 4;       // runs when one is not clean
// A writer this late has stalled the card for about the settle's slack.
constexpr double kWriterLateMs = 12.0;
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
    // The latest the writer sent a chunk after it was due, and the chunks that found the
    // FIFO full (the source did not read them in time), from `since` on.
    double worstLateMs() const { return worstLateMs_; }
    std::uint64_t droppedChunks() const { return dropped_; }
    void judgeLatenessFrom(Clock::time_point since) {
        lateFrom_ = since.time_since_epoch().count();
    }

  private:
    void write(const std::string& fifo) {
        // A card's clock waits for nobody: real-time priority where the machine allows.
        const sched_param priority{.sched_priority = 10};
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
        // Not blocking: a source that stops reading must not hold the writer past its end.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) {
            failed_ = true;
            return;
        }
        // A card that nobody reads loses its frames: the FIFO holds two chunks at most,
        // and what does not fit is dropped, whole chunks (a write of up to PIPE_BUF bytes
        // is all or nothing). Else the source would find the seconds sent before the
        // program recorded, and hand them on at once: its blocks would come that much
        // before the settle's anchor says.
        ::fcntl(fd, F_SETPIPE_SZ, 4096);
        constexpr std::int64_t kChunk = 480;  // 5 ms, 1920 bytes
        std::vector<std::int16_t> chunk(kChunk * 2);
        const Clock::time_point began = Clock::now();
        for (std::int64_t frame = 0; !stop_; frame += kChunk) {
            const auto due = began + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(frame / rate_));
            std::this_thread::sleep_until(due);
            const Clock::time_point now = Clock::now();
            const bool judged = now.time_since_epoch().count() >= lateFrom_.load();
            if (judged)
                worstLateMs_ =
                    std::max(worstLateMs_.load(),
                             std::chrono::duration<double, std::milli>(now - due).count());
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
            const ssize_t n = ::write(fd, chunk.data(), chunk.size() * sizeof(std::int16_t));
            if (n < 0 && errno == EAGAIN) {
                if (judged) ++dropped_;
                continue;
            }
            if (n != static_cast<ssize_t>(chunk.size() * sizeof(std::int16_t))) {
                failed_ = true;
                break;
            }
        }
        ::close(fd);
    }

    const double rate_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<Clock::rep> lateFrom_{Clock::time_point::max().time_since_epoch().count()};
    std::atomic<double> worstLateMs_{0};
    std::atomic<std::uint64_t> dropped_{0};
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> markers_;
    test::JoinedThread writer_;  // last: writes once the rest is ready
};

// The pipe source on the private server, and its FIFO; named after this process, so
// that one left behind by a test that was killed is never picked.
class PipeSource {
  public:
    explicit PipeSource(const std::filesystem::path& fifo)
        : name_("kavo_clock_" + std::to_string(::getpid())),
          module_(std::atoi(test::pactl("load-module module-pipe-source source_name=" + name_ +
                                        " file=" + fifo.string() +
                                        " format=s16le rate=96000 channels=2"
                                        " source_properties=device.description=" +
                                        name_)
                                .c_str())) {}
    ~PipeSource() {
        if (module_ > 0) test::pactl("unload-module " + std::to_string(module_));
    }
    PipeSource(const PipeSource&) = delete;
    PipeSource& operator=(const PipeSource&) = delete;
    bool loaded() const { return module_ > 0; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    int module_ = 0;
};

// The real library, keeping a copy of every byte the recording callback is handed: the
// frames the program translated, for kavo-translate.
class CapturedInput final : public sound::SoundLibrary {
  public:
    explicit CapturedInput(sound::PulseSoundLibrary& real) : real_(real) {
        bytes_.reserve(static_cast<std::size_t>(kRate * 4 * 60));
    }
    ~CapturedInput() override { real_.free(); }
    CapturedInput(const CapturedInput&) = delete;
    CapturedInput& operator=(const CapturedInput&) = delete;

    // The frames handed on since the last recording start.
    Samples frames() const {
        std::lock_guard lock(mutex_);
        Samples samples(bytes_.size() / 2);
        std::memcpy(samples.data(), bytes_.data(), samples.size() * 2);
        return samples;
    }

    bool init(int device, std::uint32_t frequency, std::uint32_t flags,
              std::uintptr_t window) override {
        return real_.init(device, frequency, flags, window);
    }
    bool start() override { return real_.start(); }
    std::uint32_t getVersion() override { return real_.getVersion(); }
    int errorGetCode() override { return real_.errorGetCode(); }
    sound::Handle streamCreate(std::uint32_t frequency, std::uint32_t channels, std::uint32_t flags,
                               sound::FillCallback fill, void* user) override {
        return real_.streamCreate(frequency, channels, flags, fill, user);
    }
    bool channelPlay(sound::Handle stream, bool restart) override {
        return real_.channelPlay(stream, restart);
    }
    bool streamFree(sound::Handle stream) override { return real_.streamFree(stream); }
    bool getDeviceInfo(std::uint32_t device, sound::DeviceInfo& info) override {
        return real_.getDeviceInfo(device, info);
    }
    void setOutput(const std::string& driver) override { real_.setOutput(driver); }
    bool recordGetDeviceInfo(std::uint32_t device, sound::DeviceInfo& info) override {
        return real_.recordGetDeviceInfo(device, info);
    }
    bool recordInit(int device) override { return real_.recordInit(device); }
    std::optional<std::string> recordGetInputName(int input) override {
        return real_.recordGetInputName(input);
    }
    std::uint32_t recordGetInput(int input, float* volume) override {
        return real_.recordGetInput(input, volume);
    }
    bool recordSetInput(int input, std::uint32_t flags, float volume) override {
        return real_.recordSetInput(input, flags, volume);
    }
    sound::Handle recordStart(std::uint32_t frequency, std::uint32_t channels, std::uint32_t flags,
                              sound::RecordCallback record, void* user) override {
        {
            std::lock_guard lock(mutex_);
            bytes_.clear();
            record_ = record;
            user_ = user;
        }
        return real_.recordStart(frequency, channels, flags, &CapturedInput::recorded, this);
    }
    void setNotices(sound::NoticeCallback callback, void* user) override {
        real_.setNotices(callback, user);
    }
    std::string allowGraphRate() override { return real_.allowGraphRate(); }
    sound::ListingOutcome listDevices(sound::DeviceListing& listing) override {
        return real_.listDevices(listing);
    }
    std::string errorText(int code) override { return real_.errorText(code); }
    void free() override { real_.free(); }

  private:
    static bool recorded(sound::Handle handle, const void* buffer, std::uint32_t length,
                         void* self) {
        auto& me = *static_cast<CapturedInput*>(self);
        sound::RecordCallback record = nullptr;
        void* user = nullptr;
        {
            std::lock_guard lock(me.mutex_);
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            me.bytes_.insert(me.bytes_.end(), bytes, bytes + length);
            record = me.record_;
            user = me.user_;
        }
        return record(handle, buffer, length, user);
    }

    sound::PulseSoundLibrary& real_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> bytes_;
    sound::RecordCallback record_ = nullptr;
    void* user_ = nullptr;
};

// What kavo-translate makes of `input` with the settings in KAVO.ini; empty when it
// could not run.
Samples translated(const Samples& input) {
    const std::string in = "captured.raw";
    if (!test::writeSamples(in, input)) return {};
    test::ChildProcess translate(
        {KAVO_TRANSLATE_PROGRAM, "--settings", "KAVO.ini", "--raw", "--quiet", "-", "-"},
        {.input = in, .readOutput = true, .limitSeconds = 60});
    Samples out(input.size());
    const std::size_t got =
        translate.readOutput(out.data(), out.size() * 2, Clock::now() + 60s) / 4 * 2;
    out.resize(got);
    const std::optional<int> status = translate.reap(10s);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return {};
    return out;
}

struct Figures {
    std::size_t seams[2] = {0, 0};  // per channel
    double worstResidueDb[2] = {-300, -300};
    double firstSeamS[2] = {-1, -1};  // s after the pick (-1: none)
    double playedPpm[2] = {0, 0};     // the tones' frequencies against their bins
    double distanceMs = 0;            // of the first marker after the pick
    double worstOffMs = 0;            // the farthest a judged marker came from it
    std::size_t markers = 0;          // judged
    std::size_t ghosts = 0;      // marker gaps where none was sent: reads that crossed the writes
    double recordedAfterMs = 0;  // the recording's first frame after the pick
    double recordedSeconds = 0;
    // What starved the audio: the playback ran dry, the writer came late.
    std::uint64_t underflows = 0;
    double writerLateMs = 0;
    std::uint64_t droppedChunks = 0;
    // One clock: the frames of the judged span compared with kavo-translate's output, and
    // how many of them differ (none compared: no alignment was found).
    std::size_t comparedFrames = 0;
    std::size_t differingFrames = 0;

    bool starved() const {
        return underflows > 0 || writerLateMs > kWriterLateMs || droppedChunks > 0;
    }
};

// The frames of `played` in [from, to) against `reference`, aligned where a stretch
// around the first marker from `from` on matches exactly (the input repeats every 94
// blocks, so any such alignment will do); into `figures`.
void compareBitForBit(const Samples& played, const Samples& reference, std::size_t from,
                      std::size_t to, const std::vector<std::size_t>& markers, Figures& figures) {
    const auto marker = std::find_if(markers.begin(), markers.end(),
                                     [from](std::size_t f) { return f >= from + 2048; });
    if (marker == markers.end() || to <= from) return;
    const std::size_t probe = *marker - 1024, probeFrames = 4096;
    const std::size_t frames = reference.size() / 2;
    if (probe + probeFrames > played.size() / 2) return;
    for (std::size_t at = 0; at + probeFrames <= frames; ++at) {
        if (!std::equal(played.begin() + static_cast<std::ptrdiff_t>(2 * probe),
                        played.begin() + static_cast<std::ptrdiff_t>(2 * (probe + probeFrames)),
                        reference.begin() + static_cast<std::ptrdiff_t>(2 * at)))
            continue;
        // Played frame f is reference frame f - shift.
        const auto shift = static_cast<std::ptrdiff_t>(probe) - static_cast<std::ptrdiff_t>(at);
        const auto first = static_cast<std::ptrdiff_t>(from);
        const auto last =
            std::min(static_cast<std::ptrdiff_t>(to), static_cast<std::ptrdiff_t>(frames) + shift);
        if (first - shift < 0 || last <= first) return;
        for (std::ptrdiff_t f = first; f < last; ++f) {
            const auto p = static_cast<std::size_t>(2 * f);
            const auto r = static_cast<std::size_t>(2 * (f - shift));
            if (played[p] != reference[r] || played[p + 1] != reference[r + 1])
                ++figures.differingFrames;
        }
        figures.comparedFrames = static_cast<std::size_t>(last - first);
        return;
    }
}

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

// The tone's phase at the start of each 5 ms window from `first` (against `nominal`),
// followed from window to window within each run of windows between markers only: across
// a marker's 60 ms a tone 1000 ppm off its nominal frequency turns by more than a cycle
// against it.
struct TonePhases {
    double nominal = 0;
    std::vector<double> phase;                              // per window
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // [from, to) of windows
};

TonePhases phasesBetweenMarkers(const Samples& s, int channel, std::size_t first,
                                std::size_t windows, double nominal,
                                const std::vector<bool>& nearMarker) {
    TonePhases tone{nominal, std::vector<double>(windows, 0.0), {}};
    constexpr double kWindowSeconds = static_cast<double>(test::kSeamWindow) / kRate;
    for (std::size_t k = 0; k < windows;) {
        if (nearMarker[k]) {
            ++k;
            continue;
        }
        const std::size_t from = k;
        for (; k < windows && !nearMarker[k]; ++k) {
            const double phase =
                test::fitSine(s, channel, first + k * test::kSeamWindow, test::kSeamWindow, nominal)
                    .phase;
            if (k == from) {
                tone.phase[k] = phase;
                continue;
            }
            // Against the nominal frequency's advance since the last window.
            const double predicted = tone.phase[k - 1] + 2 * M_PI * nominal * kWindowSeconds;
            tone.phase[k] = predicted + std::remainder(phase - predicted, 2 * M_PI);
        }
        tone.runs.emplace_back(from, k);
    }
    return tone;
}

// The tone's frequency over the windows between markers: the slope that fits the phase of
// every run, each at a phase of its own.
double toneHz(const TonePhases& tone) {
    constexpr double kWindowSeconds = static_cast<double>(test::kSeamWindow) / kRate;
    double tt = 0, tp = 0;
    for (const auto& [from, to] : tone.runs) {
        if (to - from < 2) continue;
        const auto n = static_cast<double>(to - from);
        double meanT = 0, meanP = 0;
        for (std::size_t k = from; k < to; ++k) {
            meanT += static_cast<double>(k) * kWindowSeconds / n;
            meanP += tone.phase[k] / n;
        }
        for (std::size_t k = from; k < to; ++k) {
            const double t = static_cast<double>(k) * kWindowSeconds - meanT;
            tt += t * t;
            tp += t * (tone.phase[k] - meanP);
        }
    }
    return tt > 0 ? tp / tt / (2 * M_PI) : tone.nominal;
}

// The residue of every window between markers (in dB of the tone there), at the tone's
// frequency there: how its phase moves over up to 4 windows either side within its run,
// so that it follows a rate that changes slowly (a steer) but not a seam. Windows near a
// marker get none (-300).
std::vector<double> residuesBetweenMarkers(const Samples& s, int channel, std::size_t first,
                                           const TonePhases& tone, double hz) {
    constexpr double kWindowSeconds = static_cast<double>(test::kSeamWindow) / kRate;
    std::vector<double> residue(tone.phase.size(), -300.0);
    for (const auto& [from, to] : tone.runs) {
        for (std::size_t k = from; k < to; ++k) {
            const std::size_t lo = std::max(from, k >= 4 ? k - 4 : 0);
            const std::size_t hi = std::min(to - 1, k + 4);
            const double local =
                hi - lo >= 2 ? (tone.phase[hi] - tone.phase[lo]) /
                                   (2 * M_PI * static_cast<double>(hi - lo) * kWindowSeconds)
                             : hz;
            residue[k] =
                test::fitSine(s, channel, first + k * test::kSeamWindow, test::kSeamWindow, local)
                    .residueDb();
        }
    }
    return residue;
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

    sound::PulseSoundLibrary library;
    CapturedInput sound(library);
    TClassMainForm_25F1510 scheme(sound);
    scheme.start();
    QCoreApplication::processEvents();
    THIComboBox& devices = scheme.recordingPanel().deviceList();
    const int device = devices.widget().findText(QString::fromStdString(source.name()));
    EXPECT_GE(device, 0) << "the pipe source is not listed";
    if (device < 0) return figures;
    devices.selectForTest(device);
    THIComboBox& inputs = scheme.recordingPanel().inputList();
    EXPECT_GE(inputs.widget().count(), 1);
    if (inputs.widget().count() < 1) return figures;
    inputs.selectForTest(0);
    const Clock::time_point picked = Clock::now();
    card.judgeLatenessFrom(picked);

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
            // The new stream's first half second may find it dry (a sanitized build is slow
            // to begin): from then on it must not be. The distance is measured from the
            // first marker played later than that, after what such a start places anew.
            std::uint64_t underflows = library.playbackUnderflows();
            bool underflowsCounted = false;
            test::Recording recording(
                {"--monitor-stream=" + std::to_string(*stream)},
                static_cast<unsigned>(
                    std::chrono::duration_cast<std::chrono::seconds>(kSettleTime + kJudged + 20s)
                        .count()));
            if (!recording.started()) return;
            const auto needed = static_cast<std::size_t>(
                std::chrono::duration<double>(kSettleTime + kJudged + 1s).count() * kRate);
            // A run the machine starves ends there: it is run again.
            const auto starved = [&] {
                if (!underflowsCounted && recording.frames() >= kRate / 2) {
                    underflows = library.playbackUnderflows();
                    underflowsCounted = true;
                }
                return library.playbackUnderflows() > underflows ||
                       card.worstLateMs() > kWriterLateMs || card.droppedChunks() > 0;
            };
            test::waitUntil([&] { return recording.frames() >= needed || starved(); },
                            kSettleTime + kJudged + 10s);
            output = recording.samples();
            firstFrameAt = recording.playedAt(0);
            figures.underflows = library.playbackUnderflows() - underflows;
        },
        std::chrono::duration_cast<std::chrono::seconds>(kSettleTime + kJudged + 30s));
    EXPECT_TRUE(stream) << "the program's playback stream is not on the server";
    EXPECT_FALSE(card.failed()) << "the writer could not feed the FIFO";
    figures.writerLateMs = card.worstLateMs();
    figures.droppedChunks = card.droppedChunks();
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
    // The target is where the settle left the distance, at the first read (the first frame
    // played after the pick's silence). Until the clock match steers, 3 s and more later,
    // the distance moves by the clocks' difference: the first marker's, up to 2.5 s later,
    // is taken back by that much.
    const auto sounding = std::find_if(output.begin(), output.end(), [](std::int16_t sample) {
        return std::abs(static_cast<double>(sample)) > kAmplitude / 4;
    });
    const Clock::time_point firstRead =
        frameAt(static_cast<std::size_t>(sounding - output.begin()) / 2);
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
            target =
                *distance -
                ppm * 1e-6 * std::chrono::duration<double, std::milli>(played - firstRead).count();
            figures.distanceMs = *target;
        }
        if (f >= judgedFrom && f < judgedTo) {
            ++figures.markers;
            if (std::abs(*distance - *target) > std::abs(figures.worstOffMs))
                figures.worstOffMs = *distance - *target;
        }
    }

    // One clock: the frames as kavo-translate makes them from what the program was handed.
    if (ppm == 0.0) {
        const Samples input = sound.frames();
        EXPECT_FALSE(input.empty()) << "the program was handed no frames";
        const Samples reference = translated(input);
        EXPECT_TRUE(input.empty() || !reference.empty()) << "kavo-translate did not run";
        compareBitForBit(output, reference, judgedFrom, judgedTo, found, figures);
    }

    // Seams and rates over the judged span, the markers left out with the processor's
    // blocks that hold them: a block translated with a gap in it rings from its start to
    // its end, and the capture's blocks fall anywhere against the writer's frames. So from
    // a block and 10 ms before a marker to 30 ms after it.
    if (judgedTo <= judgedFrom + 4 * test::kSeamWindow) return figures;
    // The tone's frequency at a window is measured from up to 4 windows either side: it is
    // followed from 4 windows before the span, so that the span's first windows have
    // neighbours on both sides too, and only the span's windows are judged.
    const std::size_t lead = judgedFrom >= 4 * test::kSeamWindow ? 4 : 0;
    const std::size_t analysedFrom = judgedFrom - lead * test::kSeamWindow;
    const std::size_t windows = (judgedTo - analysedFrom) / test::kSeamWindow;
    std::vector<bool> nearMarker(windows, false);
    for (const std::size_t f : real) {
        const auto lo =
            static_cast<std::int64_t>(f) - 2048 - 2 * static_cast<std::int64_t>(test::kSeamWindow);
        const auto hi =
            static_cast<std::int64_t>(f + kMarkerFrames) + static_cast<std::int64_t>(kRate * 0.03);
        for (std::size_t k = 0; k < windows; ++k) {
            const auto start = static_cast<std::int64_t>(analysedFrom + k * test::kSeamWindow);
            if (start + static_cast<std::int64_t>(test::kSeamWindow) > lo && start < hi)
                nearMarker[k] = true;
        }
    }
    const double nominal[2] = {kVoiceBin * kRate / 2048, kCarrierBin * kRate / 2048};
    for (const int channel : {0, 1}) {
        const TonePhases tone = phasesBetweenMarkers(output, channel, analysedFrom, windows,
                                                     nominal[channel], nearMarker);
        const double hz = toneHz(tone);
        figures.playedPpm[channel] = (hz / nominal[channel] - 1.0) * 1e6;
        const std::vector<double> residues =
            residuesBetweenMarkers(output, channel, analysedFrom, tone, hz);
        for (std::size_t k = lead; k < residues.size(); ++k) {
            figures.worstResidueDb[channel] =
                std::max(figures.worstResidueDb[channel], residues[k]);
            if (residues[k] <= -50.0) continue;
            if (figures.seams[channel]++ == 0)
                figures.firstSeamS[channel] =
                    std::chrono::duration<double>(frameAt(analysedFrom + k * test::kSeamWindow) -
                                                  picked)
                        .count();
        }
    }
    return figures;
}

// Whether the run shows what the case asks: no seam, the card's rate, the distance held;
// on one clock, the frames kavo-translate makes.
bool clean(const Figures& f, double ppm) {
    const bool exact = ppm != 0.0 || (f.comparedFrames >= static_cast<std::size_t>(kRate * 29) &&
                                      f.differingFrames == 0);
    return f.markers >= 14 && f.seams[0] == 0 && f.seams[1] == 0 && f.ghosts == 0 &&
           std::abs(f.playedPpm[0] - ppm) <= 20.0 && std::abs(f.playedPpm[1] - ppm) <= 20.0 &&
           std::abs(f.worstOffMs) <= 2.0 && exact;
}

TEST_P(TwoClocks, PlaysCleanAtTheCardsRateAndHoldsTheDistance) {
    const double ppm = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (ppm != 1000.0) GTEST_SKIP() << "one case in a sanitized build";
#endif
    if (KAVO_TEST_TIME_SCALE > 1)
        GTEST_SKIP() << "audio that must flow in real time is not judged under an emulator";
    // A busy machine stalls the program or the writer now and then, each run elsewhere: a
    // run that is not clean runs again, and the last one the machine did not starve is
    // judged. A fault of the program shows in every run.
    Figures f;
    std::optional<Figures> judged;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        f = measure(ppm);
        ASSERT_FALSE(HasFailure());
        std::printf(
            "%+6.0f ppm: seams %zu left, %zu right (worst residue %.1f, %.1f dB); played "
            "%+.1f ppm left, %+.1f ppm right; distance %.2f ms, at most %+.2f ms off over "
            "%zu markers; %zu ghosts; recorded %.1f s from %.0f ms after the pick; first seams "
            "at %.3f, %.3f s\n",
            ppm, f.seams[0], f.seams[1], f.worstResidueDb[0], f.worstResidueDb[1], f.playedPpm[0],
            f.playedPpm[1], f.distanceMs, f.worstOffMs, f.markers, f.ghosts, f.recordedSeconds,
            f.recordedAfterMs, f.firstSeamS[0], f.firstSeamS[1]);
        if (ppm == 0.0)
            std::printf("%+6.0f ppm: %zu of %zu frames differ from kavo-translate's\n", ppm,
                        f.differingFrames, f.comparedFrames);
        if (f.starved())
            std::printf(
                "%+6.0f ppm: the machine starved the audio (%llu playback underflows, the "
                "writer up to %.1f ms late, %llu chunks not read in time)\n",
                ppm, static_cast<unsigned long long>(f.underflows), f.writerLateMs,
                static_cast<unsigned long long>(f.droppedChunks));
        std::fflush(stdout);
        if (clean(f, ppm)) {
            judged = f;
            break;
        }
        if (!f.starved()) judged = f;
    }
    // Only a machine that starved every run leaves nothing to judge of the clocks.
    if (!judged) GTEST_SKIP() << "the machine starved the audio in all " << kAttempts << " runs";
    f = *judged;
    EXPECT_GE(f.markers, 14u) << "a marker every 2 s for 30 s";
    EXPECT_EQ(f.seams[0], 0u);
    EXPECT_EQ(f.seams[1], 0u);
    EXPECT_EQ(f.ghosts, 0u);
    EXPECT_NEAR(f.playedPpm[0], ppm, 20.0);
    EXPECT_NEAR(f.playedPpm[1], ppm, 20.0);
    EXPECT_LE(std::abs(f.worstOffMs), 2.0);
    if (ppm == 0.0) {
        EXPECT_GE(f.comparedFrames, static_cast<std::size_t>(kRate * 29))
            << "no stretch of the output matched kavo-translate's";
        EXPECT_EQ(f.differingFrames, 0u);
    }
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
