/*
 * Shows a modal box and then raises the OK code; the this pointer in the request is the key
 * doClose uses to close it.
 */
#include "elements/message.h"

namespace kavo {

THIMessage::THIMessage(Settings s, QWidget* owner) : settings_(std::move(s)), owner_(owner) {}

void THIMessage::doMessage(TData& value) {
    const std::string text = settings_.message.empty() ? value.toStr() : settings_.message;
    widgets::showMessage({text, settings_.caption, settings_.icon, owner_, false, this});
    onResult.raise(kOk);
}

void THIMessage::doClose(TData&) {
    widgets::closeMessages(this);
}

}  // namespace kavo
