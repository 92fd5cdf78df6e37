#include "translate/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "translate/audio_input.h"

namespace kavo::translate {

std::string clockText(double seconds) {
    const auto s = static_cast<std::int64_t>(std::max(0.0, std::floor(seconds)));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    return text;
}

std::string progressText(std::int64_t done, std::optional<std::int64_t> total, double elapsed) {
    const double audio = static_cast<double>(done) / kRate;
    const double speed = elapsed > 0 ? audio / elapsed : 0.0;
    char speedText[32];
    std::snprintf(speedText, sizeof speedText, "%.0fx real time", speed);
    if (!total || *total <= 0) return clockText(audio) + "  " + speedText;
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(*total));
    const double left = speed > 0 ? (static_cast<double>(*total - done) / kRate) / speed : 0.0;
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100.0));
    return std::string(percent) + "  " + clockText(audio) + " of " +
           clockText(static_cast<double>(*total) / kRate) + "  " + speedText + "  " +
           clockText(std::ceil(left)) + " left";
}

ProgressLine::ProgressLine(int fd, bool enabled, std::optional<std::int64_t> total)
    : fd_(fd), shown_(enabled && ::isatty(fd) == 1), total_(total) {}

void ProgressLine::update(std::int64_t done) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(250)) return;
    lastDrawn_ = now;
    draw(done);
}

void ProgressLine::finish(std::int64_t done) {
    if (!shown_) return;
    draw(done);
    breakLine();
}

void ProgressLine::breakLine() {
    if (!shown_ || !drawn_) return;
    [[maybe_unused]] const ssize_t n = ::write(fd_, "\n", 1);
    drawn_ = false;
    lastLength_ = 0;
}

void ProgressLine::draw(std::int64_t done) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    std::string line = "\r";
    line += progressText(done, total_, elapsed);
    const std::size_t length = line.size() - 1;
    // Blanks over what a longer line before left behind.
    if (length < lastLength_) line.append(lastLength_ - length, ' ');
    lastLength_ = length;
    drawn_ = true;
    [[maybe_unused]] const ssize_t n = ::write(fd_, line.data(), line.size());
}

}  // namespace kavo::translate
