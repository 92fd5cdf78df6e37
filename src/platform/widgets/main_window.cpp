#include "platform/widgets/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include "platform/widgets/accessibility.h"
#include "platform/widgets/virtual_key.h"

namespace kavo::widgets {

// Sees every event of the application before its receiver does, so a key release
// in a control reaches the window's handler before the control's own.
//
// Qt offers an ignored key event to the receiver's parents one after the other,
// with the same event object, and each offer passes the application filters
// again. Such a repeated offer, to a parent of the widget that was offered the
// release before, is recognised and not reported a second time.
class MainWindow::KeyFilter : public QObject {
  public:
    explicit KeyFilter(MainWindow& window) : window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                forget();
                return pageKey(watched, static_cast<QKeyEvent*>(event));
            case QEvent::KeyRelease:
                keyRelease(watched, static_cast<QKeyEvent*>(event));
                return false;
            default:
                return false;
        }
    }

  private:
    bool inWindow(QWidget* widget) const {
        return widget == &window_ || (widget && window_.isAncestorOf(widget));
    }

    // A combo box and its text field, at any depth.
    bool inComboBox(QWidget* widget) const {
        for (QWidget* w = widget; w && w != &window_; w = w->parentWidget())
            if (qobject_cast<QComboBox*>(w)) return true;
        return false;
    }

    void keyRelease(QObject* watched, QKeyEvent* key) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!inWindow(widget) || key->isAutoRepeat()) return;
        if (key == lastEvent_ && lastReceiver_ && lastReceiver_ != widget &&
            widget->isAncestorOf(lastReceiver_)) {
            lastReceiver_ = widget;  // the same release, passed on to a parent
            return;
        }
        // Keys typed into a text field are text, not commands: a space in a device
        // name must not switch the duplex mode. The release is still remembered, so
        // that its offer to the panel around the combo box is not reported either.
        if (!inComboBox(widget)) {
            const int code = virtualKeyCode(*key);
            // The handler may hide or destroy widgets; the memo is set afterwards.
            if (window_.onKeyUp) window_.onKeyUp(code);
        }
        lastEvent_ = key;
        lastReceiver_ = widget;
        // An event object's address is reused for later events: once control is
        // back in the event loop this delivery is over.
        QTimer::singleShot(0, this, [this] { forget(); });
    }

    // Page Up and Page Down move the focus between the controls, except in the
    // controls that use these keys themselves.
    bool pageKey(QObject* watched, QKeyEvent* key) {
        if (key->key() != Qt::Key_PageUp && key->key() != Qt::Key_PageDown) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!inWindow(widget) || widget != QApplication::focusWidget()) return false;
        for (QWidget* w = widget; w && w != &window_; w = w->parentWidget()) {
            if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w)) return false;
        }
        window_.moveFocus(key->key() == Qt::Key_PageDown);
        return true;
    }

    void forget() {
        lastEvent_ = nullptr;
        lastReceiver_.clear();
    }

    MainWindow& window_;
    const QEvent* lastEvent_ = nullptr;
    QPointer<QWidget> lastReceiver_;
};

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window), keyFilter_(std::make_unique<KeyFilter>(*this)) {
    installAccessibleRoles();
    qApp->installEventFilter(keyFilter_.get());
}

MainWindow::~MainWindow() {
    if (qApp) qApp->removeEventFilter(keyFilter_.get());
}

void MainWindow::setOuterGeometry(const QRect& outer) {
    outer_ = outer;
    applyOuterGeometry();
}

void MainWindow::applyOuterGeometry() {
    QMargins frame;
    if (QWindow* handle = windowHandle()) frame = handle->frameMargins();
    appliedMargins_ = frame;
    resize(outer_.width() - frame.left() - frame.right(),
           outer_.height() - frame.top() - frame.bottom());
    // For a top-level widget the position includes the frame.
    move(outer_.topLeft());
}

void MainWindow::showAtOuterGeometry() {
    winId();  // the native window, so that the platform can tell the frame size
    applyOuterGeometry();
    show();
    // A window manager tells the frame size only after mapping the window: the
    // geometry is corrected when it arrives, for a short while after showing.
    placing_ = true;
    QTimer::singleShot(1000, this, [this] { placing_ = false; });
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (placing_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                     event->type() == QEvent::Show)) {
        QWindow* handle = windowHandle();
        if (handle && handle->frameMargins() != appliedMargins_) {
            placing_ = false;
            applyOuterGeometry();
        }
    }
    return handled;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (onCloseRequest) onCloseRequest();
    event->accept();
}

}  // namespace kavo::widgets
