/*
 * Drives capture and playback over two libpulse connections and turns the caller's requests into
 * server operations that the window thread awaits under a loop's lock. recordInit keeps a fetched
 * source in current_, recordStart opens a stream on it, and onRead passes the fragments to the
 * record callback. Playback streams start corked and feed silence until channelPlay lets onWrite
 * call the fill callback. The loop threads hold raw pointers to Channel objects, so a stream is
 * detached before its Channel is freed. init must succeed before work that needs the server, and
 * recordInit must come before recordStart.
 */
#include "platform/sound/pulse_sound_library.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sound/pulse_connection.h"

namespace kavo::sound {

// One stream and what its callbacks need. The fields other than the two flags are
// set on the window thread before the stream is connected (under the loop's lock)
// and only read afterwards.
struct PulseSoundLibrary::Channel {
    // Taken from nextHandle_, which starts at 1, because 0 is what recordStart and streamCreate
    // return on failure.
    Handle handle = 0;
    PulseConnection* connection = nullptr;
    pa_stream* stream = nullptr;
    // A channel has either fill or record, depending on whether streamCreate or recordStart made
    // it; the other stays null and its stream callback is not installed.
    FillCallback fill = nullptr;
    RecordCallback record = nullptr;
    void* user = nullptr;
    // Bytes of one sample for all channels together, replaced by the size of the stream's real
    // format: 16-bit stereo gives 2 * 2 = 4.
    std::size_t frameBytes = 4;
    // channelPlay has run: until then write requests are answered with silence.
    std::atomic<bool> playing{false};
    // Set before closing, so that a callback in progress stops at the next fragment.
    std::atomic<bool> stopping{false};
    // The record callback asked to stop. Loop thread only.
    bool finished = false;
};

namespace {

constexpr pa_usec_t kRecordFragmentUsec = 10'000;
constexpr pa_usec_t kPlaybackLatencyUsec = 20'000;

// The result of one server call that reports success.
struct Outcome {
    // Starts as a failure, so an operation that ends without its reply callback is not taken for a
    // success.
    int success = 0;
};

void onContextSuccess(pa_context*, int success, void* outcome) {
    static_cast<Outcome*>(outcome)->success = success;
}

void onStreamSuccess(pa_stream*, int success, void* outcome) {
    static_cast<Outcome*>(outcome)->success = success;
}

// Runs on the loop thread at each state change and wakes the window thread, which tests
// streamSettled again in waitUntil.
void onStreamState(pa_stream*, void* channel) {
    PulseConnection::signal(static_cast<PulseSoundLibrary::Channel*>(channel)->connection);
}

// True once the connection attempt is over, well or badly: a failed or terminated stream counts as
// settled too. Callers must therefore still test for PA_STREAM_READY.
bool streamSettled(pa_stream* stream) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state != PA_STREAM_UNCONNECTED && state != PA_STREAM_CREATING;
}

// Every fragment the server has for us goes to the record callback, as it is.
void onRead(pa_stream* stream, std::size_t, void* userdata) {
    auto& channel = *static_cast<PulseSoundLibrary::Channel*>(userdata);
    // One callback may find several fragments queued, so the loop goes on until peek reports an
    // empty queue, the owner is closing or the record callback has returned false.
    while (!channel.stopping.load(std::memory_order_relaxed) && !channel.finished) {
        const void* data = nullptr;
        std::size_t length = 0;
        // Zero length means that nothing is queued. pa_stream_drop must not be called then, since
        // there is no current fragment.
        if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) return;
        // A null pointer with a length is a hole (lost data): there is nothing to hand on.
        if (data && !channel.record(channel.handle, data, static_cast<std::uint32_t>(length),
                                    channel.user)) {
            channel.finished = true;
        }
        // A hole has to be dropped as well, and so does the fragment on which the callback said
        // stop; otherwise the next peek would return the same one again.
        pa_stream_drop(stream);
    }
    if (channel.finished) {
        // The stream stays connected but goes quiet: no more read callbacks, and corked at the
        // server. It is released later by releaseRecording or free.
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        // This is the loop thread, which must not wait for itself, so the operation is only
        // unreferenced and finishes on its own.
        if (pa_operation* op = pa_stream_cork(stream, 1, nullptr, nullptr)) pa_operation_unref(op);
    }
}

// Each write request is filled in the server's own memory, whole frames at a time.
void onWrite(pa_stream* stream, std::size_t wanted, void* userdata) {
    auto& channel = *static_cast<PulseSoundLibrary::Channel*>(userdata);
    // A remainder smaller than one frame ends the loop, because libpulse accepts whole frames
    // only.
    while (wanted >= channel.frameBytes && !channel.stopping.load(std::memory_order_relaxed)) {
        void* buffer = nullptr;
        std::size_t length = wanted;
        // length goes in as the size wished for and comes back as the size of the buffer obtained,
        // which may be different; hence the limit to wanted below.
        if (pa_stream_begin_write(stream, &buffer, &length) < 0 || !buffer) return;
        length = std::min(length, wanted);
        // Cuts off a partial frame: with 4-byte frames, 1922 bytes become 1920.
        length -= length % channel.frameBytes;
        if (length == 0) {
            // A buffer taken with pa_stream_begin_write has to be either written or cancelled
            // before the callback leaves it.
            pa_stream_cancel_write(stream);
            return;
        }
        std::size_t written = length;
        if (channel.playing.load(std::memory_order_relaxed)) {
            // The fill callback may deliver less than it was asked for. Its count is limited to
            // the buffer and rounded down to whole frames, and the loop then asks again for what
            // is still wanted.
            written = channel.fill(channel.handle, buffer, static_cast<std::uint32_t>(length),
                                   channel.user);
            written = std::min(written, length);
            written -= written % channel.frameBytes;
        } else {
            std::memset(buffer, 0, length);
        }
        // Nothing delivered ends this request. Going round again would repeat it with wanted
        // unchanged and could spin on the loop thread.
        if (written == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        if (pa_stream_write(stream, buffer, written, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        wanted -= written;
    }
}

// Lock held: the stream gets no callback after this.
void detach(PulseSoundLibrary::Channel& channel) {
    // An empty stream pointer marks a channel that is detached already, so a second call does
    // nothing.
    if (!channel.stream) return;
    // The callbacks are cleared before the disconnect, so that the state change it causes does not
    // reach a Channel that is about to be freed.
    pa_stream_set_state_callback(channel.stream, nullptr, nullptr);
    pa_stream_set_read_callback(channel.stream, nullptr, nullptr);
    pa_stream_set_write_callback(channel.stream, nullptr, nullptr);
    pa_stream_disconnect(channel.stream);
    pa_stream_unref(channel.stream);
    channel.stream = nullptr;
}

// Copies everything out of the server's reply, because libpulse keeps info valid only during the
// callback. Null strings become empty ones, and a missing description falls back to the name.
PulseSoundLibrary::Source toSource(const pa_source_info& info) {
    PulseSoundLibrary::Source source;
    source.name = info.name ? info.name : "";
    source.description = info.description ? info.description : source.name;
    for (std::uint32_t i = 0; i < info.n_ports; ++i) {
        const pa_source_port_info* port = info.ports[i];
        if (!port) continue;
        source.ports.push_back(
            {port->name ? port->name : "", port->description ? port->description : ""});
    }
    if (info.active_port && info.active_port->name) source.activePort = info.active_port->name;
    // The mean over all channels, as a fraction of PA_VOLUME_NORM (65536): a mean of 32768 gives
    // 0.5, and an amplified source gives more than 1.0.
    source.volume =
        static_cast<float>(static_cast<double>(pa_cvolume_avg(&info.volume)) / PA_VOLUME_NORM);
    source.muted = info.mute != 0;
    // A monitor source carries what a sink plays; an ordinary source has no such sink and reports
    // PA_INVALID_INDEX.
    source.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    source.rate = info.sample_spec.rate;
    source.channels = info.sample_spec.channels;
    return source;
}

struct SourceQuery {
    std::vector<PulseSoundLibrary::Source>* list = nullptr;
    bool failed = false;
};

// Called once for each source with eol 0, then a last time without one: eol is positive at the end
// of the list and negative on an error. The query lives on the stack of the waiting caller, which
// stays in await until the operation has ended or is cancelled.
void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* query) {
    auto& q = *static_cast<SourceQuery*>(query);
    if (eol < 0) q.failed = true;
    if (eol == 0 && info) q.list->push_back(toSource(*info));
}

struct ServerQuery {
    std::string defaultSource;
    std::string defaultSink;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* query) {
    auto& q = *static_cast<ServerQuery*>(query);
    if (!info) return;
    q.defaultSource = info->default_source_name ? info->default_source_name : "";
    q.defaultSink = info->default_sink_name ? info->default_sink_name : "";
}

struct SinkQuery {
    std::string description;
    std::uint32_t rate = 0;
};

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* query) {
    auto& q = *static_cast<SinkQuery*>(query);
    // Both the end mark and an error leave the query as it was; a rate still 0 then means unknown
    // to checkRate.
    if (eol != 0 || !info) return;
    q.description = info->description ? info->description : (info->name ? info->name : "");
    q.rate = info->sample_spec.rate;
}

}  // namespace

PulseSoundLibrary::PulseSoundLibrary() = default;

PulseSoundLibrary::~PulseSoundLibrary() {
    free();
}

// Tests that the connection is open and its context ready, and sets error_ if not. The lock is
// released on return, so the server may still go away afterwards; the later waits notice that
// themselves.
bool PulseSoundLibrary::usable(PulseConnection* connection) {
    if (!connection || !connection->open()) {
        error_ = PA_ERR_BADSTATE;
        return false;
    }
    PulseConnection::Lock lock(*connection);
    if (!connection->ready()) {
        error_ = connection->error();
        return false;
    }
    return true;
}

bool PulseSoundLibrary::init(int, std::uint32_t, std::uint32_t, std::uintptr_t) {
    // A repeated init keeps two working connections and their streams. If either is broken, both
    // are torn down and all streams and the opened source go with them.
    if (recording_ && playback_ && usable(recording_.get()) && usable(playback_.get())) return true;
    free();
    // Both connections stay local until both have succeeded. If playback fails, the recording
    // connection is closed by its destructor and the members remain empty.
    auto recording = std::make_unique<PulseConnection>();
    int code = recording->connect("KAVO", "kavo-record");
    if (code != 0) {
        error_ = code;
        return false;
    }
    auto playback = std::make_unique<PulseConnection>();
    code = playback->connect("KAVO", "kavo-playback");
    if (code != 0) {
        error_ = code;
        return false;
    }
    recording_ = std::move(recording);
    playback_ = std::move(playback);
    checkDefaultSinkRate();
    return true;
}

// Opens nothing, only confirms that both connections still work. Playback is tested first, so its
// error is the one reported when both are down.
bool PulseSoundLibrary::start() {
    return usable(playback_.get()) && usable(recording_.get());
}

void PulseSoundLibrary::checkRate(const std::string& device, std::uint32_t rate) {
    // Warns at most once in the object's life, even across free and a new init. For example, 48000
    // Hz is below kRate and warns, 96000 Hz does not, and 0 means the rate is not known.
    if (rate == 0 || rate >= kRate || rateWarned_) return;
    rateWarned_ = true;
    std::fprintf(
        stderr,
        "KAVO: the sound server runs \"%s\" at %u Hz, below %u Hz: the IF carriers cannot pass.\n",
        device.c_str(), static_cast<unsigned>(rate), static_cast<unsigned>(kRate));
}

// Asks for the name of the default sink first and then for that sink's data. A failure at either
// step just skips the warning: error_ is not touched and init still succeeds.
void PulseSoundLibrary::checkDefaultSinkRate() {
    PulseConnection& c = *playback_;
    SinkQuery sink;
    {
        PulseConnection::Lock lock(c);
        ServerQuery server;
        if (!c.await(pa_context_get_server_info(c.context(), &onServerInfo, &server))) return;
        if (server.defaultSink.empty()) return;
        if (!c.await(pa_context_get_sink_info_by_name(c.context(), server.defaultSink.c_str(),
                                                      &onSinkInfo, &sink)))
            return;
    }
    // Called after the lock is released, so that printing does not hold up the playback thread.
    checkRate(sink.description, sink.rate);
}

// Replaces sources_ only when both answers are complete; after a failure the earlier list and its
// indices remain in force.
bool PulseSoundLibrary::fetchSources() {
    if (!usable(recording_.get())) return false;
    PulseConnection& c = *recording_;
    std::vector<Source> list;
    ServerQuery server;
    SourceQuery query{&list};
    PulseConnection::Lock lock(c);
    if (!c.await(pa_context_get_server_info(c.context(), &onServerInfo, &server)) ||
        !c.await(pa_context_get_source_info_list(c.context(), &onSourceInfo, &query)) ||
        query.failed) {
        error_ = c.error();
        return false;
    }
    // The source data does not say which source is the default, so it is matched by name with the
    // server's answer. Sources from fetchSource keep isDefault false.
    for (Source& s : list) s.isDefault = s.name == server.defaultSource;
    sources_ = std::move(list);
    return true;
}

bool PulseSoundLibrary::fetchSource(const std::string& name, Source& source) {
    if (!usable(recording_.get())) return false;
    PulseConnection& c = *recording_;
    std::vector<Source> list;
    SourceQuery query{&list};
    PulseConnection::Lock lock(c);
    if (!c.await(
            pa_context_get_source_info_by_name(c.context(), name.c_str(), &onSourceInfo, &query)) ||
        query.failed || list.empty()) {
        // With the context still ready, the server is there but gave no such source, so the error
        // is PA_ERR_NOENTITY; otherwise the connection's own error is reported.
        error_ = c.ready() ? PA_ERR_NOENTITY : c.error();
        return false;
    }
    source = std::move(list.front());
    return true;
}

bool PulseSoundLibrary::recordGetDeviceInfo(std::uint32_t device, DeviceInfo& info) {
    // Device 0 starts a listing: the list is taken afresh from the server.
    if ((device == 0 || sources_.empty()) && !fetchSources()) return false;
    // Indices refer to the list last fetched. Counting up from 0 until this failure walks through
    // one consistent snapshot.
    if (device >= sources_.size()) {
        error_ = PA_ERR_NOENTITY;
        return false;
    }
    const Source& s = sources_[device];
    info.name = s.description;
    // The unique source name travels in driver, the readable description in name. The kDeviceInit
    // flag below compares by source name, since two sources may share a description.
    info.driver = s.name;
    info.flags = kDeviceEnabled | (s.isDefault ? kDeviceDefault : 0u) |
                 (s.isMonitor ? kDeviceLoopback : 0u) |
                 (current_ && current_->name == s.name ? kDeviceInit : 0u);
    return true;
}

bool PulseSoundLibrary::recordInit(int device) {
    if (sources_.empty() && !fetchSources()) return false;
    const Source* chosen = nullptr;
    // Any negative number picks the default as of the last listing. If no source carries that
    // mark, chosen stays null and the call fails.
    if (device < 0) {
        for (const Source& s : sources_) {
            if (s.isDefault) chosen = &s;
        }
    } else if (static_cast<std::size_t>(device) < sources_.size()) {
        chosen = &sources_[static_cast<std::size_t>(device)];
    }
    if (!chosen) {
        error_ = PA_ERR_NOENTITY;
        return false;
    }
    Source fresh;
    // The listing may be old, so the source is asked for again by name. If it has gone, current_
    // keeps the source opened before. fetchSource leaves sources_ alone, so chosen stays valid
    // meanwhile.
    if (!fetchSource(chosen->name, fresh)) return false;
    current_ = std::move(fresh);
    checkRate(current_->description, current_->rate);
    return true;
}

// Answers from the stored source without asking the server. An empty result marks the end of the
// inputs, so a caller can count up from 0; error_ is not set.
std::optional<std::string> PulseSoundLibrary::recordGetInputName(int input) {
    if (!current_ || input < 0) return std::nullopt;
    const auto index = static_cast<std::size_t>(input);
    if (current_->ports.empty()) {
        if (index == 0) return current_->description;
        return std::nullopt;
    }
    if (index >= current_->ports.size()) return std::nullopt;
    const Port& port = current_->ports[index];
    return port.description.empty() ? port.name : port.description;
}

std::uint32_t PulseSoundLibrary::recordGetInput(int input, float* volume) {
    if (!current_) {
        error_ = PA_ERR_BADSTATE;
        return kInputError;
    }
    Source fresh;
    // Volume, mute and active port can be changed by other programs, so they are read anew on
    // every call. The range check comes after this because the ports may have changed as well.
    if (!fetchSource(current_->name, fresh)) return kInputError;
    current_ = std::move(fresh);
    const std::size_t inputs = current_->ports.empty() ? 1 : current_->ports.size();
    if (input < 0 || static_cast<std::size_t>(input) >= inputs) {
        error_ = PA_ERR_NOENTITY;
        return kInputError;
    }
    const bool on =
        current_->ports.empty()
            ? !current_->muted
            : current_->ports[static_cast<std::size_t>(input)].name == current_->activePort;
    // Written only on success; on kInputError the caller's value is unchanged. The volume belongs
    // to the whole source and is the same for each of its ports.
    if (volume) *volume = current_->volume;
    return on ? 0u : kInputOff;
}

bool PulseSoundLibrary::recordSetInput(int input, std::uint32_t flags, float volume) {
    if (!current_) {
        error_ = PA_ERR_BADSTATE;
        return false;
    }
    const std::size_t inputs = current_->ports.empty() ? 1 : current_->ports.size();
    if (input < 0 || static_cast<std::size_t>(input) >= inputs) {
        error_ = PA_ERR_NOENTITY;
        return false;
    }
    if (!usable(recording_.get())) return false;
    PulseConnection& c = *recording_;
    // A copy, because current_ is replaced at the end of the function while the name is still
    // needed for the query.
    const std::string name = current_->name;
    bool ok = true;
    {
        PulseConnection::Lock lock(c);
        auto run = [&](auto&& call) {
            Outcome outcome;
            pa_operation* op = call(&outcome);
            // await stands first so that it runs even after an earlier step failed. With ok in
            // front, the operation would be neither awaited nor released, and its callback could
            // write to an outcome that no longer exists.
            ok = c.await(op) && outcome.success != 0 && ok;
        };
        // If both flags are set, on wins. The port is switched before the unmute, and a source
        // without ports is only unmuted.
        if (flags & kInputOn) {
            if (!current_->ports.empty()) {
                const std::string port = current_->ports[static_cast<std::size_t>(input)].name;
                run([&](Outcome* o) {
                    return pa_context_set_source_port_by_name(c.context(), name.c_str(),
                                                              port.c_str(), &onContextSuccess, o);
                });
            }
            run([&](Outcome* o) {
                return pa_context_set_source_mute_by_name(c.context(), name.c_str(), 0,
                                                          &onContextSuccess, o);
            });
        } else if (flags & kInputOff) {
            run([&](Outcome* o) {
                return pa_context_set_source_mute_by_name(c.context(), name.c_str(), 1,
                                                          &onContextSuccess, o);
            });
        }
        // A negative volume leaves the level alone, so a caller can switch an input without
        // touching it.
        if (volume >= 0.0f) {
            pa_cvolume levels;
            // A channel count of 0 would not make a valid volume, so 2 is used in its place.
            const unsigned channels = current_->channels != 0 ? current_->channels : 2;
            const double raw =
                std::min(static_cast<double>(volume) * PA_VOLUME_NORM, double{PA_VOLUME_MAX});
            // Adding 0.5 rounds to the nearest step: 0.25 becomes 16384 and 1.0 becomes 65536. The
            // limit above keeps large values inside the range of pa_volume_t.
            pa_cvolume_set(&levels, channels, static_cast<pa_volume_t>(raw + 0.5));
            run([&](Outcome* o) {
                return pa_context_set_source_volume_by_name(c.context(), name.c_str(), &levels,
                                                            &onContextSuccess, o);
            });
        }
        if (!ok) error_ = c.ready() ? PA_ERR_INVALID : c.error();
    }
    Source fresh;
    // Reads back what the server really set, even after a failure, since some of the steps may
    // have taken effect.
    if (fetchSource(name, fresh)) current_ = std::move(fresh);
    return ok;
}

void PulseSoundLibrary::releaseRecording() {
    if (!record_) return;
    // Set before taking the lock, because the lock has to wait for a running callback; onRead then
    // leaves after its current fragment instead of emptying the queue.
    record_->stopping.store(true, std::memory_order_relaxed);
    if (recording_ && recording_->open()) {
        PulseConnection::Lock lock(*recording_);
        detach(*record_);
    }
    record_.reset();
}

Handle PulseSoundLibrary::recordStart(std::uint32_t frequency, std::uint32_t channels,
                                      std::uint32_t, RecordCallback record, void* user) {
    if (!current_) {
        error_ = PA_ERR_BADSTATE;
        return 0;
    }
    const pa_sample_spec format{PA_SAMPLE_S16LE, frequency, static_cast<std::uint8_t>(channels)};
    // The limit on channels is needed because of the narrowing above: 257 would turn into 1 and
    // pass as a valid format.
    if (!record || channels > 255 || !pa_sample_spec_valid(&format)) {
        error_ = PA_ERR_INVALID;
        return 0;
    }
    if (!usable(recording_.get())) return 0;
    // Comes after the checks, so a bad argument or a dead server does not end the running
    // recording. If opening the new stream fails later, the old one is already gone.
    releaseRecording();

    PulseConnection& c = *recording_;
    // On the heap, so the address given to the callbacks stays the same when ownership moves to
    // record_.
    auto channel = std::make_unique<Channel>();
    channel->handle = nextHandle_++;
    channel->connection = &c;
    channel->record = record;
    channel->user = user;
    channel->frameBytes = pa_frame_size(&format);

    PulseConnection::Lock lock(c);
    channel->stream = pa_stream_new(c.context(), "KAVO capture", &format, nullptr);
    if (!channel->stream) {
        error_ = c.error();
        return 0;
    }
    pa_stream_set_state_callback(channel->stream, &onStreamState, channel.get());
    pa_stream_set_read_callback(channel->stream, &onRead, channel.get());
    pa_buffer_attr attributes;
    // The value -1 leaves a field to the server. For recording only fragsize is chosen here.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    // Ten milliseconds of audio in bytes: at 96000 Hz in 16-bit stereo, 96000 * 4 / 100 = 3840.
    attributes.fragsize =
        static_cast<std::uint32_t>(pa_usec_to_bytes(kRecordFragmentUsec, &format));
    pa_stream* stream = channel->stream;
    // The wait gives up the lock while it sleeps, so onRead may already run before recordStart
    // returns. The channel must be completely filled in before this point.
    if (pa_stream_connect_record(stream, current_->name.c_str(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY) < 0 ||
        !c.waitUntil([stream] { return streamSettled(stream); }) ||
        pa_stream_get_state(stream) != PA_STREAM_READY) {
        // The error is read before detach, whose own calls could change the context's last error.
        error_ = c.error();
        detach(*channel);
        return 0;
    }
    record_ = std::move(channel);
    return record_->handle;
}

Handle PulseSoundLibrary::streamCreate(std::uint32_t frequency, std::uint32_t channels,
                                       std::uint32_t, FillCallback fill, void* user) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, frequency, static_cast<std::uint8_t>(channels)};
    if (!fill || channels > 255 || !pa_sample_spec_valid(&format)) {
        error_ = PA_ERR_INVALID;
        return 0;
    }
    if (!usable(playback_.get())) return 0;

    PulseConnection& c = *playback_;
    auto channel = std::make_unique<Channel>();
    channel->handle = nextHandle_++;
    channel->connection = &c;
    channel->fill = fill;
    channel->user = user;
    channel->frameBytes = pa_frame_size(&format);

    PulseConnection::Lock lock(c);
    channel->stream = pa_stream_new(c.context(), "KAVO playback", &format, nullptr);
    if (!channel->stream) {
        error_ = c.error();
        return 0;
    }
    pa_stream_set_state_callback(channel->stream, &onStreamState, channel.get());
    pa_stream_set_write_callback(channel->stream, &onWrite, channel.get());
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // Twenty milliseconds of buffered audio: at 96000 Hz in 16-bit stereo, 96000 * 4 / 50 = 7680
    // bytes.
    attributes.tlength =
        static_cast<std::uint32_t>(pa_usec_to_bytes(kPlaybackLatencyUsec, &format));
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    pa_stream* stream = channel->stream;
    const auto streamFlags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    // The null device name selects the server's default sink. Write requests can arrive as soon as
    // the stream is set up, and onWrite answers them with silence because playing is still false.
    if (pa_stream_connect_playback(stream, nullptr, &attributes, streamFlags, nullptr, nullptr) <
            0 ||
        !c.waitUntil([stream] { return streamSettled(stream); }) ||
        pa_stream_get_state(stream) != PA_STREAM_READY) {
        error_ = c.error();
        detach(*channel);
        return 0;
    }
    // Streams add up here and are released together in free; a new one does not replace an earlier
    // one.
    playbacks_.push_back(std::move(channel));
    return playbacks_.back()->handle;
}

bool PulseSoundLibrary::channelPlay(Handle stream, bool restart) {
    auto found =
        std::find_if(playbacks_.begin(), playbacks_.end(),
                     [stream](const std::unique_ptr<Channel>& ch) { return ch->handle == stream; });
    if (found == playbacks_.end()) {
        error_ = PA_ERR_NOENTITY;
        return false;
    }
    if (!usable(playback_.get())) return false;
    Channel& channel = **found;
    PulseConnection& c = *playback_;
    PulseConnection::Lock lock(c);
    // Set under the lock and before the flush, so the requests that follow go to the fill callback
    // and no further silence is queued.
    channel.playing.store(true, std::memory_order_relaxed);
    // Starts as a success, so that the test below also passes when no flush is asked for.
    Outcome flushed{1};
    // A restart throws away what is buffered, including the silence written while the stream was
    // corked.
    if (restart) c.await(pa_stream_flush(channel.stream, &onStreamSuccess, &flushed));
    Outcome uncorked;
    const bool ok = c.await(pa_stream_cork(channel.stream, 0, &onStreamSuccess, &uncorked)) &&
                    uncorked.success != 0 && flushed.success != 0;
    if (!ok) error_ = c.ready() ? PA_ERR_BADSTATE : c.error();
    return ok;
}

// Used by the destructor and by init, and harmless when nothing is open. nextHandle_ is not reset,
// so handles from before do not match streams created afterwards.
void PulseSoundLibrary::free() {
    // Both audio threads are told first, so that each leaves its callback at the
    // next fragment while the other connection is being closed.
    if (record_) record_->stopping.store(true, std::memory_order_relaxed);
    for (auto& channel : playbacks_) channel->stopping.store(true, std::memory_order_relaxed);
    if (recording_)
        recording_->close([this] {
            // close runs this under the loop's lock and before it releases the context, so the
            // stream is gone while its context still exists.
            if (record_) detach(*record_);
        });
    if (playback_)
        playback_->close([this] {
            for (auto& channel : playbacks_) detach(*channel);
        });
    // The channels are freed only now, when both loop threads have stopped and no callback can
    // still hold a pointer to them.
    record_.reset();
    playbacks_.clear();
    recording_.reset();
    playback_.reset();
    sources_.clear();
    // Forgets the opened source too, so recordInit is needed again before the next recordStart.
    current_.reset();
}

}  // namespace kavo::sound
