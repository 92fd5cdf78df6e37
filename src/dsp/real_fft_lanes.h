#pragma once
// Lane types for the real FFT's kernel (real_fft_kernel.h). Each holds `width` doubles and
// offers the same operations, so that one template of every butterfly serves scalar and
// vector code alike:
//   ScalarLanes: one double; small passes, and the reference for the vector paths.
//   Vec2Lanes:   two doubles in a 16-byte vector: SSE2 on x86-64, ASIMD on aarch64.
//   Vec4Lanes:   four doubles in a 32-byte vector: AVX on x86-64, defined only where the
//                file is compiled for AVX (the AVX2 kernels).
// The vectors are the vector extensions GCC (12 and later) and Clang share: element-wise
// operators and __builtin_shufflevector; no intrinsics, no compiler-only builtins.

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

// b + i*d and b - i*d on complex lanes
template <class V>
KAVO_FFT_INLINE Cx<V> plusI(Cx<V> b, Cx<V> d) {
    return {b.re - d.im, b.im + d.re};
}
template <class V>
KAVO_FFT_INLINE Cx<V> minusI(Cx<V> b, Cx<V> d) {
    return {b.re + d.im, b.im - d.re};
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
    static KAVO_FFT_INLINE Cx<V> loadComplexReversed(const double* p) { return loadComplex(p); }
    static KAVO_FFT_INLINE void storeComplexReversed(double* p, Cx<V> z) { storeComplex(p, z); }
    // For every lane t: base[at[t] + j] = o_j[t], j = 0 .. 3 (or 0 .. 1); Reversed: lane t
    // goes to at[width-1-t] instead.
    template <bool Reversed = false>
    static KAVO_FFT_INLINE void storeQuads(double* base, const std::uint32_t* at, V o0, V o1, V o2,
                                           V o3) {
        double* p = base + at[0];
        p[0] = o0, p[1] = o1, p[2] = o2, p[3] = o3;
    }
    template <bool Reversed = false>
    static KAVO_FFT_INLINE void storePairs(double* base, const std::uint32_t* at, V o0, V o1) {
        double* p = base + at[0];
        p[0] = o0, p[1] = o1;
    }

    // Points: `points` whole complex values (re, im) side by side in one value P, as the
    // interleaved array holds them; + and - and timesI (or plusI, minusI) act on them.
    using P = Cx<double>;
    static constexpr int points = 1;
    static KAVO_FFT_INLINE P loadPoints(const double* p) { return loadComplex(p); }
    // For every point t: re[at[t] + j] and im[at[t] + j] = o_j's point t, j = 0 .. 3 (or 1).
    static KAVO_FFT_INLINE void storePointQuads(double* re, double* im, const std::uint32_t* at,
                                                P o0, P o1, P o2, P o3) {
        storeQuads(re, at, o0.re, o1.re, o2.re, o3.re);
        storeQuads(im, at, o0.im, o1.im, o2.im, o3.im);
    }
    static KAVO_FFT_INLINE void storePointPairs(double* re, double* im, const std::uint32_t* at,
                                                P o0, P o1) {
        storePairs(re, at, o0.re, o1.re);
        storePairs(im, at, o0.im, o1.im);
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
    static KAVO_FFT_INLINE Cx<V> loadComplexReversed(const double* p) {
        const V a = load(p), b = load(p + 2);
        return {low(b, a), high(b, a)};
    }
    static KAVO_FFT_INLINE void storeComplexReversed(double* p, Cx<V> z) {
        store(p, high(z.re, z.im));
        store(p + 2, low(z.re, z.im));
    }
    template <bool Reversed = false>
    static KAVO_FFT_INLINE void storeQuads(double* base, const std::uint32_t* at, V o0, V o1, V o2,
                                           V o3) {
        double* p0 = base + at[Reversed ? 1 : 0];
        double* p1 = base + at[Reversed ? 0 : 1];
        store(p0, low(o0, o1));
        store(p0 + 2, low(o2, o3));
        store(p1, high(o0, o1));
        store(p1 + 2, high(o2, o3));
    }
    template <bool Reversed = false>
    static KAVO_FFT_INLINE void storePairs(double* base, const std::uint32_t* at, V o0, V o1) {
        store(base + at[Reversed ? 1 : 0], low(o0, o1));
        store(base + at[Reversed ? 0 : 1], high(o0, o1));
    }

    using P = V;  // one point: (re, im)
    static constexpr int points = 1;
    static KAVO_FFT_INLINE P loadPoints(const double* p) { return load(p); }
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

// i*d of a point: (-im, re)
KAVO_FFT_INLINE Vec2Lanes::P timesI(Vec2Lanes::P d) {
    return Vec2Lanes::reversed(d) * Vec2Lanes::V{-1.0, 1.0};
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
    static KAVO_FFT_INLINE Cx<V> loadComplexReversed(const double* p) {
        const V a = load(p), b = load(p + 4);
        const V lo = __builtin_shufflevector(a, b, 4, 5, 0, 1);  // (r2, i2, r0, i0)
        const V hi = __builtin_shufflevector(a, b, 6, 7, 2, 3);  // (r3, i3, r1, i1)
        return {__builtin_shufflevector(hi, lo, 0, 4, 2, 6),
                __builtin_shufflevector(hi, lo, 1, 5, 3, 7)};
    }
    static KAVO_FFT_INLINE void storeComplexReversed(double* p, Cx<V> z) {
        const V lo = __builtin_shufflevector(z.re, z.im, 0, 4, 2, 6);  // (r0, i0, r2, i2)
        const V hi = __builtin_shufflevector(z.re, z.im, 1, 5, 3, 7);  // (r1, i1, r3, i3)
        store(p, __builtin_shufflevector(hi, lo, 2, 3, 6, 7));
        store(p + 4, __builtin_shufflevector(hi, lo, 0, 1, 4, 5));
    }
    template <bool Reversed = false>
    static KAVO_FFT_INLINE void storeQuads(double* base, const std::uint32_t* at, V o0, V o1, V o2,
                                           V o3) {
        // Transpose: row t of the result holds lane t of o0 .. o3.
        const V u0 = __builtin_shufflevector(o0, o1, 0, 4, 2, 6);
        const V u1 = __builtin_shufflevector(o0, o1, 1, 5, 3, 7);
        const V u2 = __builtin_shufflevector(o2, o3, 0, 4, 2, 6);
        const V u3 = __builtin_shufflevector(o2, o3, 1, 5, 3, 7);
        store(base + at[lane<Reversed>(0)], __builtin_shufflevector(u0, u2, 0, 1, 4, 5));
        store(base + at[lane<Reversed>(1)], __builtin_shufflevector(u1, u3, 0, 1, 4, 5));
        store(base + at[lane<Reversed>(2)], __builtin_shufflevector(u0, u2, 2, 3, 6, 7));
        store(base + at[lane<Reversed>(3)], __builtin_shufflevector(u1, u3, 2, 3, 6, 7));
    }
    template <bool Reversed = false>
    static KAVO_FFT_INLINE void storePairs(double* base, const std::uint32_t* at, V o0, V o1) {
        const V lo = __builtin_shufflevector(o0, o1, 0, 4, 1, 5);
        const V hi = __builtin_shufflevector(o0, o1, 2, 6, 3, 7);
        using Half = Vec2Lanes::V;
        const Half p0 = __builtin_shufflevector(lo, lo, 0, 1),
                   p1 = __builtin_shufflevector(lo, lo, 2, 3);
        const Half p2 = __builtin_shufflevector(hi, hi, 0, 1),
                   p3 = __builtin_shufflevector(hi, hi, 2, 3);
        std::memcpy(base + at[lane<Reversed>(0)], &p0, sizeof p0);
        std::memcpy(base + at[lane<Reversed>(1)], &p1, sizeof p1);
        std::memcpy(base + at[lane<Reversed>(2)], &p2, sizeof p2);
        std::memcpy(base + at[lane<Reversed>(3)], &p3, sizeof p3);
    }
    template <bool Reversed>
    static constexpr int lane(int t) {
        return Reversed ? width - 1 - t : t;
    }

    using P = V;  // two points: (re, im, re, im)
    static constexpr int points = 2;
    static KAVO_FFT_INLINE P loadPoints(const double* p) { return load(p); }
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
        const Half r0 = __builtin_shufflevector(u0, u0, 0, 1),
                   r1 = __builtin_shufflevector(u0, u0, 2, 3);
        const Half i0 = __builtin_shufflevector(u1, u1, 0, 1),
                   i1 = __builtin_shufflevector(u1, u1, 2, 3);
        std::memcpy(re + at[0], &r0, sizeof r0);
        std::memcpy(re + at[1], &r1, sizeof r1);
        std::memcpy(im + at[0], &i0, sizeof i0);
        std::memcpy(im + at[1], &i1, sizeof i1);
    }
};

KAVO_FFT_INLINE Vec4Lanes::P timesI(Vec4Lanes::P d) {
    return __builtin_shufflevector(d, d, 1, 0, 3, 2) * Vec4Lanes::V{-1.0, 1.0, -1.0, 1.0};
}
#endif

// b + i*d and b - i*d on points
template <class P>
KAVO_FFT_INLINE P plusI(P b, P d) {
    return b + timesI(d);
}
template <class P>
KAVO_FFT_INLINE P minusI(P b, P d) {
    return b - timesI(d);
}

}  // namespace kavo::fft
