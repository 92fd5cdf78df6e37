#pragma once
// Frames as the capture side and the playback side carry them: left, right, each a
// 16-bit signed little-endian sample; conversion to and from host-order samples.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <sndfile.h>

namespace kavo::translate {

inline constexpr std::size_t kFrameBytes = 4;
// The libsndfile format of raw frames.
inline constexpr int kRawFormat = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;

inline void toLittleEndian(std::span<const std::int16_t> samples, std::uint8_t* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        if (!samples.empty()) std::memcpy(bytes, samples.data(), samples.size_bytes());
    } else {
        for (std::int16_t s : samples) {
            const auto u = static_cast<std::uint16_t>(s);
            *bytes++ = static_cast<std::uint8_t>(u & 0xFF);
            *bytes++ = static_cast<std::uint8_t>(u >> 8);
        }
    }
}

inline void fromLittleEndian(const std::uint8_t* bytes, std::span<std::int16_t> samples) {
    if constexpr (std::endian::native == std::endian::little) {
        if (!samples.empty()) std::memcpy(samples.data(), bytes, samples.size_bytes());
    } else {
        for (std::int16_t& s : samples) {
            s = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
            bytes += 2;
        }
    }
}

}  // namespace kavo::translate
