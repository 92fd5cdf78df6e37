#pragma once
// A horizontal level meter drawn as one continuous bar: the part from the left
// edge up to the position in the bar colour, the rest in the background colour.
// The position is limited to the range, as a native progress bar does. Screen
// readers read it as a progress bar whose value is the position, and hear of its
// changes at most ten times a second (see ValueEvents).
// Window thread only.

#include <QColor>
#include <QWidget>

#include "platform/widgets/value_events.h"

namespace kavo::widgets {

class LevelMeter : public QWidget {
  public:
    explicit LevelMeter(QWidget& parent);

    void setRange(int minimum, int maximum);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    // Sets the position, limited to minimum..maximum.
    void setPosition(int position);
    int position() const { return position_; }

    void setBarColor(const QColor& color);
    QColor barColor() const { return bar_; }
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return background_; }

    // Width in pixels of the bar part at the current position.
    int barWidth() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
    QColor bar_{0, 255, 0};
    QColor background_{192, 220, 192};
    ValueEvents valueEvents_;
};

}  // namespace kavo::widgets
