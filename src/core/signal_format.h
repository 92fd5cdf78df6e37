#pragma once
// The live signal's rate and block, shared by the sound layer and the processor.
//
// Every stream runs at kSignalRate frames per second: the carriers sit between 20 and
// 33 kHz, so nothing slower carries them. The processor translates blocks of
// kCapturePeriodFrames frames, and the capture is handed on in periods of the same
// length (21.3 ms), so that each period completes one block and the meters are
// updated once per block.

#include <cstdint>

namespace kavo {

inline constexpr std::uint32_t kSignalRate = 96000;
inline constexpr std::uint32_t kCapturePeriodFrames = 2048;

}  // namespace kavo
