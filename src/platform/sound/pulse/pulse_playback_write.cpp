#include "platform/sound/pulse/pulse_playback_write.h"

#include <algorithm>
#include <cstring>

namespace kavo::sound {

namespace {

// Reads `length` bytes of the program's output through the fill callback; returns
// the bytes it gave.
std::size_t readProgramOutput(const PulseChannel& channel, std::uint8_t* out, std::size_t length) {
    const ChannelDescription& d = channel.description;
    return d.fill(d.handle, out, static_cast<std::uint32_t>(length), d.user);
}

}  // namespace

std::size_t fillWriteRequest(PulseChannel& channel, std::uint8_t* buffer, std::size_t length) {
    if (!channel.playing.load(std::memory_order_relaxed)) {
        std::memset(buffer, 0, length);
        return length;
    }
    const ChannelDescription& d = channel.description;
    const std::size_t frameBytes = channel.frameBytes;
    const PlaybackSettle::Step step =
        d.settle ? d.settle->next(length / frameBytes, d.request.format.rate,
                                  PlaybackSettle::Clock::now())
                 : PlaybackSettle::Step{};
    const std::size_t silent = std::min<std::size_t>(step.silent * frameBytes, length);
    std::memset(buffer, 0, silent);
    if (silent == length) return length;
    std::uint8_t* const rest = buffer + silent;
    const std::size_t room = length - silent;
    // What the settle drops is read into this request's memory and overwritten by
    // what is played.
    for (std::size_t drop = step.dropped * frameBytes; drop > 0;) {
        const std::size_t n = std::min(drop, room);
        readProgramOutput(channel, rest, n);
        drop -= n;
    }
    std::size_t filled = std::min(readProgramOutput(channel, rest, room), room);
    filled -= filled % frameBytes;
    return silent + filled;
}

}  // namespace kavo::sound
