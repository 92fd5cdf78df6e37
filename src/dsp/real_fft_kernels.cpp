// The transform compiled for every processor of the architecture: one double at a time,
// and two at a time in 16-byte vectors (SSE2 on x86-64, ASIMD on aarch64).

#include "dsp/real_fft_kernels.h"

#include "dsp/real_fft_passes.h"

namespace kavo::fft {

namespace {

void forwardScalar(const Job& job) {
    forwardRun<ScalarLanes>(job);
}
void inverseScalar(const Job& job) {
    inverseRun<ScalarLanes>(job);
}
void forwardVec2(const Job& job) {
    forwardRun<Vec2Lanes>(job);
}
void inverseVec2(const Job& job) {
    inverseRun<Vec2Lanes>(job);
}

}  // namespace

const Kernels kScalarKernels{"scalar", &forwardScalar, &inverseScalar};

#if defined(__x86_64__)
const Kernels kVec2Kernels{"sse2", &forwardVec2, &inverseVec2};
#elif defined(__aarch64__)
const Kernels kVec2Kernels{"asimd", &forwardVec2, &inverseVec2};
#else
const Kernels kVec2Kernels{"vec2", &forwardVec2, &inverseVec2};
#endif

}  // namespace kavo::fft
