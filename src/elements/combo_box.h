#pragma once
// THIComboBox: an editable text field with a drop-down list, unsorted, in the
// window colour.
//
// Points: doAdd (append the value's first item as text; the selection and the
// edit text stay), doClear (empty the list; the edit text stays), doEnabled
// (enable, or disable for the integer 0), onSelect (the 0-based position of the
// item the user picked, raised from the event queue, so the control already shows
// the new selection; typing raises nothing). Window thread only.

#include <QComboBox>
#include <string>

#include "core/points.h"
#include "elements/geometry.h"
#include "platform/widgets/owned_child.h"

namespace kavo {

namespace widgets {
class ComboBox;
}

class THIComboBox {
  public:
    struct Settings {
        Rect rect;
        std::string text;  // the edit text at start
        bool enabled = true;
        // What choosing from the list does, for screen readers. (On Linux a reader
        // names a combo box by its edit text, so it needs no name of its own.)
        std::string accessibleDescription;
    };

    THIComboBox(QWidget& parent, Settings s);
    ~THIComboBox();
    THIComboBox(const THIComboBox&) = delete;
    THIComboBox& operator=(const THIComboBox&) = delete;

    void doAdd(TData& value);
    void doClear(TData& value);
    void doEnabled(TData& value);

    Event onSelect;

    QComboBox& widget();

    // Picks the item at index as a user does from the list, then lets the event
    // queue run, so onSelect has been raised when this returns.
    void selectForTest(int index);

  private:
    widgets::OwnedChild<widgets::ComboBox> box_;
};

}  // namespace kavo
