// THIHub: outputs 1..n in order, each with its own copy, each after the previous
// one has returned.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hub.h"
#include "probes.h"

namespace kavo {
namespace {

using test::DispatchOn;

// Logs its name and the value it got, raises `inner` in between, and then spoils
// its copy of the value.
struct LoggingTarget {
    // The log is held by reference and shared by the targets, so it shows their order relative to
    // one another. It must outlive them.
    LoggingTarget(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void doValue(TData& v) {
        log.push_back(name + " begin " + v.toStr());
        // Raised between the two log lines, so whatever the inner target logs must stand between
        // them if a raise returns only after its target has finished.
        inner.raise(v);
        log.push_back(name + " end");
        // If the outputs shared one value, the next target would log "spoiled by 1" instead of the
        // original text.
        v = TData("spoiled by " + name);
    }
    std::string name;
    std::vector<std::string>& log;
    Event inner;
};

TEST(THIHub, OutputsRunInOrderEachWithItsOwnCopy) {
    DispatchOn dispatch;
    std::vector<std::string> log;
    LoggingTarget one("1", log), two("2", log), three("3", log), nested("nested", log);
    // Only the first target gets something behind its inner event; for the others that raise is
    // unlinked and does nothing.
    one.inner.connect(input<&LoggingTarget::doValue>(nested));

    THIHub hub(3);
    EXPECT_EQ(hub.outputCount(), 3);
    hub.onEvent(1).connect(input<&LoggingTarget::doValue>(one));
    hub.onEvent(2).connect(input<&LoggingTarget::doValue>(two));
    hub.onEvent(3).connect(input<&LoggingTarget::doValue>(three));

    TData value("v");
    hub.doEvent(value);
    // "nested end" stands before "1 end", and "1 end" before "2 begin": the hub waits for the
    // whole chain behind one output before it starts the next.
    EXPECT_EQ(log, (std::vector<std::string>{"1 begin v", "nested begin v", "nested end", "1 end",
                                             "2 begin v", "2 end", "3 begin v", "3 end"}));
    EXPECT_EQ(value, TData("v")) << "the hub's caller keeps its value";
}

// Output 2 is left without a link. The pass must neither stop there nor move output 3's turn, so
// the log goes straight from "1 end" to "3 begin 5".
TEST(THIHub, UnlinkedOutputIsSkipped) {
    DispatchOn dispatch;
    std::vector<std::string> log;
    LoggingTarget one("1", log), three("3", log);
    THIHub hub(3);
    hub.onEvent(1).connect(input<&LoggingTarget::doValue>(one));
    hub.onEvent(3).connect(input<&LoggingTarget::doValue>(three));
    TData value(5);
    hub.doEvent(value);
    EXPECT_EQ(log, (std::vector<std::string>{"1 begin 5", "1 end", "3 begin 5", "3 end"}));
}

TEST(THIHub, EveryOutputGetsAllItems) {
    DispatchOn dispatch;
    test::Recorder a, b;
    THIHub hub(2);
    hub.onEvent(1).connect(input<&test::Recorder::doValue>(a));
    hub.onEvent(2).connect(input<&test::Recorder::doValue>(b));
    TData value("name");
    value.addItem(TData(3));
    hub.doEvent(value);
    // ASSERT rather than EXPECT, because the reads of values[0] below would be out of range on an
    // empty vector.
    ASSERT_EQ(a.values.size(), 1u);
    ASSERT_EQ(b.values.size(), 1u);
    EXPECT_EQ(a.values[0], value);
    EXPECT_EQ(b.values[0], value);
}

TEST(THIHub, NothingWithDispatchOff) {
    // The switch is not part of the hub, so the test turns it off itself rather than rely on the
    // state an earlier test left.
    link_dispatch::set(false);
    std::vector<std::string> log;
    LoggingTarget one("1", log);
    THIHub hub(1);
    hub.onEvent(1).connect(input<&LoggingTarget::doValue>(one));
    TData value(1);
    hub.doEvent(value);
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace kavo
