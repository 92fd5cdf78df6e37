#include "platform/sound/pulse/pulse_capture_watch.h"

#include "platform/sound/pulse/pulse_streams.h"

namespace kavo::sound {

void PulseCaptureWatch::watch(PulseChannel& channel, std::uint32_t sourceIndex) {
    std::lock_guard lock(mutex_);
    capture_ = Capture{&channel, sourceIndex};
}

void PulseCaptureWatch::forget() {
    std::lock_guard lock(mutex_);
    capture_.reset();
}

bool PulseCaptureWatch::followRestart(const PulseChannel& old, PulseChannel& fresh) {
    std::lock_guard lock(mutex_);
    // A capture already told lost stays lost.
    if (!capture_ || old.lostForGood.load(std::memory_order_relaxed)) {
        capture_.reset();
        return false;
    }
    capture_->channel = &fresh;
    return true;
}

void PulseCaptureWatch::listen(PulseConnection& c) {
    PulseConnection::Lock lock(c);
    pa_context_set_subscribe_callback(c.context(), &PulseCaptureWatch::onSourceEvent, this);
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                          PA_SUBSCRIPTION_MASK_SINK);
    if (pa_operation* op = pa_context_subscribe(c.context(), mask, nullptr, nullptr))
        pa_operation_unref(op);
}

// Source events tell of recording devices that come and go; the recording's own
// source going away ends the recording (the server kills a stream it may not move,
// but the event is the word that counts). Sink events tell of outputs.
void PulseCaptureWatch::onSourceEvent(pa_context*, pa_subscription_event_type_t type,
                                      std::uint32_t index, void* watch) {
    auto& self = *static_cast<PulseCaptureWatch*>(watch);
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (kind != PA_SUBSCRIPTION_EVENT_NEW && kind != PA_SUBSCRIPTION_EVENT_REMOVE) return;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
        self.notify_(Notice::OutputsChanged, {});
        return;
    }
    if (facility != PA_SUBSCRIPTION_EVENT_SOURCE) return;
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) self.sourceRemoved(index);
    self.notify_(Notice::DevicesChanged, {});
}

void PulseCaptureWatch::sourceRemoved(std::uint32_t index) {
    std::lock_guard lock(mutex_);
    if (!capture_ || capture_->sourceIndex != index) return;
    tellLost();
}

void PulseCaptureWatch::captureLost() {
    std::lock_guard lock(mutex_);
    tellLost();
}

void PulseCaptureWatch::serverGone() {
    // Once the server's loss is told, no recording callback runs any more (the
    // loss resets the processor).
    std::lock_guard lock(mutex_);
    if (!capture_) return;
    capture_->channel->lostForGood.store(true, std::memory_order_relaxed);
    stopHandingOn(*capture_->channel);
}

void PulseCaptureWatch::tellLost() {
    // Told once, and only when no recording callback runs any more: the loss
    // resets the processor, which a block step still under way would fill again.
    if (!capture_ || capture_->channel->lostForGood.exchange(true, std::memory_order_relaxed))
        return;
    stopHandingOn(*capture_->channel);
    notify_(Notice::CaptureLost, capture_->channel->description.device);
}

}  // namespace kavo::sound
