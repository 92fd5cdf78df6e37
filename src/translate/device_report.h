#pragma once
// kavo-translate --devices: the sound check. Lists the sound server's recording
// devices and outputs with their rate, channels and sample format, marks each one
// that cannot carry KAVO's signal and says how to fix it, in the same words as the
// window program's warnings; on PipeWire, whose devices report 96000 Hz whatever
// its graph runs at, also the rates the graph may run at.

#include <string>
#include <vector>

namespace kavo::sound {
struct PipeWireRates;
}

namespace kavo::translate {

// Writes the report on standard output. Returns the exit status: 0, or 1 (with a
// line on standard error) when no sound server answers.
int reportDevices();

// The report's lines for a server named `server` with these devices; `graph` is
// the PipeWire graph's rates when the server is PipeWire, else null.
struct DeviceLine {
    std::string name;         // the server's name for it
    std::string description;  // the name the user sees
    unsigned rate = 0;
    unsigned channels = 0;
    std::string format;
    bool isDefault = false;
};
std::string deviceReport(const std::string& server, const std::vector<DeviceLine>& recording,
                         const std::vector<DeviceLine>& outputs, const sound::PipeWireRates* graph);

}  // namespace kavo::translate
