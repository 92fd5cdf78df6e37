// The main window: caption, layout, key releases and closing.

#include <QLabel>
#include <QLineEdit>

#include "tests/shell/scheme_fixture.h"

namespace kavo::test {
namespace {

// A frame geometry includes whatever border and title bar the platform draws, so 423 by 133 is the
// outer size and the client area can be smaller.
TEST_F(SchemeTest, WindowCaptionAndOuterGeometry) {
    start();
    QWidget& window = scheme->mainWindow().window();
    EXPECT_EQ(window.windowTitle(), "KAVO 32000 Hz SSB");
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(window.frameGeometry().size(), QSize(423, 133));
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST_F(SchemeTest, MetersLabelsAndPanelsSitWhereTheLayoutPutsThem) {
    start();
    // Each rectangle is relative to the widget's parent, the client area, so the values stay true
    // wherever the window stands on the screen.
    struct Place {
        const char* what;
        QWidget* widget;
        QRect rect;
    };
    // The selectors nearly touch: receive covers x 7 to 205 and transmit starts at 207, while
    // duplex ends at 309 and channel starts at 310. The two labels share rows 17 and 18, since T
    // covers y 2 to 18 and R begins at 17.
    const Place places[] = {
        {"upper meter", &scheme->upperMeter().widget(), QRect(20, 5, 150, 10)},
        {"label T", &scheme->labelT().widget(), QRect(5, 2, 11, 17)},
        {"lower meter", &scheme->lowerMeter().widget(), QRect(20, 20, 150, 10)},
        {"label R", &scheme->labelR().widget(), QRect(5, 17, 12, 17)},
        {"transmit selector", &scheme->transmitSelector().widget(), QRect(207, 35, 199, 57)},
        {"channel selector", &scheme->channelSelector().widget(), QRect(310, 5, 95, 26)},
        {"receive selector", &scheme->receiveSelector().widget(), QRect(7, 35, 199, 57)},
        {"duplex selector", &scheme->duplexSelector().widget(), QRect(185, 5, 125, 25)},
    };
    for (const Place& p : places) EXPECT_EQ(p.widget->geometry(), p.rect) << p.what;
    EXPECT_EQ(scheme->labelT().widget().text(), "T");
    EXPECT_EQ(scheme->labelR().widget().text(), "R");
    for (THIProgressBar* meter : {&scheme->upperMeter(), &scheme->lowerMeter()}) {
        EXPECT_EQ(meter->barColor(), 0x00FF00u);
        EXPECT_EQ(meter->backgroundColor(), 0xC0DCC0u);
        EXPECT_EQ(meter->position(), 0);
    }

    // The recording panel, in front, fills the client area, also after a resize;
    // nothing else moves.
    QWidget& panel = scheme->recordingPanel().panel().widget();
    QWidget& client = scheme->mainWindow().client();
    EXPECT_EQ(panel.geometry(), client.rect());
    // The platform may deliver the resize late, so pending events have to run before the panel's
    // geometry is read again.
    scheme->mainWindow().window().resize(700, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.geometry(), client.rect());
    EXPECT_EQ(scheme->transmitSelector().widget().geometry(), QRect(207, 35, 199, 57));
    // The point lies inside the transmit selector's rectangle, x 207 to 405 and y 35 to 91, so
    // getting the panel back proves that it is in front and not merely the right size.
    EXPECT_EQ(client.childAt(300, 60), &panel) << "the recording panel covers the selectors";
}

// The controls of the client area from the lowest to the highest, and what the
// user sees at a few points: after building, and after a start whose audio failed,
// the recording panel covers the meters while the four selectors lie above it;
// after a good start the panel covers everything.
TEST_F(SchemeTest, PanelsStackAsTheyWereCreatedUntilTheRecordingPanelComesToTheFront) {
    enum class Start { None, InitFails, WrongVersion, Good };
    const struct {
        const char* name;
        Start start;
        bool panelInFront;
    } cases[] = {
        {"built", Start::None, false},
        {"init failed", Start::InitFails, false},
        {"wrong version", Start::WrongVersion, false},
        {"started", Start::Good, true},
    };
    // Every case builds its own scheme on the one shared fake, so whatever a case scripts must be
    // set anew before the next scheme is built.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the Init failure of the second case would still be in force for the later
        // ones.
        fake.failing.clear();
        // The version check compares the upper sixteen bits, so 0x0203 fails and 0x0204 passes.
        fake.version = c.start == Start::WrongVersion ? 0x02030000 : 0x02040000;
        if (c.start == Start::InitFails) fake.fail("Init");
        scheme = std::make_unique<TClassMainForm_25F1510>(fake);
        if (c.start != Start::None) {
            scheme->start();
            QCoreApplication::processEvents();
            EXPECT_TRUE(scheme->mainWindow().window().isVisible());
        }
        QWidget& client = scheme->mainWindow().client();
        QWidget& panel = scheme->recordingPanel().panel().widget();
        // Creation order, which is also the stacking order until something is raised. The panel's
        // place at index 4 matters, because the expected order below removes it by that index.
        QWidget* const created[] = {
            &scheme->upperMeter().widget(),
            &scheme->labelT().widget(),
            &scheme->lowerMeter().widget(),
            &scheme->labelR().widget(),
            &panel,
            &scheme->transmitSelector().widget(),
            &scheme->channelSelector().widget(),
            &scheme->receiveSelector().widget(),
            &scheme->duplexSelector().widget(),
        };
        std::vector<QWidget*> expected(std::begin(created), std::end(created));
        if (c.panelInFront) {
            // Raising a widget moves it to the end of its parent's child list and leaves the
            // others in order, so the panel goes from index 4 to the last place.
            expected.erase(expected.begin() + 4);
            expected.push_back(&panel);
        }
        std::vector<QWidget*> stack;  // Qt keeps the children lowest first
        // The child list may also hold objects that are not widgets, and the cast leaves those out
        // of the comparison.
        for (QObject* child : client.children())
            if (auto* w = qobject_cast<QWidget*>(child)) stack.push_back(w);
        EXPECT_EQ(stack, expected);

        // childAt returns the deepest child at a point, for instance a button inside a selector,
        // so a descendant counts as its owner. It returns null where no child lies.
        auto seenAt = [&](QPoint point, QWidget& owner) {
            QWidget* w = client.childAt(point);
            return w == &owner || (w && owner.isAncestorOf(w));
        };
        // In the first case the window has never been shown, so plain isVisible would be false;
        // isVisibleTo asks whether the panel would show along with the client area.
        EXPECT_TRUE(panel.isVisibleTo(&client));
        EXPECT_TRUE(seenAt({100, 10}, panel)) << "the panel covers the upper meter";
        EXPECT_TRUE(seenAt({8, 25}, panel)) << "the panel covers label R";
        QWidget& receive = scheme->receiveSelector().widget();
        QWidget& duplex = scheme->duplexSelector().widget();
        // (100,60) lies in the receive selector and (250,15) in the duplex selector. The panel
        // fills the client area and so covers both points too, which leaves the stacking order
        // alone to decide who is seen.
        EXPECT_EQ(seenAt({100, 60}, receive), !c.panelInFront);
        EXPECT_EQ(seenAt({250, 15}, duplex), !c.panelInFront) << "above the input list";
        EXPECT_EQ(seenAt({250, 15}, panel), c.panelInFront);
        // The old scheme has to go before the next round changes the fake; assigning a new one
        // over it would build the second window while the first still existed.
        scheme.reset();
    }
}

TEST_F(SchemeTest, SelectorsShowOnceThePanelHasGone) {
    start();
    pick(0, 0);
    QWidget& client = scheme->mainWindow().client();
    // Three pixels right of and five below the transmit selector's corner at (207,35), so the hit
    // may be the selector or one of its children.
    QWidget* atSelector = client.childAt(210, 40);
    ASSERT_NE(atSelector, nullptr);
    EXPECT_TRUE(atSelector == &scheme->transmitSelector().widget() ||
                scheme->transmitSelector().widget().isAncestorOf(atSelector));
}

TEST_F(SchemeTest, SpaceReleasedOnAnyButtonTogglesTheDuplexMode) {
    writeFile("KAVO.ini", "0;1;0;2\r\n");
    start();
    pick(0, 0);
    // A focused Qt button clicks when Space is released after a press, so both halves of the key
    // stroke are sent. The mode must change while the button stays unchecked.
    widgets::RadioButton& button = scheme->receiveSelector().button(5);
    button.setFocus();
    QTest::keyPress(&button, Qt::Key_Space);
    QTest::keyRelease(&button, Qt::Key_Space);
    EXPECT_TRUE(scheme->duplexSelector().receive().isChecked());
    EXPECT_FALSE(button.isChecked()) << "the space bar must not also click the focused button";
    EXPECT_EQ(read(scheme->processor().Duplex), TData(1));

    // A release sent to the window itself, with no press before it, toggles back: the command
    // hangs on the release alone. The A key below then changes nothing.
    QTest::keyRelease(&scheme->mainWindow().window(), Qt::Key_Space);
    EXPECT_TRUE(scheme->duplexSelector().transmit().isChecked());
    QTest::keyRelease(&scheme->channelSelector().left(), Qt::Key_A);
    EXPECT_TRUE(scheme->duplexSelector().transmit().isChecked());
}

// Keys typed into the recording panel's text fields are text: a space in a device
// name switches nothing. A release in the panel outside its fields still reaches
// the duplex selector.
TEST_F(SchemeTest, KeysTypedIntoTheRecordingPanelsFieldsAreOnlyText) {
    writeFile("KAVO.ini", "3;5;1;2\r\n");
    start();
    QWidget& window = scheme->mainWindow().window();
    // Qt reports a focus widget only while one of the application's windows is active, and
    // typeInto depends on that.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TClassChildPanel_265AB50& panel = scheme->recordingPanel();
    TClassChildPanel_265B2E0& duplex = scheme->duplexSelector();
    ASSERT_TRUE(duplex.transmit().isChecked());

    // Typed as a user types: into whatever has the focus once the field is clicked.
    auto typeInto = [&](QComboBox& field, const char* text) {
        field.setFocus();
        // An editable combo box can pass the focus on to its inner line edit, so the keys go to
        // whichever widget really holds it.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == &field || field.isAncestorOf(focus));
        QTest::keyClicks(focus, text);
    };
    QComboBox& devices = panel.deviceList().widget();
    typeInto(devices, "   ");
    EXPECT_EQ(devices.currentText(), "Select device   ") << "the spaces went into the field";
    EXPECT_TRUE(duplex.transmit().isChecked());
    // Editing the text must not count as choosing a device, so no device may have been opened yet.
    EXPECT_EQ(fake.count("RecordInit"), 0u);
    // Released in the combo box or its field directly, as other platforms deliver it.
    for (QWidget* receiver :
         {static_cast<QWidget*>(&devices), static_cast<QWidget*>(devices.lineEdit())})
        QTest::keyClick(receiver, Qt::Key_Space);
    EXPECT_TRUE(duplex.transmit().isChecked());

    // Choosing a device is what makes the input list usable, which the assertion on isEnabled
    // confirms before anything is typed there.
    panel.deviceList().selectForTest(0);
    QComboBox& inputs = panel.inputList().widget();
    ASSERT_TRUE(inputs.isEnabled());
    typeInto(inputs, " ");
    EXPECT_TRUE(duplex.transmit().isChecked());
    EXPECT_EQ(fake.count("RecordSetInput"), 0u);

    // Two releases switch to receive and back to transmit, so the mode ends as it was loaded and
    // the settings file must hold its first text after closing.
    QTest::keyRelease(&panel.panel().widget(), Qt::Key_Space);
    EXPECT_TRUE(duplex.receive().isChecked()) << "a release on the panel itself is a command";
    QTest::keyRelease(&panel.panel().widget(), Qt::Key_Space);
    EXPECT_TRUE(duplex.transmit().isChecked());

    panel.inputList().selectForTest(0);
    close();
    EXPECT_EQ(readFile("KAVO.ini"), "3;5;1;2\r\n");
}

}  // namespace
}  // namespace kavo::test
