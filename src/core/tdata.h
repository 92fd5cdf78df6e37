#pragma once
// TData: the value carried by every link, with its three readings.
// Any thread may use a TData it owns; a TData is not shared between threads.
//
// An integer, real, stream or empty value lives wholly inside the object (16 bytes), so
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
    explicit TData(std::int32_t value) noexcept : first_(intBits(value)), tag_(tagOf(Kind::Int)) {}
    explicit TData(double value) noexcept
        : first_(std::bit_cast<std::uint64_t>(value)), tag_(tagOf(Kind::Real)) {}
    explicit TData(std::string value) : tag_(tagOf(Kind::Str)) { setStr(std::move(value)); }
    explicit TData(const char* value) : tag_(tagOf(Kind::Str)) { setStr(value); }
    explicit TData(std::string_view value) : tag_(tagOf(Kind::Str)) { setStr(std::string(value)); }
    explicit TData(MemoryStream* stream) noexcept
        : first_(reinterpret_cast<std::uintptr_t>(stream)), tag_(tagOf(Kind::Stream)) {}

    TData(const TData& other) noexcept : first_(other.first_), tag_(other.tag_) {
        if (tag_ > kKindBits) [[unlikely]]
            share(extra());
    }
    TData(TData&& other) noexcept : first_(other.first_), tag_(other.tag_) {
        other.tag_ &= kKindBits;
    }
    TData& operator=(const TData& other) noexcept {
        if ((tag_ | other.tag_) > kKindBits) [[unlikely]]
            return assignShared(other);
        first_ = other.first_;
        tag_ = other.tag_;
        return *this;
    }
    TData& operator=(TData&& other) noexcept {
        if (this == &other) return *this;
        const std::uintptr_t old = tag_;
        first_ = other.first_;
        tag_ = other.tag_;
        other.tag_ &= kKindBits;
        if (old > kKindBits) [[unlikely]]
            drop(extraOf(old));
        return *this;
    }
    ~TData() {
        if (tag_ > kKindBits) [[unlikely]]
            drop(extra());
    }

    // The marker a pull brings back when nothing stands behind a container point.
    static TData noValue() noexcept {
        TData d;
        d.tag_ = tagOf(Kind::NoValue);
        return d;
    }

    Kind kind() const noexcept { return static_cast<Kind>(tag_ & kKindBits); }
    bool isNull() const noexcept { return kind() == Kind::Null; }
    bool isNoValue() const noexcept { return kind() == Kind::NoValue; }

    // Readings of the first item.
    // An integer without further items is told by one compare of the whole tag.
    std::int32_t toInt() const noexcept {
        return tag_ == tagOf(Kind::Int) ? integer() : toIntSlow();
    }
    std::string toStr() const;
    double toReal() const noexcept;
    MemoryStream* toStream() const noexcept {
        return kind() == Kind::Stream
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

    // The kind sits in the low bits of the word that points to the shared part, whose
    // alignment keeps those bits free: a value is two words, built with two stores and
    // copied with two loads and two stores.
    static constexpr std::uintptr_t kKindBits = 7;
    static constexpr std::uintptr_t tagOf(Kind kind) noexcept {
        return static_cast<std::uintptr_t>(kind);
    }
    static const Extra* extraOf(std::uintptr_t tag) noexcept {
        return reinterpret_cast<const Extra*>(tag & ~kKindBits);
    }
    const Extra* extra() const noexcept { return extraOf(tag_); }

    // An integer fills all 64 bits (zero-extended), so that a copy's 8-byte load always
    // finds one whole earlier store to take its bytes from.
    static constexpr std::uint64_t intBits(std::int32_t v) noexcept {
        return static_cast<std::uint32_t>(v);
    }
    std::int32_t integer() const noexcept {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(first_));
    }
    double real() const noexcept { return std::bit_cast<double>(first_); }

    // The first item's integer, real or stream pointer, as the kind says; 0 when empty.
    std::uint64_t first_ = 0;
    // The kind, and the address of the text and further items when there are any. They
    // are shared between copies and never changed once shared; a change makes a new one.
    std::uintptr_t tag_ = tagOf(Kind::Null);

    static void share(const Extra* extra) noexcept;
    static void drop(const Extra* extra) noexcept;
    TData& assignShared(const TData& other) noexcept;
    void setExtra(std::string str, std::vector<TData> rest);
    void setStr(std::string s);
    void setRest(std::vector<TData> rest);
    const std::vector<TData>& rest() const noexcept;
    std::int32_t toIntSlow() const noexcept;
};

struct alignas(8) TData::Extra {
    mutable std::atomic<std::int32_t> owners{1};
    std::string str;
    std::vector<TData> rest;
};

static_assert(sizeof(TData) <= 16);

inline std::size_t TData::itemCount() const noexcept {
    return isNull() ? 0 : 1 + (extra() ? extra()->rest.size() : 0);
}

// The reading rules on plain text, as TData applies them to a text value.
std::int32_t readIntPrefix(std::string_view text) noexcept;
double readRealPrefix(std::string_view text) noexcept;
std::int32_t roundHalfEven(double value) noexcept;

}  // namespace kavo
