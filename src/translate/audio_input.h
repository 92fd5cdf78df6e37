#pragma once
// Where the input frames come from: an audio file read through libsndfile, or raw
// 16-bit little-endian stereo at 96000 frames/s on standard input ("-"). Frames come
// out as the capture side delivers them: left, right, 16-bit signed little-endian.
// Files that are not 96000 Hz stereo are refused; other sample formats are converted
// to 16 bits, rounded to the nearest value (halves to even) and limited.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <sys/stat.h>

#include "core/signal_format.h"

namespace kavo::translate {

inline constexpr int kRate = static_cast<int>(kSignalRate);
inline constexpr int kChannels = 2;

class AudioInput {
  public:
    virtual ~AudioInput() = default;
    // Fills whole frames of `bytes`; returns the frames read, 0 at the end.
    // Throws Failure.
    virtual std::size_t read(std::span<std::uint8_t> bytes) = 0;
    // The number of frames, when known beforehand.
    virtual std::optional<std::int64_t> frames() const = 0;
    // The libsndfile format of the input (raw 16-bit little-endian for "-").
    virtual int format() const = 0;
    // Once read to its end: the message for an input that held fewer frames than its
    // header gives ("in.wav: premature end of file: 9594 of 19200 frames"), if it did.
    virtual std::optional<std::string> shortfall() const { return std::nullopt; }
    // The input's identity on disk, for telling whether an output is the input.
    const struct stat& identity() const { return identity_; }

  protected:
    struct stat identity_ {};
};

// Opens `name`, or standard input for "-". Throws Failure.
std::unique_ptr<AudioInput> openInput(const std::string& name);

// The message for a file of the wrong rate or channel count, with a sox command that
// converts it.
std::string wrongShapeMessage(const std::string& name, int rate, int channels);

// 16-bit little-endian frames from a normalised sample (full scale 1.0): scaled by
// 32768, rounded to the nearest integer (halves to even), limited to -32768 .. 32767.
std::int16_t sampleFromNormalised(double value) noexcept;

}  // namespace kavo::translate
