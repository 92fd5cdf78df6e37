#pragma once
// FrameRing: stereo 16-bit frames handed from one thread (the producer: the capture
// thread) to one other (the consumer: the recording's writer), in order, without a
// lock. A push takes a whole run of frames or none of it, so that the producer can count
// what it had to drop and the consumer never sees part of a run.
//
// Threads: push on the producer only, pop on the consumer only, one of each at a time;
// capacity from any thread. The constructor allocates; push and pop allocate nothing,
// take no lock and never wait. The frames are published by the release store of the
// write count and taken back by the release store of the read count.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavo::record {

class FrameRing {
  public:
    static constexpr std::size_t kChannels = 2;

    // `frames`: the capacity, a power of two.
    explicit FrameRing(std::size_t frames)
        : capacity_(frames), samples_(std::make_unique<std::int16_t[]>(frames * kChannels)) {}
    FrameRing(const FrameRing&) = delete;
    FrameRing& operator=(const FrameRing&) = delete;

    std::size_t capacity() const noexcept { return capacity_; }

    // Producer: all `count` frames (interleaved), or none when they do not fit.
    bool push(const std::int16_t* frames, std::size_t count) noexcept {
        const std::uint64_t write = written_.load(std::memory_order_relaxed);
        const std::uint64_t read = read_.load(std::memory_order_acquire);
        if (count > capacity_ - static_cast<std::size_t>(write - read)) return false;
        runs(static_cast<std::size_t>(write), count,
             [&](std::size_t ring, std::size_t from, std::size_t n) {
                 std::copy_n(frames + from * kChannels, n * kChannels,
                             samples_.get() + ring * kChannels);
             });
        written_.store(write + count, std::memory_order_release);
        return true;
    }

    // Consumer: up to `most` frames into `to`; the count taken.
    std::size_t pop(std::int16_t* to, std::size_t most) noexcept {
        const std::uint64_t write = written_.load(std::memory_order_acquire);
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        const std::size_t count = std::min(most, static_cast<std::size_t>(write - read));
        runs(static_cast<std::size_t>(read), count,
             [&](std::size_t ring, std::size_t into, std::size_t n) {
                 std::copy_n(samples_.get() + ring * kChannels, n * kChannels,
                             to + into * kChannels);
             });
        read_.store(read + count, std::memory_order_release);
        return count;
    }

  private:
    // The ring's runs for `count` frames from `at` on (modulo the capacity): at most two,
    // each given to run(ring position, offset into the outside frames, frames).
    template <class Run>
    void runs(std::size_t at, std::size_t count, Run run) const noexcept {
        const std::size_t start = at & (capacity_ - 1);
        const std::size_t head = std::min(count, capacity_ - start);
        run(start, 0, head);
        run(0, head, count - head);
    }

    const std::size_t capacity_;
    const std::unique_ptr<std::int16_t[]> samples_;
    std::atomic<std::uint64_t> written_{0};  // producer stores
    std::atomic<std::uint64_t> read_{0};     // consumer stores
};

}  // namespace kavo::record
