#pragma once
// Where the output frames go: an audio file written through libsndfile in the type
// its name's extension gives, or raw 16-bit little-endian stereo on standard output.
// Frames come in as the playback side fills them: left, right, 16-bit signed
// little-endian, 96000 frames/s.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kavo::translate {

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Writes whole frames. Throws Failure.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // Completes the file (headers, buffered data). Throws Failure.
    virtual void close() = 0;
};

// The libsndfile format for an output named `name`: the type its extension names,
// 16-bit where the type has 16-bit samples; without an extension the type of the
// input (`inputFormat`). None when the extension names no type libsndfile writes.
std::optional<int> outputFormat(const std::string& name, int inputFormat);
// The extensions outputFormat knows, for messages: "wav, flac, ...".
std::string outputExtensions();

// Writes to `fd` (not closed here): raw frames for "-", otherwise a file of
// `format`. `name` is for messages. Throws Failure.
std::unique_ptr<AudioOutput> openOutput(int fd, const std::string& name, int format);

}  // namespace kavo::translate
