// The silence that keeps a recording on the wall clock, on a simulated clock: nothing
// while frames come or pause briefly; a loss filled from its beginning, tick by tick;
// nothing counted twice when the frames come back; at the end, up to the end. Rate
// 96000: 96 frames a millisecond.

#include <gtest/gtest.h>

#include <vector>

#include "record/gap_fill.h"

namespace kavo::record::test {
namespace {

using std::chrono::milliseconds;

struct Tick {
    std::int64_t nowMs;
    bool arrived;                // frames taken in this tick
    std::int64_t lastArrivalMs;  // the latest arrival time seen
    std::int64_t due;            // frames of silence expected
    bool end = false;            // the last tick (stop)
};

TEST(GapFill, SilenceOnlyForALossFromItsBeginningAndNeverTwice) {
    const struct {
        const char* what;
        std::vector<Tick> ticks;
    } cases[] = {
        {"frames every period: nothing",
         {{50, true, 43, 0}, {100, true, 85, 0}, {150, true, 149, 0}, {200, false, 149, 0}}},
        {"a pause shorter than a loss: nothing",
         {{50, true, 40, 0},
          {300, false, 40, 0},
          {539, false, 40, 0},
          {560, true, 555, 0},
          {610, true, 600, 0}}},
        {"a loss: from the last arrival on, then what the clock ran",
         {{50, true, 40, 0},
          {500, false, 40, 0},
          {550, false, 40, 510 * 96},
          {600, false, 40, 50 * 96},
          {1000, false, 40, 400 * 96}}},
        {"frames again: nothing more, and nothing of the time they cover",
         {{50, true, 40, 0},
          {600, false, 40, 560 * 96},
          {650, true, 645, 0},
          {700, true, 690, 0},
          {1000, false, 690, 0}}},
        {"frames seen before their arrival time: nothing after them",
         {{50, true, 40, 0}, {600, false, 40, 560 * 96}, {650, true, 40, 0}, {700, false, 648, 0}}},
        {"no device at the start: silence from the start",
         {{100, false, 0, 0}, {600, false, 0, 600 * 96}, {650, false, 0, 50 * 96}}},
        {"a second loss after a return",
         {{600, false, 0, 600 * 96}, {650, true, 640, 0}, {1200, false, 640, 560 * 96}}},
        {"the end: the quiet since the last arrival, however short",
         {{50, true, 40, 0}, {70, true, 60, 10 * 96, true}}},
        {"the end of a loss: what the ticks have not filled yet",
         {{600, false, 0, 600 * 96}, {620, false, 0, 20 * 96, true}}},
        {"stopped at once: nothing", {{0, false, 0, 0, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GapFill gap(96000);
        gap.start(milliseconds(0));
        for (const Tick& t : c.ticks)
            EXPECT_EQ(gap.due(t.arrived, milliseconds(t.lastArrivalMs), milliseconds(t.nowMs),
                              t.end),
                      t.due)
                << "tick at " << t.nowMs << " ms";
    }
}

// A loss of days is filled to the frame (no overflow on the way).
TEST(GapFill, ALossOfDaysIsFilledExactly) {
    GapFill gap(96000);
    gap.start(milliseconds(1000));
    const std::int64_t day = 24 * 3600 * 1000;
    EXPECT_EQ(gap.due(false, milliseconds(1000), milliseconds(1000 + 3 * day)), 3 * day * 96);
}

}  // namespace
}  // namespace kavo::record::test
