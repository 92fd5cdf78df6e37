#pragma once
// What a sound check shows of the server, as values: its name, its recording devices
// and outputs with the format each runs at, and on PipeWire the rates its graph may
// run at (whose devices report 96000 Hz whatever the graph runs at).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/pipewire_rates.h"

namespace kavo::sound {

// One recording device or output as the server runs it.
struct ListedDevice {
    std::string name;         // the server's name for it
    std::string description;  // the name the user sees
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::string format;  // "s16le", "float32le", ...
    bool isDefault = false;
};

struct DeviceListing {
    std::string server;  // the server's own name: "pulseaudio", "PulseAudio (on PipeWire 0.3.65)"
    std::vector<ListedDevice> recording;  // in the server's own order, monitors included
    std::vector<ListedDevice> outputs;
    std::optional<PipeWireRates> graph;  // on PipeWire only
};

enum class ListingOutcome {
    Listed,
    NoServer,  // no server took the connection
    NoAnswer,  // the server took it but did not answer in time
};

}  // namespace kavo::sound
