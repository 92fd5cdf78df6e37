/*
 * Turns peaks and event texts into output on one descriptor. Both kinds of output take the same
 * mutex, so a line cannot land in the middle of a status drawing.
 */
#include "headless/service_report.h"

#include <unistd.h>

#include "dsp/captured_frames.h"

namespace kavo::headless {

namespace {

const char* rangeWord(std::int32_t peak) {
    const std::int32_t colour = peakColour(peak);
    return colour == kMeterRed ? "red" : colour == kMeterGreen ? "green" : "yellow";
}

}  // namespace

std::string levelsText(std::int32_t transmitPeak, std::int32_t receivePeak) {
    return "T " + std::to_string(transmitPeak) + " " + rangeWord(transmitPeak) + "   R " +
           std::to_string(receivePeak) + " " + rangeWord(receivePeak);
}

ServiceReport::ServiceReport(int fd, bool levels) : fd_(fd), status_(fd, levels) {}

void ServiceReport::line(const std::string& text) {
    const std::lock_guard lock(mutex_);
    status_.clear();
    // The line is put together first so that it goes out in a single write.
    const std::string whole = kPrefix + text + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd_, whole.data(), whole.size());
}

void ServiceReport::drawLevels() {
    if (!status_.shown()) return;
    const std::lock_guard lock(mutex_);
    // exchange takes the peak and starts the next interval in one step; a separate load and store
    // could lose a peak arriving between them.
    status_.draw(levelsText(left_.exchange(0, std::memory_order_relaxed),
                            right_.exchange(0, std::memory_order_relaxed)));
}

}  // namespace kavo::headless
