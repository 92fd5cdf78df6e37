/*
 * Prepares and runs real transforms of power-of-two length. A plan picks a kernel set and computes
 * its tables once; run then only reads them and passes them to the forward or inverse kernel, so
 * one plan can serve several threads if each brings its own data and scratch. RealFft wraps this
 * for callers without a plan, keeping one shared plan per length and finding scratch space itself.
 */
#include "dsp/real_fft.h"

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>

namespace kavo {

namespace {

// Best takes the AVX2 kernels only if the processor reports both AVX2 and FMA; otherwise, and on
// other platforms, it ends up with the same kernels as Baseline.
const fft::Kernels& kernelsFor(RealFftIsa isa) {
    switch (isa) {
        case RealFftIsa::Scalar:
            return fft::kScalarKernels;
        case RealFftIsa::Baseline:
            return fft::kVec2Kernels;
        case RealFftIsa::Best:
            break;
    }
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return fft::kAvx2Kernels;
#endif
    return fft::kVec2Kernels;
}

}  // namespace

RealFftPlan::RealFftPlan(std::int32_t n, RealFftIsa isa)
    : kernels_(&kernelsFor(isa)), n_(n), half_(n / 2) {
    // The test for n < 1 must stay beside the bit test: the lowest 32-bit integer, cast to
    // unsigned, has a single bit set and would pass. A length of 1 is accepted but gets no tables,
    // and run leaves its data alone.
    if (n < 1 || !std::has_single_bit(static_cast<std::uint32_t>(n)))
        throw std::invalid_argument("RealFftPlan: n = " + std::to_string(n) +
                                    " is not a power of two");
    scratch_ = AlignedDoubles(scratchSize(n));
    if (n < 2) return;

    const int bits = std::countr_zero(static_cast<std::uint32_t>(half_));
    bitReverse_.resize(static_cast<std::size_t>(half_));
    for (std::int32_t i = 0; i < half_; ++i) {
        std::uint32_t r = 0;
        // Mirrors the low bits of i: for n = 16, half_ is 8 and bits is 3, so 1 (001) becomes 4
        // (100) and 6 (110) becomes 3 (011).
        for (int b = 0; b < bits; ++b)
            r |= ((static_cast<std::uint32_t>(i) >> b) & 1u) << (bits - 1 - b);
        bitReverse_[static_cast<std::size_t>(i)] = r;
    }

    // The first pass (radix 2 for odd bits, else radix 4) has no twiddles; the radix-4
    // passes after it end with h = N/4.
    std::size_t size = 0;
    // Each pass needs 6 * h doubles: three powers, each with h cosines and h sines. For n = 2048,
    // half_ is 1024 and bits is 10, so h runs 4, 16, 64, 256 at offsets 0, 24, 120, 504, and size
    // ends at 2040.
    for (std::int32_t h = bits % 2 == 1 ? 2 : 4; h < half_; h *= 4) {
        passes_.push_back({h, static_cast<std::uint32_t>(size)});
        size += 6 * static_cast<std::size_t>(h);
    }
    twiddles_ = AlignedDoubles(size);
    for (const fft::Pass& pass : passes_) {
        const std::int32_t h = pass.h;
        for (std::int32_t power = 1; power <= 3; ++power) {
            // Within a pass the powers follow one another, cosines before sines: with h = 4, power
            // 2 has its cosines at 8 to 11 and its sines at 12 to 15 past the offset.
            double* w = twiddles_.data() + pass.offset + 2 * (power - 1) * h;
            for (std::int32_t m = 0; m < h; ++m) {
                // exp(i * 2*pi * power*m / (4h)), angle from an exact integer ratio
                const double angle = 2.0 * std::numbers::pi * (power * m) / (4.0 * h);
                w[m] = std::cos(angle);
                w[h + m] = std::sin(angle);
            }
        }
    }

    // The angles run from 0 to a quarter turn with both ends included, hence the extra entry.
    splitCos_ = AlignedDoubles(static_cast<std::size_t>(n / 4 + 1));
    splitSin_ = AlignedDoubles(static_cast<std::size_t>(n / 4 + 1));
    for (std::int32_t k = 0; k <= n / 4; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / n;
        splitCos_[static_cast<std::size_t>(k)] = std::cos(angle);
        splitSin_[static_cast<std::size_t>(k)] = std::sin(angle);
    }
    const auto quarter = static_cast<std::size_t>(n / 4 + 1);
    // The same factors again in pairs: the first half holds each sine twice, the second half each
    // cosine negated and then plain. run computes the start of the second half on its own as 2 *
    // (n_ / 4 + 1), so a change of layout must be made in both places.
    splitPoints_ = AlignedDoubles(4 * quarter);
    for (std::size_t k = 0; k < quarter; ++k) {
        splitPoints_[2 * k] = splitPoints_[2 * k + 1] = splitSin_[k];
        splitPoints_[2 * quarter + 2 * k] = -splitCos_[k];
        splitPoints_[2 * quarter + 2 * k + 1] = splitCos_[k];
    }
}

void RealFftPlan::run(double* data, std::uint8_t inverse, double* scratch) const noexcept {
    if (n_ < 2) return;
    // The scratch space is split into two areas, the second starting kScratchGap doubles after the
    // first half_ entries; the caller's array must hold scratchSize(n_) doubles.
    const fft::Job job{data,
                       scratch,
                       scratch + half_ + kScratchGap,
                       half_,
                       bitReverse_.data(),
                       passes_.data(),
                       static_cast<std::int32_t>(passes_.size()),
                       twiddles_.data(),
                       splitCos_.data(),
                       splitSin_.data(),
                       splitPoints_.data(),
                       splitPoints_.data() + 2 * (n_ / 4 + 1)};
    if (inverse) {
        kernels_->inverse(job);
    } else {
        kernels_->forward(job);
    }
}

namespace {

// Slots 0 to 30 cover every power of two that fits a 32-bit signed integer. call_once lets threads
// asking for the same new length at once build it a single time, and if the construction throws, a
// later call tries again.
const RealFftPlan& sharedPlan(int log2n) {
    static std::array<std::once_flag, 31> once;
    static std::array<std::unique_ptr<RealFftPlan>, 31> plans;
    const auto i = static_cast<std::size_t>(log2n);
    std::call_once(once[i],
                   [i] { plans[i] = std::make_unique<RealFftPlan>(std::int32_t{1} << i); });
    return *plans[i];
}

}  // namespace

void RealFft(double* data, std::int32_t n, std::uint8_t inverse) {
    // Other lengths return with the data untouched, where the plan's constructor would throw.
    if (n < 2 || !std::has_single_bit(static_cast<std::uint32_t>(n))) return;
    const RealFftPlan& plan = sharedPlan(std::countr_zero(static_cast<std::uint32_t>(n)));
    if (n <= 2048) {
        alignas(AlignedDoubles::kAlignment) double scratch[RealFftPlan::scratchSize(2048)];
        plan.run(data, inverse, scratch);
    } else {
        // Longer transforms would need too much stack, so each thread keeps a buffer that grows to
        // the longest length it has used and is not shrunk here.
        thread_local std::vector<double> scratch;
        if (scratch.size() < RealFftPlan::scratchSize(n))
            scratch.resize(RealFftPlan::scratchSize(n));
        plan.run(data, inverse, scratch.data());
    }
}

}  // namespace kavo
