#pragma once
// THIProgressBar: a horizontal level meter drawn as a continuous bar.
//
// Points: doPosition (integer reading; the control limits it to min..max) and
// doColor (background colour, Windows RGB, for the part the bar does not cover).
// Both may be called on any thread: on the window thread they apply at once;
// from another thread the update is handed to the window thread through the
// meter's own slot, which allocates nothing, and the caller waits until it was
// applied (inside a HandOverBatch: until the batch ends), or until the dispatch is
// switched off or the main window releases the hand-overs at close. The
// constructor, destructor and the readings for tests are for the window thread;
// no other thread may still be about to call the points when the meter is
// destroyed (one that already waits is let go).

#include <QWidget>
#include <cstdint>
#include <string>

#include "core/points.h"
#include "elements/geometry.h"
#include "platform/widgets/gui_hand_over.h"
#include "platform/widgets/owned_child.h"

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
        // What a screen reader says the meter is and shows.
        std::string accessibleName;
        std::string accessibleDescription;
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
    enum SlotValue { kPosition, kColor };
    // The window thread's side of the slot.
    static void apply(void* self, const widgets::GuiHandOver::SlotValues& values, unsigned changed);

    widgets::GuiHandOver& handOver_;
    // Null once Qt has deleted the widget with its parent.
    widgets::OwnedChild<widgets::LevelMeter> meter_;
    widgets::GuiHandOver::Slot& slot_;
};

}  // namespace kavo
