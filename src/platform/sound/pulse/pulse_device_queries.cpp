/*
 * Turns libpulse's asynchronous requests into blocking calls on the caller's thread. Each request
 * is started under the loop's lock and waited for in await, which lets the loop thread run the
 * reply callback; that copies what it is shown into an object on the caller's stack, read once
 * await returns. Lists and lookups by name share their callbacks and differ in what they do with
 * the gathered items. The public functions take the lock themselves. They write their results only
 * on success and `error` only on failure.
 */
#include "platform/sound/pulse/pulse_device_queries.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/sample.h>
#include <pulse/volume.h>

#include <algorithm>

#include "platform/sound/pulse/pulse_outcome.h"

namespace kavo::sound {

namespace {

// What `info` points to belongs to libpulse and lasts only for the callback, so everything is
// copied. A null name must not reach std::string, and a source without a description shows its
// name instead.
PulseSource toSource(const pa_source_info& info) {
    PulseSource source;
    source.index = info.index;
    source.name = info.name ? info.name : "";
    source.description = info.description ? info.description : source.name;
    // switchInput takes an index into source.ports; a null entry skipped here shifts the later
    // ones, so that index need not be the server's position.
    for (std::uint32_t i = 0; i < info.n_ports; ++i) {
        const pa_source_port_info* port = info.ports[i];
        if (!port) continue;
        source.ports.push_back(
            {port->name ? port->name : "", port->description ? port->description : ""});
    }
    if (info.active_port && info.active_port->name) source.activePort = info.active_port->name;
    // The mean over the channels, with PA_VOLUME_NORM (65536) as 1.0: channels at 65536 and 32768
    // average 49152, which gives 0.75. An amplified source gives more than 1.
    source.volume =
        static_cast<float>(static_cast<double>(pa_cvolume_avg(&info.volume)) / PA_VOLUME_NORM);
    source.muted = info.mute != 0;
    // A monitor source carries the index of the sink it listens to; other sources carry
    // PA_INVALID_INDEX.
    source.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    source.rate = info.sample_spec.rate;
    source.channels = info.sample_spec.channels;
    source.format = pa_sample_format_to_string(info.sample_spec.format);
    return source;
}

PulseSink toSink(const pa_sink_info& info) {
    PulseSink sink;
    sink.name = info.name ? info.name : "";
    sink.description = info.description ? info.description : sink.name;
    sink.rate = info.sample_spec.rate;
    sink.channels = info.sample_spec.channels;
    sink.format = pa_sample_format_to_string(info.sample_spec.format);
    return sink;
}

// Passed to the callbacks as their user pointer. `list` points to a vector of the waiting caller;
// await cancels a request that did not finish, so no late reply writes to it after the caller has
// returned.
template <class Item>
struct ListQuery {
    std::vector<Item>* list = nullptr;
    bool failed = false;
};

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* query) {
    auto& q = *static_cast<ListQuery<PulseSource>*>(query);
    // libpulse calls this with eol 0 for each item, then once without an item: eol is positive at
    // the end of the list and negative on an error.
    if (eol < 0) q.failed = true;
    if (eol == 0 && info) q.list->push_back(toSource(*info));
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* query) {
    auto& q = *static_cast<ListQuery<PulseSink>*>(query);
    if (eol < 0) q.failed = true;
    if (eol == 0 && info) q.list->push_back(toSink(*info));
}

struct ServerQuery {
    std::string name;
    std::string defaultSource;
    std::string defaultSink;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* query) {
    auto& q = *static_cast<ServerQuery*>(query);
    if (!info) return;
    q.name = info->server_name ? info->server_name : "";
    q.defaultSource = info->default_source_name ? info->default_source_name : "";
    q.defaultSink = info->default_sink_name ? info->default_sink_name : "";
}

// Lock held: runs one query that fills `query.list`, and takes its end.
template <class Item, class Start>
bool runList(const PulseConnection& c, ListQuery<Item>& query, Start start, int& error) {
    // An operation the server refused also ends as done, so await alone would take the refusal for
    // a complete, empty list; `failed` tells the two apart.
    if (!c.await(start()) || query.failed) {
        error = c.failure(PA_ERR_NOENTITY);
        return false;
    }
    return true;
}

// A query by name, answered by one item or none.
template <class Item, class Start>
bool findOne(const PulseConnection& c, Start start, Item& item, int& error) {
    std::vector<Item> list;
    ListQuery<Item> query{&list};
    PulseConnection::Lock lock(c);
    if (!runList(
            c, query, [&] { return start(&query); }, error))
        return false;
    if (list.empty()) {
        error = PA_ERR_NOENTITY;
        return false;
    }
    item = std::move(list.front());
    return true;
}

// Lock taken here: the server's default device names, then one list query whose items
// are marked default by name.
template <class Item, class Start>
bool listWithDefault(const PulseConnection& c, std::string ServerQuery::*defaultName,
                     std::vector<Item>& items, Start start, int& error) {
    // Gathered locally, so that the caller's `items` keeps its contents when either request fails.
    std::vector<Item> list;
    ServerQuery server;
    ListQuery<Item> query{&list};
    PulseConnection::Lock lock(c);
    if (!c.await(pa_context_get_server_info(c.context(), &onServerInfo, &server))) {
        error = c.failure(PA_ERR_NOENTITY);
        return false;
    }
    if (!runList(
            c, query, [&] { return start(&query); }, error))
        return false;
    // The items do not say which of them is the default; only the server info names it, so both
    // replies are needed before the marks can be set.
    for (Item& item : list) item.isDefault = item.name == server.*defaultName;
    items = std::move(list);
    return true;
}

}  // namespace

bool listSources(const PulseConnection& c, std::vector<PulseSource>& sources, int& error) {
    return listWithDefault<PulseSource>(
        c, &ServerQuery::defaultSource, sources,
        [&](ListQuery<PulseSource>* q) {
            return pa_context_get_source_info_list(c.context(), &onSourceInfo, q);
        },
        error);
}

// Asks for this one source only, not for the server's defaults, so isDefault is not determined
// here as it is in listSources.
bool findSource(const PulseConnection& c, const std::string& name, PulseSource& source,
                int& error) {
    return findOne<PulseSource>(
        c,
        [&](ListQuery<PulseSource>* q) {
            return pa_context_get_source_info_by_name(c.context(), name.c_str(), &onSourceInfo, q);
        },
        source, error);
}

bool listSinks(const PulseConnection& c, std::vector<PulseSink>& sinks, int& error) {
    return listWithDefault<PulseSink>(
        c, &ServerQuery::defaultSink, sinks,
        [&](ListQuery<PulseSink>* q) {
            return pa_context_get_sink_info_list(c.context(), &onSinkInfo, q);
        },
        error);
}

bool findSink(const PulseConnection& c, const std::string& name, PulseSink& sink, int& error) {
    return findOne<PulseSink>(
        c,
        [&](ListQuery<PulseSink>* q) {
            return pa_context_get_sink_info_by_name(c.context(), name.c_str(), &onSinkInfo, q);
        },
        sink, error);
}

bool findPlaybackSink(const PulseConnection& c, pa_stream* stream, PulseSink& sink, int& error) {
    std::string name;
    {
        // The name is copied under the lock, which is released before findSink takes it again: its
        // wait must be able to hand the lock to the loop thread, and an outer hold could prevent
        // that.
        PulseConnection::Lock lock(c);
        if (const char* device = pa_stream_get_device_name(stream)) name = device;
    }
    if (name.empty()) {
        error = PA_ERR_NOENTITY;
        return false;
    }
    return findSink(c, name, sink, error);
}

bool serverName(const PulseConnection& c, std::string& name, int& error) {
    ServerQuery server;
    PulseConnection::Lock lock(c);
    if (!c.await(pa_context_get_server_info(c.context(), &onServerInfo, &server))) {
        error = c.failure(PA_ERR_NOENTITY);
        return false;
    }
    name = server.name;
    return true;
}

// Port and mute change only for On and Off, the volume only when `volume` is not negative. With
// On, `input` must be a valid index into source.ports unless that list is empty.
bool switchInput(const PulseConnection& c, const PulseSource& source, std::size_t input,
                 InputSwitch how, float volume, int& error) {
    const char* name = source.name.c_str();
    bool ok = true;
    PulseConnection::Lock lock(c);
    auto run = [&](auto&& call) {
        PulseOutcome outcome;
        pa_operation* op = call(&outcome);
        // `ok` comes last, so a failed step is remembered but the later ones are still tried.
        // After a step that ran out of time the next waits at most 100 ms instead of 2000.
        ok = c.await(op) && outcome.success != 0 && ok;
    };
    if (how == InputSwitch::On) {
        // The port is chosen before the mute is lifted, so that the source does not open on the
        // former port. A source without ports is only unmuted.
        if (!source.ports.empty()) {
            const std::string port = source.ports[input].name;
            run([&](PulseOutcome* o) {
                return pa_context_set_source_port_by_name(c.context(), name, port.c_str(),
                                                          &PulseOutcome::onReply<pa_context>, o);
            });
        }
        run([&](PulseOutcome* o) {
            return pa_context_set_source_mute_by_name(c.context(), name, 0,
                                                      &PulseOutcome::onReply<pa_context>, o);
        });
    } else if (how == InputSwitch::Off) {
        run([&](PulseOutcome* o) {
            return pa_context_set_source_mute_by_name(c.context(), name, 1,
                                                      &PulseOutcome::onReply<pa_context>, o);
        });
    }
    if (volume >= 0.0f) {
        pa_cvolume levels;
        // All channels get the same level, so a balance between them is lost; two are assumed when
        // the count is unknown.
        const unsigned channels = source.channels != 0 ? source.channels : 2;
        // Capped before the conversion, since a value too large for pa_volume_t could not be
        // converted. Adding 0.5 rounds to the nearest step: 0.3 gives 19660.8 and is set as 19661.
        const double raw =
            std::min(static_cast<double>(volume) * PA_VOLUME_NORM, double{PA_VOLUME_MAX});
        pa_cvolume_set(&levels, channels, static_cast<pa_volume_t>(raw + 0.5));
        run([&](PulseOutcome* o) {
            return pa_context_set_source_volume_by_name(c.context(), name, &levels,
                                                        &PulseOutcome::onReply<pa_context>, o);
        });
    }
    // failure() knows only the connection's state and the last wait, so a step that was refused
    // while the connection is still ready is reported as PA_ERR_INVALID unless the last step timed
    // out.
    if (!ok) error = c.failure(PA_ERR_INVALID);
    return ok;
}

}  // namespace kavo::sound
