#pragma once
// The sound library of a program without a sound server: the caller drives recording
// and playback. capture() hands bytes to the recording callback as a recorded
// fragment; play() asks the playback stream's fill callback for bytes, as a server's
// write request does. There are no recording devices. One thread.

#include <cstdint>

#include "elements/bass_version.h"
#include "platform/sound/sound_library.h"

namespace kavo::translate {

class OfflineSoundLibrary final : public sound::SoundLibrary {
  public:
    static constexpr sound::Handle kStream = 1;
    static constexpr sound::Handle kRecording = 2;

    bool init(int, std::uint32_t, std::uint32_t, std::uintptr_t) override { return true; }
    bool start() override { return true; }
    // The version the window program requires, release 0.
    std::uint32_t getVersion() override { return THIBASS_Version::kRequired << 16; }
    int errorGetCode() override { return 0; }
    sound::Handle streamCreate(std::uint32_t, std::uint32_t, std::uint32_t,
                               sound::FillCallback fill, void* user) override;
    bool channelPlay(sound::Handle, bool) override { return fill_ != nullptr; }
    bool streamFree(sound::Handle) override { return false; }
    // No outputs to choose from: the caller plays.
    bool getDeviceInfo(std::uint32_t, sound::DeviceInfo&) override { return false; }
    void setOutput(const std::string&) override {}
    bool recordGetDeviceInfo(std::uint32_t, sound::DeviceInfo&) override { return false; }
    bool recordInit(int) override { return false; }
    std::optional<std::string> recordGetInputName(int) override { return std::nullopt; }
    std::uint32_t recordGetInput(int, float*) override { return sound::kInputError; }
    bool recordSetInput(int, std::uint32_t, float) override { return false; }
    sound::Handle recordStart(std::uint32_t, std::uint32_t, std::uint32_t,
                              sound::RecordCallback record, void* user) override;
    // No server: nothing comes and goes, and there is no graph.
    void setNotices(sound::NoticeCallback, void*) override {}
    std::string allowGraphRate() override { return {}; }
    sound::ListingOutcome listDevices(sound::DeviceListing&) override {
        return sound::ListingOutcome::NoServer;
    }
    std::string errorText(int) override { return "no sound server"; }
    void free() override;

    // One recorded fragment; nothing happens before recordStart.
    void capture(const void* bytes, std::uint32_t length);
    // One write request of `length` bytes; left untouched before streamCreate.
    void play(void* bytes, std::uint32_t length);

  private:
    sound::FillCallback fill_ = nullptr;
    void* fillUser_ = nullptr;
    sound::RecordCallback record_ = nullptr;
    void* recordUser_ = nullptr;
};

}  // namespace kavo::translate
