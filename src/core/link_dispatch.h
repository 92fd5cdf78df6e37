#pragma once
// The process-wide switch that decides whether links are served.
// Changed only on the window thread; read by every link call on every thread.

#include <atomic>

namespace kavo::link_dispatch {

inline std::atomic<bool> served{false};

inline bool on() noexcept {
    return served.load(std::memory_order_relaxed);
}
inline void set(bool value) noexcept {
    served.store(value, std::memory_order_relaxed);
}

}  // namespace kavo::link_dispatch
