#pragma once
// THIBASS_RecordDevices: lists the recording devices in device-number order.
// doEnum runs on the window thread.

#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_RecordDevices {
  public:
    explicit THIBASS_RecordDevices(sound::SoundLibrary& sound) : sound_(sound) {}

    // Asks for device 0, 1, 2, ... until the library says there is none, and
    // raises onEnum for each with three items: name (text), driver (text), flags
    // (integer).
    void doEnum(TData& value);

    Event onEnum;

  private:
    sound::SoundLibrary& sound_;
};

}  // namespace kavo
