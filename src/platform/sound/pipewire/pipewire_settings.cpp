// The rules by which PipeWire applies its settings, as the server follows them:
// a rate list counts only when it holds the graph's default rate; a missing or
// unusable value falls back to the daemon's configuration, and that to 48000 Hz.

#include "platform/sound/pipewire/pipewire_settings.h"

#include <algorithm>
#include <optional>

#include "platform/sound/pipewire_rates_text.h"

namespace kavo::sound {
namespace {

std::optional<std::string> lookup(const PipeWireProperties* map, const std::string& key) {
    if (!map) return std::nullopt;
    auto it = map->find(key);
    if (it == map->end()) return std::nullopt;
    return it->second;
}

int positiveInt(const std::optional<std::string>& text) {
    if (!text) return 0;
    const auto values = parsePipeWireRateList(*text);
    return values.size() == 1 ? values.front() : 0;
}

std::vector<int> acceptedList(const std::optional<std::string>& text, int clockRate) {
    if (!text) return {};
    auto rates = parsePipeWireRateList(*text);
    if (std::find(rates.begin(), rates.end(), clockRate) == rates.end()) return {};
    return rates;
}

}  // namespace

PipeWireRates applyPipeWireSettings(const PipeWireProperties* settings,
                                    const PipeWireProperties& daemon) {
    // The daemon's configured defaults, which the settings start from and fall back to.
    int defaultRate = positiveInt(lookup(&daemon, "default.clock.rate"));
    if (defaultRate == 0) defaultRate = kPipeWireDefaultRate;
    std::vector<int> defaultRates =
        acceptedList(lookup(&daemon, "default.clock.allowed-rates"), defaultRate);
    if (defaultRates.empty()) defaultRates = {defaultRate};

    PipeWireRates rates;
    rates.fromSettings = settings != nullptr;
    rates.clockRate = positiveInt(lookup(settings, "clock.rate"));
    if (rates.clockRate == 0) rates.clockRate = defaultRate;
    rates.allowedRates = acceptedList(lookup(settings, "clock.allowed-rates"), rates.clockRate);
    if (rates.allowedRates.empty()) rates.allowedRates = defaultRates;
    rates.allowedRates = sortedRates(std::move(rates.allowedRates));
    rates.forcedRate = positiveInt(lookup(settings, "clock.force-rate"));
    return rates;
}

}  // namespace kavo::sound
