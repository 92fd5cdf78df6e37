#pragma once
// One record or playback channel of the library: what it is (its description) and
// what its stream is doing (the running state).
//
// The description is a plain value: the window thread fills it once, before the
// stream first connects, and a stream connected anew (the PipeWire restart) gets a
// new channel with the description copied whole, so that nothing the old stream
// was told carries over and nothing the channel is gets lost. Once the stream is
// connected the description is only read, except a playback's `device`, which is
// set under the loop's lock when the server says where the stream plays.
//
// The running state belongs to one stream: its atomics are shared between the
// window thread and the connection's loop thread, on which every callback runs;
// the rest is the loop thread's once the stream is connected.

#include <pulse/stream.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/clock_match.h"
#include "platform/sound/playback_resampler.h"
#include "platform/sound/playback_settle.h"
#include "platform/sound/pulse/pulse_connection.h"
#include "platform/sound/pulse/pulse_stream_requests.h"
#include "platform/sound/sound_library.h"

namespace kavo::sound {

// How often the server reported a playback stream running dry (underflow) or a
// recording's buffer overrunning (overflow); counted on the loop threads, for
// measurements.
struct StreamTroubleCounts {
    std::atomic<std::uint64_t> underflows{0};
    std::atomic<std::uint64_t> overflows{0};
};

struct PulseChannel;

struct ChannelDescription {
    Handle handle = 0;
    FillCallback fill = nullptr;      // playback
    RecordCallback record = nullptr;  // recording
    void* user = nullptr;
    std::string device;     // the device's name as the user sees it, for notices
    StreamRequest request;  // how the stream is connected, and connected again
    // Runs on the loop thread when the stream ends on its own (killed, its device
    // removed) while the server still answers; it sets `lostForGood`, so that the
    // loss is told once whichever word of it comes first.
    std::function<void(PulseChannel&)> lost;
    // Where the playback's reads settle after a capture start: told of every frame a
    // recording hands on, asked by a playback before it reads.
    PlaybackSettle* settle = nullptr;
    // How a playback follows a capture on another clock: told of every frame a recording
    // hands on, asked by a playback for the ratio it reads the program's output at; none
    // while the rate matching is switched off.
    ClockMatch* clockMatch = nullptr;
    StreamTroubleCounts* trouble = nullptr;
};

struct PulseChannel {
    explicit PulseChannel(ChannelDescription d) : description(std::move(d)) {}
    PulseChannel(const PulseChannel&) = delete;
    PulseChannel& operator=(const PulseChannel&) = delete;

    ChannelDescription description;

    // Set by openStream.
    PulseConnection* connection = nullptr;
    pa_stream* stream = nullptr;
    std::size_t frameBytes = 4;

    // channelPlay has run: until then write requests are answered with silence.
    std::atomic<bool> playing{false};
    // Set before closing, so that a callback in progress stops at the next fragment.
    std::atomic<bool> stopping{false};
    // openStream has returned: captured data is handed on from now. Until then it
    // waits in the stream, so that a record callback which waits for the window
    // thread never runs while the window thread waits for the stream to start.
    std::atomic<bool> delivering{false};
    // The record callback runs (see stopHandingOn).
    std::atomic<bool> handingOn{false};
    // The stream is over for good: it ended on its own, or its device or the server
    // went. Set by whoever tells the loss first.
    std::atomic<bool> lostForGood{false};
    // Loop thread only: the record callback returned false; the stream was ready; the
    // clocks were said to be beyond the clock match's range.
    bool callbackAskedToStop = false;
    bool wasReady = false;
    bool toldBeyondRange = false;
    // Loop thread only, once connected: the period being gathered, allocated when the
    // stream is opened, and how much of it is filled.
    std::vector<std::uint8_t> period;
    std::size_t periodFill = 0;
    // A playback with a clock match reads the program's output through this, made when
    // the stream is opened (window thread) and used by its write requests (loop thread);
    // none without a clock match or for a format it cannot take.
    std::unique_ptr<PlaybackResampler> resampler;
};

// A playback made anew, or one that ran dry: the settle places its reads again, and the
// clock match measures anew from there.
inline void tellPlaybackMadeAnew(const ChannelDescription& description) noexcept {
    if (description.settle) description.settle->playbackRemade();
    if (description.clockMatch) description.clockMatch->playbackMadeAnew();
}

}  // namespace kavo::sound
