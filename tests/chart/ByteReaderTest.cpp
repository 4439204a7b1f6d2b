#include "chart/ByteReader.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

TEST(MemReader, ShortReadsAtTheEnd)
{
    const char block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MemReader reader(block, sizeof(block));
    char buffer[4];
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.Read(buffer, 4), 4);
    EXPECT_EQ(reader.Read(buffer, 4), 4);
    EXPECT_EQ(reader.Read(buffer, 4), 2);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[1], 9);
    EXPECT_EQ(reader.Read(buffer, 4), 0);
}

TEST(MemReader, RejectsBadArguments)
{
    const char block[4] = {1, 2, 3, 4};
    MemReader reader(block, sizeof(block));
    char buffer[4];
    EXPECT_EQ(reader.Read(buffer, 0), 0);
    EXPECT_EQ(reader.Read(buffer, -5), 0);
    EXPECT_EQ(reader.Read(nullptr, 4), 0);
    EXPECT_EQ(reader.Position(), 0);
    EXPECT_FALSE(reader.Open(HELMWARD_SOURCE_DIR "/CMakeLists.txt"));

    MemReader empty(block, 0);
    EXPECT_FALSE(empty.IsOpen());
    EXPECT_EQ(empty.Read(buffer, 4), 0);
    MemReader null(nullptr, 10);
    EXPECT_FALSE(null.IsOpen());
    EXPECT_EQ(null.Read(buffer, 4), 0);
}

TEST(ReadValue, LittleEndianAndShort)
{
    const unsigned char block[6] = {0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB};
    MemReader reader(block, sizeof(block));
    int32_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    EXPECT_TRUE(ReadValue(reader, a));
    EXPECT_EQ(a, 0x12345678);
    EXPECT_TRUE(ReadValue(reader, b));
    EXPECT_EQ(b, 0xABCD);
    EXPECT_FALSE(ReadValue(reader, c));
    EXPECT_EQ(c, 0u);

    // Floating point and 64-bit values decode from the little-endian bytes too.
    const unsigned char more[12] = {0, 0, 0, 0, 0, 0, 0x04, 0xC0, 0xFE, 0xFF, 0xFF, 0xFF};
    MemReader second(more, sizeof(more));
    double real = 0;
    int32_t negative = 0;
    EXPECT_TRUE(ReadValue(second, real));
    EXPECT_EQ(real, -2.5);
    EXPECT_TRUE(ReadValue(second, negative));
    EXPECT_EQ(negative, -2);
}

TEST(FileReader, OpensReadsAndCloses)
{
    TestSupport::TempDir dir;
    std::string first = dir.WriteFile("first.bin", "0123456789");
    std::string second = dir.WriteFile("second.bin", "abc");

    FileReader reader;
    EXPECT_FALSE(reader.Open(dir.Join("missing.bin")));
    EXPECT_FALSE(reader.IsOpen());
    char buffer[8];
    EXPECT_EQ(reader.Read(buffer, 8), 0);

    ASSERT_TRUE(reader.Open(first));
    EXPECT_EQ(reader.Read(buffer, 0), 0);
    EXPECT_EQ(reader.Read(buffer, -1), 0);
    EXPECT_EQ(reader.Read(buffer, 8), 8);
    EXPECT_EQ(reader.Read(buffer, 8), 2);
    EXPECT_EQ(reader.Read(buffer, 8), 0);

    // Opening another file closes the first.
    ASSERT_TRUE(reader.Open(second));
    EXPECT_EQ(reader.Read(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.Open(first, ""));
}

TEST(FileReader, NonAsciiPathAndBackslashes)
{
    TestSupport::TempDir dir;
    dir.WriteFile("\xE6\xB5\xB7\xE5\x9B\xBE/cell.znc", "ZNC");  // "海图/cell.znc"
    FileReader reader;
    ASSERT_TRUE(reader.Open(dir.Path() + "\xE6\xB5\xB7\xE5\x9B\xBE\\cell.znc"));
    char buffer[3];
    EXPECT_EQ(reader.Read(buffer, 3), 3);
}

TEST(FileReader, WritesThroughTheHandle)
{
    TestSupport::TempDir dir;
    std::string path = dir.Join("out.bin");
    {
        FileReader writer;
        ASSERT_TRUE(writer.Open(path, "wb"));
        ASSERT_NE(writer.Handle(), nullptr);
        EXPECT_EQ(std::fwrite("xyz", 1, 3, writer.Handle()), 3u);
    }
    EXPECT_EQ(TestSupport::ReadWholeFile(path), "xyz");
}

}  // namespace
}  // namespace Velkor
