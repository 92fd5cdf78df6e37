#include "dsp/processor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/hand_over_batch.h"
#include "core/memory_stream.h"
#include "dsp/bin_moves.h"
#include "dsp/frame_split.h"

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

ThiInlineCode_3D2D170::ThiInlineCode_3D2D170() = default;

void ThiInlineCode_3D2D170::doReset(TData& /*value*/) {
    // Silence at once for the playback side; the capture side zeroes again when it applies
    // the request, in case a block step was writing meanwhile.
    for (auto& v : txRing_) v.store(0.0, kRelaxed);
    for (auto& v : rxRing_) v.store(0.0, kRelaxed);
    txMode_.store(1, kRelaxed);
    rxMode_.store(0, kRelaxed);
    duplex_.store(0, kRelaxed);
    outChannel_.store(1, kRelaxed);
    captureResetRequests_.fetch_add(1, kRelaxed);
    playbackResetRequests_.fetch_add(1, kRelaxed);
}

void ThiInlineCode_3D2D170::applyCaptureReset() noexcept {
    const std::uint32_t requested = captureResetRequests_.load(kRelaxed);
    if (requested == captureResetsApplied_) return;
    captureResetsApplied_ = requested;
    leftBlock_.fill(0.0);
    rightBlock_.fill(0.0);
    work_.fill(0.0);
    blockFill_.store(0, kRelaxed);
    ringWrite_.store(0, kRelaxed);
    fftLength_ = kBlockLength;
    fftInverse_ = 0;
    for (auto& v : txRing_) v.store(0.0, kRelaxed);
    for (auto& v : rxRing_) v.store(0.0, kRelaxed);
}

void ThiInlineCode_3D2D170::doBuffer(TData& value) {
    applyCaptureReset();

    // The settings fall back to their own defaults; the operation's value is the buffer
    // and must stay on it for the buffer input below.
    TData none;
    txMode_.store(TxMode.readInt(none, 7), kRelaxed);
    rxMode_.store(RxMode.readInt(none, 7), kRelaxed);
    duplex_.store(Duplex.readInt(none, 0), kRelaxed);
    outChannel_.store(OutChannel.readInt(none, 1), kRelaxed);

    std::int16_t leftPeak = 0;
    std::int16_t rightPeak = 0;
    const TData buffer = Buffer.readData(value);
    MemoryStream* stream = buffer.toStream();
    if (!stream) return;
    readFrames(*stream, leftPeak, rightPeak);

    // Where the meters hand their updates to another thread and wait, the four travel
    // together: one wake-up of that thread per buffer, all four applied before the end.
    const HandOverBatch meters;
    onLeftColor.raise(peakColour(leftPeak));
    onLeftPeak.raise(std::int32_t{leftPeak});
    onRightColor.raise(peakColour(rightPeak));
    onRightPeak.raise(std::int32_t{rightPeak});
}

void ThiInlineCode_3D2D170::readFrames(MemoryStream& stream, std::int16_t& leftPeak,
                                       std::int16_t& rightPeak) noexcept {
    // The frame count comes from the size alone; what the reads deliver short of it
    // (a stream not at its start) counts as silence.
    std::size_t frames = stream.size() / 4;
    constexpr std::size_t kChunkFrames = 256;
    std::int16_t samples[kChunkFrames * 2];
    std::int32_t fill = blockFill_.load(kRelaxed);
    while (frames > 0) {
        const std::size_t chunk = std::min(frames, kChunkFrames);
        const std::size_t got = stream.read(samples, chunk * 4);
        if (got < chunk * 4)
            std::memset(reinterpret_cast<std::uint8_t*>(samples) + got, 0, chunk * 4 - got);
        if constexpr (std::endian::native == std::endian::big) {
            // The stream holds little-endian samples.
            for (std::size_t i = 0; i < chunk * 2; ++i) {
                const auto u = static_cast<std::uint16_t>(samples[i]);
                samples[i] =
                    static_cast<std::int16_t>(static_cast<std::uint16_t>((u >> 8) | (u << 8)));
            }
        }
        // In runs that end at the block's end.
        for (std::size_t done = 0; done < chunk;) {
            const std::size_t run =
                std::min(chunk - done, static_cast<std::size_t>(blockLength_ - fill));
            splitFrames(samples + 2 * done, run, leftBlock_.data() + fill,
                        rightBlock_.data() + fill, leftPeak, rightPeak);
            done += run;
            fill += static_cast<std::int32_t>(run);
            if (fill >= blockLength_) {
                blockStep();
                fill = 0;
            }
        }
        frames -= chunk;
    }
    blockFill_.store(fill, kRelaxed);
}

void ThiInlineCode_3D2D170::storeBlock(Ring& ring, std::int32_t first) noexcept {
    // Two runs at most (the block wraps at the ring's end), each stored four entries per
    // step: the stores are atomic, one at a time, so the step keeps the loop's own work
    // small beside them.
    const std::size_t start = ringIndex(first);
    const std::size_t head = std::min<std::size_t>(kBlockLength, kRingLength - start);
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
    run(ring.data() + start, work_.data(), head);
    run(ring.data(), work_.data() + head, kBlockLength - head);
}

void ThiInlineCode_3D2D170::blockStep() noexcept {
    const std::int32_t base = ringWrite_.load(kRelaxed) + 1;

    work_ = leftBlock_;
    fftLength_ = kBlockLength;
    fftInverse_ = 0;
    fft_.run(work_.data(), fftInverse_);
    transmitMove(work_.data(), txMode_.load(kRelaxed));
    fftInverse_ = 1;
    fft_.run(work_.data(), fftInverse_);
    storeBlock(txRing_, base);

    work_ = rightBlock_;
    fftInverse_ = 0;
    fft_.run(work_.data(), fftInverse_);
    receiveMove(work_.data(), rxMode_.load(kRelaxed));
    blockFill_.store(0, kRelaxed);
    fftInverse_ = 1;
    fft_.run(work_.data(), fftInverse_);
    storeBlock(rxRing_, base);

    ringWrite_.store(static_cast<std::int32_t>(ringIndex(base - 1 + kBlockLength)), kRelaxed);
}

void ThiInlineCode_3D2D170::doSample(TData& /*value*/) {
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
    // A receive slot when phase equals outChannel; with outChannel neither 0 nor 1 every
    // slot is a transmit slot. duplex 0 plays both, 1 receive only, 2 transmit only; a
    // muted slot still reads and advances its ring. Only the choice of ring branches:
    // the mute is a mask, so the common path has no jump that changes with duplex.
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
    onSample.raise(value);
}

}  // namespace kavo
