#pragma once
// A libpipewire thread loop and a context on it, from start to stop, and the
// deadline by which every wait on it ends. The loop's callbacks and the owner's
// thread share the owner's state under the loop's lock.
//
// The owner's thread calls everything here; setupMutex() is for any thread.

#include <pipewire/pipewire.h>

#include <chrono>
#include <ctime>
#include <mutex>

namespace kavo::sound {

// libpipewire sets up and tears down contexts and connections with calls that are
// not safe in two threads at once (it reads the user's name with getpwuid, for
// one): those steps take turns. None of them waits for the server.
std::mutex& pipeWireSetupMutex();

class PipeWireLoop {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts the loop's thread; started() says whether it runs.
    explicit PipeWireLoop(Clock::time_point deadline);
    // Stops the loop, then destroys what is left (see destroy()).
    ~PipeWireLoop();
    PipeWireLoop(const PipeWireLoop&) = delete;
    PipeWireLoop& operator=(const PipeWireLoop&) = delete;

    bool started() const { return started_; }
    pw_thread_loop* loop() const { return loop_; }
    pw_context* context() const { return context_; }

    // Holds the loop's lock: no callback of the loop runs meanwhile.
    class Lock {
      public:
        explicit Lock(const PipeWireLoop& loop) : loop_(loop.loop_) { pw_thread_loop_lock(loop_); }
        ~Lock() { pw_thread_loop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pw_thread_loop* loop_;
    };

    // Lock held: waits for the next signal; false when the deadline has passed.
    bool waitForSignal();
    // Loop thread (or lock held): wakes the owner's wait.
    void signal() { pw_thread_loop_signal(loop_, false); }

    // Stops the loop's thread: after it nothing touches the objects on the loop.
    // Safe to call again.
    void stop();
    // Setup mutex held, loop stopped: destroys the context and the loop. Safe to
    // call again.
    void destroy();

  private:
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    bool started_ = false;
    timespec deadline_{};
};

}  // namespace kavo::sound
