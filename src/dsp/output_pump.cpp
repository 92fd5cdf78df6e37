#include "dsp/output_pump.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavo {

namespace {

// Nearest integer, halves to even, limited to -32767 .. 32767 (not -32768). The limits
// are integers, so limiting before rounding gives the same result; the conversion then
// rounds in the current mode, which is round-to-nearest-even (never changed here).
std::int32_t toSample(double x) noexcept {
#if defined(__SSE2__)
    __m128d v = _mm_min_sd(_mm_set_sd(x), _mm_set_sd(32767.0));
    v = _mm_max_sd(v, _mm_set_sd(-32767.0));
    return _mm_cvtsd_si32(v);
#else
    const double limited = std::fmax(-32767.0, std::fmin(32767.0, x));
    return static_cast<std::int32_t>(std::nearbyint(limited));
#endif
}

}  // namespace

std::int32_t OutputPump::sampleOf(double value) noexcept {
    return toSample(value);
}

void OutputPump::store(Ring& ring, std::int32_t first, const double* values,
                       std::int32_t count) noexcept {
    // Two runs at most (the values wrap at the ring's end), each stored four entries per
    // step: the stores are atomic, one at a time, so the step keeps the loop's own work
    // small beside them.
    const std::size_t start = ringIndex(first);
    const auto total = static_cast<std::size_t>(count);
    const std::size_t head = std::min<std::size_t>(total, kRingLength - start);
    const auto run = [](std::atomic<double>* to, const double* from, std::size_t n) {
        std::size_t j = 0;
        for (; j + 4 <= n; j += 4) {
            to[j].store(from[j], kRelaxed);
            to[j + 1].store(from[j + 1], kRelaxed);
            to[j + 2].store(from[j + 2], kRelaxed);
            to[j + 3].store(from[j + 3], kRelaxed);
        }
        for (; j < n; ++j) to[j].store(from[j], kRelaxed);
    };
    run(ring.data() + start, values, head);
    run(ring.data(), values + head, total - head);
}

void OutputPump::clear() noexcept {
    for (auto& v : txRing_) v.store(0.0, kRelaxed);
    for (auto& v : rxRing_) v.store(0.0, kRelaxed);
}

std::int32_t OutputPump::next() noexcept {
    const std::int32_t phase = phase_.load(kRelaxed);
    // A pending reset of the read side lands on a frame boundary (phase 0, the next slot
    // a left one), so that it never moves the left slot.
    const std::uint32_t requested = playbackResetRequests_.load(kRelaxed);
    if (requested != playbackResetsApplied_) [[unlikely]] {
        if (phase == 0) {
            playbackResetsApplied_ = requested;
            rxRead_.store(0, kRelaxed);
            txRead_.store(0, kRelaxed);
        }
    }
    // Only the choice of ring branches: the mute is a mask, so the common path has no
    // jump that changes with duplex.
    const std::int32_t duplex = duplex_.load(kRelaxed);
    std::int32_t value;
    if (phase == outChannel_.load(kRelaxed)) {
        const std::int32_t index = rxRead_.load(kRelaxed);
        value = toSample(rxRing_[static_cast<std::size_t>(index)].load(kRelaxed));
        rxRead_.store((index + 1) & (kRingLength - 1), kRelaxed);
        value &= -static_cast<std::int32_t>(duplex == 0 || duplex == 1);
    } else {
        const std::int32_t index = txRead_.load(kRelaxed);
        value = toSample(txRing_[static_cast<std::size_t>(index)].load(kRelaxed));
        txRead_.store((index + 1) & (kRingLength - 1), kRelaxed);
        value &= -static_cast<std::int32_t>(duplex == 0 || duplex == 2);
    }
    phase_.store(phase ^ 1, kRelaxed);  // only ever 0 or 1
    return value;
}

}  // namespace kavo
