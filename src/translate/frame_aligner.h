#pragma once
// Runs a whole recording through the scheme so that output frame k is the frame
// that live playback pairs with input frame k, and the output has as many frames as
// the input.
//
// The processor writes the block of input frames 2048 b ... 2048 b + 2047 into its
// rings one entry past where the previous block ended, so input frame k lands in
// ring entry k + 1, counted from the reset; playback starts reading at entry 0. The
// one frame played from entry 0 therefore belongs to no input frame and is dropped.
// A frame can be played once its block is complete; the last part-block is filled
// up with silence to complete it, and the frames of that silence are not played.
// Input is handed over in parts small enough that the rings (four blocks) never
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
    // three blocks complete in one push, so at most three blocks wait to be played.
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
    std::int64_t framesIn_ = 0;
    std::int64_t framesOut_ = 0;
    std::vector<std::uint8_t> played_;
};

}  // namespace kavo::translate
