#pragma once
// The rates a PipeWire graph may run at, as values: what a server answered, and what
// came of allowing one more rate. No server is needed here; pipewire/ asks one.
//
// A PipeWire graph runs every device and stream at one clock rate. It changes
// to a stream's rate only when that rate is among its allowed rates
// (`clock.allowed-rates`) and nothing forces a rate (`clock.force-rate`); both sit
// in the server's "settings" metadata. Devices report their own rate to the
// PulseAudio API whatever the graph runs at, so only these tell whether 96000 Hz
// streams really run at 96000 Hz.

#include <algorithm>
#include <string>
#include <vector>

namespace kavo::sound {

// PipeWire's own default clock rate: a list of allowed rates without it counts for
// nothing.
inline constexpr int kPipeWireDefaultRate = 48000;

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

    bool allows(int rate) const {
        return std::find(allowedRates.begin(), allowedRates.end(), rate) != allowedRates.end();
    }
    // The graph can run at `rate`: it is forced to it, or nothing is forced and
    // the rate is allowed.
    bool canRunAt(int rate) const { return forcedRate != 0 ? forcedRate == rate : allows(rate); }
};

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
    // allowing a rate leaves it alone.
    bool forcedByOther() const { return rates.forcedRate != 0; }
};

}  // namespace kavo::sound
