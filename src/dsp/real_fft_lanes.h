#pragma once
// Lane types for the real FFT's kernel (real_fft_passes.h). Each holds `width` doubles and
// offers the same operations, so that one template of every butterfly serves scalar and
// vector code alike:
//   ScalarLanes: one double; small passes, and the reference for the vector paths.
//   Vec2Lanes:   two doubles in a 16-byte vector: SSE2 on x86-64, ASIMD on aarch64.
//   Vec4Lanes:   four doubles in a 32-byte vector: AVX on x86-64, defined only where the
//                file is compiled for AVX (the AVX2 kernels).
// The vectors are the vector extensions GCC (12 and later) and Clang share: element-wise
// operators and __builtin_shufflevector; no intrinsics, no compiler-only builtins.
//
// Complex values come in two forms:
//   complex lanes, Cx<V>: `width` values, their real parts in one V and their imaginary
//     parts in another (the scratch's form, where the twiddled passes work);
//   points, P: `points` whole complex values (re, im) side by side, as the interleaved
//     array holds them (the passes next to the array work on them, so that the one
//     rearrangement of each value is the one the pass needs anyway).
// Both offer + and -, plusI / minusI (b + i*d, b - i*d), conj and a product with a real
// factor g (g * z), so the butterflies are written once for either.

#include <cstdint>
#include <cstring>

#if defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12)
#define KAVO_FFT_INLINE inline __attribute__((always_inline))
// A whole pass: a function of its own, compiled apart from the passes around it.
#define KAVO_FFT_PASS __attribute__((noinline))
#else
#error "the FFT kernel needs the vector extensions of GCC 12 or later, or Clang"
#endif

namespace kavo::fft {

// A complex value of lanes: `re` and `im` each hold `width` values.
template <class V>
struct Cx {
    V re, im;
};

template <class V>
KAVO_FFT_INLINE Cx<V> operator+(Cx<V> a, Cx<V> b) {
    return {a.re + b.re, a.im + b.im};
}
template <class V>
KAVO_FFT_INLINE Cx<V> operator-(Cx<V> a, Cx<V> b) {
    return {a.re - b.re, a.im - b.im};
}
// g * a for a real g
template <class V>
KAVO_FFT_INLINE Cx<V> operator*(V g, Cx<V> a) {
    return {g * a.re, g * a.im};
}
// a * w
template <class V>
KAVO_FFT_INLINE Cx<V> mul(Cx<V> a, V wr, V wi) {
    return {a.re * wr - a.im * wi, a.re * wi + a.im * wr};
}
// a * conj(w)
template <class V>
KAVO_FFT_INLINE Cx<V> mulConj(Cx<V> a, V wr, V wi) {
    return {a.re * wr + a.im * wi, a.im * wr - a.re * wi};
}
// b + i*d and b - i*d
template <class V>
KAVO_FFT_INLINE Cx<V> plusI(Cx<V> b, Cx<V> d) {
    return {b.re - d.im, b.im + d.re};
}
template <class V>
KAVO_FFT_INLINE Cx<V> minusI(Cx<V> b, Cx<V> d) {
    return {b.re + d.im, b.im - d.re};
}
template <class V>
KAVO_FFT_INLINE Cx<V> conj(Cx<V> z) {
    return {z.re, -z.im};
}
// conj(a - b)
template <class V>
KAVO_FFT_INLINE Cx<V> conjDifference(Cx<V> a, Cx<V> b) {
    return {a.re - b.re, b.im - a.im};
}

struct ScalarLanes {
    using V = double;
    static constexpr int width = 1;

    static KAVO_FFT_INLINE V splat(double v) { return v; }
    static KAVO_FFT_INLINE V load(const double* p) { return *p; }
    static KAVO_FFT_INLINE void store(double* p, V v) { *p = v; }
    static KAVO_FFT_INLINE V reversed(V v) { return v; }
    // width complex values, interleaved (re, im, re, im, ...) at p
    static KAVO_FFT_INLINE Cx<V> loadComplex(const double* p) { return {p[0], p[1]}; }
    static KAVO_FFT_INLINE void storeComplex(double* p, Cx<V> z) {
        p[0] = z.re;
        p[1] = z.im;
    }
    // The same with the lanes in the opposite order: lane t is the value width-1-t at p.
    static KAVO_FFT_INLINE void storeComplexReversed(double* p, Cx<V> z) { storeComplex(p, z); }

    // Points: here one complex value as complex lanes.
    using P = Cx<double>;
    using G = double;  // the real factor of a product g * z
    static constexpr int points = 1;
    static KAVO_FFT_INLINE G splatPoints(double g) { return g; }
    static KAVO_FFT_INLINE P loadPoints(const double* p) { return loadComplex(p); }
    static KAVO_FFT_INLINE void storePoints(double* p, P z) { storeComplex(p, z); }
    // The points at p in the opposite order.
    static KAVO_FFT_INLINE P loadPointsReversed(const double* p) { return loadComplex(p); }
    static KAVO_FFT_INLINE void storePointsReversed(double* p, P z) { storeComplex(p, z); }
    // For every point t: re[at[t] + j] and im[at[t] + j] = o_j's point t, j = 0 .. 3 (or 1).
    static KAVO_FFT_INLINE void storePointQuads(double* re, double* im, const std::uint32_t* at,
                                                P o0, P o1, P o2, P o3) {
        double* r = re + at[0];
        double* i = im + at[0];
        r[0] = o0.re, r[1] = o1.re, r[2] = o2.re, r[3] = o3.re;
        i[0] = o0.im, i[1] = o1.im, i[2] = o2.im, i[3] = o3.im;
    }
    static KAVO_FFT_INLINE void storePointPairs(double* re, double* im, const std::uint32_t* at,
                                                P o0, P o1) {
        double* r = re + at[0];
        double* i = im + at[0];
        r[0] = o0.re, r[1] = o1.re;
        i[0] = o0.im, i[1] = o1.im;
    }
};

struct Vec2Lanes {
    typedef double V __attribute__((vector_size(16)));
    static constexpr int width = 2;

    static KAVO_FFT_INLINE V splat(double v) { return V{v, v}; }
    static KAVO_FFT_INLINE V load(const double* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static KAVO_FFT_INLINE void store(double* p, V v) { std::memcpy(p, &v, sizeof v); }
    static KAVO_FFT_INLINE V low(V a, V b) { return __builtin_shufflevector(a, b, 0, 2); }
    static KAVO_FFT_INLINE V high(V a, V b) { return __builtin_shufflevector(a, b, 1, 3); }
    static KAVO_FFT_INLINE V reversed(V v) { return __builtin_shufflevector(v, v, 1, 0); }
    static KAVO_FFT_INLINE Cx<V> loadComplex(const double* p) {
        const V a = load(p), b = load(p + 2);
        return {low(a, b), high(a, b)};
    }
    static KAVO_FFT_INLINE void storeComplex(double* p, Cx<V> z) {
        store(p, low(z.re, z.im));
        store(p + 2, high(z.re, z.im));
    }
    static KAVO_FFT_INLINE void storeComplexReversed(double* p, Cx<V> z) {
        store(p, high(z.re, z.im));
        store(p + 2, low(z.re, z.im));
    }

    using P = V;  // one point: (re, im)
    using G = V;
    static constexpr int points = 1;
    static KAVO_FFT_INLINE G splatPoints(double g) { return splat(g); }
    static KAVO_FFT_INLINE P loadPoints(const double* p) { return load(p); }
    static KAVO_FFT_INLINE void storePoints(double* p, P z) { store(p, z); }
    static KAVO_FFT_INLINE P loadPointsReversed(const double* p) { return load(p); }
    static KAVO_FFT_INLINE void storePointsReversed(double* p, P z) { store(p, z); }
    static KAVO_FFT_INLINE void storePointQuads(double* re, double* im, const std::uint32_t* at,
                                                P o0, P o1, P o2, P o3) {
        store(re + at[0], low(o0, o1));
        store(re + at[0] + 2, low(o2, o3));
        store(im + at[0], high(o0, o1));
        store(im + at[0] + 2, high(o2, o3));
    }
    static KAVO_FFT_INLINE void storePointPairs(double* re, double* im, const std::uint32_t* at,
                                                P o0, P o1) {
        store(re + at[0], low(o0, o1));
        store(im + at[0], high(o0, o1));
    }
};

// Every point's (im, re)
KAVO_FFT_INLINE Vec2Lanes::P swapped(Vec2Lanes::P z) {
    return Vec2Lanes::reversed(z);
}
KAVO_FFT_INLINE Vec2Lanes::P timesI(Vec2Lanes::P d) {
    return swapped(d) * Vec2Lanes::V{-1.0, 1.0};
}
KAVO_FFT_INLINE Vec2Lanes::P conj(Vec2Lanes::P z) {
    return z * Vec2Lanes::V{1.0, -1.0};
}

#if defined(__AVX__)
struct Vec4Lanes {
    typedef double V __attribute__((vector_size(32)));
    static constexpr int width = 4;

    static KAVO_FFT_INLINE V splat(double v) { return V{v, v, v, v}; }
    static KAVO_FFT_INLINE V load(const double* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static KAVO_FFT_INLINE void store(double* p, V v) { std::memcpy(p, &v, sizeof v); }
    static KAVO_FFT_INLINE V reversed(V v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }
    // (r0, i0, r1, i1), (r2, i2, r3, i3) <-> (r0 .. r3), (i0 .. i3), through the halves
    // (r0, i0, r2, i2) and (r1, i1, r3, i3): one shuffle across the 16-byte halves and one
    // within them each way, rather than two across.
    static KAVO_FFT_INLINE Cx<V> loadComplex(const double* p) {
        const V a = load(p), b = load(p + 4);
        const V lo = __builtin_shufflevector(a, b, 0, 1, 4, 5);
        const V hi = __builtin_shufflevector(a, b, 2, 3, 6, 7);
        return {__builtin_shufflevector(lo, hi, 0, 4, 2, 6),
                __builtin_shufflevector(lo, hi, 1, 5, 3, 7)};
    }
    static KAVO_FFT_INLINE void storeComplex(double* p, Cx<V> z) {
        const V lo = __builtin_shufflevector(z.re, z.im, 0, 4, 2, 6);
        const V hi = __builtin_shufflevector(z.re, z.im, 1, 5, 3, 7);
        store(p, __builtin_shufflevector(lo, hi, 0, 1, 4, 5));
        store(p + 4, __builtin_shufflevector(lo, hi, 2, 3, 6, 7));
    }
    static KAVO_FFT_INLINE void storeComplexReversed(double* p, Cx<V> z) {
        const V lo = __builtin_shufflevector(z.re, z.im, 0, 4, 2, 6);  // (r0, i0, r2, i2)
        const V hi = __builtin_shufflevector(z.re, z.im, 1, 5, 3, 7);  // (r1, i1, r3, i3)
        store(p, __builtin_shufflevector(hi, lo, 2, 3, 6, 7));
        store(p + 4, __builtin_shufflevector(hi, lo, 0, 1, 4, 5));
    }

    using P = V;  // two points: (re, im, re, im)
    using G = V;
    static constexpr int points = 2;
    static KAVO_FFT_INLINE G splatPoints(double g) { return splat(g); }
    static KAVO_FFT_INLINE P loadPoints(const double* p) { return load(p); }
    static KAVO_FFT_INLINE void storePoints(double* p, P z) { store(p, z); }
    static KAVO_FFT_INLINE P loadPointsReversed(const double* p) {
        const V v = load(p);
        return __builtin_shufflevector(v, v, 2, 3, 0, 1);
    }
    static KAVO_FFT_INLINE void storePointsReversed(double* p, P z) {
        store(p, __builtin_shufflevector(z, z, 2, 3, 0, 1));
    }
    static KAVO_FFT_INLINE void storePointQuads(double* re, double* im, const std::uint32_t* at,
                                                P o0, P o1, P o2, P o3) {
        // u0: re of o0, o1 for point 0, then for point 1; u1 the same of im; u2, u3 of o2, o3
        const V u0 = __builtin_shufflevector(o0, o1, 0, 4, 2, 6);
        const V u1 = __builtin_shufflevector(o0, o1, 1, 5, 3, 7);
        const V u2 = __builtin_shufflevector(o2, o3, 0, 4, 2, 6);
        const V u3 = __builtin_shufflevector(o2, o3, 1, 5, 3, 7);
        store(re + at[0], __builtin_shufflevector(u0, u2, 0, 1, 4, 5));
        store(re + at[1], __builtin_shufflevector(u0, u2, 2, 3, 6, 7));
        store(im + at[0], __builtin_shufflevector(u1, u3, 0, 1, 4, 5));
        store(im + at[1], __builtin_shufflevector(u1, u3, 2, 3, 6, 7));
    }
    static KAVO_FFT_INLINE void storePointPairs(double* re, double* im, const std::uint32_t* at,
                                                P o0, P o1) {
        using Half = Vec2Lanes::V;
        const V u0 = __builtin_shufflevector(o0, o1, 0, 4, 2, 6);
        const V u1 = __builtin_shufflevector(o0, o1, 1, 5, 3, 7);
        const Half r0 = __builtin_shufflevector(u0, u0, 0, 1);
        const Half r1 = __builtin_shufflevector(u0, u0, 2, 3);
        const Half i0 = __builtin_shufflevector(u1, u1, 0, 1);
        const Half i1 = __builtin_shufflevector(u1, u1, 2, 3);
        std::memcpy(re + at[0], &r0, sizeof r0);
        std::memcpy(re + at[1], &r1, sizeof r1);
        std::memcpy(im + at[0], &i0, sizeof i0);
        std::memcpy(im + at[1], &i1, sizeof i1);
    }
};

KAVO_FFT_INLINE Vec4Lanes::P swapped(Vec4Lanes::P z) {
    return __builtin_shufflevector(z, z, 1, 0, 3, 2);
}
KAVO_FFT_INLINE Vec4Lanes::P timesI(Vec4Lanes::P d) {
    return swapped(d) * Vec4Lanes::V{-1.0, 1.0, -1.0, 1.0};
}
KAVO_FFT_INLINE Vec4Lanes::P conj(Vec4Lanes::P z) {
    return z * Vec4Lanes::V{1.0, -1.0, 1.0, -1.0};
}
#endif

// b + i*d, b - i*d and conj(a - b) on points
template <class P>
KAVO_FFT_INLINE P plusI(P b, P d) {
    return b + timesI(d);
}
template <class P>
KAVO_FFT_INLINE P minusI(P b, P d) {
    return b - timesI(d);
}
template <class P>
KAVO_FFT_INLINE P conjDifference(P a, P b) {
    return conj(a - b);
}

}  // namespace kavo::fft
