#pragma once
// Test tones and what the tests measure of a signal: the tones sit on the bins of the
// processor's 2048-frame blocks at 96000 frames per second; a level is a peak, the
// power of one frequency (Goertzel), or the amplitude per bin of one block (the
// program's own FFT, which a test that uses it links: kavo_dsp).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "dsp/real_fft.h"

namespace kavo::test {

inline constexpr int kToneRate = 96000;
inline constexpr int kToneBlock = 2048;

// The angle of a tone of `bin` cycles per block at frame `frame`, reduced to one
// cycle first so that long tones stay exact.
inline double binAngle(std::int64_t bin, std::int64_t frame) {
    return 2.0 * std::numbers::pi * static_cast<double>((frame * bin) % kToneBlock) / kToneBlock;
}

// Interleaved stereo: a cosine of `leftBin` on the left and one of `rightBin` on the
// right, both of `amplitude` and starting at `phase`; a bin of 0 gives silence.
inline std::vector<std::int16_t> twoTones(int leftBin, int rightBin, double amplitude, int frames,
                                          double phase = 0.0) {
    std::vector<std::int16_t> s;
    s.reserve(static_cast<std::size_t>(frames) * 2);
    for (int j = 0; j < frames; ++j)
        for (const int bin : {leftBin, rightBin})
            s.push_back(bin == 0 ? std::int16_t{0}
                                 : static_cast<std::int16_t>(std::lround(
                                       amplitude * std::cos(binAngle(bin, j) + phase))));
    return s;
}

// The largest magnitude of every `stride`-th sample from `first`.
inline int peak(const std::vector<std::int16_t>& samples, std::size_t first = 0,
                std::size_t stride = 1) {
    int most = 0;
    for (std::size_t i = first; i < samples.size(); i += stride)
        most = std::max(most, std::abs(static_cast<int>(samples[i])));
    return most;
}

// The power of `hz` in `count` samples (all when 0) taken every `stride`-th from
// `first` (Goertzel): |X|^2 / n^2, so that a tone of amplitude A gives A^2 / 4.
inline double tonePower(const std::vector<std::int16_t>& samples, std::size_t first,
                        std::size_t stride, double hz, std::size_t count = 0) {
    const double w = 2 * std::numbers::pi * hz / kToneRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    std::size_t n = 0;
    for (std::size_t i = first; i < samples.size() && (count == 0 || n < count); i += stride, ++n) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return n == 0 ? 0.0 : (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / static_cast<double>(n * n);
}

// The amplitude of every bin 0..1023 of the block of 2048 frames from `startFrame`
// of one channel of interleaved stereo, in sample units.
inline std::vector<double> binAmplitudes(const std::vector<std::int16_t>& samples, int channel,
                                         int startFrame) {
    std::vector<double> block(kToneBlock);
    for (int j = 0; j < kToneBlock; ++j)
        block[static_cast<std::size_t>(j)] =
            samples[static_cast<std::size_t>((startFrame + j) * 2 + channel)];
    RealFft(block.data(), kToneBlock, 0);
    std::vector<double> amplitude(kToneBlock / 2);
    amplitude[0] = std::abs(block[0]) / kToneBlock;
    for (std::size_t k = 1; k < amplitude.size(); ++k)
        amplitude[k] = std::hypot(block[2 * k], block[2 * k + 1]) * 2.0 / kToneBlock;
    return amplitude;
}

}  // namespace kavo::test
