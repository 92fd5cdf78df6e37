// The overlapped translator against a direct computation of what it is said to do
// (overlapped_model.h): the channel for every move and two shapes, then the
// component's rings, and the frame passed unchanged where nothing is moved or cut.

#include <gtest/gtest.h>

#include <random>

#include "dsp/bin_moves.h"
#include "dsp/overlap_channel.h"
#include "overlapped_model.h"
#include "processor_harness.h"

namespace kavo::test {
namespace {

std::vector<double> noise(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(-30000, 30000);
    std::vector<double> v(count);
    for (double& x : v) x = dist(rng);
    return v;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

constexpr double kTolerance = 1e-6;  // on samples of up to 30000

TEST(OverlappedExactness, ChannelEqualsTheDirectComputationForEachTurnAndShape) {
    const ModelShape shapes[] = {{{OverlapWindow::Hann, 512}}, {{OverlapWindow::SqrtHann, 1024}}};
    for (const ModelShape& s : shapes) {
        const int frames = 3072 / s.shape.hop;
        const auto input = noise(static_cast<std::size_t>(frames * s.shape.hop), 11);
        for (const TranslatorPath path : {TranslatorPath::Transmit, TranslatorPath::Receive}) {
            // Each carrier's turn, and a mode outside the table: the receive path keeps
            // the band in place, the transmit path passes the frames whole. A move turns by quarter
            // turns at hop 512 (carriers of 533, 608 and 667 bins: 1, 0 and 3 modulo 4;
            // 699 and 427 are 3 too) and by half turns at hop 1024.
            for (const int mode :
                 s.shape.hop == 512 ? std::vector{0, 1, 2, 3, 4, 5, 10} : std::vector{0, 3, 10}) {
                SCOPED_TRACE(::testing::Message()
                             << "hop " << s.shape.hop << ", mode " << mode
                             << (path == TranslatorPath::Transmit ? " transmit" : " receive"));
                OverlapChannel channel(s.shape);
                std::vector<double> out(input.size());
                for (std::size_t at = 0; at < input.size();
                     at += static_cast<std::size_t>(s.shape.hop))
                    channel.step(input.data() + at, out.data() + at, path, mode);
                const auto expected = overlappedModel(
                    s, input, std::vector<int>(static_cast<std::size_t>(frames), mode), path);
                EXPECT_LT(largestDifference(out, expected), kTolerance);
            }
        }
    }
}

// Nothing moved or cut (transmit, mode outside 0 .. 9): the input comes back exactly,
// only delayed; and a reset starts from silence again.
TEST(OverlappedExactness, UnmovedFramesGiveTheInputBackDelayed) {
    for (const OverlapShape shape :
         {OverlapShape{OverlapWindow::Hann, 512}, OverlapShape{OverlapWindow::SqrtHann, 1024},
          OverlapShape{OverlapWindow::SqrtHann, 512}, OverlapShape{OverlapWindow::Hann, 1024}}) {
        SCOPED_TRACE(shape.hop);
        OverlapChannel channel(shape);
        const auto hop = static_cast<std::size_t>(channel.hop());
        const auto delay = static_cast<std::size_t>(channel.delay());
        for (int round = 0; round < 2; ++round) {
            const auto input = noise(8192, 5 + round);
            std::vector<double> padded = input, out(input.size() + delay);
            padded.resize(out.size(), 0.0);
            for (std::size_t at = 0; at < out.size(); at += hop)
                channel.step(padded.data() + at, out.data() + at, TranslatorPath::Transmit, 12);
            for (std::size_t j = 0; j < delay; ++j) ASSERT_EQ(out[j], 0.0) << j;
            for (std::size_t j = 0; j < input.size(); ++j)
                ASSERT_NEAR(out[j + delay], input[j], 1e-9) << j;
            channel.reset();
        }
    }
}

// The component: buffers of any size, the left input through the transmit path and the
// right through the receive path, each as the direct computation with the modes that
// doBuffer read when each hop completed; the output for input frame k in ring entry
// k + kDelay + 1.
TEST(OverlappedExactness, ComponentRingsFollowTheDirectComputationAcrossModeChanges) {
    constexpr int kHop = OverlappedTranslator::kHop;
    const ModelShape s{OverlappedTranslator::kShape};
    const auto left = noise(6144, 21), right = noise(6144, 22);
    struct Buffer {
        std::size_t frames;
        int txMode, rxMode;
    };
    // 6144 frames in uneven buffers; the modes change between buffers.
    const Buffer buffers[] = {{1000, 0, 3}, {333, 0, 3},  {1, 5, 3},
                              {2048, 5, 8}, {714, 12, 8}, {2048, 9, 1}};
    OverlappedHarness h;
    h.reset();
    std::vector<int> txModes, rxModes;
    std::size_t at = 0;
    for (const Buffer& b : buffers) {
        h.txMode.set(b.txMode);
        h.rxMode.set(b.rxMode);
        const std::vector<double> l(left.begin() + static_cast<std::ptrdiff_t>(at),
                                    left.begin() + static_cast<std::ptrdiff_t>(at + b.frames));
        const std::vector<double> r(right.begin() + static_cast<std::ptrdiff_t>(at),
                                    right.begin() + static_cast<std::ptrdiff_t>(at + b.frames));
        h.buffer(framesOf(l, r));
        // The hops this buffer completed ran with its modes.
        for (std::size_t hop = at / kHop; hop < (at + b.frames) / kHop; ++hop) {
            txModes.push_back(b.txMode);
            rxModes.push_back(b.rxMode);
        }
        at += b.frames;
    }
    ASSERT_EQ(txModes.size(), 12u);
    ASSERT_EQ(h.p.ringWrite(), 6144);
    ASSERT_EQ(h.p.hopFill(), 0);
    const auto tx = overlappedModel(s, left, txModes, TranslatorPath::Transmit);
    const auto rx = overlappedModel(s, right, rxModes, TranslatorPath::Receive);
    std::vector<double> txRing(6144), rxRing(6144);
    for (int j = 0; j < 6144; ++j) {
        txRing[static_cast<std::size_t>(j)] = h.p.txRing(j + 1);
        rxRing[static_cast<std::size_t>(j)] = h.p.rxRing(j + 1);
    }
    EXPECT_LT(largestDifference(txRing, tx), kTolerance);
    EXPECT_LT(largestDifference(rxRing, rx), kTolerance);
}

}  // namespace
}  // namespace kavo::test
