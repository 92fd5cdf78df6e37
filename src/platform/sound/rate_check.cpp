#include "platform/sound/rate_check.h"

#include <algorithm>

namespace kavo::sound {

namespace {

const char* roleWord(DeviceRole role) {
    return role == DeviceRole::Capture ? "recording device" : "output";
}

// The PipeWire line that lets the graph follow 96000 Hz streams, beside the rates
// it allows already.
std::string allowedRatesLine(std::vector<std::uint32_t> rates) {
    if (std::find(rates.begin(), rates.end(), kSignalRate) == rates.end())
        rates.push_back(kSignalRate);
    std::sort(rates.begin(), rates.end());
    return "context.properties = { default.clock.allowed-rates = [ " + rateList(rates) + " ] }";
}

}  // namespace

std::string rateList(const std::vector<std::uint32_t>& rates) {
    std::string text;
    for (const std::uint32_t rate : rates) {
        if (!text.empty()) text += ' ';
        text += std::to_string(rate);
    }
    return text;
}

std::optional<std::string> formatWarning(const DeviceFormat& device) {
    std::string text;
    if (device.rate != 0 && device.rate < kSignalRate) {
        text = "The " + std::string(roleWord(device.role)) + " \"" + device.name + "\" runs at " +
               std::to_string(device.rate) + " Hz, below " + std::to_string(kSignalRate) +
               " Hz: the carriers above " + std::to_string(device.rate / 2) +
               " Hz, half that rate, are lost. " + rateFix();
    }
    if (device.role == DeviceRole::Capture && device.channels == 1) {
        if (!text.empty()) text += ' ';
        text += "The recording device \"" + device.name +
                "\" has one channel: both inputs would carry the same signal. "
                "Pick a stereo device.";
    }
    if (text.empty()) return std::nullopt;
    return text;
}

std::string rateFix() {
    return "To fix it on PipeWire, add 96000 to default.clock.allowed-rates, for example with "
           "the line \"" +
           allowedRatesLine({48000}) +
           "\" in ~/.config/pipewire/pipewire.conf.d/kavo-rates.conf; on PulseAudio, set "
           "\"default-sample-rate = 96000\" or \"alternate-sample-rate = 96000\" in "
           "~/.config/pulse/daemon.conf. Then restart the sound server.";
}

bool graphCarries(const GraphRates& graph) {
    if (graph.forced != 0) return graph.forced >= kSignalRate;
    return std::find(graph.allowed.begin(), graph.allowed.end(), kSignalRate) !=
           graph.allowed.end();
}

std::optional<std::string> graphWarning(const GraphRates& graph) {
    if (graphCarries(graph)) return std::nullopt;
    std::string text = "The PipeWire sound graph may only run at " + rateList(graph.allowed) +
                       " Hz, so the carriers above 24000 Hz cannot pass although the devices "
                       "report 96000 Hz.";
    if (graph.forced != 0)
        text += " Its rate is forced to " + std::to_string(graph.forced) +
                " Hz (clock.force-rate), set by another program; KAVO leaves that alone.";
    text += " For a lasting fix, put the line \"" + allowedRatesLine(graph.allowed) +
            "\" in ~/.config/pipewire/pipewire.conf.d/kavo-rates.conf and restart PipeWire.";
    return text;
}

}  // namespace kavo::sound
