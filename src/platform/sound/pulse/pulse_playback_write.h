#pragma once
// What a playback writes for one write request of the server's, in the server's own
// memory: silence until channelPlay has run; then the silence the playback settle
// holds back, the frames it drops (read and thrown away), and the program's output.
//
// The program's output is read in one place only, readProgramOutput in the .cpp:
// whatever changes the frames between the program and the device (a resampler that
// follows the capture's clock) goes there.
//
// Loop thread of the playback's connection only.

#include <cstddef>
#include <cstdint>

#include "platform/sound/pulse/pulse_channel.h"

namespace kavo::sound {

// Fills `length` bytes (whole frames) at `buffer` for `channel`; returns the bytes to
// write, whole frames, fewer only when the fill callback gave fewer.
std::size_t fillWriteRequest(PulseChannel& channel, std::uint8_t* buffer, std::size_t length);

}  // namespace kavo::sound
