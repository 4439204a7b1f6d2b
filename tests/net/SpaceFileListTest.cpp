// The stored cloud file list: the 27-byte empty list, round trips, the checksum over every byte, short and
// truncated lists, and the status overrides.
#include "net/SpaceFileList.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <xxhash.h>

namespace Velkor {
namespace {

// Entries picked for their edges: an empty name and text, a hash and an info32 with all bits set,
// text beyond ASCII, and the status 200, which survives a single byte only if that byte is read as
// unsigned. The first hash has a different value in each byte, so a wrong byte order shows.
std::vector<SpaceFile> SampleEntries()
{
    return {{"cells.cat", 0x0102030405060708ull, 7, 0x1122334455667788ull, "catalogue", 0},
            {"", 1, 2, 3, "", 1},
            {"route.lst", ~0ull, 0xFFFFFFFFu, 0, "路线", 3},
            {"odd.bin", 5, 6, 7, "x", 200}};
}

// Appends the checksum of the bytes, as the format ends.
void Seal(std::vector<uint8_t>& bytes)
{
    // Covers what the vector holds at this moment, so Seal has to be the last step in building a
    // list. The sum goes in low byte first: 0x11223344 is appended as 44 33 22 11.
    const uint32_t sum = XXH32(bytes.data(), bytes.size(), 0);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(sum >> shift));
    }
}

TEST(SpaceFileList, AnEmptyListTakesTwentySevenBytesAndReadsBack)
{
    std::vector<uint8_t> bytes;
    WriteFileList({}, nullptr, {}, bytes);
    // Count, flag, value 1, text length and value 2 are 23 zero bytes, then their XXH32 (seed 0).
    std::vector<uint8_t> expected(23, 0);
    Seal(expected);
    EXPECT_EQ(bytes.size(), 27u);
    EXPECT_EQ(bytes, expected);

    // Both outputs start with old contents, to show that a successful read replaces them and does
    // not add to them.
    std::vector<SpaceFile> entries{{"stale", 0, 0, 0, "", 0}};
    SpaceListValues values{true, 1, "t", 2};
    EXPECT_TRUE(ReadFileList(bytes.data(), bytes.size(), entries, values));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(values, SpaceListValues{});
}

TEST(SpaceFileList, EntriesAndListValuesRoundTripByteForByte)
{
    const std::vector<SpaceFile> entries = SampleEntries();
    const SpaceListValues values{true, 0xDEADBEEFull, "list text", 42};
    std::vector<uint8_t> bytes;
    WriteFileList(entries, nullptr, values, bytes);

    // The first entry as laid out: name length and bytes, hash, info32, info64, infoText, status.
    const std::vector<uint8_t> firstEntry = {9,    0,    'c',  'e',  'l',  'l',  's',  '.',  'c',  'a', 't',
                                             0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 7,    0,   0,
                                             0,    0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 9,   0,
                                             'c',  'a',  't',  'a',  'l',  'o',  'g',  'u',  'e',  0};
    ASSERT_GE(bytes.size(), 4 + firstEntry.size());
    // The count comes first, in four bytes with the low byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{4, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(firstEntry.size())),
              firstEntry);

    std::vector<SpaceFile> read;
    SpaceListValues readValues;
    // Starts as an error, so that None below proves the call writes it on success too.
    FileListError error = FileListError::TooShort;
    ASSERT_TRUE(ReadFileList(bytes.data(), bytes.size(), read, readValues, &error));
    EXPECT_EQ(error, FileListError::None);
    EXPECT_EQ(read, entries);  // the empty name and the status 200 included
    EXPECT_EQ(readValues, values);
}

TEST(SpaceFileList, ChangingAnyByteBeforeTheChecksumIsRefused)
{
    std::vector<uint8_t> bytes;
    WriteFileList(SampleEntries(), nullptr, {false, 1, "x", 2}, bytes);
    // The loop also runs over the last four bytes: a bit flipped in the checksum itself leaves the
    // body intact but no longer matching.
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<uint8_t> damaged = bytes;
        damaged[i] ^= 0x01;
        std::vector<SpaceFile> read;
        SpaceListValues values;
        FileListError error = FileListError::None;
        EXPECT_FALSE(ReadFileList(damaged.data(), damaged.size(), read, values, &error)) << i;
        // This holds for damage to the count or to a length as well, so the checksum has to be
        // compared before the fields are read; otherwise some positions would end as Truncated.
        EXPECT_EQ(error, FileListError::ChecksumMismatch) << i;
        EXPECT_TRUE(read.empty());
    }
}

TEST(SpaceFileList, ShortAndTruncatedListsAreRefusedWithEverythingCleared)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        FileListError error;
    };
    // The sealed lists below carry a correct checksum, so their errors come from the layout and
    // not from a mismatch. This body of 3 bytes is shorter than the 4 bytes of the count.
    std::vector<uint8_t> threeBody = {1, 2, 3};
    Seal(threeBody);
    // The two zero bytes after the count read as the length of an empty name, and then the data
    // runs out.
    std::vector<uint8_t> countTooLarge = {2, 0, 0, 0, 0, 0};  // two entries announced, none present
    Seal(countTooLarge);
    std::vector<uint8_t> valuesMissing = {0, 0, 0, 0, 1};  // the flag, then nothing
    Seal(valuesMissing);
    std::vector<uint8_t> entryCut;
    WriteFileList({{"name", 1, 2, 3, "text", 1}}, nullptr, {}, entryCut);
    // 18 bytes remain: the count (4), the name length (2), the letters of the name (4) and the 8
    // after them. The cut also takes off the old checksum, so the shortened body is sealed anew.
    entryCut.resize(4 + 2 + 4 + 8);  // inside the entry's hash
    Seal(entryCut);
    const std::vector<Case> cases = {
        {"three bytes", {1, 2, 3}, FileListError::TooShort},
        {"nothing", {}, FileListError::TooShort},
        {"checksum matches a 3-byte body", threeBody, FileListError::TooShort},
        {"count beyond the entries", countTooLarge, FileListError::Truncated},
        {"list values missing", valuesMissing, FileListError::Truncated},
        {"entry cut short", entryCut, FileListError::Truncated},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A refused read has to empty both outputs, so that a caller cannot take old entries for
        // the list it asked for.
        std::vector<SpaceFile> read{{"stale", 0, 0, 0, "", 0}};
        SpaceListValues values{true, 1, "t", 2};
        FileListError error = FileListError::None;
        // The case without bytes passes a null pointer and size 0, which must be refused before
        // anything is read through the pointer.
        EXPECT_FALSE(
            ReadFileList(test.bytes.empty() ? nullptr : test.bytes.data(), test.bytes.size(), read, values, &error));
        EXPECT_EQ(error, test.error);
        EXPECT_TRUE(read.empty());
        EXPECT_EQ(values, SpaceListValues{});
    }

    // Bytes between the last list value and the checksum are ignored.
    std::vector<uint8_t> padded(23, 0);
    // The extra byte is added before sealing, so the checksum covers 24 bytes; added afterwards,
    // it would shift the checksum and cause a mismatch.
    padded.push_back(0xAB);
    Seal(padded);
    std::vector<SpaceFile> read;
    SpaceListValues values;
    EXPECT_TRUE(ReadFileList(padded.data(), padded.size(), read, values));
}

TEST(SpaceFileList, AnOverrideChangesOnlyTheWrittenStatusByte)
{
    const std::vector<SpaceFile> entries = {{"cells.cat", 1, 2, 3, "", 0}, {"other.znc", 4, 5, 6, "", 0}};
    // Overrides are looked up by the form of the name that SpaceFileKey returns, so an entry made
    // with the name as listed would not be found under CELLS.CAT.
    const SpaceStatusOverrides overrides = {{SpaceFileKey("cells.cat"), 1}};
    EXPECT_EQ(SpaceFileKey("cells.cat"), "CELLS.CAT");
    std::vector<uint8_t> bytes;
    WriteFileList(entries, &overrides, {}, bytes);
    EXPECT_EQ(entries[0].status, 0);

    std::vector<SpaceFile> read;
    SpaceListValues values;
    ASSERT_TRUE(ReadFileList(bytes.data(), bytes.size(), read, values));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].status, 1);
    EXPECT_EQ(read[1].status, 0);
}

}  // namespace
}  // namespace Velkor
