#pragma once
// The capture side that both translators share: a captured buffer's frames collected
// into one array of doubles per channel, in runs of a fixed length, with the peak of
// each channel tracked for the meters; and the four meter events raised at the end of
// a buffer. Capture thread; nothing here allocates.
//
// A buffer is a stream of frames (left, right: 16-bit signed little-endian), read from
// its current position, size / 4 frames; what the reads deliver short of that (a
// stream not at its start) counts as silence.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/hand_over_batch.h"
#include "core/memory_stream.h"
#include "core/points.h"
#include "dsp/frame_split.h"

namespace kavo {

// Meter colours (Windows RGB, red in the lowest byte).
inline constexpr std::int32_t kMeterYellow = 65535;  // peak up to 21900
inline constexpr std::int32_t kMeterGreen = 32768;   // up to 31000
inline constexpr std::int32_t kMeterRed = 255;       // above

// Colour for a peak: red above 31000, green above 21900, else yellow.
constexpr std::int32_t peakColour(std::int32_t peak) noexcept {
    return peak > 31000 ? kMeterRed : peak > 21900 ? kMeterGreen : kMeterYellow;
}

// Reads every frame of `stream` into left[fill ...] and right[fill ...]; each time the
// arrays hold `length` frames, calls full() and starts again at 0. Returns the fill at
// the end and raises the peaks (0 .. 32767 on entry) to the largest magnitudes read.
template <class Full>
std::int32_t collectFrames(MemoryStream& stream, double* left, double* right, std::int32_t fill,
                           std::int32_t length, std::int16_t& leftPeak, std::int16_t& rightPeak,
                           Full&& full) noexcept {
    std::size_t frames = stream.size() / 4;
    constexpr std::size_t kChunkFrames = 256;
    std::int16_t samples[kChunkFrames * 2];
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
        // In runs that end where the arrays are full.
        for (std::size_t done = 0; done < chunk;) {
            const std::size_t run = std::min(chunk - done, static_cast<std::size_t>(length - fill));
            splitFrames(samples + 2 * done, run, left + fill, right + fill, leftPeak, rightPeak);
            done += run;
            fill += static_cast<std::int32_t>(run);
            if (fill >= length) {
                full();
                fill = 0;
            }
        }
        frames -= chunk;
    }
    return fill;
}

// The four meter events in their order: left colour, left peak, right colour, right
// peak. Where the meters hand their updates to another thread and wait, the four travel
// together: one wake-up of that thread per buffer, all four applied before the end.
inline void raiseMeters(Event& leftColor, Event& leftPeak, Event& rightColor, Event& rightPeak,
                        std::int16_t left, std::int16_t right) {
    const HandOverBatch meters;
    leftColor.raise(peakColour(left));
    leftPeak.raise(std::int32_t{left});
    rightColor.raise(peakColour(right));
    rightPeak.raise(std::int32_t{right});
}

}  // namespace kavo
