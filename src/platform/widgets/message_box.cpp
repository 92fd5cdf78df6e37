#include "platform/widgets/message_box.h"

#include <QMessageBox>
#include <QString>

namespace kavo::widgets {

namespace {
std::function<void(const MessageRequest&)>& hook() {
    static std::function<void(const MessageRequest&)> instance;
    return instance;
}
bool& hookAnswer() {
    static bool yes = true;
    return yes;
}

QMessageBox::Icon qtIcon(MessageRequest::Icon icon) {
    switch (icon) {
        case MessageRequest::Icon::Stop:
            return QMessageBox::Critical;
        case MessageRequest::Icon::Warning:
            return QMessageBox::Warning;
        case MessageRequest::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void setMessageHookAnswer(bool yes) {
    hookAnswer() = yes;
}

void setMessageHook(std::function<void(const MessageRequest&)> h) {
    hook() = std::move(h);
}

bool showMessage(const MessageRequest& request) {
    if (hook()) {
        // A copy: the hook may replace itself while it runs.
        auto current = hook();
        current(request);
        return !request.question || hookAnswer();
    }
    const auto buttons = request.question ? QMessageBox::Yes | QMessageBox::No
                                          : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(qtIcon(request.icon), QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), buttons, request.owner);
    // A screen reader reads the whole text with the alert, not only its caption.
    box.setAccessibleDescription(QString::fromStdString(request.text));
    box.setWindowModality(request.owner ? Qt::WindowModal : Qt::ApplicationModal);
    const int answer = box.exec();
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

}  // namespace kavo::widgets
