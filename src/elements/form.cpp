/*
 * Dresses a native main window and turns its close request and key releases into this class's
 * events. The constructor leaves the window hidden; start raises onCreate, and show puts the
 * window at its configured place. A close request runs one fixed sequence, guarded by closing_,
 * which start clears again. The global hand-over is reopened at construction and at start and
 * released during closing, so updates from other threads are not left waiting for the window.
 */
#include "elements/form.h"

#include <QIcon>
#include <QPalette>

#include "platform/widgets/gui_hand_over.h"
#include "platform/widgets/main_window.h"
#include "platform/widgets/virtual_key.h"
#include "platform/widgets/window_font.h"

// The icon lives in this static library's resources, which need explicit
// registration; Q_INIT_RESOURCE must be used outside any namespace.
static void registerIcons() {
    // The initialiser of a function-local static runs once, so later calls register nothing again.
    static const bool registered = [] {
        Q_INIT_RESOURCE(kavo_icons);
        return true;
    }();
    (void)registered;
}

namespace kavo {

namespace {
QIcon asmaIcon() {
    registerIcons();
    QIcon icon;
    icon.addFile(QStringLiteral(":/kavo/ASMA/16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/kavo/ASMA/32.png"), QSize(32, 32));
    return icon;
}
}  // namespace

THIMainForm::THIMainForm(Settings s)
    : settings_(std::move(s)), window_(std::make_unique<widgets::MainWindow>()) {
    widgets::MainWindow& w = *window_;
    w.setWindowTitle(QString::fromStdString(settings_.caption));
    w.setWindowIcon(asmaIcon());
    w.setFont(widgets::windowFont());
    QPalette palette = w.palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    palette.setColor(QPalette::WindowText, Qt::black);
    w.setPalette(palette);
    w.setAutoFillBackground(true);
    w.setOuterGeometry(QRect(settings_.outer.left, settings_.outer.top, settings_.outer.width,
                             settings_.outer.height));
    // Both callbacks hold this, which works because the form owns the window through window_.
    w.onCloseRequest = [this] { closeRequested(); };
    w.onKeyUp = [this](int code) { onKeyUp.raise(code); };
    widgets::GuiHandOver::global().reopen();
}

THIMainForm::~THIMainForm() = default;

QWidget& THIMainForm::window() {
    return *window_;
}

QWidget& THIMainForm::client() {
    return *window_;
}

void THIMainForm::start() {
    closing_ = false;
    widgets::GuiHandOver::global().reopen();
    onCreate.raise();
}

void THIMainForm::show() {
    window_->showAtOuterGeometry();
}

void THIMainForm::getHandle(TData& result) const {
    result = TData(static_cast<std::int32_t>(window_->winId()));
}

void THIMainForm::closeRequested() {
    if (closing_) return;
    // Set before onClose is raised, so a close request made by one of its handlers returns at
    // once.
    closing_ = true;
    onClose.raise();
    // Goes off before the release, so a waiter that tests the dispatch finds it off when it wakes.
    link_dispatch::set(false);
    // A capture thread waiting for a meter update must not wait for a window
    // that is going away.
    widgets::GuiHandOver::global().releaseAll();
    if (afterClose) afterClose();
}

}  // namespace kavo
