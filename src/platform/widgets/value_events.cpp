#include "platform/widgets/value_events.h"

#include <QAccessible>

namespace kavo::widgets {

ValueEvents::ValueEvents(QObject& object, std::function<QVariant()> value)
    : object_(object), value_(std::move(value)) {
    held_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    held_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&held_, &QTimer::timeout, [this] { send(); });
}

void ValueEvents::changed() {
    if (!QAccessible::isActive() || held_.isActive()) return;
    const qint64 spacing = kSpacing.count();
    const qint64 since = sinceSent_.isValid() ? sinceSent_.elapsed() : spacing;
    if (since >= spacing) {
        send();
        return;
    }
    held_.start(static_cast<int>(spacing - since));
}

void ValueEvents::send() {
    const QVariant value = value_();
    if (value == sent_ || !QAccessible::isActive()) return;
    sent_ = value;
    sinceSent_.start();
    QAccessibleValueChangeEvent event(&object_, value);
    QAccessible::updateAccessibility(&event);
}

}  // namespace kavo::widgets
