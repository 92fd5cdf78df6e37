#pragma once
// Deadlines for the waits of a test, so that a fault fails the test within
// seconds instead of hanging it until CTest gives up.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "support/time_scale.h"

namespace kavo::test {

// How long a wait may take before the test gives up on it, before scaling for the
// build; it only bounds a broken run.
inline constexpr std::chrono::seconds kWaitTime{30};
inline constexpr std::chrono::seconds kWaitLimit = scaled(kWaitTime);

// How long a wait sleeps between two looks at its condition: short beside anything
// a test measures, long enough that a waiting test leaves the core to the threads
// it waits for.
inline constexpr std::chrono::milliseconds kPollStep{2};

// Looks at done() until it holds, sleeping kPollStep between looks; false when
// `limit` (scaled for the build) passed first. Every wait of the tests for a
// condition goes through here.
template <class Done>
bool waitUntil(Done done, std::chrono::steady_clock::duration limit = kWaitTime) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

// For a wait that cannot carry a deadline of its own (joining a thread that must
// end, a close that must not hang): if the scope has not ended within the limit,
// the test binary ends at once with a message naming the wait.
class Watchdog {
  public:
    explicit Watchdog(std::string what, std::chrono::steady_clock::duration limit = kWaitLimit)
        : what_(std::move(what)), thread_([this, limit] { watch(limit); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    void watch(std::chrono::steady_clock::duration limit) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, limit, [this] { return done_; })) return;
        std::fprintf(stderr, "deadline passed: %s\n", what_.c_str());
        std::fflush(stderr);
        std::abort();
    }

    std::string what_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the rest is ready
};

// Joins a thread that must end by itself, under a Watchdog.
inline void joinInTime(std::thread& thread, const std::string& what) {
    Watchdog watchdog("the end of " + what);
    thread.join();
}

}  // namespace kavo::test
