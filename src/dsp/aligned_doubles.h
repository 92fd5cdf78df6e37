#pragma once
// A fixed number of doubles starting on a 64-byte boundary (one cache line), so that
// vector loads and stores of them never straddle two lines. Zero-filled; move-only.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace kavo {

class AlignedDoubles {
  public:
    static constexpr std::size_t kAlignment = 64;

    AlignedDoubles() = default;
    explicit AlignedDoubles(std::size_t size)
        : values_(size ? static_cast<double*>(
                             ::operator new (size * sizeof(double), std::align_val_t{kAlignment}))
                       : nullptr),
          size_(size) {
        std::fill_n(values_.get(), size_, 0.0);
    }

    double* data() noexcept { return values_.get(); }
    const double* data() const noexcept { return values_.get(); }
    std::size_t size() const noexcept { return size_; }
    double& operator[](std::size_t i) noexcept { return values_[i]; }
    double operator[](std::size_t i) const noexcept { return values_[i]; }

  private:
    struct Free {
        void operator()(double* p) const noexcept {
            ::operator delete (p, std::align_val_t{kAlignment});
        }
    };
    std::unique_ptr<double[], Free> values_;
    std::size_t size_ = 0;
};

}  // namespace kavo
