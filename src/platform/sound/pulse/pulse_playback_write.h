#pragma once
// What a playback writes for one write request of the server's, in the server's own
// memory: silence until channelPlay has run; then the silence the playback settle
// holds back, the frames it drops (read and thrown away), and the program's output.
//
// The program's output is read in one place only, readProgramOutput in the .cpp, which
// tells the settle how many frames were read. A playback with a clock match plays it
// through its resampler, at the ratio the clock match gives for the request, so that
// it follows the capture's clock; on one clock the frames pass through unchanged.
//
// fillWriteRequest: loop thread of the playback's connection only; it allocates nothing.
// makePlaybackResampler: window thread, before the channel's stream connects.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/sound/playback_resampler.h"
#include "platform/sound/pulse/pulse_channel.h"

namespace kavo::sound {

// Fills `length` bytes (whole frames) at `buffer` for `channel`; returns the bytes to
// write, whole frames, fewer only when the fill callback gave fewer (never through the
// resampler, which plays silence for what it was not given).
std::size_t fillWriteRequest(PulseChannel& channel, std::uint8_t* buffer, std::size_t length);

// The resampler that `channel`'s write requests read the program's output through: one
// when its description has a clock match and its format is 16-bit stereo; none
// otherwise, or when it cannot be made (the playback then reads as without a clock
// match).
std::unique_ptr<PlaybackResampler> makePlaybackResampler(PulseChannel& channel);

}  // namespace kavo::sound
