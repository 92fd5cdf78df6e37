// What the program does when the sound server acts on its own while it runs: a
// lost recording, a lost output, a server that goes and comes back, devices that
// come and go, warnings, and picks that arrive together. Through the whole main
// scheme with the scripted sound library, which tells its notices as the real one
// does.

#include <QComboBox>
#include <cmath>

#include "platform/widgets/combo_box.h"
#include "support/frame_bytes.h"
#include "support/tone_measure.h"
#include "tests/shell/scheme_fixture.h"

namespace kavo::test {
namespace {

using sound::Notice;

class SoundLossTest : public SchemeTest {
  protected:
    // Captures whole blocks of a loud 937.5 Hz tone on both inputs, so the
    // processor's rings hold sound for playback.
    void captureTone(int blocks) {
        ASSERT_TRUE(fake.capture(sampleBytes(twoTones(20, 20, 12000.0, 2048 * blocks))));
    }

    // The largest sample magnitude in `frames` played frames.
    int loudest(int frames) {
        int peak = 0;
        for (const std::int16_t v : samplesOf(fake.fill(static_cast<std::uint32_t>(frames * 4))))
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        return peak;
    }

    // Tells a notice from another thread, as the library does, and lets the
    // window thread act on it.
    void tell(Notice notice, const std::string& text = {}) {
        std::thread([&] { fake.notify(notice, text); }).join();
        QCoreApplication::processEvents();
    }

    TClassChildPanel_265AB50& panel() { return scheme->recordingPanel(); }
    QComboBox& devices() { return panel().deviceList().widget(); }
    QComboBox& inputs() { return panel().inputList().widget(); }
};

// What the user must see after a lost recording or server: silence, the panel in
// front with the devices listed afresh and no inputs, and one box.
void expectPanelBackAfterLoss(TClassMainForm_25F1510& scheme, std::size_t listingsBefore,
                              std::size_t listingsAfter) {
    auto& panel = scheme.recordingPanel();
    EXPECT_TRUE(panel.panel().widget().isVisible());
    EXPECT_TRUE(panel.panel().widget().isEnabled());
    EXPECT_TRUE(panel.deviceList().widget().isEnabled());
    EXPECT_EQ(panel.inputList().widget().count(), 0);
    EXPECT_FALSE(panel.inputList().widget().isEnabled());
    EXPECT_GT(listingsAfter, listingsBefore) << "the device list is read afresh";
}

TEST_F(SoundLossTest, LostRecordingFallsSilentAndBringsThePanelBack) {
    start();
    pick(0, 0);
    captureTone(3);
    ASSERT_GT(loudest(4096), 1000) << "the rings hold sound before the loss";
    const std::size_t listings = fake.count("RecordGetDeviceInfo");

    // No more buffers come: without a reset the rings would play on in a loop.
    tell(Notice::CaptureLost, "Microphone");
    EXPECT_EQ(loudest(8192), 0);
    expectPanelBackAfterLoss(*scheme, listings, fake.count("RecordGetDeviceInfo"));
    EXPECT_EQ(devices().count(), 3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].request.text.find("\"Microphone\""), std::string::npos);
    EXPECT_NE(boxes[0].request.text.find("transmit and receive are stopped"), std::string::npos);
    EXPECT_EQ(boxes[0].request.owner, &scheme->mainWindow().window());

    // A new pick starts the capture as at start-up: the reset, then buffers.
    fake.clearLog();
    pick(1, 0);
    EXPECT_EQ(fake.callNames(),
              (std::vector<std::string>{"RecordInit", "RecordGetInputName", "RecordGetInput",
                                        "RecordGetInputName", "RecordGetInputName",
                                        "RecordSetInput", "RecordStart"}));
    EXPECT_FALSE(panel().panel().widget().isVisible());
    captureTone(3);
    EXPECT_GT(loudest(4096), 1000) << "sound flows again after the new pick";
}

TEST_F(SoundLossTest, LostServerStopsEverythingAndItsReturnRestartsPlaybackAndListing) {
    start();
    pick(2, 1);
    captureTone(3);
    const std::size_t listings = fake.count("RecordGetDeviceInfo");

    tell(Notice::ServerLost);
    EXPECT_EQ(loudest(8192), 0);
    expectPanelBackAfterLoss(*scheme, listings, fake.count("RecordGetDeviceInfo"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].request.text.find("sound server was lost"), std::string::npos);

    fake.clearLog();
    fake.devices.pop_back();
    tell(Notice::ServerBack);
    EXPECT_EQ(fake.callNames(),
              (std::vector<std::string>{"StreamCreate", "ChannelPlay", "RecordGetDeviceInfo",
                                        "RecordGetDeviceInfo", "RecordGetDeviceInfo"}));
    EXPECT_EQ(devices().count(), 2);
    EXPECT_EQ(boxes.size(), 1u) << "a server that is back needs no box";

    // The selectors and the settings file are untouched throughout.
    close();
    EXPECT_EQ(readFile(dir_ / "KAVO.ini"), "0;1;0;0\r\n");
}

TEST_F(SoundLossTest, LostOutputIsPlayedAnewOnTheDefaultOutputWithABox) {
    start();
    pick(0, 0);
    fake.clearLog();
    tell(Notice::PlaybackLost, "Speakers");
    EXPECT_EQ(fake.callNames(), (std::vector<std::string>{"StreamCreate", "ChannelPlay"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].request.text.find("\"Speakers\""), std::string::npos);
    EXPECT_FALSE(panel().panel().widget().isVisible()) << "the recording goes on";
}

TEST_F(SoundLossTest, DevicesThatComeAndGoAreListedInTheServersOrder) {
    start();
    fake.devices.insert(fake.devices.begin() + 1,
                        FakeSoundLibrary::Device{{"USB Audio", "usb", 1}, {{"In", 0, 1.0f}}});
    tell(Notice::DevicesChanged);
    ASSERT_EQ(devices().count(), 4);
    EXPECT_EQ(devices().itemText(1), "USB Audio");

    // A pick names the device at its position in the list shown.
    pick(1, 0);
    EXPECT_EQ(fake.currentDevice(), 1);

    fake.devices.erase(fake.devices.begin());
    tell(Notice::DevicesChanged);
    EXPECT_EQ(devices().count(), 3);
    EXPECT_EQ(devices().itemText(0), "USB Audio");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SoundLossTest, WarningsWaitUntilTheWindowShows) {
    scheme = std::make_unique<TClassMainForm_25F1510>(fake);
    // Told during building, as the library may during start-up.
    std::thread([&] {
        fake.notify(Notice::Warning, "The output \"Speakers\" runs at 48000 Hz");
    }).join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.empty());
    scheme->start();
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].windowVisible);
    EXPECT_EQ(boxes[0].request.text, "The output \"Speakers\" runs at 48000 Hz");
    EXPECT_EQ(boxes[0].request.icon, widgets::MessageRequest::Icon::Warning);

    tell(Notice::Warning, "later");
    EXPECT_EQ(boxes.size(), 2u) << "once the window shows, warnings come at once";
}

TEST_F(SoundLossTest, InputPicksThatArriveTogetherActOnce) {
    start();
    scheme->recordingPanel().deviceList().selectForTest(2);
    fake.clearLog();
    auto& list = static_cast<widgets::ComboBox&>(inputs());
    // Two picks queued before the window thread gets to either, as arrow keys or
    // the mouse wheel on a busy window do.
    list.pick(0);
    list.pick(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.count("RecordSetInput"), 1u);
    EXPECT_EQ(fake.count("RecordStart"), 1u);
    EXPECT_EQ(fake.log().front(), "RecordSetInput(0,0x20000,1)");

    // And a pick that arrives after the panel was hidden does nothing.
    list.pick(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.count("RecordStart"), 1u);
}

// A PipeWire graph that cannot run at 96000 Hz: the user is asked, once the window
// shows, whether KAVO may allow the rate now; only a Yes lets it.
TEST_F(SoundLossTest, GraphRateIsOfferedAndAllowedOnlyOnYes) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        boxes.clear();
        widgets::setMessageHookAnswer(yes);
        scheme = std::make_unique<TClassMainForm_25F1510>(fake);
        std::thread([&] {
            fake.notify(Notice::GraphRate, "48000 Hz only. Allow 96000 Hz now?");
        }).join();
        QCoreApplication::processEvents();
        EXPECT_TRUE(boxes.empty()) << "no box before the window shows";
        fake.clearLog();
        scheme->start();
        QCoreApplication::processEvents();
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].request.question);
        EXPECT_TRUE(boxes[0].windowVisible);
        EXPECT_EQ(boxes[0].request.text, "48000 Hz only. Allow 96000 Hz now?");
        EXPECT_EQ(fake.count("AllowGraphRate"), yes ? 1u : 0u);
        ASSERT_EQ(boxes.size(), yes ? 2u : 1u);
        if (yes) {
            EXPECT_EQ(boxes[1].request.text, fake.graphRateAnswer);
        }
        close();
        scheme.reset();
    }
    widgets::setMessageHookAnswer(true);
}

// A notice told while the scheme lives reaches the window thread only after the
// scheme is gone: the queued delivery must find no owner and do nothing.
TEST_F(SoundLossTest, NoticeQueuedWhenTheSchemeGoesReachesNothing) {
    start();
    pick(0, 0);
    std::thread([&] { fake.notify(Notice::CaptureLost, "Microphone"); }).join();
    // Closed and destroyed without serving the window thread's events in between.
    scheme->mainWindow().window().close();
    scheme.reset();
    EXPECT_FALSE(fake.hasNotices());
    fake.clearLog();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fake.callNames().empty()) << "the queued delivery reached the sound library";
}

}  // namespace
}  // namespace kavo::test
