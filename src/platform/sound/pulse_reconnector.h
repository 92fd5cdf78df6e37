#pragma once
// Looks for the sound server in the background after the connection broke: one
// attempt every second, each bounded by the connection's time limit, until a
// server answers. Then `back` runs (on the reconnector's own thread) and the
// reconnector rests until asked to look again. The window thread never waits
// for it, except for the end of one attempt when it is destroyed.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kavo::sound {

class PulseReconnector {
  public:
    static constexpr std::chrono::milliseconds kPause{1000};

    explicit PulseReconnector(std::function<void()> back) : back_(std::move(back)) {}
    ~PulseReconnector() { stop(); }
    PulseReconnector(const PulseReconnector&) = delete;
    PulseReconnector& operator=(const PulseReconnector&) = delete;

    // Starts looking (any thread); nothing happens while it looks already.
    void lookFor();
    // Ends the search and the thread; lookFor starts them again.
    void stop();

  private:
    void run();

    std::function<void()> back_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool looking_ = false;
    bool stopping_ = false;
    std::thread thread_;  // started by the first lookFor
};

}  // namespace kavo::sound
