// The capture back on the device the user picked when that device returns after a
// loss, through the whole main scheme with the scripted sound library: only that
// device under the same server name, only when the user has not picked meanwhile,
// with the same input, and the loss box closed if it is still open.

#include <QComboBox>
#include <QMessageBox>
#include <QTimer>
#include <cmath>

#include "support/frame_bytes.h"
#include "support/tone_measure.h"
#include "tests/shell/scheme_fixture.h"

namespace kavo::test {
namespace {

using sound::Notice;

class CaptureResumeTest : public SchemeTest {
  public:
    // Tells a notice from another thread, as the library does, and lets the window
    // thread act on it.
    void tell(Notice notice, const std::string& text = {}) {
        std::thread([&] { fake.notify(notice, text); }).join();
        QCoreApplication::processEvents();
    }

    // Takes the microphone (server name "mic") away, as an unplugged device goes.
    FakeSoundLibrary::Device unplugMicrophone() {
        auto microphone = fake.devices.front();
        fake.devices.erase(fake.devices.begin());
        tell(Notice::DevicesChanged);
        return microphone;
    }
    // It comes back, listed last now.
    void plugIn(FakeSoundLibrary::Device device) {
        fake.devices.push_back(std::move(device));
        tell(Notice::DevicesChanged);
    }

    bool captureFlows() {
        if (!fake.capture(sampleBytes(twoTones(20, 20, 12000.0, 2048 * 3)))) return false;
        for (const std::int16_t v : samplesOf(fake.fill(4096 * 4)))
            if (std::abs(static_cast<int>(v)) > 1000) return true;
        return false;
    }

    QWidget& panelWidget() { return scheme->recordingPanel().panel().widget(); }
    void pickDevice(int position) { scheme->recordingPanel().deviceList().selectForTest(position); }
};

TEST_F(CaptureResumeTest, TheLostDeviceBackUnderItsNameIsPickedAgainWithTheSameInput) {
    start();
    pick(0, 1);  // the microphone's second input, "Line in"
    ASSERT_TRUE(captureFlows());
    tell(Notice::CaptureLost, "Microphone");
    ASSERT_TRUE(panelWidget().isVisible());
    auto microphone = unplugMicrophone();
    EXPECT_EQ(fake.count("RecordStart"), 1u) << "nothing resumes while it is away";

    fake.clearLog();
    ::testing::internal::CaptureStderr();
    plugIn(microphone);
    const std::string said = ::testing::internal::GetCapturedStderr();

    // As the user's pick: the device at its new position, the same input, the start.
    const auto log = fake.log();
    const auto at = [&](const std::string& line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    ASSERT_LT(at("RecordInit(2)"), static_cast<long>(log.size())) << ::testing::PrintToString(log);
    EXPECT_LT(at("RecordInit(2)"), at("RecordSetInput(1,0x20000,1)"));
    EXPECT_LT(at("RecordSetInput(1,0x20000,1)"), at("RecordStart(96000,2,0)"));
    EXPECT_EQ(fake.count("RecordStart"), 1u);
    EXPECT_FALSE(panelWidget().isVisible());
    EXPECT_TRUE(captureFlows()) << "the processor was reset and runs again";
    EXPECT_EQ(said, "KAVO: the recording device \"Microphone\" is back: recording from it again\n");
    EXPECT_EQ(boxes.size(), 1u) << "the loss's box only";
}

// What must not resume: each case leaves the panel up and starts no capture.
struct NoResume {
    const char* name;
    void (*between)(CaptureResumeTest&, FakeSoundLibrary::Device& microphone);
};

void PrintTo(const NoResume& c, std::ostream* out) {
    *out << c.name;
}

class CaptureNotResumed : public CaptureResumeTest,
                          public ::testing::WithParamInterface<NoResume> {};

TEST_P(CaptureNotResumed, LeavesThePanelUpAndStartsNothing) {
    start();
    pick(0, 0);
    tell(Notice::CaptureLost, "Microphone");
    auto microphone = unplugMicrophone();
    GetParam().between(*this, microphone);
    fake.clearLog();
    plugIn(microphone);
    EXPECT_EQ(fake.count("RecordInit"), 0u) << ::testing::PrintToString(fake.log());
    EXPECT_EQ(fake.count("RecordStart"), 0u);
    EXPECT_TRUE(panelWidget().isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureNotResumed,
    ::testing::Values(NoResume{"TheUserPickedAnotherDevice",
                               [](CaptureResumeTest& t, FakeSoundLibrary::Device&) {
                                   t.pickDevice(0);
                               }},
                      NoResume{"ItComesBackUnderAnotherServerName",
                               [](CaptureResumeTest&, FakeSoundLibrary::Device& microphone) {
                                   microphone.info.driver = "mic-2";
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureResumeTest, ACaptureLostWhileItsDeviceStaysListedIsNotResumed) {
    start();
    pick(0, 0);
    fake.clearLog();
    // The stream was killed; the device never went away.
    tell(Notice::CaptureLost, "Microphone");
    tell(Notice::DevicesChanged);
    EXPECT_EQ(fake.count("RecordStart"), 0u);
    EXPECT_TRUE(panelWidget().isVisible());
}

TEST_F(CaptureResumeTest, AfterAServerRestartTheDeviceListedAgainResumes) {
    start();
    pick(2, 1);
    // No server: the listing after the loss finds nothing.
    fake.fail("RecordGetDeviceInfo");
    tell(Notice::ServerLost);
    fake.fail("RecordGetDeviceInfo", false);
    fake.clearLog();
    tell(Notice::ServerBack);
    const auto log = fake.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "RecordInit(2)"), log.end())
        << ::testing::PrintToString(log);
    EXPECT_EQ(fake.count("RecordStart"), 1u);
    EXPECT_FALSE(panelWidget().isVisible());
}

TEST_F(CaptureResumeTest, TheLossBoxStillOpenIsClosed) {
    start();
    pick(0, 0);
    widgets::setMessageHook(nullptr);  // real boxes: the loss box stays open until closed
    // Once the box is up: the device goes and comes back.
    bool boxSeen = false;
    QTimer whileTheBoxIsUp;
    QObject::connect(&whileTheBoxIsUp, &QTimer::timeout, [&] {
        if (boxSeen || !QApplication::activeModalWidget()) return;
        boxSeen = true;
        auto microphone = unplugMicrophone();
        plugIn(microphone);
    });
    whileTheBoxIsUp.start(std::chrono::milliseconds(5));
    // Should the box stay, this ends the test instead of hanging it.
    bool closedByTest = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            closedByTest = true;
            box->accept();
        }
    });
    deadline.start(std::chrono::seconds(20));
    tell(Notice::CaptureLost, "Microphone");  // returns once the box is closed
    deadline.stop();
    whileTheBoxIsUp.stop();
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(closedByTest) << "the loss box stayed open";
    EXPECT_EQ(fake.count("RecordStart"), 2u);
    EXPECT_FALSE(panelWidget().isVisible());
}

}  // namespace
}  // namespace kavo::test
