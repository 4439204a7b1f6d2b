// Damaged cells: cut at every length, bytes overwritten in the header, descriptors, index and records. Each read
// either gives what the intact cell gives or fails; nothing reads past the end (the sanitizers watch).
#include <gtest/gtest.h>

#include "tests/chart/CellDigest.h"
#include "tests/chart/ZncSamples.h"

namespace Velkor {
namespace {

using namespace TestSupport;

FeatureTables SampleTables()
{
    FeatureTables tables;
    tables.HiddenPoints = {{7, 1, 2}};
    tables.HiddenPointPositions[{9, 0, 0}] = MakePositionList({{1, 2}});
    tables.HiddenLines = {{10, 0, 1}};
    tables.HiddenAreas = {{12, 5, 5}};
    return tables;
}

bool IsCount(const std::string& name)
{
    return name.size() > 8 && name.compare(name.size() - 8, 8, " entries") == 0;
}

// Every successful read of the damaged cell gave what the intact cell gave.
void ExpectSameOrFailed(const CellDigest& intact, const CellDigest& damaged, const std::string& what)
{
    for (const auto& [name, value] : damaged.reads) {
        auto found = intact.reads.find(name);
        ASSERT_NE(found, intact.reads.end()) << what << ": " << name;
        if (IsCount(name)) {
            EXPECT_LE(std::stoi(value), std::stoi(found->second)) << what << ": " << name;
        } else {
            EXPECT_EQ(value, found->second) << what << ": " << name;
        }
    }
}

TEST(ZNCDamage, TruncationAtEveryLength)
{
    const FeatureTables tables = SampleTables();
    for (ZncIndex index : {ZncIndex::Tree, ZncIndex::Flat}) {
        ZncLayout layout;
        const std::vector<uint8_t> bytes = WriteZncCell(MixedCell(index, index), &layout);
        const CellDigest intact = DigestCell(bytes, tables);
        ASSERT_TRUE(intact.opened);
        ASSERT_EQ(intact.failures, 0);
        ASSERT_GT(intact.reads.size(), 100u);
        const size_t descriptorsEnd = 120 + 40 * kMixedGroupCount;
        for (size_t length = 0; length < bytes.size(); ++length) {
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            const CellDigest damaged = DigestCell(cut, tables);
            if (length < descriptorsEnd) {
                EXPECT_FALSE(damaged.opened) << length;
                EXPECT_EQ(damaged.openError, CellOpenError::Truncated) << length;
                continue;
            }
            ASSERT_TRUE(damaged.opened) << length;
            ExpectSameOrFailed(intact, damaged, "cut at " + std::to_string(length));
            // Everything before the portrayal block is read by someone: a cut there fails some read.
            if (length < static_cast<size_t>(layout.portrayalOffset)) {
                EXPECT_GT(damaged.failures + (damaged.reads.size() < intact.reads.size() ? 1 : 0), 0) << length;
            }
        }
    }
}

TEST(ZNCDamage, CheckedHeaderBytesAndEveryDescriptorByteFailTheOpen)
{
    const FeatureTables tables = SampleTables();
    const std::vector<uint8_t> bytes = WriteZncCell(MixedCell());
    std::vector<size_t> checked = {0, 1, 2, 108, 109, 110, 111};
    for (size_t at = 120; at < 120 + 40 * kMixedGroupCount; ++at) {
        checked.push_back(at);
    }
    for (size_t at : checked) {
        // The magic, then the stored CRC and the descriptors it covers.
        const CellOpenError reason = at < 3 ? CellOpenError::BadMagic : CellOpenError::CrcMismatch;
        for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
            std::vector<uint8_t> damaged = bytes;
            damaged[at] ^= mask;
            const CellDigest digest = DigestCell(damaged, tables);
            EXPECT_FALSE(digest.opened) << at << " ^ " << int(mask);
            EXPECT_EQ(digest.openError, reason) << at << " ^ " << int(mask);
        }
    }
    // The descriptor count: more than there are, or fewer (the CRC then covers too little), or more than the file
    // can hold.
    const struct {
        int32_t count;
        CellOpenError reason;
    } counts[] = {{kMixedGroupCount + 1, CellOpenError::CrcMismatch},
                  {kMixedGroupCount - 1, CellOpenError::CrcMismatch},
                  {1 << 30, CellOpenError::Truncated}};
    for (const auto& c : counts) {
        std::vector<uint8_t> damaged = bytes;
        PutInt32(damaged, 92, c.count);
        const CellDigest digest = DigestCell(damaged, tables);
        EXPECT_FALSE(digest.opened) << c.count;
        EXPECT_EQ(digest.openError, c.reason) << c.count;
    }
    std::vector<uint8_t> damaged = bytes;
    PutInt32(damaged, 56, 0);
    EXPECT_FALSE(DigestCell(damaged, tables).opened);
    EXPECT_EQ(DigestCell(damaged, tables).openError, CellOpenError::ZeroDivisor);
    damaged = bytes;
    damaged[107] = 0x40;
    EXPECT_FALSE(DigestCell(damaged, tables).opened);
    EXPECT_EQ(DigestCell(damaged, tables).openError, CellOpenError::Enciphered);
}

TEST(ZNCDamage, OverwrittenIndexRecordAndGeometryBytesNeverCrash)
{
    const FeatureTables tables = SampleTables();
    // Tree indexes: a flat index is the same entry blocks without the nodes.
    {
        const std::vector<uint8_t> bytes = WriteZncCell(MixedCell());
        // Every byte after the descriptors (edges, records, geometry, entry blocks, index nodes, reference and
        // portrayal blocks) and the header bytes that are not checked.
        for (size_t at = 3; at < bytes.size(); ++at) {
            if (at >= 108 && at < 120 + 40 * kMixedGroupCount) {
                continue;
            }
            for (const uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
                if (bytes[at] == value) {
                    continue;
                }
                std::vector<uint8_t> damaged = bytes;
                damaged[at] = value;
                const CellDigest digest = DigestCell(damaged, tables);
                if (at == 56 || at == 57 || at == 58 || at == 59) {
                    // The sounding divisor: 0 fails, anything else opens.
                    EXPECT_EQ(digest.opened, GetInt32(damaged, 56) != 0);
                } else if (at == 107) {
                    EXPECT_FALSE(digest.opened);
                } else if (at >= 92 && at < 96) {
                    EXPECT_FALSE(digest.opened) << at;
                } else {
                    EXPECT_TRUE(digest.opened) << at;
                }
            }
        }
    }
}

}  // namespace
}  // namespace Velkor
