// The clock match on simulated clocks, with the real settle and, in some cases, the real
// processor, whose rings the reads go through. The capture runs PPM apart from the
// machine's clock, on which the output runs: the server hands it on in pieces of 9 to
// 11 ms, each when its last frame is in plus what the scheduler adds (mostly under
// 0.5 ms, now and then up to 2 ms), and the recording side gathers periods of 2048
// frames. The output's server plays in ticks of 6.25 to 8.75 ms and asks the program for
// each tick once it is played, a little late by the scheduler, so 25 ms stay queued. After
// the settle, the playback plays at the clock match's ratio, through the resampler as its
// own test pins it: kReadAheadFrames ahead of the frame it plays, passing through or not.
//
// A block's distance here is the time from the capture of its first frame to its read,
// counted on the output's timeline (when the output plays what was read with it), so
// that the requests' sizes do not scatter it.

#include "platform/sound/clock_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/sound/playback_resampler.h"
#include "platform/sound/playback_settle.h"
#include "sound/simulated_processor.h"

namespace kavo::sound {
namespace {

using Clock = ClockMatch::Clock;
constexpr double kRate = 96000.0;
constexpr std::int64_t kPeriod = 2048;
constexpr double kQueued = 0.025;  // s queued in the output's server

struct Run {
    double ppm = 0;               // the capture's clock against the output's
    bool jitter = true;           // pieces and ticks of varying size, scheduler delays
    double latePeriodAt = -1;     // s after the start: a piece comes latePeriodBy late
    double latePeriodBy = 0.006;  // s: within the slack the settle leaves
    double captureLossAt = -1;    // s after the start: the capture loses captureLoss of frames
    double captureLoss = 0.005;   // s: within the slack the settle leaves
    double laterPiecesAt = -1;    // s after the start: pieces come laterPiecesBy later from then on
    double laterPiecesBy = 0.005;  // s (the capture's server settling after a start)
    double startAgainAt = -1;      // s after the first start: a second capture start
    double playbackAnewAt = -1;    // s after the first start: a playback made anew
    double seconds = 25;           // s after the first start
    bool matched = true;           // false: the clock match is switched off
    // Whether the reads go through the real processor's rings (their order checked there):
    // in a few cases, since it costs most of the time.
    bool realProcessor = false;
    std::uint32_t seed = 1;
};

struct Outcome {
    // Per block of the last start (or since the playback was made anew): when its first
    // frame was captured, after that start (or the new playback), and its distance.
    std::vector<double> capturedAfter;
    std::vector<double> distance;
    double firstDistance = 0;     // of the first block after the first start
    std::int64_t earlyReads = 0;  // frames read before their block came
    bool readsInOrder = true;     // every read reads the next captured frame
    std::int64_t resampledRequests = 0;
    std::int64_t restarts = 0;
    double lastRatio = 1.0;
    double meanRatio = 0;  // from 10 s after the start on, as the end-to-end test measures it
    std::int64_t lastRequests = 0;
    std::uint32_t beyondRange = 0;
};

using test::at;

Outcome simulate(const Run& run) {
    test::SimulatedProcessor processor;
    PlaybackSettle settle;
    ClockMatch match;
    std::mt19937 random(run.seed);
    const auto uniform = [&random](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    // What the scheduler adds: mostly under a millisecond, now and then up to 5 ms.
    const auto delay = [&]() {
        if (!run.jitter) return 0.0;
        return uniform(0, 1) < 0.01 ? uniform(0.0005, 0.002) : uniform(0, 0.0005);
    };

    const double captureRate = kRate * (1.0 + run.ppm * 1e-6);
    const double firstStart = 0.1;
    Outcome outcome;

    // The capture of the current start.
    double startAt = 1e300;
    std::int64_t pieceEnd = 0;  // captured frames delivered once the next piece comes
    double pieceDue = 1e300;    // when it comes
    double lastDelivery = 0;
    std::int64_t handed = 0;      // periods handed on
    std::vector<double> arrival;  // period k (from 1) came at arrival[k - 1]
    bool latePending = false;
    const auto capturedAt = [&](double frame) {
        const double at = startAt + 0.003 + frame / captureRate;
        // Frames lost: those after come that much later than their numbers say.
        return run.captureLossAt >= 0 && at >= startAt + run.captureLossAt ? at + run.captureLoss
                                                                           : at;
    };
    const auto schedulePiece = [&]() {
        pieceEnd +=
            run.jitter ? std::uniform_int_distribution<std::int64_t>(864, 1056)(random) : 960;
        double due = capturedAt(static_cast<double>(pieceEnd)) + delay();
        if (run.laterPiecesAt >= 0 && due >= startAt + run.laterPiecesAt) due += run.laterPiecesBy;
        if (latePending && due >= startAt + run.latePeriodAt) {
            due += run.latePeriodBy;
            latePending = false;
        }
        pieceDue = std::max(due, lastDelivery);
    };
    const auto startCapture = [&](double now) {
        settle.captureStarting();
        if (run.matched) match.captureStarting();
        if (run.realProcessor) processor.reset();
        startAt = now;
        pieceEnd = 0;
        handed = 0;
        arrival.clear();
        latePending = run.latePeriodAt >= 0;
        outcome.capturedAfter.clear();
        outcome.distance.clear();
        outcome.meanRatio = 0;
        outcome.lastRequests = 0;
        schedulePiece();
    };

    // The playback: output frames written so far, and its reads since the last reset.
    double tickEnd = 0.0;
    std::int64_t tickFrames = 720;
    std::int64_t written = 0;
    std::optional<std::int64_t> reads;  // reads since the start's reset (none before it)
    double measureFrom = 0;             // blocks captured after this are recorded
    bool playbackAnewDone = run.playbackAnewAt < 0, startAgainDone = run.startAgainAt < 0;
    const auto nextTick = [&]() {
        tickFrames =
            run.jitter ? std::uniform_int_distribution<std::int64_t>(600, 840)(random) : 720;
        tickEnd += static_cast<double>(tickFrames) / kRate;
    };
    nextTick();
    double requestDue = tickEnd + delay();

    // Reads one frame; read number c (from the reset) is captured frame c.
    const auto readOne = [&](double now) {
        if (reads && *reads >= 1) {
            const auto block = static_cast<std::size_t>((*reads - 1) / kPeriod);
            if (block >= arrival.size() || arrival[block] > now) ++outcome.earlyReads;
        }
        if (run.realProcessor) processor.readFrame();
        if (reads) {
            ++*reads;
            if (run.realProcessor &&
                processor.ringRead() != static_cast<std::int32_t>(*reads % 8192))
                outcome.readsInOrder = false;
        }
    };
    // The resampler, as its own test pins it: the next frame it plays is its input frame
    // `position` (counted from its reset, which starts it on kReadAheadFrames of silence),
    // and it reads kReadAheadFrames ahead of that; its input frame k is read number
    // k + base. Its reads and the distance of the blocks' first frames it plays, for a
    // request of `count` frames at `ratio` from output frame `out` on:
    const auto ahead = static_cast<double>(PlaybackResampler::kReadAheadFrames);
    double position = -ahead;
    std::int64_t pulled = 0;
    std::int64_t base = 0;
    bool based = false;
    bool resampling = false;
    const auto play = [&](double now, std::int64_t out, std::int64_t count, double ratio) {
        const double from = position;
        position += ratio * static_cast<double>(count);
        const auto front = static_cast<std::int64_t>(std::floor(position + ahead));
        if (pulled < front && !based && reads) {
            base = *reads - pulled;
            based = true;
        }
        if (pulled < front) settle.read(static_cast<std::uint64_t>(front - pulled));
        if (run.realProcessor || !reads) {
            for (; pulled < front; ++pulled) readOne(now);
        } else if (pulled < front) {
            // Without the rings, the frames read at once: those past the blocks come in.
            const auto in = static_cast<std::int64_t>(
                std::upper_bound(arrival.begin(), arrival.end(), now) - arrival.begin());
            const std::int64_t until = *reads + (front - pulled);
            outcome.earlyReads += std::max<std::int64_t>(0, until - std::max(*reads, in * kPeriod));
            *reads = until;
            pulled = front;
        }
        if (!based) return;
        // The blocks' first frames: c = k + base with (c - 1) a whole number of periods.
        const auto first = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(from)),
                                                  std::max<std::int64_t>(0, 1 - base));
        const std::int64_t skip = ((1 - (first + base)) % kPeriod + kPeriod) % kPeriod;
        for (std::int64_t k = first + skip; k < position; k += kPeriod) {
            const std::int64_t c = k + base;
            const double captured = capturedAt(static_cast<double>(c));
            if (captured < measureFrom) continue;
            // Read `ahead` frames before it plays, on the output's timeline.
            const double read =
                (static_cast<double>(out) + (static_cast<double>(k) - from - ahead) / ratio) /
                    kRate +
                kQueued;
            outcome.capturedAfter.push_back(captured - measureFrom);
            outcome.distance.push_back(read - captured);
            if (outcome.firstDistance == 0) outcome.firstDistance = read - captured;
        }
    };

    bool started = false;
    for (;;) {
        const double startDue = std::min(
            {started ? 1e300 : firstStart, startAgainDone ? 1e300 : firstStart + run.startAgainAt,
             playbackAnewDone ? 1e300 : firstStart + run.playbackAnewAt});
        const double now = std::min({pieceDue, requestDue, startDue});
        if (now > firstStart + run.seconds) break;
        if (now == startDue) {
            if (!started || (!startAgainDone && now == firstStart + run.startAgainAt)) {
                // As the program starts a capture: the library's start, then the reset.
                startAgainDone = startAgainDone || started;
                started = true;
                startCapture(now);
                reads.reset();
            } else {
                // As the library makes a playback anew: the settle places its reads again.
                playbackAnewDone = true;
                settle.playbackRemade();
                if (run.matched) match.playbackMadeAnew();
                outcome.capturedAfter.clear();
                outcome.distance.clear();
                outcome.meanRatio = 0;
                outcome.lastRequests = 0;
            }
            measureFrom = now;
            continue;
        }
        if (now == pieceDue) {
            lastDelivery = now;
            while ((handed + 1) * kPeriod <= pieceEnd) {
                if (run.realProcessor) processor.handOnPeriod();
                settle.handedOn(kPeriod, static_cast<std::uint32_t>(kRate), at(now));
                if (run.matched)
                    match.handedOn(kPeriod, static_cast<std::uint32_t>(kRate), at(now));
                arrival.push_back(now);
                ++handed;
            }
            schedulePiece();
            continue;
        }
        // A request for the tick just played.
        const std::int64_t frames = tickFrames;
        const PlaybackSettle::Step step = settle.next(static_cast<std::uint64_t>(frames),
                                                      static_cast<std::uint32_t>(kRate), at(now));
        const bool reading = step.silent == 0 && step.dropped == 0;
        ClockMatch::Step matched;
        if (run.matched)
            matched = match.next(static_cast<std::uint64_t>(frames),
                                 static_cast<std::uint32_t>(kRate), at(now), reading);
        if (matched.restart) {
            ++outcome.restarts;
            // The resampler is reset: silence first, then it reads on.
            resampling = false;
            position = -ahead;
            pulled = 0;
            based = false;
        }
        if (started && !reads) reads = 0;  // the first read since the reset
        const auto silent = static_cast<std::int64_t>(step.silent);
        settle.read(step.dropped);
        for (std::uint64_t d = 0; d < step.dropped; ++d) readOne(now);
        if (silent < frames) {
            resampling = resampling || matched.ratio != 1.0;
            if (resampling) ++outcome.resampledRequests;
            play(now, written + silent, frames - silent, matched.ratio);
        }
        outcome.lastRatio = matched.ratio;
        if (now > measureFrom + 10) {
            outcome.meanRatio += matched.ratio;
            ++outcome.lastRequests;
        }
        written += frames;
        nextTick();
        requestDue = std::max(tickEnd + delay(), now);
    }
    outcome.beyondRange = match.beyondRange();
    if (outcome.lastRequests > 0) outcome.meanRatio /= static_cast<double>(outcome.lastRequests);
    return outcome;
}

double ms(double seconds) {
    return seconds * 1e3;
}

struct Held {
    double target = 0;  // s: the distance of the first block after the settle
    double worst = 0;   // s: the farthest from it, 10 s after the start and later
    std::size_t blocks = 0;
};

Held heldDistance(const Outcome& outcome) {
    Held held;
    if (outcome.distance.empty()) return held;
    held.target = outcome.distance.front();
    for (std::size_t k = 0; k < outcome.distance.size(); ++k) {
        if (outcome.capturedAfter[k] < 10.0) continue;
        ++held.blocks;
        if (std::abs(outcome.distance[k] - held.target) > std::abs(held.worst))
            held.worst = outcome.distance[k] - held.target;
    }
    return held;
}

struct Case {
    const char* name;
    Run run;
    bool resamples;  // whether anything is resampled
};

// Whatever the clocks do within the range, the distance holds from 10 s after a start on,
// no frame is read before its block came or out of turn, and the ratio reached is the
// clocks' ratio; on one clock nothing is resampled at all.
TEST(ClockMatch, HoldsTheDistanceTheSettleSet) {
    const Case cases[] = {
        {"one clock", {.ppm = 0, .realProcessor = true}, false},
        {"one clock, no jitter", {.ppm = 0, .jitter = false}, false},
        {"one clock, a period 6 ms late at 12 s", {.ppm = 0, .latePeriodAt = 12}, false},
        {"+1000 ppm", {.ppm = 1000, .realProcessor = true}, true},
        {"-1000 ppm", {.ppm = -1000}, true},
        {"+100 ppm", {.ppm = 100, .seconds = 40}, true},
        {"-100 ppm", {.ppm = -100, .seconds = 40}, true},
        {"one clock, pieces 5 ms later from 0.8 s on", {.ppm = 0, .laterPiecesAt = 0.8}, false},
        {"+1000 ppm, a period 6 ms late at 15 s", {.ppm = 1000, .latePeriodAt = 15}, true},
        {"-1000 ppm, no jitter", {.ppm = -1000, .jitter = false, .seed = 2}, true},
        {"+1000 ppm, a second start at 12 s",
         {.ppm = 1000, .startAgainAt = 12, .seconds = 25 + 12, .realProcessor = true},
         true},
        {"+1000 ppm, the playback made anew at 12 s",
         {.ppm = 1000, .playbackAnewAt = 12, .seconds = 25 + 12},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = simulate(c.run);
        const Held held = heldDistance(outcome);
        std::printf(
            "%-44s distance %.2f ms, at most %+.2f ms off from 10 s on; ratio %.6f over the last "
            "10 s; "
            "%lld requests resampled\n",
            c.name, ms(held.target), ms(held.worst), outcome.meanRatio,
            static_cast<long long>(outcome.resampledRequests));
        EXPECT_EQ(outcome.earlyReads, 0);
        EXPECT_TRUE(outcome.readsInOrder);
        ASSERT_GT(held.blocks, 100u);
        EXPECT_LE(std::abs(ms(held.worst)), 2.0);
        EXPECT_EQ(outcome.beyondRange, 0u);
        if (c.resamples) {
            EXPECT_NEAR(outcome.meanRatio, 1.0 + c.run.ppm * 1e-6, 40e-6);
        } else {
            EXPECT_EQ(outcome.resampledRequests, 0);
            EXPECT_EQ(outcome.lastRatio, 1.0);
        }
        const bool restarted = c.run.startAgainAt >= 0 || c.run.playbackAnewAt >= 0;
        EXPECT_EQ(outcome.restarts, restarted ? 2 : 1);
        // Every start, a playback made anew too, places the reads at the same distance.
        EXPECT_NEAR(ms(held.target), ms(outcome.firstDistance), 2.0);
    }
}

// The capture loses 5 ms of frames at 15 s (its server held back): a step in the distance,
// which the line does not take for a clocks' difference. The measure begins anew from it,
// the ratio held, and the steer brings the distance back; the clocks are not told beyond
// the range (fitted through the step, +1000 ppm looked like +1300).
TEST(ClockMatch, AStepInTheDistanceIsSteeredBack) {
    for (const double ppm : {1000.0, -1000.0, 0.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        const Outcome outcome = simulate({.ppm = ppm, .captureLossAt = 15, .seconds = 45});
        const Held held = heldDistance(outcome);
        std::vector<double> last;
        for (std::size_t k = 0; k < outcome.distance.size(); ++k)
            if (outcome.capturedAfter[k] > 40.0) last.push_back(outcome.distance[k] - held.target);
        ASSERT_FALSE(last.empty());
        const auto [least, most] = std::minmax_element(last.begin(), last.end());
        std::printf(
            "%+5.0f ppm: %+.2f ms off at most from 10 s on, %+.2f to %+.2f ms from 40 s on; "
            "ratio %.6f from 10 s on\n",
            ppm, ms(held.worst), ms(*least), ms(*most), outcome.meanRatio);
        EXPECT_EQ(outcome.beyondRange, 0u);
        EXPECT_EQ(outcome.earlyReads, 0);
        EXPECT_LE(std::abs(ms(*least)), 2.0);
        EXPECT_LE(std::abs(ms(*most)), 2.0);
    }
}

// Clocks farther apart than the range: told once, and the ratio goes back to 1.
TEST(ClockMatch, BeyondTheRangeSaysSoOnceAndLeavesTheRatioAtOne) {
    for (const double ppm : {1500.0, -2500.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        const Outcome outcome = simulate({.ppm = ppm, .seconds = 30});
        EXPECT_EQ(outcome.beyondRange, 1u);
        EXPECT_EQ(outcome.lastRatio, 1.0);
    }
}

}  // namespace
}  // namespace kavo::sound
