/*
 * Formats the progress text and decides when it is redrawn. Speed and time left are averages since
 * the ProgressLine was constructed, so it should be created just before the work starts.
 */
#include "translate/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "translate/audio_input.h"

namespace kavo::translate {

std::string clockText(double seconds) {
    // Fractions are cut and negative values become 0: 59.9 gives "0:59" and 3725 gives "1:02:05".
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
    // Without a usable total there is no percentage or time left; this also keeps a total of 0 out
    // of the division below.
    if (!total || *total <= 0) return clockText(audio) + "  " + speedText;
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(*total));
    // With 300 of 600 seconds done after 10 seconds, the speed is 30x and 300 / 30 = 10 seconds
    // are left: " 50%  5:00 of 10:00  30x real time  0:10 left". If done passes the total, the
    // percentage stays at 100 and clockText() turns the negative rest into 0:00.
    const double left = speed > 0 ? (static_cast<double>(*total - done) / kRate) / speed : 0.0;
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100.0));
    return std::string(percent) + "  " + clockText(audio) + " of " +
           clockText(static_cast<double>(*total) / kRate) + "  " + speedText + "  " +
           clockText(std::ceil(left)) + " left";
}

ProgressLine::ProgressLine(int fd, bool enabled, std::optional<std::int64_t> total)
    : line_(fd, enabled), total_(total) {}

void ProgressLine::update(std::int64_t done) {
    if (!line_.shown()) return;
    const Clock::time_point now = Clock::now();
    // The first update draws at once, as does the first after breakLine(), because drawn_ is false
    // then.
    if (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(250)) return;
    lastDrawn_ = now;
    draw(done);
}

void ProgressLine::finish(std::int64_t done) {
    if (!line_.shown()) return;
    // Skips the quarter-second limit, so the final count is shown.
    draw(done);
    breakLine();
}

void ProgressLine::breakLine() {
    line_.breakLine();
    drawn_ = false;
}

void ProgressLine::draw(std::int64_t done) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    drawn_ = true;
    line_.draw(progressText(done, total_, elapsed));
}

}  // namespace kavo::translate
