#pragma once
// The deadlines of tests' waits, scaled for the build. A build whose tests run under
// an emulator (qemu-user for the aarch64 cross build) runs many times slower; a
// deadline only bounds a broken run, so it grows with the build while what the test
// asserts stays the same.

#include <chrono>

#ifndef KAVO_TEST_TIME_SCALE
#define KAVO_TEST_TIME_SCALE 1
#endif

namespace kavo::test {

inline constexpr int kTimeScale = KAVO_TEST_TIME_SCALE;

// `limit` for this build.
template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> scaled(std::chrono::duration<Rep, Period> limit) {
    return limit * kTimeScale;
}

}  // namespace kavo::test
