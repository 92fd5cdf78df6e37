#include "platform/sound/rate_check.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kavo::sound {

namespace {

const char* roleWord(DeviceRole role) {
    return role == DeviceRole::Capture ? "recording device" : "output";
}

// The rates of `rates` with 96000 added, in order.
std::vector<int> withSignalRate(std::vector<int> rates) {
    const int signal = static_cast<int>(kSignalRate);
    if (std::find(rates.begin(), rates.end(), signal) == rates.end()) rates.push_back(signal);
    std::sort(rates.begin(), rates.end());
    return rates;
}

// PipeWire's own default clock rate: a list of allowed rates without it counts for
// nothing, so a fix for a list that is not known starts from it.
constexpr int kPipeWireDefaultRate = 48000;

// The line and the file of the lasting fix.
std::string lastingFix(const std::vector<int>& rates, const std::string& configFile) {
    const std::vector<int> known = rates.empty() ? std::vector<int>{kPipeWireDefaultRate} : rates;
    return "put the line \"" + allowedRatesConfigLine(withSignalRate(known)) + "\" in " +
           configFile + " and restart PipeWire";
}

}  // namespace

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
    return "To fix it on PipeWire, add 96000 to default.clock.allowed-rates: " +
           lastingFix({kPipeWireDefaultRate}, pipeWireConfigFile()) +
           "; on PulseAudio, set "
           "\"default-sample-rate = 96000\" or \"alternate-sample-rate = 96000\" in "
           "~/.config/pulse/daemon.conf. Then restart the sound server.";
}

std::string pipeWireConfigFile() {
    return allowedRatesConfigFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::optional<std::string> graphWarning(const PipeWireRates& graph, const std::string& configFile) {
    const int signal = static_cast<int>(kSignalRate);
    if (graph.reach != PipeWireReach::PipeWire || graph.canRunAt(signal)) return std::nullopt;
    std::string text = "The PipeWire sound graph may only run at " +
                       describeRates(graph.allowedRates) +
                       ", so the carriers above 24000 Hz cannot pass, although the devices "
                       "report 96000 Hz.";
    if (graph.forcedRate != 0)
        text += " Another program forces its rate to " + std::to_string(graph.forcedRate) +
                " Hz (clock.force-rate); KAVO leaves that alone.";
    text += " For a lasting fix, " + lastingFix(graph.allowedRates, configFile) + ".";
    return text;
}

std::string graphOffer() {
    return "KAVO can allow 96000 Hz now, until the sound server restarts; the graph takes it "
           "once no other program keeps it running at its present rate. Allow 96000 Hz now?";
}

std::string allowedRateReport(const AllowRateResult& result, const std::string& configFile) {
    std::string text;
    switch (result.outcome) {
        case AllowOutcome::Added:
        case AllowOutcome::AlreadyAllowed:
            text =
                "PipeWire may now run at 96000 Hz until the sound server restarts; KAVO "
                "has started its streams again so that the graph follows them.";
            break;
        case AllowOutcome::NoAnswer:
            text = "PipeWire did not answer in time: 96000 Hz may not be allowed.";
            break;
        case AllowOutcome::NotPipeWire:
        case AllowOutcome::Refused:
            text = "PipeWire did not take 96000 Hz.";
            break;
    }
    if (result.forcedByOther())
        text += " Its rate stays forced to " + std::to_string(result.rates.forcedRate) +
                " Hz by another program (clock.force-rate); KAVO leaves that alone.";
    text += " For a lasting change, " + lastingFix(result.rates.allowedRates, configFile) + ".";
    return text;
}

}  // namespace kavo::sound
