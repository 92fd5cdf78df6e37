// The output pump (doSample -> onSample) and the peak meters, through the points.

#include <gtest/gtest.h>

#include "processor_harness.h"

namespace kavo::test {
namespace {

constexpr std::int16_t kTx = 1234;   // constant left input: the transmit ring's value
constexpr std::int16_t kRx = -2345;  // constant right input: the receive ring's value

class Pump : public ::testing::Test {
  protected:
    // One block of constants (a constant survives every mode), pump at entry 1.
    void fill(int duplex, int outChannel) {
        h.duplex.set(duplex);
        h.outChannel.set(outChannel);
        h.reset();
        h.buffer(Frames(2048, {kTx, kRx}));
        h.pull(2);  // entry 0 of both rings is still silence
    }
    ProcessorHarness h;
};

struct PumpCase {
    int duplex;
    int outChannel;
    std::int32_t left;
    std::int32_t right;
};

constexpr PumpCase kPumpCases[] = {
    {0, 0, kRx, kTx}, {0, 1, kTx, kRx}, {0, 2, kTx, kTx}, {0, -1, kTx, kTx}, {1, 0, kRx, 0},
    {1, 1, 0, kRx},   {1, 2, 0, 0},     {2, 0, 0, kTx},   {2, 1, kTx, 0},    {2, 2, kTx, kTx},
    {3, 0, 0, 0},     {3, 1, 0, 0},     {3, 2, 0, 0},     {-1, 1, 0, 0},
};

TEST_F(Pump, DuplexAndOutputChannelChooseTheSlots) {
    for (const PumpCase& c : kPumpCases) {
        SCOPED_TRACE(::testing::Message()
                     << "duplex " << c.duplex << ", outChannel " << c.outChannel);
        fill(c.duplex, c.outChannel);
        const auto s = h.pull(6);
        ASSERT_EQ(s.size(), 6u);
        for (int f = 0; f < 3; ++f) {
            EXPECT_EQ(s[2 * f], c.left);
            EXPECT_EQ(s[2 * f + 1], c.right);
        }
        // Read indices advance for muted slots too: one receive slot per frame unless
        // neither channel is the receive one.
        const bool bothTransmit = c.outChannel != 0 && c.outChannel != 1;
        EXPECT_EQ(h.p.rxRead(), bothTransmit ? 0 : 4);
        EXPECT_EQ(h.p.txRead(), bothTransmit ? 8 : 4);
    }
}

TEST_F(Pump, RxRingIsNotReadWhenEverySlotIsTransmit) {
    fill(0, 7);
    h.pull(100);
    EXPECT_EQ(h.p.rxRead(), 0);
    EXPECT_EQ(h.p.txRead(), 102);
}

TEST_F(Pump, SilenceAfterResetWhileIndicesRunOn) {
    fill(0, 1);
    h.reset();
    const auto s = h.pull(5000);
    for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
    EXPECT_EQ(h.p.rxRead(), 2500);
    EXPECT_EQ(h.p.txRead(), 2500);
}

TEST_F(Pump, NoBufferGivesSilence) {
    const auto s = h.pull(300);
    for (std::int32_t v : s) ASSERT_EQ(v, 0);
}

TEST_F(Pump, ReadIndicesWrapFrom8191ToZero) {
    fill(0, 1);  // indices at 1
    h.pull(2 * 8190);
    EXPECT_EQ(h.p.rxRead(), 8191);
    EXPECT_EQ(h.p.txRead(), 8191);
    h.pull(2);
    EXPECT_EQ(h.p.rxRead(), 0);
    EXPECT_EQ(h.p.txRead(), 0);
    const auto s = h.pull(4);  // entries 0 (silence), then 1 (the block again)
    EXPECT_EQ(s, (std::vector<std::int32_t>{0, 0, kTx, kRx}));
}

TEST_F(Pump, ResetDuringAFrameKeepsTheLeftSlotOnTheLeft) {
    fill(0, 1);
    h.pull(1);  // left slot served; the right one is next
    EXPECT_EQ(h.p.phase(), 1);
    h.reset();
    h.buffer(Frames(2048, {kTx, kRx}));
    // The right slot of the open frame, then the reset lands: left reads entry 0.
    const auto s = h.pull(5);
    EXPECT_EQ(s, (std::vector<std::int32_t>{kRx, 0, 0, kTx, kRx}));
    EXPECT_EQ(h.p.rxRead(), 2);
    EXPECT_EQ(h.p.txRead(), 2);
}

// Ring values from a right input of period 4, (a, 0, c, 0, ...): its spectrum holds only
// bins 0, 512 and 1024, and rxMode 0 fetches bins 539 .. 597, so the receive output is
// its 0 Hz and Nyquist terms alone: even entries (a + c) / 2, odd entries 0.
TEST_F(Pump, RoundsHalvesToEvenAndLimits) {
    struct Case {
        std::int16_t a, c;
        double ringValue;
        std::int32_t sample;
    };
    const Case cases[] = {
        {1, 0, 0.5, 0},
        {3, 0, 1.5, 2},
        {-5, 0, -2.5, -2},
        {5, 0, 2.5, 2},
        {-1, 0, -0.5, 0},
        {7, 0, 3.5, 4},
        {-3, 0, -1.5, -2},
        {1, 1, 1.0, 1},
        {2, 1, 1.5, 2},
        {32767, 32767, 32767.0, 32767},
        {32767, 32766, 32766.5, 32766},
        {-32767, -32766, -32766.5, -32766},
        {-32768, -32767, -32767.5, -32767},
        {-32768, -32768, -32768.0, -32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << ", " << c.c);
        h.rxMode.set(0);
        h.outChannel.set(1);  // left slot transmit, right slot receive
        h.reset();
        Frames block(2048, {0, 0});
        for (int j = 0; j < 2048; j += 4) block[j].second = c.a, block[j + 2].second = c.c;
        h.buffer(block);
        ASSERT_EQ(h.p.rxRing(1), c.ringValue);  // exactly, or the halves test nothing
        ASSERT_NEAR(h.p.rxRing(2), 0.0, 1e-9);
        h.pull(2);                 // entry 0
        const auto s = h.pull(2);  // entry 1
        EXPECT_EQ(s[1], c.sample);
    }
}

TEST_F(Pump, LimitsOfFullScaleAndOvershoot) {
    // Constants of full scale: 32767 stays, -32768 comes out as -32767.
    fill(0, 1);
    h.reset();
    h.buffer(Frames(2048, {32767, -32768}));
    h.pull(2);
    auto s = h.pull(4);
    EXPECT_EQ(s, (std::vector<std::int32_t>{32767, -32767, 32767, -32767}));

    // A full-scale square wave, band-limited by the receive path, overshoots both ways.
    h.rxMode.set(10);
    h.reset();
    Frames square(2048);
    for (int j = 0; j < 2048; ++j)
        square[j] = {0, static_cast<std::int16_t>((j / 128) % 2 ? -32768 : 32767)};
    h.buffer(square);
    double highest = 0, lowest = 0;
    for (int j = 1; j <= 2048; ++j) {
        highest = std::max(highest, h.p.rxRing(j));
        lowest = std::min(lowest, h.p.rxRing(j));
    }
    ASSERT_GT(highest, 33000.0);
    ASSERT_LT(lowest, -33000.0);
    h.pull(2);
    s = h.pull(2 * 2048);
    std::int32_t hi = 0, lo = 0;
    for (std::size_t i = 1; i < s.size(); i += 2) hi = std::max(hi, s[i]), lo = std::min(lo, s[i]);
    EXPECT_EQ(hi, 32767);
    EXPECT_EQ(lo, -32767);
}

TEST_F(Pump, OnSampleOncePerCall) {
    fill(3, 1);
    EXPECT_EQ(h.pull(17).size(), 17u);
}

// ---- meters ----

class Meters : public ::testing::Test {
  protected:
    static constexpr std::int32_t kYellow = 65535, kGreen = 32768, kRed = 255;
    ProcessorHarness h;
    using Calls = std::vector<std::pair<std::uint16_t, std::int32_t>>;
    static Calls expected(std::int32_t left, std::int32_t leftColour, std::int32_t right,
                          std::int32_t rightColour) {
        return {{kLeftColor, leftColour},
                {kLeftPeak, left},
                {kRightColor, rightColour},
                {kRightPeak, right}};
    }
};

TEST_F(Meters, ColourThresholds) {
    EXPECT_EQ(ThiInlineCode_3D2D170::peakColour(0), 65535);
    EXPECT_EQ(ThiInlineCode_3D2D170::peakColour(21900), 65535);
    EXPECT_EQ(ThiInlineCode_3D2D170::peakColour(21901), 32768);
    EXPECT_EQ(ThiInlineCode_3D2D170::peakColour(31000), 32768);
    EXPECT_EQ(ThiInlineCode_3D2D170::peakColour(31001), 255);
    EXPECT_EQ(ThiInlineCode_3D2D170::peakColour(32767), 255);
}

TEST_F(Meters, EventsCarryColourThenPeakLeftThenRight) {
    struct Case {
        std::int16_t left, right;  // the extreme sample of each channel
        std::int32_t leftPeak, leftColour, rightPeak, rightColour;
    };
    const Case cases[] = {
        {21900, -21900, 21900, 65535, 21900, 65535}, {21901, -21901, 21901, 32768, 21901, 32768},
        {-31000, 31000, 31000, 32768, 31000, 32768}, {31001, -31001, 31001, 255, 31001, 255},
        {-32768, 32767, 32767, 255, 32767, 255},     {0, -1, 0, 65535, 1, 65535},
        {-32768, -32768, 32767, 255, 32767, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << " / " << c.right);
        h.meters.calls.clear();
        Frames f = {{1, -1}, {c.left, 0}, {-5, c.right}, {100, 17}};
        if (c.left == 0) f = {{0, 0}, {0, c.right}};
        h.buffer(f);
        EXPECT_EQ(h.meters.calls, (Calls{{kLeftColor, c.leftColour},
                                         {kLeftPeak, c.leftPeak},
                                         {kRightColor, c.rightColour},
                                         {kRightPeak, c.rightPeak}}));
    }
}

TEST_F(Meters, PeaksDoNotSurviveABuffer) {
    h.buffer({{30000, -30000}});
    h.meters.calls.clear();
    h.buffer({{10, -20}});
    EXPECT_EQ(h.meters.calls, expected(10, kYellow, 20, kYellow));
}

TEST_F(Meters, ShortBuffersRaiseYellowAndZero) {
    for (std::size_t bytes = 0; bytes <= 3; ++bytes) {
        h.meters.calls.clear();
        h.rawBuffer(std::vector<std::uint8_t>(bytes, 0xFF));
        EXPECT_EQ(h.meters.calls, expected(0, kYellow, 0, kYellow)) << bytes;
    }
}

TEST_F(Meters, PeakCoversEveryFrameOfABufferAcrossBlockSteps) {
    Frames f(5000, {0, 0});
    f[4999] = {-25000, 0};
    f[100] = {0, 31500};
    h.buffer(f);
    EXPECT_EQ(h.meters.calls, expected(25000, kGreen, 31500, kRed));
}

TEST_F(Meters, NoBufferNoEvents) {
    TData none;
    h.p.doBuffer(none);
    TData number(std::int32_t{5});
    h.p.doBuffer(number);
    EXPECT_TRUE(h.meters.calls.empty());
    EXPECT_EQ(h.p.blockFill(), 0);
}

TEST_F(Meters, NothingIsRaisedWhileTheDispatchIsOff) {
    link_dispatch::set(false);
    h.buffer({{20000, 20000}});
    h.pull(4);
    link_dispatch::set(true);
    EXPECT_TRUE(h.meters.calls.empty());
    EXPECT_TRUE(h.samples.calls.empty());
}

}  // namespace
}  // namespace kavo::test
