#pragma once
// The output side that both translators share: two rings of translated samples (the
// transmit signal from the left input, the received voice from the right input) and the
// pump that hands them to the playback stream one 16-bit slot at a time.
//
// Each call of next() serves one slot, left first: a receive slot when the slot's phase
// (0 left, 1 right) equals outChannel, else a transmit slot; duplex 0 plays both, 1 the
// receive slot only, 2 the transmit slot only, any other value neither. A muted slot
// still reads and advances its ring. A value is rounded to the nearest integer, halves
// to even, and limited to -32767 .. 32767.
//
// Threads:
//   store*, setChoices        the capture thread (one at a time)
//   next                      the playback thread (one at a time)
//   clear, resetChoices,
//   requestPlaybackReset      any other thread (the window thread's reset)
//   accessors                 any thread; each returns one whole value
// Every value two of these threads share is a std::atomic used with relaxed order; no
// call allocates, locks or waits. A playback reset lands at the next frame boundary, so
// that phase 0 stays on the left slot of every frame.

#include <array>
#include <atomic>
#include <cstdint>

namespace kavo {

class OutputPump {
  public:
    static constexpr std::int32_t kRingLength = 8192;

    OutputPump() = default;
    OutputPump(const OutputPump&) = delete;
    OutputPump& operator=(const OutputPump&) = delete;

    // Stores `count` values into the ring's entries from `first` on, modulo its length.
    void storeTransmit(std::int32_t first, const double* values, std::int32_t count) noexcept {
        store(txRing_, first, values, count);
    }
    void storeReceive(std::int32_t first, const double* values, std::int32_t count) noexcept {
        store(rxRing_, first, values, count);
    }
    void setChoices(std::int32_t duplex, std::int32_t outChannel) noexcept {
        duplex_.store(duplex, kRelaxed);
        outChannel_.store(outChannel, kRelaxed);
    }

    // The value of the next slot.
    std::int32_t next() noexcept;
    // A ring value as next() plays it.
    static std::int32_t sampleOf(double value) noexcept;

    // Both rings to silence.
    void clear() noexcept;
    // The choices a reset restores: duplex 0, outChannel 1.
    void resetChoices() noexcept { setChoices(0, 1); }
    // Both read indices back to 0 at the playback side's next frame boundary.
    void requestPlaybackReset() noexcept { playbackResetRequests_.fetch_add(1, kRelaxed); }

    std::int32_t rxRead() const noexcept { return rxRead_.load(kRelaxed); }
    std::int32_t txRead() const noexcept { return txRead_.load(kRelaxed); }
    std::int32_t phase() const noexcept { return phase_.load(kRelaxed); }
    std::int32_t duplex() const noexcept { return duplex_.load(kRelaxed); }
    std::int32_t outChannel() const noexcept { return outChannel_.load(kRelaxed); }
    double txRing(std::int32_t index) const noexcept {
        return txRing_[ringIndex(index)].load(kRelaxed);
    }
    double rxRing(std::int32_t index) const noexcept {
        return rxRing_[ringIndex(index)].load(kRelaxed);
    }

    static std::size_t ringIndex(std::int32_t i) noexcept {
        return static_cast<std::size_t>(i) & (kRingLength - 1);
    }

  private:
    static constexpr auto kRelaxed = std::memory_order_relaxed;
    using Ring = std::array<std::atomic<double>, kRingLength>;

    static void store(Ring& ring, std::int32_t first, const double* values,
                      std::int32_t count) noexcept;

    // Written by the capture thread and the reset, read by the playback thread.
    Ring txRing_{};
    Ring rxRing_{};
    std::atomic<std::int32_t> rxRead_{0};      // playback thread
    std::atomic<std::int32_t> txRead_{0};      // playback thread
    std::atomic<std::int32_t> phase_{0};       // playback thread
    std::atomic<std::int32_t> duplex_{0};      // capture writes, playback reads, reset
    std::atomic<std::int32_t> outChannel_{1};  // capture writes, playback reads, reset
    std::atomic<std::uint32_t> playbackResetRequests_{0};
    std::uint32_t playbackResetsApplied_ = 0;  // playback thread
};

}  // namespace kavo
