#pragma once
// THIBASS_InputControl: switches an input of the recording device opened last on
// or off and sets its volume. doSetInput runs on the window thread.

#include <cstdint>

#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_InputControl {
  public:
    struct Settings {
        std::int32_t Input = 0;
        double Volume = 1.0;
        std::int32_t On = 1;
    };

    explicit THIBASS_InputControl(sound::SoundLibrary& sound)
        : THIBASS_InputControl(sound, Settings{}) {}
    THIBASS_InputControl(sound::SoundLibrary& sound, const Settings& settings)
        : sound_(sound), settings_(settings) {}

    // Reads Input, Volume and On, sets the input (switched on when On is not 0; the
    // result is not looked at), then raises onSetInput (empty).
    void doSetInput(TData& value);

    Event onSetInput;
    DataInput Input;   // integer, default the Input setting
    DataInput Volume;  // real, default the Volume setting
    DataInput On;      // integer, default the On setting

  private:
    sound::SoundLibrary& sound_;
    Settings settings_;
};

}  // namespace kavo
