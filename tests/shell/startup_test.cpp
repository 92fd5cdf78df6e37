// Start-up, the audio error boxes and the recording panel, through the whole main
// scheme with the scripted sound library.

#include <QComboBox>
#include <QEvent>

#include "settings/settings_element.h"

#include "support/frame_bytes.h"
#include "tests/shell/scheme_fixture.h"

namespace kavo::test {
namespace {

using Names = std::vector<std::string>;

// Copies the names in their order but drops each "ErrorGetCode", so a test of a failing start
// compares the calls that matter without fixing where or how often the error code is asked for.
Names withoutQueries(const Names& names) {
    Names out;
    for (const auto& n : names)
        if (n != "ErrorGetCode") out.push_back(n);
    return out;
}

// Writes a line into the sound library's log when the window is first shown.
class ShowMark : public QObject {
  public:
    explicit ShowMark(FakeSoundLibrary& fake) : fake_(fake) {}
    // Returning false passes the event on to the window; true would swallow it, and the window
    // would not handle its own Show.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) fake_.mark("Show");
        return false;
    }

  private:
    FakeSoundLibrary& fake_;
};

// Writes a line into the log when the settings file has been read.
struct LoadMark {
    FakeSoundLibrary* fake;
    const THIStrList* list;
    // The changed value passed in is ignored: the mark takes the list's text at the moment of the
    // call, which gives "LoadSettings 3;5;1;2\r\n" below.
    void doChange(TData&) { fake->mark("LoadSettings " + list->text()); }
};

TEST_F(SchemeTest, NormalStartCallsTheLibraryInOrderAndListsTheDevices) {
    // Every field differs from the defaults 0;1;0;0, so each of the four selectors has to change
    // its checked button, and toggled fires only on a change.
    writeFile("KAVO.ini", "3;5;1;2\r\n");
    // Built by hand instead of through the fixture's start(), because the marks must be connected
    // between construction and scheme->start().
    scheme = std::make_unique<TClassMainForm_25F1510>(fake);
    // The start order in one log: the settings are read and handed to the four
    // selectors, then the audio library is started, and only then is the window shown.
    THIStrList& lineList = scheme->settings().lineList();
    LoadMark loaded{&fake, &lineList};
    lineList.onChange.connect(input<&LoadMark::doChange>(loaded));
    auto markChecked = [&](widgets::RadioButton& button, const std::string& line) {
        // The lambda keeps its own copy of the line, since it runs long after markChecked has
        // returned and the string passed in is gone.
        QObject::connect(&button, &QAbstractButton::toggled, [this, line](bool checked) {
            if (checked) fake.mark(line);
        });
    };
    markChecked(scheme->receiveSelector().button(3), "Checked rx 3");
    markChecked(scheme->transmitSelector().button(5), "Checked tx 5");
    markChecked(scheme->channelSelector().left(), "Checked L");
    markChecked(scheme->duplexSelector().transmit(), "Checked T");
    ShowMark shown(fake);
    scheme->mainWindow().window().installEventFilter(&shown);
    scheme->start();
    QCoreApplication::processEvents();
    // Three devices take four RecordGetDeviceInfo calls: the listing asks for one position after
    // another until a call finds no device.
    const Names expected = {"LoadSettings 3;5;1;2\r\n",
                            "Checked rx 3",
                            "Checked tx 5",
                            "Checked L",
                            "Checked T",
                            "Init",
                            "GetVersion",
                            "RecordGetDeviceInfo",
                            "RecordGetDeviceInfo",
                            "RecordGetDeviceInfo",
                            "RecordGetDeviceInfo",
                            "Start",
                            "StreamCreate",
                            "ChannelPlay",
                            "Show"};
    EXPECT_EQ(fake.callNames(), expected);
    // Entry 5 follows the LoadSettings line and the four Checked lines. Unlike callNames(), log()
    // keeps the arguments, so this also shows that the main window's handle exists before the
    // window is shown.
    EXPECT_EQ(fake.log()[5],
              "Init(-1,96000,0," + std::to_string(scheme->mainWindow().window().winId()) + ")");
    scheme->mainWindow().window().removeEventFilter(&shown);
    QComboBox& devices = scheme->recordingPanel().deviceList().widget();
    ASSERT_EQ(devices.count(), 3);
    EXPECT_EQ(devices.itemText(0), "Microphone");
    EXPECT_EQ(devices.itemText(2), "Monitor of Speakers");
    EXPECT_TRUE(scheme->recordingPanel().panel().widget().isVisible());
    EXPECT_TRUE(scheme->mainWindow().window().isVisible());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SchemeTest, FailedInitShowsItsBoxBeforeTheWindowAndGoesOn) {
    fake.fail("Init");
    start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, "Error BASS initialization");
    EXPECT_EQ(boxes[0].request.caption, "Error");
    EXPECT_EQ(boxes[0].request.icon, widgets::MessageRequest::Icon::Stop);
    EXPECT_EQ(boxes[0].request.owner, &scheme->mainWindow().window());
    EXPECT_FALSE(boxes[0].windowVisible);
    // After the failed Init neither the version check nor the device listing runs, yet the
    // playback calls are still made.
    EXPECT_EQ(withoutQueries(fake.callNames()),
              (Names{"Init", "Start", "StreamCreate", "ChannelPlay"}));
    EXPECT_EQ(fake.count("RecordGetDeviceInfo"), 0u);
    EXPECT_TRUE(scheme->mainWindow().window().isVisible());
}

TEST_F(SchemeTest, CloseRequestDuringAStartUpBoxEndsTheRun) {
    fake.fail("Init");
    // Replaces the fixture's hook, so the window is closed from inside the box while
    // scheme->start() is still running.
    widgets::setMessageHook(
        [this](const widgets::MessageRequest&) { scheme->mainWindow().window().close(); });
    scheme = std::make_unique<TClassMainForm_25F1510>(fake);
    // Called directly because the fixture's start() drops the result; false reports that the run
    // ended during start-up.
    EXPECT_FALSE(scheme->start());
    EXPECT_FALSE(scheme->mainWindow().window().isVisible());
    EXPECT_EQ(readFile("KAVO.ini"), "0;1;0;0\r\n");
    EXPECT_EQ(fake.count("Free"), 1u);
}

TEST_F(SchemeTest, VersionCheckComparesTheUpperHalfOnly) {
    struct Case {
        std::uint32_t version;
        bool passes;
    };
    // The upper half must equal 0x0204: 0x0204FFFF passes whatever its lower half, while the
    // higher 0x02050000 is refused just like 0x02030000.
    for (const Case c : {Case{0x02030000, false}, Case{0x02050000, false}, Case{0x02040000, true},
                         Case{0x0204FFFF, true}, Case{0x02041703, true}}) {
        SCOPED_TRACE(c.version);
        boxes.clear();
        fake.clearLog();
        fake.version = c.version;
        start();
        EXPECT_EQ(fake.count("RecordGetDeviceInfo") > 0, c.passes);
        // Playback is set up for refused versions too; only the device listing depends on the
        // check.
        EXPECT_EQ(fake.count("StreamCreate"), 1u);
        EXPECT_EQ(fake.count("ChannelPlay"), 1u);
        if (c.passes) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].request.text, "Incorrect version of BASS library ");
        }
        // Destroys this scheme before the next round; otherwise make_unique would build the new
        // one on the same fake while the old one still lived.
        scheme.reset();
    }
}

TEST_F(SchemeTest, FailedStreamCreateDoesNotPlay) {
    fake.fail("StreamCreate");
    start();
    EXPECT_EQ(fake.count("ChannelPlay"), 0u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SchemeTest, PickingTheThirdDeviceOpensDeviceTwoAndListsItsInputs) {
    start();
    scheme->recordingPanel().deviceList().selectForTest(2);
    EXPECT_EQ(fake.currentDevice(), 2);
    QComboBox& inputs = scheme->recordingPanel().inputList().widget();
    ASSERT_EQ(inputs.count(), 2);
    EXPECT_EQ(inputs.itemText(0), "Monitor");
    EXPECT_TRUE(inputs.isEnabled());
}

TEST_F(SchemeTest, PickingAnotherDeviceReplacesTheInputs) {
    start();
    scheme->recordingPanel().deviceList().selectForTest(0);
    scheme->recordingPanel().deviceList().selectForTest(1);
    QComboBox& inputs = scheme->recordingPanel().inputList().widget();
    // Device 0 has two inputs and device 1 has one, so a list that was not emptied first would
    // hold three.
    ASSERT_EQ(inputs.count(), 1);
    EXPECT_EQ(inputs.itemText(0), "Front");
}

TEST_F(SchemeTest, FailedRecordInitShowsItsBoxAndStillListsInputs) {
    start();
    scheme->recordingPanel().deviceList().selectForTest(0);
    // Set only after the first pick, so device 0 is really open when opening device 1 fails.
    fake.fail("RecordInit");
    boxes.clear();
    scheme->recordingPanel().deviceList().selectForTest(1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, "InitRecord failed!");
    EXPECT_EQ(boxes[0].request.caption, "Error");
    // The library still reports the inputs of the device opened last.
    EXPECT_EQ(scheme->recordingPanel().inputList().widget().count(), 2);
}

TEST_F(SchemeTest, PickingAnInputStartsTheCaptureOnceAndHidesThePanel) {
    start();
    // Drops the start-up calls, so the counts below belong to the pick alone.
    fake.clearLog();
    pick(0, 1);
    const auto log = fake.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "RecordSetInput(1,0x20000,1)"), log.end());
    EXPECT_EQ(fake.count("RecordStart"), 1u);
    QWidget& panel = scheme->recordingPanel().panel().widget();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(scheme->recordingPanel().deviceList().widget().isEnabled());
    EXPECT_FALSE(scheme->recordingPanel().inputList().widget().isEnabled());
}

TEST_F(SchemeTest, CapturedBuffersDriveTheMeters) {
    start();
    pick(0, 0);
    ASSERT_TRUE(fake.hasRecord());
    // -32768 has no positive 16-bit counterpart, so the lower meter is expected at 32767. No
    // events are served here: the meters are up to date when capture() returns.
    fake.capture(sameFrames(20000, -32768, 1024));
    EXPECT_EQ(scheme->upperMeter().position(), 20000);
    EXPECT_EQ(scheme->upperMeter().backgroundColor(), 65535u);
    EXPECT_EQ(scheme->lowerMeter().position(), 32767);
    EXPECT_EQ(scheme->lowerMeter().backgroundColor(), 255u);
    // Three frames are enough for a full reading, and the lower meter falls from 32767 to 100 at
    // once, without a gradual decay.
    fake.capture(sameFrames(25000, 100, 3));
    EXPECT_EQ(scheme->upperMeter().position(), 25000);
    EXPECT_EQ(scheme->upperMeter().backgroundColor(), 32768u);
    EXPECT_EQ(scheme->lowerMeter().position(), 100);
}

TEST_F(SchemeTest, PlaybackStartsSilentAndFillsWholeRequests) {
    start();
    ASSERT_TRUE(fake.hasFill());
    std::uint32_t returned = 0;
    // Eight bytes are two stereo 16-bit frames. With nothing captured yet the request is still
    // filled whole, with zeros, rather than cut short.
    const auto bytes = fake.fill(8, &returned);
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(8, 0));
}

TEST_F(SchemeTest, ClosingStopsTheAudioBeforeAnythingIsDestroyed) {
    start();
    // Starts a capture, so that the hasRecord() check at the end has something that must have
    // gone.
    pick(0, 0);
    close();
    // The scheme still exists here and is destroyed only in TearDown, so this Free comes from the
    // close itself.
    EXPECT_EQ(fake.callNames().back(), "Free");
    EXPECT_FALSE(link_dispatch::on());
    // The library no longer reaches the scheme.
    EXPECT_FALSE(fake.hasFill());
    EXPECT_FALSE(fake.hasRecord());
}

}  // namespace
}  // namespace kavo::test
