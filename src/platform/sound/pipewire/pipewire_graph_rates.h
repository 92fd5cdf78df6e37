#pragma once
// The PipeWire graph's rates asked of the server, and one more rate allowed.
//
// Both reach the server through libpipewire with the process's environment
// (PIPEWIRE_REMOTE, or pipewire-0 in XDG_RUNTIME_DIR), each on a connection and
// thread of its own that ends before they return. They return by their deadline
// whatever the server does (absent, dead, or taking connections without answering).
// They allocate and wait: call them from any thread but the audio threads.

#include <chrono>

#include "platform/sound/pipewire_rates.h"

namespace kavo::sound {

// About the time a user waits for the server before being told it did not answer.
inline constexpr std::chrono::milliseconds kPipeWireDeadline{2000};

PipeWireRates queryPipeWireRates(std::chrono::milliseconds deadline = kPipeWireDeadline);

// Adds `rate` to the graph's runtime `clock.allowed-rates`, keeping the rates
// already there; `clock.force-rate` is left as it is.
AllowRateResult allowPipeWireRate(int rate, std::chrono::milliseconds deadline = kPipeWireDeadline);

}  // namespace kavo::sound
