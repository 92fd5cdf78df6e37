#include "platform/sound/clock_match.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kavo::sound {

namespace {

using Clock = ClockMatch::Clock;

constexpr std::uint32_t kNoStart = ~std::uint32_t{0};
constexpr double kSegmentSeconds = std::chrono::duration<double>(ClockMatch::kSegment).count();

double secondsSince(Clock::rep epoch, Clock::time_point now) {
    return std::chrono::duration<double>(now.time_since_epoch() - Clock::duration(epoch)).count();
}

std::int64_t segmentOf(double seconds) {
    return static_cast<std::int64_t>(std::floor(seconds / kSegmentSeconds));
}

// A closed capture segment in one word: whose start, which segment, its earliest offset.
std::uint64_t packSegment(std::uint32_t start, std::int64_t segment, double offset) {
    return (std::uint64_t{start & 0xFFFFu} << 48) |
           (static_cast<std::uint64_t>(segment & 0xFFFF) << 32) |
           std::bit_cast<std::uint32_t>(static_cast<float>(offset));
}

bool holds(std::uint64_t packed, std::uint32_t start, std::int64_t segment) {
    return packed >> 48 == (start & 0xFFFFu) &&
           ((packed >> 32) & 0xFFFFu) == static_cast<std::uint64_t>(segment & 0xFFFF);
}

double offsetIn(std::uint64_t packed) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(packed & 0xFFFFFFFFu));
}

}  // namespace

void ClockMatch::captureStarting() noexcept {
    // Release: a thread that sees the new start sees everything before it.
    start_.fetch_add(1, std::memory_order_release);
}

void ClockMatch::playbackMadeAnew() noexcept {
    playbacks_.fetch_add(1, std::memory_order_release);
}

void ClockMatch::handedOn(std::uint64_t frames, std::uint32_t rate,
                          Clock::time_point now) noexcept {
    if (rate == 0) return;
    const std::uint32_t start = start_.load(std::memory_order_acquire);
    if (recordingStart_.load(kRelaxed) != start || epochStart_.load(kRelaxed) == kNoStart) {
        // The first frames of this start: its epoch.
        recordingStart_.store(start, kRelaxed);
        handed_.store(0, kRelaxed);
        captureSegment_.store(-1, kRelaxed);
        epoch_.store(now.time_since_epoch().count(), kRelaxed);
        epochStart_.store(start, std::memory_order_release);
    }
    const std::uint64_t handed = handed_.load(kRelaxed) + frames;
    handed_.store(handed, kRelaxed);
    const double since = secondsSince(epoch_.load(kRelaxed), now);
    // When the last frame came, against when it would have at the nominal rate.
    const double offset = since - static_cast<double>(handed) / rate;
    const std::int64_t segment = segmentOf(since);
    const std::int64_t current = captureSegment_.load(kRelaxed);
    if (segment == current) {
        captureEarliest_.store(std::min(captureEarliest_.load(kRelaxed), offset), kRelaxed);
        return;
    }
    if (current >= 0) {
        captureSegments_[static_cast<std::size_t>(current) % kWindowSegments].store(
            packSegment(start, current, captureEarliest_.load(kRelaxed)), kRelaxed);
    }
    captureEarliest_.store(offset, kRelaxed);
    // Release: a playback that sees this segment sees the one closed before it.
    captureSegment_.store(segment, std::memory_order_release);
}

void ClockMatch::beginAnew() noexcept {
    measuring_ = false;
    samples_ = 0;
    broken_ = false;
    engaged_ = false;
    outOfRange_ = false;
    ratio_ = 1.0;
}

bool ClockMatch::pairSegments(std::int64_t before) noexcept {
    bool added = false;
    while (nextToPair_ < before) {
        const std::int64_t segment = nextToPair_;
        if (captureSegment_.load(std::memory_order_acquire) <= segment) break;  // still open
        ++nextToPair_;
        const std::size_t slot = static_cast<std::size_t>(segment) % kWindowSegments;
        const std::uint64_t capture = captureSegments_[slot].load(kRelaxed);
        // Segments where either side had nothing (a stalled capture) are left out.
        if (!holds(capture, seenStart_, segment) || playbackSegmentOf_[slot] != segment) continue;
        const double time = (static_cast<double>(segment) + 0.5) * kSegmentSeconds;
        const double distance = playbackSegments_[slot] - offsetIn(capture);
        if (samples_ >= kTargetSegments &&
            std::abs(distance - meanDistance_ - slope_ * (time - meanTime_)) > kBreak) {
            // A step: the line begins anew from it.
            samples_ = 0;
            broken_ = true;
        } else if (samples_ > 0 && samples_ < kTargetSegments &&
                   std::abs(distance - sampleDistance_[samples_ - 1]) > kEarlyBreak) {
            // A step before anything was judged: the line and the target begin anew.
            samples_ = 0;
        }
        const std::size_t sample = samples_ % kWindowSegments;
        sampleTime_[sample] = time;
        sampleDistance_[sample] = distance;
        ++samples_;
        added = true;
    }
    return added;
}

void ClockMatch::fitLine() noexcept {
    const std::size_t n = std::min(samples_, kWindowSegments);
    double t = 0, d = 0;
    for (std::size_t i = 0; i < n; ++i) {
        t += sampleTime_[i];
        d += sampleDistance_[i];
    }
    meanTime_ = t / static_cast<double>(n);
    meanDistance_ = d / static_cast<double>(n);
    double tt = 0, td = 0;
    for (std::size_t i = 0; i < n; ++i) {
        tt += (sampleTime_[i] - meanTime_) * (sampleTime_[i] - meanTime_);
        td += (sampleTime_[i] - meanTime_) * (sampleDistance_[i] - meanDistance_);
    }
    slope_ = tt > 0 ? td / tt : 0.0;
    // How far the slope may be off: the scatter about the line over the time it spans.
    double left = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = sampleDistance_[i] - meanDistance_ - slope_ * (sampleTime_[i] - meanTime_);
        left += r * r;
    }
    spread_ = n > 2 ? std::sqrt(left / static_cast<double>(n - 2)) : 1.0;
    timeSpread_ = tt;
}

ClockMatch::Step ClockMatch::next(std::uint64_t frames, std::uint32_t rate, Clock::time_point now,
                                  bool reading) noexcept {
    Step step;
    const std::uint32_t start = start_.load(std::memory_order_acquire);
    const std::uint32_t playbacks = playbacks_.load(std::memory_order_acquire);
    if (start != seenStart_ || playbacks != seenPlaybacks_) {
        seenStart_ = start;
        seenPlaybacks_ = playbacks;
        beginAnew();
        step.restart = true;
    }
    if (!reading || rate == 0 || epochStart_.load(std::memory_order_acquire) != start) {
        step.ratio = ratio_;
        return step;
    }
    const double since = secondsSince(epoch_.load(kRelaxed), now);
    const std::int64_t segment = segmentOf(since);
    if (!measuring_) {
        measuring_ = true;
        firstRead_ = since;
        written_ = 0;
        read_ = 0;
        playbackSegment_ = -1;
        nextToPair_ = segment;
    }
    // When this request comes, against when it would have at the nominal rate.
    const double offset = since - written_ / rate;
    if (segment != playbackSegment_) {
        if (playbackSegment_ >= 0) {
            const std::size_t slot = static_cast<std::size_t>(playbackSegment_) % kWindowSegments;
            playbackSegments_[slot] = playbackEarliest_;
            playbackSegmentOf_[slot] = playbackSegment_;
        }
        playbackSegment_ = segment;
        playbackEarliest_ = offset;
    } else {
        playbackEarliest_ = std::min(playbackEarliest_, offset);
    }
    if (pairSegments(segment)) fitLine();

    // While the line is found anew after a step, the ratio holds.
    double wanted = broken_ ? ratio_ : 1.0;
    if (samples_ >= kTargetSegments) {
        const auto line = [this](double t) { return meanDistance_ + slope_ * (t - meanTime_); };
        // Until the first steer nothing is resampled: the line at the first read is where
        // the settle left the distance, known better with every segment.
        if (!engaged_ && !broken_ && samples_ <= kWindowSegments) target_ = line(firstRead_);
        const double error = line(since) - (read_ - written_) / rate - target_;
        // What the line may be off by: its scatter over the time it spans.
        const auto n = static_cast<double>(std::min(samples_, kWindowSegments));
        const double slopeError = timeSpread_ > 0 ? spread_ / std::sqrt(timeSpread_) : 1.0;
        // While the target follows the line, the error is the slope's over the time since the
        // first read; afterwards (or after a step) the line's where it is now.
        const double errorError =
            samples_ <= kWindowSegments && !broken_
                ? slopeError * (since - firstRead_)
                : spread_ * std::sqrt(1.0 / n + (since - meanTime_) * (since - meanTime_) /
                                                    std::max(timeSpread_, 1e-9));
        // Judged only when sure: beyond what the measure may be off by, more so from few
        // segments (about Student's t at 95 %).
        const double sure = kSure * (1.0 + 2.0 / std::max(n - 2.0, 1.0));
        if (!outOfRange_ && samples_ >= kFirmSegments &&
            std::abs(slope_) - sure * slopeError > kRange + kRangeMargin) {
            outOfRange_ = true;
            beyond_.fetch_add(1, kRelaxed);
        }
        if (!engaged_ && !outOfRange_ && std::abs(error) - sure * errorError > kDeadBand)
            engaged_ = true;
        if (engaged_ && !outOfRange_) {
            // Back to the dead band's edge: within it the clocks' ratio alone is played, so
            // that the rate played is the capture's and not the steer's.
            const double beyond = std::max(std::abs(error) - kDeadBand, 0.0);
            const double steer =
                std::clamp(std::copysign(beyond, error) / kSteerTime, -kSteerLimit, kSteerLimit);
            constexpr double kWidest = kRange + kRangeMargin + kSteerLimit;
            wanted = 1.0 + std::clamp(slope_ + steer, -kWidest, kWidest);
        }
    }
    if (engaged_) {
        const double most = kSlewPerSecond * static_cast<double>(frames) / rate;
        ratio_ += std::clamp(wanted - ratio_, -most, most);
    }
    written_ += static_cast<double>(frames);
    read_ += static_cast<double>(frames) * ratio_;
    step.ratio = ratio_;
    return step;
}

bool ClockMatch::newlyBeyondRange() noexcept {
    const std::uint32_t beyond = beyond_.load(kRelaxed);
    std::uint32_t told = toldBeyond_.load(kRelaxed);
    while (told != beyond) {
        if (toldBeyond_.compare_exchange_weak(told, beyond, kRelaxed)) return true;
    }
    return false;
}

}  // namespace kavo::sound
