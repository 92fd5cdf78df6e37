/*
 * Connects to the sound server, reads its name, then its sources and sinks, and converts them into
 * the caller's listing. The device lists and graph rates are replaced only once all three queries
 * have succeeded, so a failure leaves the old ones in place; the server's name is written earlier,
 * by the first query.
 */
#include "platform/sound/pulse/pulse_device_listing.h"

#include "platform/sound/pipewire/pipewire_graph_rates.h"
#include "platform/sound/pipewire_rates_text.h"
#include "platform/sound/pulse/pulse_connection.h"
#include "platform/sound/pulse/pulse_device_queries.h"

namespace kavo::sound {

namespace {

template <class Device>
ListedDevice listed(const Device& d) {
    // Filled by position, so the order here has to match ListedDevice's members.
    return {d.name, d.description, d.rate, d.channels, d.format, d.isDefault};
}

}  // namespace

ListingOutcome listPulseDevices(DeviceListing& listing, int& error) {
    PulseConnection c;
    if (const int code = c.connect("kavo-list"); code != 0) {
        error = code;
        return ListingOutcome::NoServer;
    }
    std::vector<PulseSource> sources;
    std::vector<PulseSink> sinks;
    if (!serverName(c, listing.server, error) || !listSources(c, sources, error) ||
        !listSinks(c, sinks, error))
        return ListingOutcome::NoAnswer;
    // Closed first: PipeWire is asked over a connection of its own.
    c.close({});
    listing.recording.clear();
    listing.outputs.clear();
    for (const PulseSource& s : sources) listing.recording.push_back(listed(s));
    for (const PulseSink& s : sinks) listing.outputs.push_back(listed(s));
    // A listing that is used again must not keep the rates of an earlier PipeWire server.
    listing.graph.reset();
    if (isPipeWireServer(listing.server)) listing.graph = queryPipeWireRates();
    return ListingOutcome::Listed;
}

}  // namespace kavo::sound
