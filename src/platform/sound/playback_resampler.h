#pragma once
// The playback's resampler: plays the program's output at a ratio of input frames per
// output frame that may change before every write request, so that a playback on one
// clock can follow a capture on another. Frames are interleaved 2-channel signed 16-bit.
//
// It pulls its input from a callback, as a write request pulls from the processor, and
// writes exactly the frames a request wants. It always reads kReadAheadFrames ahead of the
// frame it plays, the reach of its filter, so that its reads run the same whether it
// resamples or not: the distance from the capture to the reads does not move when it
// begins (the output comes as much later, 0.56 ms).
//
// After it is made or reset, a request at a ratio of exactly 1 passes the frames through
// unchanged (bit for bit, kReadAheadFrames later). The first request at another ratio
// starts the resampler on the last kHistoryFrames played and the frames read ahead: at
// ratio 1 its sinc filter gives back the input samples themselves, so its output goes on
// from the last frame passed through without a seam. From then on every request is
// resampled, at ratio 1 too, until reset: leaving the resampler would jump by a fraction
// of a frame, a click on a 25 kHz carrier. A reset starts from silence.
//
// The resampler is libsamplerate's medium sinc: spurs 108 dB or more below the carriers
// at ratios 1 +- 1000 ppm, flat to 40 kHz, a ratio that changes smoothly across a request,
// about 14 ms of CPU per second of 96 kHz stereo. Its fastest sinc costs 8 ms, with
// spurs 102 dB down, but loses 0.45 dB at the top of the highest carrier's band (35.77 kHz)
// the moment it begins: a step on a tone there. Its best sinc costs three times as much
// for nothing more that the carriers need.
//
// The constructor allocates everything (and throws std::runtime_error when the resampler
// cannot be made); write and reset allocate nothing and take no lock.
// Threads: write and reset on the playback thread only; make and destroy it while no
// write runs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct SRC_STATE_tag;

namespace kavo::sound {

class PlaybackResampler {
  public:
    static constexpr std::size_t kChannels = 2;
    // The frames kept from passing through, to start the resampler on: more than its
    // filter reaches back.
    static constexpr std::size_t kHistoryFrames = 128;
    // Input is pulled this many frames at a time while resampling.
    static constexpr std::size_t kChunkFrames = 16;
    // How far the reads run ahead of the frame being played: while resampling the filter
    // reaches 46 frames ahead and a chunk is pulled at a time (46 to 62), so passing
    // through reads the middle of that.
    static constexpr std::size_t kReadAheadFrames = 54;
    // The largest difference from kReadAheadFrames while resampling (8 and a fraction of a
    // frame where the ratio changes within a request).
    static constexpr std::size_t kReadAheadSpread = 9;
    // Ratios are held within 1 +- this.
    static constexpr double kLargestOffset = 0.01;

    // Writes up to `frames` frames to `out` and returns how many it wrote; what it does
    // not give is played as silence.
    using Pull = std::size_t (*)(std::int16_t* out, std::size_t frames, void* user);

    // libsamplerate's sinc converters, from the cheapest to the best.
    enum class Converter { SincFastest, SincMedium, SincBest };
    static constexpr Converter kConverter = Converter::SincMedium;

    // Plays through `converter` (the others for measurements only: kReadAheadFrames
    // holds for the medium one).
    PlaybackResampler(Pull pull, void* user, Converter converter = kConverter);
    ~PlaybackResampler();
    PlaybackResampler(const PlaybackResampler&) = delete;
    PlaybackResampler& operator=(const PlaybackResampler&) = delete;

    // The next `frames` frames of the output, at `ratio` input frames per output frame.
    void write(std::int16_t* out, std::size_t frames, double ratio) noexcept;
    // Back to passing frames through, with an empty history (a new start).
    void reset() noexcept;
    bool resampling() const noexcept { return resampling_; }
    // Frames pulled since made or reset.
    std::uint64_t pulled() const noexcept { return pulled_; }

  private:
    struct StateDeleter {
        void operator()(SRC_STATE_tag* state) const noexcept;
    };
    static constexpr std::size_t kRingFrames = 256;  // history and read-ahead, a power of two
    static long supply(void* self, float** data);
    void pullWhole(std::int16_t* out, std::size_t frames) noexcept;
    void pullIntoRing(std::size_t frames) noexcept;
    void copyFromRing(std::uint64_t from, std::size_t frames, std::int16_t* out) const noexcept;
    void start() noexcept;

    Pull pull_;
    void* user_;
    std::unique_ptr<SRC_STATE_tag, StateDeleter> state_;
    // While passing through: the frames read (from the reset, counting the read-ahead
    // silence it starts with), of which the last kReadAheadFrames are still to play and
    // the kHistoryFrames before were played last. Frame f sits at f % kRingFrames.
    std::vector<std::int16_t> ring_;
    std::uint64_t front_ = kReadAheadFrames;
    std::uint64_t fed_ = 0;            // while resampling: the ring's frames given to it
    std::vector<std::int16_t> chunk_;  // what is handed to the resampler next
    std::vector<float> input_;         // the same as the resampler takes it
    std::vector<float> output_;        // what the resampler gives, before rounding
    bool resampling_ = false;
    std::uint64_t pulled_ = 0;
};

}  // namespace kavo::sound
