#pragma once
// What the program without a window tells on standard error: one line per event
// ("kavo-headless: " and the event, naming the device), and, on a terminal, one
// status line of the input levels redrawn in place between them.
//
// The levels come from the processor's meter events on the capture thread
// (doLeftPeak, doRightPeak: the peak of each captured buffer) and are kept as the
// highest since the last drawing, without a lock. drawLevels runs on the main thread
// at most five times a second (the main loop's tick); line on any thread whenever an
// event is told (the recorder's writer tells its own). A line first blanks the status
// line, so the two never share a row; the next tick draws the status line again
// below it. Lines and drawings take turns under a lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "cli/terminal_line.h"
#include "core/tdata.h"

namespace kavo::headless {

// The status line's text for two peaks (0 to 32768): each with the meters' range
// word, "T 1200 yellow   R 31500 red".
std::string levelsText(std::int32_t transmitPeak, std::int32_t receivePeak);

class ServiceReport {
  public:
    static constexpr const char* kPrefix = "kavo-headless: ";

    // Lines on `fd`; the status line only when `levels` and `fd` is a terminal.
    ServiceReport(int fd, bool levels);

    // Capture thread.
    void doLeftPeak(TData& value) { keepHighest(left_, value.toInt()); }
    void doRightPeak(TData& value) { keepHighest(right_, value.toInt()); }

    // Any thread.
    void line(const std::string& text);

    // Main thread.
    void drawLevels();
    bool levelsShown() const { return status_.shown(); }
    // Ends a drawn status line, so that what follows starts a row of its own.
    void finish() {
        const std::lock_guard lock(mutex_);
        status_.breakLine();
    }

  private:
    static void keepHighest(std::atomic<std::int32_t>& kept, std::int32_t peak) {
        std::int32_t was = kept.load(std::memory_order_relaxed);
        while (peak > was && !kept.compare_exchange_weak(was, peak, std::memory_order_relaxed)) {
        }
    }

    int fd_;
    std::mutex mutex_;  // the terminal's row
    cli::TerminalLine status_;
    std::atomic<std::int32_t> left_{0};
    std::atomic<std::int32_t> right_{0};
};

}  // namespace kavo::headless
