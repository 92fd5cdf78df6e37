#pragma once
// Points and links of the component model.
//
// An input operation is a member `void doX(TData& value)` or
// `void doX(TData& value, std::uint16_t index)`; a data output is a member
// `void getX(TData& result)` or `void getX(TData& result, std::uint16_t index)`.
// A link holds the target function, the target object and a 16-bit index.
// Events and data inputs are wired while the dispatch is off and never change
// afterwards, so any thread may raise or read them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/link_dispatch.h"
#include "core/tdata.h"

namespace kavo {

using InputFn = void (*)(void* object, TData& value, std::uint16_t index);
using OutputFn = void (*)(void* object, TData& result, std::uint16_t index);

// The far end of an event: one input operation of one component.
struct InputRef {
    InputFn fn = nullptr;
    void* object = nullptr;
    std::uint16_t index = 0;
};

// The far end of a data input: one data output of one component.
struct OutputRef {
    OutputFn fn = nullptr;
    void* object = nullptr;
    std::uint16_t index = 0;
};

namespace detail {
template <auto Method, class T>
void callPoint(void* object, TData& value, std::uint16_t index) {
    T* target = static_cast<T*>(object);
    if constexpr (std::is_invocable_v<decltype(Method), T&, TData&, std::uint16_t>) {
        std::invoke(Method, target, value, index);
    } else {
        (void)index;
        std::invoke(Method, target, value);
    }
}
}  // namespace detail

template <auto Method, class T>
InputRef input(T& object, std::uint16_t index = 0) {
    return {&detail::callPoint<Method, T>, &object, index};
}

template <auto Method, class T>
OutputRef output(T& object, std::uint16_t index = 0) {
    return {&detail::callPoint<Method, T>, &object, index};
}

// An output event: one link to one input operation, or nothing.
class Event {
  public:
    void connect(InputRef target) noexcept { target_ = target; }
    bool linked() const noexcept { return target_.fn != nullptr; }

    // Runs the linked operation synchronously with its own copy of the value.
    void raise(TData value) const {
        if (target_.fn && link_dispatch::on()) target_.fn(target_.object, value, target_.index);
    }
    void raise() const { raise(TData()); }
    void raise(std::int32_t value) const { raise(TData(value)); }

  private:
    InputRef target_;
};

// The far end that raises `event` with the value that came: a scheme passes an event
// of a component inside it on as one of its own points.
inline InputRef passOn(Event& event) {
    return {[](void* object, TData& value, std::uint16_t) {
                static_cast<Event*>(object)->raise(value);
            },
            &event, 0};
}

// A data input: one link to one data output, or nothing.
class DataInput {
  public:
    void connect(OutputRef source) noexcept { source_ = source; }
    bool linked() const noexcept { return source_.fn != nullptr; }

    // The value behind the link: the no-value marker when unlinked, empty when the
    // dispatch is off.
    TData pull() const {
        TData result;
        if (!source_.fn) return TData::noValue();
        if (link_dispatch::on()) source_.fn(source_.object, result, source_.index);
        return result;
    }

    // The four-step read: the linked value unless it is the no-value marker; else
    // the setting when it is not 0 or empty; else the next item of the operation's
    // value, taken off it; else 0 or empty.
    std::int32_t readInt(TData& opValue, std::int32_t setting = 0) const {
        return read<std::int32_t>(opValue, setting, [](const TData& d) { return d.toInt(); });
    }
    double readReal(TData& opValue, double setting = 0.0) const {
        return read<double>(opValue, setting, [](const TData& d) { return d.toReal(); });
    }
    std::string readStr(TData& opValue, std::string_view setting = {}) const {
        return read<std::string>(opValue, std::string(setting),
                                 [](const TData& d) { return d.toStr(); });
    }
    // The value itself, unconverted; a Null setting counts as not set.
    TData readData(TData& opValue, const TData& setting = TData()) const {
        return read<TData>(opValue, setting, [](const TData& d) { return d; });
    }

  private:
    template <class T, class Convert>
    T read(TData& opValue, const T& setting, Convert convert) const {
        if (source_.fn) {
            TData pulled;
            if (!link_dispatch::on()) return convert(pulled);
            source_.fn(source_.object, pulled, source_.index);
            if (!pulled.isNoValue()) return convert(pulled);
        }
        if (isSet(setting)) return setting;
        if (!opValue.isNull() && !opValue.isNoValue()) return convert(opValue.takeFirst());
        return convert(TData());
    }
    static bool isSet(std::int32_t v) noexcept { return v != 0; }
    static bool isSet(double v) noexcept { return v != 0.0; }
    static bool isSet(const std::string& v) noexcept { return !v.empty(); }
    static bool isSet(const TData& v) noexcept { return !v.isNull(); }

    OutputRef source_;
};

}  // namespace kavo
