#include "platform/widgets/message_box.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

namespace kavo::widgets {

namespace {
std::function<void(const MessageRequest&)>& hook() {
    static std::function<void(const MessageRequest&)> instance;
    return instance;
}
// The boxes shown now, innermost last, with who showed them.
std::vector<std::pair<const void*, QPointer<QMessageBox>>>& openBoxes() {
    static std::vector<std::pair<const void*, QPointer<QMessageBox>>> boxes;
    return boxes;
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
    // A screen reader reads the whole text from the box's label with the alert; an
    // accessible description of the same words would be read a second time.
    box.setWindowModality(request.owner ? Qt::WindowModal : Qt::ApplicationModal);
    openBoxes().emplace_back(request.source, &box);
    const int answer = box.exec();
    std::erase_if(openBoxes(), [&](const auto& open) { return open.second == &box; });
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

namespace {
void closeBox(QMessageBox& box) {
    box.done(box.standardButtons().testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No);
}
}  // namespace

void closeMessages(const void* source) {
    for (const auto& [shownFor, box] : openBoxes()) {
        if (shownFor != source || !box) continue;
        closeBox(*box);
    }
}

void closeAllMessages() {
    // A copy: a closed box leaves the list once its exec returns.
    const auto boxes = openBoxes();
    for (auto open = boxes.rbegin(); open != boxes.rend(); ++open)
        if (open->second) closeBox(*open->second);
}

}  // namespace kavo::widgets
