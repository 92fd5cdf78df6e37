#include "controls/selector_cells.h"

namespace kavo {

void SelectorCells::doSetChannel(TData& value) {
    if (const auto button = selector_rules::channelButton(value))
        channel_.store(*button, std::memory_order_relaxed);
}

void SelectorCells::doSetDuplex(TData& value) {
    if (const auto button = selector_rules::duplexButton(value))
        duplex_.store(*button, std::memory_order_relaxed);
}

}  // namespace kavo
