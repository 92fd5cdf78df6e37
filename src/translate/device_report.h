#pragma once
// kavo-translate --devices: the sound check. Lists the sound server's recording
// devices and outputs with their rate, channels and sample format, marks each one
// that cannot carry KAVO's signal and says how to fix it, in the same words as the
// window program's warnings; on PipeWire, whose devices report 96000 Hz whatever
// its graph runs at, also the rates the graph may run at.

#include <string>

#include "platform/sound/device_listing.h"

namespace kavo::sound {
class SoundLibrary;
}

namespace kavo::translate {

// Asks `library` for the listing and writes the report on standard output. Returns
// the exit status: 0, or 1 (with a line on standard error) when no sound server
// answers.
int reportDevices(sound::SoundLibrary& library);

// The report's lines for a listing.
std::string deviceReport(const sound::DeviceListing& listing);

}  // namespace kavo::translate
