#pragma once
// A sound check over a PulseAudio-compatible server: the server's name, its sources
// and sinks as the server runs them, and, when the server is PipeWire's, the rates
// its graph may run at. The caller's thread; a connection of its own, closed before
// it returns.

#include "platform/sound/device_listing.h"

namespace kavo::sound {

// On a failure `error` is a PA_ERR_* code.
ListingOutcome listPulseDevices(DeviceListing& listing, int& error);

}  // namespace kavo::sound
