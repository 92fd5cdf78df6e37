#include "platform/sound/playback_settle.h"

#include <algorithm>

namespace kavo::sound {

namespace {

using Clock = PlaybackSettle::Clock;

Clock::duration framesTime(std::uint64_t frames, std::uint32_t rate) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(static_cast<std::int64_t>(frames * 1'000'000'000 / rate)));
}

}  // namespace

void PlaybackSettle::captureStarting() noexcept {
    handed_.store(0, kRelaxed);
    // Release: a recording thread that sees the new start sees the count at zero.
    start_.fetch_add(1, std::memory_order_release);
}

void PlaybackSettle::captureAbandoned() noexcept {
    abandoned_.store(start_.load(kRelaxed), std::memory_order_release);
}

void PlaybackSettle::handedOn(std::uint64_t frames, std::uint32_t rate,
                              Clock::time_point now) noexcept {
    if (rate == 0) return;
    const std::uint32_t start = start_.load(std::memory_order_acquire);
    const std::uint64_t before = handed_.fetch_add(frames, kRelaxed);
    const std::uint64_t after = before + frames;
    if (before >= kAnchorBlocks * kBlockFrames) return;
    if (before == 0) latest_.store(Clock::time_point::min().time_since_epoch().count(), kRelaxed);
    for (std::uint64_t block = before / kBlockFrames + 1;
         block <= after / kBlockFrames && block <= kAnchorBlocks; ++block) {
        // When block 1 would have come had it come as late as this one.
        const Clock::rep asFirst =
            (now - framesTime((block - 1) * kBlockFrames, rate)).time_since_epoch().count();
        const Clock::rep latest = std::max(latest_.load(kRelaxed), asFirst);
        latest_.store(latest, kRelaxed);
        if (block == kAnchorBlocks) {
            anchor_.store(latest, kRelaxed);
            anchored_.store(start, std::memory_order_release);
        }
    }
}

PlaybackSettle::Step PlaybackSettle::next(std::uint64_t frames, std::uint32_t rate,
                                          Clock::time_point now) noexcept {
    const std::uint32_t start = start_.load(std::memory_order_acquire);
    if (start == settled_) return {};
    if (abandoned_.load(std::memory_order_acquire) == start || rate == 0) {
        settled_ = start;
        return {};
    }
    if (anchored_.load(std::memory_order_acquire) != start) return {frames, 0};
    if (settling_ != start) {
        // Captured frame 1 is due to be read kDistance after the anchor; the first read
        // of this request reads frame 1 unless silence comes first or frames are dropped.
        settling_ = start;
        const Clock::time_point due = Clock::time_point(Clock::duration(anchor_.load(kRelaxed))) +
                                      std::chrono::duration_cast<Clock::duration>(kDistance);
        const auto framesUntil = [rate](Clock::duration d) {
            return static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() * rate /
                1'000'000'000);
        };
        // Read number 0 comes before frame 1.
        silenceLeft_ = due > now ? framesUntil(due - now) : 0;
        dropLeft_ = due > now ? 0 : framesUntil(now - due) + 1;
        if (silenceLeft_ > 0) --silenceLeft_;
    }
    Step step;
    step.silent = std::min(frames, silenceLeft_);
    silenceLeft_ -= step.silent;
    if (step.silent < frames) {
        step.dropped = dropLeft_;
        dropLeft_ = 0;
        settled_ = start;
    }
    return step;
}

}  // namespace kavo::sound
