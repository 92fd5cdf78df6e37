#include "platform/sound/pulse/pulse_connection.h"

#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/timeval.h>

#include "platform/sound/pulse/pulse_properties.h"

namespace kavo::sound {

namespace {

using Clock = std::chrono::steady_clock;

void onOperationState(pa_operation*, void* connection) {
    PulseConnection::signal(connection);
}

void onTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// A wake-up at the deadline, so that a wait for a server that never answers ends.
// Lock held for its whole life.
class WaitTimer {
  public:
    WaitTimer(pa_threaded_mainloop* loop, std::chrono::milliseconds limit)
        : api_(pa_threaded_mainloop_get_api(loop)) {
        struct timeval at;
        pa_gettimeofday(&at);
        // A little after the waiting side's deadline, so that the wait it wakes
        // finds its time up whatever the two clocks say.
        const auto wake = limit + std::chrono::milliseconds(20);
        pa_timeval_add(&at, static_cast<pa_usec_t>(std::chrono::microseconds(wake).count()));
        event_ = api_->time_new(api_, &at, &onTimer, loop);
    }
    ~WaitTimer() {
        if (event_) api_->time_free(event_);
    }
    WaitTimer(const WaitTimer&) = delete;
    WaitTimer& operator=(const WaitTimer&) = delete;

  private:
    pa_mainloop_api* api_;
    pa_time_event* event_ = nullptr;
};

}  // namespace

void PulseConnection::onContextState(pa_context* context, void* connection) {
    auto& self = *static_cast<PulseConnection*>(connection);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) self.wasReady_ = true;
    if (!PA_CONTEXT_IS_GOOD(state) && self.wasReady_ && self.lost_) {
        self.wasReady_ = false;
        self.lost_();
    }
    signal(connection);
}

int PulseConnection::connect(const char* threadName, std::function<void()> lost) {
    close({});
    lost_ = std::move(lost);
    wasReady_ = false;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return PA_ERR_INTERNAL;
    pa_threaded_mainloop_set_name(loop_, threadName);
    pa_proplist* properties = clientProperties();
    context_ =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), nullptr, properties);
    pa_proplist_free(properties);
    if (!context_) {
        close({});
        return PA_ERR_INTERNAL;
    }
    pa_context_set_state_callback(context_, &PulseConnection::onContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        const int code = error();
        close({});
        return code;
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
        close({});
        return PA_ERR_INTERNAL;
    }
    int code = 0;
    {
        Lock lock(*this);
        const bool readyInTime =
            waitUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
        if (!readyInTime) code = timedOut_ ? PA_ERR_TIMEOUT : error();
    }
    if (code != 0) close({});
    return code;
}

bool PulseConnection::ready() const {
    return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

int PulseConnection::error() const {
    if (!context_) return PA_ERR_BADSTATE;
    const int code = pa_context_errno(context_);
    return code != 0 ? code : PA_ERR_CONNECTIONTERMINATED;
}

int PulseConnection::failure(int refused) const {
    if (!ready()) return error();
    return timedOut_ ? PA_ERR_TIMEOUT : refused;
}

bool PulseConnection::waitOnce(Clock::time_point deadline) const {
    if (Clock::now() >= deadline) {
        timedOut_ = true;
        return false;
    }
    pa_threaded_mainloop_wait(loop_);
    return true;
}

std::chrono::milliseconds PulseConnection::beginWait() const {
    timedOut_ = false;
    return serverStalled_ ? kStalledLimit : kWaitLimit;
}

void PulseConnection::endWait(bool done) const {
    if (done) serverStalled_ = false;
    if (timedOut_) serverStalled_ = true;
}

bool PulseConnection::await(pa_operation* op) const {
    if (!op) return false;
    const auto wait = beginWait();
    const auto deadline = Clock::now() + wait;
    {
        WaitTimer timer(loop_, wait);
        // The operation's own end wakes the wait, so its reply callback need not.
        pa_operation_set_state_callback(op, &onOperationState, const_cast<PulseConnection*>(this));
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) break;
            if (!waitOnce(deadline)) break;
        }
    }
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    endWait(done);
    pa_operation_set_state_callback(op, nullptr, nullptr);
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

bool PulseConnection::waitUntil(const std::function<bool()>& done) const {
    const auto wait = beginWait();
    const auto deadline = Clock::now() + wait;
    WaitTimer timer(loop_, wait);
    while (!done()) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || !waitOnce(deadline)) break;
    }
    const bool finished = done();
    endWait(finished);
    return finished;
}

void PulseConnection::signal(void* connection) {
    pa_threaded_mainloop_signal(static_cast<PulseConnection*>(connection)->loop_, 0);
}

void PulseConnection::close(const std::function<void()>& detach) {
    if (!loop_) return;
    {
        Lock lock(*this);
        if (detach) detach();
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    // The loop may never have been started; stopping a loop that is not running
    // is harmless.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    lost_ = nullptr;
}

}  // namespace kavo::sound

// libpulse is not built for ThreadSanitizer: the lock-free free lists and the
// shared-memory ring through which it hands its own memory blocks from thread to
// thread are invisible to it, and the reuse of such a block shows up as a race
// inside the library (on PipeWire's server also in the read of a packet with its
// passed descriptors; a request's tag structure, taken from a free list that the
// connections' threads share, when a connection comes up while another runs). These are leaf
// functions of libpulse, so no access of ours is hidden by them.
#if defined(__SANITIZE_THREAD__)
#define KAVO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAVO_TSAN 1
#endif
#endif
#if defined(KAVO_TSAN)
extern "C" const char* __tsan_default_suppressions() {
    return "race:pa_srbchannel_read\n"
           "race:pa_srbchannel_write\n"
           "race:pa_packet_new_data\n"
           "race:pa_iochannel_read_with_ancil_data\n"
           "race:pa_tagstruct_*\n"
           "race:pa_mutex_lock\n";
}
#endif
