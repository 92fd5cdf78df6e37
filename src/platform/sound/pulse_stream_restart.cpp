#include "platform/sound/pulse_stream_restart.h"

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
    auto fresh = std::make_unique<PulseChannel>();
    fresh->handle = old.handle;
    fresh->record = old.record;
    fresh->user = old.user;
    fresh->device = old.device;
    fresh->lost = old.lost;
    fresh->request = old.request;
    fresh->settle = old.settle;
    fresh->trouble = old.trouble;
    if (!watch.handOver(old, *fresh)) fresh.reset();
    capture = std::move(fresh);
    if (!capture) return;
    // The reads wait until openStream has returned, so this wait never meets a
    // recording callback that waits for the window thread.
    int ignored = 0;
    if (!openStream(c, *capture, ignored)) {
        // A capture that does not come back is lost like any other.
        watch.captureLost();
    }
}

void restartPlayback(PulseConnection& c, PulseChannel& channel) {
    if (!channel.stream || channel.lostForGood.load(std::memory_order_relaxed)) return;
    // The fill callback never waits for the window thread: the lock is enough.
    channel.stopping.store(true, std::memory_order_relaxed);
    {
        PulseConnection::Lock lock(c);
        detachStream(channel);
    }
    channel.stopping.store(false, std::memory_order_relaxed);
    if (channel.playing.load(std::memory_order_relaxed)) startUncorked(channel.request);
    int ignored = 0;
    // One that does not come back is lost like any other: the program plays anew.
    if (!openStream(c, channel, ignored)) channel.lost(channel);
}

}  // namespace kavo::sound
