/*
 * Builds a panel with two radio buttons and mirrors the checked one into an atomic number. A value
 * from the input point acts through a simulated click, and the buttons' click handlers call
 * follow, which stores the number that getChannel reads.
 */
#include "controls/channel_selector.h"

#include "controls/selector_rules.h"

namespace kavo {

using selector_rules::ChannelButton;

namespace {
THIPanel::Settings panelSettings() {
    THIPanel::Settings s;
    s.rect = {310, 5, 95, 26};
    s.bevel = true;
    s.caption = "Out";
    s.accessibleName = "Output channel";
    s.accessibleDescription =
        "Which output channel carries the received voice and which the transmit signal.";
    return s;
}
}  // namespace

// The panel is declared before the buttons, so its widget exists when they are made and outlasts
// their members at destruction.
TClassChildPanel_265B0D0::TClassChildPanel_265B0D0(THIMultiElement& container, QWidget& parent)
    : TClassMultiBase(container),
      points_(container, 1, 1),
      panel_(parent, panelSettings()),
      left_(&panel_.widget()),
      right_(&panel_.widget()) {
    left_->setText("L");
    left_->setGeometry(25, 3, 30, 20);
    right_->setText("R");
    right_->setGeometry(60, 3, 30, 20);
    left_->setAccessibleName("Transmit signal on the left output, received voice on the right");
    left_->setAccessibleDescription("Marked L in the Out panel.");
    right_->setAccessibleName("Received voice on the left output, transmit signal on the right");
    right_->setAccessibleDescription("Marked R in the Out panel.");
    button(selector_rules::kChannelStart).setChecked(true);
    left_->onClick = [this] { follow(); };
    right_->onClick = [this] { follow(); };
    left_->show();
    right_->show();
    // The start button was checked before the handlers were attached, so the stored number is
    // brought in line here.
    follow();

    points_.entry(0).connect(input<&TClassChildPanel_265B0D0::doSetChannel>(*this));
    points_.data(0).connect(output<&TClassChildPanel_265B0D0::getChannel>(*this));
    setPoints(points_);
}

void TClassChildPanel_265B0D0::doSetChannel(TData& value) {
    // A reading such as 2 yields no button, so neither the checked button nor the stored number
    // changes.
    if (const auto which = selector_rules::channelButton(value)) button(*which).simulateClick();
}

widgets::RadioButton& TClassChildPanel_265B0D0::button(ChannelButton which) {
    return which == ChannelButton::L ? *left_ : *right_;
}

void TClassChildPanel_265B0D0::follow() {
    // Only "L" is asked; whenever it is unchecked, "R" counts as checked.
    const ChannelButton checked = left_->isChecked() ? ChannelButton::L : ChannelButton::R;
    // Relaxed order is enough because no other data is published along with this number.
    channel_.store(selector_rules::channelValue(checked), std::memory_order_relaxed);
}

}  // namespace kavo
