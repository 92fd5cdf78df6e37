#pragma once
// The progress line on standard error while a translation runs: percent done, speed as
// a multiple of real time and time left, redrawn in place (carriage return) at most
// four times a second. Shown only when standard error is a terminal. One thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/terminal_line.h"

namespace kavo::translate {

// The text of one progress line for `done` of `total` frames after `elapsed` seconds;
// without a total, how much has been done and the speed.
std::string progressText(std::int64_t done, std::optional<std::int64_t> total, double elapsed);

// "m:ss", or "h:mm:ss" from an hour on.
std::string clockText(double seconds);

class ProgressLine {
  public:
    using Clock = std::chrono::steady_clock;

    // Draws on `fd` when `enabled` and `fd` is a terminal.
    ProgressLine(int fd, bool enabled, std::optional<std::int64_t> total);

    bool shown() const noexcept { return line_.shown(); }
    // Redraws when the last drawing is at least a quarter of a second old.
    void update(std::int64_t done);
    // The last line, ended by a line feed.
    void finish(std::int64_t done);
    // Ends a drawn line, so that a message starts on a line of its own.
    void breakLine();

  private:
    void draw(std::int64_t done);

    cli::TerminalLine line_;
    std::optional<std::int64_t> total_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_{};
    bool drawn_ = false;
};

}  // namespace kavo::translate
