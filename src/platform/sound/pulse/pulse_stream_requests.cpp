#include "platform/sound/pulse/pulse_stream_requests.h"

#include <algorithm>

#include "core/signal_format.h"
#include "dsp/processor.h"

namespace kavo::sound {

namespace {

// The processor completes a block at the end of a period, never inside one: the
// playback settle takes the time a period comes in for the time its block is written.
static_assert(ThiInlineCode_3D2D170::kBlockLength % kCapturePeriodFrames == 0,
              "a capture period must fit the processor's block a whole number of times");

// The capture is handed on in periods of 2048 frames at 96000 Hz (21.3 ms; the same
// time at other rates): one processor block per period, and one round of meter updates
// instead of one per piece the server sends (often 3-5 ms).
std::size_t recordPeriodBytes(const pa_sample_spec& format) {
    const std::size_t frames =
        std::max<std::size_t>(1, format.rate * std::size_t{kCapturePeriodFrames} / kSignalRate);
    return frames * pa_frame_size(&format);
}
// Playback: 25 ms in all, asked for 7.5 ms at a time. The server then keeps 5 ms in the
// device, (25 - 2 * 7.5) / 2, as it did with 20 ms asked for 5 ms at a time, and wakes
// the playback thread about 130 instead of 200 times per second.
constexpr pa_usec_t kPlaybackLatencyUsec = 25'000;
constexpr pa_usec_t kPlaybackRequestUsec = 7'500;

// Buffer attributes with every field left to the server.
pa_buffer_attr serverChosenAttributes() {
    pa_buffer_attr a;
    a.maxlength = static_cast<std::uint32_t>(-1);
    a.tlength = static_cast<std::uint32_t>(-1);
    a.prebuf = static_cast<std::uint32_t>(-1);
    a.minreq = static_cast<std::uint32_t>(-1);
    a.fragsize = static_cast<std::uint32_t>(-1);
    return a;
}

}  // namespace

std::optional<pa_sample_spec> streamFormat(std::uint32_t frequency, std::uint32_t channels) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, frequency, static_cast<std::uint8_t>(channels)};
    if (channels > 255 || !pa_sample_spec_valid(&format)) return std::nullopt;
    return format;
}

StreamRequest captureRequest(const std::string& source, const pa_sample_spec& format) {
    StreamRequest request;
    request.record = true;
    request.name = "KAVO capture";
    request.device = source;
    request.format = format;
    request.attributes = serverChosenAttributes();
    request.periodBytes = recordPeriodBytes(format);
    request.attributes.fragsize = static_cast<std::uint32_t>(request.periodBytes);
    // Never moved: a transmitter must not be fed from whatever source the server
    // picks when the chosen one goes away.
    request.flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    return request;
}

StreamRequest playbackRequest(const pa_sample_spec& format, const std::string& sink) {
    StreamRequest request;
    request.name = "KAVO playback";
    request.device = sink;
    request.format = format;
    request.attributes = serverChosenAttributes();
    request.attributes.tlength =
        static_cast<std::uint32_t>(pa_usec_to_bytes(kPlaybackLatencyUsec, &format));
    request.attributes.fragsize = static_cast<std::uint32_t>(-1);
    request.attributes.minreq =
        static_cast<std::uint32_t>(pa_usec_to_bytes(kPlaybackRequestUsec, &format));
    request.flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    // A named output is the user's choice: when it goes, the program hears of it and
    // chooses anew, rather than playing wherever the server moves the stream.
    if (!sink.empty())
        request.flags = static_cast<pa_stream_flags_t>(request.flags | PA_STREAM_DONT_MOVE);
    return request;
}

void startUncorked(StreamRequest& request) {
    request.flags = static_cast<pa_stream_flags_t>(request.flags & ~PA_STREAM_START_CORKED);
}

}  // namespace kavo::sound
