/*
 * Converts 16-bit stereo to a sixth of its rate through buffers of fixed size. process turns the
 * samples into floats in input_, run feeds them to libsamplerate and collects in output_, and the
 * result is rounded into samples_, which the returned span points at. finish goes the same way
 * with no input and the end flag set. The converter keeps its filter state between calls, so
 * blocks must come in stream order.
 */
#include "record/downsampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "record/record_error.h"

namespace kavo::record {

namespace {

constexpr float kFullScale = 32768.0f;
constexpr double kRatio = static_cast<double>(Downsampler::kOutputRate) / Downsampler::kInputRate;
// Room for one call's output and for what the filter holds back at the end.
constexpr std::size_t kOutputFrames = Downsampler::kMostInput / 6 + 2048;

std::int16_t rounded(float sample) noexcept {
    // A sample of 1.0 scales to 32768, one more than 16 bits hold, so it is clamped to 32767
    // before the cast.
    const float scaled = std::nearbyint(sample * kFullScale);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

void Downsampler::StateDeleter::operator()(SRC_STATE_tag* state) const noexcept {
    src_delete(state);
}

Downsampler::Downsampler()
    : input_(kMostInput * kChannels, 0.0f),
      output_(kOutputFrames * kChannels, 0.0f),
      samples_(kOutputFrames * kChannels, 0) {
    int error = 0;
    state_.reset(src_new(SRC_SINC_FASTEST, static_cast<int>(kChannels), &error));
    if (!state_) throw RecordError(std::string("libsamplerate: ") + src_strerror(error));
}

Downsampler::~Downsampler() = default;

std::span<const std::int16_t> Downsampler::process(const std::int16_t* input,
                                                   std::size_t frames) noexcept {
    // input_ has room for kMostInput frames; a longer run is cut to that.
    frames = std::min(frames, kMostInput);
    const std::size_t count = frames * kChannels;
    if (input)
        std::transform(input, input + count, input_.begin(),
                       [](std::int16_t s) { return static_cast<float>(s) / kFullScale; });
    else
        std::fill_n(input_.begin(), count, 0.0f);
    return run(frames, false);
}

std::span<const std::int16_t> Downsampler::finish() noexcept {
    return run(0, true);
}

std::span<const std::int16_t> Downsampler::run(std::size_t frames, bool last) noexcept {
    std::size_t used = 0;
    std::size_t made = 0;
    // libsamplerate takes as much input as its output has room for; at the end it gives
    // what it holds back over several calls.
    while (made < kOutputFrames) {
        SRC_DATA data{};
        data.data_in = input_.data() + used * kChannels;
        data.input_frames = static_cast<long>(frames - used);
        data.data_out = output_.data() + made * kChannels;
        data.output_frames = static_cast<long>(kOutputFrames - made);
        data.src_ratio = kRatio;
        data.end_of_input = last ? 1 : 0;
        // An error ends the loop, and what was made up to then is still returned.
        if (src_process(state_.get(), &data) != 0) break;
        used += static_cast<std::size_t>(data.input_frames_used);
        made += static_cast<std::size_t>(data.output_frames_gen);
        // No progress either way: the converter wants more input or, at the end, has given
        // everything.
        if (data.output_frames_gen == 0 && data.input_frames_used == 0) break;
    }
    std::transform(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(made * kChannels),
                   samples_.begin(), rounded);
    return {samples_.data(), made * kChannels};
}

}  // namespace kavo::record
