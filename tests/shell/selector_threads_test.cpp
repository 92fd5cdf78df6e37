// The band selectors' value cells, which the recording thread reads through the
// processor while the window thread replaces them (clicks, stored values). Also
// run under ThreadSanitizer.

#include <atomic>
#include <thread>

#include "support/deadline.h"
#include "support/serve_events.h"
#include "tests/shell/scheme_fixture.h"

namespace kavo::test {
namespace {

TEST_F(SchemeTest, TheRecordingThreadReadsWholeModesWhileTheWindowThreadReplacesThem) {
    start();
    pick(0, 0);
    // What the window thread puts into the cells: every mode index by a click, and
    // texts as a settings file brings them.
    const std::vector<TData> texts = {TData("7"),     TData("12"), TData("-1"),
                                      TData("3 kHz"), TData(""),   TData("x")};
    std::vector<TData> written = texts;
    for (int m = 0; m < BandSelector::kModes; ++m) written.emplace_back(m);
    auto whole = [&](const TData& v) {
        return std::find(written.begin(), written.end(), v) != written.end();
    };

    ThiInlineCode_3D2D170& processor = scheme->processor();
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<int> buffers{0};
    std::atomic<int> torn{0};
    std::thread recording([&] {
        const std::vector<std::uint8_t> bytes(4096, 0x10);
        while (!stop.load()) {
            // The processor pulls both modes at the start of every buffer.
            if (!fake.capture(bytes)) break;
            for (DataInput* mode : {&processor.RxMode, &processor.TxMode})
                if (!whole(mode->pull())) torn.fetch_add(1);
            buffers.fetch_add(1);
        }
        finished.store(true);
    });

    BandSelector* selectors[] = {&scheme->receiveSelector(), &scheme->transmitSelector()};
    int round = 0;
    auto replaceAndServe = [&] {
        BandSelector& selector = *selectors[round % 2];
        if (round % 3 == 0) {
            TData text = texts[static_cast<std::size_t>(round) % texts.size()];
            selector.doSetMode(text);
        } else {
            QTest::mouseClick(&selector.button(round % BandSelector::kModes), Qt::LeftButton);
        }
        ++round;
        QCoreApplication::processEvents();  // the meters' hand-overs
        return round >= 400 && buffers.load() >= 200;
    };
    EXPECT_TRUE(pumpUntil(replaceAndServe));
    stop.store(true);
    EXPECT_TRUE(pumpUntil([&] { return finished.load(); }));
    {
        Watchdog joining("the recording thread's end");
        recording.join();
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(buffers.load(), 0);

    // After the threads, the last values stand as written.
    QTest::mouseClick(&scheme->receiveSelector().button(6), Qt::LeftButton);
    TData stored("12");
    scheme->transmitSelector().doSetMode(stored);
    EXPECT_EQ(read(processor.RxMode), TData(6));
    EXPECT_EQ(read(processor.TxMode), TData("12"));
    close();
    EXPECT_EQ(readFile("KAVO.ini"), "6;12;0;0\r\n");
}

}  // namespace
}  // namespace kavo::test
