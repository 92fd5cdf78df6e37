#pragma once
// The real FFT's butterflies and passes, each written once over a lane type
// (real_fft_lanes.h). Included only by the files that compile a set of kernels for one
// instruction set; everything here has internal linkage, so code compiled for AVX2 never
// stands in for baseline code of the same template.
//
// A forward run: the bit-reversed gather from the array into the split scratch, fused with
// the first butterflies (twiddles all 1); radix-4 passes; the split pass that separates the
// two interleaved real transforms, from the scratch into the packed spectrum in the array.
// An inverse run: the split pass in place in the array (with the 1/N scaling); the same
// gather; radix-4 passes, the last writing the interleaved result into the array.
//
// The split pairs z(k) with z(N-k). Fused with a radix-4 pass it would hold two butterflies
// and their mirrors at once: more values than the registers of the two-double vectors,
// which then spill; on its own it is a light pass. The passes next to the array work on
// points (real_fft_lanes.h), so that the one rearrangement of each value there is the one
// the pass needs anyway (the gather's bit-reversed store, the split's pairing).
//
// Each pass is a function of its own (KAVO_FFT_PASS), so that the compiler allocates its
// registers and schedules it alone rather than as part of one whole run.

#include <bit>
#include <cstdint>

#include "dsp/real_fft_kernels.h"
#include "dsp/real_fft_lanes.h"

namespace kavo::fft {
namespace {

// The radix-4 butterfly on a0 and the already turned t1, t2, t3 (the values at +h, +2h,
// +3h), in place: a0 + t1 +- (t2 + t3), and a0 - t1 +- s*i*(t2 - t3) with s = +1 forward,
// -1 inverse. Z: complex lanes (Cx) or points (real_fft_lanes.h).
template <bool Inverse, class Z>
KAVO_FFT_INLINE void radix4(Z& a0, Z& t1, Z& t2, Z& t3) {
    const Z A = a0 + t1, B = a0 - t1, C = t2 + t3, D = t2 - t3;
    a0 = A + C;
    t2 = A - C;
    if constexpr (!Inverse) {
        t1 = plusI(B, D);
        t3 = minusI(B, D);
    } else {
        t1 = minusI(B, D);
        t3 = plusI(B, D);
    }
}

// a turned by the twiddle w: a * w forward, a * conj(w) inverse.
template <bool Inverse, class V>
KAVO_FFT_INLINE Cx<V> turn(Cx<V> a, V wr, V wi) {
    if constexpr (Inverse) return mulConj(a, wr, wi);
    return mul(a, wr, wi);
}

// The twiddle w = exp(+2*pi*i*k/n) of a split pair: on complex lanes its parts; on points
// (the inverse's split) the factors (wi, wi) and (-wr, wr) of each point, from the plan's
// table.
template <class V>
struct LaneTwiddle {
    V wr, wi;
};
template <class P>
struct PointTwiddle {
    P s, c;
};

// p of the split butterfly from d: w*(-i*d) forward, conj(w)*(i*d) inverse.
template <bool Inverse, class V>
KAVO_FFT_INLINE Cx<V> splitTurn(Cx<V> d, LaneTwiddle<V> w) {
    if constexpr (Inverse) return mulConj(Cx<V>{-d.im, d.re}, w.wr, w.wi);
    return mul(Cx<V>{d.im, -d.re}, w.wr, w.wi);
}
template <bool Inverse, class P>
KAVO_FFT_INLINE P splitTurn(P d, PointTwiddle<P> w) {
    static_assert(Inverse, "the point table holds the inverse's factors");
    return d * w.s + swapped(d) * w.c;  // (wi*dr - wr*di, wi*di + wr*dr)
}

// The split butterfly of the pair a = z(k), b = z(N-k) (b's lanes or points ordered like
// a's), with g = 1/2 forward, 1/(2N) inverse (the inverse's scaling):
//   h1 = g*(a + conj(b)),  d = g*(a - conj(b)),  p = w*(-i*d) forward, conj(w)*(i*d) inverse;
//   z(k) = h1 + p,  z(N-k) = conj(h1 - p).
template <bool Inverse, class Z, class T, class G>
KAVO_FFT_INLINE void splitPair(Z& a, Z& b, T w, G g) {
    const Z ga = g * a, gb = g * conj(b);
    const Z h1 = ga + gb, d = ga - gb;
    const Z p = splitTurn<Inverse>(d, w);
    a = h1 + p;
    b = conjDifference(h1, p);
}

template <class L>
KAVO_FFT_INLINE Cx<typename L::V> reversed(Cx<typename L::V> z) {
    return {L::reversed(z.re), L::reversed(z.im)};
}

// The split pair of z(k .. k+w-1) and z(N-k-w+1 .. N-k) as their lanes hold them
// (`b` reversed to match `a`), written interleaved into `out`.
template <class L, bool Inverse>
KAVO_FFT_INLINE void splitStore(Job job, double* out, std::int32_t k, Cx<typename L::V> a,
                                Cx<typename L::V> b, typename L::V g) {
    using V = typename L::V;
    splitPair<Inverse>(a, b, LaneTwiddle<V>{L::load(job.splitCos + k), L::load(job.splitSin + k)},
                       g);
    L::storeComplex(out + 2 * k, a);
    L::storeComplexReversed(out + 2 * (job.half - k - L::width + 1), b);
}

// ---- forward ----

// First pass, log2(N) even: radix 4 over z(q), z(q+N/2), z(q+N/4), z(q+3N/4) for q < N/4,
// from the interleaved array to rev(q) .. rev(q)+3 of the scratch. It works on points as the
// array holds them, so that the one rearrangement of each value is the bit-reversed store.
template <class L, bool Inverse>
KAVO_FFT_PASS void gatherRadix4(Job job) {
    using P = typename L::P;
    const std::int32_t quarter = job.half / 4;
    const double* x = job.data;
    for (std::int32_t q = 0; q < quarter; q += L::points) {
        P a0 = L::loadPoints(x + 2 * q);
        P a1 = L::loadPoints(x + 2 * (q + 2 * quarter));
        P a2 = L::loadPoints(x + 2 * (q + quarter));
        P a3 = L::loadPoints(x + 2 * (q + 3 * quarter));
        radix4<Inverse>(a0, a1, a2, a3);
        L::storePointQuads(job.re, job.im, job.bitReverse + q, a0, a1, a2, a3);
    }
}

// First pass, log2(N) odd: radix 2 over z(q), z(q+N/2) for q < N/2, to rev(q), rev(q)+1.
template <class L>
KAVO_FFT_PASS void gatherRadix2(Job job) {
    using P = typename L::P;
    const std::int32_t half2 = job.half / 2;
    const double* x = job.data;
    for (std::int32_t q = 0; q < half2; q += L::points) {
        const P a0 = L::loadPoints(x + 2 * q);
        const P a1 = L::loadPoints(x + 2 * (q + half2));
        L::storePointPairs(job.re, job.im, job.bitReverse + q, a0 + a1, a0 - a1);
    }
}

// The butterflies m .. m+w-1 of a radix-4 pass in the scratch block starting at b.
template <class L, bool Inverse>
KAVO_FFT_INLINE void loadButterfly(Job job, Pass pass, std::int32_t b, std::int32_t m,
                                   Cx<typename L::V> (&a)[4]) {
    const std::int32_t h = pass.h;
    const double* tw = job.twiddles + pass.offset;
    const std::int32_t i0 = b + m, i1 = i0 + h, i2 = i1 + h, i3 = i2 + h;
    using V = typename L::V;
    const V w1r = L::load(tw + m), w1i = L::load(tw + h + m);
    const V w2r = L::load(tw + 2 * h + m), w2i = L::load(tw + 3 * h + m);
    const V w3r = L::load(tw + 4 * h + m), w3i = L::load(tw + 5 * h + m);
    a[0] = {L::load(job.re + i0), L::load(job.im + i0)};
    a[1] = turn<Inverse>(Cx<V>{L::load(job.re + i1), L::load(job.im + i1)}, w2r, w2i);
    a[2] = turn<Inverse>(Cx<V>{L::load(job.re + i2), L::load(job.im + i2)}, w1r, w1i);
    a[3] = turn<Inverse>(Cx<V>{L::load(job.re + i3), L::load(job.im + i3)}, w3r, w3i);
    radix4<Inverse>(a[0], a[1], a[2], a[3]);
}

// A radix-4 pass in the scratch (h a multiple of the width). ToData: the inverse's last
// pass, which writes the interleaved result into the array instead. FixedH: the pass's h
// when it is known here (the first twiddled pass, h = 4, has few butterflies per block, so
// its inner loop is best unrolled).
template <class L, bool Inverse, bool ToData, std::int32_t FixedH = 0>
KAVO_FFT_PASS void radix4Pass(Job job, Pass pass) {
    if constexpr (FixedH != 0) pass.h = FixedH;
    const std::int32_t h = pass.h;
    for (std::int32_t b = 0; b < job.half; b += 4 * h) {
        for (std::int32_t m = 0; m < h; m += L::width) {
            Cx<typename L::V> a[4];
            loadButterfly<L, Inverse>(job, pass, b, m, a);
            for (int j = 0; j < 4; ++j) {
                const std::int32_t i = b + m + j * h;
                if constexpr (ToData) {
                    L::storeComplex(job.data + 2 * i, a[j]);
                } else {
                    L::store(job.re + i, a[j].re);
                    L::store(job.im + i, a[j].im);
                }
            }
        }
    }
}

// Forward, the split pass from the scratch into the array: z(k) with z(N-k) for
// k = 1 .. N/2 (which pairs with itself), and z(0) for the two real values. Needs (N/2) a
// multiple of the width.
template <class L>
KAVO_FFT_PASS void splitForward(Job job) {
    using V = typename L::V;
    double* x = job.data;
    x[0] = job.re[0] + job.im[0];
    x[1] = job.re[0] - job.im[0];
    const V g = L::splat(0.5);
    for (std::int32_t k = 1; k <= job.half / 2; k += L::width) {
        const std::int32_t kk = job.half - k - L::width + 1;  // the mirror, ascending
        const Cx<V> a{L::load(job.re + k), L::load(job.im + k)};
        const Cx<V> b{L::load(job.re + kk), L::load(job.im + kk)};
        splitStore<L, false>(job, x, k, a, reversed<L>(b), g);
    }
}

// ---- inverse ----

// Inverse, the split pass in place in the array, on points: z(k) with z(N-k) for
// k = 1 .. N/2 (which pairs with itself), with the 1/N scaling, and z(0) from the two real
// values. The gather then reads the array as the forward's does. Needs (N/2) a multiple of
// the points per value.
template <class L>
KAVO_FFT_PASS void splitInverse(Job job) {
    using P = typename L::P;
    double* x = job.data;
    const double scale = 0.5 / job.half;
    const double x0 = x[0], x1 = x[1];
    x[0] = scale * (x0 + x1);
    x[1] = scale * (x0 - x1);
    const typename L::G g = L::splatPoints(scale);
    for (std::int32_t k = 1; k <= job.half / 2; k += L::points) {
        const std::int32_t kk = job.half - k - L::points + 1;  // the mirror, ascending
        P a = L::loadPoints(x + 2 * k);
        P b = L::loadPointsReversed(x + 2 * kk);
        if constexpr (L::width == 1) {
            splitPair<true>(a, b, LaneTwiddle<double>{job.splitCos[k], job.splitSin[k]}, g);
        } else {
            splitPair<true>(a, b,
                            PointTwiddle<P>{L::loadPoints(job.splitPointS + 2 * k),
                                            L::loadPoints(job.splitPointC + 2 * k)},
                            g);
        }
        L::storePoints(x + 2 * k, a);
        L::storePointsReversed(x + 2 * kk, b);  // after a: at k = N/2, z(N-k) is the one
    }
}

// ---- whole runs ----

template <class L>
constexpr bool fits(std::int32_t count) {
    return count % L::width == 0;
}
template <class L>
constexpr bool fitsPoints(std::int32_t count) {
    return count % L::points == 0;
}

// The radix-4 passes in the scratch, all but the last `keep`.
template <class L, bool Inverse>
KAVO_FFT_INLINE void radix4Passes(Job job, std::int32_t keep) {
    for (std::int32_t s = 0; s + keep < job.passCount; ++s) {
        const Pass& pass = job.passes[s];
        if (pass.h == 4 && fits<L>(4)) {
            radix4Pass<L, Inverse, false, 4>(job, pass);
        } else if (fits<L>(pass.h)) {
            radix4Pass<L, Inverse, false>(job, pass);
        } else {
            radix4Pass<ScalarLanes, Inverse, false>(job, pass);
        }
    }
}

template <class L>
KAVO_FFT_INLINE void forwardRun(Job job) {
    const std::int32_t half = job.half;
    double* x = job.data;
    if (half == 1) {
        const double x0 = x[0], x1 = x[1];
        x[0] = x0 + x1;
        x[1] = x0 - x1;
        return;
    }
    if (std::countr_zero(static_cast<std::uint32_t>(half)) % 2 == 0) {
        fitsPoints<L>(half / 4) ? gatherRadix4<L, false>(job)
                                : gatherRadix4<ScalarLanes, false>(job);
    } else {
        fitsPoints<L>(half / 2) ? gatherRadix2<L>(job) : gatherRadix2<ScalarLanes>(job);
    }
    radix4Passes<L, false>(job, 0);
    fits<L>(half / 2) ? splitForward<L>(job) : splitForward<ScalarLanes>(job);
}

template <class L>
KAVO_FFT_INLINE void inverseRun(Job job) {
    const std::int32_t half = job.half;
    double* x = job.data;
    if (half == 1) {
        const double x0 = x[0], x1 = x[1];
        x[0] = 0.5 * (x0 + x1);
        x[1] = 0.5 * (x0 - x1);
        return;
    }
    fitsPoints<L>(half / 2) ? splitInverse<L>(job) : splitInverse<ScalarLanes>(job);
    if (std::countr_zero(static_cast<std::uint32_t>(half)) % 2 == 0) {
        fitsPoints<L>(half / 4) ? gatherRadix4<L, true>(job) : gatherRadix4<ScalarLanes, true>(job);
    } else {
        fitsPoints<L>(half / 2) ? gatherRadix2<L>(job) : gatherRadix2<ScalarLanes>(job);
    }
    if (job.passCount == 0) {
        for (std::int32_t i = 0; i < half; ++i) x[2 * i] = job.re[i], x[2 * i + 1] = job.im[i];
        return;
    }
    radix4Passes<L, true>(job, 1);
    const Pass& last = job.passes[job.passCount - 1];
    fits<L>(last.h) ? radix4Pass<L, true, true>(job, last)
                    : radix4Pass<ScalarLanes, true, true>(job, last);
}

}  // namespace
}  // namespace kavo::fft
