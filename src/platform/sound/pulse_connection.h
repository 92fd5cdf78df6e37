#pragma once
// One connection to the sound server: a threaded main loop (its own thread, on
// which libpulse calls every callback of this connection) and a context on it.
//
// connect(), the Lock, await(), waitUntil() and close() are for the window
// thread; signal() is for callbacks on the loop thread. Waits end when what they
// wait for happens or when the context fails, so a server that dies never leaves
// the window thread waiting.

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <functional>

namespace kavo::sound {

class PulseConnection {
  public:
    PulseConnection() = default;
    ~PulseConnection() { close({}); }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Starts the loop thread and connects to the user's server (no autospawn).
    // Returns 0 when the context is ready, else a PA_ERR_* code; on failure the
    // connection is already closed.
    int connect(const char* clientName, const char* threadName);

    bool open() const noexcept { return loop_ != nullptr; }
    // The context is ready. Lock held (or no loop running).
    bool ready() const;
    // The error to report now that the context is not ready (never 0).
    int error() const;

    pa_threaded_mainloop* loop() const noexcept { return loop_; }
    pa_context* context() const noexcept { return context_; }

    // Holds the loop's lock: no callback of this connection runs meanwhile.
    class Lock {
      public:
        explicit Lock(const PulseConnection& c) : loop_(c.loop_) {
            pa_threaded_mainloop_lock(loop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pa_threaded_mainloop* loop_;
    };

    // Lock held. Waits for `op` to finish and releases it; false when it did not
    // complete (cancelled, or the context failed) or `op` is null.
    bool await(pa_operation* op) const;
    // Lock held. Waits until `done()` or the context fails; returns done().
    bool waitUntil(const std::function<bool()>& done) const;

    // Wakes the window thread's wait. Loop thread (or lock held).
    static void signal(void* connection);

    // The clean stop: runs `detach` under the lock (the owner clears its stream
    // callbacks and releases its streams there), releases the context, unlocks,
    // then stops the loop thread and frees the loop. Safe to call again.
    void close(const std::function<void()>& detach);

  private:
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

}  // namespace kavo::sound
