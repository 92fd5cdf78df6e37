#pragma once
// How a PipeWire server applies its settings: the rules that turn its "settings"
// metadata and its daemon's configuration into the rates the graph may run at.
// Pure; used by the PipeWire session and its tests.

#include <map>
#include <string>
#include <vector>

#include "platform/sound/pipewire_rates.h"

namespace kavo::sound {

using PipeWireProperties = std::map<std::string, std::string>;

// `settings`: the "settings" metadata's keys for the core ("clock.rate",
// "clock.allowed-rates", "clock.force-rate"), or null when the server has no such
// metadata. `daemon`: the daemon's context properties ("default.clock.rate",
// "default.clock.allowed-rates"). Fills clockRate, allowedRates, forcedRate and
// fromSettings of the result; the rest is left as it starts.
PipeWireRates applyPipeWireSettings(const PipeWireProperties* settings,
                                    const PipeWireProperties& daemon);

}  // namespace kavo::sound
