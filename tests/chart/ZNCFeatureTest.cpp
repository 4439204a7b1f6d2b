/*
 * Holds the cell format to fixed byte positions from both sides: value blocks, geometry blocks,
 * records and whole cells are written and compared with literal bytes and offsets, then cells are
 * read back through ZNCFile. The reading tests take their input from the same writer, so a mistake
 * shared by writer and reader would go unseen if the writer tests did not pin its output. Offsets
 * that depend on the content come from ZncLayout, which WriteZncCell fills along with the bytes.
 * The record tests share a fixture with a fixed order of calls: Write, then damage to the bytes if
 * wanted, then Open, then ReadFeatureRecord.
 */
#include "chart/ZNCFeature.h"

#include <cstring>

#include <gtest/gtest.h>
#include <zlib.h>

#include "chart/ZNCFile.h"
#include "tests/chart/ZncSamples.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// Takes int so that numbers and characters such as 'A' can stand in one list. Each value keeps its
// low 8 bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

void AppendDoubleBytes(std::vector<uint8_t>& bytes, double value)
{
    uint8_t raw[8];
    std::memcpy(raw, &value, 8);  // the test machine is little-endian, as the format
    bytes.insert(bytes.end(), raw, raw + 8);
}

// ---- Value blocks against the byte tables

TEST(FeatureValueBlock, SerialisedFormsFollowTheTable)
{
    std::vector<uint8_t> bytes;
    FeatureValueByte byte(7);
    byte.Serialise(bytes);
    EXPECT_EQ(bytes, Bytes({1, 7}));
    // SerialisedSize includes the kind byte in front, here 1 + 1.
    EXPECT_EQ(byte.SerialisedSize(), 2);

    // Items of count 2: kind, count, two items of two doubles: 37 bytes.
    FeatureValueItems items({{1.5, 2.0}, {-3.0, 90.25}});
    EXPECT_EQ(items.SerialisedSize(), 37);
    bytes.clear();
    items.Serialise(bytes);
    // Kind 2, then the count 2 as a little-endian int32. The doubles follow without padding, the
    // first at byte 5.
    std::vector<uint8_t> expected = Bytes({2, 2, 0, 0, 0});
    for (double v : {1.5, 2.0, -3.0, 90.25}) {
        AppendDoubleBytes(expected, v);
    }
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 37u);

    FeatureValueDoubles doubles(0, {4.5, 3.25, 7.0});
    // Kind 1, flag 1, count 4 and three doubles of 8 bytes make 30.
    EXPECT_EQ(doubles.SerialisedSize(), 30);
    bytes.clear();
    doubles.Serialise(bytes);
    // Kind 3, flag 0, then the count 3. In this kind the flag stands between the kind and the
    // count.
    expected = Bytes({3, 0, 3, 0, 0, 0});
    for (double v : {4.5, 3.25, 7.0}) {
        AppendDoubleBytes(expected, v);
    }
    EXPECT_EQ(bytes, expected);

    // Count 3: groups 0 and 2 in the low halves of bytes 0 and 1, group 1 in the high half of byte 0. Groups 1
    // (bit 0), 3 (bits 0 and 1) and 2 (bit 1) announce four doubles.
    FeatureValuePacked packed({0x1, 0x3, 0x2}, {10.0, 11.0, 12.0, 13.0});
    EXPECT_EQ(packed.ValueCount(), 4);
    // Four doubles, then 5 bytes for kind and count, then 2 bytes for three groups: two groups
    // share a byte and an odd one takes a byte of its own, so the size is 39.
    EXPECT_EQ(packed.SerialisedSize(), 8 * 4 + 5 + 2);
    bytes.clear();
    packed.Serialise(bytes);
    // Group 1 is 3 and group 0 is 1, which gives 0x31. Group 2 sits alone in 0x02 and leaves the
    // high half 0.
    expected = Bytes({4, 3, 0, 0, 0, 0x31, 0x02});
    for (double v : {10.0, 11.0, 12.0, 13.0}) {
        AppendDoubleBytes(expected, v);
    }
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(packed.Group(0), 0x1);
    EXPECT_EQ(packed.Group(1), 0x3);
    EXPECT_EQ(packed.Group(2), 0x2);
    // Bits 2 and 3 announce nothing.
    EXPECT_EQ(FeatureValuePacked({0xC, 0x4}, {}).ValueCount(), 0);
}

TEST(FeatureValueBlock, ParseReadsBackWhatSerialiseWrote)
{
    std::vector<std::unique_ptr<FeatureValueBlock>> blocks;
    blocks.push_back(std::make_unique<FeatureValueByte>(200));
    // A block with count 0 is valid: it is the kind and the count with nothing after them.
    blocks.push_back(std::make_unique<FeatureValueItems>());
    blocks.push_back(std::make_unique<FeatureValueItems>(std::vector<std::pair<double, double>>{{1, 2}, {3, 4}}));
    blocks.push_back(std::make_unique<FeatureValueDoubles>(1, std::vector<double>{0.5}));
    // The groups announce 2, 0, 1, 1 and 2 doubles, which is why six values are given. In 0xF just
    // the two low bits count.
    blocks.push_back(std::make_unique<FeatureValuePacked>(std::vector<uint8_t>{3, 0, 1, 2, 0xF},
                                                          std::vector<double>{1, 2, 3, 4, 5, 6}));
    for (const auto& block : blocks) {
        std::vector<uint8_t> bytes;
        block->Serialise(bytes);
        ASSERT_EQ(static_cast<int32_t>(bytes.size()), block->SerialisedSize());
        size_t used = 0;
        // Parse takes the kind apart from the data, so the pointer starts after the kind byte and
        // the bytes reported as used do not include it.
        auto parsed = FeatureValueBlock::Parse(bytes[0], bytes.data() + 1, bytes.size() - 1, used);
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(used, bytes.size() - 1);
        std::vector<uint8_t> again;
        // Writing the parsed block again lets one comparison serve all kinds, without a cast to
        // each class.
        parsed->Serialise(again);
        EXPECT_EQ(again, bytes);
        // One byte short is not a block.
        EXPECT_EQ(FeatureValueBlock::Parse(bytes[0], bytes.data() + 1, bytes.size() - 2, used), nullptr);
    }
    size_t used = 0;
    // Read as an int32 this is the count -1. It must be refused before it is used as a size.
    const uint8_t negative[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // In kinds 2 and 4 the count comes directly after the kind byte, so these bytes are the count.
    // Kind 5 is refused because there is no such kind.
    EXPECT_EQ(FeatureValueBlock::Parse(2, negative, sizeof(negative), used), nullptr);
    EXPECT_EQ(FeatureValueBlock::Parse(4, negative, sizeof(negative), used), nullptr);
    EXPECT_EQ(FeatureValueBlock::Parse(5, negative, sizeof(negative), used), nullptr);
}

// ---- The writer's bytes against the byte tables

TEST(ZncWriter, HeaderDescriptorsAndCrcSitWhereTheTablesSay)
{
    // The writer's CRC is its own; zlib's is the reference.
    const char* check = "123456789";
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits.
    EXPECT_EQ(ZncCrc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);

    ZncCell source;
    source.version = 9;
    source.dateStamp = 20230405;
    source.soundingDivisor = 100;
    source.extent = {1.0, 2.0, 3.0, 4.0};
    ZncGroup group;
    group.objectClass = 129;
    group.geometry = 1;
    group.primaryRecord = 3;
    group.alternateRecord = 4;
    group.scale = 22000;
    group.index = ZncIndex::Flat;
    ZncFeature sounding;
    sounding.x = 500;
    // A negative coordinate, so that a reader or writer that loses the sign is noticed.
    sounding.y = -600;
    sounding.depth = 123;
    sounding.entryFlags = 0x80;
    // The two soundings are the same, so their entries can differ in the record offset alone.
    group.features = {sounding, sounding};
    source.groups.push_back(group);
    source.portrayalBlock = {9, 9};
    ZncLayout layout;
    const std::vector<uint8_t> b = WriteZncCell(source, &layout);

    EXPECT_EQ(std::memcmp(b.data(), "ZNC", 3), 0);
    EXPECT_EQ(b[3], 9);
    EXPECT_EQ(GetInt32(b, 4), 20230405);
    // The field at 8 is the offset of the portrayal block, which ends the file. Its two bytes make
    // the offset the file size less 2, and the field at 12 is its length.
    EXPECT_EQ(GetInt32(b, 8), static_cast<int32_t>(b.size()) - 2);
    EXPECT_EQ(GetInt32(b, 12), 2);
    EXPECT_EQ(GetInt32(b, 56), 100);
    double extent[4];
    // Copied rather than read through a pointer, because byte 60 is not aligned for a double.
    std::memcpy(extent, b.data() + 60, sizeof(extent));
    EXPECT_EQ(extent[0], 1.0);
    EXPECT_EQ(extent[3], 4.0);
    EXPECT_EQ(GetInt32(b, 92), 1);
    EXPECT_EQ(b[107], 0);
    // The CRC covers the descriptors, here one of 40 bytes, and not the header in front of them.
    // The cast is needed because GetInt32 gives a signed value.
    EXPECT_EQ(static_cast<uint32_t>(GetInt32(b, 108)), crc32(0L, b.data() + 120, 40));
    // The one descriptor, 40 bytes from byte 120.
    EXPECT_EQ(layout.groups[0].descriptorOffset, 120);
    EXPECT_EQ(GetInt32(b, 120), 129);
    EXPECT_EQ(GetInt32(b, 124), 3);
    EXPECT_EQ(GetInt32(b, 128), 4);
    EXPECT_EQ(GetInt32(b, 132), 22000);
    EXPECT_EQ(GetInt32(b, 136), 499);  // the box, widened by the writer's default margin of 1
    EXPECT_EQ(GetInt32(b, 140), -601);
    EXPECT_EQ(GetInt32(b, 144), 501);
    EXPECT_EQ(GetInt32(b, 148), -599);
    // Without an index tree this field leads straight to the entries. With a tree it leads to the
    // root node, as the next test shows.
    const int32_t block = GetInt32(b, 152);
    EXPECT_EQ(b[156], 0);  // no index tree
    EXPECT_EQ(b[157], 2);  // two entries
    EXPECT_EQ(b[158], 1);  // points
    // Sounding entries of 17 bytes: x, y, depth, flags, record offset.
    EXPECT_EQ(GetInt32(b, static_cast<size_t>(block)), 500);
    EXPECT_EQ(GetInt32(b, static_cast<size_t>(block) + 4), -600);
    EXPECT_EQ(GetInt32(b, static_cast<size_t>(block) + 8), 123);
    EXPECT_EQ(b[static_cast<size_t>(block) + 12], 0x80);
    // The flags take a single byte, so the record offset starts at 13 and is not aligned.
    EXPECT_EQ(GetInt32(b, static_cast<size_t>(block) + 13), layout.groups[0].features[0].recordOffset);
    // The second entry begins 17 bytes on, and its record offset is again 13 bytes into it.
    EXPECT_EQ(GetInt32(b, static_cast<size_t>(block) + 17 + 13), layout.groups[0].features[1].recordOffset);
}

TEST(ZncWriter, KeptHeaderFieldsEntriesIndexNodesAndReferenceBlockSitWhereTheTablesSay)
{
    ZncCell source;
    source.dateStamp = 20200101;
    // The bytes of the kept fields all differ, so a field that is shifted by a byte or stored in
    // the wrong byte order cannot pass.
    source.header52 = 0x01020304;
    source.header96 = 0x05060708;
    source.header100 = 0x090A0B0C;
    source.header106 = 0x6A;
    source.header116 = 0x74;
    source.edges = {{{{10, 20}, {30, 40}}}, {{{50, 60}, {70, 80}, {90, 100}}}};
    // Three lights, one entry per block, two children per node: two last-level nodes under an inner root.
    ZncGroup points;
    points.objectClass = 75;
    points.geometry = 1;
    points.index = ZncIndex::Tree;
    points.entriesPerBlock = 1;
    points.fanOut = 2;
    // With no margin the boxes below are the exact extents of the points.
    points.boxMargin = 0;
    for (int i = 0; i < 3; ++i) {
        ZncFeature f;
        f.x = 1000 + i;
        // While x rises, y falls, so the smallest x and the smallest y belong to different lights
        // and a mixed-up box is noticed.
        f.y = -2000 - i;
        f.entryFlags = static_cast<uint8_t>(0x10 + i);
        points.features.push_back(f);
    }
    ZncGroup lines;
    lines.objectClass = 30;
    lines.geometry = 2;
    lines.index = ZncIndex::Flat;
    ZncFeature first;
    first.edges = {{0, 0}};
    ZncFeature second;
    // Names edge 1 before edge 0, so the order of the references differs from the order of the
    // edges in the file.
    second.edges = {{1, 0}, {0, 0x20}};
    lines.features = {first, second};
    source.groups = {points, lines};
    // The first number picks one of the four tables A to D, the next three are the key, and the
    // last two name the group and the feature the entry points to.
    source.references = {{0, -2, 0xABCD, 3, 0, 1}, {2, 5, 6, 7, 1, 1}};
    ZncLayout layout;
    const std::vector<uint8_t> b = WriteZncCell(source, &layout);

    // Header fields kept without meaning, and the reference-block offset.
    EXPECT_EQ(GetInt32(b, 52), 0x01020304);
    EXPECT_EQ(GetInt32(b, 96), 0x05060708);
    EXPECT_EQ(GetInt32(b, 100), 0x090A0B0C);
    EXPECT_EQ(b[106], 0x6A);
    EXPECT_EQ(GetInt32(b, 112), layout.referenceBlockOffset);
    EXPECT_EQ(b[116], 0x74);

    // The root: kind 1, then two 21-byte children (box, offset, count) naming the last-level nodes.
    EXPECT_EQ(b[156], 1);  // the descriptor's index flag
    EXPECT_EQ(b[157], 2);  // the root's children
    const size_t root = static_cast<size_t>(GetInt32(b, 152));
    // The root is the last of the node offsets in the layout.
    ASSERT_EQ(root, static_cast<size_t>(layout.groups[0].nodeOffsets.back()));
    EXPECT_EQ(b[root], 1);
    // A child is a box of 16 bytes, an offset of 4 and a count of 1. The first child starts after
    // the kind byte, so its offset is at 17 and the second child starts at 22.
    const size_t leaf = static_cast<size_t>(GetInt32(b, root + 1 + 16));
    EXPECT_EQ(b[root + 1 + 20], 2);
    EXPECT_EQ(GetInt32(b, root + 1), 1000);  // box of the first two lights
    // The smallest y comes from the second light, -2000 - 1. The box is stored as smallest x,
    // smallest y, largest x, largest y.
    EXPECT_EQ(GetInt32(b, root + 1 + 4), -2001);
    EXPECT_EQ(GetInt32(b, root + 1 + 8), 1001);
    EXPECT_EQ(GetInt32(b, root + 1 + 12), -2000);
    // Three lights with two children per node split into 2 and 1, so the second node holds a
    // single child.
    EXPECT_EQ(b[root + 22 + 20], 1);
    // A last-level node: kind other than 1, its children name entry blocks.
    EXPECT_EQ(b[leaf], 0);
    const size_t block = static_cast<size_t>(GetInt32(b, leaf + 1 + 16));
    EXPECT_EQ(b[leaf + 1 + 20], 1);
    // Each block holds one entry of 13 bytes and the blocks lie one after the other, so the second
    // child names a place 13 bytes further on.
    EXPECT_EQ(static_cast<size_t>(GetInt32(b, leaf + 22 + 16)), block + 13);
    // Point entries of 13 bytes: x, y, flags, record offset.
    EXPECT_EQ(GetInt32(b, block), 1000);
    EXPECT_EQ(GetInt32(b, block + 4), -2000);
    EXPECT_EQ(b[block + 8], 0x10);
    EXPECT_EQ(GetInt32(b, block + 9), layout.groups[0].features[0].recordOffset);
    EXPECT_EQ(GetInt32(b, block + 13 + 9), layout.groups[0].features[1].recordOffset);

    // Extent entries of 24 bytes: box, geometry offset, geometry size; the record follows the geometry block.
    const size_t extents = 120 + 40 + 32;
    EXPECT_EQ(b[extents + 4], 0);  // no index tree
    EXPECT_EQ(b[extents + 5], 2);
    const size_t entry = static_cast<size_t>(GetInt32(b, extents));
    EXPECT_EQ(GetInt32(b, entry), 10);
    EXPECT_EQ(GetInt32(b, entry + 12), 40);
    const size_t next = entry + 24;
    // The box joins both edges of the feature: x from 10 to 90 and y from 20 to 100, although edge
    // 1 alone starts at 50, 60.
    EXPECT_EQ(GetInt32(b, next), 10);
    EXPECT_EQ(GetInt32(b, next + 4), 20);
    EXPECT_EQ(GetInt32(b, next + 8), 90);
    EXPECT_EQ(GetInt32(b, next + 12), 100);
    const int32_t geometry = GetInt32(b, next + 16);
    const int32_t size = GetInt32(b, next + 20);
    // The edge count takes 4 bytes, the feature flags 1 and the edge flags 2. These 7 bytes are
    // padded to 8, then each edge adds an offset and a size of 4 bytes each.
    EXPECT_EQ(size, 8 + 2 * 8);  // two edges: references at 8
    EXPECT_EQ(GetInt32(b, static_cast<size_t>(geometry)), 2);
    EXPECT_EQ(geometry + size, layout.groups[1].features[1].recordOffset);

    // The reference block: 8 bytes not read, the counts A to D, then key (int32, uint16, uint16) and offset.
    const size_t refs = static_cast<size_t>(layout.referenceBlockOffset);
    // Tables A and C have one entry each, and B and D are empty. The counts end at 24, where the
    // entries of A begin, followed directly by those of C.
    EXPECT_EQ(GetInt32(b, refs + 8), 1);
    EXPECT_EQ(GetInt32(b, refs + 12), 0);
    EXPECT_EQ(GetInt32(b, refs + 16), 1);
    EXPECT_EQ(GetInt32(b, refs + 20), 0);
    EXPECT_EQ(GetInt32(b, refs + 24), -2);
    // The uint16 0xABCD is stored low byte first.
    EXPECT_EQ(b[refs + 28], 0xCD);
    EXPECT_EQ(b[refs + 29], 0xAB);
    EXPECT_EQ(b[refs + 30], 3);
    // An entry of table A points to the record of the feature, while the entry of table C checked
    // below points to its geometry block.
    EXPECT_EQ(GetInt32(b, refs + 32), layout.groups[0].features[1].recordOffset);
    // Entries take 4 + 2 + 2 + 4 = 12 bytes, so the second starts at 24 + 12, and the portrayal
    // block follows at 48.
    EXPECT_EQ(GetInt32(b, refs + 36), 5);
    EXPECT_EQ(GetInt32(b, refs + 44), geometry);
    EXPECT_EQ(refs + 48, static_cast<size_t>(layout.portrayalOffset));
}

TEST(ZncWriter, EdgeReferencesStartAtEightForThreeEdgesAndTwelveForFour)
{
    ZncFeature three;
    three.featureFlags = 0x10;
    three.edges = {{0, 0x10}, {1, 0x20}, {2, 0x80}};
    // The two lists are the offsets and sizes of all edges, indexed by edge number. False leaves
    // out the ring counts at the end.
    std::vector<uint8_t> block = ZncGeometryBlock(three, {100, 200, 300}, {16, 24, 32}, false);
    // Count, feature flags and three edge flags fill exactly 8 bytes, so the references need no
    // padding. The offset 300 appears as 44, 1 because 300 = 256 + 44.
    EXPECT_EQ(block, Bytes({3,   0, 0, 0, 0x10, 0x10, 0x20, 0x80, 100, 0, 0, 0, 16, 0, 0, 0,
                            200, 0, 0, 0, 24,   0,    0,    0,    44,  1, 0, 0, 32, 0, 0, 0}));

    ZncFeature four;
    four.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 0x20}};
    // The ring counts add up to the number of edges, 3 + 1 = 4.
    four.ringEdgeCounts = {3, 1};
    block = ZncGeometryBlock(four, {1, 2, 3, 4}, {8, 8, 8, 8}, true);
    // 4 + 1 + 4 = 9 bytes are padded to 12. Then come four references of 8 bytes, the number of
    // rings, and one int32 for each of the two rings.
    ASSERT_EQ(block.size(), 12u + 32u + 4u + 8u);
    EXPECT_EQ(block[8], 0x20);
    EXPECT_EQ(block[9], 0);  // padding up to 12
    EXPECT_EQ(GetInt32(block, 12), 1);
    // The fourth reference, at 12 + 3 * 8.
    EXPECT_EQ(GetInt32(block, 36), 4);
    EXPECT_EQ(GetInt32(block, 44), 2);  // rings
    EXPECT_EQ(GetInt32(block, 48), 3);
    EXPECT_EQ(GetInt32(block, 52), 1);

    // The reader finds the references at the same places.
    ZncCell source;
    // Each edge starts where the one before it ends, and the last returns to the start.
    source.edges = {{{{0, 0}, {1, 1}}}, {{{1, 1}, {2, 0}}}, {{{2, 0}, {3, 3}}}, {{{3, 3}, {0, 0}}}};
    ZncGroup lines;
    lines.objectClass = 30;
    lines.geometry = 2;
    lines.features = {three, four};
    lines.features[0].edges = {{0, 0x10}, {1, 0x20}, {2, 0x80}};
    source.groups.push_back(lines);
    ZncLayout layout;
    const std::vector<uint8_t> bytes = WriteZncCell(source, &layout);
    ZNCFile cell;
    ASSERT_TRUE(cell.OpenMemory(bytes.data(), bytes.size()));
    ZNCFile::LineData line;
    ASSERT_TRUE(
        line.Read(cell, layout.groups[0].features[0].geometryOffset, layout.groups[0].features[0].geometrySize));
    EXPECT_EQ(line.EdgeReferencePosition(), 8);
    EXPECT_EQ(line.EdgeCount(), 3);
    EXPECT_EQ(line.FeatureFlags(), 0x10);
    EXPECT_EQ(line.EdgeFlags(2), 0x80);
    EXPECT_EQ(line.EdgeOffset(1), layout.edgeOffsets[1]);
    // Edge 2 has two points of two int32 each, which is 16 bytes.
    EXPECT_EQ(line.EdgeSize(2), 16);
    ASSERT_TRUE(
        line.Read(cell, layout.groups[0].features[1].geometryOffset, layout.groups[0].features[1].geometrySize));
    // The same LineData was used for the three-edge line, so the position must be worked out again
    // on each Read and not kept at 8.
    EXPECT_EQ(line.EdgeReferencePosition(), 12);
    EXPECT_EQ(line.EdgeFlags(3), 0x20);
}

TEST(ZncWriter, RecordsFollowTheTable)
{
    // The smallest record: 8 bytes not read and three zero counts make a body of 14.
    ZncFeature empty;
    std::vector<uint8_t> record = ZncFeatureRecord(empty);
    // The int32 in front is the size of the body and does not count itself, so the whole record
    // takes 18 bytes.
    EXPECT_EQ(record, Bytes({14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    ZncFeature feature;
    feature.unread = {1, 2, 3, 4, 5, 6, 7, 8};
    feature.attributes = {{116, "Ab"}};
    feature.firstValues = {0x1122334455667788ull};
    feature.valueBlock = {1, 9};
    record = ZncFeatureRecord(feature);
    // The body of 32 is 8 unread bytes, the attribute count 2, the attribute 8 (code 4, length 2,
    // text 2), the first array 2 + 8, the count 2 of the empty second array, and the value block
    // 2. The value block has no length of its own in front.
    EXPECT_EQ(record, Bytes({32, 0, 0,   0,   1, 2, 3,    4,    5,    6,    7,    8,    1,    0,    116, 0, 0, 0,
                             2,  0, 'A', 'b', 1, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0,   0, 1, 9}));
}

// ---- Reading records

class FeatureRecordTest : public testing::Test {
protected:
    // A cell of one point group whose records are the features given.
    void Write(const std::vector<ZncFeature>& features)
    {
        ZncCell source;
        ZncGroup group;
        group.objectClass = 75;
        group.features = features;
        source.groups.push_back(group);
        bytes_ = WriteZncCell(source, &layout_);
    }
    // Hands over a pointer into bytes_, so the buffer is written or damaged before the cell is
    // opened on it.
    bool Open() { return cell_.OpenMemory(bytes_.data(), bytes_.size()); }
    // Offsets belong to the last Write. A new Write replaces both the bytes and the layout.
    int32_t Record(size_t i) const { return layout_.groups[0].features[i].recordOffset; }

    std::vector<uint8_t> bytes_;
    ZncLayout layout_;
    ZNCFile cell_;
    CurrentFeature feature_;
};

TEST_F(FeatureRecordTest, AttributesAndTheirReaders)
{
    ZncFeature f;
    // Each text is there for one rule of the readers: spaces, trailing letters, no text, both
    // separators, values out of range and empty pieces. Code 6 occurs twice.
    f.attributes = {{6, "first"},        {18, " -42abc"},     {6, "second"}, {7, ""},        {8, "1,3,5"},
                    {9, "2/4"},          {10, " 7 "},         {11, "40"},    {12, "2.5e1x"}, {13, "abc"},
                    {14, "99999999999"}, {15, " 4 / 31 /32"}, {16, "1,,3, "}};
    f.firstValues = {1, 2, 3};
    f.secondValues = {4};
    Write({f});
    ASSERT_TRUE(Open());
    ASSERT_TRUE(cell_.ReadFeatureRecord(Record(0), feature_));
    // Thirteen attributes are written, but the code 6 counts once and its later text wins.
    EXPECT_EQ(feature_.AttributeCount(), 12);
    EXPECT_EQ(feature_.FindAttribute(6), "second");
    EXPECT_FALSE(feature_.FindAttribute(5).has_value());
    EXPECT_EQ(feature_.ValueBlock(), nullptr);
    EXPECT_GT(feature_.SecondArrayPosition(), feature_.FirstArrayPosition());
    // The first array is its uint16 count and three values of 8 bytes, 26 bytes in all.
    EXPECT_EQ(feature_.SecondArrayPosition() - feature_.FirstArrayPosition(), 2 + 8 * 3);

    int32_t value = 5;
    bool missing = false;
    EXPECT_TRUE(feature_.AttrInt(18, value, missing));
    // The leading space is skipped and the number ends at the first letter.
    EXPECT_EQ(value, -42);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(feature_.AttrInt(7, value, missing));
    EXPECT_EQ(value, 0);
    // The return value says whether the attribute is there, and the flag says whether it lacks a
    // value. An empty text is there but missing.
    EXPECT_TRUE(missing);
    EXPECT_TRUE(feature_.AttrInt(13, value, missing));
    EXPECT_EQ(value, 0);
    // A text that is no number gives 0 and is not called missing, so the flag alone does not prove
    // that a number was read.
    EXPECT_FALSE(missing);
    EXPECT_TRUE(feature_.AttrInt(14, value, missing));
    // 99999999999 does not fit into an int32 and is held at the largest value instead of wrapping.
    EXPECT_EQ(value, INT32_MAX);
    EXPECT_FALSE(feature_.AttrInt(5, value, missing));
    // An absent attribute also sets the flag, so a caller that looks at the flag alone treats it
    // like an empty one.
    EXPECT_TRUE(missing);
    EXPECT_FALSE(feature_.AttrInt(0, value, missing));

    double real = 1.0;
    EXPECT_TRUE(feature_.AttrDouble(12, real, missing));
    // The exponent belongs to the number, 2.5 * 10 = 25, and the x after it ends the reading.
    EXPECT_EQ(real, 25.0);
    EXPECT_TRUE(feature_.AttrDouble(18, real, missing));
    EXPECT_EQ(real, -42.0);
    EXPECT_TRUE(feature_.AttrDouble(13, real, missing));
    EXPECT_EQ(real, 0.0);
    EXPECT_FALSE(feature_.AttrDouble(5, real, missing));

    std::array<bool, 32> flags{};
    // Turns the flags into a list of the numbers that are on, which makes a failed comparison
    // readable.
    auto set = [&] {
        std::vector<int> on;
        for (int i = 0; i < 32; ++i) {
            if (flags[static_cast<size_t>(i)]) {
                on.push_back(i);
            }
        }
        return on;
    };
    EXPECT_TRUE(feature_.AttrIntList(8, flags));
    EXPECT_EQ(set(), (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(feature_.AttrIntList(9, flags));
    // A slash separates like a comma. The flags of the call before, 1, 3 and 5, are gone, so each
    // call starts from a cleared array.
    EXPECT_EQ(set(), (std::vector<int>{2, 4}));
    EXPECT_TRUE(feature_.AttrIntList(10, flags));
    EXPECT_EQ(set(), (std::vector<int>{7}));
    EXPECT_TRUE(feature_.AttrIntList(11, flags));
    // 40 is outside 0 to 31 and is dropped, but the call is still true because the attribute is
    // there.
    EXPECT_EQ(set(), std::vector<int>{});
    // 31 is the last flag; empty pieces are dropped rather than read as 0.
    EXPECT_TRUE(feature_.AttrIntList(15, flags));
    EXPECT_EQ(set(), (std::vector<int>{4, 31}));
    EXPECT_TRUE(feature_.AttrIntList(16, flags));
    EXPECT_EQ(set(), (std::vector<int>{1, 3}));
    // Present but empty: true, no flag.
    flags.fill(true);
    EXPECT_TRUE(feature_.AttrIntList(7, flags));
    EXPECT_EQ(set(), std::vector<int>{});
    EXPECT_FALSE(feature_.AttrIntList(5, flags));
}

TEST_F(FeatureRecordTest, ValueBlocksOfEveryKind)
{
    std::vector<ZncFeature> features(6);
    features[0].valueBlock = {1, 77};
    FeatureValueItems items({{1.0, 2.0}, {3.0, 4.0}});
    // Serialise appends, and the value block of a fresh feature is empty, so the block holds just
    // these bytes.
    items.Serialise(features[1].valueBlock);
    FeatureValueDoubles doubles(1, {5.5});
    doubles.Serialise(features[2].valueBlock);
    FeatureValuePacked packed({1, 2, 3}, {6, 7, 8, 9});
    packed.Serialise(features[3].valueBlock);
    features[4].valueBlock = {9, 1, 2, 3};  // an unknown kind makes no block
    features[5].attributes = {{1, "x"}};
    Write(features);
    ASSERT_TRUE(Open());

    ASSERT_TRUE(cell_.ReadFeatureRecord(Record(0), feature_));
    ASSERT_NE(feature_.ValueBlock(), nullptr);
    EXPECT_EQ(static_cast<const FeatureValueByte*>(feature_.ValueBlock())->Value(), 77);
    ASSERT_TRUE(cell_.ReadFeatureRecord(Record(1), feature_));
    // The kind is asserted first because the static_cast below does not check the class of the
    // block.
    ASSERT_EQ(feature_.ValueBlock()->Kind(), 2);
    EXPECT_EQ(static_cast<const FeatureValueItems*>(feature_.ValueBlock())->Items(), items.Items());
    ASSERT_TRUE(cell_.ReadFeatureRecord(Record(2), feature_));
    ASSERT_EQ(feature_.ValueBlock()->Kind(), 3);
    EXPECT_EQ(static_cast<const FeatureValueDoubles*>(feature_.ValueBlock())->Flag(), 1);
    EXPECT_EQ(static_cast<const FeatureValueDoubles*>(feature_.ValueBlock())->Values(), std::vector<double>{5.5});
    ASSERT_TRUE(cell_.ReadFeatureRecord(Record(3), feature_));
    ASSERT_EQ(feature_.ValueBlock()->Kind(), 4);
    const auto* read = static_cast<const FeatureValuePacked*>(feature_.ValueBlock());
    EXPECT_EQ(read->Count(), 3);
    // Group 2 is the odd one out and comes from the low half of the second byte. The groups 1, 2
    // and 3 announce 1 + 1 + 2 = 4 doubles.
    EXPECT_EQ(read->Group(2), 3);
    EXPECT_EQ(read->Values(), (std::vector<double>{6, 7, 8, 9}));
    // An unknown kind does not make the record unreadable. The read succeeds and leaves the
    // feature without a block.
    ASSERT_TRUE(cell_.ReadFeatureRecord(Record(4), feature_));
    EXPECT_EQ(feature_.ValueBlock(), nullptr);
    // A smaller record after larger ones reads as itself.
    ASSERT_TRUE(cell_.ReadFeatureRecord(Record(5), feature_));
    // 14 for the smallest body, 6 for the code and length of the attribute, and 1 for its text.
    EXPECT_EQ(feature_.BodySize(), 14 + 6 + 1);
    EXPECT_EQ(feature_.ValueBlock(), nullptr);
    EXPECT_EQ(feature_.FindAttribute(1), "x");
}

TEST_F(FeatureRecordTest, CountsPastTheBodyMakeTheRecordUnreadable)
{
    ZncFeature f;
    f.attributes = {{6, "abc"}, {7, "de"}};
    f.firstValues = {1};
    // Kind 3, flag 0, count 1 and the double 1.0 in little-endian bytes.
    f.valueBlock = {3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    Write({f, f});
    // Skips the size field. In the body the attribute count is at 8, the first attribute at 10
    // takes 6 + 3 bytes and the second 6 + 2, so the count of the first array is at 27. That array
    // takes 2 + 8, the second count 2, and kind and flag 2, which puts the value count at 41.
    const size_t body = static_cast<size_t>(Record(0)) + 4;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"size 13", [&](auto& b) { PutInt32(b, body - 4, 13); }},
        {"size past the file", [&](auto& b) { PutInt32(b, body - 4, 0x7FFFFFF0); }},
        {"negative size", [&](auto& b) { PutInt32(b, body - 4, -20); }},
        {"attribute count", [&](auto& b) { PutUInt16(b, body + 8, 200); }},
        {"attribute length", [&](auto& b) { PutUInt16(b, body + 10 + 4, 200); }},
        {"first array count", [&](auto& b) { PutUInt16(b, body + 10 + 9 + 8, 9); }},
        {"value count", [&](auto& b) { PutInt32(b, body + 10 + 9 + 8 + 10 + 2 + 2, 2); }},
    };
    for (const Case& c : cases) {
        // Starts from undamaged bytes each time, so every case holds one fault. The content is the
        // same, so the position in body stays right.
        Write({f, f});
        c.damage(bytes_);
        // The CRC does not cover the records, so the cell still opens and the damage shows when
        // the record is read.
        ASSERT_TRUE(Open()) << c.name;
        // Reading the intact record first fills the feature, so the checks below prove that a
        // failed read empties it.
        ASSERT_TRUE(cell_.ReadFeatureRecord(Record(1), feature_)) << c.name;
        EXPECT_FALSE(cell_.ReadFeatureRecord(Record(0), feature_)) << c.name;
        EXPECT_EQ(feature_.BodySize(), 0) << c.name;
        // The damaged value count is met after attributes that are in order. Those must not stay
        // behind as half a record.
        EXPECT_EQ(feature_.AttributeCount(), 0) << c.name;
        EXPECT_EQ(feature_.ValueBlock(), nullptr) << c.name;
        EXPECT_FALSE(feature_.FindAttribute(6).has_value()) << c.name;
    }
    Write({f});
    ASSERT_TRUE(Open());
    EXPECT_TRUE(cell_.ReadFeatureRecord(Record(0), feature_));
    EXPECT_FALSE(cell_.ReadFeatureRecord(-1, feature_));
    // Three bytes are left at this offset, one too few for the size field.
    EXPECT_FALSE(cell_.ReadFeatureRecord(static_cast<int32_t>(bytes_.size()) - 3, feature_));
    // A cell that was not opened refuses the read, although the offset is right for the written
    // bytes.
    ZNCFile closed;
    EXPECT_FALSE(closed.ReadFeatureRecord(Record(0), feature_));
}

}  // namespace
}  // namespace Velkor
