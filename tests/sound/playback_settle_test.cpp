// Where the playback's reads settle after a capture start, on simulated clocks: the
// capture hands the real processor a period of 2048 frames every 21.3 ms, each when the
// server's next piece (10 ms) brings its last frame in, the playback asks for 7.5 ms
// whenever its 25 ms buffer has room, as the server asks the program, and the settle
// decides each time what of a request is silence or dropped.
//
// The reads begin where the start's reset put them, so read number c (counted from
// the reset) is captured frame c, which comes in with the block ceil(c / 2048). A block's
// latency here is the time from the capture of its last frame to the play of its first
// frame.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "platform/sound/playback_settle.h"
#include "sound/simulated_processor.h"

namespace kavo::sound {
namespace {

using Clock = PlaybackSettle::Clock;
constexpr double kRate = 96000.0;
constexpr std::int64_t kPeriod = 2048;          // frames per capture period
constexpr std::int64_t kRequest = 720;          // frames per playback request (7.5 ms)
constexpr std::int64_t kBuffered = 2400 - 720;  // frames still queued when a request comes

// A stream that ends at `at` and whose new stream runs `seconds` later; none at 0.
struct Gap {
    double at = 0.0;
    double seconds = 0.0;
    double resumesAt() const { return at + seconds; }
};

struct Scenario {
    double startAt = 0.1;          // s: the capture start, on the playback's timeline
    double firstCaptured = 0.021;  // s after the start: the first period's last frame
    double piecePhase = 0.0;       // s: where the server's pieces begin
    double playbackPpm = 0.0;      // the playback's clock against the capture's
    double seconds = 1.0;          // how long after the start to simulate
    // The output lost and a playback stream made anew. The library answers the new
    // stream's first request, its whole buffer, with silence before it plays, so the
    // requests that follow find the buffer as full as ever.
    Gap playbackGap{};
    // The capture's stream connected anew without a reset (PipeWire's restart): its
    // first period's last frame `firstCaptured` after it runs, its pieces from
    // `restartPiecePhase`.
    Gap captureGap{};
    double restartPiecePhase = 0.0;
    double capturePpm = 0.0;  // the capture's clock against the machine's
};
constexpr double kPiece = 0.010;  // s: the server hands the capture on in these

struct Outcome {
    std::vector<double> latency;  // per block: its capture to the play of its first frame
    std::vector<double> readAt;   // s: when that first frame was read
    double leastSlack = 1e9;      // s: the least time any read came after its block arrived
    std::int64_t earlyReads = 0;  // reads that came before their block
    std::int64_t staleReads = 0;  // reads of a block the ring no longer holds
    bool readsFollowTheReset = true;

    // The latencies of the blocks first read after `t`.
    std::vector<double> latencyAfter(double t) const {
        std::vector<double> after;
        for (std::size_t k = 0; k < latency.size(); ++k)
            if (readAt[k] > t) after.push_back(latency[k]);
        return after;
    }
};

using test::at;

Outcome simulate(const Scenario& run) {
    test::SimulatedProcessor processor;
    PlaybackSettle settle;

    const double capturePeriod =
        static_cast<double>(kPeriod) / (kRate * (1.0 + run.capturePpm * 1e-6));
    const double playbackRate = kRate * (1.0 + run.playbackPpm * 1e-6);
    const double requestPeriod = static_cast<double>(kRequest) / playbackRate;
    const double end = run.startAt + run.seconds;

    Outcome outcome;
    std::vector<double> arrival;        // block k (from 1) came in at arrival[k - 1]
    std::vector<double> captured;       // and its last frame was captured at captured[k - 1]
    std::optional<std::int64_t> reads;  // frames read since the start's reset
    bool started = false;
    // The streams: each may go once and come back as a new stream.
    bool captureGone = false, captureBack = false, playbackGone = false, playbackBack = false;
    std::int64_t streamPeriod = 0, request = 0;  // the periods and requests of the present streams
    const double never = 1e300;
    for (;;) {
        const double nextRequest = playbackGone && !playbackBack
                                       ? never
                                       : (playbackBack ? run.playbackGap.resumesAt() : 0.0) +
                                             static_cast<double>(request) * requestPeriod;
        const double streamFrom = captureBack ? run.captureGap.resumesAt() : run.startAt;
        const double phase = captureBack ? run.restartPiecePhase : run.piecePhase;
        const double capturedAt =
            streamFrom + run.firstCaptured + static_cast<double>(streamPeriod) * capturePeriod;
        // The piece that holds the period's last frame comes when it is whole.
        const double nextPeriod = started && !(captureGone && !captureBack)
                                      ? phase + std::ceil((capturedAt - phase) / kPiece) * kPiece
                                      : never;
        const double captureEnds =
            run.captureGap.at > 0 && !captureGone ? run.captureGap.at : never;
        const double captureResumes =
            captureGone && !captureBack ? run.captureGap.resumesAt() : never;
        const double playbackEnds =
            run.playbackGap.at > 0 && !playbackGone ? run.playbackGap.at : never;
        const double playbackResumes =
            playbackGone && !playbackBack ? run.playbackGap.resumesAt() : never;
        const double now = std::min({nextRequest, nextPeriod, started ? never : run.startAt,
                                     captureEnds, captureResumes, playbackEnds, playbackResumes});
        if (now > end) break;
        if (!started && now == run.startAt) {
            // As the program starts a capture: the library's start, then the reset.
            settle.captureStarting();
            processor.reset();
            started = true;
        } else if (now == captureEnds) {
            // As the library connects the capture anew: the old stream has stopped.
            captureGone = true;
            settle.captureRestarted();
        } else if (now == captureResumes) {
            captureBack = true;
            streamPeriod = 0;
        } else if (now == playbackEnds) {
            playbackGone = true;
        } else if (now == playbackResumes) {
            // The new stream's first request is answered with silence; the next one
            // comes a request's time later.
            settle.playbackRemade();
            playbackBack = true;
            request = 1;
        } else if (now == nextPeriod) {
            processor.handOnPeriod();
            settle.handedOn(kPeriod, static_cast<std::uint32_t>(kRate), at(now));
            arrival.push_back(now);
            captured.push_back(capturedAt);
            ++streamPeriod;
        } else {
            const PlaybackSettle::Step step =
                settle.next(kRequest, static_cast<std::uint32_t>(kRate), at(now));
            const auto silent = static_cast<std::int64_t>(step.silent);
            settle.read(step.dropped + static_cast<std::uint64_t>(kRequest - silent));
            for (std::uint64_t d = 0; d < step.dropped; ++d) {
                processor.readFrame();
                if (reads)
                    ++*reads;
                else if (started)
                    reads = 1;
            }
            for (std::int64_t f = silent; f < kRequest; ++f) {
                if (started && !reads) reads = 0;  // the first read since the start
                if (reads && *reads >= 1) {
                    // Read number c reads ring index c, which holds captured frame c
                    // until the block four blocks later overwrites it.
                    const std::int64_t c = *reads;
                    const auto block = static_cast<std::size_t>((c - 1) / kPeriod);
                    if (block >= arrival.size() || arrival[block] > now) {
                        ++outcome.earlyReads;
                    } else if (block + 4 < arrival.size() && arrival[block + 4] <= now) {
                        ++outcome.staleReads;
                    } else {
                        outcome.leastSlack = std::min(outcome.leastSlack, now - arrival[block]);
                        if ((c - 1) % kPeriod == 0) {
                            const double play =
                                now + static_cast<double>(kBuffered + f) / playbackRate;
                            outcome.latency.push_back(play - captured[block]);
                            outcome.readAt.push_back(now);
                        }
                    }
                }
                processor.readFrame();
                if (reads) {
                    // The reset put the reads at the rings' start; the first block fills
                    // them from index 1.
                    ++*reads;
                    if (processor.ringRead() != static_cast<std::int32_t>(*reads % 8192))
                        outcome.readsFollowTheReset = false;
                }
            }
            ++request;
        }
    }
    return outcome;
}

double ms(double seconds) {
    return seconds * 1e3;
}

// Wherever the start falls against the playback's requests and the server's pieces,
// and whenever the first period is captured, the first frame of every block plays the
// same time after the block was captured, and no read comes before its block.
TEST(PlaybackSettle, EveryStartSettlesAtTheSameDistance) {
    struct Case {
        double startAt, firstCaptured, piecePhase;
    };
    const Case cases[] = {{0.1, 0.021, 0.0},       {0.1013, 0.021, 0.004},  {0.1049, 0.0237, 0.0},
                          {0.1074, 0.030, 0.0071}, {0.2, 0.0001, 0.0099},   {0.23333, 0.045, 0.002},
                          {0.31, 0.0213, 0.0055},  {0.4007, 0.0259, 0.0091}};
    const double distance = std::chrono::duration<double>(PlaybackSettle::kDistance).count();
    const double queued = static_cast<double>(kBuffered) / kRate;
    double least = 1e9, most = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "start at " << c.startAt << " s, first period captured " << c.firstCaptured
                     << " s later, pieces from " << c.piecePhase << " s");
        const Outcome outcome = simulate({c.startAt, c.firstCaptured, c.piecePhase, 0.0, 2.0});
        EXPECT_TRUE(outcome.readsFollowTheReset);
        EXPECT_EQ(outcome.earlyReads, 0);
        // The reads run no closer behind the blocks than the distance less a request and
        // less what a block may come later than the first eight.
        EXPECT_GE(ms(outcome.leastSlack),
                  ms(distance - static_cast<double>(kRequest) / kRate) - 1.0);
        ASSERT_GE(outcome.latency.size(), 80u);
        for (std::size_t k = 1; k < outcome.latency.size(); ++k)
            ASSERT_NEAR(ms(outcome.latency[k]), ms(outcome.latency[0]), 0.05) << "block " << k;
        least = std::min(least, outcome.latency[0]);
        most = std::max(most, outcome.latency[0]);
        // The distance and what the playback keeps queued, after a piece's lateness.
        EXPECT_GE(ms(outcome.latency[0]), ms(distance + queued));
        EXPECT_LE(ms(outcome.latency[0]), ms(distance + queued + kPiece));
    }
    EXPECT_LT(ms(most - least), 1.5) << "from " << ms(least) << " to " << ms(most) << " ms";
}

// An output lost and a playback stream made anew while the capture runs on: the new
// stream's first request places the reads on the start's anchor, so every block plays
// as long after its capture as it did after the start, however long the output was
// away (longer than the rings hold, too) and wherever the new stream's requests fall.
TEST(PlaybackSettle, PlaybackMadeAnewPlaysAtTheStartsLatency) {
    const Gap gaps[] = {{0.6, 0.02}, {0.613, 0.0507}, {0.7, 0.3311}, {0.9, 1.2043}};
    for (const Gap& gap : gaps) {
        SCOPED_TRACE(testing::Message()
                     << "output lost at " << gap.at << " s for " << gap.seconds << " s");
        Scenario run;
        run.seconds = gap.resumesAt() + 1.0;
        run.playbackGap = gap;
        const Outcome outcome = simulate(run);
        EXPECT_EQ(outcome.earlyReads, 0);
        EXPECT_EQ(outcome.staleReads, 0);
        EXPECT_TRUE(outcome.readsFollowTheReset);
        const std::vector<double> after = outcome.latencyAfter(gap.resumesAt());
        ASSERT_GE(after.size(), 40u);
        for (std::size_t k = 0; k < after.size(); ++k)
            ASSERT_NEAR(ms(after[k]), ms(outcome.latency[0]), 0.05) << "block " << k;
    }
}

// One card whose crystal is 1000 ppm off the machine's clock (the output plays at the
// capture's pace), and its output lost after 8 s: the frames the capture delivered since
// the anchor are counted at the capture's pace, so the blocks after the new stream play
// as long after their capture as after the start. Counted at the nominal rate the reads
// would land 8 ms off (and after an hour, beyond the rings).
TEST(PlaybackSettle, PlaybackMadeAnewCountsTheCapturesFramesAtItsPace) {
    for (const double ppm : {1000.0, -1000.0, 30.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        Scenario run;
        run.capturePpm = ppm;
        run.playbackPpm = ppm;
        run.playbackGap = {8.0, 0.0307};
        run.seconds = run.playbackGap.resumesAt() + 1.0;
        const Outcome outcome = simulate(run);
        EXPECT_EQ(outcome.earlyReads, 0);
        EXPECT_EQ(outcome.staleReads, 0);
        EXPECT_TRUE(outcome.readsFollowTheReset);
        const std::vector<double> after = outcome.latencyAfter(run.playbackGap.resumesAt());
        ASSERT_GE(after.size(), 40u);
        std::printf("%+5.0f ppm: latency %.3f ms after the start, %.3f ms after the new stream\n",
                    ppm, ms(outcome.latency[0]), ms(after[0]));
        for (std::size_t k = 0; k < after.size(); ++k)
            ASSERT_NEAR(ms(after[k]), ms(outcome.latency[0]), 1.0) << "block " << k;
    }
}

// PipeWire's restart connects the capture and the playback anew: the capture's blocks
// come later by the time it was away, so the anchor is found anew and the reads hold
// until then; afterwards every block plays as long after its capture as after a
// start, and no read comes before its block.
TEST(PlaybackSettle, StreamsConnectedAnewSettleAsAfterAStart) {
    struct Case {
        double at, seconds, restartPiecePhase;
    };
    const Case cases[] = {{0.6, 0.03, 0.0063}, {0.647, 0.0119, 0.0}, {0.8, 0.25, 0.0091}};
    const double distance = std::chrono::duration<double>(PlaybackSettle::kDistance).count();
    const double queued = static_cast<double>(kBuffered) / kRate;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "streams connected anew at " << c.at << " s, away " << c.seconds
                     << " s, pieces from " << c.restartPiecePhase << " s");
        Scenario run;
        run.seconds = c.at + c.seconds + 1.0;
        run.playbackGap = {c.at, c.seconds};
        run.captureGap = {c.at, c.seconds};
        run.restartPiecePhase = c.restartPiecePhase;
        const Outcome outcome = simulate(run);
        EXPECT_EQ(outcome.earlyReads, 0);
        EXPECT_EQ(outcome.staleReads, 0);
        EXPECT_TRUE(outcome.readsFollowTheReset);
        const std::vector<double> after = outcome.latencyAfter(c.at + c.seconds);
        ASSERT_GE(after.size(), 30u);
        for (std::size_t k = 1; k < after.size(); ++k)
            ASSERT_NEAR(ms(after[k]), ms(after[0]), 0.05) << "block " << k;
        EXPECT_GE(ms(after[0]), ms(distance + queued));
        EXPECT_LE(ms(after[0]), ms(distance + queued + kPiece));
    }
}

// Two cards drift: the settle places the reads once per start and does not follow the
// clocks, so the distance moves by the clocks' difference.
TEST(PlaybackSettle, DistanceMovesWithTheClocksDifference) {
    for (const double ppm : {50.0, -50.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        const Outcome outcome = simulate({0.1, 0.021, 0.0, ppm, 10.0});
        ASSERT_GE(outcome.latency.size(), 400u);
        const std::size_t last = outcome.latency.size() - 1;
        const double seconds = static_cast<double>(last * kPeriod) / kRate;
        const double framesPerSecond =
            (outcome.latency[last] - outcome.latency[0]) * kRate / seconds;
        // The playback running fast comes closer: 50 ppm of 96000 Hz is 4.8 frames a second.
        EXPECT_NEAR(framesPerSecond, -ppm * 1e-6 * kRate, 0.2);
        EXPECT_EQ(outcome.earlyReads, 0);
        std::printf("at %+.0f ppm the distance moves %+.2f frames (%+.1f us) a second\n", ppm,
                    framesPerSecond, framesPerSecond / kRate * 1e6);
    }
}

// The holds: nothing before a start, everything until the eighth block is in, then the
// silence still owed, or the reads already past dropped; at once nothing after a failed
// start.
TEST(PlaybackSettle, HoldsUntilTheAnchorAndThenOwesSilenceOrDropsReads) {
    const auto framesOf = [](double seconds) {
        return static_cast<std::uint64_t>(std::llround(seconds * kRate));
    };
    const double distance = std::chrono::duration<double>(PlaybackSettle::kDistance).count();
    const double block = 2048 / kRate;
    PlaybackSettle settle;
    EXPECT_EQ(settle.next(720, 96000, at(1.0)).silent, 0u) << "before any start";

    settle.captureStarting();
    EXPECT_EQ(settle.next(720, 96000, at(1.0)).silent, 720u) << "no block yet";
    // Eight blocks; the third comes 4 ms late, so it marks the anchor.
    double lastIn = 0;
    for (int k = 1; k <= 8; ++k) {
        lastIn = 1.0 + (k - 1) * block + (k == 3 ? 0.004 : 0.0);
        settle.handedOn(2000, 96000, at(lastIn - 0.001));
        if (k < 8) {
            EXPECT_EQ(settle.next(720, 96000, at(lastIn - 0.0005)).silent, 720u) << "block " << k;
        }
        settle.handedOn(48, 96000, at(lastIn));
    }
    // Frame 1 is due at the anchor (1.004 s) plus the distance; this request comes later,
    // so it drops the reads already past and plays at once.
    const double anchor = 1.004;
    const double now = lastIn + 0.002;
    const PlaybackSettle::Step late = settle.next(720, 96000, at(now));
    EXPECT_EQ(late.silent, 0u);
    EXPECT_NEAR(static_cast<double>(late.dropped),
                static_cast<double>(framesOf(now - (anchor + distance))) + 1, 1.0);
    EXPECT_EQ(settle.next(720, 96000, at(now + 0.0075)).dropped, 0u) << "settled";
    settle.handedOn(2048, 96000, at(now + 0.01));
    EXPECT_EQ(settle.next(720, 96000, at(now + 0.015)).silent, 0u) << "stays settled";

    // Blocks handed on in one piece: the first of them, as late as the rest, marks the
    // anchor. A request before frame 1 is due owes the silence until then, over as many
    // requests as it takes.
    settle.captureStarting();
    settle.handedOn(8 * 2048, 96000, at(2.0));
    const double ask = 2.0 + distance - 0.012;  // 12 ms before frame 1 is due
    const std::uint64_t owed = framesOf(0.012) - 1;
    std::uint64_t silent = 0;
    for (int i = 0; i < 3; ++i) silent += settle.next(720, 96000, at(ask + i * 0.0075)).silent;
    EXPECT_NEAR(static_cast<double>(silent), static_cast<double>(owed), 1.0);

    // A playback made anew once the capture is over (the server went away) places its
    // reads no further than the frames that came in, however late it comes.
    settle.captureStarting();
    for (int k = 0; k < 8; ++k) settle.handedOn(2048, 96000, at(6.0 + k * block));
    const PlaybackSettle::Step placed = settle.next(720, 96000, at(6.0 + 7 * block + 0.001));
    ASSERT_GT(placed.dropped, 0u);
    settle.read(placed.dropped + 720);
    settle.playbackRemade();
    const PlaybackSettle::Step remade = settle.next(720, 96000, at(60.0));
    EXPECT_EQ(remade.silent, 0u);
    EXPECT_EQ(placed.dropped + 720 + remade.dropped, 8u * 2048) << "the last frame that came";

    // A start that fails holds nothing; a start while the last one settles begins anew.
    settle.captureStarting();
    settle.captureAbandoned();
    EXPECT_EQ(settle.next(720, 96000, at(3.0)).silent, 0u);
    settle.captureStarting();
    settle.handedOn(2048, 96000, at(4.0));
    settle.captureStarting();
    settle.handedOn(2048 * 7, 96000, at(4.1));
    EXPECT_EQ(settle.next(720, 96000, at(4.101)).silent, 720u) << "the new start has 7 blocks";
}

}  // namespace
}  // namespace kavo::sound
