#include "platform/sound/pulse_connection.h"

#include <pulse/error.h>

namespace kavo::sound {

namespace {

void onContextState(pa_context*, void* connection) {
    PulseConnection::signal(connection);
}

void onOperationState(pa_operation*, void* connection) {
    PulseConnection::signal(connection);
}

}  // namespace

int PulseConnection::connect(const char* clientName, const char* threadName) {
    close({});
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return PA_ERR_INTERNAL;
    pa_threaded_mainloop_set_name(loop_, threadName);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName);
    if (!context_) {
        close({});
        return PA_ERR_INTERNAL;
    }
    pa_context_set_state_callback(context_, &onContextState, this);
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
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                code = error();
                break;
            }
            pa_threaded_mainloop_wait(loop_);
        }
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

bool PulseConnection::await(pa_operation* op) const {
    if (!op) return false;
    // The operation's own end wakes the wait, so its reply callback need not.
    pa_operation_set_state_callback(op, &onOperationState, const_cast<PulseConnection*>(this));
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) break;
        pa_threaded_mainloop_wait(loop_);
    }
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(op, nullptr, nullptr);
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

bool PulseConnection::waitUntil(const std::function<bool()>& done) const {
    while (!done()) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return done();
        pa_threaded_mainloop_wait(loop_);
    }
    return true;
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
}

}  // namespace kavo::sound

// libpulse is not built for ThreadSanitizer: the lock-free free lists and the
// shared-memory ring through which it hands its own memory blocks from thread to
// thread are invisible to it, and the reuse of such a block shows up as a race
// inside the library. These are leaf functions of libpulse, so no access of ours
// is hidden by them.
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
           "race:pa_mutex_lock\n";
}
#endif
