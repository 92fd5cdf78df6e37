/*
 * Takes channel and duplex values by the selector rules and stores the button, not the number; the
 * getters turn it back into a number. Command line choices go through the same setters.
 */
#include "controls/selector_cells.h"

namespace kavo {

void SelectorCells::doSetChannel(TData& value) {
    if (const auto button = selector_rules::channelButton(value))
        channel_.store(*button, std::memory_order_relaxed);
}

void SelectorCells::doSetDuplex(TData& value) {
    // A reading of 2 stores T, which reads back as 2; a reading of 3 leaves the earlier button.
    if (const auto button = selector_rules::duplexButton(value))
        duplex_.store(*button, std::memory_order_relaxed);
}

void SelectorCells::setGiven(std::optional<std::int32_t> rxMode, std::optional<std::int32_t> txMode,
                             std::optional<std::int32_t> channel,
                             std::optional<std::int32_t> duplex) {
    auto set = [this](void (SelectorCells::*method)(TData&), std::optional<std::int32_t> value) {
        if (!value) return;
        // The setters take a non-const reference, so the number needs a named TData.
        TData v(*value);
        (this->*method)(v);
    };
    set(&SelectorCells::doSetRxMode, rxMode);
    set(&SelectorCells::doSetTxMode, txMode);
    set(&SelectorCells::doSetChannel, channel);
    set(&SelectorCells::doSetDuplex, duplex);
}

}  // namespace kavo
