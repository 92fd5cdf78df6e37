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
#include <memory>
#include <optional>
#include <vector>

#include "core/memory_stream.h"
#include "core/tdata.h"
#include "dsp/processor.h"
#include "platform/sound/playback_settle.h"

namespace kavo::sound {
namespace {

using Clock = PlaybackSettle::Clock;
constexpr double kRate = 96000.0;
constexpr std::int64_t kPeriod = 2048;          // frames per capture period
constexpr std::int64_t kRequest = 720;          // frames per playback request (7.5 ms)
constexpr std::int64_t kBuffered = 2400 - 720;  // frames still queued when a request comes

struct Run {
    double startAt = 0.1;          // s: the capture start, on the playback's timeline
    double firstCaptured = 0.021;  // s after the start: the first period's last frame
    double piecePhase = 0.0;       // s: where the server's pieces begin
    double playbackPpm = 0.0;      // the playback's clock against the capture's
    double seconds = 1.0;          // how long after the start to simulate
};
constexpr double kPiece = 0.010;  // s: the server hands the capture on in these

struct Outcome {
    std::vector<double> latency;  // per block: its capture to the play of its first frame
    double leastSlack = 1e9;      // s: the least time any read came after its block arrived
    std::int64_t earlyReads = 0;  // reads that came before their block
    bool readsFollowTheReset = true;
};

Clock::time_point at(double seconds) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

Outcome simulate(const Run& run) {
    auto processor = std::make_unique<ThiInlineCode_3D2D170>();
    PlaybackSettle settle;
    MemoryStream stream;
    const std::vector<std::uint8_t> silence(kPeriod * 4, 0);
    TData none;

    const double capturePeriod = static_cast<double>(kPeriod) / kRate;
    const double playbackRate = kRate * (1.0 + run.playbackPpm * 1e-6);
    const double requestPeriod = static_cast<double>(kRequest) / playbackRate;
    const double end = run.startAt + run.seconds;

    Outcome outcome;
    std::vector<double> arrival;        // block k (from 1) came in at arrival[k - 1]
    std::vector<double> captured;       // and its last frame was captured at captured[k - 1]
    std::optional<std::int64_t> reads;  // frames read since the start's reset
    bool started = false;
    std::int64_t period = 0, request = 0;
    for (;;) {
        const double nextRequest = static_cast<double>(request) * requestPeriod;
        const double capturedAt =
            run.startAt + run.firstCaptured + static_cast<double>(period) * capturePeriod;
        // The piece that holds the period's last frame comes when it is whole.
        const double nextPeriod =
            started ? run.piecePhase + std::ceil((capturedAt - run.piecePhase) / kPiece) * kPiece
                    : 1e300;
        const double now = std::min({nextRequest, nextPeriod, started ? 1e300 : run.startAt});
        if (now > end) break;
        if (!started && now == run.startAt) {
            // As the program starts a capture: the library's start, then the reset.
            settle.captureStarting();
            processor->doReset(none);
            started = true;
        } else if (now == nextPeriod) {
            stream.setSize(0);
            stream.write(silence.data(), silence.size());
            stream.seek(0);
            TData buffer(&stream);
            processor->doBuffer(buffer);
            settle.handedOn(kPeriod, static_cast<std::uint32_t>(kRate), at(now));
            arrival.push_back(now);
            captured.push_back(capturedAt);
            ++period;
        } else {
            const PlaybackSettle::Step step =
                settle.next(kRequest, static_cast<std::uint32_t>(kRate), at(now));
            const auto silent = static_cast<std::int64_t>(step.silent);
            for (std::uint64_t d = 0; d < step.dropped; ++d) {
                processor->doSample(none);
                processor->doSample(none);
                if (reads)
                    ++*reads;
                else if (started)
                    reads = 1;
            }
            for (std::int64_t f = silent; f < kRequest; ++f) {
                if (started && !reads) reads = 0;  // the first read since the start
                if (reads && *reads >= 1) {
                    // Read number c reads ring index c, which holds captured frame c.
                    const std::int64_t c = *reads;
                    const auto block = static_cast<std::size_t>((c - 1) / kPeriod);
                    if (block >= arrival.size() || arrival[block] > now) {
                        ++outcome.earlyReads;
                    } else {
                        outcome.leastSlack = std::min(outcome.leastSlack, now - arrival[block]);
                        if ((c - 1) % kPeriod == 0) {
                            const double play =
                                now + static_cast<double>(kBuffered + f) / playbackRate;
                            outcome.latency.push_back(play - captured[block]);
                        }
                    }
                }
                processor->doSample(none);
                processor->doSample(none);
                if (reads) {
                    // The reset put the reads at the rings' start; the first block fills
                    // them from index 1.
                    ++*reads;
                    if (processor->rxRead() != static_cast<std::int32_t>(*reads % 8192))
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
