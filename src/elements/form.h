#pragma once
// THIMainForm: the program's main window.
//
// Points: onCreate (raised by start), onClose (the close request), onKeyUp (the
// Windows virtual-key code of every key released in the window or any control in
// it, before the control sees it; not the keys typed into a combo box's text
// field), data output Handle (the native window id).
//
// Closing is never refused: onClose is raised, the link dispatch is switched off,
// waiting meter hand-overs are released, afterClose runs, and the window closes.
// Window thread only.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/points.h"
#include "elements/geometry.h"

namespace kavo {

namespace widgets {
class MainWindow;
}

class THIMainForm {
  public:
    struct Settings {
        std::string caption;
        Rect outer;  // frame included, screen coordinates
    };

    // Creates the native window, hidden: caption, icon "ASMA", button-face colour,
    // 8-point "MS Sans Serif", an ordinary resizable top-level window.
    explicit THIMainForm(Settings s);
    ~THIMainForm();
    THIMainForm(const THIMainForm&) = delete;
    THIMainForm& operator=(const THIMainForm&) = delete;

    QWidget& window();
    // The parent of the controls and panels: the client area.
    QWidget& client();

    // Raises onCreate; the scheme switches the dispatch on before.
    void start();
    // Shows the window at the configured outer geometry.
    void show();
    // True once the close sequence has run since start(); a close request can come
    // while onCreate still runs (a signal while a start-up error box is open).
    bool closed() const { return closing_; }

    Event onCreate;
    Event onClose;
    Event onKeyUp;

    void getHandle(TData& result) const;

    // Runs on the window thread during closing, after onClose was raised, the
    // dispatch was switched off and waiting hand-overs were released, before the
    // window closes: the scheme stops its audio here.
    std::function<void()> afterClose;

  private:
    void closeRequested();

    Settings settings_;
    std::unique_ptr<widgets::MainWindow> window_;
    bool closing_ = false;  // the close sequence runs once per start
};

}  // namespace kavo
