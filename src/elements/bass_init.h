#pragma once
// THIBASS_Init: starts the audio library on an output device.
// doInit runs on the window thread.

#include <cstdint>

#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_Init {
  public:
    struct Settings {
        std::int32_t Device = -1;  // -1: the default output
        std::int32_t Freq = 96000;
        std::uint32_t Flags = 0;
    };

    explicit THIBASS_Init(sound::SoundLibrary& sound) : THIBASS_Init(sound, Settings{}) {}
    THIBASS_Init(sound::SoundLibrary& sound, const Settings& settings)
        : sound_(sound), settings_(settings) {}

    // Starts the library: onInit (empty) on success, which runs the version check;
    // onError with the library's error code on failure; then, whatever happened,
    // the library's start call.
    void doInit(TData& value);

    Event onInit;
    Event onError;
    DataInput Freq;    // integer, default the Freq setting
    DataInput Handle;  // the main window's handle as an integer, default 0

  private:
    sound::SoundLibrary& sound_;
    Settings settings_;
};

}  // namespace kavo
