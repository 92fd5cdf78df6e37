#pragma once
// The audio-library calls the program makes, as one interface.
// The real implementation speaks to a PulseAudio-compatible server; tests use a
// scripted fake. All calls are made on the window thread. The fill callback runs on
// the playback thread, the recording callback on the recording thread.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sound/device_listing.h"

namespace kavo::sound {

using Handle = std::uint32_t;  // 0 means failure

// Returns the number of bytes written into `buffer` (always `length` here).
using FillCallback = std::uint32_t (*)(Handle stream, void* buffer, std::uint32_t length,
                                       void* user);
// Returns true to keep recording.
using RecordCallback = bool (*)(Handle recording, const void* buffer, std::uint32_t length,
                                void* user);

// What the server did on its own while the program runs.
enum class Notice {
    CaptureLost,     // the recording ended for good (its source went away, the stream was
                     // killed); text: the recording device's name
    PlaybackLost,    // the playback stream was killed or lost its output; text: the output
    ServerLost,      // the connection to the server broke: every stream is gone
    ServerBack,      // a server answers again: streams can be created and devices listed
    DevicesChanged,  // a recording device came or went
    OutputsChanged,  // an output came or went
    Warning,         // text: a warning for the user (a device that cannot carry the signal)
    GraphRate,       // text: the sound graph cannot run at the streams' rate; allowGraphRate
                     // may mend that
};
// Runs on one of the library's threads, or on the caller's during a call; it must
// hand the notice on and return without waiting for the window thread.
using NoticeCallback = void (*)(Notice notice, const std::string& text, void* user);

struct DeviceInfo {
    std::string name;
    std::string driver;
    std::uint32_t flags = 0;
};

// Flags of DeviceInfo.
inline constexpr std::uint32_t kDeviceEnabled = 1;
inline constexpr std::uint32_t kDeviceDefault = 2;
inline constexpr std::uint32_t kDeviceInit = 4;      // the recording device opened last
inline constexpr std::uint32_t kDeviceLoopback = 8;  // records what an output plays (a monitor)

// Flags of recordGetInput / recordSetInput.
inline constexpr std::uint32_t kInputOff = 0x10000;
inline constexpr std::uint32_t kInputOn = 0x20000;
inline constexpr std::uint32_t kInputError = 0xFFFFFFFFu;

// While a recording callback runs, its thread knows the flag that says its
// recording is being stopped. Whatever the callback waits for on another thread
// (the window thread) must stop waiting once it is set: the thread that stops the
// recording may have to wait for the callback to return.
class RecordingCallbackScope {
  public:
    explicit RecordingCallbackScope(const std::atomic<bool>& stopping) noexcept
        : previous_(current()) {
        current() = &stopping;
    }
    ~RecordingCallbackScope() { current() = previous_; }
    RecordingCallbackScope(const RecordingCallbackScope&) = delete;
    RecordingCallbackScope& operator=(const RecordingCallbackScope&) = delete;

    // The recording whose callback runs on this thread is being stopped.
    static bool stopping() noexcept {
        const std::atomic<bool>* flag = current();
        return flag && flag->load(std::memory_order_relaxed);
    }

  private:
    static const std::atomic<bool>*& current() noexcept {
        static thread_local const std::atomic<bool>* flag = nullptr;
        return flag;
    }
    const std::atomic<bool>* previous_;
};

class SoundLibrary {
  public:
    virtual ~SoundLibrary() = default;

    // device -1 is the default output. Returns false on failure (see errorGetCode).
    virtual bool init(int device, std::uint32_t frequency, std::uint32_t flags,
                      std::uintptr_t window) = 0;
    virtual bool start() = 0;
    // Upper 16 bits: major and minor version (0x0204 for 2.4).
    virtual std::uint32_t getVersion() = 0;
    // The error code of the last failed call.
    virtual int errorGetCode() = 0;
    // A stereo 16-bit playback stream fed by `fill`. Returns 0 on failure.
    virtual Handle streamCreate(std::uint32_t frequency, std::uint32_t channels,
                                std::uint32_t flags, FillCallback fill, void* user) = 0;
    virtual bool channelPlay(Handle stream, bool restart) = 0;
    // Stops the stream and releases it: once this returns, its fill callback runs no
    // more. False when no such stream was created.
    virtual bool streamFree(Handle stream) = 0;

    // Fills `info` and returns true while `device` names an output: name = the
    // output's description, driver = the server's name for it, flags kDeviceEnabled
    // and, for the server's default output, kDeviceDefault. Device 0 reads the list
    // afresh; the later numbers refer to that list.
    virtual bool getDeviceInfo(std::uint32_t device, DeviceInfo& info) = 0;
    // The output that streams created from now on play on, by the server's name for it
    // (an info's driver); empty: the default output. A stream on a named output stays
    // there: when the output goes, the stream's loss is told (PlaybackLost), and a
    // stream created while the output is missing fails.
    virtual void setOutput(const std::string& driver) = 0;

    // Fills `info` and returns true while `device` names a recording device.
    virtual bool recordGetDeviceInfo(std::uint32_t device, DeviceInfo& info) = 0;
    // Opens a recording device; later record calls refer to the device opened last.
    virtual bool recordInit(int device) = 0;
    // The name of input `input` of the current recording device, none past the last.
    virtual std::optional<std::string> recordGetInputName(int input) = 0;
    // The input's flags (kInputOff set when it is switched off) and its volume 0..1,
    // or kInputError.
    virtual std::uint32_t recordGetInput(int input, float* volume) = 0;
    virtual bool recordSetInput(int input, std::uint32_t flags, float volume) = 0;
    // Starts recording on the device opened last. Returns 0 on failure.
    virtual Handle recordStart(std::uint32_t frequency, std::uint32_t channels, std::uint32_t flags,
                               RecordCallback record, void* user) = 0;

    // Where notices go; none is delivered once a call with a null callback has
    // returned.
    virtual void setNotices(NoticeCallback callback, void* user) = 0;
    // Lets the sound graph run at the streams' rate until the server restarts, and
    // starts the streams again so that it does. Returns the text to tell the user.
    virtual std::string allowGraphRate() = 0;

    // What a sound check shows of the server (see DeviceListing). Needs no init: it
    // asks over a connection of its own, closed before it returns, and waits for the
    // answers (each under the library's time limit, a PipeWire graph's under its
    // own). After a failure errorGetCode says why.
    virtual ListingOutcome listDevices(DeviceListing& listing) = 0;
    // Words for an error code that errorGetCode returned, for a line on standard
    // error.
    virtual std::string errorText(int code) = 0;

    // Stops recording and playback and releases the server connection. When it
    // returns, no callback is running and none will run again. Safe to call twice.
    virtual void free() = 0;
};

}  // namespace kavo::sound
