/*
 * Answers one write request in up to three stages: silence the settle asks for, program frames
 * read and thrown away, then the program's output, read straight or pulled through the resampler.
 * Both ways end in one reader, which reports what it read to the settle. The resampler is given a
 * plain pointer to its channel, so the channel must outlive it and stay where it is.
 */
#include "platform/sound/pulse/pulse_playback_write.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace kavo::sound {

namespace {

// Reads `length` bytes of the program's output through the fill callback and tells the
// settle the frames read; returns the bytes it gave.
std::size_t readProgramOutput(const PulseChannel& channel, std::uint8_t* out, std::size_t length) {
    const ChannelDescription& d = channel.description;
    // A callback that claims more than it was asked for is held to `length`, so the counts built
    // on this never pass the buffer.
    const std::size_t given = std::min<std::size_t>(
        d.fill(d.handle, out, static_cast<std::uint32_t>(length), d.user), length);
    if (d.settle) d.settle->read(given / channel.frameBytes);
    return given;
}

// The resampler's input: the stream's samples are 16-bit little-endian, the machine's own.
static_assert(std::endian::native == std::endian::little);
std::size_t pullProgramOutput(std::int16_t* out, std::size_t frames, void* user) {
    const auto& channel = *static_cast<const PulseChannel*>(user);
    return readProgramOutput(channel, reinterpret_cast<std::uint8_t*>(out),
                             frames * channel.frameBytes) /
           channel.frameBytes;
}

}  // namespace

std::size_t fillWriteRequest(PulseChannel& channel, std::uint8_t* buffer, std::size_t length) {
    if (!channel.playing.load(std::memory_order_relaxed)) {
        std::memset(buffer, 0, length);
        return length;
    }
    const ChannelDescription& d = channel.description;
    const std::size_t frameBytes = channel.frameBytes;
    const std::uint64_t frames = length / frameBytes;
    const std::uint32_t rate = d.request.format.rate;
    const auto now = PlaybackSettle::Clock::now();
    ClockMatch* const match = channel.resampler ? d.clockMatch : nullptr;
    const PlaybackSettle::Step step =
        d.settle ? d.settle->next(frames, rate, now) : PlaybackSettle::Step{};
    ClockMatch::Step matched;
    if (match) {
        matched = match->next(frames, rate, now, step.silent == 0 && step.dropped == 0);
        if (matched.restart) channel.resampler->reset();
    }
    // A hold longer than the request fills just this request: 600 frames of 4 bytes are 2400
    // bytes, cut to 1920 in a request of 480 frames.
    const std::size_t silent = std::min<std::size_t>(step.silent * frameBytes, length);
    std::memset(buffer, 0, silent);
    // Past this return `room` is above zero; with none, the drop loop below would take 0 bytes a
    // turn and never end.
    if (silent == length) return length;
    std::uint8_t* const rest = buffer + silent;
    const std::size_t room = length - silent;
    // What the settle drops is read into this request's memory and overwritten by
    // what is played.
    for (std::size_t drop = step.dropped * frameBytes; drop > 0;) {
        const std::size_t n = std::min(drop, room);
        readProgramOutput(channel, rest, n);
        // Counts down by what was asked for, not by what came, so a callback that gives nothing
        // cannot hold the loop.
        drop -= n;
    }
    if (match) {
        const std::size_t n = room / frameBytes;
        channel.resampler->write(reinterpret_cast<std::int16_t*>(rest), n, matched.ratio);
        return silent + n * frameBytes;
    }
    std::size_t filled = readProgramOutput(channel, rest, room);
    // A callback may stop inside a frame: 1922 bytes of 4-byte frames become 1920.
    filled -= filled % frameBytes;
    return silent + filled;
}

std::unique_ptr<PlaybackResampler> makePlaybackResampler(PulseChannel& channel) {
    const pa_sample_spec& format = channel.description.request.format;
    if (!channel.description.clockMatch || format.format != PA_SAMPLE_S16LE ||
        format.channels != PlaybackResampler::kChannels)
        return nullptr;
    try {
        return std::make_unique<PlaybackResampler>(&pullProgramOutput, &channel);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace kavo::sound
