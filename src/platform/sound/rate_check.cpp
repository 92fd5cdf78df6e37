/*
 * Judges device formats and PipeWire graph rates, and words the result for the user. formatWarning
 * looks at one device, graphWarning at the graph the devices run in, so a device can pass the
 * first and its carriers still be lost in the second. Warnings and reports about rates take their
 * advice from lastingFix, which keeps the config line worded alike.
 */
#include "platform/sound/rate_check.h"

#include <cstdlib>
#include <vector>

#include "platform/sound/pipewire_rates_text.h"

namespace kavo::sound {

namespace {

const char* roleWord(DeviceRole role) {
    return role == DeviceRole::Capture ? "recording device" : "output";
}

// The rates of `rates` with the signal's rate added.
std::vector<int> withSignalRate(std::vector<int> rates) {
    // The list came by value, so the caller's rates stay unchanged; the signal's rate goes last,
    // even when it is already there.
    rates.push_back(static_cast<int>(kSignalRate));
    return rates;
}

// Built during static initialization, so no static initializer in another source file may call the
// functions here that use it.
const std::string kSignalHz = std::to_string(kSignalRate);

// The line and the file of the lasting fix; a list that is not known starts from
// PipeWire's default rate.
std::string lastingFix(const std::vector<int>& rates, const std::string& configFile) {
    // Without this an empty list would give a line that allows the signal's rate alone and shuts
    // out the default one.
    const std::vector<int> known = rates.empty() ? std::vector<int>{kPipeWireDefaultRate} : rates;
    return "put the line \"" + allowedRatesConfigLine(withSignalRate(known)) + "\" in " +
           configFile + " and restart PipeWire";
}

}  // namespace

std::optional<std::string> formatWarning(const DeviceFormat& device) {
    std::string text;
    // A rate of 0 draws no warning. At 44100 Hz the text names 22050 Hz as the limit.
    if (device.rate != 0 && device.rate < kSignalRate) {
        text = "The " + std::string(roleWord(device.role)) + " \"" + device.name + "\" runs at " +
               std::to_string(device.rate) + " Hz, below " + std::to_string(kSignalRate) +
               " Hz: the carriers above " + std::to_string(device.rate / 2) +
               " Hz, half that rate, are lost. " + rateFix();
    }
    // Checked apart from the rate, so a mono recording device at 44100 Hz gets both sentences; a
    // mono output gets none.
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
    // No graph has been read here, so the advice starts from the default rate alone.
    return "To fix it on PipeWire, add " + kSignalHz + " to default.clock.allowed-rates: " +
           lastingFix({kPipeWireDefaultRate}, pipeWireConfigFile()) +
           "; on PulseAudio, set \"default-sample-rate = " + kSignalHz +
           "\" or \"alternate-sample-rate = " + kSignalHz +
           "\" in ~/.config/pulse/daemon.conf. Then restart the sound server.";
}

std::string pipeWireConfigFile() {
    // A variable that is not set is handed on as a null pointer.
    return allowedRatesConfigFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::optional<std::string> graphWarning(const PipeWireRates& graph, const std::string& configFile) {
    const int signal = static_cast<int>(kSignalRate);
    // Silent also when the server reached is not PipeWire, since the advice would not apply.
    if (graph.reach != PipeWireReach::PipeWire || graph.canRunAt(signal)) return std::nullopt;
    std::string text = "The PipeWire sound graph may only run at " +
                       describeRates(graph.allowedRates) + ", so the carriers above " +
                       std::to_string(kPipeWireDefaultRate / 2) +
                       " Hz cannot pass, although the devices report " + kSignalHz + " Hz.";
    if (graph.forcedRate != 0)
        text += " Another program forces its rate to " + std::to_string(graph.forcedRate) +
                " Hz (clock.force-rate); KAVO leaves that alone.";
    text += " For a lasting fix, " + lastingFix(graph.allowedRates, configFile) + ".";
    return text;
}

std::string graphOffer() {
    return "KAVO can allow " + kSignalHz +
           " Hz now, until the sound server restarts; the graph takes it once no other "
           "program keeps it running at its present rate. Allow " +
           kSignalHz + " Hz now?";
}

std::string allowedRateReport(const AllowRateResult& result, const std::string& configFile) {
    std::string text;
    switch (result.outcome) {
        case AllowOutcome::Added:
        // A rate that was allowed before reads the same to the user as one just added.
        case AllowOutcome::AlreadyAllowed:
            text = "PipeWire may now run at " + kSignalHz +
                   " Hz until the sound server restarts; KAVO has started its streams again "
                   "so that the graph follows them.";
            break;
        case AllowOutcome::NoAnswer:
            text = "PipeWire did not answer in time: " + kSignalHz + " Hz may not be allowed.";
            break;
        case AllowOutcome::NotPipeWire:
        case AllowOutcome::Refused:
            text = "PipeWire did not take " + kSignalHz + " Hz.";
            break;
    }
    // Told whatever the outcome, because a forced rate can hold even after the signal's rate was
    // allowed.
    if (result.forcedByOther())
        text += " Its rate stays forced to " + std::to_string(result.rates.forcedRate) +
                " Hz by another program (clock.force-rate); KAVO leaves that alone.";
    text += " For a lasting change, " + lastingFix(result.rates.allowedRates, configFile) + ".";
    return text;
}

}  // namespace kavo::sound
