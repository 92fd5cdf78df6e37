#pragma once
// THIBASS_StreamCreate: the playback stream fed by the program, one pull of Data
// per 16-bit slot (left, right, left, ...).
//
// doCreate runs on the window thread. The fill callback runs on the playback
// thread; Handle is written once by doCreate and read by the play component.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_StreamCreate {
  public:
    struct Settings {
        std::int32_t Freq = 96000;
        std::int32_t Channels = 2;
        std::uint32_t Flags = 0;
        std::string name = "OutSound";  // identifies the stream; nothing reads it
    };

    explicit THIBASS_StreamCreate(sound::SoundLibrary& sound)
        : THIBASS_StreamCreate(sound, Settings{}) {}
    THIBASS_StreamCreate(sound::SoundLibrary& sound, Settings settings)
        : sound_(sound), settings_(std::move(settings)) {}

    // Creates the stream: onCreate (empty) when the handle is not 0, otherwise
    // onError with the library's error code.
    void doCreate(TData& value);

    // The stream handle, 0 until created and after a failed creation. The play
    // component keeps a reference to it and reads it when it runs.
    const std::atomic<sound::Handle>& handleVariable() const noexcept { return handle_; }
    sound::Handle handle() const noexcept { return handle_.load(std::memory_order_relaxed); }

    // The library's fill callback (`user` is the component): for n bytes, n / 2
    // slots each get the low 16 bits of one integer pulled from Data (empty: 0),
    // little-endian; an odd last byte stays untouched. Returns n. Never allocates
    // for integer values.
    static std::uint32_t fill(sound::Handle stream, void* buffer, std::uint32_t length, void* user);

    Event onCreate;
    Event onError;
    DataInput Data;

  private:
    sound::SoundLibrary& sound_;
    Settings settings_;
    std::atomic<sound::Handle> handle_{0};
};

}  // namespace kavo
