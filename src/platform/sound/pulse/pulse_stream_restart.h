#pragma once
// Connects the program's streams anew on their connections. A PipeWire graph
// picks its rate when streams start: after it has been allowed 96000 Hz, new
// streams make it follow them. A stream that does not come back is lost like any
// other (its loss is told, the program starts anew).
//
// Window thread only, lock not held; the connection must be open.

#include <memory>

#include "platform/sound/pulse/pulse_capture_watch.h"
#include "platform/sound/pulse/pulse_connection.h"
#include "platform/sound/pulse/pulse_streams.h"

namespace kavo::sound {

// The capture in `capture` goes on in a new channel on a new stream, and the
// playback settle finds its anchor anew; `capture` becomes null when it was told
// lost before (it stays lost). The window thread never waits on the loop's lock
// while a recording callback may hold it.
void restartCapture(PulseConnection& c, std::unique_ptr<PulseChannel>& capture,
                    PulseCaptureWatch& watch);

// The playback in `playback` goes on in a new channel on a new stream, playing if
// it played, its reads placed anew by the playback settle; one already lost is left
// as it is.
void restartPlayback(PulseConnection& c, std::unique_ptr<PulseChannel>& playback);

}  // namespace kavo::sound
