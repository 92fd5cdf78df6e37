// How captured buffers become blocks: counts, leftovers across buffers, the ring
// position, short and odd-sized buffers, and the state before and after a reset.

#include <gtest/gtest.h>

#include "processor_harness.h"

namespace kavo::test {
namespace {

// Frames whose left sample is its running number (1, 2, ...), right its negative.
Frames numbered(int count, int& next) {
    Frames f;
    for (int i = 0; i < count; ++i, ++next)
        f.push_back({static_cast<std::int16_t>(next), static_cast<std::int16_t>(-next)});
    return f;
}

class BlockCollection : public ::testing::Test {
  protected:
    void SetUp() override {
        h.txMode.set(10);  // no translation: the transmit ring shows the left input itself
        h.reset();
    }
    ProcessorHarness h;
    int next = 1;
};

TEST_F(BlockCollection, FreshObjectHoldsTheResetState) {
    ThiInlineCode_3D2D170 fresh;
    EXPECT_EQ(fresh.blockLength(), 2048);
    EXPECT_EQ(fresh.blockFill(), 0);
    EXPECT_EQ(fresh.ringWrite(), 0);
    EXPECT_EQ(fresh.rxRead(), 0);
    EXPECT_EQ(fresh.txRead(), 0);
    EXPECT_EQ(fresh.phase(), 0);
    EXPECT_EQ(fresh.txMode(), 1);
    EXPECT_EQ(fresh.rxMode(), 0);
    EXPECT_EQ(fresh.duplex(), 0);
    EXPECT_EQ(fresh.outChannel(), 1);
}

TEST_F(BlockCollection, BufferBeforeAnyResetIsCollectedNormally) {
    ProcessorHarness fresh;  // never reset
    fresh.txMode.set(10);
    fresh.buffer(numbered(3000, next));
    EXPECT_EQ(fresh.p.ringWrite(), 2048);
    EXPECT_EQ(fresh.p.blockFill(), 952);
    EXPECT_NEAR(fresh.p.txRing(1), 1.0, 1e-9);
}

TEST_F(BlockCollection, BufferOf4095FramesRunsOneBlockStepAndKeeps2047) {
    h.buffer(numbered(4095, next));
    EXPECT_EQ(h.p.ringWrite(), 2048);
    EXPECT_EQ(h.p.blockFill(), 2047);
    EXPECT_NEAR(h.p.txRing(2048), 2048.0, 1e-9);
    EXPECT_NEAR(h.p.rxRing(2049), 0.0, 1e-12);  // second block not written
}

TEST_F(BlockCollection, BuffersOf1000FramesCompleteTheFirstBlockAtFrame48OfTheThird) {
    h.buffer(numbered(1000, next));
    h.buffer(numbered(1000, next));
    EXPECT_EQ(h.p.ringWrite(), 0);
    EXPECT_EQ(h.p.blockFill(), 2000);
    h.buffer(numbered(1000, next));
    EXPECT_EQ(h.p.ringWrite(), 2048);
    EXPECT_EQ(h.p.blockFill(), 952);
    // The block ends with the third buffer's 48th frame, overall frame 2048.
    EXPECT_NEAR(h.p.txRing(1), 1.0, 1e-9);
    EXPECT_NEAR(h.p.txRing(2048), 2048.0, 1e-9);
    // The leftovers open the next block.
    h.buffer(numbered(1096, next));
    EXPECT_EQ(h.p.ringWrite(), 4096);
    EXPECT_NEAR(h.p.txRing(2049), 2049.0, 1e-9);
    EXPECT_NEAR(h.p.txRing(4096), 4096.0, 1e-9);
}

TEST_F(BlockCollection, RingWriteAfterKBlocks) {
    for (int k = 1; k <= 9; ++k) {
        h.buffer(Frames(2048, {1, 1}));
        EXPECT_EQ(h.p.ringWrite(), (2048 * k) % 8192) << k;
    }
}

TEST_F(BlockCollection, FourthBlockEndsAtEntryZeroAndTheFifthOverwritesTheFirst) {
    for (int k = 1; k <= 4; ++k) h.buffer(Frames(2048, {static_cast<std::int16_t>(k), 0}));
    EXPECT_NEAR(h.p.txRing(0), 4.0, 1e-9);
    EXPECT_NEAR(h.p.txRing(1), 1.0, 1e-9);
    EXPECT_NEAR(h.p.txRing(6145), 4.0, 1e-9);
    h.buffer(Frames(2048, {5, 0}));
    EXPECT_NEAR(h.p.txRing(1), 5.0, 1e-9);
    EXPECT_NEAR(h.p.txRing(2048), 5.0, 1e-9);
    EXPECT_NEAR(h.p.txRing(2049), 2.0, 1e-9);
}

TEST_F(BlockCollection, BuffersShorterThanOneFrameReadNothing) {
    h.buffer(numbered(10, next));
    for (std::size_t bytes = 0; bytes <= 3; ++bytes) {
        h.rawBuffer(std::vector<std::uint8_t>(bytes, 0x7F));
        EXPECT_EQ(h.p.blockFill(), 10) << bytes;
    }
}

TEST_F(BlockCollection, TrailingBytesAreIgnored) {
    for (std::size_t extra = 1; extra <= 3; ++extra) {
        std::vector<std::uint8_t> bytes(4 * 5 + extra, 0x01);
        const int before = h.p.blockFill();
        h.rawBuffer(bytes);
        EXPECT_EQ(h.p.blockFill(), before + 5) << extra;
    }
}

TEST_F(BlockCollection, SamplesAreLittleEndianSignedLeftThenRight) {
    // One frame: left 0x8001 = -32767, right 0x1234 = 4660; the rest of the block silence.
    std::vector<std::uint8_t> bytes = {0x01, 0x80, 0x34, 0x12};
    bytes.resize(4 * 2048, 0);
    h.txMode.set(10);
    h.rxMode.set(10);
    h.rawBuffer(bytes);
    EXPECT_NEAR(h.p.txRing(1), -32767.0, 1e-8);
    // The receive side keeps only part of the spectrum; its constant term is the mean.
    double sum = 0;
    for (int j = 1; j <= 2048; ++j) sum += h.p.rxRing(j);
    EXPECT_NEAR(sum, 4660.0, 1e-6);
}

TEST_F(BlockCollection, StreamIsReadFromItsCurrentPosition) {
    // Frame count from the size; frames the stream no longer holds count as silence.
    writeFrames(h.stream, Frames(2048, {100, 0}));
    h.stream.seek(4 * 1024);
    TData value(&h.stream);
    h.p.doBuffer(value);
    EXPECT_EQ(h.p.ringWrite(), 2048);
    EXPECT_NEAR(h.p.txRing(1), 100.0, 1e-9);
    EXPECT_NEAR(h.p.txRing(1024), 100.0, 1e-9);
    EXPECT_NEAR(h.p.txRing(1025), 0.0, 1e-9);
}

TEST_F(BlockCollection, ResetStartsANewBlockAndRing) {
    h.buffer(numbered(3000, next));
    h.reset();
    EXPECT_EQ(h.txMode.value.load(), 10);  // the sources are not touched
    h.buffer(numbered(100, next));
    EXPECT_EQ(h.p.blockFill(), 100);
    EXPECT_EQ(h.p.ringWrite(), 0);
    for (int j = 0; j < 8192; ++j) ASSERT_EQ(h.p.txRing(j), 0.0) << j;
    h.buffer(numbered(3995, next));  // 4095 frames since the reset
    EXPECT_EQ(h.p.ringWrite(), 2048);
    EXPECT_EQ(h.p.blockFill(), 2047);
    EXPECT_NEAR(h.p.txRing(1), 3001.0, 1e-9);  // the first frame after the reset
}

TEST_F(BlockCollection, ResetRestoresTheSettingsUntilTheNextBuffer) {
    h.txMode.set(4);
    h.rxMode.set(3);
    h.duplex.set(2);
    h.outChannel.set(0);
    h.buffer(numbered(1, next));
    EXPECT_EQ(h.p.txMode(), 4);
    EXPECT_EQ(h.p.rxMode(), 3);
    EXPECT_EQ(h.p.duplex(), 2);
    EXPECT_EQ(h.p.outChannel(), 0);
    h.reset();
    EXPECT_EQ(h.p.txMode(), 1);
    EXPECT_EQ(h.p.rxMode(), 0);
    EXPECT_EQ(h.p.duplex(), 0);
    EXPECT_EQ(h.p.outChannel(), 1);
}

TEST(ProcessorSettings, UnlinkedInputsYieldTheirDefaults) {
    link_dispatch::set(true);
    auto p = std::make_unique<ThiInlineCode_3D2D170>();
    MemoryStream stream;
    writeFrames(stream, Frames(3, {1, 1}));
    TData value(&stream);
    p->doBuffer(value);
    EXPECT_EQ(p->txMode(), 7);
    EXPECT_EQ(p->rxMode(), 7);
    EXPECT_EQ(p->duplex(), 0);
    EXPECT_EQ(p->outChannel(), 1);
    EXPECT_EQ(p->blockFill(), 3);  // the buffer itself still came through
}

// Settings are read as integers: text by its leading digits, reals rounded half to even.
struct ValueSource {
    void getValue(TData& result) { result = value; }
    TData value;
};

TEST(ProcessorSettings, SettingsAreReadAsIntegers) {
    link_dispatch::set(true);
    auto p = std::make_unique<ThiInlineCode_3D2D170>();
    ValueSource tx{TData("3abc")}, rx{TData(2.5)}, out{TData(std::int32_t{0})}, dup{TData("2")};
    p->TxMode.connect(output<&ValueSource::getValue>(tx));
    p->RxMode.connect(output<&ValueSource::getValue>(rx));
    p->OutChannel.connect(output<&ValueSource::getValue>(out));
    p->Duplex.connect(output<&ValueSource::getValue>(dup));
    MemoryStream stream;
    TData value(&stream);
    p->doBuffer(value);
    EXPECT_EQ(p->txMode(), 3);
    EXPECT_EQ(p->rxMode(), 2);
    EXPECT_EQ(p->outChannel(), 0);
    EXPECT_EQ(p->duplex(), 2);
}

}  // namespace
}  // namespace kavo::test
