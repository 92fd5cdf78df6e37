#include "translate/frame_aligner.h"

#include <algorithm>
#include <cassert>

#include "dsp/processor.h"

namespace kavo::translate {

namespace {
constexpr std::int64_t kBlock = ThiInlineCode_3D2D170::kBlockLength;
}

FrameAligner::FrameAligner(TranslationScheme& scheme)
    : scheme_(scheme), played_((kMaxPushFrames + kBlock) * kFrameBytes) {
    // The frame from ring entry 0, ahead of input frame 0.
    std::uint8_t dropped[kFrameBytes];
    scheme_.play(dropped);
}

std::span<const std::uint8_t> FrameAligner::push(std::span<const std::uint8_t> frames) {
    assert(frames.size() % kFrameBytes == 0 && frames.size() <= kMaxPushFrames * kFrameBytes);
    scheme_.capture(frames);
    framesIn_ += static_cast<std::int64_t>(frames.size() / kFrameBytes);
    return playUpTo(framesIn_ / kBlock * kBlock);
}

std::span<const std::uint8_t> FrameAligner::finish() {
    const std::int64_t partial = framesIn_ % kBlock;
    if (partial != 0) {
        const std::vector<std::uint8_t> silence(
            static_cast<std::size_t>(kBlock - partial) * kFrameBytes, 0);
        scheme_.capture(silence);
    }
    return playUpTo(framesIn_);
}

std::span<const std::uint8_t> FrameAligner::playUpTo(std::int64_t frames) {
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(0, frames - framesOut_));
    const std::span<std::uint8_t> out(played_.data(), count * kFrameBytes);
    scheme_.play(out);
    framesOut_ += static_cast<std::int64_t>(count);
    return out;
}

}  // namespace kavo::translate
