// The main window: caption, layout, key releases and closing.

#include <QLabel>

#include "tests/shell/scheme_fixture.h"

namespace kavo::test {
namespace {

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
    struct Place {
        const char* what;
        QWidget* widget;
        QRect rect;
    };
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
    scheme->mainWindow().window().resize(700, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.geometry(), client.rect());
    EXPECT_EQ(scheme->transmitSelector().widget().geometry(), QRect(207, 35, 199, 57));
    EXPECT_EQ(client.childAt(300, 60), &panel) << "the recording panel covers the selectors";
}

TEST_F(SchemeTest, SelectorsShowOnceThePanelHasGone) {
    start();
    pick(0, 0);
    QWidget& client = scheme->mainWindow().client();
    QWidget* atSelector = client.childAt(210, 40);
    ASSERT_NE(atSelector, nullptr);
    EXPECT_TRUE(atSelector == &scheme->transmitSelector().widget() ||
                scheme->transmitSelector().widget().isAncestorOf(atSelector));
}

TEST_F(SchemeTest, SpaceReleasedOnAnyButtonTogglesTheDuplexMode) {
    writeFile("KAVO.ini", "0;1;0;2\r\n");
    start();
    pick(0, 0);
    widgets::RadioButton& button = scheme->receiveSelector().button(5);
    button.setFocus();
    QTest::keyPress(&button, Qt::Key_Space);
    QTest::keyRelease(&button, Qt::Key_Space);
    EXPECT_TRUE(scheme->duplexSelector().receive().isChecked());
    EXPECT_FALSE(button.isChecked()) << "the space bar must not also click the focused button";
    EXPECT_EQ(read(scheme->processor().Duplex), TData(1));

    QTest::keyRelease(&scheme->mainWindow().window(), Qt::Key_Space);
    EXPECT_TRUE(scheme->duplexSelector().transmit().isChecked());
    QTest::keyRelease(&scheme->channelSelector().left(), Qt::Key_A);
    EXPECT_TRUE(scheme->duplexSelector().transmit().isChecked());
}

}  // namespace
}  // namespace kavo::test
