#include "platform/sound/pulse/pulse_stream_restart.h"

namespace kavo::sound {

void restartCapture(PulseConnection& c, std::unique_ptr<PulseChannel>& capture,
                    PulseCaptureWatch& watch) {
    // The old stream ends first: its callback has returned and none comes again.
    PulseChannel& old = *capture;
    stopHandingOn(old);
    {
        PulseConnection::Lock lock(c);
        detachStream(old);
    }
    // A new channel, so that nothing the old one was told (stopping, a loss) carries
    // over; a capture already told lost stays lost.
    auto fresh = std::make_unique<PulseChannel>(old.description);
    if (!watch.followRestart(old, *fresh)) fresh.reset();
    capture = std::move(fresh);
    if (!capture) return;
    PlaybackSettle* settle = capture->description.settle;
    // Its blocks come later by the time it was away: the playback's reads are placed
    // anew once they are in.
    if (settle) settle->captureRestarted();
    // To the clock match, frames that come later by the time the capture was away are a
    // step its line would take for a clocks' difference: it measures anew.
    if (ClockMatch* match = capture->description.clockMatch) match->captureStarting();
    // The reads wait until openStream has returned, so this wait never meets a
    // recording callback that waits for the window thread.
    int ignored = 0;
    if (!openStream(c, *capture, ignored)) {
        if (settle) settle->captureAbandoned();
        // A capture that does not come back is lost like any other.
        watch.captureLost();
    }
}

void restartPlayback(PulseConnection& c, std::unique_ptr<PulseChannel>& playback) {
    PulseChannel& old = *playback;
    if (!old.stream || old.lostForGood.load(std::memory_order_relaxed)) return;
    // The fill callback never waits for the window thread: the lock is enough.
    old.stopping.store(true, std::memory_order_relaxed);
    {
        PulseConnection::Lock lock(c);
        detachStream(old);
    }
    const bool playing = old.playing.load(std::memory_order_relaxed);
    // A new channel, so that nothing the old stream was told carries over. It comes
    // back playing if it played, but reads only once it is connected: its first
    // request, answered while it connects, is silence, as that of a stream created
    // corked, so that the requests that follow find its buffer as full as ever.
    auto fresh = std::make_unique<PulseChannel>(old.description);
    if (playing) startUncorked(fresh->description.request);
    playback = std::move(fresh);
    PulseChannel& channel = *playback;
    int ignored = 0;
    // One that does not come back is lost like any other: the program plays anew.
    if (!openStream(c, channel, ignored)) {
        channel.description.lost(channel);
        return;
    }
    // Its reads are placed anew, as after a start.
    tellPlaybackMadeAnew(channel.description);
    channel.playing.store(playing, std::memory_order_relaxed);
}

}  // namespace kavo::sound
