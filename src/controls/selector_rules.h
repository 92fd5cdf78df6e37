#pragma once
// How each selector takes a value handed to it from outside (a field of a settings
// file, a choice given on a command line) and what it yields then. The window's
// selector panels and the programs without a window both follow these rules, so one
// settings file gives the same choices everywhere. Plain functions, no toolkit; any
// thread.

#include <cstdint>
#include <optional>

#include "core/tdata.h"

namespace kavo::selector_rules {

// Band and sideband selector (doSetMode, Mode): mode index = 2 x band + sideband.
inline constexpr int kModes = 10;
inline constexpr std::int32_t kReceiveStartMode = 0;   // checked and held at start
inline constexpr std::int32_t kTransmitStartMode = 1;  // checked and held at start

// The button a value checks: its integer reading when that is a mode index, none
// otherwise. The selector keeps the value itself as its Mode in every case.
std::optional<int> bandButton(const TData& value) noexcept;

// Output channel selector "Out" (doSetChannel, Channel).
enum class ChannelButton { L, R };
inline constexpr ChannelButton kChannelStart = ChannelButton::R;

// 0 checks "R", 1 checks "L", any other integer reading checks nothing.
std::optional<ChannelButton> channelButton(const TData& value) noexcept;
// Channel: 1 while "L" is checked, 0 while "R" is.
constexpr std::int32_t channelValue(ChannelButton checked) noexcept {
    return checked == ChannelButton::L ? 1 : 0;
}

// Duplex mode selector (doSetDuplex, DuplexMode).
enum class DuplexButton { R, T, S };
inline constexpr DuplexButton kDuplexStart = DuplexButton::S;

// 0 checks "S", 1 "R", 2 "T", any other integer reading checks nothing.
std::optional<DuplexButton> duplexButton(const TData& value) noexcept;
// The duplex formula "(%1=1) + (%2=1)*2", %1 and %2 the checked states of "R" and "T".
constexpr std::int32_t duplexValue(bool receiveChecked, bool transmitChecked) noexcept {
    return (receiveChecked ? 1 : 0) + (transmitChecked ? 1 : 0) * 2;
}
constexpr std::int32_t duplexValue(DuplexButton checked) noexcept {
    return duplexValue(checked == DuplexButton::R, checked == DuplexButton::T);
}

}  // namespace kavo::selector_rules
