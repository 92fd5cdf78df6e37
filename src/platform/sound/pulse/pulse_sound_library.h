#pragma once
// The sound library over a PulseAudio-compatible server (libpulse).
//
// Recording and playback each have their own connection, so their own threaded
// main loop and thread: the recording callback runs on the recording loop's
// thread, the fill callback on the playback loop's thread, and neither waits for
// the other. Every other call is made on the window thread; those that need the
// server wait for its answer, at most PulseConnection::kWaitLimit per request.
// They ask over the playback connection, whose callbacks never wait for the
// window thread: a recording callback may (the meters), so the window thread
// takes the recording loop's lock only to start or stop the recording, after
// telling a waiting callback to give up (recordingCallbackStopping).
//
// While the program runs the library watches the server: the recording stays on
// the source it was started on (it is never moved); a recording or playback that
// ends on its own, a server that goes away and comes back, recording devices that
// come and go, and devices (or a PipeWire graph) that cannot carry the signal
// are told through the notice callback. After a server loss a reconnector looks for the server in
// the background; the next call that needs the server connects anew.
//
// After every recording start the playback holds silence until the start's first
// blocks are in and then reads a set distance behind them (PlaybackSettle), so that
// the monitoring latency is the same after every start; a playback stream made anew
// (its output lost, the server back, the PipeWire restart) places its reads the same
// way.
//
// Where the recording device and the output run on two clocks, every playback plays
// the program's output through a resampler at the capture's rate (ClockMatch), steered
// so that the distance the settle set holds; on one clock the frames pass through
// unchanged. KAVO_RATE_MATCH=off in the environment, read when the library is made,
// switches that off (for measurements): the playback then reads at the output's pace.
//
// Each of these jobs has its own home, which the facade calls: the devices and
// their inputs (PulseRecordingSelection over pulse_device_queries.h), the sound
// check's listing (pulse_device_listing.h), the recording's loss
// (PulseCaptureWatch), the server's loss and return (PulseReconnector), the
// channels, their stream requests and streams (pulse_channel.h,
// pulse_stream_requests.h, pulse_streams.h) and what a playback writes
// (pulse_playback_write.h), the PipeWire graph (GraphRateCheck,
// pulse_stream_restart.h) and the warnings (DeviceWarnings).
//
// Error codes are libpulse's PA_ERR_* values (never 0 after a failure).
// Versions: 0x0204xxxx.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/clock_match.h"
#include "platform/sound/device_warnings.h"
#include "platform/sound/playback_settle.h"
#include "platform/sound/pulse/graph_rate_check.h"
#include "platform/sound/pulse/pulse_capture_watch.h"
#include "platform/sound/pulse/pulse_device_queries.h"
#include "platform/sound/pulse/pulse_reconnector.h"
#include "platform/sound/pulse/pulse_recording_selection.h"
#include "platform/sound/rate_check.h"
#include "platform/sound/sound_library.h"

namespace kavo::sound {

class PulseConnection;
struct ChannelDescription;
struct PulseChannel;
struct StreamTroubleCounts;

class PulseSoundLibrary final : public SoundLibrary {
  public:
    static constexpr std::uint32_t kVersion = 0x02040000;
    // The format of every stream.
    static constexpr std::uint32_t kRate = kSignalRate;

    PulseSoundLibrary();
    ~PulseSoundLibrary() override;
    PulseSoundLibrary(const PulseSoundLibrary&) = delete;
    PulseSoundLibrary& operator=(const PulseSoundLibrary&) = delete;

    // Connects to the user's server (PULSE_SERVER or the usual places); `device`
    // and `window` are not used: playback goes to the server's default sink.
    bool init(int device, std::uint32_t frequency, std::uint32_t flags,
              std::uintptr_t window) override;
    bool start() override;
    std::uint32_t getVersion() override { return kVersion; }
    int errorGetCode() override { return error_; }
    // A playback stream on the output set last (setOutput), else on the default
    // sink, created corked: the fill callback is asked for data only once
    // channelPlay has run. An output below 96000 Hz is warned about.
    Handle streamCreate(std::uint32_t frequency, std::uint32_t channels, std::uint32_t flags,
                        FillCallback fill, void* user) override;
    bool channelPlay(Handle stream, bool restart) override;
    bool streamFree(Handle stream) override;

    // The server's sinks in its own order: name = the sink's description, driver =
    // the sink's name. Device 0 reads the list afresh.
    bool getDeviceInfo(std::uint32_t device, DeviceInfo& info) override;
    // A named sink holds its streams: they are never moved to another sink.
    void setOutput(const std::string& driver) override { output_ = driver; }

    // The server's sources in its own order, monitors included: name = the
    // source's description, driver = the source's name. Device 0 reads the list
    // afresh; the later numbers refer to that list.
    bool recordGetDeviceInfo(std::uint32_t device, DeviceInfo& info) override;
    // -1 opens the default source. A source below 96000 Hz or with one channel is
    // warned about.
    bool recordInit(int device) override;
    // The source's ports (name = description, on = the active port, volume = the
    // source's volume); a source without ports has one input, the source itself
    // (on = not muted).
    std::optional<std::string> recordGetInputName(int input) override;
    std::uint32_t recordGetInput(int input, float* volume) override;
    // Switching on makes the port active and unmutes the source; switching off
    // mutes it. A volume >= 0 sets the source's volume (1.0 = 100 %).
    bool recordSetInput(int input, std::uint32_t flags, float volume) override;
    // A record stream on the source opened last, which the server may never move to
    // another source, handed to the callback in periods of 2048 frames at 96000 Hz
    // (21.3 ms); a second start replaces the first.
    Handle recordStart(std::uint32_t frequency, std::uint32_t channels, std::uint32_t flags,
                       RecordCallback record, void* user) override;

    void setNotices(NoticeCallback callback, void* user) override;
    // Adds 96000 Hz to a PipeWire graph's allowed rates until the server restarts,
    // and connects the streams anew so that the graph follows them.
    std::string allowGraphRate() override;

    // The sources and sinks as the sound check shows them (see pulse_device_listing.h).
    ListingOutcome listDevices(DeviceListing& listing) override;
    // libpulse's words for a PA_ERR_* code.
    std::string errorText(int code) override;

    void free() override;

    // The server's reports so far of the playback running dry and of the recording's
    // buffer overrunning, for measurements. Any thread.
    std::uint64_t playbackUnderflows() const;
    std::uint64_t recordOverflows() const;

  private:
    bool usable(PulseConnection* connection);
    // After a server loss: connects anew. False (error_ set) while no server answers.
    bool revive();
    bool connectBoth();
    void closeBoth();
    // The playback connection, connected anew after a loss; null (error_ set) while
    // no server answers. The device queries go over it.
    const PulseConnection* answeringServer();
    // A channel as `description` describes it, with the parts every channel of this
    // library shares: a handle of its own, the playback settle, the clock match, the
    // trouble counts.
    std::unique_ptr<PulseChannel> newChannel(ChannelDescription description);
    // The playback stream `stream`, or end() (error_ set).
    std::vector<std::unique_ptr<PulseChannel>>::iterator findPlayback(Handle stream);
    void releaseRecording();
    void releaseLostPlaybacks();
    // Connects the streams anew (the PipeWire graph follows new streams); one that
    // does not come back is told lost.
    void restartStreams();
    // Warns once per device and run about a device that cannot carry the signal.
    void warnAbout(const DeviceFormat& device);
    // Any thread.
    void notify(Notice notice, const std::string& text);
    // Any thread (the loop threads): a connection broke.
    void serverGone();

    int error_ = 0;
    std::unique_ptr<PulseConnection> recording_;
    std::unique_ptr<PulseConnection> playback_;
    PulseRecordingSelection recordingSelection_;
    std::vector<PulseSink> outputs_;  // as getDeviceInfo read them last
    std::string output_;              // the sink of new streams; empty: the default
    std::unique_ptr<PulseChannel> record_;
    std::vector<std::unique_ptr<PulseChannel>> playbacks_;
    Handle nextHandle_ = 1;
    DeviceWarnings warnings_;
    PulseCaptureWatch captureWatch_;
    PlaybackSettle settle_;
    ClockMatch clockMatch_;
    const bool rateMatch_;  // KAVO_RATE_MATCH is not "off"
    std::unique_ptr<StreamTroubleCounts> trouble_;

    std::mutex noticeMutex_;  // held while a notice is delivered
    NoticeCallback notice_ = nullptr;
    void* noticeUser_ = nullptr;
    PulseReconnector reconnector_;
    GraphRateCheck graphCheck_;
};

}  // namespace kavo::sound
