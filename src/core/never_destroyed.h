#pragma once
// Holds a T whose destructor never runs: for a function-local static that threads
// still running at exit may reach, which the static's destructor would pull away
// from under them. Its memory stays reachable, so leak checkers keep quiet.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace kavo {

template <class T>
class NeverDestroyed {
  public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args) {
        std::construct_at(get(), std::forward<Args>(args)...);
    }
    ~NeverDestroyed() = default;  // T's destructor is never run
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }
    T& operator*() { return *get(); }

  private:
    alignas(T) std::byte storage_[sizeof(T)];
};

}  // namespace kavo
