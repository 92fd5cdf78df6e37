// The block translator seen through the processor's points: bin-centred tones through
// every mode, loopback, modes outside 0 .. 9, and the transmit strip that must not leak.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "dsp/bin_moves.h"
#include "dsp/real_fft.h"
#include "processor_harness.h"

namespace kavo::test {
namespace {

constexpr double kA = 8000.0;  // tone amplitude in 16-bit units
constexpr double kHalfN = 1024.0;

std::vector<double> spectrum(std::vector<double> block) {
    RealFft(block.data(), 2048, 0);
    return block;
}

// Cosine and sine amplitude of one bin, in the units of the time signal.
double cosAt(const std::vector<double>& x, int bin) {
    return x[2 * bin] / kHalfN;
}
double sinAt(const std::vector<double>& x, int bin) {
    return x[2 * bin + 1] / kHalfN;
}

// Largest amplitude anywhere except the given packed indices.
double largestElsewhere(const std::vector<double>& x, std::initializer_list<int> except) {
    double m = 0;
    for (int i = 0; i < 2048; ++i)
        if (std::find(except.begin(), except.end(), i) == except.end())
            m = std::max(m, std::abs(x[i]) / (i < 2 ? 2 * kHalfN : kHalfN));
    return m;
}

// Quantising the input tone to 16 bits leaves noise of well under one unit per bin.
constexpr double kAmplitudeTolerance = 0.05;
constexpr double kStrayTolerance = 0.5;

struct ToneCase {
    int mode;
    int inputBin;
    int cosineOutBin;  // where a cosine at inputBin comes out (as a cosine)
    int sineOutBin;    // where a sine at inputBin comes out (as a sine)
};

// Upper sidebands shift by m bins (533, 608, 667, 699, 427); lower ones mirror about m,
// the sine one bin below the cosine.
constexpr ToneCase kTransmitCases[] = {
    {0, 20, 553, 553}, {1, 20, 513, 512}, {2, 20, 628, 628}, {3, 20, 588, 587}, {4, 20, 687, 687},
    {5, 20, 647, 646}, {6, 20, 719, 719}, {7, 20, 679, 678}, {8, 20, 447, 447}, {9, 20, 407, 406},
    {0, 6, 539, 539},  {0, 64, 597, 597}, {9, 64, 363, 362}, {4, 37, 704, 704},
};

constexpr ToneCase kReceiveCases[] = {
    {0, 553, 20, 20}, {1, 513, 20, 19}, {2, 628, 20, 20}, {3, 588, 20, 19},
    {4, 687, 20, 20}, {5, 647, 20, 19}, {6, 719, 20, 20}, {7, 679, 20, 19},
    {8, 447, 20, 20}, {9, 407, 20, 19}, {0, 597, 64, 64}, {9, 364, 63, 62},
};

class TranslatorTest : public ::testing::Test {
  protected:
    // One block after a reset: left and right as given.
    void runBlock(const std::vector<double>& left, const std::vector<double>& right) {
        h.reset();
        h.buffer(framesOf(left, right));
        ASSERT_EQ(h.p.ringWrite(), 2048);
    }
    ProcessorHarness h;
    const std::vector<double> silence = std::vector<double>(2048, 0.0);
};

TEST_F(TranslatorTest, TransmitMovesVoiceBandTonesToTheCarrier) {
    for (const ToneCase& c : kTransmitCases) {
        SCOPED_TRACE(::testing::Message() << "txMode " << c.mode << ", input bin " << c.inputBin);
        h.txMode.set(c.mode);
        for (bool sine : {false, true}) {
            runBlock(tone(c.inputBin, kA, sine), silence);
            const auto x = spectrum(h.txBlock());
            const int out = sine ? c.sineOutBin : c.cosineOutBin;
            const int index = 2 * out + (sine ? 1 : 0);
            EXPECT_NEAR(sine ? sinAt(x, out) : cosAt(x, out), kA, kAmplitudeTolerance * kA)
                << (sine ? "sine" : "cosine");
            EXPECT_LT(largestElsewhere(x, {index}), kStrayTolerance) << (sine ? "sine" : "cosine");
            // Nothing of the left input reaches the receive ring.
            EXPECT_LT(largestElsewhere(spectrum(h.rxBlock()), {}), 1e-9);
        }
    }
}

TEST_F(TranslatorTest, LowerSidebandPutsCosineAndSineOneBinApart) {
    h.txMode.set(1);
    runBlock(tone(20, kA, false), silence);  // 937.5 Hz cosine
    auto x = spectrum(h.txBlock());
    EXPECT_NEAR(cosAt(x, 513), kA, 1.0);  // 24046.875 Hz
    EXPECT_NEAR(sinAt(x, 513), 0.0, kStrayTolerance);
    runBlock(tone(20, kA, true), silence);  // 937.5 Hz sine
    x = spectrum(h.txBlock());
    EXPECT_NEAR(sinAt(x, 512), kA, 1.0);  // 24000 Hz
    EXPECT_NEAR(cosAt(x, 512), 0.0, kStrayTolerance);
    EXPECT_NEAR(cosAt(x, 513), 0.0, kStrayTolerance);
}

TEST_F(TranslatorTest, ReceiveFetchesTheCarrierBandDownToTheVoiceBand) {
    for (const ToneCase& c : kReceiveCases) {
        SCOPED_TRACE(::testing::Message() << "rxMode " << c.mode << ", input bin " << c.inputBin);
        h.rxMode.set(c.mode);
        for (bool sine : {false, true}) {
            runBlock(silence, tone(c.inputBin, kA, sine));
            const auto x = spectrum(h.rxBlock());
            const int out = sine ? c.sineOutBin : c.cosineOutBin;
            const int index = 2 * out + (sine ? 1 : 0);
            EXPECT_NEAR(sine ? sinAt(x, out) : cosAt(x, out), kA, kAmplitudeTolerance * kA)
                << (sine ? "sine" : "cosine");
            EXPECT_LT(largestElsewhere(x, {index}), kStrayTolerance) << (sine ? "sine" : "cosine");
            EXPECT_LT(largestElsewhere(spectrum(h.txBlock()), {}), 1e-9);
        }
    }
}

TEST_F(TranslatorTest, ReceiveIgnoresEverythingOutsideTheSelectedCarrierBand) {
    h.rxMode.set(0);
    // A tone in the voice band itself and one at another carrier: neither is received.
    for (int bin : {20, 628, 900}) {
        runBlock(silence, tone(bin, kA, false));
        EXPECT_LT(largestElsewhere(spectrum(h.rxBlock()), {}), kStrayTolerance) << bin;
    }
}

// A block whose spectrum lies only in 0, 1 and 12 .. 129, through the transmit move and
// then the receive move of the same mode, comes back unchanged.
TEST(BinMovesLoopback, EveryModeReturnsTheBandToRounding) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1e5, 1e5);
    for (int mode = 0; mode <= 9; ++mode) {
        std::vector<double> packed(2048, 0.0);
        packed[0] = dist(rng);
        packed[1] = dist(rng);
        for (int i = kVoiceFirst; i <= kVoiceLast; ++i) packed[i] = dist(rng);
        std::vector<double> block = packed;
        RealFft(block.data(), 2048, 1);
        const std::vector<double> original = block;

        RealFft(block.data(), 2048, 0);
        transmitMove(block.data(), mode);
        RealFft(block.data(), 2048, 1);
        RealFft(block.data(), 2048, 0);
        receiveMove(block.data(), mode);
        RealFft(block.data(), 2048, 1);
        for (int j = 0; j < 2048; ++j)
            ASSERT_NEAR(block[j], original[j], 1e-9) << "mode " << mode << ", j " << j;
    }
}

// The same through the processor: the transmit output, as 16-bit samples on the right
// input, is received back as the left input's band to within the 16-bit rounding.
TEST_F(TranslatorTest, TransmitThenReceiveThroughTheProcessor) {
    std::vector<double> voice(2048, 0.0);
    for (int bin : {6, 20, 41, 64}) {
        const auto t = tone(bin, 3000.0, bin % 2 == 1);
        for (int j = 0; j < 2048; ++j) voice[j] += t[j];
    }
    for (int mode = 0; mode <= 9; ++mode) {
        SCOPED_TRACE(mode);
        h.txMode.set(mode);
        h.rxMode.set(mode);
        runBlock(voice, silence);
        const auto transmitted = h.txBlock();
        runBlock(silence, transmitted);
        const auto received = h.rxBlock();
        double worst = 0;
        for (int j = 0; j < 2048; ++j) worst = std::max(worst, std::abs(received[j] - voice[j]));
        EXPECT_LT(worst, 2.0);
    }
}

TEST_F(TranslatorTest, TransmitModeOutsideTheTableSendsTheLeftInputUnchanged) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> dist(-30000, 30000);
    std::vector<double> left(2048);
    for (double& v : left) v = dist(rng);
    for (int mode : {-1, 10, 12345}) {
        h.txMode.set(mode);
        runBlock(left, silence);
        const auto out = h.txBlock();
        for (int j = 0; j < 2048; ++j) ASSERT_NEAR(out[j], left[j], 1e-8) << mode << " " << j;
    }
}

TEST_F(TranslatorTest, ReceiveModeOutsideTheTableKeepsVoiceBandAndEndTerms) {
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> dist(-30000, 30000);
    std::vector<double> right(2048);
    for (double& v : right) v = dist(rng);
    std::vector<double> expected = right;
    RealFft(expected.data(), 2048, 0);
    for (int i = 2; i < 2048; ++i)
        if (i < kVoiceFirst || i > kVoiceLast) expected[i] = 0.0;
    RealFft(expected.data(), 2048, 1);
    for (int mode : {-3, 10}) {
        h.rxMode.set(mode);
        runBlock(silence, right);
        const auto out = h.rxBlock();
        for (int j = 0; j < 2048; ++j) ASSERT_NEAR(out[j], expected[j], 1e-8) << mode << " " << j;
    }
}

TEST_F(TranslatorTest, ConstantOffsetReachesBothOutputs) {
    h.txMode.set(4);
    h.rxMode.set(5);
    runBlock(std::vector<double>(2048, 300.0), std::vector<double>(2048, -700.0));
    const auto tx = h.txBlock(), rx = h.rxBlock();
    for (int j = 0; j < 2048; ++j) {
        ASSERT_NEAR(tx[j], 300.0, 1e-9);
        ASSERT_NEAR(rx[j], -700.0, 1e-9);
    }
}

// Left-input content just above the destination band (the strip 1196 .. 1295 with
// txMode 0, 1346 .. 1349 with txMode 2) is cleared like every other index outside it.
TEST_F(TranslatorTest, NothingAboveTheDestinationLeaksIntoTheTransmitSignal) {
    struct Case {
        int mode;
        int bin;
    };
    for (const Case c : {Case{0, 598}, Case{0, 620}, Case{0, 647}, Case{2, 673}, Case{2, 674}}) {
        SCOPED_TRACE(::testing::Message() << "txMode " << c.mode << ", bin " << c.bin);
        h.txMode.set(c.mode);
        for (bool sine : {false, true}) {
            runBlock(tone(c.bin, kA, sine), silence);
            const auto x = spectrum(h.txBlock());
            EXPECT_LT(std::abs(cosAt(x, c.bin)) + std::abs(sinAt(x, c.bin)), 1e-6);
            EXPECT_LT(largestElsewhere(x, {}), kStrayTolerance);
        }
    }
}

TEST(BinMoves, TransmitZeroesEverythingFromTwoUpExceptTheDestination) {
    for (int mode = 0; mode <= 9; ++mode) {
        std::vector<double> work(2048, 1.0);
        transmitMove(work.data(), mode);
        const int k = carrierOffset(mode);
        const int first = mode % 2 == 0 ? 12 + k : k - 129;
        const int last = mode % 2 == 0 ? 129 + k : k - 12;
        for (int i = 0; i < 2048; ++i) {
            const bool kept = i < 2 || (i >= first && i <= last);
            ASSERT_EQ(work[i], kept ? 1.0 : 0.0) << "mode " << mode << ", index " << i;
        }
    }
}

TEST(BinMoves, CarrierOffsets) {
    const int expected[] = {1066, 1066, 1216, 1216, 1334, 1334, 1398, 1398, 854, 854};
    for (int mode = 0; mode <= 9; ++mode) EXPECT_EQ(carrierOffset(mode), expected[mode]);
    EXPECT_EQ(carrierOffset(-1), 0);
    EXPECT_EQ(carrierOffset(10), 0);
}

}  // namespace
}  // namespace kavo::test
