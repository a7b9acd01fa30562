/*
 * Checks how SourceStreamBuffer splits reads between its own buffer and the underlying source.
 * MemorySource records the size of every read it serves, and each test compares that list. The
 * cases show a 4096-byte buffer. Smaller reads are served from one buffered fill. Larger reads
 * first drain what is buffered, then go straight to the source when at least a buffer's worth
 * remains. A seek drops the buffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MemorySource.h"
#include "audio_input/SourceStreamBuffer.h"

namespace {

using namespace morvane::test;
using Reads = std::vector<std::streamsize>;

// Byte i is i*13 + i/256, taken modulo 256; the i/256 term shifts the pattern every 256 bytes, so
// a read taken from the wrong offset shows up in the comparison.
std::vector<std::uint8_t> countingBytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = std::uint8_t(i * 13 + i / 256);
    return bytes;
}

struct Fixture {
    std::vector<std::uint8_t> bytes = countingBytes(20000);
    MemorySource source{mono16(10000), bytes};
    SourceStreamBuffer<MemorySource> buffer{source};

    // Reads n bytes through the stream buffer and checks they are the bytes at
    // `from`; returns the count delivered.
    std::streamsize take(std::streamsize n, std::size_t from) {
        // The output is prefilled with 0x5A, and only the first got bytes are compared with the
        // source bytes starting at from.
        std::vector<char> out(std::size_t(n), char(0x5A));
        const std::streamsize got = buffer.sgetn(out.data(), n);
        for (std::streamsize i = 0; i < got; ++i)
            if (std::uint8_t(out[std::size_t(i)]) != bytes[from + std::size_t(i)]) {
                ADD_FAILURE() << "byte " << i << " of a read at " << from;
                break;
            }
        return got;
    }
};

TEST(SourceStreamBuffer, ReadAsLargeAsTheBufferGoesStraightToTheSource) {
    Fixture f;
    ASSERT_EQ(f.take(4096, 0), 4096);
    ASSERT_EQ(f.take(6144, 4096), 6144);
    EXPECT_EQ(f.source.state().reads, (Reads{4096, 6144}));
}

TEST(SourceStreamBuffer, SmallReadsShareOneBufferedSourceRead) {
    Fixture f;
    ASSERT_EQ(f.take(2048, 0), 2048);
    ASSERT_EQ(f.take(2048, 2048), 2048);
    EXPECT_EQ(f.source.state().reads, (Reads{4096}));
}

TEST(SourceStreamBuffer, LargeReadFirstServesWhatIsBuffered) {
    Fixture f;
    ASSERT_EQ(f.take(100, 0), 100);
    ASSERT_EQ(f.take(9000, 100), 9000);  // 3996 buffered, the rest straight from the source
    ASSERT_EQ(f.take(10, 9100), 10);
    EXPECT_EQ(f.source.state().reads, (Reads{4096, 5004, 4096}));
}

// After 100 bytes the buffer holds 3996. What is left after draining it decides the path: 9000 -
// 3996 = 5004 is at least 4096, so one direct read follows and the next 10 bytes need a refill.
// Here 8000 - 3996 = 4004 is smaller, so a 4096-byte refill serves it and leaves 92 bytes for the
// 10-byte read.
TEST(SourceStreamBuffer, LargeReadWhoseRestIsSmallTakesTheRestThroughTheBuffer) {
    Fixture f;
    ASSERT_EQ(f.take(100, 0), 100);
    ASSERT_EQ(f.take(8000, 100), 8000);  // 3996 buffered, 4004 through a refill
    ASSERT_EQ(f.take(10, 8100), 10);
    EXPECT_EQ(f.source.state().reads, (Reads{4096, 4096}));
}

TEST(SourceStreamBuffer, LargeReadAtTheEndDeliversWhatIsLeft) {
    Fixture f;
    // At 15000 only 5000 bytes remain, so the 8192-byte read returns 5000 and the next one returns
    // 0.
    ASSERT_EQ(f.buffer.pubseekpos(15000, std::ios_base::in), std::streampos(15000));
    EXPECT_EQ(f.take(8192, 15000), 5000);
    EXPECT_EQ(f.take(8192, 20000), 0);
}

// The first read leaves 4086 unread bytes from offset 10. The seek must drop them so that the
// 4096-byte read at 12000 goes straight to the source.
TEST(SourceStreamBuffer, SeekDropsTheBufferBeforeADirectRead) {
    Fixture f;
    ASSERT_EQ(f.take(10, 0), 10);
    ASSERT_EQ(f.buffer.pubseekpos(12000, std::ios_base::in), std::streampos(12000));
    ASSERT_EQ(f.take(4096, 12000), 4096);
    EXPECT_EQ(f.source.state().reads, (Reads{4096, 4096}));
}

}  // namespace
