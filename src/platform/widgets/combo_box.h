#pragma once
// An editable text field with a drop-down list, unsorted, in the window colour.
// Appending to or emptying the list leaves the edit text and the selection alone.
// Only picking an item (from the drop-down list, or with the arrow keys as the
// closed control allows) counts as a choice; typing a text never does, even a
// text equal to an item. Window thread only.

#include <QComboBox>
#include <functional>

namespace kavo::widgets {

class ComboBox : public QComboBox {
  public:
    explicit ComboBox(QWidget& parent);

    // Runs when the user has picked the item at this 0-based position; the control
    // already shows the new selection.
    std::function<void(int)> onPicked;

    // Appends an item; the edit text and the selection stay as they are.
    void appendItem(const QString& text);
    // Empties the list; the edit text stays as it is.
    void clearItems();

    // Picks the item at index as a user does from the list.
    void pick(int index);

  private:
    class EditField;

    void activated(int index);

    EditField* edit_;
    int editing_ = 0;  // > 0 while the edit field handles a key or loses the focus
};

}  // namespace kavo::widgets
