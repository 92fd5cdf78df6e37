/*
 * Sets up a panel widget from its settings and maps incoming values to its visibility and the
 * enabling of its children. Both switches share isIntegerZero, so they read a value alike.
 */
#include "elements/panel.h"

#include "platform/widgets/panel_widget.h"

namespace kavo {

bool isIntegerZero(const TData& value) {
    // The kind is tested first, so the text "0" does not count as zero and switches on.
    return value.kind() == TData::Kind::Int && value.toInt() == 0;
}

THIPanel::THIPanel(QWidget& parent, Settings s) : panel_(parent) {
    panel_->setGeometry(s.rect.left, s.rect.top, s.rect.width, s.rect.height);
    panel_->setBevel(s.bevel);
    panel_->setCaption(QString::fromStdString(s.caption));
    panel_->setAlignClient(s.alignClient);
    panel_->setAccessibleName(QString::fromStdString(s.accessibleName));
    panel_->setAccessibleDescription(QString::fromStdString(s.accessibleDescription));
    panel_->raise();
    panel_->show();
}

THIPanel::~THIPanel() = default;

QWidget& THIPanel::widget() {
    return *panel_;
}

void THIPanel::doBringToFront(TData&) {
    panel_->raise();
    panel_->show();
}

void THIPanel::doVisible(TData& value) {
    panel_->setVisible(!isIntegerZero(value));
}

void THIPanel::doEnabledChildren(TData& value) {
    panel_->setChildrenEnabled(!isIntegerZero(value));
}

}  // namespace kavo
