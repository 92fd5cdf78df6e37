// The audio component kinds against the scripted sound library: what they ask the
// library, in which order, and what they raise.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "core/event_from_data.h"
#include "core/memory.h"
#include "elements/bass_channel_play.h"
#include "elements/bass_init.h"
#include "elements/bass_input_control.h"
#include "elements/bass_record_center.h"
#include "elements/bass_record_devices.h"
#include "elements/bass_record_input.h"
#include "elements/bass_record_start.h"
#include "elements/bass_stream_create.h"
#include "elements/bass_version.h"
#include "support/deadline.h"
#include "support/fake_sound_library.h"

namespace kavo {
namespace {

using Log = std::vector<std::string>;
using test::FakeSoundLibrary;

// Receives an event: keeps each value and how many library calls had been made
// when it came.
struct Probe {
    // The probe keeps a reference, so the library must outlive it; the fixtures ensure this by
    // holding the fake in their base class.
    explicit Probe(const FakeSoundLibrary& library) : fake(library) {}
    void doEvent(TData& value) {
        values.push_back(value);
        // The number of calls logged so far places an event between library calls: 2 means it came
        // after the second call and before the third.
        callsBefore.push_back(fake.log().size());
    }
    std::size_t count() const { return values.size(); }

    const FakeSoundLibrary& fake;
    std::vector<TData> values;
    std::vector<std::size_t> callsBefore;
};

// Items of a value that carries several, first to last.
std::vector<TData> items(TData value) {
    std::vector<TData> out;
    // The count is taken once, before takeFirst begins to remove items.
    const std::size_t n = value.itemCount();
    for (std::size_t i = 0; i < n; ++i) out.push_back(value.takeFirst());
    return out;
}

class AudioElements : public ::testing::Test {
  protected:
    // The dispatch switch is shared by the whole program, and while it is off the links deliver
    // nothing. Each test therefore turns it on for itself and TearDown turns it off again, so that
    // no state leaks into the next test.
    void SetUp() override { link_dispatch::set(true); }
    void TearDown() override { link_dispatch::set(false); }

    FakeSoundLibrary fake;
};

// --- Audio start and version check ---

class AudioStart : public AudioElements {
  protected:
    // Linking the version check to onInit makes it run inside doInit, between the library's Init
    // and Start. The window memory stands in for the real window handle, so 77 turns up as the
    // last argument of Init.
    AudioStart()
        : start(fake),
          version(fake),
          window(TData(77)),
          inited(fake),
          failed(fake),
          ok(fake),
          wrong(fake) {
        start.Handle.connect(output<&THIMemory::getValue>(window));
        start.onInit.connect(input<&THIBASS_Version::doVersion>(version));
        start.onError.connect(input<&Probe::doEvent>(failed));
        version.onOK.connect(input<&Probe::doEvent>(ok));
        version.onError.connect(input<&Probe::doEvent>(wrong));
    }
    void run() {
        // Handlers take their value by non-const reference, so even an empty one needs a named
        // variable.
        TData none;
        start.doInit(none);
    }

    THIBASS_Init start;
    THIBASS_Version version;
    THIMemory window;
    Probe inited, failed, ok, wrong;
};

TEST_F(AudioStart, SuccessChecksTheVersionBeforeStarting) {
    run();
    // The first three arguments are the component's own settings; 77 alone comes through a link.
    EXPECT_EQ(fake.log(), (Log{"Init(-1,96000,0,77)", "GetVersion()", "Start()"}));
    ASSERT_EQ(ok.count(), 1u);
    EXPECT_TRUE(ok.values[0].isNull());
    EXPECT_EQ(ok.callsBefore[0], 2u);  // inside the start, before Start()
    EXPECT_EQ(failed.count(), 0u);
    EXPECT_EQ(wrong.count(), 0u);
}

TEST_F(AudioStart, OnInitCarriesAnEmptyValue) {
    // The other tests leave this probe unlinked and judge a good Init by the version check that
    // follows it.
    start.onInit.connect(input<&Probe::doEvent>(inited));
    run();
    ASSERT_EQ(inited.count(), 1u);
    EXPECT_TRUE(inited.values[0].isNull());
}

TEST_F(AudioStart, FailureReportsTheCodeAndStillStarts) {
    fake.fail("Init");
    fake.errorCode = 8;
    run();
    // GetVersion is missing because a failed Init raises onError in place of onInit, yet Start is
    // still called.
    EXPECT_EQ(fake.log(), (Log{"Init(-1,96000,0,77)", "ErrorGetCode()", "Start()"}));
    ASSERT_EQ(failed.count(), 1u);
    EXPECT_EQ(failed.values[0], TData(8));
    // Two calls were logged by then, so the error code is read before the event and the event is
    // raised before Start.
    EXPECT_EQ(failed.callsBefore[0], 2u);
    EXPECT_EQ(ok.count() + wrong.count(), 0u);
}

TEST_F(AudioStart, FrequencyInputOverridesTheSetting) {
    THIMemory rate(TData(44100));
    // A linked input is asked in preference to the built-in 96000.
    start.Freq.connect(output<&THIMemory::getValue>(rate));
    run();
    EXPECT_EQ(fake.log().front(), "Init(-1,44100,0,77)");
}

struct VersionCase {
    std::uint32_t version;
    bool passes;
};

class VersionCheck : public AudioStart, public ::testing::WithParamInterface<VersionCase> {};

// A wrong version raises onError with an empty value but does not hold back Start, which is
// counted once in every case.
TEST_P(VersionCheck, OnlyTheUpperSixteenBitsCount) {
    fake.version = GetParam().version;
    run();
    EXPECT_EQ(ok.count(), GetParam().passes ? 1u : 0u);
    EXPECT_EQ(wrong.count(), GetParam().passes ? 0u : 1u);
    if (!GetParam().passes) {
        EXPECT_TRUE(wrong.values[0].isNull());
    }
    EXPECT_EQ(fake.count("Start"), 1u);
}

// The upper half must equal 0x0204 exactly: 0x02040011 and 0x0204FFFF pass whatever their lower
// half, the higher 0x02050000 fails, and 0x00000204 fails because its upper half is zero.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionCheck,
    ::testing::Values(VersionCase{0x02040000, true}, VersionCase{0x02040011, true},
                      VersionCase{0x0204FFFF, true}, VersionCase{0x02030000, false},
                      VersionCase{0x0203FFFF, false}, VersionCase{0x02050000, false},
                      VersionCase{0x00000204, false}));

// --- Playback stream and play ---

// Stands in for the processor's doSample: answers each pull through the sample
// bridge with the next value of its list.
struct SampleSource {
    // One pull runs from the stream's Data input to the bridge's getData, which raises onEvent and
    // so lands here; the answer must reach the bridge through doData before this returns.
    void doSample(TData&) {
        ++pulls;
        // The counter has already moved, hence the minus one: the first pull takes index 0, and
        // with four values the fifth pull starts again at the first. An empty list answers with an
        // empty value.
        TData next = values.empty() ? TData() : values[(pulls - 1) % values.size()];
        bridge->doData(next);
    }
    THIEventFromData* bridge = nullptr;
    std::vector<TData> values;
    std::size_t pulls = 0;
};

class PlaybackStream : public AudioElements {
  protected:
    // A successful creation plays the stream at once, since doPlay hangs on onCreate.
    PlaybackStream() : stream(fake), play(fake), created(fake), failed(fake), played(fake) {
        stream.onCreate.connect(input<&THIBASS_ChannelPlay::doPlay>(play));
        stream.onError.connect(input<&Probe::doEvent>(failed));
        play.onPlay.connect(input<&Probe::doEvent>(played));
        // The link is to the variable, not to its present value, which is still 0 here.
        play.setChannel(stream.handleVariable());
        stream.Data.connect(output<&THIEventFromData::getData>(bridge));
        bridge.onEvent.connect(input<&SampleSource::doSample>(source));
        // The source has to know the bridge before the first fill, because doSample uses the
        // pointer unchecked.
        source.bridge = &bridge;
    }
    void create() {
        TData none;
        stream.doCreate(none);
    }

    THIBASS_StreamCreate stream;
    THIBASS_ChannelPlay play;
    THIEventFromData bridge;
    SampleSource source;
    Probe created, failed, played;
};

TEST_F(PlaybackStream, CreatedStreamIsPlayedWithItsHandle) {
    fake.streamHandle = 0x1234;
    create();
    // The handle reaches ChannelPlay in the same call chain, so the stream must store it before
    // raising onCreate.
    EXPECT_EQ(fake.log(), (Log{"StreamCreate(96000,2,0)", "ChannelPlay(0x1234,0)"}));
    EXPECT_EQ(stream.handle(), 0x1234u);
    ASSERT_EQ(played.count(), 1u);
    EXPECT_EQ(played.callsBefore[0], 2u);
    EXPECT_EQ(failed.count(), 0u);
}

TEST_F(PlaybackStream, FailedCreationKeepsHandleZeroAndReportsTheCode) {
    fake.fail("StreamCreate");
    fake.errorCode = 20;
    create();
    // No ChannelPlay follows, because onCreate stays silent when the creation fails.
    EXPECT_EQ(fake.log(), (Log{"StreamCreate(96000,2,0)", "ErrorGetCode()"}));
    EXPECT_EQ(stream.handle(), 0u);
    ASSERT_EQ(failed.count(), 1u);
    EXPECT_EQ(failed.values[0], TData(20));
    EXPECT_EQ(played.count(), 0u);
}

TEST_F(PlaybackStream, PlayReadsTheHandleWhenItRuns) {
    THIBASS_ChannelPlay late(fake);
    late.setChannel(stream.handleVariable());  // linked while the handle is still 0
    fake.streamHandle = 0x77;
    create();
    TData none;
    late.doPlay(none);
    // Had the handle been taken when the channel was linked, this call would show 0.
    EXPECT_EQ(fake.log().back(), "ChannelPlay(0x77,0)");
}

TEST_F(PlaybackStream, EightBytesAreFourSlotsLeftRightLeftRight) {
    create();
    // Each slot is one pull, stored low byte first: -2 is 0xFFFE and gives FE FF, while -32768 is
    // 0x8000 and gives 00 80.
    source.values = {TData(1), TData(-2), TData(0x1234), TData(-32768)};
    std::uint32_t returned = 0;
    const std::vector<std::uint8_t> bytes = fake.fill(8, &returned);
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(source.pulls, 4u);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80}));
}

TEST_F(PlaybackStream, SevenBytesFillThreeSlotsAndLeaveTheLastByte) {
    create();
    // Seven bytes hold three whole slots, so the fourth value is never pulled. The callback still
    // reports 7 bytes, and the last one keeps the 0xEE it held before.
    source.values = {TData(0x0102), TData(0x0304), TData(0x0506), TData(0x0708)};
    std::uint32_t returned = 0;
    const std::vector<std::uint8_t> bytes = fake.fill(7, &returned);
    EXPECT_EQ(returned, 7u);
    EXPECT_EQ(source.pulls, 3u);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0xEE}));
}

struct SlotCase {
    const char* what;
    TData value;
    std::uint16_t slot;
};

class SlotValues : public PlaybackStream, public ::testing::WithParamInterface<SlotCase> {};

// Values are read as integers and cut to sixteen bits, without clamping: 65537 is 0x10001 and
// leaves 1. Reals round halves to the even neighbour, so -3.5 becomes -4, or 0xFFFC, and the text
// -3x reads as -3, or 0xFFFD.
TEST_P(SlotValues, LowSixteenBitsOfTheIntegerReading) {
    create();
    source.values = {GetParam().value};
    const std::vector<std::uint8_t> bytes = fake.fill(2);
    // Joins the two bytes low byte first, independent of the machine's own byte order.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), GetParam().slot) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Values, SlotValues,
                         ::testing::Values(SlotCase{"-32767", TData(-32767), 0x8001},
                                           SlotCase{"32767", TData(32767), 0x7FFF},
                                           SlotCase{"-1", TData(-1), 0xFFFF},
                                           SlotCase{"65537 wraps", TData(65537), 0x0001},
                                           SlotCase{"empty", TData(), 0},
                                           SlotCase{"real 2.5 to even", TData(2.5), 2},
                                           SlotCase{"real -3.5 to even", TData(-3.5), 0xFFFC},
                                           SlotCase{"text", TData("-3x"), 0xFFFD}));

TEST_F(PlaybackStream, AfterTheDispatchIsOffEverySlotIsZero) {
    create();
    source.values = {TData(1234)};
    // Switched off after the stream exists, as when a callback still arrives during shutdown: the
    // fill must write zeros without reaching the source.
    link_dispatch::set(false);
    const std::vector<std::uint8_t> bytes = fake.fill(16);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(source.pulls, 0u);
}

TEST_F(PlaybackStream, UnlinkedDataFillsSilence) {
    // The fixture's own stream is never created here, so the fill goes to this one, whose Data
    // input has no link.
    THIBASS_StreamCreate lone(fake);
    TData none;
    lone.doCreate(none);
    EXPECT_EQ(fake.fill(8), std::vector<std::uint8_t>(8, 0));
}

// --- Recording devices, device opener, inputs, input setter ---

FakeSoundLibrary::Device device(const char* name, const char* driver, std::uint32_t flags,
                                std::vector<FakeSoundLibrary::Input> inputs = {}) {
    return {{name, driver, flags}, std::move(inputs)};
}

TEST_F(AudioElements, DevicesAreListedInOrderWithThreeItems) {
    fake.devices = {device("Mic array", "alsa_input.a", 1),
                    device("Monitor of Speakers", "alsa_output.b.monitor", 9),
                    device("USB", "alsa_input.c", 3)};
    THIBASS_RecordDevices lister(fake);
    Probe listed(fake);
    lister.onEnum.connect(input<&Probe::doEvent>(listed));
    TData none;
    lister.doEnum(none);
    // The lister knows no count in advance. It asks for index after index until one fails, so
    // three devices take four queries.
    EXPECT_EQ(fake.log(), (Log{"RecordGetDeviceInfo(0)", "RecordGetDeviceInfo(1)",
                               "RecordGetDeviceInfo(2)", "RecordGetDeviceInfo(3)"}));
    ASSERT_EQ(listed.count(), 3u);
    // Each event carries name, driver and flags in that order, with the flags passed on
    // unfiltered.
    const std::vector<std::vector<TData>> expected = {
        {TData("Mic array"), TData("alsa_input.a"), TData(1)},
        {TData("Monitor of Speakers"), TData("alsa_output.b.monitor"), TData(9)},
        {TData("USB"), TData("alsa_input.c"), TData(3)}};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(items(listed.values[i]), expected[i]) << "device " << i;
}

TEST_F(AudioElements, NoDeviceListsNothing) {
    THIBASS_RecordDevices lister(fake);
    Probe listed(fake);
    lister.onEnum.connect(input<&Probe::doEvent>(listed));
    TData none;
    lister.doEnum(none);
    // The first query already fails, which ends the listing without an event.
    EXPECT_EQ(fake.log(), (Log{"RecordGetDeviceInfo(0)"}));
    EXPECT_EQ(listed.count(), 0u);
}

class DeviceOpener : public AudioElements {
  protected:
    DeviceOpener() : opener(fake), inited(fake), failed(fake) {
        opener.onInit.connect(input<&Probe::doEvent>(inited));
        opener.onError.connect(input<&Probe::doEvent>(failed));
    }
    THIBASS_RecordCenter opener;
    Probe inited, failed;
};

// With no fixed device set, the number in the incoming value decides which one is opened.
TEST_F(DeviceOpener, OpensTheDeviceNumberThatCameWithTheValue) {
    TData picked(2);
    opener.doInit(picked);
    EXPECT_EQ(fake.log(), (Log{"RecordInit(2)"}));
    EXPECT_EQ(inited.count(), 1u);
    EXPECT_TRUE(inited.values[0].isNull());
    EXPECT_EQ(failed.count(), 0u);
}

// An error does not stop the chain: onInit follows even when the device could not be opened. Both
// events see two calls, so the error code was fetched before either was raised.
TEST_F(DeviceOpener, FailureShowsTheErrorAndStillRaisesOnInit) {
    fake.fail("RecordInit");
    fake.errorCode = 23;
    TData picked(1);
    opener.doInit(picked);
    EXPECT_EQ(fake.log(), (Log{"RecordInit(1)", "ErrorGetCode()"}));
    ASSERT_EQ(failed.count(), 1u);
    EXPECT_EQ(failed.values[0], TData(23));
    ASSERT_EQ(inited.count(), 1u);
    EXPECT_EQ(failed.callsBefore[0], 2u);
    EXPECT_EQ(inited.callsBefore[0], 2u);
}

TEST_F(DeviceOpener, FixedDeviceSettingWins) {
    // The setting 3 takes precedence over the 1 that arrives with the event.
    THIBASS_RecordCenter fixed(fake, {3});
    TData picked(1);
    fixed.doInit(picked);
    EXPECT_EQ(fake.log(), (Log{"RecordInit(3)"}));
}

TEST_F(AudioElements, InputsAreListedWithVolumeAndOnState) {
    // 0.5 and 0.25 are exact in both float and double, so the volumes can be compared for equality
    // after the conversion.
    fake.devices = {device(
        "Card", "hw", 1,
        {{"Microphone", 0x01000000, 0.5f}, {"Line in", 0x02000000 | sound::kInputOff, 0.25f}})};
    // Inputs belong to the opened recording device, so one is opened first; clearing the log then
    // leaves just the lister's own calls to compare.
    fake.recordInit(0);
    fake.clearLog();
    THIBASS_RecordInput lister(fake);
    Probe listed(fake);
    lister.onEnum.connect(input<&Probe::doEvent>(listed));
    TData none;
    lister.doEnum(none);
    // The name is asked for twice per input, once to find out whether the index exists and once
    // for the value. The failing query for index 2 ends the listing.
    EXPECT_EQ(fake.log(),
              (Log{"RecordGetInputName(0)", "RecordGetInput(0)", "RecordGetInputName(0)",
                   "RecordGetInputName(1)", "RecordGetInput(1)", "RecordGetInputName(1)",
                   "RecordGetInputName(2)"}));
    ASSERT_EQ(listed.count(), 2u);
    EXPECT_EQ(items(listed.values[0]),
              (std::vector<TData>{TData("Microphone"), TData(0.5), TData(1)}));
    // The off flag turns the third item into 0; without it, as for the microphone, the item is 1.
    EXPECT_EQ(items(listed.values[1]),
              (std::vector<TData>{TData("Line in"), TData(0.25), TData(0)}));
}

TEST_F(AudioElements, DeviceWithoutInputsListsNothing) {
    fake.devices = {device("Card", "hw", 1)};
    fake.recordInit(0);
    THIBASS_RecordInput lister(fake);
    Probe listed(fake);
    lister.onEnum.connect(input<&Probe::doEvent>(listed));
    TData none;
    lister.doEnum(none);
    EXPECT_EQ(listed.count(), 0u);
}

class InputSetter : public AudioElements {
  protected:
    InputSetter() : setter(fake), one(TData(1)), done(fake) {
        setter.onSetInput.connect(input<&Probe::doEvent>(done));
    }
    THIBASS_InputControl setter;
    THIMemory one;
    Probe done;
};

TEST_F(InputSetter, SwitchesThePickedInputOnAtFullVolume) {
    // One memory holding 1 serves both inputs: as the volume it means full, as the switch it means
    // on.
    setter.Volume.connect(output<&THIMemory::getValue>(one));
    setter.On.connect(output<&THIMemory::getValue>(one));
    TData picked(1);
    setter.doSetInput(picked);
    EXPECT_EQ(fake.log(), (Log{"RecordSetInput(1,0x20000,1)"}));
    const FakeSoundLibrary::Call call = fake.calls().at(0);
    // The log prints the volume as a bare 1, so the recorded arguments are checked as well to show
    // that it was passed as a real number.
    EXPECT_EQ(call.ints, (std::vector<std::int64_t>{1, 0x20000}));
    EXPECT_EQ(call.reals, (std::vector<double>{1.0}));
    ASSERT_EQ(done.count(), 1u);
    EXPECT_TRUE(done.values[0].isNull());
}

TEST_F(InputSetter, UnlinkedInputsUseTheSettings) {
    TData picked(3);
    setter.doSetInput(picked);
    // With nothing linked the component's settings give the same flag and volume as the linked
    // ones above.
    EXPECT_EQ(fake.log(), (Log{"RecordSetInput(3,0x20000,1)"}));
}

TEST_F(InputSetter, OnZeroSwitchesOffAndFailureIsIgnored) {
    THIMemory zero(TData(0));
    THIMemory half(TData(0.5));
    setter.On.connect(output<&THIMemory::getValue>(zero));
    setter.Volume.connect(output<&THIMemory::getValue>(half));
    fake.fail("RecordSetInput");
    TData picked(0);
    setter.doSetInput(picked);
    // Zero selects 0x10000 in place of 0x20000. No ErrorGetCode follows the failed call, and
    // onSetInput is raised all the same.
    EXPECT_EQ(fake.log(), (Log{"RecordSetInput(0,0x10000,0.5)"}));
    EXPECT_EQ(done.count(), 1u);
}

// --- Capture ---

// Stands in for the processor: what each buffer looked like when it arrived.
struct BufferProbe {
    // Size and position are noted before the read, which moves the position.
    void doBuffer(TData& value) {
        MemoryStream* stream = value.toStream();
        ASSERT_NE(stream, nullptr);
        sizes.push_back(stream->size());
        positions.push_back(stream->position());
        std::vector<std::uint8_t> bytes(stream->size());
        stream->read(bytes.data(), bytes.size());
        contents.push_back(bytes);
        storage.push_back(stream->data());
        // Relaxed access adds no ordering between the threads, so keeping reset and buffers apart
        // is left entirely to the capture component.
        if (inReset.load(std::memory_order_relaxed))
            overlapped.store(true, std::memory_order_relaxed);
        // This counter may be polled while buffers still arrive. The vectors are plain, so they
        // may be read only when no other thread is delivering.
        buffers.fetch_add(1, std::memory_order_relaxed);
    }
    void doReset(TData& value) {
        // The flag stays up for the whole hook, so a buffer arriving at any moment of a long reset
        // is noticed.
        inReset.store(true, std::memory_order_relaxed);
        resets.push_back(value);
        if (duringReset) duringReset();
        inReset.store(false, std::memory_order_relaxed);
    }
    std::vector<std::size_t> sizes, positions;
    std::vector<std::vector<std::uint8_t>> contents;
    std::vector<const std::uint8_t*> storage;
    std::vector<TData> resets;
    std::function<void()> duringReset;
    std::atomic<bool> inReset{false};
    std::atomic<bool> overlapped{false};
    std::atomic<int> buffers{0};
};

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(n);
    // Steps of 7 wrap at 256: with seed 90, byte 24 is 258 and becomes 2. Different seeds make
    // buffers of equal length distinguishable.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

class Capture : public AudioElements {
  protected:
    // The processor receives the reset from onStart and each buffer from onCapture, both through
    // links that the dispatch switch can silence.
    Capture() : capture(fake) {
        capture.onStart.connect(input<&BufferProbe::doReset>(processor));
        capture.onCapture.connect(input<&BufferProbe::doBuffer>(processor));
    }
    void startCapture() {
        TData none;
        capture.doStart(none);
    }
    THIBASS_RecordStart capture;
    BufferProbe processor;
};

TEST_F(Capture, StartsRecordingThenSignalsTheReset) {
    fake.recordHandle = 0x55;
    // Checked from inside the reset, which proves that RecordStart had already been called when
    // onStart was raised.
    processor.duringReset = [&] { EXPECT_EQ(fake.log(), (Log{"RecordStart(96000,2,0)"})); };
    startCapture();
    EXPECT_EQ(fake.log(), (Log{"RecordStart(96000,2,0)"}));
    ASSERT_EQ(processor.resets.size(), 1u);
    EXPECT_TRUE(processor.resets[0].isNull());
    EXPECT_EQ(capture.handle(), 0x55u);
}

TEST_F(Capture, FailedStartStillResetsAndNoBufferFollows) {
    fake.fail("RecordStart");
    startCapture();
    EXPECT_EQ(fake.log(), (Log{"RecordStart(96000,2,0)"}));  // the result is not checked
    EXPECT_EQ(processor.resets.size(), 1u);
    EXPECT_EQ(capture.handle(), 0u);
    // Without a running recording the fake has no one to deliver to and answers false.
    EXPECT_FALSE(fake.capture(pattern(16, 1)));
    EXPECT_EQ(processor.buffers.load(), 0);
}

TEST_F(Capture, EachBufferIsTheWholeStreamAtPositionZero) {
    startCapture();
    // The sizes fall from 4096 to 0, so bytes left over from a longer buffer would show up in the
    // next one. An empty buffer is still handed on.
    const auto big = pattern(4096, 3), small = pattern(1000, 90), six = pattern(6, 200),
               none = pattern(0, 0);
    EXPECT_TRUE(fake.capture(big));
    EXPECT_TRUE(fake.capture(small));
    EXPECT_TRUE(fake.capture(six));
    EXPECT_TRUE(fake.capture(none));
    EXPECT_EQ(processor.sizes, (std::vector<std::size_t>{4096, 1000, 6, 0}));
    EXPECT_EQ(processor.positions, (std::vector<std::size_t>{0, 0, 0, 0}));
    ASSERT_EQ(processor.contents.size(), 4u);
    EXPECT_EQ(processor.contents[0], big);
    EXPECT_EQ(processor.contents[1], small);
    EXPECT_EQ(processor.contents[2], six);
    EXPECT_TRUE(processor.contents[3].empty());
}

TEST_F(Capture, OneStreamServesEveryBufferWithoutNewStorage) {
    startCapture();
    fake.capture(pattern(4096, 1));
    fake.capture(pattern(512, 2));
    fake.capture(pattern(4096, 3));
    ASSERT_EQ(processor.storage.size(), 3u);
    // Equal addresses show that the stream keeps its memory when it shrinks to 512 bytes and grows
    // back to 4096.
    EXPECT_EQ(processor.storage[1], processor.storage[0]);
    EXPECT_EQ(processor.storage[2], processor.storage[0]);
}

TEST_F(Capture, BufferArrivingDuringTheResetIsNotHandedOn) {
    // The buffer comes from within the reset on the same thread, so the component must drop it and
    // return; waiting for the reset to end would never finish. It is not kept for later either, as
    // the count stays 0 after the start.
    processor.duringReset = [&] { fake.capture(pattern(64, 5)); };
    startCapture();
    EXPECT_EQ(processor.buffers.load(), 0);
    fake.capture(pattern(64, 6));
    EXPECT_EQ(processor.buffers.load(), 1);
    EXPECT_EQ(processor.contents[0], pattern(64, 6));
}

TEST_F(Capture, AfterTheDispatchIsOffBuffersReachNothing) {
    startCapture();
    link_dispatch::set(false);
    // The callback still answers true, so the recording itself goes on although its buffers reach
    // nobody.
    EXPECT_TRUE(fake.capture(pattern(64, 6)));
    EXPECT_EQ(processor.buffers.load(), 0);
}

// The recording thread delivers from the moment the recording starts; the reset
// on the window thread must never overlap a buffer.
TEST_F(Capture, ResetAndBuffersFromTheRecordingThreadNeverOverlap) {
    std::atomic<bool> recordingStarted{false};
    std::atomic<bool> stop{false};
    // The reset is held open until the other thread is about to deliver, then 20 milliseconds
    // longer, so that buffers really do meet a reset in progress.
    processor.duringReset = [&] {
        // Give the recording thread time to deliver while the reset runs.
        EXPECT_TRUE(
            test::waitUntil([&] { return recordingStarted.load(std::memory_order_relaxed); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    std::thread recording([&] {
        const auto bytes = pattern(256, 9);
        // The thread starts before the recording does, so it first waits for the library to have
        // one.
        if (!test::waitUntil([&] { return fake.hasRecord(); })) {
            ADD_FAILURE() << "the recording never started";
            return;
        }
        recordingStarted.store(true, std::memory_order_relaxed);
        while (!stop.load(std::memory_order_relaxed)) fake.capture(bytes);
    });
    startCapture();
    // Ten buffers after the reset show that delivery resumes; a component that dropped everything
    // would otherwise pass the overlap check.
    EXPECT_TRUE(test::waitUntil([&] { return processor.buffers.load() >= 10; }));
    // The loop ends only on this flag, so it must be set before the join.
    stop.store(true);
    recording.join();
    EXPECT_FALSE(processor.overlapped.load());
}

}  // namespace
}  // namespace kavo
