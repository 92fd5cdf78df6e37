// The live capture with no window, driven as the program without a window drives it:
// a pick by the names its command line gives, a device that is plugged in later, a
// loss and the device's return, with the scripted sound library. The window's face
// of the same part is tested through the whole main scheme in tests/shell.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "audio/live_capture.h"
#include "core/memory_stream.h"
#include "support/fake_sound_library.h"

namespace kavo {
namespace {

using test::FakeSoundLibrary;
using Lines = std::vector<std::string>;

// The face: every event of the live capture kept as one line, its name and then its
// items joined by "|" ("Lost|Microphone"); a captured buffer as its size.
class Face {
  public:
    explicit Face(LiveCapture& live) {
        Event* events[] = {&live.onListingStart,  &live.onListed,
                           &live.onListingEnd,    &live.onInputListingStart,
                           &live.onOpenError,     &live.onInputListed,
                           &live.onInputSet,      &live.onStart,
                           &live.onCapture,       &live.onReset,
                           &live.onLost,          &live.onBack,
                           &live.onDeviceMissing, &live.onDeviceShared,
                           &live.onInputMissing};
        static_assert(std::size(events) == kNames.size());
        for (std::uint16_t i = 0; i < kNames.size(); ++i)
            events[i]->connect(input<&Face::doSee>(*this, i));
    }

    void doSee(TData& value, std::uint16_t event) {
        std::string line = kNames[event];
        if (const MemoryStream* buffer = value.toStream()) {
            line += "|" + std::to_string(buffer->size());
        } else {
            for (std::size_t n = value.itemCount(); n > 0; --n)
                line += "|" + value.takeFirst().toStr();
        }
        lines.push_back(std::move(line));
    }

    // The lines of one event, in order.
    Lines of(const std::string& name) const {
        Lines found;
        for (const std::string& l : lines)
            if (l.substr(0, l.find('|')) == name) found.push_back(l);
        return found;
    }
    // The events' names in order, without their items.
    Lines names() const {
        Lines found;
        for (const std::string& l : lines) found.push_back(l.substr(0, l.find('|')));
        return found;
    }

    Lines lines;

  private:
    static constexpr std::array<const char*, 15> kNames = {
        "ListingStart", "Listed",   "ListingEnd",    "InputListingStart", "OpenError",
        "InputListed",  "InputSet", "Start",         "Capture",           "Reset",
        "Lost",         "Back",     "DeviceMissing", "DeviceShared",      "InputMissing"};
};

// The devices of every case: two share a description, one calls itself by another's
// server name, one has no input switched on.
std::vector<FakeSoundLibrary::Device> shack() {
    return {
        {{"Microphone", "alsa_input.mic", 1},
         {{"Mic", sound::kInputOff, 0.5f}, {"Line in", 0, 0.25f}}},
        {{"USB Audio", "alsa_input.usb-a", 1}, {{"In", 0, 1.0f}}},
        {{"USB Audio", "alsa_input.usb-b", 1},
         {{"Front", sound::kInputOff, 1.0f}, {"Rear", 0, 1.0f}}},
        {{"alsa_input.mic", "odd.source", 1}, {{"Odd", 0, 1.0f}}},
        {{"Monitor of Speakers", "speakers.monitor", 1 | 8},
         {{"Monitor", sound::kInputOff, 1.0f}, {"Other", sound::kInputOff, 1.0f}}},
    };
}

class LiveCaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        link_dispatch::set(true);
        fake.devices = shack();
    }
    void TearDown() override {
        link_dispatch::set(false);
        fake.free();
    }

    // As the command line's --device NAME [--input NAME].
    void pickByName(const std::string& device, const std::string& input = {}) {
        TData names(device);
        names.addItem(TData(input));
        live.doPickByName(names);
    }
    // As a notice of devices that came or went, or of a server that is back.
    void list() {
        TData none;
        live.doList(none);
    }
    void lose(const std::string& text) {
        TData told(text);
        live.doLost(told);
    }

    // Where `line` stands in the sound library's log; the log's size when absent.
    long at(const std::string& line) const {
        const auto log = fake.log();
        return std::find(log.begin(), log.end(), line) - log.begin();
    }
    // The capture was started on device `device` with input `input` switched on at
    // 100 %, in that order, and buffers reach the face.
    void expectCaptureOn(int device, int input) {
        const auto log = fake.log();
        const std::string init = "RecordInit(" + std::to_string(device) + ")";
        const std::string set = "RecordSetInput(" + std::to_string(input) + ",0x20000,1)";
        ASSERT_LT(at(init), static_cast<long>(log.size())) << ::testing::PrintToString(log);
        EXPECT_LT(at(init), at(set)) << ::testing::PrintToString(log);
        EXPECT_LT(at(set), at("RecordStart(96000,2,0)")) << ::testing::PrintToString(log);
        EXPECT_EQ(fake.count("RecordStart"), 1u);
        EXPECT_EQ(fake.currentDevice(), device);
        const Lines names = face.names();
        const auto start = std::find(names.begin(), names.end(), "Start");
        ASSERT_NE(start, names.end()) << ::testing::PrintToString(face.lines);
        EXPECT_EQ(std::find(names.begin(), names.end(), "InputSet") + 1, start);
        const std::vector<std::uint8_t> buffer(4096, 0);
        ASSERT_TRUE(fake.capture(buffer));
        EXPECT_EQ(face.of("Capture"), Lines{"Capture|4096"});
    }
    void expectNoCapture() {
        EXPECT_EQ(fake.count("RecordStart"), 0u) << ::testing::PrintToString(fake.log());
        EXPECT_TRUE(face.of("Start").empty());
    }

    FakeSoundLibrary fake;
    LiveCapture live{fake};
    Face face{live};
};

// --- A pick by name: what the command line's names find among the devices ---

struct NamedCase {
    const char* name;
    const char* device;
    const char* input;
    int opened;          // the device opened, -1 for none
    int switchedOn;      // the input switched on and recorded from, -1 for none
    const char* answer;  // for no capture: the face's line that says why
};

void PrintTo(const NamedCase& c, std::ostream* out) {
    *out << c.name;
}

class PickByName : public LiveCaptureTest, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(PickByName, FindsTheDeviceAndInputOrSaysWhyNot) {
    const NamedCase& c = GetParam();
    pickByName(c.device, c.input);
    if (c.opened >= 0) {
        EXPECT_EQ(fake.count("RecordInit"), 1u);
        EXPECT_EQ(fake.currentDevice(), c.opened);
    } else {
        EXPECT_EQ(fake.count("RecordInit"), 0u) << ::testing::PrintToString(fake.log());
    }
    if (c.switchedOn >= 0) {
        expectCaptureOn(c.opened, c.switchedOn);
        EXPECT_TRUE(face.of("DeviceMissing").empty());
    } else {
        EXPECT_EQ(fake.count("RecordSetInput"), 0u);
        expectNoCapture();
        EXPECT_EQ(face.lines.back(), c.answer) << ::testing::PrintToString(face.lines);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickByName,
    ::testing::Values(
        NamedCase{"ServerNameWithTheInputThatIsOn", "alsa_input.usb-b", "", 2, 1, nullptr},
        NamedCase{"UniqueDescription", "Microphone", "", 0, 1, nullptr},
        NamedCase{"InputByNameEvenWhenSwitchedOff", "Microphone", "Mic", 0, 0, nullptr},
        NamedCase{"ServerNameBeforeAnotherDevicesDescription", "alsa_input.mic", "", 0, 1, nullptr},
        NamedCase{"NoInputOnTakesTheFirst", "speakers.monitor", "", 4, 0, nullptr},
        NamedCase{"SharedDescriptionNamesBothServerNames", "USB Audio", "", -1, -1,
                  "DeviceShared|USB Audio|alsa_input.usb-a|alsa_input.usb-b"},
        NamedCase{"UnknownDeviceNamesThoseListed", "Headset", "", -1, -1,
                  "DeviceMissing|Headset|alsa_input.mic (\"Microphone\")|alsa_input.usb-a "
                  "(\"USB Audio\")|alsa_input.usb-b (\"USB Audio\")|odd.source "
                  "(\"alsa_input.mic\")|speakers.monitor (\"Monitor of Speakers\")"},
        NamedCase{"UnknownInputNamesTheDevicesInputs", "Microphone", "Aux", 0, -1,
                  "InputMissing|Aux|Mic|Line in"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveCaptureTest, ADeviceMissingAtStartIsRecordedFromWhenItIsListed) {
    pickByName("bluez_source.headset", "Headset mic");
    ASSERT_EQ(face.of("DeviceMissing").size(), 1u);
    // Devices come and go, but not that one yet.
    fake.devices.pop_back();
    list();
    EXPECT_EQ(fake.count("RecordInit"), 0u);
    expectNoCapture();
    EXPECT_EQ(face.of("DeviceMissing").size(), 2u) << "every listing looks again";

    fake.devices.push_back({{"Headset", "bluez_source.headset", 1}, {{"Headset mic", 0, 1.0f}}});
    fake.clearLog();
    list();
    expectCaptureOn(4, 0);

    // Once recording, later listings pick nothing.
    fake.clearLog();
    list();
    EXPECT_EQ(fake.count("RecordInit"), 0u);
    EXPECT_EQ(face.of("DeviceMissing").size(), 2u);
}

TEST_F(LiveCaptureTest, ADeviceThatFailsToOpenGetsNoInputUntilItOpens) {
    // Another device was opened before: the library still lists its inputs.
    list();
    TData usbA(1);
    live.doPickDevice(usbA);
    fake.fail("RecordInit");
    pickByName("Microphone");
    EXPECT_EQ(face.of("OpenError").size(), 1u);
    EXPECT_EQ(face.of("InputListed").size(), 2u) << "the other device's, twice";
    EXPECT_EQ(fake.count("RecordSetInput"), 0u) << "the inputs listed are another device's";
    expectNoCapture();

    fake.fail("RecordInit", false);
    fake.clearLog();
    list();
    expectCaptureOn(0, 1);
}

// --- Loss and return ---

TEST_F(LiveCaptureTest, ALossResetsAtOnceAndListsTheDevicesAfresh) {
    pickByName("Microphone", "Line in");
    face.lines.clear();
    fake.clearLog();
    lose("Microphone");
    const Lines expected = {"Reset",  "Lost",   "ListingStart", "Listed",    "Listed",
                            "Listed", "Listed", "Listed",       "ListingEnd"};
    EXPECT_EQ(face.names(), expected);
    EXPECT_EQ(face.of("Lost"), Lines{"Lost|Microphone"});
    EXPECT_EQ(fake.count("RecordGetDeviceInfo"), 6u) << "five devices and the end";
    EXPECT_EQ(fake.count("RecordInit"), 0u) << "the device stayed listed: nothing resumes";
}

struct ReturnCase {
    const char* name;
    const char* serverName;  // the name the device comes back under
    bool resumes;
};

void PrintTo(const ReturnCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceReturn : public LiveCaptureTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(DeviceReturn, ResumesWithTheSameInputOnlyUnderItsName) {
    const ReturnCase& c = GetParam();
    pickByName("Microphone", "Line in");
    lose("Microphone");
    auto microphone = fake.devices.front();
    fake.devices.erase(fake.devices.begin());
    list();
    EXPECT_TRUE(face.of("DeviceMissing").empty()) << "the pick by name ended with the start";

    microphone.info.driver = c.serverName;
    fake.devices.push_back(microphone);
    face.lines.clear();
    fake.clearLog();
    list();
    if (c.resumes) {
        EXPECT_EQ(face.of("Back"), Lines{"Back|Microphone"});
        expectCaptureOn(4, 1);  // listed last now; "Line in" as before
    } else {
        EXPECT_TRUE(face.of("Back").empty());
        EXPECT_EQ(fake.count("RecordInit"), 0u);
        expectNoCapture();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceReturn,
                         ::testing::Values(ReturnCase{"UnderItsName", "alsa_input.mic", true},
                                           ReturnCase{"UnderAnotherName", "alsa_input.mic-2",
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavo
