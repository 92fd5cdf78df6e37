#pragma once
// Runs a whole recording through the scheme so that output frame k is the frame
// that live playback pairs with input frame k, and the output has as many frames as
// the input.
//
// The processor writes its output into its rings a granule at a time (the block
// translator a block of 2048 frames, the overlapped one a hop of 512), each one entry
// past where the previous one ended; the output that answers input frame k lands in
// ring entry k + delay + 1, counted from the reset (the scheme's delay(): 0 for the
// block translator, 1536 for the overlapped one). Playback starts reading at entry 0.
// The frames played from entries 0 .. delay therefore belong to no input frame and are
// dropped, so the delay does not show in the output. A frame can be played once its
// granule is complete; at the end silence is captured until the last input frame's
// answer is complete, and the frames that answer that silence are not played.
// Input is handed over in parts small enough that the rings (8192 entries) never
// overwrite an entry before it has been played. One thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "translate/sample_bytes.h"
#include "translate/translation_scheme.h"

namespace kavo::translate {

class FrameAligner {
  public:
    // Input frames per push: with up to 2047 frames of a part-block waiting, at most
    // 6143 entries are written in one push, all of them played before the next.
    static constexpr std::size_t kMaxPushFrames = 4096;

    explicit FrameAligner(TranslationScheme& scheme);

    // Hands over whole input frames (at most kMaxPushFrames) and returns the output
    // frames they complete, in order. The result stays valid until the next call.
    std::span<const std::uint8_t> push(std::span<const std::uint8_t> frames);
    // Completes the last part-block and returns the output frames still owed.
    std::span<const std::uint8_t> finish();

    std::int64_t framesIn() const noexcept { return framesIn_; }
    std::int64_t framesOut() const noexcept { return framesOut_; }

  private:
    std::span<const std::uint8_t> playUpTo(std::int64_t frames);

    TranslationScheme& scheme_;
    const std::int64_t granule_;
    const std::int64_t delay_;
    std::int64_t dropped_ = 0;  // of the delay's frames
    std::int64_t framesIn_ = 0;
    std::int64_t framesOut_ = 0;
    std::vector<std::uint8_t> played_;
};

}  // namespace kavo::translate
