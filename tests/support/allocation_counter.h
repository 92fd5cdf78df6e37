#pragma once
// Counts heap allocations for the tests that show a path allocates nothing.
// It replaces the global operator new and delete, so include it in exactly one
// source file of a test binary of its own.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kavo::test {

inline std::atomic<bool> g_counting{false};
inline std::atomic<long> g_allocations{0};
// The same for the calling thread alone.
inline thread_local bool t_counting = false;
inline thread_local long t_allocations = 0;

inline void* allocate(std::size_t size, std::size_t alignment) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (t_counting) ++t_allocations;
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    return p;
}

// Counts the allocations made while it lives.
class AllocationCount {
  public:
    AllocationCount() {
        g_allocations.store(0);
        g_counting.store(true);
    }
    ~AllocationCount() { g_counting.store(false); }
    long stop() {
        g_counting.store(false);
        return g_allocations.load();
    }
};

// Counts the allocations the constructing thread makes while it lives; what other
// threads allocate meanwhile does not count.
class ThreadAllocationCount {
  public:
    ThreadAllocationCount() {
        t_allocations = 0;
        t_counting = true;
    }
    ~ThreadAllocationCount() { t_counting = false; }
    long stop() {
        t_counting = false;
        return t_allocations;
    }
};

}  // namespace kavo::test

// The replacements below pair malloc with free; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (void* p = kavo::test::allocate(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = kavo::test::allocate(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t al) {
    if (void* p = kavo::test::allocate(size, static_cast<std::size_t>(al))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t al) {
    if (void* p = kavo::test::allocate(size, static_cast<std::size_t>(al))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return kavo::test::allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return kavo::test::allocate(size, 0);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
