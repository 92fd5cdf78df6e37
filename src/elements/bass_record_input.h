#pragma once
// THIBASS_RecordInput: lists the inputs of the recording device opened last.
// doEnum runs on the window thread.

#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_RecordInput {
  public:
    explicit THIBASS_RecordInput(sound::SoundLibrary& sound) : sound_(sound) {}

    // For input 0, 1, 2, ... while the library names it: raises onEnum with three
    // items: name (text), volume (real), on (integer 1, or 0 when the input's flags
    // carry the off bit).
    void doEnum(TData& value);

    Event onEnum;

  private:
    sound::SoundLibrary& sound_;
};

}  // namespace kavo
