#include "platform/sound/pulse/pulse_streams.h"

#include <pulse/error.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sound/pulse/pulse_outcome.h"
#include "platform/sound/pulse/pulse_playback_write.h"
#include "platform/sound/pulse/pulse_properties.h"

namespace kavo::sound {

namespace {

constexpr const char* kBeyondRange =
    "KAVO: The recording device's clock and the output's differ by more than 1000 ppm: "
    "playing at the output's pace.\n";

void onStreamState(pa_stream* stream, void* userdata) {
    auto& channel = *static_cast<PulseChannel*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) channel.wasReady = true;
    // A stream that ends because the whole connection broke is the connection's
    // loss, reported there.
    const bool serverAnswers =
        pa_context_get_state(pa_stream_get_context(stream)) == PA_CONTEXT_READY;
    if (!PA_STREAM_IS_GOOD(state) && channel.wasReady && serverAnswers &&
        !channel.stopping.load(std::memory_order_relaxed) &&
        !channel.lostForGood.load(std::memory_order_relaxed) && channel.description.lost) {
        channel.description.lost(channel);
    }
    PulseConnection::signal(channel.connection);
}

void onUnderflow(pa_stream*, void* userdata) {
    auto& channel = *static_cast<PulseChannel*>(userdata);
    if (StreamTroubleCounts* trouble = channel.description.trouble)
        trouble->underflows.fetch_add(1, std::memory_order_relaxed);
    // The output played silence while the stream ran dry, and plays what comes next as
    // much later: left so, the reads would trail the capture by that much more for good
    // (beyond the rings after 70 ms). They are placed again as for a stream made anew, what
    // the output missed dropped, and the clock match measures anew from there.
    tellPlaybackMadeAnew(channel.description);
}

void onOverflow(pa_stream*, void* userdata) {
    auto& channel = *static_cast<PulseChannel*>(userdata);
    if (StreamTroubleCounts* trouble = channel.description.trouble)
        trouble->overflows.fetch_add(1, std::memory_order_relaxed);
}

bool streamSettled(pa_stream* stream) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state != PA_STREAM_UNCONNECTED && state != PA_STREAM_CREATING;
}

void handOn(PulseChannel& channel, const void* data, std::size_t length) {
    // Sequentially consistent with stopHandingOn: either that sees this callback
    // running and waits for it, or this sees `stopping` and hands nothing on.
    channel.handingOn.store(true);
    if (!channel.stopping.load()) {
        const ChannelDescription& d = channel.description;
        RecordingCallbackScope scope(channel.stopping);
        if (!d.record(d.handle, data, static_cast<std::uint32_t>(length), d.user))
            channel.callbackAskedToStop = true;
        const auto now = PlaybackSettle::Clock::now();
        if (d.settle) d.settle->handedOn(length / channel.frameBytes, d.request.format.rate, now);
        if (d.clockMatch) {
            d.clockMatch->handedOn(length / channel.frameBytes, d.request.format.rate, now);
            // Once per capture (a playback that ran dry begins the measure anew, and may
            // find it again); this thread may take the time a line costs, the playback's
            // may not.
            if (d.clockMatch->newlyBeyondRange() && !channel.toldBeyondRange) {
                channel.toldBeyondRange = true;
                std::fputs(kBeyondRange, stderr);
            }
        }
    }
    channel.handingOn.store(false);
    channel.handingOn.notify_all();
}

// Gathers the captured bytes into whole periods, so that the callback (and everything
// it wakes) runs once per period however small the server's pieces are.
void gather(PulseChannel& channel, const std::uint8_t* bytes, std::size_t length) {
    std::vector<std::uint8_t>& period = channel.period;
    while (length > 0 && !channel.callbackAskedToStop &&
           !channel.stopping.load(std::memory_order_relaxed)) {
        const std::size_t n = std::min(length, period.size() - channel.periodFill);
        std::memcpy(period.data() + channel.periodFill, bytes, n);
        channel.periodFill += n;
        bytes += n;
        length -= n;
        if (channel.periodFill == period.size()) {
            channel.periodFill = 0;
            handOn(channel, period.data(), period.size());
        }
    }
}

void onRead(pa_stream* stream, std::size_t, void* userdata) {
    auto& channel = *static_cast<PulseChannel*>(userdata);
    // Left in the stream until openStream has returned; the next read takes it.
    if (!channel.delivering.load(std::memory_order_acquire)) return;
    while (!channel.stopping.load(std::memory_order_relaxed) && !channel.callbackAskedToStop) {
        const void* data = nullptr;
        std::size_t length = 0;
        if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) return;
        // A null pointer with a length is a hole (lost data): there is nothing to hand on.
        if (data && channel.period.empty()) {
            handOn(channel, data, length);
        } else if (data) {
            gather(channel, static_cast<const std::uint8_t*>(data), length);
        }
        pa_stream_drop(stream);
    }
    if (channel.callbackAskedToStop) {
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        if (pa_operation* op = pa_stream_cork(stream, 1, nullptr, nullptr)) pa_operation_unref(op);
    }
}

// Each write request is filled in the server's own memory, whole frames at a time.
void onWrite(pa_stream* stream, std::size_t wanted, void* userdata) {
    auto& channel = *static_cast<PulseChannel*>(userdata);
    while (wanted >= channel.frameBytes && !channel.stopping.load(std::memory_order_relaxed)) {
        void* buffer = nullptr;
        std::size_t length = wanted;
        if (pa_stream_begin_write(stream, &buffer, &length) < 0 || !buffer) return;
        length = std::min(length, wanted);
        length -= length % channel.frameBytes;
        const std::size_t written =
            length == 0 ? 0 : fillWriteRequest(channel, static_cast<std::uint8_t*>(buffer), length);
        if (written == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        if (pa_stream_write(stream, buffer, written, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        wanted -= written;
    }
}

}  // namespace

bool openStream(PulseConnection& c, PulseChannel& channel, int& error) {
    const StreamRequest& request = channel.description.request;
    const char* device = request.device.empty() ? nullptr : request.device.c_str();
    channel.connection = &c;
    channel.wasReady = false;
    channel.delivering.store(false, std::memory_order_relaxed);
    channel.frameBytes = pa_frame_size(&request.format);
    if (!request.record && !channel.resampler) channel.resampler = makePlaybackResampler(channel);
    PulseConnection::Lock lock(c);
    channel.period.assign(request.periodBytes, 0);
    channel.periodFill = 0;
    pa_proplist* properties = streamProperties(request.name);
    channel.stream = pa_stream_new_with_proplist(c.context(), request.name, &request.format,
                                                 nullptr, properties);
    pa_proplist_free(properties);
    if (!channel.stream) {
        error = c.error();
        return false;
    }
    pa_stream* stream = channel.stream;
    pa_stream_set_state_callback(stream, &onStreamState, &channel);
    if (request.record)
        pa_stream_set_overflow_callback(stream, &onOverflow, &channel);
    else
        pa_stream_set_underflow_callback(stream, &onUnderflow, &channel);
    const int connected =
        request.record
            ? (pa_stream_set_read_callback(stream, &onRead, &channel),
               pa_stream_connect_record(stream, device, &request.attributes, request.flags))
            : (pa_stream_set_write_callback(stream, &onWrite, &channel),
               pa_stream_connect_playback(stream, device, &request.attributes, request.flags,
                                          nullptr, nullptr));
    if (connected < 0 || !c.waitUntil([stream] { return streamSettled(stream); }) ||
        pa_stream_get_state(stream) != PA_STREAM_READY) {
        const int refused = pa_context_errno(c.context());
        error = c.failure(refused != 0 ? refused : PA_ERR_NOENTITY);
        detachStream(channel);
        return false;
    }
    channel.delivering.store(true, std::memory_order_release);
    return true;
}

bool playStream(const PulseConnection& c, PulseChannel& channel, bool restart, int& error) {
    PulseConnection::Lock lock(c);
    channel.playing.store(true, std::memory_order_relaxed);
    PulseOutcome flushed{1};
    bool timedOut = false;
    if (restart) {
        c.await(pa_stream_flush(channel.stream, &PulseOutcome::onReply<pa_stream>, &flushed));
        timedOut = c.timedOut();
    }
    PulseOutcome uncorked;
    const bool ok =
        c.await(pa_stream_cork(channel.stream, 0, &PulseOutcome::onReply<pa_stream>, &uncorked)) &&
        uncorked.success != 0 && flushed.success != 0;
    timedOut = timedOut || c.timedOut();
    if (!ok) error = !c.ready() ? c.error() : timedOut ? PA_ERR_TIMEOUT : PA_ERR_BADSTATE;
    return ok;
}

void detachStream(PulseChannel& channel) {
    if (!channel.stream) return;
    pa_stream_set_state_callback(channel.stream, nullptr, nullptr);
    pa_stream_set_read_callback(channel.stream, nullptr, nullptr);
    pa_stream_set_write_callback(channel.stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(channel.stream, nullptr, nullptr);
    pa_stream_set_overflow_callback(channel.stream, nullptr, nullptr);
    pa_stream_disconnect(channel.stream);
    pa_stream_unref(channel.stream);
    channel.stream = nullptr;
}

void stopHandingOn(PulseChannel& channel) {
    channel.stopping.store(true);
    while (channel.handingOn.load()) channel.handingOn.wait(true);
}

}  // namespace kavo::sound
