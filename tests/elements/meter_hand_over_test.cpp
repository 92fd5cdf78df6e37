// Meter updates from the capture thread: handed to the window thread and waited
// for; released when the main window closes, so that closing while updates keep
// coming never hangs; harmless once the meter is gone.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/hand_over_batch.h"
#include "elements/form.h"
#include "elements/progress_bar.h"
#include "platform/widgets/gui_hand_over.h"
#include "support/joined_thread.h"
#include "support/serve_events.h"

namespace kavo {
namespace {

using kavo::test::JoinedThread;
using kavo::test::joinInTime;
using kavo::test::pumpUntil;
using kavo::test::waitUntil;

THIProgressBar::Settings meterAt(int top) {
    THIProgressBar::Settings s;
    s.rect = {20, top, 150, 10};
    return s;
}

// The processor's four meter events, raised on the capture thread.
struct MeterEvents {
    Event onLeftPeak, onLeftColor, onRightPeak, onRightColor;
    void connect(THIProgressBar& upper, THIProgressBar& lower) {
        onLeftPeak.connect(input<&THIProgressBar::doPosition>(upper));
        onLeftColor.connect(input<&THIProgressBar::doColor>(upper));
        onRightPeak.connect(input<&THIProgressBar::doPosition>(lower));
        onRightColor.connect(input<&THIProgressBar::doColor>(lower));
    }
    void raiseAll(int peak, int color) const {
        onLeftPeak.raise(peak);
        onLeftColor.raise(color);
        onRightPeak.raise(peak);
        onRightColor.raise(color);
    }
};

class MeterHandOverTest : public ::testing::Test {
  protected:
    void SetUp() override { link_dispatch::set(true); }
    void TearDown() override {
        link_dispatch::set(false);
        widgets::GuiHandOver::global().reopen();
        QApplication::processEvents();
    }
};

TEST_F(MeterHandOverTest, CaptureThreadWaitsUntilTheUpdateIsApplied) {
    QWidget parent;
    THIProgressBar upper(parent, meterAt(5));
    THIProgressBar lower(parent, meterAt(20));
    MeterEvents events;
    events.connect(upper, lower);
    std::atomic<bool> returned{false};
    JoinedThread capture(
        "the capture thread",
        [&] {
            events.raiseAll(777, 0x00FFFF);
            returned.store(true);
        },
        [] { widgets::GuiHandOver::global().releaseAll(); });
    // The window thread serves nothing before the update is on its way; then it
    // serves its events a round at a time, noting before each round whether the
    // capture thread had already returned. The round that applies the update must
    // find it still waiting.
    ASSERT_TRUE(waitUntil(
        [&] { return widgets::GuiHandOver::global().waiting() != 0 || returned.load(); }));
    bool returnedBeforeApplied = false;
    ASSERT_TRUE(waitUntil([&] {
        const bool returnedBefore = returned.load();
        QApplication::processEvents();
        if (upper.position() != 777) return false;
        returnedBeforeApplied = returnedBefore;
        return true;
    }));
    EXPECT_FALSE(returnedBeforeApplied) << "the capture thread did not wait for the window thread";
    ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
    capture.join();
    EXPECT_EQ(upper.position(), 777);
    EXPECT_EQ(lower.position(), 777);
    EXPECT_EQ(upper.backgroundColor(), 0x00FFFFu);
    EXPECT_EQ(lower.backgroundColor(), 0x00FFFFu);
}

// As the processor raises them for one buffer: the four updates travel together and
// the capture thread goes on only when all four are applied.
TEST_F(MeterHandOverTest, UpdatesOfABatchAreAppliedBeforeTheBatchEnds) {
    QWidget parent;
    THIProgressBar upper(parent, meterAt(5));
    THIProgressBar lower(parent, meterAt(20));
    MeterEvents events;
    events.connect(upper, lower);
    std::atomic<bool> raised{false}, returned{false};
    JoinedThread capture(
        "the capture thread",
        [&] {
            {
                HandOverBatch buffer;
                events.raiseAll(1234, 0x0000FF);
                raised.store(true);
            }
            returned.store(true);
        },
        [] { widgets::GuiHandOver::global().releaseAll(); });
    ASSERT_TRUE(
        waitUntil([&] { return raised.load() && widgets::GuiHandOver::global().waiting() != 0; }));
    EXPECT_EQ(upper.position(), 0) << "nothing is applied before the window thread runs";
    EXPECT_FALSE(returned.load());
    ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
    capture.join();
    for (THIProgressBar* meter : {&upper, &lower}) {
        EXPECT_EQ(meter->position(), 1234);
        EXPECT_EQ(meter->backgroundColor(), 0x0000FFu);
    }
}

TEST_F(MeterHandOverTest, ClosingWhileUpdatesKeepComingNeverHangs) {
    for (int run = 0; run < 3; ++run) {  // several start/close cycles in one process
        link_dispatch::set(true);
        THIMainForm form({"KAVO 32000 Hz SSB", {0, 0, 423, 133}});
        THIProgressBar upper(form.client(), meterAt(5));
        THIProgressBar lower(form.client(), meterAt(20));
        MeterEvents events;
        events.connect(upper, lower);
        std::atomic<bool> stop{false};
        std::atomic<int> buffers{0};
        form.afterClose = [&] {
            // What the scheme does here: stop the capture and wait for its thread.
            stop.store(true);
        };
        form.start();
        form.show();

        JoinedThread capture(
            "the capture thread after the close",
            [&] {
                for (int i = 0; !stop.load(); ++i) {
                    events.raiseAll(i % 32769, (i & 1) ? 0x0000FF : 0xC0DCC0);
                    buffers.fetch_add(1);
                }
            },
            [&] {
                stop.store(true);
                widgets::GuiHandOver::global().releaseAll();
            });
        ASSERT_TRUE(pumpUntil([&] { return buffers.load() >= 20; }));
        form.window().close();  // no event loop runs from here on
        capture.join();

        // Updates that were on their way when the window closed change nothing.
        const int position = upper.position();
        QApplication::processEvents();
        EXPECT_EQ(upper.position(), position);
        EXPECT_FALSE(link_dispatch::on());
    }
}

TEST_F(MeterHandOverTest, UpdateArrivingAfterTheMeterIsGoneDoesNothing) {
    QWidget parent;
    auto meter = std::make_unique<THIProgressBar>(parent, meterAt(5));
    std::atomic<bool> returned{false};
    JoinedThread capture(
        "the capture thread",
        [&, target = meter.get()] {
            TData peak(100);
            target->doPosition(peak);  // queued; the window thread has not run yet
            returned.store(true);
        },
        [] { widgets::GuiHandOver::global().releaseAll(); });
    // Once the thread waits, its update is queued.
    EXPECT_TRUE(waitUntil([&] { return widgets::GuiHandOver::global().waiting() != 0; }));
    meter.reset();
    ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
    capture.join();
}

TEST_F(MeterHandOverTest, NoWaitWhileTheDispatchIsOff) {
    QWidget parent;
    THIProgressBar meter(parent, meterAt(5));
    link_dispatch::set(false);
    std::thread capture([&] {
        TData peak(100);
        meter.doPosition(peak);  // gives up at once: nothing serves the event loop
    });
    joinInTime(capture, "an update while the dispatch is off");
    QApplication::processEvents();
    EXPECT_EQ(meter.position(), 0);
}

}  // namespace
}  // namespace kavo
