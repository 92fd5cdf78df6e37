/*
 * Reads text as numbers and manages the counted part that holds a value's text and further items.
 * setStr and setRest both go through setExtra, which installs a newly built part and lets go of
 * the old one, so other copies keep what they had. addItem and takeFirst work on a private copy of
 * the item list and keep it flat: an item in the list has no further items of its own. The
 * conversions look at the first item only.
 */
#include "core/tdata.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kavo {

std::int32_t roundHalfEven(double value) noexcept {
    if (std::isnan(value)) return 0;
    // nearbyint follows the default rounding mode, which rounds halves to even.
    const double r = std::nearbyint(value);
    // The limits are tested before the cast, which is undefined for a double outside the int32
    // range; infinities end at the limits too.
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// Stops at the first character that is not a digit: "-12ab" gives -12, while "" and " 5" give 0
// because spaces are not skipped.
std::int32_t readIntPrefix(std::string_view text) noexcept {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t magnitude = 0;
    // Capping at 2^31 in each round keeps the next product within 64 bits however long the text
    // is, and still lets -2147483648 be reached.
    constexpr std::int64_t kLimit = 2147483648LL;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit) magnitude = kLimit;  // saturate instead of wrapping
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// Finds the longest prefix that forms a decimal number, then converts it: "-1.5e3x" gives -1500.
double readRealPrefix(std::string_view text) noexcept {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    auto digits = [&] {
        std::size_t n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++n;
        return n;
    };
    std::size_t mantissaDigits = digits();
    if (i < text.size() && text[i] == '.') {
        const std::size_t dot = i++;
        const std::size_t fraction = digits();
        if (mantissaDigits + fraction == 0) i = dot;
        mantissaDigits += fraction;
    }
    if (mantissaDigits == 0) return 0.0;
    bool exponentNegative = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::size_t mark = i++;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            exponentNegative = text[i++] == '-';
        // A mark without digits is not part of the number: "2e+" steps back and reads as 2.
        if (digits() == 0) i = mark, exponentNegative = false;
    }
    double value = 0.0;
    // The range begins after the sign because from_chars does not accept a leading plus.
    const auto result = std::from_chars(text.data() + start, text.data() + i, value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when it does not fit a double.
        value = exponentNegative ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

// Relaxed order is enough: the caller copies from a value that already owns the part, so the count
// cannot reach zero meanwhile.
void TData::share(const Extra* extra) noexcept {
    extra->owners.fetch_add(1, std::memory_order_relaxed);
}

void TData::drop(const Extra* extra) noexcept {
    // The last owner deletes; acq_rel orders every other owner's reads before it.
    if (extra->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete extra;
}

TData& TData::assignShared(const TData& other) noexcept {
    // The old part is dropped last because `other` may be this very value or an item inside that
    // part.
    if (other.extra()) share(other.extra());
    const Extra* old = extra();
    first_ = other.first_;
    tag_ = other.tag_;
    if (old) drop(old);
    return *this;
}

const std::string& TData::str() const noexcept {
    static const std::string empty;
    return extra() ? extra()->str : empty;
}

const std::vector<TData>& TData::rest() const noexcept {
    static const std::vector<TData> none;
    return extra() ? extra()->rest : none;
}

// Both arguments arrive by value, so they outlive the old part they may have been copied from.
// With nothing to hold, the address bits stay zero, which marks a value without a shared part.
void TData::setExtra(std::string str, std::vector<TData> rest) {
    const Extra* fresh = nullptr;
    if (!str.empty() || !rest.empty()) {
        auto* extra = new Extra;
        extra->str = std::move(str);
        extra->rest = std::move(rest);
        fresh = extra;
    }
    if (const Extra* old = extra()) drop(old);
    tag_ = (tag_ & kKindBits) | reinterpret_cast<std::uintptr_t>(fresh);
}

void TData::setStr(std::string s) {
    setExtra(std::move(s), rest());
}

void TData::setRest(std::vector<TData> rest) {
    setExtra(str(), std::move(rest));
}

std::int32_t TData::toIntSlow() const noexcept {
    switch (kind()) {
        // An integer gets here when further items follow it, since the address in the tag then
        // fails toInt's compare.
        case Kind::Int:
            return integer();
        case Kind::Str:
            return readIntPrefix(str());
        case Kind::Real:
            return roundHalfEven(real());
        default:
            return 0;
    }
}

std::string TData::toStr() const {
    switch (kind()) {
        case Kind::Int:
            return std::to_string(integer());
        case Kind::Str:
            return str();
        case Kind::Real: {
            char buffer[32];
            // Fifteen significant digits turn 0.1 + 0.2 into "0.3"; the longest results, such as
            // -1.23456789012345e+308, have 22 characters and fit the buffer.
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, real(),
                                         std::chars_format::general, 15);
            return std::string(buffer, r.ptr);
        }
        default:
            return {};
    }
}

double TData::toReal() const noexcept {
    switch (kind()) {
        case Kind::Int:
            return integer();
        case Kind::Str:
            return readRealPrefix(str());
        case Kind::Real:
            return real();
        default:
            return 0.0;
    }
}

void TData::addItem(TData item) {
    if (isNull()) {
        *this = std::move(item);
        return;
    }
    std::vector<TData> rest = this->rest();
    std::vector<TData> more = item.rest();
    // The item's own further items are detached and appended after it: 1, 2 plus 3, 4 becomes 1,
    // 2, 3, 4.
    item.setRest({});
    rest.push_back(std::move(item));
    for (auto& m : more) rest.push_back(std::move(m));
    setRest(std::move(rest));
}

TData TData::takeFirst() {
    if (rest().empty()) {
        // Moving out leaves the kind behind, so without the reset a text would remain as an empty
        // text instead of null.
        TData first = std::move(*this);
        *this = TData();
        return first;
    }
    TData first;
    first.first_ = first_;
    // Taking the address as well would create an owner that the count does not know.
    first.tag_ = tag_ & kKindBits;
    if (!str().empty()) first.setStr(str());
    std::vector<TData> rest = this->rest();
    TData next = std::move(rest.front());
    rest.erase(rest.begin());
    *this = std::move(next);
    // Keeps the new first item's text and attaches the remaining items: 1, 2, 3 returns 1 and
    // leaves 2, 3.
    setRest(std::move(rest));
    return first;
}

bool operator==(const TData& a, const TData& b) {
    // Kinds are not converted, so integer 1 differs from real 1.0.
    if (a.kind() != b.kind() || a.rest() != b.rest()) return false;
    switch (a.kind()) {
        case TData::Kind::Int:
            return a.integer() == b.integer();
        case TData::Kind::Str:
            return a.str() == b.str();
        case TData::Kind::Real:
            return a.real() == b.real();
        case TData::Kind::Stream:
            return a.first_ == b.first_;
        default:
            return true;
    }
}

}  // namespace kavo
