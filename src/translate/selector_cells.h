#pragma once
// The four operating choices without a window: one cell per selector, taking values
// by the same rules as the window's selector panels (controls/selector_rules.h) and
// starting where they start, so a settings file gives the same choices in both
// programs.
//
// Points, as the selectors have them: input operations doSetRxMode, doSetTxMode
// (doSetMode of the receive and transmit selectors), doSetChannel, doSetDuplex; data
// outputs getRxMode, getTxMode (Mode: the value as received, text stays text),
// getChannel (Channel), getDuplexMode (DuplexMode). One thread.

#include "controls/selector_rules.h"
#include "core/tdata.h"

namespace kavo::translate {

class SelectorCells {
  public:
    void doSetRxMode(TData& value) { rxMode_ = value; }
    void doSetTxMode(TData& value) { txMode_ = value; }
    void doSetChannel(TData& value);
    void doSetDuplex(TData& value);

    void getRxMode(TData& result) const { result = rxMode_; }
    void getTxMode(TData& result) const { result = txMode_; }
    void getChannel(TData& result) const { result = TData(selector_rules::channelValue(channel_)); }
    void getDuplexMode(TData& result) const {
        result = TData(selector_rules::duplexValue(duplex_));
    }

  private:
    TData rxMode_{selector_rules::kReceiveStartMode};
    TData txMode_{selector_rules::kTransmitStartMode};
    selector_rules::ChannelButton channel_ = selector_rules::kChannelStart;
    selector_rules::DuplexButton duplex_ = selector_rules::kDuplexStart;
};

}  // namespace kavo::translate
