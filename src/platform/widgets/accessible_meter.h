#pragma once
// What a screen reader sees of a level meter: a progress bar whose value is the
// position the meter draws, within the meter's range. Read-only: a reader cannot
// set it. Window thread only, as every accessibility call from the bus is.

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace kavo::widgets {

class LevelMeter;

class AccessibleMeter : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit AccessibleMeter(LevelMeter& meter);

    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

  private:
    const LevelMeter& meter() const;
};

}  // namespace kavo::widgets
