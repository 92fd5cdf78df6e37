#pragma once
// TData: the value carried by every link, with its three readings.
// Any thread may use a TData it owns; a TData is not shared between threads.
//
// An integer, real, stream or empty value lives wholly inside the object (24 bytes), so
// it is copied with a few moves and destroyed with one test: the audio threads pass one
// through several links per sample. Text and further items sit in a shared part that
// copies hold together and never change; its count is atomic, so copies may live on
// different threads. Copying any value allocates nothing.

#include <atomic>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavo {

class MemoryStream;

class TData {
  public:
    enum class Kind : std::uint8_t { Null, Int, Str, Real, Stream, NoValue };

    TData() noexcept = default;
    explicit TData(std::int32_t value) noexcept : kind_(Kind::Int), first_(intBits(value)) {}
    explicit TData(double value) noexcept
        : kind_(Kind::Real), first_(std::bit_cast<std::uint64_t>(value)) {}
    explicit TData(std::string value) : kind_(Kind::Str) { setStr(std::move(value)); }
    explicit TData(const char* value) : kind_(Kind::Str) { setStr(value); }
    explicit TData(std::string_view value) : kind_(Kind::Str) { setStr(std::string(value)); }
    explicit TData(MemoryStream* stream) noexcept
        : kind_(Kind::Stream), first_(reinterpret_cast<std::uintptr_t>(stream)) {}

    TData(const TData& other) noexcept
        : kind_(other.kind_), first_(other.first_), extra_(other.extra_) {
        if (extra_) share(extra_);
    }
    TData(TData&& other) noexcept
        : kind_(other.kind_), first_(other.first_), extra_(std::exchange(other.extra_, nullptr)) {}
    TData& operator=(const TData& other) noexcept {
        if (extra_ || other.extra_) [[unlikely]]
            return assignShared(other);
        kind_ = other.kind_;
        first_ = other.first_;
        return *this;
    }
    TData& operator=(TData&& other) noexcept {
        if (this == &other) return *this;
        const Extra* old = extra_;
        kind_ = other.kind_;
        first_ = other.first_;
        extra_ = std::exchange(other.extra_, nullptr);
        if (old) [[unlikely]]
            drop(old);
        return *this;
    }
    ~TData() {
        if (extra_) [[unlikely]]
            drop(extra_);
    }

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
    std::int32_t toInt() const noexcept { return kind_ == Kind::Int ? integer() : toIntSlow(); }
    std::string toStr() const;
    double toReal() const noexcept;
    MemoryStream* toStream() const noexcept {
        return kind_ == Kind::Stream
                   ? reinterpret_cast<MemoryStream*>(static_cast<std::uintptr_t>(first_))
                   : nullptr;
    }
    const std::string& str() const noexcept;

    // Further items: a value may carry several items one after another.
    void addItem(TData item);
    std::size_t itemCount() const noexcept;
    // Returns the first item and makes the next one first (empty when none is left).
    TData takeFirst();

    friend bool operator==(const TData& a, const TData& b);

  private:
    struct Extra;

    // An integer fills all 64 bits (zero-extended), so that a copy's 8-byte load always
    // finds one whole earlier store to take its bytes from.
    static constexpr std::uint64_t intBits(std::int32_t v) noexcept {
        return static_cast<std::uint32_t>(v);
    }
    std::int32_t integer() const noexcept {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(first_));
    }
    double real() const noexcept { return std::bit_cast<double>(first_); }

    Kind kind_ = Kind::Null;
    // The first item's integer, real or stream pointer, as the kind says; 0 when empty.
    std::uint64_t first_ = 0;
    // Text and further items, only when present; shared between copies and never
    // changed once shared. A change makes a new one.
    const Extra* extra_ = nullptr;

    static void share(const Extra* extra) noexcept;
    static void drop(const Extra* extra) noexcept;
    TData& assignShared(const TData& other) noexcept;
    void setExtra(std::string str, std::vector<TData> rest);
    void setStr(std::string s);
    void setRest(std::vector<TData> rest);
    const std::vector<TData>& rest() const noexcept;
    std::int32_t toIntSlow() const noexcept;
};

struct TData::Extra {
    mutable std::atomic<std::int32_t> owners{1};
    std::string str;
    std::vector<TData> rest;
};

inline std::size_t TData::itemCount() const noexcept {
    return isNull() ? 0 : 1 + (extra_ ? extra_->rest.size() : 0);
}

// The reading rules on plain text, as TData applies them to a text value.
std::int32_t readIntPrefix(std::string_view text) noexcept;
double readRealPrefix(std::string_view text) noexcept;
std::int32_t roundHalfEven(double value) noexcept;

}  // namespace kavo
