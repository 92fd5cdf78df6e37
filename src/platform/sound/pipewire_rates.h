#pragma once
// The rates a PipeWire graph may run at, and a way to allow one more.
//
// A PipeWire graph runs every device and stream at one clock rate. It changes
// to a stream's rate only when that rate is among its allowed rates
// (`clock.allowed-rates`) and nothing forces a rate (`clock.force-rate`); both sit
// in the server's "settings" metadata. Devices report their own rate to the
// PulseAudio API whatever the graph runs at, so only this tells whether 96000 Hz
// streams really run at 96000 Hz.
//
// queryPipeWireRates and allowPipeWireRate reach the server through libpipewire
// with the process's environment (PIPEWIRE_REMOTE, or pipewire-0 in
// XDG_RUNTIME_DIR), each on a connection and thread of its own that ends before
// they return. They return by their deadline whatever the server does (absent,
// dead, or taking connections without answering). They allocate and wait: call
// them from any thread but the audio threads. The other functions are pure.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::sound {

// About the time a user waits for the server before being told it did not answer.
inline constexpr std::chrono::milliseconds kPipeWireDeadline{2000};

enum class PipeWireReach {
    NotPipeWire,  // no PipeWire server took the connection
    NoAnswer,     // a server took the connection but did not answer by the deadline
    PipeWire,     // the server answered: the rates are its own
};

struct PipeWireRates {
    PipeWireReach reach = PipeWireReach::NotPipeWire;
    std::string version;            // the server's version, e.g. "0.3.65"; empty if unknown
    int clockRate = 0;              // the graph's default rate (`clock.rate`)
    std::vector<int> allowedRates;  // the rates it may switch to, ascending, as it applies them
    int forcedRate = 0;             // `clock.force-rate`; 0 when no rate is forced
    bool fromSettings = false;      // read from the "settings" metadata (else from the
                                    // daemon's configuration, which cannot be changed here)

    bool allows(int rate) const;
    // The graph can run at `rate`: it is forced to it, or nothing is forced and
    // the rate is allowed.
    bool canRunAt(int rate) const;
};

PipeWireRates queryPipeWireRates(std::chrono::milliseconds deadline = kPipeWireDeadline);

enum class AllowOutcome {
    Added,           // the rate joined the runtime allowed rates (until the server restarts)
    AlreadyAllowed,  // nothing was written
    NotPipeWire,
    NoAnswer,  // the server did not answer by the deadline: the change may or may not hold
    Refused,   // no "settings" metadata, or the server refused or ignored the change
};

struct AllowRateResult {
    AllowOutcome outcome = AllowOutcome::NotPipeWire;
    PipeWireRates rates;  // the graph's rates afterwards, as far as they are known

    // A rate forced by someone else decides the graph's rate whatever is allowed;
    // allowPipeWireRate leaves it alone.
    bool forcedByOther() const { return rates.forcedRate != 0; }
};

// Adds `rate` to the graph's runtime `clock.allowed-rates`, keeping the rates
// already there; `clock.force-rate` is left as it is.
AllowRateResult allowPipeWireRate(int rate, std::chrono::milliseconds deadline = kPipeWireDeadline);

// --- Text ---

// PipeWire's own default clock rate: a list of allowed rates without it counts for
// nothing.
inline constexpr int kPipeWireDefaultRate = 48000;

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
