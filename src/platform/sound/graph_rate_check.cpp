/*
 * Checks the server's name on the caller's thread and leaves the rate query to a worker thread.
 */
#include "platform/sound/graph_rate_check.h"

#include <cstdio>

#include "platform/sound/pipewire_rates.h"
#include "platform/sound/pulse_devices.h"
#include "platform/sound/rate_check.h"

namespace kavo::sound {

void GraphRateCheck::start(const PulseConnection& c, Tell tell) {
    std::string name;
    int ignored = 0;
    if (asked_ || !serverName(c, name, ignored) || !isPipeWireServer(name)) return;
    asked_ = true;
    thread_ = std::thread([tell = std::move(tell)] {
        const auto warning = graphWarning(queryPipeWireRates(), pipeWireConfigFile());
        if (!warning) return;
        std::fprintf(stderr, "KAVO: %s\n", warning->c_str());
        tell(*warning + " " + graphOffer());
    });
}

void GraphRateCheck::stop() {
    if (thread_.joinable()) thread_.join();
    // Cleared after the join: start assigns thread_ only while asked_ is false, and assigning over
    // a joinable thread would terminate the program.
    asked_ = false;
}

}  // namespace kavo::sound
