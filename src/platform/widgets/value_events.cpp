/*
 * Limits value announcements: changed() sends at once or starts held_, and both paths end in
 * send(), which reads the value afresh and skips one already told.
 */
#include "platform/widgets/value_events.h"

#include <QAccessible>

namespace kavo::widgets {

ValueEvents::ValueEvents(Hooks hooks) : hooks_(std::move(hooks)) {
    held_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    held_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&held_, &QTimer::timeout, [this] { send(); });
}

void ValueEvents::changed() {
    if (held_.isActive() || !hooks_.listening()) return;
    const qint64 spacing = kSpacing.count();
    // Before the first send the clock is invalid, which counts as a full spacing. A change 30 ms
    // after a send waits 80 ms.
    const qint64 since = sinceSent_.isValid() ? sinceSent_.elapsed() : spacing;
    if (since >= spacing) {
        send();
        return;
    }
    held_.start(static_cast<int>(spacing - since));
}

void ValueEvents::send() {
    const QVariant value = hooks_.value();
    // The listener may have left during the wait; sent_ then stays as it was.
    if (value == sent_ || !hooks_.listening()) return;
    sent_ = value;
    sinceSent_.start();
    hooks_.announce(value);
}

// control is kept by reference, so it must outlive the hooks.
ValueEvents::Hooks accessibleValueHooks(QObject& control, std::function<QVariant()> value) {
    return {std::move(value),
            [&control](const QVariant& v) {
                QAccessibleValueChangeEvent event(&control, v);
                QAccessible::updateAccessibility(&event);
            },
            [] { return QAccessible::isActive(); }};
}

}  // namespace kavo::widgets
