// Value-change events for screen readers: however fast a value changes, they are
// told at most once per spacing, and the last value always arrives.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <vector>

#include "platform/widgets/value_events.h"
#include "support/deadline.h"

namespace kavo::widgets {
namespace {

struct Told {
    qint64 at;  // ms since the test started
    int value;
};

class ValueEventsTest : public ::testing::Test {
  protected:
    ValueEventsTest() { clock.start(); }

    // Serves the window thread's events until done() holds, or the limit passed.
    template <class Done>
    bool serveUntil(Done done) {
        return test::waitUntil([&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        });
    }

    QElapsedTimer clock;
    int value = 0;
    bool listening = true;
    std::vector<Told> told;
    ValueEvents events{{[this] { return QVariant(value); },
                        [this](const QVariant& v) {
                            told.push_back({clock.elapsed(), v.toInt()});
                        },
                        [this] { return listening; }}};
};

// A meter's pace: a new value every 20 ms for a second, then one more 5 ms later.
TEST_F(ValueEventsTest, FastChangesAreSpacedAndTheLastValueArrives) {
    QTimer source;
    source.setTimerType(Qt::PreciseTimer);
    QObject::connect(&source, &QTimer::timeout, [&] {
        value += 100;
        events.changed();
    });
    source.start(20);
    ASSERT_TRUE(serveUntil([&] { return value >= 5000; }));
    source.stop();
    value = 1;  // right after the one before: held back
    events.changed();
    ASSERT_TRUE(serveUntil([&] { return !told.empty() && told.back().value == 1; }))
        << "the last value was never told";

    const qint64 spacing = ValueEvents::kSpacing.count();
    for (std::size_t i = 1; i < told.size(); ++i)
        EXPECT_GE(told[i].at - told[i - 1].at, spacing - 1)  // the two clocks round apart
            << "events " << i - 1 << " and " << i;
    // About one per spacing over the second: the changes were told, not dropped.
    EXPECT_GE(told.size(), 7u);
}

TEST_F(ValueEventsTest, AValueIsToldOnceAndNothingWhileNoOneListens) {
    value = 7;
    events.changed();
    events.changed();
    ASSERT_EQ(told.size(), 1u);
    listening = false;
    value = 8;
    events.changed();
    // Served past one spacing: nothing was held back for later either.
    const qint64 until = clock.elapsed() + 2 * ValueEvents::kSpacing.count();
    serveUntil([&] { return clock.elapsed() > until; });
    EXPECT_EQ(told.size(), 1u);
}

}  // namespace
}  // namespace kavo::widgets
