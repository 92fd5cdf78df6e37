#pragma once
// THIBASS_Version: checks that the audio library is version 2.4 (the upper 16
// bits of its version word); the release numbers in the lower bits do not matter.
// doVersion runs on the window thread.

#include <cstdint>

#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_Version {
  public:
    static constexpr std::uint32_t kRequired = 0x0204;

    explicit THIBASS_Version(sound::SoundLibrary& sound) : sound_(sound) {}

    // onOK (empty) for version 2.4, otherwise onError (empty).
    void doVersion(TData& value);

    Event onOK;
    Event onError;

  private:
    sound::SoundLibrary& sound_;
};

}  // namespace kavo
