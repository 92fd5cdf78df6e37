#pragma once
// The text of PipeWire's rates: reading and writing its rate lists, the rates for a
// message, the configuration line and file that allow a rate for good. Pure.

#include <string>
#include <string_view>
#include <vector>

namespace kavo::sound {

// Whether the server name that the PulseAudio API reports is PipeWire's
// pipewire-pulse ("PulseAudio (on PipeWire 0.3.65)").
bool isPipeWireServer(std::string_view serverName);

// The rates in a PipeWire list value: "[ 48000, 96000 ]", "[ 48000 96000 ]" or "48000".
// Anything that is not a positive whole number below 2^31 ends the list.
std::vector<int> parsePipeWireRateList(std::string_view text);

// The rates for a message: "48000 Hz", "48000 and 96000 Hz", "44100, 48000 and 96000 Hz".
std::string describeRates(const std::vector<int>& rates);

// `rates` in order, each once.
std::vector<int> sortedRates(std::vector<int> rates);

// A rate list as PipeWire reads it, each rate once and in order: "[ 48000 96000 ]".
// The "clock.allowed-rates" value that allows `rates`, and the list in the
// configuration line.
std::string pipeWireRateList(std::vector<int> rates);

// The configuration line that allows `rates` for good:
// "context.properties = { default.clock.allowed-rates = [ 48000 96000 ] }".
std::string allowedRatesConfigLine(const std::vector<int>& rates);

// The file the line goes in, from the values of XDG_CONFIG_HOME and HOME (either
// may be null or empty): "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/kavo-rates.conf",
// or "$HOME/.config/..." without XDG_CONFIG_HOME.
std::string allowedRatesConfigFile(const char* xdgConfigHome, const char* home);

}  // namespace kavo::sound
