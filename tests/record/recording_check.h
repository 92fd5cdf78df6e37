#pragma once
// What the recording tests hand a recorder and what they read back: voice frames made
// of tones, a recording read with libsndfile, and the measures taken on it.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <vector>

namespace kavo::record::test {

inline constexpr int kInputRate = 96000;
inline constexpr int kFileRate = 16000;

// A tone from frame `from` up to `to` (at 96000 Hz), silence elsewhere.
struct Tone {
    double hz = 0;
    double amplitude = 0;
    std::size_t from = 0;
    std::size_t to = 0;

    std::int16_t at(std::size_t frame) const {
        if (frame < from || frame >= to) return 0;
        const double t = static_cast<double>(frame - from) / kInputRate;
        return static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * t)));
    }
};

// Frames `first` .. first + count - 1 of a received voice and an own voice, interleaved.
inline std::vector<std::int16_t> voiceFrames(std::size_t first, std::size_t count,
                                             const Tone& received, const Tone& own) {
    std::vector<std::int16_t> frames(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        frames[2 * i] = received.at(first + i);
        frames[2 * i + 1] = own.at(first + i);
    }
    return frames;
}

// A recording as libsndfile reads it: what it reports and every frame it gives.
struct Recording {
    bool opened = false;
    SF_INFO info{};
    std::vector<std::int16_t> left, right;

    std::size_t frames() const { return left.size(); }
    double seconds() const { return static_cast<double>(left.size()) / info.samplerate; }
};

inline Recording readRecording(const std::filesystem::path& file) {
    Recording r;
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &r.info);
    if (!in) return r;
    r.opened = true;
    std::vector<std::int16_t> block(4096 * static_cast<std::size_t>(std::max(r.info.channels, 1)));
    for (;;) {
        const sf_count_t n = sf_readf_short(in, block.data(), 4096);
        if (n <= 0) break;
        for (sf_count_t i = 0; i < n; ++i) {
            r.left.push_back(block[static_cast<std::size_t>(i * r.info.channels)]);
            r.right.push_back(
                block[static_cast<std::size_t>(i * r.info.channels + (r.info.channels > 1))]);
        }
    }
    sf_close(in);
    return r;
}

// The file's sample of a moment in seconds.
inline std::size_t fileSample(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * kFileRate));
}

// The amplitude of `hz` in samples [from, to) at 16000 Hz (Goertzel, 2 |X| / n).
inline double toneAmplitude(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to,
                            double hz) {
    const double w = 2 * std::numbers::pi * hz / kFileRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    to = std::min(to, s.size());
    for (std::size_t i = from; i < to; ++i) {
        const double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = static_cast<double>(to > from ? to - from : 1);
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / n;
}

// The largest magnitude in samples [from, to).
inline int peakIn(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int most = 0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i)
        most = std::max(most, std::abs(static_cast<int>(s[i])));
    return most;
}

// The first and the last sample of at least `level` in magnitude among samples
// [from, to), in seconds; -1 when none is.
inline double firstAbove(const std::vector<std::int16_t>& s, int level, std::size_t from = 0,
                         std::size_t to = SIZE_MAX) {
    for (std::size_t i = from; i < std::min(to, s.size()); ++i)
        if (std::abs(static_cast<int>(s[i])) >= level) return static_cast<double>(i) / kFileRate;
    return -1;
}
inline double lastAbove(const std::vector<std::int16_t>& s, int level, std::size_t from = 0,
                        std::size_t to = SIZE_MAX) {
    for (std::size_t i = std::min(to, s.size()); i-- > from;)
        if (std::abs(static_cast<int>(s[i])) >= level) return static_cast<double>(i) / kFileRate;
    return -1;
}

}  // namespace kavo::record::test
