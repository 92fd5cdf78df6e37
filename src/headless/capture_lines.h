#pragma once
// The capture's events as the lines a service writes (one per event, naming the
// device), from the live capture's (LiveCapture) events.
//
// Inputs: doListingStart, doListed (each listing of the devices, to name the device
// picked), doStarted, doBack (name), doLost (what to tell), doMissing, doShared,
// doInputMissing (as NamedPick raises them), doOpenError (the library's code).
// Events: onLine (text), onUsageError (text: the name chooses no device or input;
// the program ends with the status of a wrong command line).
// Main thread only.

#include <string>
#include <vector>

#include "audio/listed_device.h"
#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo::headless {

class CaptureLines {
  public:
    CaptureLines(sound::SoundLibrary& sound, std::string device);

    void doListingStart(TData& value);
    void doListed(TData& value);
    void doStarted(TData& value);
    void doBack(TData& value);
    void doLost(TData& value);
    void doMissing(TData& value);
    void doShared(TData& value);
    void doInputMissing(TData& value);
    void doOpenError(TData& value);

    Event onLine;
    Event onUsageError;

  private:
    void tell(const std::string& text) { onLine.raise(TData(text)); }

    sound::SoundLibrary& sound_;
    std::string device_;
    std::vector<ListedDevice> listing_;
    bool resumed_ = false;     // told back: the start that follows is not told again
    std::string lastMissing_;  // the devices listed when the device was last told missing
};

}  // namespace kavo::headless
