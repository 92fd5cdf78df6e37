#include "platform/widgets/message_box.h"

#include <QMessageBox>
#include <QString>

namespace kavo::widgets {

namespace {
std::function<void(const MessageRequest&)>& hook() {
    static std::function<void(const MessageRequest&)> instance;
    return instance;
}
}  // namespace

void setMessageHook(std::function<void(const MessageRequest&)> h) {
    hook() = std::move(h);
}

void showMessage(const MessageRequest& request) {
    if (hook()) {
        // A copy: the hook may replace itself while it runs.
        auto current = hook();
        current(request);
        return;
    }
    const QMessageBox::Icon icon =
        request.icon == MessageRequest::Icon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), QMessageBox::Ok, request.owner);
    box.setWindowModality(request.owner ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

}  // namespace kavo::widgets
