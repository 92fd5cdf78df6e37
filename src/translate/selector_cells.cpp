/*
 * A channel or duplex value that selector_rules matches to no button leaves the earlier choice in
 * place.
 */
#include "translate/selector_cells.h"

namespace kavo::translate {

void SelectorCells::doSetChannel(TData& value) {
    if (const auto button = selector_rules::channelButton(value)) channel_ = *button;
}

void SelectorCells::doSetDuplex(TData& value) {
    if (const auto button = selector_rules::duplexButton(value)) duplex_ = *button;
}

}  // namespace kavo::translate
