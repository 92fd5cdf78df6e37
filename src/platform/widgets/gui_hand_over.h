#pragma once
// Hands work from any thread to the window thread and waits until it was done.
//
// On the window thread a task runs at once. From another thread it is queued and
// the window thread's event loop is woken to run it; the caller waits until it
// has run, unless the hand-over is released (releaseAll, when the main window
// closes) or the caller's abandon test says to stop: then the wait ends at once,
// the queued task is dropped unrun, and after releaseAll no new wait starts until
// reopen. The window thread never waits here, so it can never deadlock against a
// thread that waits for it.
//
// The tasks pass between the threads under this object's own mutex; the window
// thread is woken through an eventfd that it watches, so no Qt object is made or
// posted on the waiting thread.
//
// Any thread may call runAndWait; create (global() the first time), destroy,
// releaseAll and reopen on the window thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace kavo::widgets {

class GuiHandOver {
  public:
    GuiHandOver();
    ~GuiHandOver();
    GuiHandOver(const GuiHandOver&) = delete;
    GuiHandOver& operator=(const GuiHandOver&) = delete;

    // The one instance the controls use; it lives until the process ends.
    static GuiHandOver& global();

    // Runs task on the window thread; returns true when it ran.
    bool runAndWait(std::function<void()> task);
    // The same; abandon is asked now and then while waiting (on the waiting
    // thread) and ends the wait when it returns true.
    bool runAndWait(std::function<void()> task, const std::function<bool()>& abandon);

    // Ends every wait now and refuses new ones until reopen.
    void releaseAll();
    void reopen();
    bool isOpen() const;
    // How many threads wait right now (for tests and diagnostics).
    int waiting() const;

  private:
    class Receiver;
    struct Ticket {
        std::function<void()> task;
        bool done = false;
        bool dropped = false;
    };

    // Window thread: runs every queued task that was not dropped.
    void serveQueued();
    // Window thread: starts watching the wake-up descriptor, once.
    void watch();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Ticket>> queue_;
    bool open_ = true;
    std::uint64_t releases_ = 0;  // counts releaseAll calls; a waiter compares it
    int waiting_ = 0;
    int wakeFd_ = -1;                      // an eventfd: written to wake the window thread
    QSocketNotifier* notifier_ = nullptr;  // lives on the window thread
    std::atomic<bool> watching_{false};    // notifier_ is made: the cheap test for any thread
};

}  // namespace kavo::widgets
