#include "platform/sound/playback_settle.h"

#include <algorithm>
#include <cmath>

namespace kavo::sound {

namespace {

using Clock = PlaybackSettle::Clock;

// Whole seconds first, so that the frames of days of capture do not overflow.
Clock::duration framesTime(std::uint64_t frames, std::uint32_t rate) {
    constexpr std::uint64_t kNs = 1'000'000'000;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
        static_cast<std::int64_t>(frames / rate * kNs + frames % rate * kNs / rate)));
}

}  // namespace

void PlaybackSettle::captureStarting() noexcept {
    handed_.store(0, kRelaxed);
    start_.fetch_add(1, kRelaxed);
    beginAnchoring();
}

void PlaybackSettle::captureRestarted() noexcept {
    beginAnchoring();
}

void PlaybackSettle::beginAnchoring() noexcept {
    firstBlock_.store(handed_.load(kRelaxed) / kBlockFrames + 1, kRelaxed);
    latest_.store(Clock::time_point::min().time_since_epoch().count(), kRelaxed);
    // Release: a thread that sees the new anchoring sees its start, its first block and
    // the count.
    anchoring_.fetch_add(1, std::memory_order_release);
}

void PlaybackSettle::captureAbandoned() noexcept {
    abandoned_.store(anchoring_.load(kRelaxed), std::memory_order_release);
}

void PlaybackSettle::playbackRemade() noexcept {
    remade_.fetch_add(1, std::memory_order_release);
}

void PlaybackSettle::handedOn(std::uint64_t frames, std::uint32_t rate,
                              Clock::time_point now) noexcept {
    if (rate == 0) return;
    const std::uint32_t anchoring = anchoring_.load(std::memory_order_acquire);
    const std::uint64_t first = firstBlock_.load(kRelaxed);
    const std::uint64_t last = first + kAnchorBlocks - 1;
    const std::uint64_t before = handed_.fetch_add(frames, kRelaxed);
    const std::uint64_t after = before + frames;
    for (std::uint64_t block = std::max(before / kBlockFrames + 1, first);
         block <= after / kBlockFrames; ++block) {
        // When block 1 would have come had it come as late as this one.
        const Clock::rep asFirst =
            (now - framesTime((block - 1) * kBlockFrames, rate)).time_since_epoch().count();
        if (block <= last) {
            const Clock::rep latest = std::max(latest_.load(kRelaxed), asFirst);
            latest_.store(latest, kRelaxed);
            if (block == last) {
                anchor_.store(latest, kRelaxed);
                anchored_.store(anchoring, std::memory_order_release);
            }
        }
        // The capture's pace: its earliest blocks come earlier as if block 1 had come
        // when it runs fast, later when it runs slow.
        const std::uint64_t k = block - first;
        if (k % kPaceBlocks == 0 || asFirst < earliest_.load(kRelaxed)) {
            earliest_.store(asFirst, kRelaxed);
            earliestBlock_.store(k, kRelaxed);
        }
        if (k % kPaceBlocks != kPaceBlocks - 1) continue;
        if (k < kPaceBlocks) {
            earliestFirst_.store(earliest_.load(kRelaxed), kRelaxed);
            earliestFirstBlock_.store(earliestBlock_.load(kRelaxed), kRelaxed);
            continue;
        }
        const double moved =
            std::chrono::duration<double>(
                Clock::duration(earliest_.load(kRelaxed) - earliestFirst_.load(kRelaxed)))
                .count();
        const double apart = static_cast<double>((earliestBlock_.load(kRelaxed) -
                                                  earliestFirstBlock_.load(kRelaxed)) *
                                                 kBlockFrames) /
                             rate;
        pace_.store(1.0 / (1.0 + moved / apart), kRelaxed);
        paced_.store(anchoring, std::memory_order_release);
    }
}

PlaybackSettle::Step PlaybackSettle::next(std::uint64_t frames, std::uint32_t rate,
                                          Clock::time_point now) noexcept {
    // Acquire: an anchoring seen comes with its start.
    const std::uint32_t anchoring = anchoring_.load(std::memory_order_acquire);
    const std::uint32_t start = start_.load(std::memory_order_acquire);
    const std::uint32_t remade = remade_.load(std::memory_order_acquire);
    if (anchoring != placedAnchoring_ || remade != placedRemade_) {
        if (anchoring == 0 || abandoned_.load(std::memory_order_acquire) == anchoring ||
            rate == 0) {
            // Nothing to place the reads on: they go on as they are.
            placedAnchoring_ = anchoring;
            placedRemade_ = remade;
            settled_ = true;
        } else if (anchored_.load(std::memory_order_acquire) != anchoring) {
            counting_ = false;
            return {frames, 0};
        } else {
            place(start, anchoring, remade, rate, now);
        }
    }
    counting_ = readsStart_ == start;
    Step step;
    if (!settled_) {
        step.silent = std::min(frames, silenceLeft_);
        silenceLeft_ -= step.silent;
        if (step.silent < frames) {
            step.dropped = dropLeft_;
            dropLeft_ = 0;
            settled_ = true;
        }
    }
    return step;
}

void PlaybackSettle::read(std::uint64_t frames) noexcept {
    if (counting_) reads_ += frames;
}

void PlaybackSettle::place(std::uint32_t start, std::uint32_t anchoring, std::uint32_t remade,
                           std::uint32_t rate, Clock::time_point now) noexcept {
    placedAnchoring_ = anchoring;
    placedRemade_ = remade;
    settled_ = false;
    // The anchoring's first block begins after captured frame `first`; its first frame is
    // due to be read kDistance after the anchor's time for it, and read number c reads
    // frame c: the read due now is `target` (read number `first` comes before the block;
    // a smaller number, that many frames before it). The frames between come at the
    // capture's pace.
    const double pace =
        paced_.load(std::memory_order_acquire) == anchoring ? pace_.load(kRelaxed) : 1.0;
    const auto first = static_cast<std::int64_t>((firstBlock_.load(kRelaxed) - 1) * kBlockFrames);
    const Clock::time_point due = Clock::time_point(Clock::duration(anchor_.load(kRelaxed))) +
                                  framesTime(static_cast<std::uint64_t>(first), rate) +
                                  std::chrono::duration_cast<Clock::duration>(kDistance);
    const auto framesUntil = [rate, pace](Clock::duration d) {
        // Whole seconds first, as in framesTime.
        constexpr std::int64_t kNs = 1'000'000'000;
        const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
        const std::int64_t frames = ns / kNs * rate + ns % kNs * rate / kNs;
        return pace == 1.0
                   ? frames
                   : static_cast<std::int64_t>(std::llround(static_cast<double>(frames) * pace));
    };
    const std::int64_t target =
        first + (due > now ? -std::max<std::int64_t>(framesUntil(due - now) - 1, 0)
                           : framesUntil(now - due) + 1);
    std::int64_t placed = target;
    if (readsStart_ != start) {
        // The start's reset put the reads at the rings' start.
        readsStart_ = start;
        reads_ = 0;
    } else {
        // Placed again: never beyond the frames that came in, should the capture be over.
        placed = std::min(placed, static_cast<std::int64_t>(handed_.load(kRelaxed)));
    }
    const std::int64_t ahead = placed - static_cast<std::int64_t>(reads_);
    silenceLeft_ = ahead < 0 ? static_cast<std::uint64_t>(-ahead) : 0;
    dropLeft_ = ahead > 0 ? static_cast<std::uint64_t>(ahead) : 0;
}

}  // namespace kavo::sound
