/*
 * Answers Qt's value queries from the live meter, keeping no copy, so a reader gets the position
 * of the moment.
 */
#include "platform/widgets/accessible_meter.h"

#include "platform/widgets/level_meter.h"

namespace kavo::widgets {

AccessibleMeter::AccessibleMeter(LevelMeter& meter)
    : QAccessibleWidget(&meter, QAccessible::ProgressBar) {}

void* AccessibleMeter::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters: the value interface is a second base at its own address, which a plain
    // void pointer to this object would miss.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

const LevelMeter& AccessibleMeter::meter() const {
    // Holds because the constructor accepts nothing but a LevelMeter.
    return static_cast<const LevelMeter&>(*widget());
}

QVariant AccessibleMeter::currentValue() const {
    return meter().position();
}

void AccessibleMeter::setCurrentValue(const QVariant&) {}

QVariant AccessibleMeter::maximumValue() const {
    return meter().maximum();
}

QVariant AccessibleMeter::minimumValue() const {
    return meter().minimum();
}

QVariant AccessibleMeter::minimumStepSize() const {
    return 1;
}

}  // namespace kavo::widgets
