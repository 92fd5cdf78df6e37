#pragma once
// The duplex selector: "S" both signals heard (DuplexMode 0), "R" receive only (1),
// "T" transmit only (2). Releasing the space bar switches between "R" and "T"
// unless "S" is checked.
//
// Points (through its container): input 0 doSetDuplex, input 1 doKeyUp, data output
// 0 DuplexMode. Everything but DuplexMode runs on the window thread.

#include <atomic>

#include "controls/selector_rules.h"
#include "core/multi_element.h"
#include "elements/panel.h"
#include "platform/widgets/owned_child.h"
#include "platform/widgets/radio_button.h"

class QWidget;

namespace kavo {

class TClassChildPanel_265B2E0 : public TClassMultiBase {
  public:
    static constexpr std::int32_t kSpaceKey = 32;

    TClassChildPanel_265B2E0(THIMultiElement& container, QWidget& parent);

    void doSetDuplex(TData& value);
    void doKeyUp(TData& value);
    void getDuplexMode(TData& result) const {
        result = TData(duplex_.load(std::memory_order_relaxed));
    }

    widgets::RadioButton& receive() { return *receive_; }
    widgets::RadioButton& transmit() { return *transmit_; }
    widgets::RadioButton& both() { return *both_; }
    QWidget& widget() { return panel_.widget(); }

  private:
    widgets::RadioButton& button(selector_rules::DuplexButton which);
    // The duplex formula "(%1=1) + (%2=1)*2" with %1 = "R" checked, %2 = "T" checked.
    void evaluate();

    THIEditMulti points_;
    THIPanel panel_;
    std::atomic<std::int32_t> duplex_{0};
    widgets::OwnedChild<widgets::RadioButton> receive_;
    widgets::OwnedChild<widgets::RadioButton> transmit_;
    widgets::OwnedChild<widgets::RadioButton> both_;
};

}  // namespace kavo
