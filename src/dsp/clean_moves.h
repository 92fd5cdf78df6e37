#pragma once
// The moves of the overlapped block translator inside a packed spectrum of 2048 values
// (see real_fft.h for the packing), on the bands and carriers of bin_moves.h.
//
// Unlike the block translator's moves these treat each bin as one complex value:
//   Upper sideband: bin s goes to s + m (transmit) or s - m (receive) with its phase.
//   Lower sideband: bin s goes to m - s as its complex conjugate, so a tone at f comes
//                   out at m * 46.875 Hz - f as one tone (the block translator's lower
//                   move puts the real and imaginary parts one bin apart).
// The voice band is weighted with raised-cosine edges four bins wide, centred on its
// edges: half amplitude at bins 6 and 64 (281.25 Hz and 3000 Hz), full from bin 8 to 62
// (375 Hz to 2906.25 Hz), nothing below bin 5 or above bin 65 (234.375 Hz, 3046.875
// Hz). A hard edge would cut a tone's spectral spread apart and leave products of it
// at the hop rate; these edges are smooth across the spread of the window.
//
// Each hop of the overlapped translator starts H frames after the one before, which
// turns a bin's phase by 2*pi*k*H/2048: a move of D bins must turn the moved value by
// -2*pi*D*t*H/2048 at hop t (the transform's exponent is positive) for the moved bins
// to stay continuous from hop to hop. With H a multiple of 512 that is a whole number
// of quarter turns, given here as hopQuarters = (t * H / 512) mod 4: the quarter turns
// of a one-bin move at that hop. Pure functions on a caller's arrays; any thread.

#include <cstdint>

namespace kavo {

enum class TranslatorPath { Transmit, Receive };

inline constexpr std::int32_t kCleanFirstBin = 5;  // first bin of the weighted voice band
inline constexpr std::int32_t kCleanLastBin = 65;  // last bin of the weighted voice band

// Writes into `to` the weighted voice band of `from` moved for `path` and `mode` and
// turned for the hop; every other value of `to` becomes 0, the terms of 0 Hz and half
// the sample rate included. A mode outside 0 .. 9 moves nothing: the receive path then
// keeps the weighted voice band where it is, the transmit path copies `from` whole.
// `from` and `to` must not overlap.
void cleanMove(const double* from, double* to, TranslatorPath path, std::int32_t mode,
               std::int32_t hopQuarters) noexcept;

}  // namespace kavo
