// The ZNC writer's shared records, against the bytes the format lays out: the soundings of one sounding feature
// are entries that all name the one record.
#include <gtest/gtest.h>

#include "tests/support/writers/ZncWriter.h"

namespace Velkor::Writers {
namespace {

TEST(ZncWriterSharing, SoundingsOfOneFeatureShareItsRecord)
{
    ZncCell cell;
    ZncGroup group;
    group.objectClass = 129;
    group.geometry = 1;
    group.index = ZncIndex::Flat;
    ZncFeature first;
    first.x = 1;
    first.y = 2;
    first.depth = 30;
    first.entryFlags = 0x40;
    ZncFeature shared;
    shared.x = 3;
    shared.y = 4;
    shared.depth = 31;
    shared.entryFlags = 0x80;
    shared.sharedRecord = 0;
    shared.attributes = {{87, "not written"}};
    ZncFeature own;
    own.x = 5;
    own.y = 6;
    own.depth = 32;
    group.features = {first, shared, own};
    cell.groups = {group};

    ZncLayout layout;
    const std::vector<uint8_t> bytes = WriteZncCell(cell, &layout);
    // Header and one descriptor (160 bytes); two records of 18 bytes (size 14: 8 unread bytes and three zero
    // counts) at 160 and 178; the entry block of three 17-byte entries at 196; an empty portrayal block at 247.
    ASSERT_EQ(bytes.size(), 247u);
    const std::vector<uint8_t> record = {14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 160, bytes.begin() + 178), record);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 178, bytes.begin() + 196), record);
    const std::vector<uint8_t> entries = {
        1, 0, 0, 0, 2, 0, 0, 0, 30, 0, 0, 0, 0x40, 160, 0, 0, 0,  // the first sounding, its record at 160
        3, 0, 0, 0, 4, 0, 0, 0, 31, 0, 0, 0, 0x80, 160, 0, 0, 0,  // the second names the same record
        5, 0, 0, 0, 6, 0, 0, 0, 32, 0, 0, 0, 0x00, 178, 0, 0, 0,  // a record of its own
    };
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 196, bytes.end()), entries);
    ASSERT_EQ(layout.groups.at(0).features.size(), 3u);
    EXPECT_EQ(layout.groups[0].features[1].recordOffset, 160);
    // The descriptor points at the flat block of three entries.
    EXPECT_EQ(GetInt32(bytes, 120 + 32), 196);
    EXPECT_EQ(bytes[120 + 37], 3);
}

}  // namespace
}  // namespace Velkor::Writers
