#pragma once
// RealFft: in-place transform of n real doubles to their packed spectrum and back.
//
// Conventions (binding; the block translator moves values by these indices):
//   Forward, unscaled, positive exponent: F(k) = sum_j s(j) * exp(+2*pi*i*j*k/n).
//   Packed layout: [0] = F(0), [1] = F(n/2) (both real),
//                  [2k] = Re F(k), [2k+1] = Im F(k) for k = 1 .. n/2-1.
//   Inverse: s(j) = (1/n) * (X[0] + X[1]*(-1)^j
//                   + 2 * sum_{k=1}^{n/2-1} (X[2k]*cos(2*pi*j*k/n) + X[2k+1]*sin(2*pi*j*k/n))),
//   for any packed array X, so inverse(forward(s)) == s to rounding.
// n is a power of two; n = 1 leaves the data unchanged.
//
// Method: a complex FFT of n/2 points on split real/imaginary scratch (bit-reversed
// gather, radix-4 decimation in time with tables of exact twiddles), combined with the
// split pass that separates the two interleaved real transforms; the copies between array
// and scratch are fused into the first and last passes (real_fft_passes.h). The inverse
// uses the array itself as scratch for its split pass. Every table is built when a plan is
// made; running a plan allocates nothing and takes no lock.
//
// The butterflies are compiled for several instruction sets (RealFftIsa); a plan picks
// one when it is made.

#include <cstdint>
#include <vector>

#include "dsp/aligned_doubles.h"
#include "dsp/real_fft_kernels.h"

namespace kavo {

// Which compiled butterflies a plan uses:
//   Best:     the widest this processor runs: AVX2+FMA on x86-64 where the processor has
//             both, else the baseline.
//   Baseline: the vectors every processor of the architecture has: SSE2 on x86-64, ASIMD
//             on aarch64 (two doubles at a time).
//   Scalar:   one double at a time, on any processor.
// Every choice gives the same values to within rounding; the tests run each of them.
enum class RealFftIsa { Best, Baseline, Scalar };

class RealFftPlan {
  public:
    // n: a power of two >= 1. Allocates the tables and the scratch. Any other n is refused
    // here, with std::invalid_argument, so that running a plan never has to check it.
    explicit RealFftPlan(std::int32_t n, RealFftIsa isa = RealFftIsa::Best);

    std::int32_t size() const noexcept { return n_; }

    // Transforms `data` (size() doubles) in place with the plan's own scratch:
    // any thread, but one thread at a time per plan.
    void run(double* data, std::uint8_t inverse) noexcept { run(data, inverse, scratch_.data()); }
    void forward(double* data) noexcept { run(data, 0); }
    void inverse(double* data) noexcept { run(data, 1); }

    // Scratch for n: the real parts, a gap, the imaginary parts. The gap keeps the two
    // halves from sitting a multiple of 4 KiB apart, where the processor would take a
    // store to one for a store to the other and stall the loads.
    static constexpr std::int32_t kScratchGap = 8;
    static constexpr std::size_t scratchSize(std::int32_t n) noexcept {
        return static_cast<std::size_t>(n > 1 ? n : 1) + kScratchGap;
    }

    // The same with caller-provided scratch of scratchSize(size()) doubles (best on a
    // 64-byte boundary); the plan itself is only read, so several threads may share one
    // plan this way.
    void run(double* data, std::uint8_t inverse, double* scratch) const noexcept;

    // The instruction set of this plan's butterflies: "avx2+fma", "sse2", "asimd",
    // "vec2" (two-double vectors elsewhere) or "scalar".
    const char* kernelName() const noexcept { return kernels_->name; }

  private:
    const fft::Kernels* kernels_ = nullptr;
    std::int32_t n_ = 0;
    std::int32_t half_ = 0;  // complex points, n/2
    std::vector<std::uint32_t> bitReverse_;
    std::vector<fft::Pass> passes_;
    AlignedDoubles twiddles_;     // per radix-4 pass: W, W^2, W^3 as re[h], im[h] each
    AlignedDoubles splitCos_;     // cos(2*pi*k/n), k = 0 .. n/4
    AlignedDoubles splitSin_;     // sin(2*pi*k/n), k = 0 .. n/4
    AlignedDoubles splitPoints_;  // (sin, sin) for k = 0 .. n/4, then (-cos, cos)
    AlignedDoubles scratch_;
};

// The reference entry point: data of n doubles, inverse 0 = forward, else inverse.
// Uses a plan per size built once on first use (shared, read-only) and scratch on the
// caller's stack for n <= 2048 (thread-local, grown once, above). Any thread. An n that
// is not a power of two gets no plan and leaves the data unchanged.
void RealFft(double* data, std::int32_t n, std::uint8_t inverse);

}  // namespace kavo
