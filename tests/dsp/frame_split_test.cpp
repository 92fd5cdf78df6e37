// Splitting captured frames into the two blocks, against a plain per-frame reading:
// every length of run (whole groups and every tail), full-scale samples in every
// position, and peaks carried in from earlier runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dsp/frame_split.h"

namespace kavo {
namespace {

// The peaks are running maxima: each starts from the value passed in and can only grow during a
// run.
struct Split {
    std::vector<double> left, right;
    std::int16_t leftPeak, rightPeak;
};

Split expected(const std::vector<std::int16_t>& frames, std::int16_t lp, std::int16_t rp) {
    Split s{{}, {}, lp, rp};
    // -32768 has no positive 16-bit counterpart, so its magnitude is held at 32767 and the cast
    // back to int16_t below cannot overflow.
    auto magnitude = [](std::int16_t v) { return v == -32768 ? 32767 : v < 0 ? -v : v; };
    for (std::size_t i = 0; i < frames.size() / 2; ++i) {
        s.left.push_back(frames[2 * i]);
        s.right.push_back(frames[2 * i + 1]);
        s.leftPeak = static_cast<std::int16_t>(std::max<int>(s.leftPeak, magnitude(frames[2 * i])));
        s.rightPeak =
            static_cast<std::int16_t>(std::max<int>(s.rightPeak, magnitude(frames[2 * i + 1])));
    }
    return s;
}

// lp and rp are local copies that splitFrames raises in place, so the caller's starting peaks stay
// as they were for the reference.
Split actual(const std::vector<std::int16_t>& frames, std::int16_t lp, std::int16_t rp) {
    const std::size_t count = frames.size() / 2;
    // One spare entry on each side shows a write outside the run.
    std::vector<double> left(count + 2, -1.5), right(count + 2, -1.5);
    splitFrames(frames.data(), count, left.data() + 1, right.data() + 1, lp, rp);
    // Samples are whole numbers, so no converted sample can equal -1.5 and pass for an untouched
    // spare entry.
    EXPECT_EQ(left.front(), -1.5);
    EXPECT_EQ(left.back(), -1.5);
    EXPECT_EQ(right.front(), -1.5);
    EXPECT_EQ(right.back(), -1.5);
    return {{left.begin() + 1, left.end() - 1}, {right.begin() + 1, right.end() - 1}, lp, rp};
}

void expectSame(const std::vector<std::int16_t>& frames, std::int16_t lp, std::int16_t rp) {
    const Split want = expected(frames, lp, rp);
    const Split got = actual(frames, lp, rp);
    // Exact comparison is right here, since a double holds every 16-bit integer without rounding.
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.leftPeak, want.leftPeak);
    EXPECT_EQ(got.rightPeak, want.rightPeak);
}

TEST(SplitFrames, EveryRunLengthOfNoise) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    // A count of 0 is included: it must write nothing and leave the peaks at 0.
    for (std::size_t count = 0; count <= 37; ++count) {
        SCOPED_TRACE(count);
        std::vector<std::int16_t> frames(2 * count);
        for (auto& v : frames) v = static_cast<std::int16_t>(sample(rng));
        expectSame(frames, 0, 0);
    }
}

TEST(SplitFrames, ExtremeSampleInEveryPosition) {
    const std::int16_t extremes[] = {-32768, 32767, -32767, -1, 1};
    for (std::size_t count : {1u, 3u, 4u, 5u, 8u, 11u}) {
        // Even positions are left samples and odd ones right, so at = 5 is the right sample of the
        // third frame; the other side's peak must stay 0.
        for (std::size_t at = 0; at < 2 * count; ++at) {
            for (std::int16_t x : extremes) {
                SCOPED_TRACE(testing::Message() << count << " frames, " << x << " at " << at);
                std::vector<std::int16_t> frames(2 * count, 0);
                frames[at] = x;
                expectSame(frames, 0, 0);
            }
        }
    }
}

// The run's own peaks are 300 on the left (from -300) and 200 on the right (from -200). Starting
// at 299 and 201 must therefore give 300 and 201, which shows that each side is decided
// separately.
TEST(SplitFrames, PeaksFromEarlierRunsStayWhenLarger) {
    const std::vector<std::int16_t> frames = {100, -200, -300, 50, 7, 8, 9, 10, 11, 12};
    const struct {
        std::int16_t lp, rp;
    } cases[] = {{0, 0}, {250, 100}, {299, 201}, {32767, 32767}, {301, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lp << ", " << c.rp);
        expectSame(frames, c.lp, c.rp);
    }
}

}  // namespace
}  // namespace kavo
