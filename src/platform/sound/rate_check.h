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
#include <vector>

namespace kavo::sound {

// The rate every stream runs at.
inline constexpr std::uint32_t kSignalRate = 96000;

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

// The rates a PipeWire graph may run at (its clock.allowed-rates) and the rate
// forced on it (clock.force-rate, 0 for none).
struct GraphRates {
    std::vector<std::uint32_t> allowed;
    std::uint32_t forced = 0;
};

// The graph can run at 96000 Hz.
bool graphCarries(const GraphRates& graph);
// Why the graph loses the carriers and the lasting fix, or none when it carries them.
std::optional<std::string> graphWarning(const GraphRates& graph);
// "48000 96000": the rates as the configuration writes them.
std::string rateList(const std::vector<std::uint32_t>& rates);

}  // namespace kavo::sound
