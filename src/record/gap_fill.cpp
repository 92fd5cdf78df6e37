#include "record/gap_fill.h"

namespace kavo::record {

std::int64_t GapFill::due(bool arrived, Nanoseconds lastArrival, Nanoseconds now,
                          bool end) noexcept {
    if (lastArrival != gapFrom_) {
        gapFrom_ = lastArrival;
        filled_ = 0;
    }
    const Nanoseconds quiet = now - gapFrom_;
    if (!end && (arrived || quiet < kLossAfter)) return 0;
    if (quiet.count() <= 0) return 0;
    // Whole seconds and the rest apart: a gap of days stays within 64 bits.
    constexpr std::int64_t kSecond = 1'000'000'000;
    const std::int64_t total =
        quiet.count() / kSecond * rate_ + quiet.count() % kSecond * rate_ / kSecond;
    const std::int64_t add = total - filled_;
    if (add <= 0) return 0;
    filled_ = total;
    return add;
}

}  // namespace kavo::record
