#pragma once
// The output channel selector "Out": "L" puts the transmit signal on the left
// channel (Channel 1), "R" the received voice (Channel 0).
//
// Points (through its container): input 0 doSetChannel, data output 0 Channel.
// Clicks and doSetChannel run on the window thread; Channel may be read on any thread.

#include <atomic>

#include "controls/selector_rules.h"
#include "core/multi_element.h"
#include "elements/panel.h"
#include "platform/widgets/owned_child.h"
#include "platform/widgets/radio_button.h"

class QWidget;

namespace kavo {

class TClassChildPanel_265B0D0 : public TClassMultiBase {
  public:
    TClassChildPanel_265B0D0(THIMultiElement& container, QWidget& parent);

    void doSetChannel(TData& value);
    void getChannel(TData& result) const {
        result = TData(channel_.load(std::memory_order_relaxed));
    }

    widgets::RadioButton& left() { return *left_; }
    widgets::RadioButton& right() { return *right_; }
    QWidget& widget() { return panel_.widget(); }

  private:
    widgets::RadioButton& button(selector_rules::ChannelButton which);
    void follow();

    THIEditMulti points_;
    THIPanel panel_;
    std::atomic<std::int32_t> channel_{
        0};  // the checked state of "L", for readers off the window thread
    widgets::OwnedChild<widgets::RadioButton> left_;
    widgets::OwnedChild<widgets::RadioButton> right_;
};

}  // namespace kavo
