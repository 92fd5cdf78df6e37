#include "platform/widgets/combo_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace kavo::widgets {

// The edit field. QComboBox takes an edit text equal to an item, on Enter or when
// the field loses the focus, as a choice of that item; the field marks those
// moments so that they are not reported as picks.
class ComboBox::EditField : public QLineEdit {
  public:
    EditField(ComboBox& box) : QLineEdit(&box), box_(box) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        Editing editing(box_);
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        Editing editing(box_);
        QLineEdit::focusOutEvent(event);
    }

  private:
    struct Editing {
        explicit Editing(ComboBox& box) : box_(box) { ++box_.editing_; }
        ~Editing() { --box_.editing_; }
        ComboBox& box_;
    };
    ComboBox& box_;
};

ComboBox::ComboBox(QWidget& parent) : QComboBox(&parent) {
    setEditable(true);
    edit_ = new EditField(*this);  // owned by the combo box
    setLineEdit(edit_);
    setCompleter(nullptr);  // completing a typed text would count as a pick
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    connect(this, &QComboBox::activated, this, [this](int index) { activated(index); });
}

void ComboBox::appendItem(const QString& text) {
    const int selected = currentIndex();
    const QString editText = currentText();
    addItem(text);
    // Qt selects the first item put into an empty list.
    if (currentIndex() != selected) setCurrentIndex(selected);
    if (currentText() != editText) setEditText(editText);
}

void ComboBox::clearItems() {
    const QString editText = currentText();
    clear();
    if (currentText() != editText) setEditText(editText);
}

void ComboBox::pick(int index) {
    if (index < 0 || index >= count()) return;
    setCurrentIndex(index);
    emit QComboBox::activated(index);
}

void ComboBox::activated(int index) {
    if (editing_ > 0) return;
    if (onPicked) onPicked(index);
}

}  // namespace kavo::widgets
