#pragma once
// What a RealFftPlan hands its compiled kernels for one run, and the kernels there are.
// Each set of kernels is the transform of real_fft_passes.h compiled for one instruction
// set; the plan picks a set when it is made.

#include <cstdint>

namespace kavo::fft {

// One radix-4 pass over the complex scratch: two radix-2 stages, at distances h and 2h.
// Its twiddles start at `offset` in the table: W, W^2, W^3 for m = 0 .. h-1, each as h
// real parts followed by h imaginary parts, with W = exp(+i*pi*m/(2h)).
struct Pass {
    std::int32_t h;
    std::uint32_t offset;
};

// Everything one run needs; the kernels are plain functions of it.
struct Job {
    double* data;                     // the n values, transformed in place
    double* re;                       // scratch: real parts of the n/2 complex points
    double* im;                       // scratch: their imaginary parts
    std::int32_t half;                // N = n/2 complex points, a power of two
    const std::uint32_t* bitReverse;  // index q reversed in log2(N) bits
    const Pass* passes;               // the twiddled radix-4 passes in order; the last has h = N/4
    std::int32_t passCount;
    const double* twiddles;
    const double* splitCos;  // cos(2*pi*k/n), k = 0 .. N/2
    const double* splitSin;  // sin(2*pi*k/n), k = 0 .. N/2
    // The same as factors of points: (sin, sin) and (-cos, cos) for k = 0 .. N/2, each
    // pair at 2k.
    const double* splitPointS;
    const double* splitPointC;
};

struct Kernels {
    const char* name;
    void (*forward)(const Job&);
    void (*inverse)(const Job&);
};

// One double at a time, and two (SSE2 on x86-64, ASIMD on aarch64): real_fft_kernels.cpp.
extern const Kernels kScalarKernels;
extern const Kernels kVec2Kernels;
#if defined(__x86_64__)
// Four doubles at a time with FMA, for processors with AVX2 and FMA: real_fft_avx2.cpp.
extern const Kernels kAvx2Kernels;
#endif

}  // namespace kavo::fft
