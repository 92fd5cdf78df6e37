#pragma once
// What the tests measure of a steady tone that went through a resampler or a whole
// program: its spurs (the strongest other line of a windowed spectrum, in dB below the
// tone), and its seams (5 ms windows whose residue, after the best-fitting sine at the
// tone's frequency there is taken away, stands high against the tone).
//
// Samples are interleaved stereo at 96000 frames per second; `channel` picks one.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/real_fft.h"

namespace kavo::test {

inline constexpr double kResidueRate = 96000.0;
inline constexpr std::size_t kSeamWindow = 480;  // 5 ms

struct Spurs {
    double toneHz = 0;   // where the strongest line is
    double worstDb = 0;  // the strongest other line against it
};

// The spurs of `frames` frames (a power of two) from `first`, under a Kaiser window
// (beta 20: its sidelobes lie more than 150 dB down, its main lobe within 8 bins).
inline Spurs spursOf(const std::vector<std::int16_t>& samples, int channel, std::size_t first,
                     std::size_t frames) {
    const auto besselI0 = [](double x) {
        double sum = 1, term = 1;
        for (int k = 1; k < 80; ++k) {
            term *= (x / (2 * k)) * (x / (2 * k));
            sum += term;
        }
        return sum;
    };
    constexpr double kBeta = 20;
    const double norm = besselI0(kBeta);
    std::vector<double> data(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double r = 2.0 * static_cast<double>(i) / static_cast<double>(frames - 1) - 1.0;
        data[i] = samples[(first + i) * 2 + static_cast<std::size_t>(channel)] *
                  besselI0(kBeta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
    }
    RealFftPlan plan(static_cast<std::int32_t>(frames));
    plan.forward(data.data());
    const std::size_t bins = frames / 2;
    std::vector<double> power(bins);
    power[0] = data[0] * data[0];
    for (std::size_t k = 1; k < bins; ++k)
        power[k] = data[2 * k] * data[2 * k] + data[2 * k + 1] * data[2 * k + 1];
    const std::size_t peak =
        static_cast<std::size_t>(std::max_element(power.begin(), power.end()) - power.begin());
    double worst = 0;
    for (std::size_t k = 1; k < bins; ++k)
        if (k + 14 < peak || k > peak + 14) worst = std::max(worst, power[k]);
    return {static_cast<double>(peak) * kResidueRate / static_cast<double>(frames),
            10 * std::log10(std::max(worst, 1e-30) / power[peak])};
}

// The best-fitting sine of `hz` over `count` frames from `first`: its amplitude and
// phase, and what is left, as powers summed over the frames.
struct SineFit {
    double amplitude = 0;
    double phase = 0;
    double fitted = 0;
    double left = 0;
    double residueDb() const { return 10 * std::log10(std::max(left, 1e-12) / fitted); }
};

inline SineFit fitSine(const std::vector<std::int16_t>& samples, int channel, std::size_t first,
                       std::size_t count, double hz) {
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0, yy = 0;
    const double step = 2 * std::numbers::pi * hz / kResidueRate;
    for (std::size_t i = 0; i < count; ++i) {
        // Angles from the window's start keep their precision on long recordings.
        const double angle = step * static_cast<double>(i);
        const double c = std::cos(angle), s = std::sin(angle);
        const double y = samples[(first + i) * 2 + static_cast<std::size_t>(channel)];
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y * c;
        ys += y * s;
        yy += y * y;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    SineFit fit;
    fit.fitted = std::max(a * yc + b * ys, 1e-12);
    fit.left = std::max(yy - fit.fitted, 0.0);
    fit.amplitude = std::hypot(a, b);
    fit.phase = std::atan2(-b, a);
    return fit;
}

// The tone's frequency in every 5 ms window from `first` on, measured from how its phase
// at `nominalHz` moves over the `span` windows either side: it follows a rate that
// changes slowly but not a seam.
inline std::vector<double> localFrequencies(const std::vector<std::int16_t>& samples, int channel,
                                            std::size_t first, std::size_t windows,
                                            double nominalHz, std::size_t span = 4) {
    std::vector<double> phase(windows);
    for (std::size_t k = 0; k < windows; ++k) {
        const std::size_t start = first + k * kSeamWindow;
        // The phase at the window's start: it moves by the tone's true frequency.
        phase[k] = fitSine(samples, channel, start, kSeamWindow, nominalHz).phase;
        if (k > 0) {
            // Unwrapped against the phase the nominal frequency predicts.
            const double predicted = phase[k - 1] + 2 * std::numbers::pi * nominalHz *
                                                        static_cast<double>(kSeamWindow) /
                                                        kResidueRate;
            phase[k] -=
                2 * std::numbers::pi * std::round((phase[k] - predicted) / (2 * std::numbers::pi));
        }
    }
    std::vector<double> hz(windows, nominalHz);
    for (std::size_t k = 0; k < windows; ++k) {
        const std::size_t lo = k >= span ? k - span : 0, hi = std::min(windows - 1, k + span);
        if (hi > lo)
            hz[k] = (phase[hi] - phase[lo]) / (2 * std::numbers::pi) * kResidueRate /
                    static_cast<double>((hi - lo) * kSeamWindow);
    }
    return hz;
}

// The residue of every 5 ms window from `first` on, in dB of the tone there.
inline std::vector<double> windowResidues(const std::vector<std::int16_t>& samples, int channel,
                                          std::size_t first, std::size_t windows,
                                          double nominalHz) {
    const std::vector<double> hz = localFrequencies(samples, channel, first, windows, nominalHz);
    std::vector<double> residue(windows);
    for (std::size_t k = 0; k < windows; ++k)
        residue[k] =
            fitSine(samples, channel, first + k * kSeamWindow, kSeamWindow, hz[k]).residueDb();
    return residue;
}

}  // namespace kavo::test
