#pragma once
// One record or playback stream on a connection, and the callbacks that carry
// its data: the captured bytes go to the record callback unchanged, as they come or
// gathered into whole periods; every write request is filled by the fill callback in
// the server's own memory, after what the playback settle holds back or drops.
//
// A channel's fields other than the atomics are set on the window thread before
// the stream is connected (under the loop's lock) and only read afterwards.
// The callbacks run on the connection's loop thread.

#include <pulse/stream.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sound/playback_settle.h"
#include "platform/sound/pulse_connection.h"
#include "platform/sound/pulse_stream_requests.h"
#include "platform/sound/sound_library.h"

namespace kavo::sound {

// How often the server reported a playback stream running dry (underflow) or a
// recording's buffer overrunning (overflow); counted on the loop threads, for
// measurements.
struct StreamTroubleCounts {
    std::atomic<std::uint64_t> underflows{0};
    std::atomic<std::uint64_t> overflows{0};
};

struct PulseChannel {
    Handle handle = 0;
    PulseConnection* connection = nullptr;
    pa_stream* stream = nullptr;
    FillCallback fill = nullptr;      // playback
    RecordCallback record = nullptr;  // recording
    void* user = nullptr;
    std::size_t frameBytes = 4;
    std::string device;     // the device's name as the user sees it, for notices
    StreamRequest request;  // how the stream was connected, to connect it again
    // Runs on the loop thread when the stream ends on its own (killed, its device
    // removed) while the server still answers; it sets `lostForGood`, so that the
    // loss is told once whichever word of it comes first.
    std::function<void(PulseChannel&)> lost;
    // Where the playback's reads settle after a capture start: told of every frame a
    // recording hands on, asked by a playback before it reads.
    PlaybackSettle* settle = nullptr;
    StreamTroubleCounts* trouble = nullptr;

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
    // Loop thread only: the record callback returned false; the stream was ready.
    bool callbackAskedToStop = false;
    bool wasReady = false;
    // Loop thread only, once connected: the period being gathered, allocated when the
    // stream is opened, and how much of it is filled.
    std::vector<std::uint8_t> period;
    std::size_t periodFill = 0;
};

// Connects channel.stream as channel.request asks and waits until it is ready
// (under the connection's time limit). On failure the channel holds no stream
// and `error` says why. Lock not held.
bool openStream(PulseConnection& c, PulseChannel& channel, int& error);

// Flushes the stream first when `restart`, then uncorks it; the channel is playing
// from now on (its fill callback is asked for data). On failure `error` is the
// context's error, or PA_ERR_BADSTATE when the server refused. Lock not held.
bool playStream(const PulseConnection& c, PulseChannel& channel, bool restart, int& error);

// Lock held: the stream gets no callback after this and is released.
void detachStream(PulseChannel& channel);

// Any thread except from inside the channel's own record callback: sets `stopping`
// and returns once a record callback in progress has returned; none starts after.
// A record callback that waits for the window thread gives up at `stopping`, so
// this never waits long.
void stopHandingOn(PulseChannel& channel);

}  // namespace kavo::sound
