/*
 * Passes 16-bit stereo through a ring until a request asks for a ratio other than 1, then hands
 * the stream to libsamplerate. While passing through, write pulls input into the ring and plays it
 * from kReadAheadFrames behind. At the switch, start replays the ring's history into the
 * converter, which fetches its input through supply: first what the ring still holds, then
 * straight from the pull callback. The ring's front_ stands still from then on, and reset leads
 * back to passing through.
 */
#include "platform/sound/playback_resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kavo::sound {

namespace {

constexpr float kFullScale = 32768.0f;
// The resampler's output is taken this many frames at a time.
constexpr std::size_t kOutputFrames = 256;

// Scales by the same 32768 that supply divides by, so a sample the filter returns unchanged gets
// its old value back. The clamp comes before the cast because converting an out-of-range float is
// undefined: 1.0 scales to 32768 and becomes 32767.
std::int16_t rounded(float sample) {
    const float scaled = std::nearbyint(sample * kFullScale);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

void PlaybackResampler::StateDeleter::operator()(SRC_STATE_tag* state) const noexcept {
    src_delete(state);
}

PlaybackResampler::PlaybackResampler(Pull pull, void* user, Converter converter)
    : pull_(pull),
      user_(user),
      ring_(kRingFrames * kChannels, 0),
      chunk_(kChunkFrames * kChannels, 0),
      input_(kChunkFrames * kChannels, 0.0f),
      output_(std::max(kOutputFrames, kHistoryFrames) * kChannels, 0.0f) {
    static_assert(kHistoryFrames + kReadAheadFrames <= kRingFrames);
    // A power of two divides 2^64, so a frame number that wraps below zero still finds its slot:
    // -128 lands on slot 128.
    static_assert((kRingFrames & (kRingFrames - 1)) == 0);
    int error = 0;
    const int type = converter == Converter::SincFastest  ? SRC_SINC_FASTEST
                     : converter == Converter::SincMedium ? SRC_SINC_MEDIUM_QUALITY
                                                          : SRC_SINC_BEST_QUALITY;
    // libsamplerate keeps `this` for supply, so the object must stay at its address.
    state_.reset(src_callback_new(&PlaybackResampler::supply, type, static_cast<int>(kChannels),
                                  &error, this));
    if (!state_) throw std::runtime_error(std::string("libsamplerate: ") + src_strerror(error));
}

PlaybackResampler::~PlaybackResampler() = default;

// fed_ and the converter's own state are left alone, since start sets both before they are used
// again.
void PlaybackResampler::reset() noexcept {
    resampling_ = false;
    pulled_ = 0;
    front_ = kReadAheadFrames;
    std::fill(ring_.begin(), ring_.end(), std::int16_t{0});
}

// Asks again after a short answer and gives up at the first 0. The missing frames become silence
// but still count in pulled_.
void PlaybackResampler::pullWhole(std::int16_t* out, std::size_t frames) noexcept {
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t got =
            std::min(pull_(out + done * kChannels, frames - done, user_), frames - done);
        if (got == 0) break;
        done += got;
    }
    std::fill(out + done * kChannels, out + frames * kChannels, std::int16_t{0});
    pulled_ += frames;
}

void PlaybackResampler::pullIntoRing(std::size_t frames) noexcept {
    while (frames > 0) {
        const std::size_t at = front_ % kRingFrames;
        // Stops at the ring's end: 10 frames at slot 250 go as 6 there, then 4 at slot 0.
        const std::size_t n = std::min(frames, kRingFrames - at);
        pullWhole(ring_.data() + at * kChannels, n);
        front_ += n;
        frames -= n;
    }
}

void PlaybackResampler::copyFromRing(std::uint64_t from, std::size_t frames,
                                     std::int16_t* out) const noexcept {
    while (frames > 0) {
        const std::size_t at = from % kRingFrames;
        const std::size_t n = std::min(frames, kRingFrames - at);
        std::memcpy(out, ring_.data() + at * kChannels, n * kChannels * sizeof(std::int16_t));
        out += n * kChannels;
        from += n;
        frames -= n;
    }
}

// Called by libsamplerate from within src_callback_read. After a start 182 frames are unfed:
// eleven chunks of 16, one of 6, then fresh input.
long PlaybackResampler::supply(void* self, float** data) {
    auto& me = *static_cast<PlaybackResampler*>(self);
    std::size_t frames = kChunkFrames;
    // (Frames count from a reset, and the history before the first one is silence: the
    // difference holds across zero.)
    if (const std::uint64_t unfed = me.front_ - me.fed_; unfed > 0) {
        // The history, then the frames read ahead while passing through.
        frames = static_cast<std::size_t>(std::min<std::uint64_t>(frames, unfed));
        me.copyFromRing(me.fed_, frames, me.chunk_.data());
        me.fed_ += frames;
    } else {
        me.pullWhole(me.chunk_.data(), frames);
    }
    for (std::size_t i = 0; i < frames * kChannels; ++i)
        me.input_[i] = static_cast<float>(me.chunk_[i]) / kFullScale;
    *data = me.input_.data();
    return static_cast<long>(frames);
}

void PlaybackResampler::start() noexcept {
    // Clears what the filter kept from an earlier run, before any history is fed.
    src_reset(state_.get());
    resampling_ = true;
    // At ratio 1 the resampler's output frame k is its input frame k: the history's
    // outputs are dropped, and the next one is the first frame not yet played.
    fed_ = front_ - kReadAheadFrames - kHistoryFrames;
    for (std::size_t done = 0; done < kHistoryFrames;) {
        const long got = src_callback_read(
            state_.get(), 1.0, static_cast<long>(kHistoryFrames - done), output_.data());
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
}

void PlaybackResampler::write(std::int16_t* out, std::size_t frames, double ratio) noexcept {
    if (!resampling_ && ratio == 1.0) {
        // Read ahead into the ring, play what was read kReadAheadFrames ago.
        while (frames > 0) {
            // At most 202 frames a turn, so that pulling them does not overwrite the 54 still to
            // play.
            const std::size_t n = std::min(frames, kRingFrames - kReadAheadFrames);
            pullIntoRing(n);
            // front_ has already moved by n: a first request of 100 takes it from 54 to 154 and
            // plays frames 0 to 99, of which the first 54 are silence.
            copyFromRing(front_ - kReadAheadFrames - n, n, out);
            out += n * kChannels;
            frames -= n;
        }
        return;
    }
    if (!resampling_) start();
    ratio = std::clamp(ratio, 1.0 - kLargestOffset, 1.0 + kLargestOffset);
    std::size_t done = 0;
    while (done < frames) {
        const long want = static_cast<long>(std::min(frames - done, kOutputFrames));
        // libsamplerate's ratio is output frames per input frame.
        const long got = src_callback_read(state_.get(), 1.0 / ratio, want, output_.data());
        if (got <= 0) break;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) * kChannels; ++i)
            out[done * kChannels + i] = rounded(output_[i]);
        done += static_cast<std::size_t>(got);
    }
    std::fill(out + done * kChannels, out + frames * kChannels, std::int16_t{0});
}

}  // namespace kavo::sound
