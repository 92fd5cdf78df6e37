#pragma once
// Whether a sound device can carry KAVO's signal, and the words that say so.
//
// The carriers sit between 20 and 33 kHz, so a device must run at 96000 Hz and
// have two channels (transmit on the left, receive on the right). The window
// program and `kavo-translate --devices` both judge and speak through these
// functions, so the two never disagree. No server is needed here.

#include <cstdint>
#include <optional>
#include <string>

#include "core/signal_format.h"
#include "platform/sound/pipewire_rates.h"

namespace kavo::sound {

enum class DeviceRole { Capture, Output };

struct DeviceFormat {
    DeviceRole role = DeviceRole::Capture;
    std::string name;  // as the user sees it
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
};

// What is wrong with the device for KAVO, or none: a rate below 96000 Hz, a
// capture source with one channel. Several faults give several sentences.
std::optional<std::string> formatWarning(const DeviceFormat& device);

// How to let the sound server run devices at 96000 Hz.
std::string rateFix();

// Why a PipeWire graph loses the carriers although its devices report 96000 Hz,
// and the lasting fix (the line for `configFile`); none when the graph can run at
// 96000 Hz.
std::optional<std::string> graphWarning(const PipeWireRates& graph, const std::string& configFile);
// The question that offers to allow 96000 Hz until the server restarts.
std::string graphOffer();

// What became of allowing 96000 Hz at run time, for the user.
std::string allowedRateReport(const AllowRateResult& result, const std::string& configFile);

// Where the lasting PipeWire fix goes for this user.
std::string pipeWireConfigFile();

}  // namespace kavo::sound
