#pragma once
// Audio as the sound layer hands it over: 16-bit samples, signed, little-endian,
// left then right in each frame.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavo::test {

// Appends `sample` as its two bytes.
inline void appendSample(std::vector<std::uint8_t>& bytes, std::int16_t sample) {
    const auto u = static_cast<std::uint16_t>(sample);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
}

// The bytes of interleaved `samples`.
inline std::vector<std::uint8_t> sampleBytes(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (const std::int16_t s : samples) appendSample(bytes, s);
    return bytes;
}

// `count` frames of `left` and `right`.
inline std::vector<std::uint8_t> sameFrames(std::int16_t left, std::int16_t right, int count) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        appendSample(bytes, left);
        appendSample(bytes, right);
    }
    return bytes;
}

// The samples of `bytes`; an odd last byte is left out.
inline std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples;
    samples.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        samples.push_back(
            static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8))));
    return samples;
}

}  // namespace kavo::test
