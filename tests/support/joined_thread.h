#pragma once
// A test's helper thread that is joined whatever way the test leaves its scope: a
// failed ASSERT returns early, and a std::thread still running would end the whole
// binary. At the scope's end `letGo` runs first (it frees a thread that waits for
// something the test no longer does, e.g. releases the window thread's
// hand-overs), then the join, under a Watchdog.

#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "support/deadline.h"

namespace kavo::test {

class JoinedThread {
  public:
    template <class Work>
    JoinedThread(std::string name, Work work, std::function<void()> letGo = {})
        : name_(std::move(name)), letGo_(std::move(letGo)), thread_(std::move(work)) {}
    ~JoinedThread() {
        if (!thread_.joinable()) return;
        if (letGo_) letGo_();
        joinInTime(thread_, name_);
    }
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

    // The join on the test's own path: the thread must end by itself.
    void join() {
        if (thread_.joinable()) joinInTime(thread_, name_);
    }

  private:
    std::string name_;
    std::function<void()> letGo_;
    std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace kavo::test
