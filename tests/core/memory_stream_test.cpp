// MemoryStream: size, position, reads and writes, and storage kept across emptying.

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"

namespace kavo {
namespace {

// Writes at the current position, so callers that overwrite must seek first. The check fails if
// the stream accepts fewer bytes than given.
void put(MemoryStream& s, const std::string& text) {
    EXPECT_EQ(s.write(text.data(), text.size()), text.size());
}

std::string take(MemoryStream& s, std::size_t count) {
    std::string out(count, '\0');
    // Cuts the buffer to the bytes really read, so a short read gives a shorter string and not one
    // padded with zeros.
    out.resize(s.read(out.data(), count));
    return out;
}

TEST(MemoryStream, StartsEmpty) {
    MemoryStream s;
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.position(), 0u);
    // The marker shows that a read from an empty stream leaves the caller's buffer alone.
    char c = 'x';
    EXPECT_EQ(s.read(&c, 1), 0u);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(s.write(&c, 0), 0u);
    EXPECT_EQ(s.size(), 0u);
}

TEST(MemoryStream, WriteGrowsAndMovesThePosition) {
    MemoryStream s;
    put(s, "abcdef");
    EXPECT_EQ(s.size(), 6u);
    EXPECT_EQ(s.position(), 6u);
    // The length is passed explicitly, so the check does not depend on a terminating zero after
    // the bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data()), s.size()), "abcdef");
}

TEST(MemoryStream, ReadFromThePositionAndShortAtTheEnd) {
    MemoryStream s;
    put(s, "abcdef");
    // From 2, three bytes move the position to 5. Asking for 10 then yields the one byte left, and
    // a further read yields nothing rather than failing.
    s.seek(2);
    EXPECT_EQ(take(s, 3), "cde");
    EXPECT_EQ(s.position(), 5u);
    EXPECT_EQ(take(s, 10), "f");
    EXPECT_EQ(s.position(), 6u);
    EXPECT_EQ(take(s, 1), "");
}

TEST(MemoryStream, SeekStopsAtTheSize) {
    MemoryStream s;
    put(s, "abc");
    s.seek(100);
    EXPECT_EQ(s.position(), 3u);
    s.seek(0);
    EXPECT_EQ(s.position(), 0u);
}

TEST(MemoryStream, WriteInsideOverwritesAndExtends) {
    MemoryStream s;
    put(s, "abcdef");
    s.seek(4);
    // Three bytes at 4 end at 7: X and Y replace e and f, and Z extends the size from 6 to 7.
    put(s, "XYZ");
    EXPECT_EQ(s.size(), 7u);
    s.seek(0);
    EXPECT_EQ(take(s, 7), "abcdXYZ");
    s.seek(1);
    // A write that ends inside the stream must leave the size at 7 and not cut it to the new
    // position.
    put(s, "1");
    EXPECT_EQ(s.size(), 7u);
    s.seek(0);
    EXPECT_EQ(take(s, 7), "a1cdXYZ");
}

TEST(MemoryStream, ShrinkingPullsThePositionBack) {
    MemoryStream s;
    put(s, "abcdef");
    s.setSize(3);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.position(), 3u);
    s.seek(1);
    s.setSize(5);
    EXPECT_EQ(s.size(), 5u);
    EXPECT_EQ(s.position(), 1u) << "growing leaves the position";
    // Reads bytes 1 and 2, which survived the shrink to 3. The bytes that growing added at 3 and 4
    // are not checked.
    EXPECT_EQ(take(s, 2), "bc");
}

TEST(MemoryStream, EmptyingKeepsTheStorage) {
    MemoryStream s;
    const std::string block(4096, 'q');
    put(s, block);
    // Taken after the first write, so it points at storage already large enough for the 4096
    // bytes.
    const std::uint8_t* storage = s.data();
    s.setSize(0);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.position(), 0u);
    EXPECT_EQ(s.data(), storage);
    put(s, std::string(4096, 'r'));
    EXPECT_EQ(s.data(), storage) << "refilling to the old size reuses the storage";
    s.seek(4095);
    // The last byte is r and not the old q, so the refill reached the end of the reused storage.
    EXPECT_EQ(take(s, 1), "r");
}

}  // namespace
}  // namespace kavo
