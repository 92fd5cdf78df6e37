#pragma once
// How KAVO asks the server for its streams: the sample format, the buffer sizes
// and the flags of the capture and of a playback. Pure: no server is needed.

#include <pulse/def.h>
#include <pulse/sample.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kavo::sound {

struct StreamRequest {
    bool record = false;
    const char* name = "";  // the stream's name in the server's mixers
    std::string device;     // a source or sink name; empty: the default sink
    pa_sample_spec format{};
    pa_buffer_attr attributes{};
    pa_stream_flags_t flags = PA_STREAM_NOFLAGS;
    // Record: the callback gets the bytes in pieces of exactly this size (whole frames),
    // however the server cuts them; 0: each piece as the server sends it.
    std::size_t periodBytes = 0;
};

// Signed 16-bit little-endian at `frequency` with `channels`; none when the server
// cannot take that.
std::optional<pa_sample_spec> streamFormat(std::uint32_t frequency, std::uint32_t channels);

// The capture on source `source`, handed on in periods of one processor block,
// never moved to another source.
StreamRequest captureRequest(const std::string& source, const pa_sample_spec& format);

// A playback on sink `sink`, created corked, which the server may never move to
// another sink; on the default sink (which it may move) when `sink` is empty.
StreamRequest playbackRequest(const pa_sample_spec& format, const std::string& sink = {});

// A playback that was playing comes back playing when it is connected again.
void startUncorked(StreamRequest& request);

}  // namespace kavo::sound
