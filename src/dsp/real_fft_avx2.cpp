// The transform compiled for x86-64 processors with AVX2 and FMA: four doubles at a time.
// This file alone is compiled with -mavx2 -mfma; a plan uses it only where the processor
// has both.

#include "dsp/real_fft_kernels.h"

#include "dsp/real_fft_passes.h"

#if !defined(__x86_64__) || !defined(__AVX2__) || !defined(__FMA__)
#error "real_fft_avx2.cpp is for x86-64, compiled with -mavx2 -mfma"
#endif

namespace kavo::fft {

namespace {

void forwardAvx2(const Job& job) {
    forwardRun<Vec4Lanes>(job);
}
void inverseAvx2(const Job& job) {
    inverseRun<Vec4Lanes>(job);
}

}  // namespace

const Kernels kAvx2Kernels{"avx2+fma", &forwardAvx2, &inverseAvx2};

}  // namespace kavo::fft
