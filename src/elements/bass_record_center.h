#pragma once
// THIBASS_RecordCenter: opens a recording device; later record calls refer to the
// device opened last. doInit runs on the window thread.

#include <cstdint>

#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_RecordCenter {
  public:
    struct Settings {
        std::int32_t Device = -1;  // -1: the device number is read from the Device input
    };

    explicit THIBASS_RecordCenter(sound::SoundLibrary& sound)
        : THIBASS_RecordCenter(sound, Settings{}) {}
    THIBASS_RecordCenter(sound::SoundLibrary& sound, const Settings& settings)
        : sound_(sound), settings_(settings) {}

    // Opens the device; on failure raises onError with the library's error code.
    // Then, in every case, raises onInit (empty).
    void doInit(TData& value);

    Event onInit;
    Event onError;
    DataInput Device;  // unconnected in the recording panel: the incoming value

  private:
    sound::SoundLibrary& sound_;
    Settings settings_;
};

}  // namespace kavo
