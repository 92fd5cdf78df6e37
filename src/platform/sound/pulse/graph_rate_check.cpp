/*
 * Asks a PipeWire server's graph rates on a background thread and passes on a warning if there is
 * one.
 */
#include "platform/sound/pulse/graph_rate_check.h"

#include <cstdio>

#include "platform/sound/pipewire/pipewire_graph_rates.h"
#include "platform/sound/pipewire_rates_text.h"
#include "platform/sound/pulse/pulse_device_queries.h"
#include "platform/sound/rate_check.h"

namespace kavo::sound {

void GraphRateCheck::start(const PulseConnection& c, Warn warn) {
    std::string name;
    int ignored = 0;
    // A failed name query leaves asked_ unset, so a later start tries again.
    if (asked_ || !serverName(c, name, ignored) || !isPipeWireServer(name)) return;
    asked_ = true;
    // asked_ guards this assignment: replacing a thread not yet joined would end the program.
    thread_ = std::thread([warn = std::move(warn)] {
        const auto warning = graphWarning(queryPipeWireRates(), pipeWireConfigFile());
        if (!warning) return;
        std::fprintf(stderr, "KAVO: %s\n", warning->c_str());
        warn(*warning + " " + graphOffer());
    });
}

void GraphRateCheck::stop() {
    if (thread_.joinable()) thread_.join();
    asked_ = false;
}

}  // namespace kavo::sound
