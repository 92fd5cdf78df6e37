#pragma once
// A direct computation of what the overlapped translator is said to do, for one path:
// frames of 2048 input samples every hop, weighted by the stated analysis window; a DFT
// by its definition on the bins the move takes; each moved bin weighted by the band's
// edges and turned by the hop's phase; a direct inverse on the moved bins; the
// synthesis window; the overlap-add. Slow and plain, for comparisons.

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/bin_moves.h"
#include "dsp/clean_moves.h"
#include "dsp/overlap_channel.h"

namespace kavo::test::model {

inline constexpr int kN = 2048;
inline constexpr double kPi = std::numbers::pi;
using Complex = std::complex<double>;

// exp(2 pi i j / 2048) for j = 0 .. 2047: the roots of unity of the definition.
inline Complex root(long j) {
    static const std::vector<Complex> table = [] {
        std::vector<Complex> t(kN);
        for (int k = 0; k < kN; ++k)
            t[static_cast<std::size_t>(k)] = std::polar(1.0, 2 * kPi * k / kN);
        return t;
    }();
    return table[static_cast<std::size_t>(((j % kN) + kN) % kN)];
}

// Half amplitude at bins 6 and 64, raised-cosine edges four bins wide.
inline double bandWeight(int k) {
    const auto edge = [](double d) {
        return d <= -2 ? 0.0 : d >= 2 ? 1.0 : 0.5 + 0.5 * std::sin(kPi * d / 4);
    };
    return edge(k - 6) * edge(64 - k);
}

struct ModelShape {
    OverlapShape shape;
    double analysis(int n) const {
        const double hann = 0.5 - 0.5 * std::cos(2 * kPi * n / kN);
        return shape.window == OverlapWindow::Hann ? hann : std::sqrt(hann);
    }
    // Hann at hop 512: four frames overlap, their squared windows sum to 1.5; square-root
    // Hann at hop 1024: two frames, summing to 1.
    double synthesis(int n) const {
        return shape.window == OverlapWindow::Hann ? analysis(n) / 1.5 : analysis(n);
    }
};

// The direct computation for one path: `modes[t]` is the mode of frame t. Output
// sample j answers input sample j - (2048 - hop), with silence before the input.
inline std::vector<double> overlappedModel(const ModelShape& s, const std::vector<double>& input,
                                           const std::vector<int>& modes, TranslatorPath path) {
    const int hop = s.shape.hop, delay = kN - hop;
    const int frames = static_cast<int>(modes.size());
    std::vector<double> out(static_cast<std::size_t>(frames * hop + delay), 0.0);
    const auto in = [&](int i) {
        return i >= 0 && i < static_cast<int>(input.size()) ? input[static_cast<std::size_t>(i)]
                                                            : 0.0;
    };
    for (int t = 0; t < frames; ++t) {
        const int start = t * hop - delay;  // the frame's first input sample
        const int mode = modes[static_cast<std::size_t>(t)];
        const int m = carrierOffset(mode) / 2;
        const bool lower = m != 0 && mode % 2 == 1;
        if (path == TranslatorPath::Transmit && m == 0) {
            // Nothing moved or cut: the frame passes whole.
            for (int n = 0; n < kN; ++n)
                out[static_cast<std::size_t>(start + delay + n)] +=
                    in(start + n) * s.analysis(n) * s.synthesis(n);
            continue;
        }
        std::vector<double> frame(kN);
        for (int n = 0; n < kN; ++n)
            frame[static_cast<std::size_t>(n)] = in(start + n) * s.analysis(n);
        std::vector<Complex> moved(kN / 2, 0.0);
        for (int band = 5; band <= 65; ++band) {
            const int source = path == TranslatorPath::Transmit ? band
                               : lower                          ? m - band
                                                                : band + m;
            const int destination = path == TranslatorPath::Receive ? band
                                    : lower                         ? m - band
                                                                    : band + m;
            Complex f = 0;
            for (int n = 0; n < kN; ++n)
                f += in(start + n) * s.analysis(n) * root(static_cast<long>(n) * source);
            if (lower) f = std::conj(f);
            // A move of D bins turns by -2 pi D t hop / 2048: D = destination - source,
            // or destination + source for the mirror.
            const int d = lower ? destination + source : destination - source;
            moved[static_cast<std::size_t>(destination)] =
                bandWeight(band) * f * root(-static_cast<long>(d) * t * hop);
        }
        // s(n) = (1/N) sum over the moved bins of 2 Re(X(k) exp(-2 pi i n k / N)).
        std::vector<int> bins;
        for (int k = 1; k < kN / 2; ++k)
            if (moved[static_cast<std::size_t>(k)] != 0.0) bins.push_back(k);
        for (int n = 0; n < kN; ++n) {
            double y = 0;
            for (const int k : bins)
                y += 2 *
                     (moved[static_cast<std::size_t>(k)] * root(-static_cast<long>(n) * k)).real();
            out[static_cast<std::size_t>(start + delay + n)] += y / kN * s.synthesis(n);
        }
    }
    out.resize(static_cast<std::size_t>(frames * hop));  // the finished samples
    return out;
}

}  // namespace kavo::test::model

namespace kavo::test {
using model::ModelShape;
using model::overlappedModel;
}  // namespace kavo::test
