// The main window: its geometry and look, the start event, key releases reaching
// the window before the control, and the close sequence.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "elements/form.h"
#include "elements/panel.h"
#include "elements/recorder.h"
#include "platform/widgets/gui_hand_over.h"
#include "platform/widgets/radio_button.h"

namespace kavo {
namespace {

using testing_support::Recorder;

// Exercises the main form in real windows: geometry and look, native handle, key release reports
// and the close sequence. Each form is built from the one settings function here, and recorders
// linked to its events gather what it raises. The tests share process-wide state, the link
// dispatch and the global GuiHandOver, so the base fixture sets and restores both. The key and
// close fixtures run the base SetUp first, then show the form and wait until it is exposed before
// a test acts on it.
THIMainForm::Settings kavoWindow() {
    return {"KAVO 32000 Hz SSB", {0, 0, 423, 133}};
}

class FormTest : public ::testing::Test {
  protected:
    void SetUp() override { link_dispatch::set(true); }
    void TearDown() override {
        link_dispatch::set(false);
        // Closing a form leaves the hand-over released for the whole process; reopening it here
        // keeps that from carrying over into the next test.
        widgets::GuiHandOver::global().reopen();
    }
};

TEST_F(FormTest, IsBuiltHiddenAndOpensAtItsOuterGeometry) {
    THIMainForm form(kavoWindow());
    QWidget& w = form.window();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.windowTitle(), QString("KAVO 32000 Hz SSB"));

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // frameGeometry includes the frame, so 423 by 133 is the outer size. The frame is known only
    // once the window system shows the window, hence the wait above.
    EXPECT_EQ(w.frameGeometry(), QRect(0, 0, 423, 133));
    EXPECT_EQ(w.windowState(), Qt::WindowNoState);
    // Qt fixes a window's size by making its minimum and maximum equal.
    EXPECT_NE(w.minimumSize(), w.maximumSize()) << "the window can be resized";
}

TEST_F(FormTest, ClientAreaIsTheParentOfControls) {
    THIMainForm form(kavoWindow());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window()));
    QWidget& client = form.client();
    EXPECT_EQ(client.window(), &form.window());
    // geometry leaves the frame out, so the client widget covers the whole inside. With no offset
    // between the two, a panel at 7, 35 in the client is also at 7, 35 in the window.
    EXPECT_EQ(client.size(), form.window().geometry().size());
    THIPanel panel(client, {{7, 35, 199, 57}});
    EXPECT_EQ(panel.widget().parentWidget(), &client);
    EXPECT_EQ(panel.widget().mapTo(&form.window(), QPoint(0, 0)), QPoint(7, 35));
}

TEST_F(FormTest, LooksLikeTheProgramsWindow) {
    THIMainForm form(kavoWindow());
    QWidget& w = form.window();
    const QList<QSize> sizes = w.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_EQ(w.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    EXPECT_TRUE(w.autoFillBackground());
    EXPECT_EQ(w.font().pointSize(), 8);
    EXPECT_EQ(w.font().family(), QString("MS Sans Serif"));
    // QFont::family gives back the name asked for even if no such font exists; QFontInfo names the
    // font really used. That can match only where the font is installed, so elsewhere the check is
    // left out.
    if (QFile::exists("/usr/share/wine/fonts/ms_sans_serif.ttf")) {
        EXPECT_EQ(QFontInfo(w.font()).family(), QString("MS Sans Serif"))
            << "the bitmap font was not loaded";
    }
}

TEST_F(FormTest, HandleIsTheNativeWindowId) {
    THIMainForm form(kavoWindow());
    TData handle;
    form.getHandle(handle);
    EXPECT_EQ(handle.kind(), TData::Kind::Int);
    // winId is wider than 32 bits on 64-bit systems, so the expected value is narrowed to the
    // integer size a TData carries.
    EXPECT_EQ(handle.toInt(), static_cast<std::int32_t>(form.window().winId()));
    EXPECT_NE(handle.toInt(), 0);
}

TEST_F(FormTest, StartRaisesOnCreateOnce) {
    THIMainForm form(kavoWindow());
    Recorder created;
    form.onCreate.connect(created.link());
    form.start();
    EXPECT_EQ(created.values.size(), 1u);
    EXPECT_FALSE(form.window().isVisible()) << "showing is the scheme's next step";
}

// A form with one panel holding two radio buttons, as the selectors have.
class FormKeyTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        form.onKeyUp.connect(keys.link());
        first.setGeometry(5, 5, 28, 15);
        second.setGeometry(45, 5, 28, 15);
        form.show();
        // A fatal failure in SetUp makes googletest skip the test body, so no test sends keys to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window()));
    }
    // Lists the reported codes in order of arrival, so whole sequences can be compared. They
    // follow the Windows virtual-key numbers, not Qt::Key: Qt::Key_F5 arrives as 116.
    std::vector<std::int32_t> codes() const {
        std::vector<std::int32_t> result;
        for (const TData& v : keys.values) result.push_back(v.toInt());
        return result;
    }

    // Each widget is declared after its parent and so destroyed before it. In the other order the
    // parent would delete children that are members here.
    THIMainForm form{kavoWindow()};
    THIPanel panel{form.client(), {{185, 5, 125, 25}}};
    widgets::RadioButton first{"R", &panel.widget()};
    widgets::RadioButton second{"T", &panel.widget()};
    Recorder keys;
};

// Notes the key releases that reach a control's own handling.
class ReleaseWitness : public QObject {
  public:
    explicit ReleaseWitness(std::vector<std::string>& order) : order_(order) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) order_.push_back("button");
        // False lets the event go on to the button; the filter only watches.
        return false;
    }

  private:
    // Held by reference, so the vector must outlive the witness.
    std::vector<std::string>& order_;
};

TEST_F(FormKeyTest, ReleaseInARadioButtonReachesTheWindowBeforeTheButton) {
    std::vector<std::string> order;
    // The window's report and the filter write to the same vector, so its contents give the order
    // between them.
    keys.onValue = [&](const TData&) { order.push_back("window"); };
    ReleaseWitness witness(order);
    second.installEventFilter(&witness);
    second.setFocus();
    QTest::keyRelease(&second, Qt::Key_A);
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{'A'}));
    EXPECT_EQ(order, (std::vector<std::string>{"window", "button"}));
}

TEST_F(FormKeyTest, SpaceOnAFocusedRadioButtonIsReportedAndDoesNotClickIt) {
    // With the first button checked, a click on the second would show in three places: its
    // onClick, its own mark and the mark the first one loses.
    first.simulateClick();
    int clicks = 0;
    second.onClick = [&] { ++clicks; };
    second.setFocus();
    // keyClick sends a press and a release; only the release is reported, hence a single 32.
    QTest::keyClick(&second, Qt::Key_Space);
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{32}));
    EXPECT_TRUE(first.isChecked());
    EXPECT_FALSE(second.isChecked());
    EXPECT_EQ(clicks, 0);
}

TEST_F(FormKeyTest, EachReleaseIsReportedOnceEvenWhenPassedToTheParents) {
    // The button ignores Escape and F5, so Qt offers them to the panel and the window.
    QTest::keyRelease(&first, Qt::Key_Escape);
    QTest::keyRelease(&first, Qt::Key_F5);
    // The same key again is a new release and must be reported, although the repeated sightings of
    // one release on its way up are not.
    QTest::keyRelease(&first, Qt::Key_Escape);
    QTest::keyRelease(&panel.widget(), Qt::Key_Space);
    QTest::keyRelease(&form.window(), Qt::Key_Return);
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{27, 116, 27, 32, 13}));
}

TEST_F(FormKeyTest, ReleasesWithAltHeldCount) {
    // One event each: QTest would add releases of the modifier keys.
    QKeyEvent letter(QEvent::KeyRelease, Qt::Key_R, Qt::AltModifier);
    QApplication::sendEvent(&first, &letter);
    // Alt's own release counts too: the expected sequence is 'R', 18 for Alt and 115 for F4.
    QKeyEvent alt(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(&first, &alt);
    QKeyEvent f4(QEvent::KeyRelease, Qt::Key_F4, Qt::AltModifier);
    QApplication::sendEvent(&form.window(), &f4);
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{'R', 18, 115}));
}

TEST_F(FormKeyTest, AutorepeatAndOtherWindowsAreNotReported) {
    // The last argument marks the event as autorepeat. Qt sends such releases while a key is held
    // down, so reporting them would turn one long press into many.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(&first, &repeated);
    // A separate top-level window in the same application; its key releases must not be taken for
    // the form's.
    QWidget other;
    other.show();
    QTest::keyRelease(&other, Qt::Key_Space);
    EXPECT_TRUE(keys.values.empty());
}

TEST_F(FormKeyTest, NothingIsReportedWhileTheDispatchIsOff) {
    link_dispatch::set(false);
    QTest::keyRelease(&first, Qt::Key_Space);
    // A release during the off period is lost, not kept: switching on again brings no report.
    link_dispatch::set(true);
    EXPECT_TRUE(keys.values.empty());
}

TEST_F(FormKeyTest, PageDownAndPageUpMoveTheFocus) {
    QPushButton one("1", &form.client());
    QPushButton two("2", &form.client());
    one.setGeometry(5, 40, 30, 20);
    two.setGeometry(40, 40, 30, 20);
    one.show();
    two.show();
    // Qt names a focus widget only while its window is active, so the window must be active before
    // focus can be compared.
    form.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window()));
    one.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &one);
    // The focus chain follows the order of creation, which makes the second button the next one
    // after the first.
    QTest::keyClick(&one, Qt::Key_PageDown);
    EXPECT_EQ(QApplication::focusWidget(), &two);
    QTest::keyClick(&two, Qt::Key_PageUp);
    EXPECT_EQ(QApplication::focusWidget(), &one);
}

// Writes the close sequence down as text, each entry with the state seen at that moment. Reading
// the state after close has returned could not show whether the dispatch went off before or after
// a given step.
class FormCloseTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        form.onClose.connect(closed.link());
        closed.onValue = [this](const TData&) {
            steps.push_back(link_dispatch::on() ? "onClose, dispatch on" : "onClose, dispatch off");
        };
        form.afterClose = [this] {
            steps.push_back(std::string("afterClose, dispatch ") +
                            (link_dispatch::on() ? "on" : "off") +
                            (widgets::GuiHandOver::global().isOpen() ? ", hand-overs open"
                                                                     : ", hand-overs released") +
                            (form.window().isVisible() ? ", window shown" : ", window closed"));
        };
        form.start();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window()));
    }

    THIMainForm form{kavoWindow()};
    Recorder closed;
    std::vector<std::string> steps;
};

// Listeners of onClose still run with the dispatch on. By afterClose it is off and the hand-overs
// are released, so that step can wait for another thread without that thread waiting for this one.
// The window is still visible because its close event is still being handled.
const std::vector<std::string> kCloseSteps{
    "onClose, dispatch on",
    "afterClose, dispatch off, hand-overs released, window shown",
};

TEST_F(FormCloseTest, CloseRaisesOnCloseThenSwitchesOffThenRunsAfterClose) {
    EXPECT_TRUE(form.window().close());
    EXPECT_EQ(steps, kCloseSteps);
    EXPECT_FALSE(form.window().isVisible());
    EXPECT_FALSE(link_dispatch::on());
}

TEST_F(FormCloseTest, TheCloseBoxIsNeverRefused) {
    // A QCloseEvent starts out accepted, so the check below shows that the form does not ignore
    // it.
    QCloseEvent request;
    QApplication::sendEvent(&form.window(), &request);
    EXPECT_TRUE(request.isAccepted());
    EXPECT_EQ(steps, kCloseSteps);
}

TEST_F(FormCloseTest, TheSequenceRunsOncePerStart) {
    form.window().close();
    form.window().close();
    EXPECT_EQ(steps, kCloseSteps);
    EXPECT_EQ(closed.values.size(), 1u);

    // A second run in the same process.
    steps.clear();
    // The first close left the dispatch off, so the test switches it on again before the second
    // run; the hand-overs must be open once start has returned.
    link_dispatch::set(true);
    form.start();
    EXPECT_TRUE(widgets::GuiHandOver::global().isOpen());
    form.show();
    form.window().close();
    EXPECT_EQ(steps, kCloseSteps);
}

}  // namespace
}  // namespace kavo
