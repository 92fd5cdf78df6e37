#pragma once
// THIBASS_ChannelPlay: starts playing a stream. Its channel is a reference to the
// stream component's Handle, read when doPlay runs, so it sees a handle created
// after the link was made. doPlay runs on the window thread.

#include <atomic>

#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_ChannelPlay {
  public:
    struct Settings {
        bool restart = false;
    };

    explicit THIBASS_ChannelPlay(sound::SoundLibrary& sound)
        : THIBASS_ChannelPlay(sound, Settings{}) {}
    THIBASS_ChannelPlay(sound::SoundLibrary& sound, const Settings& settings)
        : sound_(sound), settings_(settings) {}

    void setChannel(const std::atomic<sound::Handle>& handle) noexcept { channel_ = &handle; }

    // Plays the channel (the result is not looked at), then raises onPlay (empty).
    void doPlay(TData& value);

    Event onPlay;

  private:
    sound::SoundLibrary& sound_;
    Settings settings_;
    const std::atomic<sound::Handle>* channel_ = nullptr;
};

}  // namespace kavo
