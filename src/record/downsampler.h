#pragma once
// Downsampler: the recording's frames from the capture's 96000 Hz to the file's
// 16000 Hz, two channels, 16-bit, with libsamplerate (the program's one resampler).
//
// The converter is libsamplerate's fastest sinc: its pass band reaches 80 % of the new
// Nyquist frequency (6.4 kHz, well above a voice's 3 kHz) and its noise lies 97 dB
// down, the 16-bit file's own floor (96 dB); the medium sinc's 121 dB would be lost in
// the file, at 2.3 times the cost (bench/record: 5 ms against 12 ms of a core per second
// of audio here), which a Raspberry Pi beside the radio pays along with the translator.
// A linear converter would fold the capture's 8 to 48 kHz (the IF, the microphone's
// hiss) into the voice.
//
// The output is as long as the input (one output frame per six input frames, counting
// the end) and not delayed: libsamplerate starts it at the input's first frame.
//
// The constructor allocates (and throws RecordError when libsamplerate refuses); process
// and finish allocate nothing. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct SRC_STATE_tag;

namespace kavo::record {

class Downsampler {
  public:
    static constexpr std::int32_t kInputRate = 96000;
    static constexpr std::int32_t kOutputRate = 16000;
    static constexpr std::size_t kChannels = 2;
    // The most input frames one process call takes.
    static constexpr std::size_t kMostInput = 4096;

    Downsampler();
    ~Downsampler();
    Downsampler(const Downsampler&) = delete;
    Downsampler& operator=(const Downsampler&) = delete;

    // Takes `frames` (at most kMostInput) interleaved input frames, or as many frames of
    // silence where `input` is null; the output frames that are ready, interleaved, valid
    // until the next call.
    std::span<const std::int16_t> process(const std::int16_t* input, std::size_t frames) noexcept;
    // The end of the input: the output frames still held back.
    std::span<const std::int16_t> finish() noexcept;

  private:
    std::span<const std::int16_t> run(std::size_t frames, bool last) noexcept;

    struct StateDeleter {
        void operator()(SRC_STATE_tag* state) const noexcept;
    };
    std::unique_ptr<SRC_STATE_tag, StateDeleter> state_;
    std::vector<float> input_;
    std::vector<float> output_;
    std::vector<std::int16_t> samples_;
};

}  // namespace kavo::record
