// The PipeWire rates through a short-lived session with the server (see
// pipewire_session.h): read, and for allowPipeWireRate one key written.

#include "platform/sound/pipewire/pipewire_graph_rates.h"

#include <vector>

#include "platform/sound/pipewire/pipewire_session.h"
#include "platform/sound/pipewire_rates_text.h"

namespace kavo::sound {

using Clock = PipeWireLoop::Clock;

PipeWireRates queryPipeWireRates(std::chrono::milliseconds deadline) {
    // The deadline becomes one point in time here, so opening the session and reading the rates
    // share it instead of each getting the full span.
    PipeWireSession session(Clock::now() + deadline);
    PipeWireRates rates;
    rates.reach = session.open();
    if (rates.reach == PipeWireReach::PipeWire) rates = session.rates();
    return rates;
}

AllowRateResult allowPipeWireRate(int rate, std::chrono::milliseconds deadline) {
    PipeWireSession session(Clock::now() + deadline);
    AllowRateResult result;
    result.rates.reach = session.open();
    switch (result.rates.reach) {
        case PipeWireReach::NotPipeWire:
            result.outcome = AllowOutcome::NotPipeWire;
            return result;
        case PipeWireReach::NoAnswer:
            result.outcome = AllowOutcome::NoAnswer;
            return result;
        case PipeWireReach::PipeWire:
            break;
    }
    result.rates = session.rates();
    // A rate already allowed ends here without a write, so asking again for the same rate changes
    // nothing on the server.
    if (result.rates.allows(rate)) {
        result.outcome = AllowOutcome::AlreadyAllowed;
        return result;
    }
    if (!result.rates.fromSettings) {
        result.outcome = AllowOutcome::Refused;
        return result;
    }
    // The server takes a list only when it holds the graph's default rate.
    std::vector<int> wanted = result.rates.allowedRates;
    // The default rate may be in the list already: with 48000 allowed and as the clock rate,
    // asking for 96000 hands pipeWireRateList 48000, 48000, 96000.
    wanted.push_back(result.rates.clockRate);
    wanted.push_back(rate);
    const auto written = session.write("clock.allowed-rates", pipeWireRateList(wanted));
    // The rates read back decide the outcome, not the write's own result: a write that got no
    // answer still counts as Added when the rate now shows. The write's result only tells NoAnswer
    // from Refused.
    result.rates = session.rates();
    if (result.rates.allows(rate))
        result.outcome = AllowOutcome::Added;
    else if (written == PipeWireSession::Written::NoAnswer)
        result.outcome = AllowOutcome::NoAnswer;
    else
        result.outcome = AllowOutcome::Refused;
    return result;
}

}  // namespace kavo::sound
