/*
 * Creates the playback stream and fills its buffers by pulling samples from Data, with the
 * component itself passed as the callback's user pointer.
 */
#include "elements/bass_stream_create.h"

namespace kavo {

void THIBASS_StreamCreate::doCreate(TData&) {
    const sound::Handle created = sound_.streamCreate(
        static_cast<std::uint32_t>(settings_.Freq), static_cast<std::uint32_t>(settings_.Channels),
        settings_.Flags, &THIBASS_StreamCreate::fill, this);
    // Stored before the event, so that an onCreate handler that starts playback reads the new
    // handle.
    handle_.store(created, std::memory_order_relaxed);
    if (created != 0) {
        onCreate.raise();
    } else {
        onError.raise(static_cast<std::int32_t>(sound_.errorGetCode()));
    }
}

std::uint32_t THIBASS_StreamCreate::fill(sound::Handle, void* buffer, std::uint32_t length,
                                         void* user) {
    auto& self = *static_cast<THIBASS_StreamCreate*>(user);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const std::uint32_t slots = length / 2;
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
        TData none;
        // The cast keeps the low 16 bits: -2 becomes 0xFFFE and is written as FE, then FF.
        const auto sample = static_cast<std::uint16_t>(self.Data.readInt(none));
        bytes[2 * slot] = static_cast<std::uint8_t>(sample & 0xFF);
        bytes[2 * slot + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    return length;
}

}  // namespace kavo
