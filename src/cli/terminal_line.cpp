/*
 * Redraws one line by overwriting it: draw records the length of its text, the next draw or clear
 * sizes its blanks by that length, and clear and breakLine reset it.
 */
#include "cli/terminal_line.h"

#include <unistd.h>

namespace kavo::cli {

namespace {

void writeAll(int fd, const std::string& text) {
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
}

}  // namespace

TerminalLine::TerminalLine(int fd, bool enabled) : fd_(fd), shown_(enabled && ::isatty(fd) == 1) {}

void TerminalLine::draw(const std::string& text) {
    if (!shown_) return;
    std::string line = "\r" + text;
    // Blanks over what a longer line before left behind.
    if (text.size() < lastLength_) line.append(lastLength_ - text.size(), ' ');
    // The length is kept without the blanks: after 10 bytes, a text of 7 gets 3 blanks, and the
    // next draw has only 7 to cover.
    lastLength_ = text.size();
    drawn_ = true;
    writeAll(fd_, line);
}

void TerminalLine::breakLine() {
    if (!shown_ || !drawn_) return;
    writeAll(fd_, "\n");
    drawn_ = false;
    lastLength_ = 0;
}

void TerminalLine::clear() {
    if (!shown_ || !drawn_) return;
    writeAll(fd_, "\r" + std::string(lastLength_, ' ') + "\r");
    drawn_ = false;
    lastLength_ = 0;
}

}  // namespace kavo::cli
