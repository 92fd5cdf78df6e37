// Copies of one text value live on several threads at once: each thread copies,
// assigns and drops its own copies while the others do the same, and the text
// stays whole for the last owner.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/tdata.h"

namespace kavo {
namespace {

TEST(TDataThreads, CopiesOfOneTextOnSeveralThreads) {
    const std::string text = "a device name long enough to live outside the value";
    auto original = std::make_unique<TData>(text);
    original->addItem(TData(7));
    constexpr int kThreads = 4;
    std::vector<TData> handed(kThreads, *original);
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            TData mine = std::move(handed[static_cast<std::size_t>(t)]);
            for (int i = 0; i < 20000; ++i) {
                TData copy = mine;
                TData assigned(i);
                assigned = copy;
                if (assigned.str() != text || assigned.itemCount() != 2) ++wrong[t];
            }
        });
    }
    original.reset();
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0);
}

}  // namespace
}  // namespace kavo
