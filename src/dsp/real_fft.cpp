#include "dsp/real_fft.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>

namespace kavo {

namespace {

#define KAVO_INLINE inline __attribute__((always_inline))

// Two sets of four-double vector operations with the same interface; the transform is
// written once over them. Avx: one 32-byte register per vector, compiled into the AVX2
// functions only. Sse: two 16-byte SSE2 registers, for baseline x86-64.
typedef double D4 __attribute__((vector_size(32)));
typedef std::int64_t L4 __attribute__((vector_size(32)));
typedef double D2 __attribute__((vector_size(16)));
typedef std::int64_t L2 __attribute__((vector_size(16)));

struct Avx {
    using V = D4;
    // Lane selections for __builtin_shuffle (lanes 4..7 are the second operand).
    static constexpr L4 k0145 = {0, 1, 4, 5}, k0246 = {0, 2, 4, 6}, k0415 = {0, 4, 1, 5};
    static constexpr L4 k0426 = {0, 4, 2, 6}, k1357 = {1, 3, 5, 7}, k1537 = {1, 5, 3, 7};
    static constexpr L4 k2367 = {2, 3, 6, 7}, k2637 = {2, 6, 3, 7}, k3210 = {3, 2, 1, 0};

    static KAVO_INLINE V load(const double* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static KAVO_INLINE void store(double* p, V v) { std::memcpy(p, &v, sizeof v); }
    static KAVO_INLINE V reversed(V v) { return __builtin_shuffle(v, k3210); }
    // (r0, i0, r1, i1, r2, i2, r3, i3) <-> (r0..r3), (i0..i3)
    static KAVO_INLINE void loadComplex(const double* p, V& re, V& im) {
        const V lo = load(p), hi = load(p + 4);
        re = __builtin_shuffle(lo, hi, k0246);
        im = __builtin_shuffle(lo, hi, k1357);
    }
    static KAVO_INLINE void storeComplex(double* p, V re, V im) {
        store(p, __builtin_shuffle(re, im, k0415));
        store(p + 4, __builtin_shuffle(re, im, k2637));
    }
    // Rows o0..o3 become columns: c[t] = (o0[t], o1[t], o2[t], o3[t]).
    static KAVO_INLINE void transpose(V& o0, V& o1, V& o2, V& o3) {
        const V u0 = __builtin_shuffle(o0, o1, k0426), u1 = __builtin_shuffle(o0, o1, k1537);
        const V u2 = __builtin_shuffle(o2, o3, k0426), u3 = __builtin_shuffle(o2, o3, k1537);
        o0 = __builtin_shuffle(u0, u2, k0145);
        o1 = __builtin_shuffle(u1, u3, k0145);
        o2 = __builtin_shuffle(u0, u2, k2367);
        o3 = __builtin_shuffle(u1, u3, k2367);
    }
};

struct Sse {
    struct V {
        D2 lo, hi;
        friend KAVO_INLINE V operator+(V a, V b) { return {a.lo + b.lo, a.hi + b.hi}; }
        friend KAVO_INLINE V operator-(V a, V b) { return {a.lo - b.lo, a.hi - b.hi}; }
        friend KAVO_INLINE V operator*(V a, V b) { return {a.lo * b.lo, a.hi * b.hi}; }
        friend KAVO_INLINE V operator*(double s, V a) { return {s * a.lo, s * a.hi}; }
        friend KAVO_INLINE V operator*(V a, double s) { return {a.lo * s, a.hi * s}; }
        friend KAVO_INLINE V operator-(V a) { return {-a.lo, -a.hi}; }
    };
    static constexpr L2 kLow = {0, 2}, kHigh = {1, 3}, kSwap = {1, 0};

    static KAVO_INLINE D2 load2(const double* p) {
        D2 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static KAVO_INLINE void store2(double* p, D2 v) { std::memcpy(p, &v, sizeof v); }
    static KAVO_INLINE V load(const double* p) { return {load2(p), load2(p + 2)}; }
    static KAVO_INLINE void store(double* p, V v) {
        store2(p, v.lo);
        store2(p + 2, v.hi);
    }
    static KAVO_INLINE D2 low(D2 a, D2 b) { return __builtin_shuffle(a, b, kLow); }
    static KAVO_INLINE D2 high(D2 a, D2 b) { return __builtin_shuffle(a, b, kHigh); }
    static KAVO_INLINE V reversed(V v) {
        return {__builtin_shuffle(v.hi, kSwap), __builtin_shuffle(v.lo, kSwap)};
    }
    static KAVO_INLINE void loadComplex(const double* p, V& re, V& im) {
        const D2 p0 = load2(p), p1 = load2(p + 2), p2 = load2(p + 4), p3 = load2(p + 6);
        re = {low(p0, p1), low(p2, p3)};
        im = {high(p0, p1), high(p2, p3)};
    }
    static KAVO_INLINE void storeComplex(double* p, V re, V im) {
        store2(p, low(re.lo, im.lo));
        store2(p + 2, high(re.lo, im.lo));
        store2(p + 4, low(re.hi, im.hi));
        store2(p + 6, high(re.hi, im.hi));
    }
    static KAVO_INLINE void transpose(V& o0, V& o1, V& o2, V& o3) {
        const V c0 = {low(o0.lo, o1.lo), low(o2.lo, o3.lo)};
        const V c1 = {high(o0.lo, o1.lo), high(o2.lo, o3.lo)};
        const V c2 = {low(o0.hi, o1.hi), low(o2.hi, o3.hi)};
        const V c3 = {high(o0.hi, o1.hi), high(o2.hi, o3.hi)};
        o0 = c0, o1 = c1, o2 = c2, o3 = c3;
    }
};

}  // namespace

// Everything one run needs, gathered so the kernels are plain functions.
struct detail::RealFftJob {
    double* data;
    double* re;
    double* im;
    std::int32_t half;
    const std::uint32_t* bitReverse;
    const std::int32_t* stageH;
    const std::size_t* stageOffset;
    std::int32_t stageCount;
    const double* twiddles;
    const double* splitCos;
    const double* splitSin;
};

namespace {

using Job = detail::RealFftJob;

// The bit-reversed gather from the interleaved array fused with the first butterflies,
// whose twiddles are all 1. With N = half points and log2(N) even, the group of four at
// rev(q) (q < N/4) holds z(q), z(q + N/2), z(q + N/4), z(q + 3N/4) and gets a radix-4
// butterfly; with log2(N) odd, the pair at rev(q) (q < N/2) holds z(q), z(q + N/2).
template <class Vec, bool Inverse>
KAVO_INLINE void gatherFirstPass(const Job& job, bool radix4) {
    using V4 = typename Vec::V;
    const double* x = job.data;
    double* re = job.re;
    double* im = job.im;
    const std::int32_t half = job.half;
    if (half == 1) {
        re[0] = x[0];
        im[0] = x[1];
        return;
    }
    if (!radix4) {
        for (std::int32_t q = 0; q < half / 2; ++q) {
            const std::uint32_t d = job.bitReverse[q];
            const std::int32_t p = q + half / 2;
            re[d] = x[2 * q] + x[2 * p];
            im[d] = x[2 * q + 1] + x[2 * p + 1];
            re[d + 1] = x[2 * q] - x[2 * p];
            im[d + 1] = x[2 * q + 1] - x[2 * p + 1];
        }
        return;
    }
    const std::int32_t quarter = half / 4;
    const double* z0 = x;
    const double* z1 = x + 2 * (half / 2);
    const double* z2 = x + 2 * quarter;
    const double* z3 = x + 2 * (3 * quarter);
    std::int32_t q = 0;
    if (quarter % 4 == 0) {
        for (; q < quarter; q += 4) {
            V4 a0r, a0i, a1r, a1i, a2r, a2i, a3r, a3i;
            Vec::loadComplex(z0 + 2 * q, a0r, a0i);
            Vec::loadComplex(z1 + 2 * q, a1r, a1i);
            Vec::loadComplex(z2 + 2 * q, a2r, a2i);
            Vec::loadComplex(z3 + 2 * q, a3r, a3i);
            const V4 Ar = a0r + a1r, Ai = a0i + a1i, Br = a0r - a1r, Bi = a0i - a1i;
            const V4 Cr = a2r + a3r, Ci = a2i + a3i, Dr = a2r - a3r, Di = a2i - a3i;
            V4 o0r = Ar + Cr, o0i = Ai + Ci, o2r = Ar - Cr, o2i = Ai - Ci;
            V4 o1r, o1i, o3r, o3i;
            if constexpr (!Inverse) {  // +i*D
                o1r = Br - Di, o1i = Bi + Dr, o3r = Br + Di, o3i = Bi - Dr;
            } else {  // -i*D
                o1r = Br + Di, o1i = Bi - Dr, o3r = Br - Di, o3i = Bi + Dr;
            }
            Vec::transpose(o0r, o1r, o2r, o3r);
            Vec::transpose(o0i, o1i, o2i, o3i);
            const std::uint32_t* d = job.bitReverse + q;
            Vec::store(re + d[0], o0r);
            Vec::store(im + d[0], o0i);
            Vec::store(re + d[1], o1r);
            Vec::store(im + d[1], o1i);
            Vec::store(re + d[2], o2r);
            Vec::store(im + d[2], o2i);
            Vec::store(re + d[3], o3r);
            Vec::store(im + d[3], o3i);
        }
    }
    for (; q < quarter; ++q) {
        const double a0r = z0[2 * q], a0i = z0[2 * q + 1], a1r = z1[2 * q], a1i = z1[2 * q + 1];
        const double a2r = z2[2 * q], a2i = z2[2 * q + 1], a3r = z3[2 * q], a3i = z3[2 * q + 1];
        const double Ar = a0r + a1r, Ai = a0i + a1i, Br = a0r - a1r, Bi = a0i - a1i;
        const double Cr = a2r + a3r, Ci = a2i + a3i, Dr = a2r - a3r, Di = a2i - a3i;
        const std::uint32_t d = job.bitReverse[q];
        re[d] = Ar + Cr;
        im[d] = Ai + Ci;
        re[d + 2] = Ar - Cr;
        im[d + 2] = Ai - Ci;
        if constexpr (!Inverse) {
            re[d + 1] = Br - Di, im[d + 1] = Bi + Dr, re[d + 3] = Br + Di, im[d + 3] = Bi - Dr;
        } else {
            re[d + 1] = Br + Di, im[d + 1] = Bi - Dr, re[d + 3] = Br - Di, im[d + 3] = Bi + Dr;
        }
    }
}

// Two radix-2 passes (h and 2h) fused. With W = exp(s*i*pi*m/(2h)) for m < h:
// a1 (at +h) is turned by W^2, a2 (+2h) by W, a3 (+3h) by W^3, and the second pass's
// extra quarter turn is s*i, s = +1 forward, -1 inverse.
template <bool Inverse>
KAVO_INLINE void radix4PassScalar(double* re, double* im, std::int32_t half, std::int32_t h,
                                  const double* tw) {
    const double* w1r = tw;
    const double* w1i = tw + h;
    const double* w2r = tw + 2 * h;
    const double* w2i = tw + 3 * h;
    const double* w3r = tw + 4 * h;
    const double* w3i = tw + 5 * h;
    for (std::int32_t b = 0; b < half; b += 4 * h) {
        for (std::int32_t m = 0; m < h; ++m) {
            const std::int32_t i0 = b + m, i1 = i0 + h, i2 = i1 + h, i3 = i2 + h;
            const double a1r = re[i1], a1i = im[i1], a2r = re[i2], a2i = im[i2];
            const double a3r = re[i3], a3i = im[i3];
            const double t1r = a1r * w2r[m] - a1i * w2i[m], t1i = a1r * w2i[m] + a1i * w2r[m];
            const double t2r = a2r * w1r[m] - a2i * w1i[m], t2i = a2r * w1i[m] + a2i * w1r[m];
            const double t3r = a3r * w3r[m] - a3i * w3i[m], t3i = a3r * w3i[m] + a3i * w3r[m];
            const double Ar = re[i0] + t1r, Ai = im[i0] + t1i;
            const double Br = re[i0] - t1r, Bi = im[i0] - t1i;
            const double Cr = t2r + t3r, Ci = t2i + t3i, Dr = t2r - t3r, Di = t2i - t3i;
            re[i0] = Ar + Cr;
            im[i0] = Ai + Ci;
            re[i2] = Ar - Cr;
            im[i2] = Ai - Ci;
            if constexpr (!Inverse) {  // +i*D
                re[i1] = Br - Di;
                im[i1] = Bi + Dr;
                re[i3] = Br + Di;
                im[i3] = Bi - Dr;
            } else {  // -i*D
                re[i1] = Br + Di;
                im[i1] = Bi - Dr;
                re[i3] = Br - Di;
                im[i3] = Bi + Dr;
            }
        }
    }
}

// The same for h a multiple of 4, four values of m at a time.
template <class Vec, bool Inverse>
KAVO_INLINE void radix4PassVector(double* re, double* im, std::int32_t half, std::int32_t h,
                                  const double* tw) {
    using V4 = typename Vec::V;
    const double* w1r = tw;
    const double* w1i = tw + h;
    const double* w2r = tw + 2 * h;
    const double* w2i = tw + 3 * h;
    const double* w3r = tw + 4 * h;
    const double* w3i = tw + 5 * h;
    for (std::int32_t b = 0; b < half; b += 4 * h) {
        double* r0 = re + b;
        double* r1 = r0 + h;
        double* r2 = r1 + h;
        double* r3 = r2 + h;
        double* j0 = im + b;
        double* j1 = j0 + h;
        double* j2 = j1 + h;
        double* j3 = j2 + h;
        for (std::int32_t m = 0; m < h; m += 4) {
            const V4 a1r = Vec::load(r1 + m), a1i = Vec::load(j1 + m);
            const V4 a2r = Vec::load(r2 + m), a2i = Vec::load(j2 + m);
            const V4 a3r = Vec::load(r3 + m), a3i = Vec::load(j3 + m);
            const V4 c1r = Vec::load(w1r + m), c1i = Vec::load(w1i + m);
            const V4 c2r = Vec::load(w2r + m), c2i = Vec::load(w2i + m);
            const V4 c3r = Vec::load(w3r + m), c3i = Vec::load(w3i + m);
            const V4 t1r = a1r * c2r - a1i * c2i, t1i = a1r * c2i + a1i * c2r;
            const V4 t2r = a2r * c1r - a2i * c1i, t2i = a2r * c1i + a2i * c1r;
            const V4 t3r = a3r * c3r - a3i * c3i, t3i = a3r * c3i + a3i * c3r;
            const V4 a0r = Vec::load(r0 + m), a0i = Vec::load(j0 + m);
            const V4 Ar = a0r + t1r, Ai = a0i + t1i, Br = a0r - t1r, Bi = a0i - t1i;
            const V4 Cr = t2r + t3r, Ci = t2i + t3i, Dr = t2r - t3r, Di = t2i - t3i;
            Vec::store(r0 + m, Ar + Cr);
            Vec::store(j0 + m, Ai + Ci);
            Vec::store(r2 + m, Ar - Cr);
            Vec::store(j2 + m, Ai - Ci);
            if constexpr (!Inverse) {
                Vec::store(r1 + m, Br - Di);
                Vec::store(j1 + m, Bi + Dr);
                Vec::store(r3 + m, Br + Di);
                Vec::store(j3 + m, Bi - Dr);
            } else {
                Vec::store(r1 + m, Br + Di);
                Vec::store(j1 + m, Bi - Dr);
                Vec::store(r3 + m, Br - Di);
                Vec::store(j3 + m, Bi + Dr);
            }
        }
    }
}

template <class Vec, bool Inverse>
KAVO_INLINE void complexPasses(const Job& job) {
    gatherFirstPass<Vec, Inverse>(
        job, job.half >= 4 && std::countr_zero(std::uint32_t(job.half)) % 2 == 0);
    for (std::int32_t s = 0; s < job.stageCount; ++s) {
        const std::int32_t h = job.stageH[s];
        const double* tw = job.twiddles + job.stageOffset[s];
        if (h % 4 == 0) {
            radix4PassVector<Vec, Inverse>(job.re, job.im, job.half, h, tw);
        } else {
            radix4PassScalar<Inverse>(job.re, job.im, job.half, h, tw);
        }
    }
}

// Four k of the split pass at once: a = z(k..k+3), b = z(N-k-3..N-k) already reversed
// to match. A template forced inline, not a lambda: a lambda would not share the
// instruction set its caller is compiled for.
template <class Vec, bool Inverse>
KAVO_INLINE void splitButterfly(const Job& job, double* out, double scale, std::int32_t k,
                                std::int32_t q, typename Vec::V ar, typename Vec::V ai,
                                typename Vec::V br, typename Vec::V bi) {
    using V4 = typename Vec::V;
    const V4 wr = Vec::load(job.splitCos + k);
    const V4 wi = Inverse ? -Vec::load(job.splitSin + k) : Vec::load(job.splitSin + k);
    const V4 h1r = 0.5 * (ar + br), h1i = 0.5 * (ai - bi);
    const V4 h2r = Inverse ? -0.5 * (ai + bi) : 0.5 * (ai + bi);
    const V4 h2i = Inverse ? 0.5 * (ar - br) : -0.5 * (ar - br);
    const V4 pr = wr * h2r - wi * h2i, pi = wr * h2i + wi * h2r;
    Vec::storeComplex(out + 2 * k, (h1r + pr) * scale, (h1i + pi) * scale);
    Vec::storeComplex(out + 2 * q, Vec::reversed((h1r - pr) * scale),
                      Vec::reversed((pi - h1i) * scale));
}

// The split pass for k = 1 .. N/2 with w = (cos, sign*sin)(2*pi*k/n) and c = -1/2 (forward)
// or +1/2 (inverse); z(k) and z(N-k) are read from (re, im) at k and N-k and written
// interleaved to out, times scale. Both sides are read before either is written, and at
// k = N/2 the z(N-k) value is the one that stays.
template <class Vec, bool Inverse>
KAVO_INLINE void splitPass(const Job& job, const double* re, const double* im, std::int32_t stride,
                           double* out, double scale) {
    using V4 = typename Vec::V;
    const std::int32_t half = job.half;
    const std::int32_t last = half / 2;
    std::int32_t k = 1;
    if (stride == 2 && last % 4 == 0) {
        // (re, im) is the interleaved array itself: four k at a time.
        for (; k + 3 <= last; k += 4) {
            const std::int32_t q = half - k - 3;  // lowest of the four mirrored indices
            V4 ar, ai, br, bi;
            Vec::loadComplex(re + 2 * k, ar, ai);
            Vec::loadComplex(re + 2 * q, br, bi);
            br = Vec::reversed(br), bi = Vec::reversed(bi);
            splitButterfly<Vec, Inverse>(job, out, scale, k, q, ar, ai, br, bi);
        }
    } else if (stride == 1 && last % 4 == 0) {
        for (; k + 3 <= last; k += 4) {
            const std::int32_t q = half - k - 3;
            const V4 ar = Vec::load(re + k), ai = Vec::load(im + k);
            const V4 br = Vec::reversed(Vec::load(re + q)), bi = Vec::reversed(Vec::load(im + q));
            splitButterfly<Vec, Inverse>(job, out, scale, k, q, ar, ai, br, bi);
        }
    }
    for (; k <= last; ++k) {
        const std::int32_t q = half - k;
        const double ar = re[stride * k], ai = im[stride * k];
        const double br = re[stride * q], bi = im[stride * q];
        const double wr = job.splitCos[k];
        const double wi = Inverse ? -job.splitSin[k] : job.splitSin[k];
        const double h1r = 0.5 * (ar + br), h1i = 0.5 * (ai - bi);
        const double h2r = Inverse ? -0.5 * (ai + bi) : 0.5 * (ai + bi);
        const double h2i = Inverse ? 0.5 * (ar - br) : -0.5 * (ar - br);
        const double pr = wr * h2r - wi * h2i, pi = wr * h2i + wi * h2r;
        out[2 * k] = (h1r + pr) * scale;
        out[2 * k + 1] = (h1i + pi) * scale;
        out[2 * q] = (h1r - pr) * scale;
        out[2 * q + 1] = (pi - h1i) * scale;
    }
}

// Forward: complex FFT with exponent +1 (gathered from the array into scratch), the
// split pass back into the array, then the 0 / n/2 pair.
template <class Vec>
KAVO_INLINE void forwardBody(const Job& job) {
    complexPasses<Vec, false>(job);
    double* x = job.data;
    splitPass<Vec, false>(job, job.re, job.im, 1, x, 1.0);
    x[0] = job.re[0] + job.im[0];
    x[1] = job.re[0] - job.im[0];
}

// Inverse: the split pass in place with the 1/N scaling folded in (a power of two, so
// exact), the 0 / n/2 pair, the complex FFT with exponent -1, and the interleaving back.
template <class Vec>
KAVO_INLINE void inverseBody(const Job& job) {
    double* x = job.data;
    const double scale = 1.0 / job.half;
    splitPass<Vec, true>(job, x, x + 1, 2, x, scale);
    const double x0 = x[0], x1 = x[1];
    x[0] = 0.5 * (x0 + x1) * scale;
    x[1] = 0.5 * (x0 - x1) * scale;
    complexPasses<Vec, true>(job);
    std::int32_t i = 0;
    if (job.half % 4 == 0) {
        for (; i < job.half; i += 4)
            Vec::storeComplex(x + 2 * i, Vec::load(job.re + i), Vec::load(job.im + i));
    }
    for (; i < job.half; ++i) {
        x[2 * i] = job.re[i];
        x[2 * i + 1] = job.im[i];
    }
}

// The same bodies compiled for AVX2 and for baseline x86-64 (SSE2); the plan picks one
// at construction from what the processor supports.
__attribute__((target("avx2,fma"))) void forwardAvx2(const Job& job) {
    forwardBody<Avx>(job);
}
__attribute__((target("avx2,fma"))) void inverseAvx2(const Job& job) {
    inverseBody<Avx>(job);
}
void forwardBaseline(const Job& job) {
    forwardBody<Sse>(job);
}
void inverseBaseline(const Job& job) {
    inverseBody<Sse>(job);
}

}  // namespace

struct RealFftPlan::Kernels {
    void (*forward)(const Job&);
    void (*inverse)(const Job&);
};

bool RealFftPlan::usesAvx2() const noexcept {
    return kernels_ && kernels_->forward == &forwardAvx2;
}

RealFftPlan::RealFftPlan(std::int32_t n, RealFftIsa isa) : n_(n), half_(n / 2) {
    static constexpr Kernels baseline{&forwardBaseline, &inverseBaseline};
    static constexpr Kernels avx2{&forwardAvx2, &inverseAvx2};
    kernels_ = &baseline;
    if (isa == RealFftIsa::Best && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        kernels_ = &avx2;
    if (n < 2) return;
    const int bits = std::countr_zero(static_cast<std::uint32_t>(half_));
    bitReverse_.resize(static_cast<std::size_t>(half_));
    for (std::int32_t i = 0; i < half_; ++i) {
        std::uint32_t r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((static_cast<std::uint32_t>(i) >> b) & 1u) << (bits - 1 - b);
        bitReverse_[static_cast<std::size_t>(i)] = r;
    }

    // The first pass (radix 2 for odd bits, else radix 4) is fused with the gather.
    for (std::int32_t h = bits % 2 == 1 ? 2 : 4; h < half_; h *= 4) {
        const std::size_t offset = twiddleForward_.size();
        stages_.push_back({h, offset});
        twiddleForward_.resize(offset + 6 * static_cast<std::size_t>(h));
        twiddleInverse_.resize(offset + 6 * static_cast<std::size_t>(h));
        for (std::int32_t power = 1; power <= 3; ++power) {
            double* fr = twiddleForward_.data() + offset + 2 * (power - 1) * h;
            double* ir = twiddleInverse_.data() + offset + 2 * (power - 1) * h;
            for (std::int32_t m = 0; m < h; ++m) {
                // exp(i * 2*pi * power*m / (4h)), angle from an exact integer ratio
                const double angle = 2.0 * std::numbers::pi * (power * m) / (4.0 * h);
                fr[m] = std::cos(angle);
                fr[h + m] = std::sin(angle);
                ir[m] = fr[m];
                ir[h + m] = -fr[h + m];
            }
        }
    }

    splitCos_.resize(static_cast<std::size_t>(n / 4 + 1));
    splitSin_.resize(static_cast<std::size_t>(n / 4 + 1));
    for (std::int32_t k = 0; k <= n / 4; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / n;
        splitCos_[static_cast<std::size_t>(k)] = std::cos(angle);
        splitSin_[static_cast<std::size_t>(k)] = std::sin(angle);
    }
    scratch_.resize(scratchSize(n));
}

void RealFftPlan::run(double* data, std::uint8_t inverse, double* scratch) const noexcept {
    if (n_ < 2) return;
    std::array<std::int32_t, 32> stageH{};
    std::array<std::size_t, 32> stageOffset{};
    for (std::size_t s = 0; s < stages_.size(); ++s) {
        stageH[s] = stages_[s].h;
        stageOffset[s] = stages_[s].offset;
    }
    const Job job{data,
                  scratch,
                  scratch + half_ + kScratchGap,
                  half_,
                  bitReverse_.data(),
                  stageH.data(),
                  stageOffset.data(),
                  static_cast<std::int32_t>(stages_.size()),
                  inverse ? twiddleInverse_.data() : twiddleForward_.data(),
                  splitCos_.data(),
                  splitSin_.data()};
    if (inverse) {
        kernels_->inverse(job);
    } else {
        kernels_->forward(job);
    }
}

namespace {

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
    if (n < 2 || !std::has_single_bit(static_cast<std::uint32_t>(n))) return;
    const RealFftPlan& plan = sharedPlan(std::countr_zero(static_cast<std::uint32_t>(n)));
    if (n <= 2048) {
        alignas(32) double scratch[RealFftPlan::scratchSize(2048)];
        plan.run(data, inverse, scratch);
    } else {
        thread_local std::vector<double> scratch;
        if (scratch.size() < RealFftPlan::scratchSize(n))
            scratch.resize(RealFftPlan::scratchSize(n));
        plan.run(data, inverse, scratch.data());
    }
}

}  // namespace kavo
