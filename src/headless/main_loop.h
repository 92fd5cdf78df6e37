#pragma once
// The main thread's loop of the program without a window: it runs the tasks other
// threads post (the sound library's notices), the reactions to the signals it
// watches, and ticks at fixed periods, one at a time, until asked to quit.
//
// post() may be called from any thread; everything else, and every task, reaction
// and tick, runs on the thread that runs the loop. A signal handler only writes the
// signal's number into a pipe. A signal the program inherited as ignored (nohup)
// stays ignored; the actions the signals had before come back when the loop goes.

#include <signal.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace kavo::headless {

class MainLoop {
  public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Any thread: `task` runs on the loop's thread, after the tasks posted before it.
    void post(Task task);
    // `react` runs with the signal's number whenever one of `signals` arrives. One
    // loop at a time may watch signals.
    void watchSignals(const std::vector<int>& signals, std::function<void(int)> react);
    // `tick` runs every `period`, the first time one period from now.
    void every(Clock::duration period, Task tick);

    // Runs until quit() has been called; tasks posted before then all run.
    void run();
    void quit() { quitting_ = true; }

  private:
    void runPosted();
    void runSignals();
    void runTicks();

    int wake_[2] = {-1, -1};  // posted tasks
    std::mutex mutex_;
    std::deque<Task> posted_;
    bool quitting_ = false;

    struct Watched {
        int signal;
        struct sigaction previous;
    };
    std::vector<Watched> watched_;
    bool ownsSignalPipe_ = false;
    std::function<void(int)> react_;

    struct Tick {
        Clock::duration period;
        Clock::time_point next;
        Task run;
    };
    std::vector<Tick> ticks_;
};

}  // namespace kavo::headless
