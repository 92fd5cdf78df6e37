#pragma once
// The longest time the window thread went without serving its events, measured by
// a timer of short period on that thread: any call that holds the window thread
// shows as a gap between two ticks. Window thread only.

#include <QTimer>
#include <chrono>

namespace kavo::test {

class WindowStalls {
  public:
    WindowStalls() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        last_ = Clock::now();
        timer_.start(5);
    }

    // The longest gap between two ticks so far, and the one since the last tick.
    std::chrono::milliseconds longest() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(longest_, Clock::now() - last_));
    }

  private:
    using Clock = std::chrono::steady_clock;
    void tick() {
        const auto now = Clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

    QTimer timer_;
    Clock::time_point last_;
    Clock::duration longest_{};
};

}  // namespace kavo::test
