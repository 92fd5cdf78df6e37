#pragma once
// The ratio at which the playback reads the program's output when the capture and the
// output run on two clocks, steered so that the distance PlaybackSettle set after a
// start (capture to playback read) holds.
//
// Both sides are measured against the machine's clock over segments of kSegment: the
// capture by when its frames are handed on, the playback by when its requests come and
// how many frames they take. Either comes late by varying amounts (the server's pieces,
// the scheduler), never early, so each segment keeps its earliest: the recording thread
// publishes the capture's, the playback thread pairs it with its own. Their difference
// is the distance the reads would have without resampling, a straight line whose slope
// is the clocks' difference: fitted over the last kWindowSegments (32 s), it tells the
// ratio to a few ppm and the distance now without the jitter, and says how far either may
// be off. The target is the distance the settle left: the line at the first read, known
// better with every segment until the first steer (or the window is full).
//
// While the distance stays within kDeadBand of its target the ratio is exactly 1 and the
// resampler passes frames through: one clock stays exact. It steers only once the
// distance is out of the band by more than kSure times what the measure may be off by
// (more so from few segments), from kTargetSegments on; then the ratio is the clocks'
// ratio and a steer that brings the distance back to the band's edge within kSteerTime,
// moved at most kSlewPerSecond (a carrier's frequency changes gently: no seam), and it
// stays steered until the next start. Within the band nothing is steered: the rate played
// is the capture's (a steer to the band's middle would play the 1 ms a 100 ppm card
// drifted before it engaged 30 ppm fast for half a minute). A ratio found, from kFirmSegments on,
// beyond 1 +- (kRange + kRangeMargin) by as much is counted once per start in beyondRange(), and
// the ratio goes back to 1: the program goes on as without a clock match.
//
// A step in the distance of more than kBreak (a capture that lost frames while the
// machine held its server back) would bend the line: the measure begins anew from it,
// the ratio and the target held, and the steer brings the distance back into the band.
// Before the distance is judged, a segment more than kEarlyBreak from the one before (the
// capture's pieces coming later once its server settled after the start) begins the line
// anew too, and the target is where the new line puts the first read: a few segments
// fitted across such a step would make a clocks' difference of thousands of ppm out of it.
//
// A start begins everything anew: every capture start (captureStarting) and every
// playback made anew (playbackMadeAnew). The playback thread learns of it from next(),
// whose `restart` tells it to reset its resampler.
//
// Threads: captureStarting on the window thread while no recording callback runs;
// playbackMadeAnew on any thread; handedOn on the recording thread; next on the
// playback thread; beyondRange and newlyBeyondRange on any. They share atomics only.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace kavo::sound {

class ClockMatch {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSegment{500};
    static constexpr std::size_t kWindowSegments = 64;
    // Segments before the distance is judged at all (3 s).
    static constexpr std::size_t kTargetSegments = 6;
    // Segments before the clocks' ratio is judged against the range (8 s).
    static constexpr std::size_t kFirmSegments = 16;
    // A measure is trusted beyond this many of its standard errors.
    static constexpr double kSure = 1.5;
    static constexpr double kDeadBand = 1e-3;          // s
    static constexpr double kRange = 1000e-6;          // the clocks' ratios followed: 1 +- this
    static constexpr double kRangeMargin = 100e-6;     // what the measure may be off by there
    static constexpr double kSteerTime = 2.5;          // s
    static constexpr double kSteerLimit = 1000e-6;     // the steer's share of the ratio, at most
    static constexpr double kSlewPerSecond = 1000e-6;  // the ratio's change per second of output
    static constexpr double kBreak = 4e-3;             // s
    static constexpr double kEarlyBreak = 2e-3;        // s

    // What the playback does with a request: read at `ratio` input frames per output
    // frame; when `restart`, first go back to passing frames through.
    struct Step {
        double ratio = 1.0;
        bool restart = false;
    };

    void captureStarting() noexcept;
    void playbackMadeAnew() noexcept;
    // The recording callback has taken `frames` more frames (at `rate`) at `now`.
    void handedOn(std::uint64_t frames, std::uint32_t rate, Clock::time_point now) noexcept;
    // A request for `frames` output frames (at `rate`) at `now`; `reading` when the whole
    // request is read from the program's output (the settle holds nothing back).
    Step next(std::uint64_t frames, std::uint32_t rate, Clock::time_point now,
              bool reading) noexcept;
    // How many starts found the clocks beyond the range.
    std::uint32_t beyondRange() const noexcept { return beyond_.load(kRelaxed); }
    // True once for every time beyondRange() has grown since it last said so: the start
    // that found the clocks beyond the range is told once.
    bool newlyBeyondRange() noexcept;

  private:
    static constexpr auto kRelaxed = std::memory_order_relaxed;
    void beginAnew() noexcept;
    bool pairSegments(std::int64_t before) noexcept;
    void fitLine() noexcept;

    // Shared.
    std::atomic<std::uint32_t> start_{0};      // capture starts so far (window thread)
    std::atomic<std::uint32_t> playbacks_{0};  // playbacks made anew so far
    std::atomic<std::uint32_t> beyond_{0};
    std::atomic<std::uint32_t> toldBeyond_{0};
    // Recording thread: the start it measures, from when (ns of Clock), what it has
    // handed on since, the segment it is in and that segment's earliest offset.
    // (~0: none yet.)
    std::atomic<std::uint32_t> epochStart_{~std::uint32_t{0}};
    std::atomic<Clock::rep> epoch_{0};
    std::atomic<std::uint32_t> recordingStart_{~std::uint32_t{0}};
    std::atomic<std::uint64_t> handed_{0};
    std::atomic<std::int64_t> captureSegment_{-1};
    std::atomic<double> captureEarliest_{0};
    // Each closed segment's earliest capture offset, in slot segment % kWindowSegments:
    // the start's low 16 bits, the segment's low 16 bits, the offset as a float (s).
    std::array<std::atomic<std::uint64_t>, kWindowSegments> captureSegments_{};

    // Playback thread only.
    std::uint32_t seenStart_ = 0;
    std::uint32_t seenPlaybacks_ = 0;
    bool measuring_ = false;
    double firstRead_ = 0;  // s since the epoch
    double written_ = 0;    // output frames since measuring began
    double read_ = 0;       // input frames read since then
    std::int64_t playbackSegment_ = -1;
    double playbackEarliest_ = 0;
    std::array<double, kWindowSegments> playbackSegments_{};
    std::array<std::int64_t, kWindowSegments> playbackSegmentOf_{};
    std::int64_t nextToPair_ = 0;
    // The line through the distances without resampling: (time, distance) per segment.
    std::array<double, kWindowSegments> sampleTime_{};
    std::array<double, kWindowSegments> sampleDistance_{};
    std::size_t samples_ = 0;
    double meanTime_ = 0, meanDistance_ = 0, slope_ = 0;
    double spread_ = 1.0;      // s: the distances' scatter about the line
    double timeSpread_ = 0.0;  // s^2: the samples' times' squared distances from their mean
    double target_ = 0;
    bool broken_ = false;  // the line begun anew at a step, the target held
    bool engaged_ = false;
    bool outOfRange_ = false;
    double ratio_ = 1.0;
};

}  // namespace kavo::sound
