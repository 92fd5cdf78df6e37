#pragma once
// The server's loss and return. After the connection broke it looks for the
// sound server in the background: one attempt every second, each bounded by the
// connection's time limit, until a server answers. Then `back` runs (on the
// reconnector's own thread) and the reconnector rests until asked to look again.
// The window thread never waits for it, except for the end of one attempt when
// it is destroyed. The loss itself lasts until the owner has connected anew.

#include <atomic>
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

    // Any thread (the loop threads): the server went away. The first word of a
    // loss runs `tell` and starts looking; later words (the other connection's)
    // do nothing until the owner has connected anew.
    void serverGone(const std::function<void()>& tell);
    // Any thread: the server went away and no connection has been made anew since.
    bool serverLost() const { return serverLost_.load(); }
    // Owner's thread, during a loss, once the old connections are closed: runs
    // `connect`; when it fails, the loss goes on and the search starts again.
    bool reconnect(const std::function<bool()>& connect);
    // Owner's thread, once the connections are closed for good: no loss is pending.
    void forgetLoss() { serverLost_.store(false); }

  private:
    void run();

    std::function<void()> back_;
    std::atomic<bool> serverLost_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool looking_ = false;
    bool stopping_ = false;
    std::thread thread_;  // started by the first lookFor
};

}  // namespace kavo::sound
