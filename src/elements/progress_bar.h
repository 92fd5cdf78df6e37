#pragma once
// THIProgressBar: a horizontal level meter drawn as a continuous bar.
//
// Points: doPosition (integer reading; the control limits it to min..max) and
// doColor (background colour, Windows RGB, for the part the bar does not cover).
// Both may be called on any thread: on the window thread they apply at once;
// from another thread the update is handed to the window thread and the caller
// waits until it was applied, or until the dispatch is switched off or the main
// window releases the hand-overs at close. The constructor, destructor and the
// readings for tests are for the window thread.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "core/points.h"
#include "elements/geometry.h"

namespace kavo {

namespace widgets {
class LevelMeter;
}

class THIProgressBar {
  public:
    struct Settings {
        Rect rect;
        int min = 0;
        int max = 32768;
        std::uint32_t barColor = 0x00FF00;
        std::uint32_t background = 0xC0DCC0;
    };

    THIProgressBar(QWidget& parent, Settings s);
    ~THIProgressBar();
    THIProgressBar(const THIProgressBar&) = delete;
    THIProgressBar& operator=(const THIProgressBar&) = delete;

    void doPosition(TData& value);
    void doColor(TData& value);

    int position() const;
    std::uint32_t backgroundColor() const;
    std::uint32_t barColor() const;
    QWidget& widget();

  private:
    void apply(std::function<void(widgets::LevelMeter&)> update);

    // Copied into each handed-over update, so that an update arriving after the
    // meter is gone finds nothing to change.
    QPointer<widgets::LevelMeter> meter_;
};

}  // namespace kavo
