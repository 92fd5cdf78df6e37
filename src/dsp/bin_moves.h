#pragma once
// The transmit and receive moves inside a packed spectrum of 2048 values (see real_fft.h
// for the packing): the voice band, packed indices 12 .. 129 (bins 6 .. 64, 281.25 Hz
// to 3000 Hz at 96000 Hz), is moved to or fetched from one of five carriers, as an upper
// or a lower sideband. Pure functions on a caller's array; any thread.
//
// Mode index = 2 * band + sideband (0 upper, 1 lower); band 0 .. 4 is a carrier offset
// of m = 533, 608, 667, 699, 427 bins, K = 2m packed indices (24984.375, 28500,
// 31265.625, 32765.625, 20015.625 Hz). Any other mode means no translation.
//   Upper: packed value i goes to i + K, so every bin moves up by m with its phase.
//   Lower: packed value i goes to K - i (K even keeps real parts real and imaginary
//          parts imaginary): destination bin j takes the real part of bin m - j and the
//          imaginary part of bin m - j - 1, the band mirrored about the carrier.

#include <cstdint>

namespace kavo {

inline constexpr std::int32_t kMoveLength = 2048;
inline constexpr std::int32_t kVoiceFirst = 12;  // first packed index of the voice band
inline constexpr std::int32_t kVoiceLast = 129;  // last packed index of the voice band

// K for a mode 0 .. 9, or 0 for any other value.
std::int32_t carrierOffset(std::int32_t mode) noexcept;

// Transmit: copies the voice band to the carrier and zeroes every index from 2 up except
// the destination, so only the moved band leaves (indices 0 and 1 are kept). A mode
// outside 0 .. 9 leaves the spectrum as it is.
void transmitMove(double* work, std::int32_t mode) noexcept;

// Receive: fetches the band at the carrier back to indices 12 .. 129 (nothing for a
// mode outside 0 .. 9), then zeroes 2 .. 11 and 130 .. 2047 whatever the mode.
void receiveMove(double* work, std::int32_t mode) noexcept;

}  // namespace kavo
