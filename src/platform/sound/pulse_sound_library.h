#pragma once
// The sound library over a PulseAudio-compatible server (libpulse).
//
// Recording and playback each have their own connection, so their own threaded
// main loop and thread: the recording callback runs on the recording loop's
// thread, the fill callback on the playback loop's thread, and neither waits for
// the other. Every other call is made on the window thread; those that need the
// server wait for its answer, and the wait ends when the server goes away.
//
// Error codes are libpulse's PA_ERR_* values (never 0 after a failure).
// Versions: 0x0204xxxx.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/sound_library.h"

namespace kavo::sound {

class PulseConnection;

class PulseSoundLibrary final : public SoundLibrary {
  public:
    static constexpr std::uint32_t kVersion = 0x02040000;
    // The format of every stream.
    static constexpr std::uint32_t kRate = 96000;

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
    // A playback stream on the default sink, created corked: the fill callback is
    // asked for data only once channelPlay has run.
    Handle streamCreate(std::uint32_t frequency, std::uint32_t channels, std::uint32_t flags,
                        FillCallback fill, void* user) override;
    bool channelPlay(Handle stream, bool restart) override;

    // The server's sources in its own order, monitors included: name = the
    // source's description, driver = the source's name.
    bool recordGetDeviceInfo(std::uint32_t device, DeviceInfo& info) override;
    // -1 opens the default source.
    bool recordInit(int device) override;
    // The source's ports (name = description, on = the active port, volume = the
    // source's volume); a source without ports has one input, the source itself
    // (on = not muted).
    std::optional<std::string> recordGetInputName(int input) override;
    std::uint32_t recordGetInput(int input, float* volume) override;
    // Switching on makes the port active and unmutes the source; switching off
    // mutes it. A volume >= 0 sets the source's volume (1.0 = 100 %).
    bool recordSetInput(int input, std::uint32_t flags, float volume) override;
    // A record stream on the source opened last with ~10 ms fragments; a second
    // start replaces the first recording.
    Handle recordStart(std::uint32_t frequency, std::uint32_t channels, std::uint32_t flags,
                       RecordCallback record, void* user) override;

    void free() override;

    struct Port {
        std::string name;
        std::string description;
    };
    struct Source {
        std::string name;
        std::string description;
        std::vector<Port> ports;
        std::string activePort;
        float volume = 0.0f;
        bool muted = false;
        bool isDefault = false;
        bool isMonitor = false;
        std::uint32_t rate = 0;
        std::uint8_t channels = 0;
    };
    struct Channel;

  private:
    bool usable(PulseConnection* connection);
    bool fetchSources();
    bool fetchSource(const std::string& name, Source& source);
    void checkRate(const std::string& device, std::uint32_t rate);
    void checkDefaultSinkRate();
    void releaseRecording();

    int error_ = 0;
    std::unique_ptr<PulseConnection> recording_;
    std::unique_ptr<PulseConnection> playback_;
    std::vector<Source> sources_;
    std::optional<Source> current_;  // the source opened last
    std::unique_ptr<Channel> record_;
    std::vector<std::unique_ptr<Channel>> playbacks_;
    Handle nextHandle_ = 1;
    bool rateWarned_ = false;
};

}  // namespace kavo::sound
