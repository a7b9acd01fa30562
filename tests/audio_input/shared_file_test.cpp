/*
 * Tests SharedFile, a file handle whose copies share one open file and one read position. A read
 * through one copy moves the position every other copy sees. Seeks report the new position or -1
 * when they refuse a target, and closing any copy closes the file for all of them.
 */
#include <gtest/gtest.h>

#include "AudioFileBuilder.h"
#include "audio_input/SharedFile.h"

namespace {

using namespace morvane::test;

class SharedFileTest : public ::testing::Test {
protected:
    TempDir dir_;
    // The file holds the bytes 0 to 9, so every byte's value equals its offset and a read's
    // content shows where it began.
    std::string path_ = dir_.write("shared_file_ten_bytes.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
};

TEST_F(SharedFileTest, CopiesReadOnFromOneSharedPosition) {
    SharedFile file(path_);
    ASSERT_TRUE(file.isOpen());
    SharedFile copy = file;
    char got[4] = {};
    ASSERT_EQ(file.read(got, 3), 3);
    EXPECT_EQ(copy.position(), std::streampos(3));
    ASSERT_EQ(copy.read(got, 4), 4);
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[3], 6);
    // From position 7 only 3 bytes remain, so read returns the count it delivered: 3 here, then 0
    // once the file is exhausted.
    EXPECT_EQ(file.read(got, 4), 3) << "the file ends first";
    EXPECT_EQ(file.read(got, 4), 0);
    EXPECT_EQ(file.position(), std::streampos(10));
}

TEST_F(SharedFileTest, SeeksFromEachOriginAndRefusesNegativeOrOverflowingTargets) {
    SharedFile file(path_);
    EXPECT_EQ(file.seek(4, std::ios_base::beg), std::streampos(4));
    EXPECT_EQ(file.seek(2, std::ios_base::cur), std::streampos(6));
    EXPECT_EQ(file.seek(-3, std::ios_base::end), std::streampos(7));
    // From 6, a seek of -8 would land at -2; it is refused with -1, as is -1 from the start.
    EXPECT_EQ(file.seek(-8, std::ios_base::cur), std::streampos(-1));
    EXPECT_EQ(file.seek(-1, std::ios_base::beg), std::streampos(-1));
    ASSERT_EQ(file.seek(1, std::ios_base::cur), std::streampos(8));
    // Adding INT64_MAX to 8 overflows, so the seek is refused. A target past the end, such as 100,
    // is accepted, but reading there yields nothing.
    EXPECT_EQ(file.seek(INT64_MAX, std::ios_base::cur), std::streampos(-1));
    EXPECT_EQ(file.position(), std::streampos(8)) << "a refused seek leaves the position";
    EXPECT_EQ(file.seek(100, std::ios_base::beg), std::streampos(100));
    char c;
    EXPECT_EQ(file.read(&c, 1), 0) << "past the end there is nothing to read";
}

TEST_F(SharedFileTest, CloseThroughOneCopyClosesEveryCopy) {
    SharedFile file(path_);
    SharedFile copy = file;
    copy.close();
    EXPECT_FALSE(file.isOpen());
    char c;
    EXPECT_EQ(file.read(&c, 1), 0);
    // Once closed, read returns 0 while seek and position both report -1.
    EXPECT_EQ(file.seek(0, std::ios_base::beg), std::streampos(-1));
    EXPECT_EQ(file.position(), std::streampos(-1));
}

TEST_F(SharedFileTest, MissingFileAndEmptyPathAreNotOpen) {
    EXPECT_FALSE(SharedFile((dir_.path() / "missing.bin").string()).isOpen());
    EXPECT_FALSE(SharedFile(std::string()).isOpen());
    EXPECT_FALSE(SharedFile().isOpen());
}

}  // namespace
