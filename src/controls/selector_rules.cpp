/*
 * Maps integer readings to buttons; an empty result tells the caller that there is no button to
 * check.
 */
#include "controls/selector_rules.h"

namespace kavo::selector_rules {

std::optional<int> bandButton(const TData& value) noexcept {
    const std::int32_t n = value.toInt();
    // Accepts 0 to 9 and refuses -1 and 10, so callers can use the result directly as an array
    // index.
    if (n >= 0 && n < kModes) return n;
    return std::nullopt;
}

std::optional<ChannelButton> channelButton(const TData& value) noexcept {
    switch (value.toInt()) {
        case 0:
            return ChannelButton::R;
        case 1:
            return ChannelButton::L;
        default:
            return std::nullopt;
    }
}

std::optional<DuplexButton> duplexButton(const TData& value) noexcept {
    // The numbers do not follow the order of the enumerators, so a cast could not replace this
    // switch.
    switch (value.toInt()) {
        case 0:
            return DuplexButton::S;
        case 1:
            return DuplexButton::R;
        case 2:
            return DuplexButton::T;
        default:
            return std::nullopt;
    }
}

}  // namespace kavo::selector_rules
