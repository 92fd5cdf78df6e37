#pragma once
// Captured frames into the processor's blocks: interleaved 16-bit stereo frames (left,
// right, in the host's byte order) become one array of doubles per channel, exactly,
// while the peak magnitude of each channel is tracked for the meters. Any thread, on the
// caller's arrays.

#include <cstddef>
#include <cstdint>

namespace kavo {

// Writes left[i] and right[i] for i < count from frames[2i] and frames[2i + 1], and
// raises each peak (0 .. 32767 on entry) to the largest magnitude of its channel; a
// sample of -32768 counts as 32767, full scale like its positive neighbour.
void splitFrames(const std::int16_t* frames, std::size_t count, double* left, double* right,
                 std::int16_t& leftPeak, std::int16_t& rightPeak) noexcept;

}  // namespace kavo
