#pragma once
// The native main window: an ordinary resizable top-level window whose client
// area is the window widget itself. It reports every close request and every key
// release in its widget tree, and it places itself by its outer (frame included)
// geometry. Window thread only.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class QKeyEvent;

namespace kavo::widgets {

class MainWindow : public QWidget {
  public:
    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Runs for every close request (close box, Alt+F4, close()); the close is then
    // granted, always.
    std::function<void()> onCloseRequest;

    // Runs with the Windows virtual-key code for every key release (autorepeat
    // excluded, Alt held or not) in this window or any control inside it, before
    // the control that has the focus sees the release. Releases in a combo box or
    // its text field are typing and are not reported.
    std::function<void(int)> onKeyUp;

    // The window's place and size with its frame, in screen coordinates.
    void setOuterGeometry(const QRect& outer);
    QRect outerGeometry() const { return outer_; }
    // Shows the window at its outer geometry.
    void showAtOuterGeometry();

    // Moves the focus to the next or previous control, as Tab and Shift+Tab do.
    bool moveFocus(bool next) { return focusNextPrevChild(next); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    class KeyFilter;

    void applyOuterGeometry();

    QRect outer_;
    QMargins appliedMargins_;
    bool placing_ = false;  // until the platform has told the real frame size
    std::unique_ptr<KeyFilter> keyFilter_;
};

}  // namespace kavo::widgets
