#include "elements/combo_box.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "elements/panel.h"
#include "platform/widgets/combo_box.h"

namespace kavo {

THIComboBox::THIComboBox(QWidget& parent, Settings s) : box_(parent) {
    widgets::ComboBox& b = *box_;
    b.setGeometry(s.rect.left, s.rect.top, s.rect.width, s.rect.height);
    b.setEditText(QString::fromStdString(s.text));
    b.setEnabled(s.enabled);
    b.setAccessibleDescription(QString::fromStdString(s.accessibleDescription));
    // The pick is passed on through the event queue, as the native control's
    // selection notification is: the handler then sees the new selection. A pick
    // still queued when the control is destroyed is dropped with it, and so is one
    // that finds the control disabled or hidden by an earlier pick of the same batch.
    b.onPicked = [this](int index) {
        QMetaObject::invokeMethod(
            box_.get(),
            [this, index] {
                if (box_->isEnabled() && box_->isVisibleTo(box_->window())) onSelect.raise(index);
            },
            Qt::QueuedConnection);
    };
    b.raise();
    b.show();
}

THIComboBox::~THIComboBox() = default;

void THIComboBox::doAdd(TData& value) {
    box_->appendItem(QString::fromStdString(value.toStr()));
}

void THIComboBox::doClear(TData&) {
    box_->clearItems();
}

void THIComboBox::doEnabled(TData& value) {
    box_->setEnabled(!isIntegerZero(value));
}

QComboBox& THIComboBox::widget() {
    return *box_;
}

void THIComboBox::selectForTest(int index) {
    box_->pick(index);
    QCoreApplication::processEvents();
}

}  // namespace kavo
