#include "translate/frame_aligner.h"

#include <algorithm>
#include <cassert>

namespace kavo::translate {

FrameAligner::FrameAligner(TranslationScheme& scheme)
    : scheme_(scheme),
      granule_(scheme.granule()),
      delay_(scheme.delay()),
      played_((kMaxPushFrames + 2 * static_cast<std::size_t>(granule_) +
               static_cast<std::size_t>(delay_)) *
              kFrameBytes) {
    // The frame from ring entry 0, ahead of input frame 0.
    std::uint8_t dropped[kFrameBytes];
    scheme_.play(dropped);
}

std::span<const std::uint8_t> FrameAligner::push(std::span<const std::uint8_t> frames) {
    assert(frames.size() % kFrameBytes == 0 && frames.size() <= kMaxPushFrames * kFrameBytes);
    scheme_.capture(frames);
    framesIn_ += static_cast<std::int64_t>(frames.size() / kFrameBytes);
    return playUpTo(framesIn_ / granule_ * granule_ - delay_);
}

std::span<const std::uint8_t> FrameAligner::finish() {
    // Silence up to the end of the granule that completes the last input frame's answer.
    const std::int64_t needed = framesIn_ + delay_;
    const std::int64_t captured = (needed + granule_ - 1) / granule_ * granule_;
    if (captured > framesIn_) {
        const std::vector<std::uint8_t> silence(
            static_cast<std::size_t>(captured - framesIn_) * kFrameBytes, 0);
        scheme_.capture(silence);
    }
    return playUpTo(framesIn_);
}

std::span<const std::uint8_t> FrameAligner::playUpTo(std::int64_t frames) {
    // First the frames of the delay, ring entries 1 .. delay, as they become complete.
    if (dropped_ < delay_) {
        const std::int64_t ready = std::clamp<std::int64_t>(frames + delay_, 0, delay_) - dropped_;
        if (ready > 0) {
            scheme_.play(std::span(played_.data(), static_cast<std::size_t>(ready) * kFrameBytes));
            dropped_ += ready;
        }
        if (dropped_ < delay_) return {};
    }
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(0, frames - framesOut_));
    const std::span<std::uint8_t> out(played_.data(), count * kFrameBytes);
    scheme_.play(out);
    framesOut_ += static_cast<std::int64_t>(count);
    return out;
}

}  // namespace kavo::translate
