/*
 * Answers the sound library's calls from values a test has set, and keeps a log of those calls.
 * Interface methods generally log through note() first and only then look at the failing set, so a
 * call made to fail still shows up in the log. Creating a stream or starting a recording stores
 * the caller's callback, which fill() and capture() later run on the test's own thread. Two
 * mutexes split the state: mutex_ covers the log, callbacks_ covers the stored callbacks and stays
 * held while one runs. A callback must therefore not call a method that takes callbacks_, such as
 * streamFree() or free(), because the mutex is not recursive.
 */
#include "support/fake_sound_library.h"

#include <cstdio>

namespace kavo::test {

namespace {

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// %g keeps six significant digits and drops trailing zeros, so a volume of 1.0f logs as "1" and
// 0.1f as "0.1", without the float's rounding tail.
std::string real(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

void FakeSoundLibrary::fail(const std::string& call, bool failingNow) {
    if (failingNow) {
        failing.insert(call);
    } else {
        failing.erase(call);
    }
}

// Builds the log line from the name and the ready-made argument text: "RecordSetInput" with
// "1,0x20000,1" becomes "RecordSetInput(1,0x20000,1)". The lock ends with this method, so callers
// take callbacks_ only after mutex_ is free again.
void FakeSoundLibrary::note(std::string name, std::vector<std::int64_t> ints,
                            std::vector<double> reals, std::string args) {
    std::lock_guard lock(mutex_);
    // The name is copied, not moved, because the last initializer still needs it for the text.
    Call call{name, std::move(ints), std::move(reals), name + "(" + args + ")"};
    calls_.push_back(std::move(call));
}

std::vector<std::string> FakeSoundLibrary::log() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const Call& c : calls_) lines.push_back(c.text);
    return lines;
}

std::vector<FakeSoundLibrary::Call> FakeSoundLibrary::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeSoundLibrary::callNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const Call& c : calls_) names.push_back(c.name);
    return names;
}

// Compares whole names, so "Init" does not count "RecordInit". Lines added by mark() count under
// their full text.
std::size_t FakeSoundLibrary::count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const Call& c : calls_) n += c.name == name ? 1 : 0;
    return n;
}

void FakeSoundLibrary::clearLog() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// The line serves as both name and text, without parentheses, so it appears unchanged in log() and
// callNames().
void FakeSoundLibrary::mark(const std::string& line) {
    std::lock_guard lock(mutex_);
    calls_.push_back(Call{line, {}, {}, line});
}

// Null before the first successful recordInit(), and also when that call opened a number outside
// devices, since recordInit() stores whatever it is given.
const FakeSoundLibrary::Device* FakeSoundLibrary::currentDeviceEntry() const {
    if (current_ < 0 || static_cast<std::size_t>(current_) >= devices.size()) return nullptr;
    return &devices[static_cast<std::size_t>(current_)];
}

std::vector<std::uint8_t> FakeSoundLibrary::fill(std::uint32_t n, std::uint32_t* returned) {
    // The preset lets a test tell bytes the callback wrote from bytes it left alone. With no
    // callback stored, the buffer comes back all 0xEE and the result is 0.
    std::vector<std::uint8_t> buffer(n, 0xEE);
    std::lock_guard lock(callbacks_);
    const std::uint32_t result = fill_ ? fill_(fillHandle_, buffer.data(), n, fillUser_) : 0;
    if (returned) *returned = result;
    return buffer;
}

bool FakeSoundLibrary::hasFill() const {
    std::lock_guard lock(callbacks_);
    return fill_ != nullptr;
}

bool FakeSoundLibrary::hasRecord() const {
    std::lock_guard lock(callbacks_);
    return record_ != nullptr;
}

void FakeSoundLibrary::notify(sound::Notice notice, const std::string& text) {
    std::lock_guard lock(callbacks_);
    if (notice_) notice_(notice, text, noticeUser_);
}

bool FakeSoundLibrary::hasNotices() const {
    std::lock_guard lock(callbacks_);
    return notice_ != nullptr;
}

void FakeSoundLibrary::setNotices(sound::NoticeCallback callback, void* user) {
    std::lock_guard lock(callbacks_);
    notice_ = callback;
    noticeUser_ = user;
}

std::string FakeSoundLibrary::allowGraphRate() {
    note("AllowGraphRate", {}, {}, "");
    return graphRateAnswer;
}

sound::ListingOutcome FakeSoundLibrary::listDevices(sound::DeviceListing& listed) {
    note("ListDevices", {}, {}, "");
    // With any other outcome the caller's listing stays untouched.
    if (listingOutcome == sound::ListingOutcome::Listed) listed = listing;
    return listingOutcome;
}

std::string FakeSoundLibrary::errorText(int code) {
    note("ErrorText", {code}, {}, std::to_string(code));
    return "fake error " + std::to_string(code);
}

// False means either that no recording callback is stored or that the callback itself returned
// false; hasRecord() tells the two apart.
bool FakeSoundLibrary::capture(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(callbacks_);
    if (!record_) return false;
    return record_(recordingHandle_, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                   recordUser_);
}

bool FakeSoundLibrary::init(int device, std::uint32_t frequency, std::uint32_t flags,
                            std::uintptr_t window) {
    note("Init", {device, frequency, flags, static_cast<std::int64_t>(window)}, {},
         std::to_string(device) + "," + std::to_string(frequency) + "," + std::to_string(flags) +
             "," + std::to_string(window));
    return !fails("Init");
}

bool FakeSoundLibrary::start() {
    note("Start", {}, {}, "");
    return !fails("Start");
}

std::uint32_t FakeSoundLibrary::getVersion() {
    note("GetVersion", {}, {}, "");
    return version;
}

int FakeSoundLibrary::errorGetCode() {
    note("ErrorGetCode", {}, {}, "");
    return errorCode;
}

sound::Handle FakeSoundLibrary::streamCreate(std::uint32_t frequency, std::uint32_t channels,
                                             std::uint32_t flags, sound::FillCallback fill,
                                             void* user) {
    note("StreamCreate", {frequency, channels, flags}, {},
         std::to_string(frequency) + "," + std::to_string(channels) + "," + std::to_string(flags));
    // A failed creation returns before the callback is stored, so an earlier stream's callback
    // stays in place.
    if (fails("StreamCreate")) return 0;
    std::lock_guard lock(callbacks_);
    fill_ = fill;
    fillUser_ = user;
    fillHandle_ = streamHandle;
    return streamHandle;
}

bool FakeSoundLibrary::channelPlay(sound::Handle stream, bool restart) {
    note("ChannelPlay", {stream, restart ? 1 : 0}, {}, hex(stream) + "," + (restart ? "1" : "0"));
    return !fails("ChannelPlay");
}

bool FakeSoundLibrary::streamFree(sound::Handle stream) {
    note("StreamFree", {stream}, {}, hex(stream));
    std::lock_guard lock(callbacks_);
    // Handle 0 is refused explicitly because fillHandle_ is 0 while no stream exists, and the
    // comparison alone would accept it. Taking callbacks_ first makes this wait for a fill() in
    // progress.
    if (fails("StreamFree") || stream == 0 || stream != fillHandle_) return false;
    fill_ = nullptr;
    fillUser_ = nullptr;
    fillHandle_ = 0;
    return true;
}

bool FakeSoundLibrary::getDeviceInfo(std::uint32_t device, sound::DeviceInfo& info) {
    note("GetDeviceInfo", {device}, {}, std::to_string(device));
    // An index past the end fails, which lets a caller enumerate: with two outputs, 0 and 1
    // succeed and 2 returns false.
    if (fails("GetDeviceInfo") || device >= outputs.size()) return false;
    info = outputs[device];
    return true;
}

void FakeSoundLibrary::setOutput(const std::string& driver) {
    note("SetOutput", {}, {}, driver);
}

bool FakeSoundLibrary::recordGetDeviceInfo(std::uint32_t device, sound::DeviceInfo& info) {
    note("RecordGetDeviceInfo", {device}, {}, std::to_string(device));
    if (fails("RecordGetDeviceInfo") || device >= devices.size()) return false;
    info = devices[device].info;
    return true;
}

bool FakeSoundLibrary::recordInit(int device) {
    note("RecordInit", {device}, {}, std::to_string(device));
    if (fails("RecordInit")) return false;
    current_ = device;
    return true;
}

std::optional<std::string> FakeSoundLibrary::recordGetInputName(int input) {
    note("RecordGetInputName", {input}, {}, std::to_string(input));
    const Device* device = currentDeviceEntry();
    if (fails("RecordGetInputName") || !device || input < 0 ||
        static_cast<std::size_t>(input) >= device->inputs.size())
        return std::nullopt;
    return device->inputs[static_cast<std::size_t>(input)].name;
}

std::uint32_t FakeSoundLibrary::recordGetInput(int input, float* volume) {
    note("RecordGetInput", {input}, {}, std::to_string(input));
    const Device* device = currentDeviceEntry();
    if (fails("RecordGetInput") || !device || input < 0 ||
        static_cast<std::size_t>(input) >= device->inputs.size())
        return sound::kInputError;
    // Flags and volume come from the script; recordSetInput() only logs its values, so they do not
    // show up here. On the error path above, the volume is not written.
    const Input& entry = device->inputs[static_cast<std::size_t>(input)];
    if (volume) *volume = entry.volume;
    return entry.flags;
}

bool FakeSoundLibrary::recordSetInput(int input, std::uint32_t flags, float volume) {
    note("RecordSetInput", {input, flags}, {volume},
         std::to_string(input) + "," + hex(flags) + "," + real(volume));
    return !fails("RecordSetInput");
}

sound::Handle FakeSoundLibrary::recordStart(std::uint32_t frequency, std::uint32_t channels,
                                            std::uint32_t flags, sound::RecordCallback record,
                                            void* user) {
    note("RecordStart", {frequency, channels, flags}, {},
         std::to_string(frequency) + "," + std::to_string(channels) + "," + std::to_string(flags));
    if (fails("RecordStart")) return 0;
    std::lock_guard lock(callbacks_);
    record_ = record;
    recordUser_ = user;
    recordingHandle_ = recordHandle;
    return recordHandle;
}

void FakeSoundLibrary::free() {
    note("Free", {}, {}, "");
    // Waits for a running callback, then drops both audio callbacks, so later fill() and capture()
    // calls find none. The notice callback stays until setNotices() replaces it.
    std::lock_guard lock(callbacks_);
    fill_ = nullptr;
    record_ = nullptr;
}

}  // namespace kavo::test
