#include "core/tdata.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kavo {

std::int32_t roundHalfEven(double value) noexcept {
    if (std::isnan(value)) return 0;
    // nearbyint follows the default rounding mode, which rounds halves to even.
    const double r = std::nearbyint(value);
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

std::int32_t readIntPrefix(std::string_view text) noexcept {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t magnitude = 0;
    constexpr std::int64_t kLimit = 2147483648LL;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit) magnitude = kLimit;  // saturate instead of wrapping
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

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
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponentNegative = text[i++] == '-';
        if (digits() == 0) i = mark, exponentNegative = false;
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data() + start, text.data() + i, value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when it does not fit a double.
        value = exponentNegative ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

const std::string& TData::str() const noexcept {
    static const std::string empty;
    return extra_ ? extra_->str : empty;
}

std::int32_t TData::toIntSlow() const noexcept {
    switch (kind_) {
        case Kind::Int: return int_;
        case Kind::Str: return readIntPrefix(str());
        case Kind::Real: return roundHalfEven(real_);
        default: return 0;
    }
}

std::string TData::toStr() const {
    switch (kind_) {
        case Kind::Int: return std::to_string(int_);
        case Kind::Str: return str();
        case Kind::Real: {
            char buffer[32];
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, real_,
                                         std::chars_format::general, 15);
            return std::string(buffer, r.ptr);
        }
        default: return {};
    }
}

double TData::toReal() const noexcept {
    switch (kind_) {
        case Kind::Int: return int_;
        case Kind::Str: return readRealPrefix(str());
        case Kind::Real: return real_;
        default: return 0.0;
    }
}

void TData::addItem(TData item) {
    if (isNull()) {
        *this = std::move(item);
        return;
    }
    std::vector<TData> more;
    if (item.extra_) more = std::move(item.extra_->rest), item.extra_->rest.clear();
    if (!extra_) extra_ = std::make_unique<Extra>();
    extra_->rest.push_back(std::move(item));
    for (auto& m : more) extra_->rest.push_back(std::move(m));
}

TData TData::takeFirst() {
    TData first;
    first.kind_ = kind_;
    first.int_ = int_;
    first.real_ = real_;
    first.stream_ = stream_;
    if (extra_ && !extra_->str.empty()) first.setStr(std::move(extra_->str));
    if (!extra_ || extra_->rest.empty()) {
        *this = TData();
        return first;
    }
    std::vector<TData> rest = std::move(extra_->rest);
    TData next = std::move(rest.front());
    rest.erase(rest.begin());
    *this = std::move(next);
    if (!rest.empty()) {
        if (!extra_) extra_ = std::make_unique<Extra>();
        extra_->rest = std::move(rest);
    }
    return first;
}

bool operator==(const TData& a, const TData& b) {
    static const std::vector<TData> none;
    const auto& ar = a.extra_ ? a.extra_->rest : none;
    const auto& br = b.extra_ ? b.extra_->rest : none;
    if (a.kind_ != b.kind_ || ar != br) return false;
    switch (a.kind_) {
        case TData::Kind::Int: return a.int_ == b.int_;
        case TData::Kind::Str: return a.str() == b.str();
        case TData::Kind::Real: return a.real_ == b.real_;
        case TData::Kind::Stream: return a.stream_ == b.stream_;
        default: return true;
    }
}

}  // namespace kavo
