/*
 * Runs the program's sound calls over two server connections, one for the capture and one for the
 * playbacks and device queries. recordStart, streamCreate and the queries of the recording
 * selection go through revive first, which after a loss closes everything and connects both anew.
 * Streams are owned here as channels, which hold plain pointers to the settle, the clock match and
 * the trouble counts they share; that sharing lets a capture's start reach the playbacks' reads.
 * Losses and warnings go out to the program through notify.
 */
#include "platform/sound/pulse/pulse_sound_library.h"

#include <pulse/error.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/sound/pipewire/pipewire_graph_rates.h"
#include "platform/sound/pulse/pulse_connection.h"
#include "platform/sound/pulse/pulse_device_listing.h"
#include "platform/sound/pulse/pulse_device_queries.h"
#include "platform/sound/pulse/pulse_stream_restart.h"
#include "platform/sound/pulse/pulse_streams.h"

namespace kavo::sound {

namespace {

// KAVO_RATE_MATCH=off: the playback reads at the output's pace, as without a clock match.
bool rateMatchWanted() {
    // Only the exact word "off" turns the matching off; an unset variable or "OFF" leaves it on.
    const char* setting = std::getenv("KAVO_RATE_MATCH");
    return !setting || std::string_view(setting) != "off";
}

}  // namespace

PulseSoundLibrary::PulseSoundLibrary()
    : recordingSelection_([this] { return answeringServer(); }, error_),
      captureWatch_([this](Notice notice, const std::string& text) { notify(notice, text); }),
      rateMatch_(rateMatchWanted()),
      trouble_(std::make_unique<StreamTroubleCounts>()),
      reconnector_([this] { notify(Notice::ServerBack, {}); }) {}

PulseSoundLibrary::~PulseSoundLibrary() {
    free();
}

void PulseSoundLibrary::setNotices(NoticeCallback callback, void* user) {
    std::lock_guard lock(noticeMutex_);
    notice_ = callback;
    noticeUser_ = user;
}

void PulseSoundLibrary::notify(Notice notice, const std::string& text) {
    // The lock stays held while the callback runs, so setNotices on another thread waits until it
    // has returned, and a callback is never paired with the user pointer of another setting.
    std::lock_guard lock(noticeMutex_);
    if (notice_) notice_(notice, text, noticeUser_);
}

// Given to both connections as their loss callback; the reconnector runs the body for the first
// report only, so the program hears of one loss once.
void PulseSoundLibrary::serverGone() {
    reconnector_.serverGone([this] {
        captureWatch_.serverGone();
        notify(Notice::ServerLost, {});
    });
}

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

// Both connections stay in locals until both have answered, so a failure of the second also drops
// the first and leaves the members as they were.
bool PulseSoundLibrary::connectBoth() {
    auto recording = std::make_unique<PulseConnection>();
    int code = recording->connect("kavo-record", [this] { serverGone(); });
    if (code != 0) {
        error_ = code;
        return false;
    }
    auto playback = std::make_unique<PulseConnection>();
    code = playback->connect("kavo-playback", [this] { serverGone(); });
    if (code != 0) {
        error_ = code;
        return false;
    }
    recording_ = std::move(recording);
    playback_ = std::move(playback);
    captureWatch_.listen(*playback_);
    return true;
}

void PulseSoundLibrary::closeBoth() {
    if (record_) record_->stopping.store(true, std::memory_order_relaxed);
    for (auto& channel : playbacks_) channel->stopping.store(true, std::memory_order_relaxed);
    // Both audio threads are told first, so that each leaves its callback at the
    // next fragment while the other connection is being closed.
    if (recording_)
        recording_->close([this] {
            if (record_) detachStream(*record_);
        });
    if (playback_)
        playback_->close([this] {
            for (auto& channel : playbacks_) detachStream(*channel);
        });
    // The watch was given the capture's channel, so it lets go before the channel is destroyed.
    captureWatch_.forget();
    record_.reset();
    playbacks_.clear();
    recording_.reset();
    playback_.reset();
}

bool PulseSoundLibrary::init(int, std::uint32_t, std::uint32_t, std::uintptr_t) {
    if (recording_ && playback_ && usable(recording_.get()) && usable(playback_.get())) return true;
    free();
    if (!connectBoth()) return false;
    graphCheck_.start(*playback_,
                      [this](const std::string& text) { notify(Notice::GraphRate, text); });
    return true;
}

// Without a loss this is one flag read. After one, true means new connections with no streams: the
// capture is gone, `playbacks_` is empty and the old handles find nothing, so the program has to
// open its streams again.
bool PulseSoundLibrary::revive() {
    if (!reconnector_.serverLost()) return true;
    closeBoth();
    recordingSelection_.forget();
    return reconnector_.reconnect([this] { return connectBoth(); });
}

bool PulseSoundLibrary::start() {
    return usable(playback_.get()) && usable(recording_.get());
}

void PulseSoundLibrary::warnAbout(const DeviceFormat& device) {
    const auto warning = warnings_.firstWarning(device);
    if (!warning) return;
    std::fprintf(stderr, "KAVO: %s\n", warning->c_str());
    notify(Notice::Warning, *warning);
}

// The recording selection calls this in the middle of its own methods, and revive may then call
// the selection's forget(), so what it kept can be gone on return. The queries use the playback
// connection and need no capture.
const PulseConnection* PulseSoundLibrary::answeringServer() {
    return revive() && usable(playback_.get()) ? playback_.get() : nullptr;
}

bool PulseSoundLibrary::recordGetDeviceInfo(std::uint32_t device, DeviceInfo& info) {
    return recordingSelection_.info(device, info);
}

bool PulseSoundLibrary::recordInit(int device) {
    if (!recordingSelection_.open(device)) return false;
    const PulseSource& opened = *recordingSelection_.opened();
    warnAbout({DeviceRole::Capture, opened.description, opened.rate, opened.channels});
    return true;
}

std::optional<std::string> PulseSoundLibrary::recordGetInputName(int input) {
    return recordingSelection_.inputName(input);
}

std::uint32_t PulseSoundLibrary::recordGetInput(int input, float* volume) {
    return recordingSelection_.input(input, volume);
}

bool PulseSoundLibrary::recordSetInput(int input, std::uint32_t flags, float volume) {
    return recordingSelection_.setInput(input, flags, volume);
}

std::unique_ptr<PulseChannel> PulseSoundLibrary::newChannel(ChannelDescription description) {
    description.handle = nextHandle_++;
    description.settle = &settle_;
    description.clockMatch = rateMatch_ ? &clockMatch_ : nullptr;
    description.trouble = trouble_.get();
    return std::make_unique<PulseChannel>(std::move(description));
}

void PulseSoundLibrary::releaseRecording() {
    if (!record_) return;
    // A recording callback that waits for the window thread gives up once it sees
    // this flag, so the lock below is never held against the window thread.
    record_->stopping.store(true, std::memory_order_relaxed);
    captureWatch_.forget();
    if (recording_ && recording_->open()) {
        PulseConnection::Lock lock(*recording_);
        detachStream(*record_);
    }
    record_.reset();
}

Handle PulseSoundLibrary::recordStart(std::uint32_t frequency, std::uint32_t channels,
                                      std::uint32_t, RecordCallback record, void* user) {
    const PulseSource* source = recordingSelection_.opened();
    if (!source) {
        error_ = PA_ERR_BADSTATE;
        return 0;
    }
    const auto format = streamFormat(frequency, channels);
    if (!record || !format) {
        error_ = PA_ERR_INVALID;
        return 0;
    }
    if (!revive()) return 0;
    releaseRecording();
    if (!usable(recording_.get())) return 0;

    // Known before the stream runs, so that its source's removal is never missed.
    record_ = newChannel({.record = record,
                          .user = user,
                          .device = source->description,
                          .request = captureRequest(source->name, *format),
                          .lost = [this](PulseChannel&) { captureWatch_.captureLost(); }});
    captureWatch_.watch(*record_, source->index);
    // Told before the stream opens, since fragments may arrive on the loop thread before
    // openStream returns. If opening fails, the settle is told that the capture is abandoned.
    settle_.captureStarting();
    clockMatch_.captureStarting();
    if (!openStream(*recording_, *record_, error_)) {
        settle_.captureAbandoned();
        releaseRecording();
        return 0;
    }
    return record_->description.handle;
}

// The `lost` callback only sets `lostForGood`; the channel stays listed until the next
// streamCreate clears it out here. It is detached under the lock before erase_if destroys it.
void PulseSoundLibrary::releaseLostPlaybacks() {
    if (!playback_ || !playback_->open()) return;
    PulseConnection::Lock lock(*playback_);
    std::erase_if(playbacks_, [](const std::unique_ptr<PulseChannel>& channel) {
        if (!channel->lostForGood.load(std::memory_order_relaxed)) return false;
        detachStream(*channel);
        return true;
    });
}

Handle PulseSoundLibrary::streamCreate(std::uint32_t frequency, std::uint32_t channels,
                                       std::uint32_t, FillCallback fill, void* user) {
    const auto format = streamFormat(frequency, channels);
    if (!fill || !format) {
        error_ = PA_ERR_INVALID;
        return 0;
    }
    if (!revive() || !usable(playback_.get())) return 0;
    releaseLostPlaybacks();

    // Listed before it connects, so that free() always finds it.
    playbacks_.push_back(
        newChannel({.fill = fill,
                    .user = user,
                    .request = playbackRequest(*format, output_),
                    .lost = [this](PulseChannel& lost) {
                        // The exchange lets one notice through per channel, however often the
                        // stream reports its loss.
                        if (!lost.lostForGood.exchange(true, std::memory_order_relaxed))
                            notify(Notice::PlaybackLost, lost.description.device);
                    }}));
    PulseChannel& opened = *playbacks_.back();
    if (!openStream(*playback_, opened, error_)) {
        playbacks_.pop_back();
        return 0;
    }
    // A stream made anew while a capture runs (its output lost, the server back):
    // its reads are placed on the capture's anchor, as after a start.
    tellPlaybackMadeAnew(opened.description);
    PulseSink sink;
    // The stream counts as created even when its output cannot be found; the code goes to
    // `ignored` so that `error_` is left alone.
    int ignored = 0;
    if (findPlaybackSink(*playback_, opened.stream, sink, ignored)) {
        {
            // The `lost` callback reads this text for its notice, so it is written under the
            // connection's lock.
            PulseConnection::Lock lock(*playback_);
            opened.description.device = sink.description;
        }
        warnAbout({DeviceRole::Output, sink.description, sink.rate, sink.channels});
    }
    return opened.description.handle;
}

std::vector<std::unique_ptr<PulseChannel>>::iterator PulseSoundLibrary::findPlayback(
    Handle stream) {
    auto found = std::find_if(playbacks_.begin(), playbacks_.end(),
                              [stream](const std::unique_ptr<PulseChannel>& ch) {
                                  return ch->description.handle == stream;
                              });
    if (found == playbacks_.end()) error_ = PA_ERR_NOENTITY;
    return found;
}

bool PulseSoundLibrary::channelPlay(Handle stream, bool restart) {
    const auto found = findPlayback(stream);
    if (found == playbacks_.end() || !usable(playback_.get())) return false;
    return playStream(*playback_, **found, restart, error_);
}

bool PulseSoundLibrary::streamFree(Handle stream) {
    const auto found = findPlayback(stream);
    if (found == playbacks_.end()) return false;
    PulseChannel& channel = **found;
    // The fill callback never waits for the window thread: the lock is enough.
    channel.stopping.store(true, std::memory_order_relaxed);
    // A closed connection does not stop the release: the channel is still erased and the call
    // succeeds.
    if (playback_ && playback_->open()) {
        PulseConnection::Lock lock(*playback_);
        detachStream(channel);
    }
    playbacks_.erase(found);
    return true;
}

bool PulseSoundLibrary::getDeviceInfo(std::uint32_t device, DeviceInfo& info) {
    // Device 0 starts a new listing and later numbers read the kept one. With two sinks, 0 asks
    // the server, 1 comes from `outputs_` and 2 fails with PA_ERR_NOENTITY. A failed query leaves
    // the list empty, so that no number finds an old entry.
    if (device == 0) {
        outputs_.clear();
        const PulseConnection* server = answeringServer();
        if (!server || !listSinks(*server, outputs_, error_)) {
            outputs_.clear();
            return false;
        }
    }
    if (device >= outputs_.size()) {
        error_ = PA_ERR_NOENTITY;
        return false;
    }
    const PulseSink& sink = outputs_[device];
    info.name = sink.description;
    info.driver = sink.name;
    info.flags = kDeviceEnabled | (sink.isDefault ? kDeviceDefault : 0);
    return true;
}

std::string PulseSoundLibrary::allowGraphRate() {
    const AllowRateResult result = allowPipeWireRate(static_cast<int>(kSignalRate));
    // A rate that was allowed already restarts the streams too; any other outcome leaves them as
    // they are.
    if (result.outcome == AllowOutcome::Added || result.outcome == AllowOutcome::AlreadyAllowed)
        restartStreams();
    return allowedRateReport(result, pipeWireConfigFile());
}

ListingOutcome PulseSoundLibrary::listDevices(DeviceListing& listing) {
    return listPulseDevices(listing, error_);
}

std::string PulseSoundLibrary::errorText(int code) {
    const char* text = pa_strerror(code);
    return text ? text : "error " + std::to_string(code);
}

void PulseSoundLibrary::restartStreams() {
    // During a loss nothing is restarted: revive closes every stream when the program next needs
    // the server.
    if (reconnector_.serverLost()) return;
    if (record_ && recording_ && recording_->open())
        restartCapture(*recording_, record_, captureWatch_);
    if (playback_ && playback_->open()) {
        for (auto& channel : playbacks_) restartPlayback(*playback_, channel);
    }
}

// One counter serves every channel made by newChannel, and free() does not reset it, so the sum
// goes on over later streams and connections.
std::uint64_t PulseSoundLibrary::playbackUnderflows() const {
    return trouble_->underflows.load(std::memory_order_relaxed);
}

std::uint64_t PulseSoundLibrary::recordOverflows() const {
    return trouble_->overflows.load(std::memory_order_relaxed);
}

// Works on a library that was never initialised and may run twice, as init and the destructor both
// call it. The reconnector's thread is joined first, so that it cannot announce the server's
// return during the teardown. The graph check was started on the playback connection and stops
// before that connection goes. The loss is forgotten last, since one may still be reported until
// the connections are closed.
void PulseSoundLibrary::free() {
    reconnector_.stop();
    graphCheck_.stop();
    closeBoth();
    recordingSelection_.forget();
    reconnector_.forgetLoss();
}

}  // namespace kavo::sound
