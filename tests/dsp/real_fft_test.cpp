// RealFft against a direct evaluation of its definition, plus its edge values.

#include "dsp/real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace kavo {
namespace {

using Block = std::vector<double>;

// cos and sin of 2*pi*r/n in long double, with r reduced mod n so large j*k stay exact.
long double cosTurn(std::int64_t r, std::int32_t n) {
    return std::cos(2.0L * std::numbers::pi_v<long double> * static_cast<long double>(r % n) / n);
}
long double sinTurn(std::int64_t r, std::int32_t n) {
    return std::sin(2.0L * std::numbers::pi_v<long double> * static_cast<long double>(r % n) / n);
}

// The direct sums run in long double where it is the x87 80-bit type, in hardware. Where
// long double is a software type (aarch64's 128 bits, far too slow for n^2 terms) they
// run in double with compensated summation. Either way their error stays some thousand
// times below the tolerance the tests allow.
constexpr bool kHardwareLongDouble = std::numeric_limits<long double>::digits == 64;
using Wide = std::conditional_t<kHardwareLongDouble, long double, double>;

struct Sum {
    void add(Wide term) {
        if constexpr (kHardwareLongDouble) {
            value += term;
        } else {  // Kahan: carry holds what the last addition lost
            const Wide y = term - carry;
            const Wide t = value + y;
            carry = (t - value) - y;
            value = t;
        }
    }
    Wide value = 0;
    Wide carry = 0;
};

// cos and sin of 2*pi*r/n for r = 0 .. n-1, so the direct sums index a table.
struct TurnTable {
    explicit TurnTable(std::int32_t n) : cos(static_cast<std::size_t>(n)), sin(cos.size()) {
        for (std::int32_t r = 0; r < n; ++r)
            cos[r] = static_cast<Wide>(cosTurn(r, n)), sin[r] = static_cast<Wide>(sinTurn(r, n));
    }
    std::vector<Wide> cos, sin;
};

// The forward definition, F(k) = sum s(j) exp(+2*pi*i*j*k/n), packed.
Block directForward(const Block& s) {
    const auto n = static_cast<std::int32_t>(s.size());
    const TurnTable t(n);
    Block x(s.size());
    Sum sum, alternating;
    for (std::int32_t j = 0; j < n; ++j) {
        sum.add(s[j]);
        alternating.add(j % 2 ? -s[j] : s[j]);
    }
    x[0] = static_cast<double>(sum.value);
    if (n > 1) x[1] = static_cast<double>(alternating.value);
    for (std::int32_t k = 1; k < n / 2; ++k) {
        Sum re, im;
        for (std::int32_t j = 0, r = 0; j < n; ++j, r = (r + k) % n) {
            re.add(s[j] * t.cos[r]);
            im.add(s[j] * t.sin[r]);
        }
        x[2 * k] = static_cast<double>(re.value);
        x[2 * k + 1] = static_cast<double>(im.value);
    }
    return x;
}

// The inverse definition for any packed array.
Block directInverse(const Block& x) {
    const auto n = static_cast<std::int32_t>(x.size());
    const TurnTable t(n);
    Block s(x.size());
    for (std::int32_t j = 0; j < n; ++j) {
        Sum acc;
        acc.add(x[0]);
        acc.add(j % 2 ? -x[1] : x[1]);
        for (std::int32_t k = 1, r = j % n; k < n / 2; ++k, r = (r + j) % n)
            acc.add(2 * (x[2 * k] * t.cos[r] + x[2 * k + 1] * t.sin[r]));
        s[j] = static_cast<double>(acc.value / n);
    }
    return s;
}

Block randomBlock(std::int32_t n, std::uint32_t seed, double amplitude = 1.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    Block b(static_cast<std::size_t>(n));
    for (double& v : b) v = dist(rng);
    return b;
}

Block transformed(Block data, std::uint8_t inverse) {
    RealFft(data.data(), static_cast<std::int32_t>(data.size()), inverse);
    return data;
}

double maxAbs(const Block& b) {
    double m = 0;
    for (double v : b) m = std::max(m, std::abs(v));
    return m;
}

// Largest difference, in units of the reference's largest magnitude.
double relativeError(const Block& got, const Block& want) {
    double e = 0;
    for (std::size_t i = 0; i < got.size(); ++i) e = std::max(e, std::abs(got[i] - want[i]));
    const double scale = maxAbs(want);
    return scale > 0 ? e / scale : e;
}

// A few units of double rounding per pass; far below any fault in sign, index or scale.
constexpr double kRoundingTolerance = 1e-13;

class RealFftSizes : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(RealFftSizes, ForwardMatchesDefinitionOnRandomBlocks) {
    const std::int32_t n = GetParam();
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const Block s = randomBlock(n, seed * 7919u + static_cast<std::uint32_t>(n));
        EXPECT_LT(relativeError(transformed(s, 0), directForward(s)), kRoundingTolerance)
            << "n=" << n << " seed=" << seed;
    }
}

TEST_P(RealFftSizes, InverseMatchesDefinitionOnAnyPackedArray) {
    const std::int32_t n = GetParam();
    for (std::uint32_t seed : {11u, 12u}) {
        const Block x = randomBlock(n, seed * 104729u + static_cast<std::uint32_t>(n), 100.0);
        EXPECT_LT(relativeError(transformed(x, 1), directInverse(x)), kRoundingTolerance)
            << "n=" << n << " seed=" << seed;
    }
}

TEST_P(RealFftSizes, InverseOfForwardGivesTheBlockBack) {
    const std::int32_t n = GetParam();
    const Block s = randomBlock(n, 99u + static_cast<std::uint32_t>(n), 32767.0);
    const Block back = transformed(transformed(s, 0), 1);
    for (std::int32_t j = 0; j < n; ++j)
        ASSERT_NEAR(back[j], s[j], 1e-8) << "n=" << n << " j=" << j;
}

TEST_P(RealFftSizes, PlanAndFreeFunctionAgree) {
    const std::int32_t n = GetParam();
    RealFftPlan plan(n);
    EXPECT_EQ(plan.size(), n);
    for (std::uint8_t inverse : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{7}}) {
        Block viaPlan = randomBlock(n, 5u);
        plan.run(viaPlan.data(), inverse);
        EXPECT_EQ(viaPlan, transformed(randomBlock(n, 5u), inverse)) << "inverse=" << int(inverse);
    }
}

// Every compiled set of butterflies (AVX2 where the processor has it, the baseline
// vectors, one double at a time) against the definition.
TEST_P(RealFftSizes, EveryInstructionSetMatchesDefinition) {
    const std::int32_t n = GetParam();
    const Block s = randomBlock(n, 77u);
    const Block packed = randomBlock(n, 78u);
    const Block wantForward = directForward(s), wantInverse = directInverse(packed);
    for (RealFftIsa isa : {RealFftIsa::Best, RealFftIsa::Baseline, RealFftIsa::Scalar}) {
        RealFftPlan plan(n, isa);
        SCOPED_TRACE(plan.kernelName());
        if (isa == RealFftIsa::Baseline) {
            EXPECT_STRNE(plan.kernelName(), "avx2+fma");
        } else if (isa == RealFftIsa::Scalar) {
            EXPECT_STREQ(plan.kernelName(), "scalar");
        }
        Block x = s;
        plan.forward(x.data());
        EXPECT_LT(relativeError(x, wantForward), kRoundingTolerance);
        Block back = packed;
        plan.inverse(back.data());
        EXPECT_LT(relativeError(back, wantInverse), kRoundingTolerance);
    }
}

// The best plan is the widest set this processor runs: where it has AVX2 and FMA, the
// test above then runs the AVX2 butterflies; elsewhere the best is the baseline.
TEST(RealFftDispatch, TheBestIsAvx2WithFmaWhereTheProcessorHasBoth) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        EXPECT_STREQ(RealFftPlan(2048).kernelName(), "avx2+fma");
        return;
    }
#endif
    EXPECT_STREQ(RealFftPlan(2048).kernelName(),
                 RealFftPlan(2048, RealFftIsa::Baseline).kernelName());
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RealFftSizes,
                         ::testing::Values(2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                           8192));

TEST(RealFftEdges, SizeOneLeavesTheValueAlone) {
    double v = 3.25;
    RealFft(&v, 1, 0);
    EXPECT_EQ(v, 3.25);
    RealFft(&v, 1, 1);
    EXPECT_EQ(v, 3.25);
    RealFftPlan plan(1);
    plan.forward(&v);
    plan.inverse(&v);
    EXPECT_EQ(v, 3.25);
}

// A size the transform cannot run is refused when the plan is made, not when it runs.
TEST(RealFftEdges, PlanRefusesSizesThatAreNotPowersOfTwo) {
    for (std::int32_t n : {0, -1, -2048, 3, 6, 12, 1000, 2047, 2049, 3072, 2147483647}) {
        EXPECT_THROW(RealFftPlan{n}, std::invalid_argument) << "n=" << n;
        EXPECT_THROW((RealFftPlan{n, RealFftIsa::Scalar}), std::invalid_argument) << "n=" << n;
    }
}

// The reference entry point makes no plan for such a size and leaves the data alone.
TEST(RealFftEdges, FreeFunctionLeavesOtherSizesAlone) {
    const Block s = randomBlock(12, 4u);
    for (std::uint8_t inverse : {std::uint8_t{0}, std::uint8_t{1}}) {
        EXPECT_EQ(transformed(s, inverse), s);
    }
}

constexpr std::int32_t kN = 2048;

// Expects `x` to be zero except at the listed index, which holds `value`.
void expectOnly(const Block& x, std::size_t index, double value, double tolerance) {
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(x[i], i == index ? value : 0.0, tolerance) << "index " << i;
}

TEST(RealFftEdges, ConstantGoesToIndexZero) {
    expectOnly(transformed(Block(kN, 0.75), 0), 0, kN * 0.75, 1e-10);
}

TEST(RealFftEdges, AlternatingGoesToIndexOne) {
    Block s(kN);
    for (std::int32_t j = 0; j < kN; ++j) s[j] = j % 2 ? -1.5 : 1.5;
    expectOnly(transformed(s, 0), 1, kN * 1.5, 1e-10);
}

TEST(RealFftEdges, CosineAndSineOfBinKHavePositiveSign) {
    const double a = 1000.0;
    for (std::int32_t k : {1, 2, 20, 341, 512, 1000, 1023}) {
        Block c(kN), s(kN);
        for (std::int32_t j = 0; j < kN; ++j) {
            c[j] = a * static_cast<double>(cosTurn(std::int64_t{j} * k, kN));
            s[j] = a * static_cast<double>(sinTurn(std::int64_t{j} * k, kN));
        }
        SCOPED_TRACE(k);
        expectOnly(transformed(c, 0), 2 * static_cast<std::size_t>(k), a * kN / 2, 1e-8);
        expectOnly(transformed(s, 0), 2 * static_cast<std::size_t>(k) + 1, a * kN / 2, 1e-8);
    }
}

TEST(RealFftEdges, InverseOfUnitImpulses) {
    struct Case {
        std::size_t index;
        double (*expected)(std::int32_t j);
    };
    static constexpr std::int32_t k = 37;
    const Case cases[] = {
        {0, [](std::int32_t) { return 1.0 / kN; }},
        {1, [](std::int32_t j) { return (j % 2 ? -1.0 : 1.0) / kN; }},
        {2 * k,
         [](std::int32_t j) {
             return 2.0 / kN * static_cast<double>(cosTurn(std::int64_t{j} * k, kN));
         }},
        {2 * k + 1,
         [](std::int32_t j) {
             return 2.0 / kN * static_cast<double>(sinTurn(std::int64_t{j} * k, kN));
         }},
        {2, [](std::int32_t j) { return 2.0 / kN * static_cast<double>(cosTurn(j, kN)); }},
        {kN - 1,
         [](std::int32_t j) {
             return 2.0 / kN * static_cast<double>(sinTurn(std::int64_t{j} * (kN / 2 - 1), kN));
         }},
    };
    for (const Case& c : cases) {
        Block x(kN, 0.0);
        x[c.index] = 1.0;
        const Block s = transformed(x, 1);
        for (std::int32_t j = 0; j < kN; ++j)
            ASSERT_NEAR(s[j], c.expected(j), 1e-15) << "impulse at " << c.index << ", j=" << j;
    }
}

TEST(RealFftEdges, RoundTripOfSixteenBitBlockIsFarBelowOneUnit) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    Block s(kN);
    for (double& v : s) v = dist(rng);
    const Block back = transformed(transformed(s, 0), 1);
    double worst = 0;
    for (std::int32_t j = 0; j < kN; ++j) worst = std::max(worst, std::abs(back[j] - s[j]));
    EXPECT_LT(worst, 1e-7);
}

}  // namespace
}  // namespace kavo
