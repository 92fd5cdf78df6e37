#pragma once
// The four operating choices without a window: one cell per selector, taking values
// by the same rules as the window's selector panels (controls/selector_rules.h) and
// starting where they start, so a settings file gives the same choices in every
// program.
//
// Points, as the selectors have them: input operations doSetRxMode, doSetTxMode
// (doSetMode of the receive and transmit selectors), doSetChannel, doSetDuplex; data
// outputs getRxMode, getTxMode (Mode: the value as received, text stays text),
// getChannel (Channel), getDuplexMode (DuplexMode).
// Threads: the inputs on one thread (the main thread); the data outputs on any
// thread (the capture thread reads them while a reload sets them), each value
// whole, without a lock or a wait.

#include <atomic>
#include <cstdint>
#include <optional>

#include "controls/selector_rules.h"
#include "controls/value_cell.h"
#include "core/points.h"
#include "core/tdata.h"

namespace kavo {

class SelectorCells {
  public:
    void doSetRxMode(TData& value) { rxMode_.set(value); }
    void doSetTxMode(TData& value) { txMode_.set(value); }
    void doSetChannel(TData& value);
    void doSetDuplex(TData& value);

    void getRxMode(TData& result) const { result = rxMode_.get(); }
    void getTxMode(TData& result) const { result = txMode_.get(); }
    void getChannel(TData& result) const {
        result = TData(selector_rules::channelValue(channel_.load(std::memory_order_relaxed)));
    }
    void getDuplexMode(TData& result) const {
        result = TData(selector_rules::duplexValue(duplex_.load(std::memory_order_relaxed)));
    }

    // The choices a command line gives, each set as a click would; none: left as it is.
    void setGiven(std::optional<std::int32_t> rxMode, std::optional<std::int32_t> txMode,
                  std::optional<std::int32_t> channel, std::optional<std::int32_t> duplex);

    // Links the four settings inputs of a processor (RxMode, TxMode, OutChannel,
    // Duplex) to the cells.
    template <class Processor>
    void linkTo(Processor& p) {
        p.RxMode.connect(output<&SelectorCells::getRxMode>(*this));
        p.TxMode.connect(output<&SelectorCells::getTxMode>(*this));
        p.OutChannel.connect(output<&SelectorCells::getChannel>(*this));
        p.Duplex.connect(output<&SelectorCells::getDuplexMode>(*this));
    }

  private:
    ValueCell rxMode_{TData(selector_rules::kReceiveStartMode)};
    ValueCell txMode_{TData(selector_rules::kTransmitStartMode)};
    std::atomic<selector_rules::ChannelButton> channel_{selector_rules::kChannelStart};
    std::atomic<selector_rules::DuplexButton> duplex_{selector_rules::kDuplexStart};
};

}  // namespace kavo
