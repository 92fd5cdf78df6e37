/*
 * Builds a panel of three radio buttons and turns their checked states into a mode number held in
 * an atomic. Clicks and values from the first input end in evaluate, which reads the buttons
 * afresh. The setter and the key handler act through simulated clicks instead of storing a number
 * themselves, so the buttons remain the source of the mode.
 */
#include "controls/duplex_selector.h"

#include "controls/selector_rules.h"

namespace kavo {

namespace {
THIPanel::Settings panelSettings() {
    THIPanel::Settings s;
    s.rect = {185, 5, 125, 25};
    s.bevel = true;
    s.accessibleName = "Listen";
    s.accessibleDescription =
        "Which signals are heard. The space bar switches between receive only and transmit "
        "only.";
    return s;
}
}  // namespace

TClassChildPanel_265B2E0::TClassChildPanel_265B2E0(THIMultiElement& container, QWidget& parent)
    : TClassMultiBase(container),
      points_(container, 2, 1),
      panel_(parent, panelSettings()),
      receive_(&panel_.widget()),
      transmit_(&panel_.widget()),
      both_(&panel_.widget()) {
    struct Button {
        widgets::RadioButton& button;
        const char* caption;
        int left;
        const char* accessibleName;
        const char* accessibleDescription;
    };
    for (const Button& b : {Button{*receive_, "R", 5, "Hear the receive signal only",
                                   "Marked R. The space bar switches between this and T."},
                            Button{*transmit_, "T", 45, "Hear the transmit signal only",
                                   "Marked T. The space bar switches between this and R."},
                            Button{*both_, "S", 90, "Hear the receive and transmit signals",
                                   "Marked S. While it is checked the space bar does nothing."}}) {
        b.button.setText(b.caption);
        b.button.setAccessibleName(b.accessibleName);
        b.button.setAccessibleDescription(b.accessibleDescription);
        b.button.setGeometry(b.left, 5, 28, 15);
        // Captures only this: b refers to a row of the temporary list, which is gone once the loop
        // ends.
        b.button.onClick = [this] { evaluate(); };
        b.button.show();
    }
    // The stored number starts at 0, which is what "S" yields, so it matches this start button
    // without a call to evaluate; the two starting values must change together.
    button(selector_rules::kDuplexStart).setChecked(true);

    points_.entry(0).connect(input<&TClassChildPanel_265B2E0::doSetDuplex>(*this));
    points_.entry(1).connect(input<&TClassChildPanel_265B2E0::doKeyUp>(*this));
    points_.data(0).connect(output<&TClassChildPanel_265B2E0::getDuplexMode>(*this));
    setPoints(points_);
}

widgets::RadioButton& TClassChildPanel_265B2E0::button(selector_rules::DuplexButton which) {
    switch (which) {
        case selector_rules::DuplexButton::R:
            return *receive_;
        case selector_rules::DuplexButton::T:
            return *transmit_;
        case selector_rules::DuplexButton::S:
            // Leaves the switch for the return below it, so that every path out of the function
            // returns a button.
            break;
    }
    return *both_;
}

void TClassChildPanel_265B2E0::evaluate() {
    // "S" needs no term of its own: "R" gives 1 + 0 = 1, "T" gives 0 + 2 = 2, and neither gives 0.
    duplex_.store(selector_rules::duplexValue(receive_->isChecked(), transmit_->isChecked()),
                  std::memory_order_relaxed);
}

void TClassChildPanel_265B2E0::doSetDuplex(TData& value) {
    if (const auto which = selector_rules::duplexButton(value)) button(*which).simulateClick();
    // Runs even when the value matched no button; it then derives the number again from the
    // unchanged buttons.
    evaluate();
}

void TClassChildPanel_265B2E0::doKeyUp(TData& value) {
    if (value.toInt() != kSpaceKey || both_->isChecked()) return;
    // "R" checked moves to "T"; otherwise "R" is clicked, so repeated releases alternate between
    // the two.
    if (!receive_->isChecked())
        receive_->simulateClick();
    else
        transmit_->simulateClick();
}

}  // namespace kavo
