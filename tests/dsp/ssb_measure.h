#pragma once
// What the translators' figures are measured on and how.
//
// A voice-like signal: the harmonics of a fundamental that glides between about 95 and
// 205 Hz, falling 6 dB per octave with two formant humps (700 Hz, 1800 Hz), up to
// 20 kHz, in syllables four times a second; peak -6 dBFS, on 16-bit steps. For the
// receive path the same kind of voice is made as a single sideband around a carrier:
// every harmonic up to 3100 Hz at carrier + f (upper) or carrier - f (lower).
//
// A translation: one path of a translator component driven through its points, buffer
// by buffer, its output read from the ring; or one overlapped channel on its own (what
// the overlapped component runs for each path); either with the delay taken out so that
// output frame k answers input frame k.
//
// Levels: a power spectrum (Blackman-Harris window, 8192 frames) summed over bands; a
// tone's residual: what is left after the least-squares fit of one tone of the
// expected frequency.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "dsp/bin_moves.h"
#include "dsp/clean_moves.h"
#include "dsp/overlap_channel.h"
#include "dsp/real_fft.h"
#include "processor_harness.h"

namespace kavo::test {

inline constexpr double kRate = 96000.0;
inline constexpr double kBinHz = kRate / 2048;
inline constexpr std::int32_t kSpectrumLength = 32768;
inline constexpr std::size_t kSettle = 2048;  // frames skipped before measuring
inline constexpr std::size_t kTail = 2048;    // and after, where the input's end shows

struct VoiceShape {
    unsigned seed = 1;       // varies the glide and the syllables
    double carrierHz = 0.0;  // 0: the voice itself
    int sideband = +1;       // +1 upper, -1 lower
    double topHz = 20000.0;  // harmonics fade out over the 200 Hz below this
};

// The voice as the sum of a * exp(i phase) over its harmonics: its imaginary part is
// the voice, and turning it by the carrier's phase puts it around the carrier as a
// single sideband. Made once per seed and top, for `frames` frames or more.
inline const std::vector<std::complex<double>>& analyticVoice(std::size_t frames, unsigned seed,
                                                              double topHz) {
    static std::map<std::pair<unsigned, double>, std::vector<std::complex<double>>> made;
    auto& z = made[{seed, topHz}];
    if (z.size() >= frames) return z;
    constexpr int kHarmonics = 200;
    const double pi = std::numbers::pi;
    const double offset = seed * 1.7;
    // Each harmonic as a unit phasor, turned every frame by the fundamental's turn to the
    // power of its number (and made unit again now and then).
    std::vector<std::complex<double>> phasor(kHarmonics + 1);
    for (int h = 1; h <= kHarmonics; ++h)
        phasor[static_cast<std::size_t>(h)] = std::polar(1.0, 0.37 * h * seed);
    z.assign(frames, 0.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f0 =
            150 + 40 * std::sin(2 * pi * 1.3 * t + offset) + 15 * std::sin(2 * pi * 3.1 * t);
        const double syllable = std::sin(pi * 4 * t + offset);
        const double envelope = 0.3 + 0.7 * syllable * syllable;
        const std::complex<double> turn = std::polar(1.0, 2 * pi * f0 / kRate);
        std::complex<double> harmonicTurn = 1.0;
        std::complex<double> s = 0;
        for (int h = 1; h <= kHarmonics; ++h) {
            const double f = f0 * h;
            if (f >= topHz) break;
            double a = 1.0 / h;
            if (f < 4000) {  // the formants' humps; nothing of them is left above
                const double low = (f - 700) / 300, high = (f - 1800) / 400;
                a *= 1 + 2 * std::exp(-low * low) + 1.5 * std::exp(-high * high);
            }
            if (f > topHz - 200) a *= 0.5 + 0.5 * std::cos(pi * (f - topHz + 200) / 200);
            harmonicTurn *= turn;
            auto& p = phasor[static_cast<std::size_t>(h)];
            p *= harmonicTurn;
            if (i % 4096 == 0) p /= std::abs(p);
            s += a * p;
        }
        z[i] = envelope * s;
    }
    return z;
}

// `frames` samples of a voice, 16-bit values with a peak of `peak`.
inline std::vector<double> voiceLike(std::size_t frames, VoiceShape shape, double peak = 16384.0) {
    const auto& z = analyticVoice(frames, shape.seed, shape.topHz);
    // The carrier's phase, exact at every 1024th frame and turned step by step between.
    const double w = 2 * std::numbers::pi * shape.carrierHz / kRate;
    const std::complex<double> step = std::polar(1.0, w);
    std::complex<double> turn = 1.0;
    std::vector<double> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        turn = i % 1024 == 0 ? std::polar(1.0, w * static_cast<double>(i)) : turn * step;
        const std::complex<double> v = shape.sideband > 0 ? z[i] : std::conj(z[i]);
        x[i] = (v * turn).imag();
    }
    double most = 0;
    for (double v : x) most = std::max(most, std::abs(v));
    for (double& v : x) v = std::round(v / most * peak);
    return x;
}

// A steady tone of `hz` on 16-bit steps.
inline std::vector<double> steadyTone(std::size_t frames, double hz, double amplitude = 8000.0) {
    // The phase exact at every 1024th frame and turned step by step between.
    const double w = 2 * std::numbers::pi * hz / kRate;
    const std::complex<double> step = std::polar(1.0, w);
    std::complex<double> turn = 1.0;
    std::vector<double> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        turn = i % 1024 == 0 ? std::polar(1.0, w * static_cast<double>(i) + 0.3) : turn * step;
        x[i] = std::round(amplitude * turn.real());
    }
    return x;
}

// The carrier of mode 0 .. 9 in Hz.
inline double carrierHz(int mode) {
    return carrierOffset(mode) / 2 * kBinHz;
}

// The delay the component adds (its output for input frame k is in ring entry
// k + delay + 1).
template <class Processor>
constexpr std::int32_t componentDelay() {
    if constexpr (requires { Processor::kDelay; })
        return Processor::kDelay;
    else
        return 0;
}

// One path of a component: the input on its channel (left for transmit, right for
// receive), silence on the other, the output of that path with the delay taken out.
template <class Processor>
std::vector<double> translate(const std::vector<double>& input, TranslatorPath path, int mode) {
    constexpr std::size_t kBuffer = 2048;  // within a quarter of the ring
    constexpr auto delay = static_cast<std::size_t>(componentDelay<Processor>());
    ComponentHarness<Processor> h;
    h.txMode.set(path == TranslatorPath::Transmit ? mode : 7);
    h.rxMode.set(path == TranslatorPath::Receive ? mode : 7);
    h.reset();
    const std::size_t total = (input.size() + delay + kBuffer - 1) / kBuffer * kBuffer;
    std::vector<double> out;
    out.reserve(total);
    const std::vector<double> silence(kBuffer, 0.0);
    for (std::size_t at = 0; at < total; at += kBuffer) {
        std::vector<double> part(kBuffer, 0.0);
        for (std::size_t j = 0; j < kBuffer && at + j < input.size(); ++j) part[j] = input[at + j];
        const std::int32_t before = h.p.ringWrite();
        h.buffer(path == TranslatorPath::Transmit ? framesOf(part, silence)
                                                  : framesOf(silence, part));
        for (std::int32_t j = 0; j < static_cast<std::int32_t>(kBuffer); ++j)
            out.push_back(path == TranslatorPath::Transmit ? h.p.txRing(before + 1 + j)
                                                           : h.p.rxRing(before + 1 + j));
    }
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(delay));
    out.resize(input.size());
    return out;
}

// One overlapped channel of `shape`, hop by hop, the delay taken out.
inline std::vector<double> translateChannel(OverlapShape shape, const std::vector<double>& input,
                                            TranslatorPath path, int mode) {
    OverlapChannel channel(shape);
    const auto hop = static_cast<std::size_t>(channel.hop());
    const auto delay = static_cast<std::size_t>(channel.delay());
    const std::size_t total = (input.size() + delay + hop - 1) / hop * hop;
    std::vector<double> padded = input, out(total);
    padded.resize(total, 0.0);
    for (std::size_t at = 0; at < total; at += hop)
        channel.step(padded.data() + at, out.data() + at, path, mode);
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(delay));
    out.resize(input.size());
    return out;
}

// Power per bin of kSpectrumLength frames from `first` (Blackman-Harris window).
inline std::vector<double> powerSpectrum(const std::vector<double>& y, std::size_t first) {
    static const std::vector<double> window = [] {
        std::vector<double> w(kSpectrumLength);
        for (std::int32_t n = 0; n < kSpectrumLength; ++n) {
            const double x = 2 * std::numbers::pi * n / kSpectrumLength;
            w[static_cast<std::size_t>(n)] = 0.35875 - 0.48829 * std::cos(x) +
                                             0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        }
        return w;
    }();
    std::vector<double> f(kSpectrumLength);
    for (std::size_t n = 0; n < f.size(); ++n) f[n] = y[first + n] * window[n];
    RealFft(f.data(), kSpectrumLength, 0);
    std::vector<double> p(kSpectrumLength / 2 + 1);
    p[0] = f[0] * f[0];
    p[kSpectrumLength / 2] = f[1] * f[1];
    for (std::int32_t k = 1; k < kSpectrumLength / 2; ++k)
        p[static_cast<std::size_t>(k)] = f[2 * k] * f[2 * k] + f[2 * k + 1] * f[2 * k + 1];
    return p;
}

// The power of the bins from `lowHz` up to below `highHz`.
inline double bandPower(const std::vector<double>& p, double lowHz, double highHz) {
    double sum = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const double hz = static_cast<double>(k) * kRate / kSpectrumLength;
        if (hz >= lowHz && hz < highHz) sum += p[k];
    }
    return sum;
}

inline double decibels(double ratio) {
    return 10 * std::log10(std::max(ratio, 1e-30));
}

struct ToneFit {
    double amplitude;  // of the fitted tone
    double residual;   // what is left beside it, in dB below the tone
};

// The tone of `hz` that best fits `count` frames of y from `first`, and the rest.
inline ToneFit fitTone(const std::vector<double>& y, std::size_t first, std::size_t count,
                       double hz) {
    // cos and sin of w * i from `first`, exact at every 1024th frame and rotated between.
    const double w = 2 * std::numbers::pi * hz / kRate;
    std::vector<double> c(count), s(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 1024 == 0) {
            c[i] = std::cos(w * static_cast<double>(first + i));
            s[i] = std::sin(w * static_cast<double>(first + i));
        } else {
            c[i] = c[i - 1] * std::cos(w) - s[i - 1] * std::sin(w);
            s[i] = s[i - 1] * std::cos(w) + c[i - 1] * std::sin(w);
        }
    }
    double cc = 0, cs = 0, ss = 0, yc = 0, ys = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = y[first + i];
        cc += c[i] * c[i], ss += s[i] * s[i], cs += c[i] * s[i], yc += v * c[i], ys += v * s[i];
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    double rest = 0, tone = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double fit = a * c[i] + b * s[i];
        rest += (y[first + i] - fit) * (y[first + i] - fit);
        tone += fit * fit;
    }
    return {std::hypot(a, b), decibels(rest / tone)};
}

}  // namespace kavo::test
