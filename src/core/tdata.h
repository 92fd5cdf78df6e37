#pragma once
// TData: the value carried by every link, with its three readings.
// Any thread may use a TData it owns; a TData is not shared between threads.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavo {

class MemoryStream;

class TData {
  public:
    enum class Kind : std::uint8_t { Null, Int, Str, Real, Stream, NoValue };

    TData() noexcept = default;
    explicit TData(std::int32_t value) noexcept : kind_(Kind::Int), int_(value) {}
    explicit TData(double value) noexcept : kind_(Kind::Real), real_(value) {}
    explicit TData(std::string value) : kind_(Kind::Str) { setStr(std::move(value)); }
    explicit TData(const char* value) : kind_(Kind::Str) { setStr(value); }
    explicit TData(std::string_view value) : kind_(Kind::Str) { setStr(std::string(value)); }
    explicit TData(MemoryStream* stream) noexcept : kind_(Kind::Stream), stream_(stream) {}

    // The marker a pull brings back when nothing stands behind a container point.
    static TData noValue() noexcept {
        TData d;
        d.kind_ = Kind::NoValue;
        return d;
    }

    Kind kind() const noexcept { return kind_; }
    bool isNull() const noexcept { return kind_ == Kind::Null; }
    bool isNoValue() const noexcept { return kind_ == Kind::NoValue; }

    // Readings of the first item.
    std::int32_t toInt() const noexcept { return kind_ == Kind::Int ? int_ : toIntSlow(); }
    std::string toStr() const;
    double toReal() const noexcept;
    MemoryStream* toStream() const noexcept { return kind_ == Kind::Stream ? stream_ : nullptr; }
    const std::string& str() const noexcept;

    // Further items: a value may carry several items one after another.
    void addItem(TData item);
    std::size_t itemCount() const noexcept {
        return isNull() ? 0 : 1 + (extra_ ? extra_->rest.size() : 0);
    }
    // Returns the first item and makes the next one first (empty when none is left).
    TData takeFirst();

    friend bool operator==(const TData& a, const TData& b);

  private:
    Kind kind_ = Kind::Null;
    std::int32_t int_ = 0;
    double real_ = 0.0;
    MemoryStream* stream_ = nullptr;
    // Text and further items, only when present, shared between copies and never
    // changed once shared: a copy of any value allocates nothing, so values can be
    // copied on the audio threads. A change makes a new one.
    struct Extra {
        std::string str;
        std::vector<TData> rest;
    };
    std::shared_ptr<const Extra> extra_;
    void setStr(std::string s);
    void setRest(std::vector<TData> rest);
    const std::vector<TData>& rest() const noexcept;
    std::int32_t toIntSlow() const noexcept;
};

// The reading rules on plain text, as TData applies them to a text value.
std::int32_t readIntPrefix(std::string_view text) noexcept;
double readRealPrefix(std::string_view text) noexcept;
std::int32_t roundHalfEven(double value) noexcept;

}  // namespace kavo
