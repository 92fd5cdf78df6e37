#pragma once
// A scripted sound library for tests: each call can be made to fail, the version,
// devices and inputs are whatever the test sets, every call is recorded with its
// arguments, and the test drives the fill and record callbacks itself.
//
// The calls of the interface are window-thread calls; fill() and capture() may
// be called from other threads (they stand for the audio threads). As with the
// real library, free() waits for a fill() or capture() in progress, and none
// reaches a callback afterwards. The call log is guarded, so a test may read it
// while an audio thread runs.

#include <cstdint>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/sound_library.h"

namespace kavo::test {

class FakeSoundLibrary : public sound::SoundLibrary {
  public:
    struct Input {
        std::string name;
        std::uint32_t flags = 0;  // sound::kInputOff when switched off
        float volume = 1.0f;
    };
    struct Device {
        sound::DeviceInfo info;
        std::vector<Input> inputs;
    };
    // One received call: its name ("RecordSetInput") and arguments, numbers as
    // integers or reals, texts unchanged.
    struct Call {
        std::string name;
        std::vector<std::int64_t> ints;
        std::vector<double> reals;
        std::string text;  // the call's line in log() form
    };

    // --- script ---
    std::uint32_t version = 0x02040000;
    int errorCode = 0x2A;  // what errorGetCode answers
    std::vector<Device> devices;
    std::vector<sound::DeviceInfo> outputs;  // what getDeviceInfo lists
    sound::Handle streamHandle = 0x100;      // returned by a successful streamCreate
    sound::Handle recordHandle = 0x200;      // returned by a successful recordStart
    // Names of calls that fail ("Init", "StreamCreate", "RecordInit", ...).
    std::set<std::string> failing;
    void fail(const std::string& call, bool failing = true);

    // --- what happened ---
    // Every call in order, as lines like "Init(-1,96000,0,0)",
    // "RecordSetInput(1,0x20000,1)", "RecordGetDeviceInfo(0)", "Free()".
    std::vector<std::string> log() const;
    std::vector<Call> calls() const;
    // The names of the calls in order ("Init", "GetVersion", ...).
    std::vector<std::string> callNames() const;
    std::size_t count(const std::string& name) const;
    void clearLog();
    // Adds a line of the test's own to the log, so that the log shows where other
    // events fall among the calls (for example "LoadSettings" or "Show").
    void mark(const std::string& line);
    // The device opened last by a successful recordInit, -1 before.
    int currentDevice() const { return current_; }

    // --- callbacks ---
    // Calls the stored fill callback with an n-byte buffer (preset to 0xEE) and
    // returns the buffer; `returned` gets the callback's result.
    std::vector<std::uint8_t> fill(std::uint32_t n, std::uint32_t* returned = nullptr);
    // Calls the stored record callback with these bytes; returns its result.
    bool capture(std::span<const std::uint8_t> bytes);
    bool hasFill() const;
    bool hasRecord() const;
    // Tells the stored notice callback, as the library does from its own threads.
    void notify(sound::Notice notice, const std::string& text = {});
    bool hasNotices() const;
    // What allowGraphRate answers.
    std::string graphRateAnswer = "allowed";
    // What listDevices answers: the outcome, and the listing when it is Listed.
    sound::ListingOutcome listingOutcome = sound::ListingOutcome::Listed;
    sound::DeviceListing listing;

    // --- sound::SoundLibrary ---
    bool init(int device, std::uint32_t frequency, std::uint32_t flags,
              std::uintptr_t window) override;
    bool start() override;
    std::uint32_t getVersion() override;
    int errorGetCode() override;
    sound::Handle streamCreate(std::uint32_t frequency, std::uint32_t channels, std::uint32_t flags,
                               sound::FillCallback fill, void* user) override;
    bool channelPlay(sound::Handle stream, bool restart) override;
    bool streamFree(sound::Handle stream) override;
    bool getDeviceInfo(std::uint32_t device, sound::DeviceInfo& info) override;
    void setOutput(const std::string& driver) override;
    bool recordGetDeviceInfo(std::uint32_t device, sound::DeviceInfo& info) override;
    bool recordInit(int device) override;
    std::optional<std::string> recordGetInputName(int input) override;
    std::uint32_t recordGetInput(int input, float* volume) override;
    bool recordSetInput(int input, std::uint32_t flags, float volume) override;
    sound::Handle recordStart(std::uint32_t frequency, std::uint32_t channels, std::uint32_t flags,
                              sound::RecordCallback record, void* user) override;
    void setNotices(sound::NoticeCallback callback, void* user) override;
    std::string allowGraphRate() override;
    sound::ListingOutcome listDevices(sound::DeviceListing& listing) override;
    // "fake error N".
    std::string errorText(int code) override;
    void free() override;

  private:
    void note(std::string name, std::vector<std::int64_t> ints, std::vector<double> reals,
              std::string text);
    bool fails(const std::string& name) const { return failing.count(name) != 0; }
    const Device* currentDeviceEntry() const;

    mutable std::mutex mutex_;  // guards calls_
    std::vector<Call> calls_;
    int current_ = -1;
    mutable std::mutex callbacks_;  // guards the stored callbacks and their use
    sound::FillCallback fill_ = nullptr;
    void* fillUser_ = nullptr;
    sound::Handle fillHandle_ = 0;
    sound::RecordCallback record_ = nullptr;
    void* recordUser_ = nullptr;
    sound::Handle recordingHandle_ = 0;
    sound::NoticeCallback notice_ = nullptr;  // guarded by callbacks_
    void* noticeUser_ = nullptr;
};

}  // namespace kavo::test
