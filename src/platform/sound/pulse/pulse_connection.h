#pragma once
// One connection to the sound server: a threaded main loop (its own thread, on
// which libpulse calls every callback of this connection) and a context on it.
//
// connect(), the Lock, await(), waitUntil() and close() are for the thread that
// owns the connection (the window thread, or the reconnecting thread while it
// builds a new one); signal() is for callbacks on the loop thread. Every wait
// ends when what it waits for happens, when the context fails, or after
// kWaitLimit: a server that dies or hangs never holds its caller for longer.

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>

namespace kavo::sound {

class PulseConnection {
  public:
    // The longest any single wait for the server lasts.
    static constexpr std::chrono::milliseconds kWaitLimit{2000};
    // The limit while the server seems stalled (see serverStalled_): a hanging
    // server costs one long wait, not one per request.
    static constexpr std::chrono::milliseconds kStalledLimit{100};

    PulseConnection() = default;
    ~PulseConnection() { close({}); }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Starts the loop thread and connects to the user's server (no autospawn).
    // Returns 0 when the context is ready, else a PA_ERR_* code; on failure the
    // connection is already closed. `lost` runs on the loop thread when a ready
    // context fails later (the server went away); it must not wait for anything.
    int connect(const char* threadName, std::function<void()> lost = {});

    bool open() const noexcept { return loop_ != nullptr; }
    // The context is ready. Lock held (or no loop running).
    bool ready() const;
    // The error to report now that the context is not ready (never 0).
    int error() const;
    // Lock held: the error of a request that just failed: the context's when it is
    // not ready, PA_ERR_TIMEOUT when the last wait ran out of time, else `refused`
    // (the server answered no).
    int failure(int refused) const;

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
    // complete (cancelled, timed out, or the context failed) or `op` is null.
    bool await(pa_operation* op) const;
    // Lock held. Waits until `done()`, the context fails or the time is up;
    // returns done().
    bool waitUntil(const std::function<bool()>& done) const;
    // The last wait ended because its time was up.
    bool timedOut() const noexcept { return timedOut_; }

    // Wakes the owner's wait. Loop thread (or lock held).
    static void signal(void* connection);

    // The clean stop: runs `detach` under the lock (the owner clears its stream
    // callbacks and releases its streams there), releases the context, unlocks,
    // then stops the loop thread and frees the loop. Safe to call again.
    void close(const std::function<void()>& detach);

  private:
    static void onContextState(pa_context* context, void* connection);
    // Lock held: waits once, or returns false when the deadline has passed.
    bool waitOnce(std::chrono::steady_clock::time_point deadline) const;
    // Lock held: starts a wait (clears timedOut_) and returns its limit.
    std::chrono::milliseconds beginWait() const;
    // Lock held: records how the wait ended.
    void endWait(bool done) const;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::function<void()> lost_;  // set before the loop runs, read on the loop thread
    bool wasReady_ = false;       // loop thread (or lock held)
    mutable bool timedOut_ = false;
    // A wait ran out of time and none has finished since: the server may be hanging,
    // so the next waits get kStalledLimit.
    mutable bool serverStalled_ = false;
};

}  // namespace kavo::sound
