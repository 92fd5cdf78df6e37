// Handing values to the window thread and waiting for them: the wait lasts until the
// value was applied, and ends at once when the hand-overs are released or the waiter
// gives up; released or abandoned values are never applied.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/widgets/gui_hand_over.h"
#include "support/joined_thread.h"
#include "support/serve_events.h"

namespace kavo::widgets {
namespace {

using namespace std::chrono_literals;

using kavo::test::JoinedThread;
using kavo::test::joinInTime;
using kavo::test::pumpUntil;
using kavo::test::waitUntil;

class GuiHandOverTest : public ::testing::Test {
  protected:
    void TearDown() override {
        handOver.reopen();
        QCoreApplication::processEvents();
    }
    // A thread of the test that hands work over; should the test end early, the
    // hand-overs are released so that it can be joined.
    template <class Work>
    std::unique_ptr<JoinedThread> handingOver(const char* name, Work work) {
        return std::make_unique<JoinedThread>(name, std::move(work),
                                              [this] { handOver.releaseAll(); });
    }
    GuiHandOver handOver;
};

// What reached a slot's target: the changed bits and the values, per application,
// and the thread that applied them. Window thread only. With `callerReturned` set,
// each application also notes whether the thread that handed the value over had
// already returned from put: a put that waits never lets it.
struct Target {
    static void apply(void* self, const GuiHandOver::SlotValues& values, unsigned changed) {
        auto& target = *static_cast<Target*>(self);
        target.applied.push_back({changed, values});
        target.appliedOn = QThread::currentThread();
        if (target.callerReturned && target.callerReturned->load())
            target.appliedAfterReturn = true;
    }
    struct Applied {
        unsigned changed;
        GuiHandOver::SlotValues values;
        bool operator==(const Applied&) const = default;
    };
    std::vector<Applied> applied;
    QThread* appliedOn = nullptr;
    const std::atomic<bool>* callerReturned = nullptr;
    bool appliedAfterReturn = false;
};

// Asked by a waiter that may give up; an abandon test takes no captures.
std::atomic<bool> gGiveUp{false};

TEST_F(GuiHandOverTest, OnTheWindowThreadAValueIsAppliedAtOnce) {
    Target target;
    GuiHandOver::Slot& slot = handOver.claim(&Target::apply, &target);
    EXPECT_TRUE(handOver.put(slot, 0, 1));
    EXPECT_EQ(target.applied.size(), 1u);
    handOver.retire(slot);
}

TEST_F(GuiHandOverTest, AnotherThreadWaitsUntilTheWindowThreadHasAppliedTheValue) {
    Target target;
    GuiHandOver::Slot& slot = handOver.claim(&Target::apply, &target);
    std::atomic<bool> returned{false};
    target.callerReturned = &returned;
    bool result = false;
    auto worker = handingOver("the waiter", [&] {
        result = handOver.put(slot, 0, 42);
        // Written on the window thread, read by the waiter after its wait.
        EXPECT_EQ(target.applied, (std::vector<Target::Applied>{{0b01, {42, 0}}}));
        returned.store(true);
    });
    // The window thread serves nothing before the value is on its way.
    ASSERT_TRUE(waitUntil([&] { return handOver.waiting() != 0 || returned.load(); }));
    ASSERT_TRUE(pumpUntil([&] { return returned.load() && !target.applied.empty(); }));
    worker->join();
    EXPECT_FALSE(target.appliedAfterReturn)
        << "the waiter returned before the window thread applied the value";
    EXPECT_TRUE(result);
    EXPECT_EQ(target.appliedOn, QCoreApplication::instance()->thread());
    handOver.retire(slot);
}

TEST_F(GuiHandOverTest, ReleaseEndsTheWaitAndTheValueIsNeverApplied) {
    Target target;
    GuiHandOver::Slot& slot = handOver.claim(&Target::apply, &target);
    bool result = true;
    std::thread worker([&] { result = handOver.put(slot, 0, 1); });
    EXPECT_TRUE(waitUntil([&] { return handOver.waiting() != 0; }));
    handOver.releaseAll();  // without running the event loop
    joinInTime(worker, "the released waiter");
    EXPECT_FALSE(result);
    QCoreApplication::processEvents();
    EXPECT_TRUE(target.applied.empty());
    handOver.retire(slot);
}

TEST_F(GuiHandOverTest, NoWaitStartsAfterReleaseUntilReopened) {
    Target target;
    GuiHandOver::Slot& slot = handOver.claim(&Target::apply, &target);
    handOver.releaseAll();
    EXPECT_FALSE(handOver.isOpen());
    bool result = true;
    std::thread refusedWaiter([&] { result = handOver.put(slot, 0, 1); });
    joinInTime(refusedWaiter, "a hand-over after the release");
    EXPECT_FALSE(result);
    QCoreApplication::processEvents();
    EXPECT_TRUE(target.applied.empty());

    handOver.reopen();
    std::atomic<bool> returned{false};
    auto worker = handingOver("the waiter after the reopening", [&] {
        result = handOver.put(slot, 0, 2);
        returned.store(true);
    });
    ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
    worker->join();
    EXPECT_TRUE(result);
    EXPECT_EQ(target.applied, (std::vector<Target::Applied>{{0b01, {2, 0}}}));
    handOver.retire(slot);
}

TEST_F(GuiHandOverTest, TheWaiterCanGiveUp) {
    Target target;
    GuiHandOver::Slot& slot = handOver.claim(&Target::apply, &target);
    gGiveUp.store(false);
    bool result = true;
    std::thread worker([&] { result = handOver.put(slot, 0, 1, [] { return gGiveUp.load(); }); });
    EXPECT_TRUE(waitUntil([&] { return handOver.waiting() != 0; }));
    gGiveUp.store(true);
    joinInTime(worker, "the waiter that gave up");
    EXPECT_FALSE(result);
    QCoreApplication::processEvents();
    EXPECT_TRUE(target.applied.empty());
    EXPECT_TRUE(handOver.isOpen()) << "giving up concerns only that waiter";
    EXPECT_EQ(handOver.waiting(), 0);
    handOver.retire(slot);
}

// Each thread has a slot of its own: every value it puts reaches its own target
// once, alone, and in the order it put them, in turn with the other threads' values.
TEST_F(GuiHandOverTest, ManyThreadsHandOverInTurn) {
    constexpr int kThreads = 3;
    constexpr int kValues = 300;
    // Thread t puts t * kValues + i: a value that reached another thread's target
    // shows whose it was.
    const auto valueOf = [](int thread, int i) { return thread * kValues + i; };
    std::vector<Target> targets(kThreads);
    std::vector<GuiHandOver::Slot*> claimed;
    for (Target& target : targets) claimed.push_back(&handOver.claim(&Target::apply, &target));
    std::atomic<int> finished{0};
    std::vector<std::unique_ptr<JoinedThread>> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.push_back(handingOver("a waiter in turn", [&, t] {
            for (int i = 0; i < kValues; ++i)
                EXPECT_TRUE(handOver.put(*claimed[static_cast<std::size_t>(t)], 0, valueOf(t, i)));
            finished.fetch_add(1);
        }));
    }
    ASSERT_TRUE(pumpUntil([&] { return finished.load() == kThreads; }));
    for (auto& w : workers) w->join();
    for (int t = 0; t < kThreads; ++t) {
        std::vector<std::int32_t> expected, applied;
        for (int i = 0; i < kValues; ++i) expected.push_back(valueOf(t, i));
        for (const Target::Applied& a : targets[static_cast<std::size_t>(t)].applied) {
            applied.push_back(a.values[0]);
            EXPECT_EQ(a.changed, 0b01u);
        }
        EXPECT_EQ(applied, expected) << "thread " << t << "'s values, in the order applied";
    }
    for (GuiHandOver::Slot* slot : claimed) handOver.retire(*slot);
}

TEST_F(GuiHandOverTest, ReleaseWhileThreadsKeepHandingOverNeverHangs) {
    std::vector<Target> targets(2);
    std::vector<GuiHandOver::Slot*> claimed;
    for (Target& target : targets) claimed.push_back(&handOver.claim(&Target::apply, &target));
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    for (GuiHandOver::Slot* slot : claimed) {
        workers.emplace_back([&, slot] {
            while (!stop.load()) {
                if (!handOver.put(*slot, 0, 1)) refused.fetch_add(1);
            }
        });
    }
    // Serve a while, then release while a thread waits, without serving any more.
    const auto until = std::chrono::steady_clock::now() + 50ms;
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents();
    EXPECT_TRUE(waitUntil([&] { return handOver.waiting() != 0; }));
    handOver.releaseAll();
    // Every further hand-over is refused at once.
    EXPECT_TRUE(waitUntil([&] { return refused.load() >= 10; }));
    stop.store(true);
    for (auto& w : workers) joinInTime(w, "a refused waiter");
    EXPECT_GT(refused.load(), 0);
    for (GuiHandOver::Slot* slot : claimed) handOver.retire(*slot);
}

// ---- claimed ----

TEST_F(GuiHandOverTest, SlotValueOnTheWindowThreadIsAppliedAtOnce) {
    Target target;
    GuiHandOver::Slot& slot = handOver.claim(&Target::apply, &target);
    EXPECT_TRUE(handOver.put(slot, 1, -7));
    EXPECT_EQ(target.applied, (std::vector<Target::Applied>{{0b10, {0, -7}}}));
    handOver.retire(slot);
}

TEST_F(GuiHandOverTest, SlotValueFromAnotherThreadIsWaitedFor) {
    Target target;
    GuiHandOver::Slot& slot = handOver.claim(&Target::apply, &target);
    std::atomic<bool> returned{false};
    target.callerReturned = &returned;
    bool result = false;
    auto worker = handingOver("the slot's waiter", [&] {
        result = handOver.put(slot, 0, 42);
        returned.store(true);
    });
    ASSERT_TRUE(waitUntil([&] { return handOver.waiting() != 0 || returned.load(); }));
    ASSERT_TRUE(pumpUntil([&] { return returned.load() && !target.applied.empty(); }));
    worker->join();
    EXPECT_FALSE(target.appliedAfterReturn) << "the waiter returned before its value was applied";
    EXPECT_TRUE(result);
    EXPECT_EQ(target.applied, (std::vector<Target::Applied>{{0b01, {42, 0}}}));
    handOver.retire(slot);
}

// In a batch the values are only posted; its end waits until all were applied, each
// slot's values in one go.
TEST_F(GuiHandOverTest, ABatchHandsItsValuesOverTogether) {
    Target upper, lower;
    GuiHandOver::Slot& a = handOver.claim(&Target::apply, &upper);
    GuiHandOver::Slot& b = handOver.claim(&Target::apply, &lower);
    std::atomic<bool> posted{false}, returned{false};
    auto worker = handingOver("the batch's waiter", [&] {
        {
            HandOverBatch batch;
            EXPECT_TRUE(handOver.put(a, 1, 65535));
            EXPECT_TRUE(handOver.put(a, 0, 100));
            EXPECT_TRUE(handOver.put(b, 1, 255));
            EXPECT_TRUE(handOver.put(b, 0, 31001));
            EXPECT_EQ(handOver.waiting(), 0) << "a value in a batch was waited for alone";
            posted.store(true);
        }
        returned.store(true);
    });
    ASSERT_TRUE(waitUntil([&] { return posted.load() && handOver.waiting() != 0; }));
    EXPECT_FALSE(returned.load());
    ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
    worker->join();
    EXPECT_EQ(upper.applied, (std::vector<Target::Applied>{{0b11, {100, 65535}}}));
    EXPECT_EQ(lower.applied, (std::vector<Target::Applied>{{0b11, {31001, 255}}}));
    handOver.retire(a);
    handOver.retire(b);
}

TEST_F(GuiHandOverTest, ReleaseEndsABatchAndDropsItsValues) {
    Target target;
    GuiHandOver::Slot& slot = handOver.claim(&Target::apply, &target);
    std::atomic<bool> returned{false};
    auto worker = handingOver("the released batch's waiter", [&] {
        {
            HandOverBatch batch;
            handOver.put(slot, 0, 1);
        }
        returned.store(true);
    });
    ASSERT_TRUE(waitUntil([&] { return handOver.waiting() != 0; }));
    handOver.releaseAll();  // without running the event loop
    worker->join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(target.applied.empty());
    handOver.retire(slot);
}

TEST_F(GuiHandOverTest, RetiringASlotLetsItsWaiterGo) {
    Target target;
    GuiHandOver::Slot& slot = handOver.claim(&Target::apply, &target);
    auto worker = handingOver("the retired slot's waiter", [&] { handOver.put(slot, 0, 1); });
    ASSERT_TRUE(waitUntil([&] { return handOver.waiting() != 0; }));
    handOver.retire(slot);
    worker->join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(target.applied.empty());
    // The slot's memory serves the next claim.
    Target next;
    EXPECT_EQ(&handOver.claim(&Target::apply, &next), &slot);
    handOver.retire(slot);
}

}  // namespace
}  // namespace kavo::widgets
