#pragma once
// A line on a terminal that is redrawn in place: a carriage return, the new text,
// and blanks over what a longer text before left behind. Plain text, no terminal
// codes, so a screen reader's review keys read it as it stands. Drawn only when
// enabled and the descriptor is a terminal. One thread.

#include <cstddef>
#include <string>

namespace kavo::cli {

class TerminalLine {
  public:
    TerminalLine(int fd, bool enabled);

    bool shown() const noexcept { return shown_; }
    // Draws `text` over the line drawn before.
    void draw(const std::string& text);
    // Ends a drawn line with a line feed, so that what follows starts a line of its own.
    void breakLine();
    // Blanks the drawn line and returns to its start, so that a message written next
    // takes its place; the next draw starts afresh.
    void clear();

  private:
    int fd_;
    bool shown_;
    std::size_t lastLength_ = 0;
    bool drawn_ = false;
};

}  // namespace kavo::cli
