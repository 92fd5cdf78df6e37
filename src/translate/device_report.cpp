#include "translate/device_report.h"

#include <pulse/error.h>

#include <cstdio>

#include "platform/sound/pipewire_rates.h"
#include "platform/sound/pulse_connection.h"
#include "platform/sound/pulse_devices.h"
#include "platform/sound/rate_check.h"
#include "translate/failure.h"

namespace kavo::translate {

namespace {

// One device: its line, then "  ! " and what is wrong with it, if anything.
void describe(std::string& out, const DeviceLine& d, sound::DeviceRole role) {
    const auto warning = sound::formatWarning({role, d.description, d.rate, d.channels});
    out += warning ? "  ! " : "    ";
    out += d.name + " (\"" + d.description + "\"): " + std::to_string(d.rate) + " Hz, " +
           std::to_string(d.channels) + (d.channels == 1 ? " channel, " : " channels, ") +
           d.format + (d.isDefault ? ", default" : "") + "\n";
    if (warning) out += "      " + *warning + "\n";
}

DeviceLine line(const sound::PulseSource& s) {
    return {s.name, s.description, s.rate, s.channels, s.format, s.isDefault};
}

DeviceLine line(const sound::PulseSink& s) {
    return {s.name, s.description, s.rate, s.channels, s.format, s.isDefault};
}

}  // namespace

std::string deviceReport(const std::string& server, const std::vector<DeviceLine>& recording,
                         const std::vector<DeviceLine>& outputs,
                         const sound::PipeWireRates* graph) {
    std::string out = "Sound server: " + server + "\n\nRecording devices:\n";
    for (const DeviceLine& d : recording) describe(out, d, sound::DeviceRole::Capture);
    if (recording.empty()) out += "    none\n";
    out += "\nOutputs:\n";
    for (const DeviceLine& d : outputs) describe(out, d, sound::DeviceRole::Output);
    if (outputs.empty()) out += "    none\n";
    if (graph) {
        out += "\nPipeWire graph: ";
        if (graph->reach != sound::PipeWireReach::PipeWire) {
            out += "did not answer\n";
        } else {
            const auto warning = sound::graphWarning(*graph, sound::pipeWireConfigFile());
            out +=
                std::string(warning ? "! " : "") + "may run at " +
                sound::describeRates(graph->allowedRates) +
                (graph->forcedRate != 0 ? ", forced to " + std::to_string(graph->forcedRate) + " Hz"
                                        : std::string()) +
                "\n";
            if (warning) out += "      " + *warning + "\n";
        }
    }
    out += "\nLines marked ! cannot carry KAVO's carriers as they are.\n";
    return out;
}

int reportDevices() {
    sound::PulseConnection c;
    if (const int code = c.connect("kavo-translate"); code != 0) {
        std::fprintf(stderr, "kavo-translate: no sound server: %s\n", pa_strerror(code));
        return kExitFailure;
    }
    std::string server;
    std::vector<sound::PulseSource> sources;
    std::vector<sound::PulseSink> sinks;
    int error = 0;
    if (!sound::serverName(c, server, error) || !sound::listSources(c, sources, error) ||
        !sound::listSinks(c, sinks, error)) {
        std::fprintf(stderr, "kavo-translate: the sound server did not answer: %s\n",
                     pa_strerror(error));
        return kExitFailure;
    }
    c.close({});
    std::vector<DeviceLine> recording, outputs;
    for (const auto& s : sources) recording.push_back(line(s));
    for (const auto& s : sinks) outputs.push_back(line(s));
    std::optional<sound::PipeWireRates> graph;
    if (sound::isPipeWireServer(server)) graph = sound::queryPipeWireRates();
    std::fputs(deviceReport(server, recording, outputs, graph ? &*graph : nullptr).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

}  // namespace kavo::translate
