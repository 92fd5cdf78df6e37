// Containers: a small child scheme built through the factory, reached through the
// container's points from an outer scheme.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/do_data.h"
#include "core/hub.h"
#include "core/memory.h"
#include "core/multi_element.h"
#include "probes.h"

namespace kavo {
namespace {

using test::DispatchOn;
using test::Recorder;
using test::Source;

// Logs its name when it is destroyed.
struct Tracker {
    Tracker(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    // A member's destructor runs in reverse order of declaration, so trackers placed among other
    // members record when their neighbours go.
    ~Tracker() { log.push_back("destroy " + name); }
    std::string name;
    std::vector<std::string>& log;
};

// The child scheme:
//   entry 0 -> memory.doValue; memory.onData -> hub; hub 1 -> container output 0,
//                                                   hub 2 -> container output 1
//   entry 1 -> doData (Data <- container data input 0, setting 77) -> container output 2
//   data link 0 -> memory.Value
//   data link 1 -> container data input 1
//   data link 2 -> unlinked
class ChildScheme : public TClassMultiBase {
  public:
    ChildScheme(THIMultiElement& container, std::vector<std::string>& log)
        : TClassMultiBase(container),
          firstBuilt("points", log),
          points(container, 2, 3),
          memory(TData("start")),
          hub(2),
          doData(TData(77)),
          lastBuilt("doData", log),
          log_(log) {
        // Registers the points with the base, from which the container gets them through
        // child()->points().
        setPoints(points);
        points.entry(0).connect(input<&THIMemory::doValue>(memory));
        memory.onData.connect(input<&THIHub::doEvent>(hub));
        // The index in the link selects the container output. Hub outputs count from 1 and
        // container outputs from 0, so hub output 1 goes to container output 0.
        hub.onEvent(1).connect(input<&THIEditMulti::doWork>(points, 0));
        hub.onEvent(2).connect(input<&THIEditMulti::doWork>(points, 1));
        points.entry(1).connect(input<&THIDoData::doData>(doData));
        // Lets doData pull from outside the container. If data input 0 is unlinked there, the
        // no-value marker comes back and the setting 77 applies.
        doData.Data.connect(output<&THIEditMulti::getVar>(points, 0));
        doData.onEventData.connect(input<&THIEditMulti::doWork>(points, 2));
        points.data(0).connect(output<&THIMemory::getValue>(memory));
        // A pure pass-through: a pull on the child's data link 1 goes straight back out through
        // container data input 1, with no component of the child in between.
        points.data(1).connect(output<&THIEditMulti::getVar>(points, 1));
    }
    // The body runs before the members are destroyed, so its line comes first in the log. It uses
    // the container, which must therefore still be usable at this point.
    ~ChildScheme() override {
        // The container's own points are still there while its child goes.
        log_.push_back("destroy child, container output 0 linked: " +
                       std::string(container().onEvent(0).linked() ? "yes" : "no"));
    }

    // The order of these declarations fixes the order of building and destruction, whatever the
    // initializer list says. The two trackers must stay first and last for the lifetime test to
    // hold.
    Tracker firstBuilt;
    THIEditMulti points;
    THIMemory memory;
    THIHub hub;
    THIDoData doData;
    Tracker lastBuilt;

  private:
    std::vector<std::string>& log_;
};

class ContainerTest : public ::testing::Test {
  protected:
    ContainerTest() {
        container.build([this](THIMultiElement& c) {
            ++factoryCalls;
            builtFor = &c;
            return std::make_unique<ChildScheme>(c, log);
        });
        // The link indices 40 to 42 differ from the output numbers 0 to 2, so a container that
        // passed on its own number instead of the link's index would be caught.
        for (int i = 0; i < 3; ++i)
            container.onEvent(i).connect(
                input<&Recorder::doValue>(outer[i], std::uint16_t(40 + i)));
    }

    // A data input of the outer scheme linked to container data output `point`.
    DataInput linkedToOutput(std::uint16_t point) {
        DataInput in;
        in.connect(output<&THIMultiElement::getData>(container, point));
        return in;
    }

    DispatchOn dispatch;
    // Declared before the container and so destroyed after it. The child writes to the log from
    // its destructor, which would otherwise touch a dead vector.
    std::vector<std::string> log;
    THIMultiElement container{3, 2};
    Recorder outer[3];
    // Both of these are initialized before the constructor body runs, so the build call there can
    // safely set them. A build in the container's own initializer would have its results
    // overwritten.
    int factoryCalls = 0;
    THIMultiElement* builtFor = nullptr;
};

// Compares addresses, so a copy of the container or of the points would not pass.
TEST_F(ContainerTest, FactoryBuildsTheChildForThisContainer) {
    EXPECT_EQ(factoryCalls, 1);
    EXPECT_EQ(builtFor, &container);
    auto* child = dynamic_cast<ChildScheme*>(container.child());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(&child->container(), &container);
    EXPECT_EQ(container.child()->points(), &child->points);
}

// The value goes through entry 0 into the memory, whose onData feeds the hub; hub outputs 1 and 2
// then raise container outputs 0 and 1. Output 2 belongs to entry 1 and must stay silent.
TEST_F(ContainerTest, InputReachesEntryAndChildRaisesOutputsInOrder) {
    TData value("x");
    container.doWork(value, 0);
    ASSERT_EQ(outer[0].values.size(), 1u);
    ASSERT_EQ(outer[1].values.size(), 1u);
    EXPECT_TRUE(outer[2].values.empty());
    EXPECT_EQ(outer[0].values[0], TData("x"));
    EXPECT_EQ(outer[1].values[0], TData("x")) << "output 0's target spoiled its own copy only";
    EXPECT_EQ(outer[0].indices[0], 40) << "the outer link's own index reaches its target";
    EXPECT_EQ(outer[1].indices[0], 41);
    EXPECT_EQ(value, TData("x"));
}

// The first read gives the memory's starting text and the second the 12 sent in through entry 0,
// so the pull sees the current value. Getting "setting" or 99 would mean the link was not
// followed.
TEST_F(ContainerTest, DataOutputPullsChildDataLink) {
    DataInput in = linkedToOutput(0);
    TData op;
    EXPECT_EQ(in.readStr(op, "setting"), "start");
    TData value(12);
    container.doWork(value, 0);
    EXPECT_EQ(in.readInt(op, 99), 12);
}

// Entry 1 starts doData, which pulls data input 0 and sends the result to output 2. The linked 5
// wins over the setting 77, the source is asked once, and the index is 40 + 2.
TEST_F(ContainerTest, ChildPullsContainerDataInput) {
    Source behind(TData(5));
    container.dataInput(0).connect(output<&Source::getValue>(behind));
    TData value;
    container.doWork(value, 1);
    ASSERT_EQ(outer[2].values.size(), 1u);
    EXPECT_EQ(outer[2].values[0], TData(5));
    EXPECT_EQ(outer[2].indices[0], 42);
    EXPECT_EQ(behind.pulls, 1);
}

TEST_F(ContainerTest, ChildReadingUnlinkedContainerDataInputFallsBackToSetting) {
    TData value;
    container.doWork(value, 1);
    ASSERT_EQ(outer[2].values.size(), 1u);
    EXPECT_EQ(outer[2].values[0], TData(77));
}

// The pull enters at container data output 1, crosses the child's data link 1 and leaves through
// container data input 1 to the outer source.
TEST_F(ContainerTest, PullThroughBothContainerPoints) {
    Source behind(TData("outer value"));
    container.dataInput(1).connect(output<&Source::getValue>(behind));
    DataInput in = linkedToOutput(1);
    TData op;
    EXPECT_EQ(in.readStr(op, "setting"), "outer value");
}

TEST_F(ContainerTest, PullWhoseFarSideIsUnlinkedFallsBackToSetting) {
    TData op;
    // Container data output 1 -> child -> container data input 1, which is unlinked.
    EXPECT_EQ(linkedToOutput(1).readInt(op, 9), 9);
    // Container data output 2: the child's data link 2 is unlinked.
    EXPECT_EQ(linkedToOutput(2).readInt(op, 9), 9);
    // Beyond the child's data links.
    EXPECT_EQ(linkedToOutput(7).readInt(op, 9), 9);
    // Asked directly, the container yields the no-value marker and not an empty value. That
    // difference is what lets the reads above use their setting 9.
    TData result;
    container.getData(result, 2);
    EXPECT_TRUE(result.isNoValue());
}

// The child has entries 0 and 1, so 2 is the first index past the end and 0xFFFF the largest a
// 16-bit index can hold.
TEST_F(ContainerTest, InputBeyondTheChildEntriesDoesNothing) {
    TData value(1);
    container.doWork(value, 2);
    container.doWork(value, 0xFFFF);
    for (const Recorder& r : outer) EXPECT_TRUE(r.values.empty());
}

TEST_F(ContainerTest, NothingPassesWithDispatchOff) {
    Source behind(TData(5));
    container.dataInput(1).connect(output<&Source::getValue>(behind));
    // Turned off after the links are made, overriding the fixture. The links stay in place; they
    // just carry nothing.
    link_dispatch::set(false);
    TData value("x");
    container.doWork(value, 0);
    container.doWork(value, 1);
    for (const Recorder& r : outer) EXPECT_TRUE(r.values.empty());
    TData op;
    // The result is 0 and not the setting 9: with dispatch off, a linked input reads as empty and
    // does not fall back.
    EXPECT_EQ(linkedToOutput(1).readInt(op, 9), 0);
    EXPECT_EQ(behind.pulls, 0);
}

TEST(ContainerLifetime, ContainerDestroysItsChildInReverseBuildOrder) {
    std::vector<std::string> log;
    {
        // The inner block ends the container's life before the log is compared, while the log
        // itself lives on.
        THIMultiElementEx container(3, 2);
        container.build([&](THIMultiElement& c) { return std::make_unique<ChildScheme>(c, log); });
        // Only the linked state of output 0 is looked at, so a target that does nothing, with a
        // null object, is enough.
        container.onEvent(0).connect(InputRef{[](void*, TData&, std::uint16_t) {}, nullptr, 0});
        EXPECT_TRUE(log.empty());
    }
    // "yes" shows that the container's own links are intact while the child goes. The tracker
    // declared last follows, then the one declared first.
    EXPECT_EQ(log, (std::vector<std::string>{"destroy child, container output 0 linked: yes",
                                             "destroy doData", "destroy points"}));
}

// Without a build call there is no child to forward to, so input is dropped and a pull yields the
// no-value marker.
TEST(ContainerLifetime, UnbuiltContainerForwardsNothing) {
    DispatchOn dispatch;
    THIMultiElement container(1, 1);
    TData value(1);
    container.doWork(value, 0);
    TData result;
    container.getData(result, 0);
    EXPECT_TRUE(result.isNoValue());
}

}  // namespace
}  // namespace kavo
