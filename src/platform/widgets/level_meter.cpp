/*
 * Clamps a position to a range and paints it as two rectangles that meet at the pixel barWidth
 * computes. Position and range changes go to valueEvents_ even when the bar keeps its width and no
 * repaint is due.
 */
#include "platform/widgets/level_meter.h"

#include <QPainter>
#include <algorithm>

#include "platform/widgets/accessibility.h"

namespace kavo::widgets {

LevelMeter::LevelMeter(QWidget& parent)
    : QWidget(&parent),
      valueEvents_(accessibleValueHooks(*this, [this] { return QVariant(position_); })) {
    installAccessibleRoles();
    // paintEvent fills the whole widget, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelMeter::setRange(int minimum, int maximum) {
    const int bar = barWidth();
    minimum_ = minimum;
    // A maximum below the minimum collapses the range to the minimum; std::clamp needs ordered
    // bounds.
    maximum_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, minimum_, maximum_);
    if (barWidth() != bar) update();
    valueEvents_.changed();
}

// Each setter repaints only when what is drawn changes: the meters get a position and
// a colour for every captured buffer, mostly the same as before.
void LevelMeter::setPosition(int position) {
    const int bar = barWidth();
    const int before = position_;
    position_ = std::clamp(position, minimum_, maximum_);
    if (barWidth() != bar) update();
    if (position_ != before) valueEvents_.changed();
}

void LevelMeter::setBarColor(const QColor& color) {
    if (color == bar_) return;
    bar_ = color;
    update();
}

void LevelMeter::setBackgroundColor(const QColor& color) {
    if (color == background_) return;
    background_ = color;
    update();
}

int LevelMeter::barWidth() const {
    const long long span = static_cast<long long>(maximum_) - minimum_;
    // An empty range draws no bar and would otherwise divide by zero.
    if (span <= 0) return 0;
    // Rounds down: 250 pixels wide, range 0 to 100, position 33 gives 82.
    return static_cast<int>(static_cast<long long>(width()) * (position_ - minimum_) / span);
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int bar = barWidth();
    painter.fillRect(QRect(0, 0, bar, height()), bar_);
    painter.fillRect(QRect(bar, 0, width() - bar, height()), background_);
}

}  // namespace kavo::widgets
