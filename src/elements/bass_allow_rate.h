#pragma once
// THIBASS_AllowRate: lets the sound graph run at the streams' rate (a PipeWire
// graph limited to other rates) and says what came of it.
//
// Points: doAllow (asks the sound library, which starts its streams again),
// onResult (text for the user). Window thread only; the call waits for the server
// for at most about two seconds.

#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_AllowRate {
  public:
    explicit THIBASS_AllowRate(sound::SoundLibrary& sound) : sound_(sound) {}

    void doAllow(TData& value) {
        (void)value;
        onResult.raise(TData(sound_.allowGraphRate()));
    }

    Event onResult;

  private:
    sound::SoundLibrary& sound_;
};

}  // namespace kavo
