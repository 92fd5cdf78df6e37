#pragma once
// One record or playback stream of a channel on a connection, and the callbacks
// that carry its data: the captured bytes go to the record callback unchanged, as
// they come or gathered into whole periods; every write request is filled in the
// server's own memory as pulse_playback_write.h says.
//
// The callbacks run on the connection's loop thread.

#include "platform/sound/pulse/pulse_channel.h"
#include "platform/sound/pulse/pulse_connection.h"

namespace kavo::sound {

// Connects channel.stream as the description's request asks and waits until it is ready
// (under the connection's time limit). On failure the channel holds no stream
// and `error` says why. Lock not held.
bool openStream(PulseConnection& c, PulseChannel& channel, int& error);

// Flushes the stream first when `restart`, then uncorks it; the channel is playing
// from now on (its fill callback is asked for data). On failure `error` is the
// context's error, PA_ERR_TIMEOUT when the server did not answer in time, or
// PA_ERR_BADSTATE when it refused. Lock not held.
bool playStream(const PulseConnection& c, PulseChannel& channel, bool restart, int& error);

// Lock held: the stream gets no callback after this and is released.
void detachStream(PulseChannel& channel);

// Any thread except from inside the channel's own record callback: sets `stopping`
// and returns once a record callback in progress has returned; none starts after.
// A record callback that waits for the window thread gives up at `stopping`, so
// this never waits long.
void stopHandingOn(PulseChannel& channel);

}  // namespace kavo::sound
