/*
 * Writes sample ZNC cells to bytes, opens them from disk or from memory, and compares what ZNCFile
 * returns with the offsets the writer recorded in its ZncLayout. Data runs from a ZncCell model
 * through WriteZncCell to bytes, which some tests damage at fixed offsets before opening. An open
 * file is then read through a FeatureIterator, which has to be set up by InitAll or InitInRect
 * before Next, or through LoadIndex, whose matches appear in Suppressed. The tests share no state:
 * each builds its own cells, tables and temporary directory.
 */
#include "chart/ZNCFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "base/LittleEndian.h"
#include "chart/ZNCFeature.h"
#include "tests/chart/CellDigest.h"
#include "tests/chart/ZncSamples.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// A written cell together with the reader opened on it. Open passes a pointer into bytes, so tests
// that patch or grow bytes do it before calling Open.
struct Cell {
    // Declared before bytes on purpose: members are initialised in declaration order, and
    // initialising bytes writes into layout through its pointer. Placed after bytes, layout would
    // be constructed over what the writer had stored.
    ZncLayout layout;
    std::vector<uint8_t> bytes;
    ZNCFile file;

    explicit Cell(const ZncCell& source) : bytes(WriteZncCell(source, &layout)) {}
    bool Open() { return file.OpenMemory(bytes.data(), bytes.size()); }
};

// The record offsets that a cursor yields, in order.
std::vector<int32_t> Walk(ZNCFile::FeatureIterator& cursor)
{
    // Next has to succeed before an entry can be read. The walk leaves the cursor exhausted, so
    // another one needs a new InitAll or InitInRect.
    std::vector<int32_t> offsets;
    while (cursor.Next()) {
        offsets.push_back(cursor.CurrentRecordOffset());
    }
    return offsets;
}

// The expected counterpart of Walk, in the writer's order. Comparing the two vectors catches
// missing, repeated and reordered entries alike.
std::vector<int32_t> AllRecords(const ZncLayout::Group& group)
{
    std::vector<int32_t> offsets;
    for (const auto& f : group.features) {
        offsets.push_back(f.recordOffset);
    }
    return offsets;
}

TEST(ZNCFile, OpensAFileAndKeepsItsHeader)
{
    TempDir dir;
    ZncLayout layout;
    const std::vector<uint8_t> bytes = WriteZncCell(MixedCell(), &layout);
    // The directory name is not ASCII, so the path has to reach the file system with its bytes
    // unchanged.
    const std::string path =
        dir.WriteFile("海图/C1.znc", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    ZNCFile cell;
    ASSERT_TRUE(cell.Open(path));
    EXPECT_EQ(cell.Version(), 3);
    EXPECT_EQ(cell.DateStamp(), 20190301);
    EXPECT_EQ(cell.SoundingDivisor(), 10u);
    EXPECT_EQ(cell.Extent(), (std::array<double, 4>{1000.0, 2000.0, 1500.0, 2600.0}));
    EXPECT_EQ(cell.PortrayalBlockOffset(), layout.portrayalOffset);
    EXPECT_EQ(cell.PortrayalBlockSize(), 5);
    EXPECT_EQ(cell.ReferenceBlockOffset(), layout.referenceBlockOffset);
    // The sample gives these five fields different values, so a getter that read its neighbour's
    // field would fail.
    EXPECT_EQ(cell.Header52(), 52);
    EXPECT_EQ(cell.Header96(), 96);
    EXPECT_EQ(cell.Header100(), 100);
    EXPECT_EQ(cell.Header106(), 6);
    EXPECT_EQ(cell.Header116(), 16);
    ASSERT_EQ(cell.GroupCount(), kMixedGroupCount);
    const ZNCFile::FeatureGroup& points = cell.Group(kMixedPoints);
    EXPECT_EQ(points.objectClass, 75);
    EXPECT_EQ(points.primaryRecord, 1);
    EXPECT_EQ(points.alternateRecord, 2);
    EXPECT_EQ(points.scale, 50000);
    EXPECT_EQ(points.indexFlag, 1);
    EXPECT_EQ(points.geometry, 1);
    EXPECT_EQ(points.indexOffset, layout.groups[kMixedPoints].indexOffset);
    EXPECT_EQ(points.EntrySize(), 13);
    // A sounding entry is 4 bytes longer than the 13 of a point entry; CurrentSounding has a depth
    // that CurrentPoint lacks.
    EXPECT_EQ(cell.Group(kMixedSoundings).EntrySize(), 17);
    EXPECT_EQ(cell.Group(kMixedLines).EntrySize(), 24);
    EXPECT_EQ(cell.Group(kMixedLines).indexFlag, 0);
    EXPECT_EQ(cell.Group(kMixedLines).count, 3);
    // The box of the lines' group is the union of their points.
    EXPECT_EQ(cell.Group(kMixedLines).x1, 100000);
    EXPECT_EQ(cell.Group(kMixedLines).y2, 260000);

    // Close also clears the header values and groups, so nothing of the old cell can be read by
    // way of the closed object.
    cell.Close();
    EXPECT_FALSE(cell.IsOpen());
    EXPECT_EQ(cell.GroupCount(), 0);
    EXPECT_EQ(cell.SoundingDivisor(), 0u);
    // The failing opens below reuse one object, and each expected reason differs from the one
    // before it. A reason left over from an earlier call would therefore show.
    EXPECT_FALSE(cell.Open(dir.Join("missing.znc")));
    EXPECT_EQ(cell.LastOpenError(), CellOpenError::NoFile);
    EXPECT_FALSE(cell.Open(dir.Path()));
    EXPECT_EQ(cell.LastOpenError(), CellOpenError::NotRegularFile);
    EXPECT_FALSE(cell.Open(""));
    EXPECT_EQ(cell.LastOpenError(), CellOpenError::NoFile);
    // A named pipe is no cell, and opening it does not wait for a writer.
    const std::string pipe = dir.Join("pipe.znc");
    // Nobody opens the pipe for writing, so a plain blocking open for reading would hang the test
    // here instead of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(cell.Open(pipe));
    EXPECT_EQ(cell.LastOpenError(), CellOpenError::NotRegularFile);
    // An empty file is a regular file, so it passes the check that stops the directory and the
    // pipe and fails only for want of a header.
    EXPECT_FALSE(cell.Open(dir.WriteFile("empty.znc", "")));
    EXPECT_EQ(cell.LastOpenError(), CellOpenError::Truncated);
    // A successful open forgets the earlier reason.
    ASSERT_TRUE(cell.Open(path));
    EXPECT_EQ(cell.LastOpenError(), CellOpenError::None);
}

TEST(ZNCFile, AFileReadsAsTheSameBytesInMemory)
{
    // Enough features that the reads cross the file reader's read-ahead window many times.
    ZncCell source = MixedCell();
    // Adds 40 features to each of the three groups. The added strings alone come to 40 x (0 + 1 +
    // ... + 39) = 31200 bytes a group.
    for (int copy = 0; copy < 40; ++copy) {
        for (int g : {kMixedPoints, kMixedLines, kMixedAreas}) {
            std::vector<ZncFeature>& features = source.groups[static_cast<size_t>(g)].features;
            // The vector grows by one each round, so its size stays above copy and the remainder
            // is copy itself. Once copy passes the original features, the source is an earlier
            // copy that already carries added attributes. The group must not start empty, or the
            // remainder would divide by zero.
            features.push_back(features[static_cast<size_t>(copy) % features.size()]);
            // The string lengths run from 0 in the first round to 1560 in the last, so records of
            // many sizes are read, one with an empty value among them.
            features.back().attributes.push_back({300 + copy, std::string(static_cast<size_t>(copy) * 40, 'x')});
        }
    }
    const std::vector<uint8_t> bytes = WriteZncCell(source);
    // Guards the premise of the test: if the sample shrank, the comparison would still pass but
    // cover far less.
    ASSERT_GT(bytes.size(), 60000u);
    TempDir dir;
    const std::string path =
        dir.WriteFile("big.znc", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    FeatureTables tables;
    tables.HiddenAreas = {{12, 5, 5}};
    ZNCFile file;
    ASSERT_TRUE(file.Open(path));
    const CellDigest fromFile = DigestOpenCell(file, tables);
    // The digest from memory is the reference. The same tables go to both digests, so a difference
    // can only come from the way the bytes are read.
    const CellDigest fromMemory = DigestCell(bytes, tables);
    EXPECT_EQ(fromFile.failures, 0);
    EXPECT_EQ(fromFile.reads, fromMemory.reads);
    // Two empty lists would also be equal, so the number of reads needs a lower bound.
    EXPECT_GT(fromFile.reads.size(), 300u);
}

TEST(ZNCFile, HeaderAndDescriptorFailures)
{
    const std::vector<uint8_t> good = WriteZncCell(MixedCell());
    // One way to spoil a good cell, with the reason the open must then report.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        CellOpenError reason;
    };
    // Offsets count from the start of the file: a 120-byte header, then 40-byte descriptors. 119
    // is one byte short of the header, and 120 + 40 * 3 + 20 = 260 ends halfway through the fourth
    // descriptor. The huge count must give Truncated, not CrcMismatch, so the size has to be
    // checked before a CRC is taken over the descriptors. One extra descriptor still lies within
    // the file, so there it is the CRC that fails.
    const Case cases[] = {
        {"119 bytes", [](auto& b) { b.resize(119); }, CellOpenError::Truncated},
        {"other magic", [](auto& b) { b[2] = 'X'; }, CellOpenError::BadMagic},
        {"sounding divisor 0", [](auto& b) { PutInt32(b, 56, 0); }, CellOpenError::ZeroDivisor},
        {"CRC off by one", [](auto& b) { PutInt32(b, 108, GetInt32(b, 108) + 1); }, CellOpenError::CrcMismatch},
        {"descriptor changed", [](auto& b) { b[120 + 12] ^= 1; }, CellOpenError::CrcMismatch},
        {"one descriptor more than the CRC covers", [](auto& b) { PutInt32(b, 92, GetInt32(b, 92) + 1); },
         CellOpenError::CrcMismatch},
        {"count far beyond the file", [](auto& b) { PutInt32(b, 92, 0x7FFFFFFF); }, CellOpenError::Truncated},
        {"enciphered without a step", [](auto& b) { b[107] = 1; }, CellOpenError::Enciphered},
        {"descriptors cut short", [](auto& b) { b.resize(120 + 40 * 3 + 20); }, CellOpenError::Truncated},
        {"no bytes", [](auto& b) { b.clear(); }, CellOpenError::Truncated},
    };
    for (const Case& c : cases) {
        // Each case starts from a new copy, so the damage does not add up from case to case.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        ZNCFile cell;
        EXPECT_FALSE(cell.OpenMemory(bytes.data(), bytes.size())) << c.name;
        EXPECT_FALSE(cell.IsOpen()) << c.name;
        EXPECT_EQ(cell.GroupCount(), 0) << c.name;
        EXPECT_EQ(cell.LastOpenError(), c.reason) << c.name;
    }
    // The undamaged bytes do open, which shows that the failures above come from the damage and
    // not from the sample.
    ZNCFile cell;
    EXPECT_TRUE(cell.OpenMemory(good.data(), good.size()));
}

TEST(ZNCFile, NoDescriptorsOpenOnlyWithCrcZero)
{
    ZncCell empty;
    std::vector<uint8_t> bytes = WriteZncCell(empty);
    // Header only: 120 bytes and no descriptor after them. The CRC over nothing is 0, which is
    // what the writer stores.
    ASSERT_EQ(bytes.size(), 120u);
    EXPECT_EQ(GetInt32(bytes, 108), 0);
    ZNCFile cell;
    EXPECT_TRUE(cell.OpenMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(cell.GroupCount(), 0);
    PutInt32(bytes, 108, 1);
    EXPECT_FALSE(cell.OpenMemory(bytes.data(), bytes.size()));
    // A negative count is no descriptor at all.
    PutInt32(bytes, 108, 0);
    // The CRC is back at 0 first, so the count is the only unusual value. Read as unsigned, -3
    // would be a huge count and the open would fail as truncated.
    PutInt32(bytes, 92, -3);
    EXPECT_TRUE(cell.OpenMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(cell.GroupCount(), 0);
}

TEST(ZNCFile, EncipheredCellsNeedADecipherStep)
{
    ZncCell source = MixedCell();
    // XOR undoes itself, so one function serves to encipher and to decipher. The mask differs for
    // each of the 8 bytes, from 0x5A to 0x61, so a block begun at the wrong byte would not come
    // out right.
    auto flip = [](uint8_t* block) {
        for (int i = 0; i < 8; ++i) {
            block[i] ^= static_cast<uint8_t>(0x5A + i);
        }
    };
    source.encipher = flip;
    ZncLayout layout;
    const std::vector<uint8_t> bytes = WriteZncCell(source, &layout);
    // Byte 107 is the header's mark for an enciphered cell; the failure cases above set the same
    // byte by hand.
    ASSERT_EQ(bytes[107], 1);
    ZNCFile cell;
    EXPECT_FALSE(cell.OpenMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(cell.LastOpenError(), CellOpenError::Enciphered);
    // A step that returns false refuses the cell, and the caller sees the same reason as with no
    // step at all.
    EXPECT_FALSE(cell.OpenMemory(bytes.data(), bytes.size(), [](uint8_t*) { return false; }));
    EXPECT_EQ(cell.LastOpenError(), CellOpenError::Enciphered);
    // flip returns nothing, while the decipher step has to report success, hence the wrapper.
    ASSERT_TRUE(cell.OpenMemory(bytes.data(), bytes.size(), [&](uint8_t* block) {
        flip(block);
        return true;
    }));
    // The checks below take values from the header, from a descriptor and from a group's index, so
    // deciphering has to be right in all of these places.
    EXPECT_EQ(cell.ReferenceBlockOffset(), layout.referenceBlockOffset);
    EXPECT_EQ(cell.Header116(), 16);
    EXPECT_EQ(cell.Group(kMixedSoundings).objectClass, 129);
    ZNCFile::FeatureIterator cursor;
    cursor.InitAll(cell, cell.Group(kMixedSoundings));
    EXPECT_EQ(Walk(cursor), AllRecords(layout.groups[kMixedSoundings]));
}

TEST(ZNCFile, InitAllYieldsEveryEntryOfEveryKindInFileOrder)
{
    for (ZncIndex index : {ZncIndex::Tree, ZncIndex::Flat}) {
        // The two index arguments are opposites and change places in the second round.
        ZncCell source = MixedCell(index, index == ZncIndex::Tree ? ZncIndex::Flat : ZncIndex::Tree);
        Cell cell(source);
        ASSERT_TRUE(cell.Open());
        for (int g = 0; g < kMixedGroupCount; ++g) {
            ZNCFile::FeatureIterator cursor;
            cursor.InitAll(cell.file, cell.file.Group(g));
            EXPECT_EQ(Walk(cursor), AllRecords(cell.layout.groups[static_cast<size_t>(g)])) << g;
        }
        // The fields of each entry layout.
        ZNCFile::FeatureIterator cursor;
        cursor.InitAll(cell.file, cell.file.Group(kMixedPoints));
        for (const ZncFeature& f : source.groups[kMixedPoints].features) {
            ASSERT_TRUE(cursor.Next());
            ZNCFile::PointEntry e = cursor.CurrentPoint();
            EXPECT_EQ(e.x, f.x);
            EXPECT_EQ(e.y, f.y);
            EXPECT_EQ(e.flags, f.entryFlags);
        }
        // Asked twice, because an exhausted cursor must stay exhausted and not start over or read
        // past the end.
        EXPECT_FALSE(cursor.Next());
        EXPECT_FALSE(cursor.Next());
        // The same cursor is set up again for another group. The init call must drop the old
        // position and entry size, since soundings take 17 bytes and points 13.
        cursor.InitAll(cell.file, cell.file.Group(kMixedSoundings));
        for (const ZncFeature& f : source.groups[kMixedSoundings].features) {
            ASSERT_TRUE(cursor.Next());
            ZNCFile::SoundingEntry e = cursor.CurrentSounding();
            EXPECT_EQ(e.x, f.x);
            EXPECT_EQ(e.y, f.y);
            EXPECT_EQ(e.depth, f.depth);
            EXPECT_EQ(e.flags, f.entryFlags);
        }
        cursor.InitAll(cell.file, cell.file.Group(kMixedAreas));
        for (const auto& placed : cell.layout.groups[kMixedAreas].features) {
            ASSERT_TRUE(cursor.Next());
            ZNCFile::ExtentEntry e = cursor.CurrentExtent();
            // This offset matters beyond the geometry itself: LoadIndex identifies hidden lines
            // and areas by geometryOffset, but hidden points by record offset.
            EXPECT_EQ(e.geometryOffset, placed.geometryOffset);
            EXPECT_EQ(e.geometrySize, placed.geometrySize);
            EXPECT_EQ(e.RecordOffset(), placed.recordOffset);
        }
        ASSERT_TRUE(cursor.Next() == false);
        // The loop above has used up the cursor, so reading the first area again takes a new init.
        cursor.InitAll(cell.file, cell.file.Group(kMixedAreas));
        ASSERT_TRUE(cursor.Next());
        ZNCFile::ExtentEntry outer = cursor.CurrentExtent();
        // In this sample the stored integers are a hundred times the header's extent: 1000.0 there
        // is 100000 here.
        EXPECT_EQ(outer.x1, 100000);
        EXPECT_EQ(outer.y1, 200000);
        EXPECT_EQ(outer.x2, 150000);
        EXPECT_EQ(outer.y2, 260000);
    }
}

TEST(ZNCFile, FlatGroupOfFiveYieldsItsFiveEntries)
{
    ZncCell source;
    ZncGroup group;
    group.objectClass = 74;
    group.index = ZncIndex::Flat;
    for (int i = 0; i < 5; ++i) {
        ZncFeature f;
        f.x = 10 * i;
        f.y = 7;
        group.features.push_back(f);
    }
    source.groups.push_back(group);
    Cell cell(source);
    ASSERT_TRUE(cell.Open());
    EXPECT_EQ(cell.file.Group(0).count, 5);
    // A flat group has index flag 0; the sample's tree-indexed points have 1.
    EXPECT_EQ(cell.file.Group(0).indexFlag, 0);
    ZNCFile::FeatureIterator cursor;
    cursor.InitAll(cell.file, cell.file.Group(0));
    // All five entries lie in one block, so the count is known before the first Next.
    EXPECT_EQ(cursor.BlockCount(), 1);
    EXPECT_EQ(Walk(cursor), AllRecords(cell.layout.groups[0]));
}

// EntrySize depends on the object class and the geometry together, and a bare FeatureGroup without
// a file is enough to ask it. Only class 129 with geometry 1 gives 17; changing either one loses
// the sounding layout.
TEST(ZNCFile, SoundingEntriesOnlyForPointGroupsOfClass129)
{
    ZNCFile::FeatureGroup group;
    group.objectClass = 129;
    group.geometry = 1;
    EXPECT_EQ(group.EntrySize(), 17);
    group.geometry = 2;
    EXPECT_EQ(group.EntrySize(), 24);
    group.geometry = 0;  // neither point nor line nor area: an extent entry, as for lines and areas
    EXPECT_EQ(group.EntrySize(), 24);
    group.objectClass = 128;
    group.geometry = 1;
    EXPECT_EQ(group.EntrySize(), 13);
}

// The features of a group that meet the rectangle by the cursor's rules, from the writer's model.
std::set<int32_t> ExpectedInRect(const ZncCell& source, const ZncLayout& layout, int g, int32_t x1, int32_t y1,
                                 int32_t x2, int32_t y2)
{
    // Works by brute force over the model, without the index, so an error in the tree walk cannot
    // hide in the expected result as well. Group g and feature i mean the same thing in source and
    // layout.
    std::set<int32_t> expected;
    const ZncGroup& group = source.groups[static_cast<size_t>(g)];
    for (size_t i = 0; i < group.features.size(); ++i) {
        const ZncFeature& f = group.features[i];
        bool meets;
        if (group.geometry == 1) {
            // Points use closed limits: one that lies exactly on x1 or y2 is inside.
            meets = f.x >= x1 && f.x <= x2 && f.y >= y1 && f.y <= y2;
        } else {
            // The box starts inside out so that the first point sets all four sides. A feature
            // without edges keeps INT32_MAX as bx1, which is below no x2, so it meets nothing.
            int32_t bx1 = INT32_MAX, by1 = INT32_MAX, bx2 = INT32_MIN, by2 = INT32_MIN;
            for (const ZncEdgeUse& use : f.edges) {
                for (const ZncPoint& p : source.edges[static_cast<size_t>(use.edge)].points) {
                    bx1 = std::min(bx1, p.x);
                    by1 = std::min(by1, p.y);
                    bx2 = std::max(bx2, p.x);
                    by2 = std::max(by2, p.y);
                }
            }
            // Boxes use strict limits, so touching is not meeting. A box from 0 to 10 and a
            // rectangle from 10 to 20 fail at bx2 > x1, since 10 > 10 is false.
            meets = bx1 < x2 && bx2 > x1 && by1 < y2 && by2 > y1;
        }
        if (meets) {
            expected.insert(layout.groups[static_cast<size_t>(g)].features[i].recordOffset);
        }
    }
    return expected;
}

TEST(ZNCFile, InitInRectMatchesTheMeetRulesOnRandomRectangles)
{
    // The fixed seed makes a failure repeatable with the same standard library. Another library
    // may draw other rectangles, because the standard does not fix how uniform_int_distribution
    // maps the numbers.
    std::mt19937 random(42);
    // The ranges reach beyond the sample's 100000 to 150000 and 200000 to 260000, so some
    // rectangles lie partly or wholly outside the cell.
    std::uniform_int_distribution<int32_t> x(95000, 160000);
    std::uniform_int_distribution<int32_t> y(195000, 265000);
    for (ZncIndex index : {ZncIndex::Tree, ZncIndex::Flat}) {
        ZncCell source = MixedCell(index, index);
        Cell cell(source);
        ASSERT_TRUE(cell.Open());
        for (int round = 0; round < 300; ++round) {
            int32_t x1 = x(random), x2 = x(random), y1 = y(random), y2 = y(random);
            // The two ends are drawn independently, and the rules in ExpectedInRect assume x1 <=
            // x2 and y1 <= y2.
            if (x1 > x2) {
                std::swap(x1, x2);
            }
            if (y1 > y2) {
                std::swap(y1, y2);
            }
            for (int g = 0; g < kMixedGroupCount; ++g) {
                ZNCFile::FeatureIterator cursor;
                cursor.InitInRect(cell.file, cell.file.Group(g), {x1, y1, x2, y2});
                std::vector<int32_t> walked = Walk(cursor);
                std::set<int32_t> found(walked.begin(), walked.end());
                // Turning the walk into a set would hide an entry yielded twice, so the sizes are
                // compared first. The order of entries is not checked here.
                EXPECT_EQ(found.size(), walked.size());
                EXPECT_EQ(found, ExpectedInRect(source, cell.layout, g, x1, y1, x2, y2))
                    << "group " << g << " rect " << x1 << "," << y1 << "," << x2 << "," << y2;
            }
        }
    }
}

TEST(ZNCFile, TouchingRectanglesMeetNothingButPointsOnTheEdgeAreYielded)
{
    Cell cell(MixedCell());
    ASSERT_TRUE(cell.Open());
    const ZNCFile::FeatureGroup& areas = cell.file.Group(kMixedAreas);
    ZNCFile::FeatureIterator cursor;
    // Along the group box's right edge, outside it.
    cursor.InitInRect(cell.file, areas, {areas.x2, areas.y1, areas.x2 + 100, areas.y2});
    EXPECT_EQ(cursor.BlockCount(), 0);
    EXPECT_FALSE(cursor.Next());
    // A rectangle whose left edge passes through the first light (100000, 200000) reaches it.
    const ZNCFile::FeatureGroup& points = cell.file.Group(kMixedPoints);
    // The light sits on a corner: its x equals the left limit and its y the upper one. Any box
    // test on the way down the index must count touching as meeting for points, or this light
    // would be lost before its entry was read.
    cursor.InitInRect(cell.file, points, {100000, 199000, 100500, 200000});
    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(cursor.CurrentPoint().x, 100000);
    EXPECT_EQ(cursor.CurrentPoint().y, 200000);
    EXPECT_FALSE(cursor.Next());
}

TEST(ZNCFile, ABlockLargerThanTheEntryBufferEndsTheCursor)
{
    ZncCell source;
    ZncGroup group;
    group.objectClass = 74;
    group.index = ZncIndex::Tree;
    group.entriesPerBlock = 15;  // 15 x 13 = 195 bytes
    for (int i = 0; i < 20; ++i) {
        ZncFeature f;
        f.x = i;
        group.features.push_back(f);
    }
    source.groups.push_back(group);
    Cell cell(source);
    ASSERT_TRUE(cell.Open());
    ZNCFile::FeatureIterator cursor;
    cursor.InitAll(cell.file, cell.file.Group(0));
    // The 20 entries make blocks of 15 and 5. Both are collected at init, and the size only
    // matters when a block is loaded.
    EXPECT_EQ(cursor.BlockCount(), 2);
    // The second block, 5 x 13 = 65 bytes, would fit, but the cursor ends at the first block
    // instead of passing on to it.
    EXPECT_FALSE(cursor.Next());
    EXPECT_FALSE(cursor.Next());

    // 14 entries of 13 bytes fit.
    source.groups[0].entriesPerBlock = 14;
    Cell fits(source);
    ASSERT_TRUE(fits.Open());
    // A cursor that ended on an oversized block is usable again after a new init, even on another
    // file.
    cursor.InitAll(fits.file, fits.file.Group(0));
    EXPECT_EQ(Walk(cursor).size(), 20u);
}

TEST(ZNCFile, IndexCyclesAndSharedNodesEndTheWalk)
{
    ZncCell source = MixedCell();
    Cell cell(source);
    const ZncLayout::Group& group = cell.layout.groups[kMixedSoundings];
    // With three nodes or more the root is an inner node with others below it, so its child
    // records name nodes and not blocks.
    ASSERT_GE(group.nodeOffsets.size(), 3u);
    // The writer lists the root last, after the nodes below it.
    const int32_t root = group.nodeOffsets.back();
    // Every child of the root points back at the root.
    const int children = cell.bytes[static_cast<size_t>(group.descriptorOffset) + 37];
    for (size_t i = 0; i < static_cast<size_t>(children); ++i) {
        // A node is one type byte followed by 21-byte child records with the child's offset at
        // byte 16. For i = 1 that is root + 1 + 21 + 16 = root + 38. The patch lies outside the
        // descriptors, so their CRC still holds and the cell opens.
        PutInt32(cell.bytes, static_cast<size_t>(root) + 1 + 21 * i + 16, root);
    }
    ASSERT_TRUE(cell.Open());
    ZNCFile::FeatureIterator cursor;
    cursor.InitAll(cell.file, cell.file.Group(kMixedSoundings));
    // No leaf can be reached any more, so the walk must end by itself with nothing collected.
    EXPECT_EQ(cursor.BlockCount(), 0);
    EXPECT_FALSE(cursor.Next());
}

TEST(ZNCFile, ZeroCountBlocksArePassedOver)
{
    ZncCell source = MixedCell();
    Cell cell(source);
    const ZncLayout::Group& group = cell.layout.groups[kMixedPoints];
    // The first leaf's first child names an empty block.
    const int32_t leaf = group.nodeOffsets.front();
    // Skips the node's type byte, then takes byte 20 of the first child record, which is the
    // number of entries in its block.
    cell.bytes[static_cast<size_t>(leaf) + 1 + 20] = 0;
    ASSERT_TRUE(cell.Open());
    ZNCFile::FeatureIterator cursor;
    cursor.InitAll(cell.file, cell.file.Group(kMixedPoints));
    std::vector<int32_t> walked = Walk(cursor);
    // The emptied block held 4 of the 20 points, so the walk now begins at the fifth, features[4].
    // An empty block must not be taken for the end.
    EXPECT_EQ(walked.size(), 20u - 4u);
    EXPECT_EQ(walked.front(), group.features[4].recordOffset);
}

// An index whose inner nodes name many overlapping leaves, each listing 255 blocks: all of count 0, or all the same
// block. The walk collects no empty block and no block twice, so its work stays bounded by the file's bytes.
// A cell file up to the limit is read whole at open: later reads come from memory, so they give what the file held
// at open even when it is cut short afterwards. Above the limit the reads go to the file through the read-ahead
// window. Either way they give what the same bytes opened from memory give.
TEST(ZNCFile, CellFileIsHeldInMemoryUpToTheLimit)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = WriteZncCell(MixedCell());
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    FeatureTables tables;
    tables.HiddenPoints = {{7, 1, 2}};
    const CellDigest fromMemory = DigestCell(bytes, tables);
    ASSERT_TRUE(fromMemory.opened);
    ASSERT_EQ(fromMemory.failures, 0);

    struct Case {
        const char* what;
        // A negative value leaves the reader's own default in place.
        int64_t limit;
        bool heldWhole;
    };
    // The limit is inclusive: a file of exactly that size is held, while one byte less sends the
    // reads to the file. A limit of 0 turns whole reading off for this cell.
    const Case cases[] = {
        {"default limit", -1, true},
        {"limit of the file's size", static_cast<int64_t>(bytes.size()), true},
        {"limit one byte short", static_cast<int64_t>(bytes.size()) - 1, false},
        {"no whole reads", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because a case that holds the file in memory cuts it short
        // at the end.
        const std::string path = dir.WriteFile("C1.znc", text);
        ZNCFile cell;
        if (c.limit >= 0) {
            // Set before Open, since that is when the file is read whole or not.
            cell.SetWholeReadLimit(c.limit);
        }
        ASSERT_TRUE(cell.Open(path));
        EXPECT_EQ(cell.IsHeldInMemory(), c.heldWhole);
        const CellDigest fromFile = DigestOpenCell(cell, tables);
        EXPECT_EQ(fromFile.reads, fromMemory.reads);
        EXPECT_EQ(fromFile.failures, 0);

        if (c.heldWhole) {
            // The file cut to its header and descriptors after the open changes nothing read.
            ASSERT_EQ(truncate(path.c_str(), 200), 0);
            // The 200 bytes left are the 120-byte header and two 40-byte descriptors, so every
            // index block and record now has to come from memory.
            EXPECT_EQ(DigestOpenCell(cell, tables).reads, fromMemory.reads);
        }
    }
    EXPECT_EQ(ZNCFile().WholeReadLimit(), ZNCFile::kWholeReadLimit);
}

TEST(ZNCFile, IndexOfEmptyAndRepeatedBlocksCollectsEachBlockOnce)
{
    struct Case {
        const char* what;
        bool repeatBlock;  // else every listed block is empty
    };
    for (const Case& c : {Case{"empty blocks", false}, Case{"one block over and over", true}}) {
        SCOPED_TRACE(c.what);
        Cell cell(MixedCell());
        const ZncLayout::Group& group = cell.layout.groups[kMixedSoundings];
        const int32_t root = group.nodeOffsets.back();
        const int32_t firstLeaf = group.nodeOffsets.front();
        const int32_t realBlock = LoadInt32LE(&cell.bytes[static_cast<size_t>(firstLeaf) + 1 + 16]);
        const uint8_t realCount = cell.bytes[static_cast<size_t>(firstLeaf) + 1 + 20];
        // Needed for the overlapping layout below, where this count doubles as the type byte of
        // the next leaf. Type 1 marks an inner node, so a count of 1 would turn the leaves into
        // inner nodes.
        ASSERT_GT(realCount, 1);
        const int children = cell.bytes[static_cast<size_t>(group.descriptorOffset) + 37];
        ASSERT_GE(children, 2);

        // After the cell: one inner node per child of the root, each naming 255 leaves that begin 21 bytes apart
        // in one run of 21-byte child records (a leaf's type byte is the count byte of the record before it).
        constexpr int kFan = 255;
        const size_t innerBase = cell.bytes.size();
        const size_t innerSize = 1 + 21 * kFan;
        const size_t leafBase = innerBase + innerSize * static_cast<size_t>(children);
        const int leaves = children * kFan;
        // The last leaf starts at record leaves - 1 and still lists kFan records, so the run is
        // kFan records longer than the number of leaves. The new bytes are zero, which also gives
        // the first leaf its type byte.
        cell.bytes.resize(leafBase + 1 + 21 * static_cast<size_t>(leaves + kFan), 0);
        for (int record = 0; record < leaves + kFan; ++record) {
            const size_t at = leafBase + 1 + 21 * static_cast<size_t>(record);
            PutInt32(cell.bytes, at + 16, c.repeatBlock ? realBlock : 0);
            cell.bytes[at + 20] = c.repeatBlock ? realCount : 0;
        }
        cell.bytes[static_cast<size_t>(root)] = 1;
        for (int i = 0; i < children; ++i) {
            const size_t inner = innerBase + innerSize * static_cast<size_t>(i);
            cell.bytes[inner] = 1;
            for (int k = 0; k < kFan; ++k) {
                const size_t child = inner + 1 + 21 * static_cast<size_t>(k);
                // Leaf numbers run on from one inner node to the next: node 1 starts at leaf 255.
                // Each leaf begins 21 bytes after the one before it.
                PutInt32(cell.bytes, child + 16,
                         static_cast<int32_t>(leafBase + 21 * static_cast<size_t>(i * kFan + k)));
                cell.bytes[child + 20] = kFan;
            }
            // The root keeps its place and its number of children; only the offset and count in
            // each of its child records change.
            const size_t rootChild = static_cast<size_t>(root) + 1 + 21 * static_cast<size_t>(i);
            PutInt32(cell.bytes, rootChild + 16, static_cast<int32_t>(inner));
            cell.bytes[rootChild + 20] = kFan;
        }
        ASSERT_TRUE(cell.Open());
        ZNCFile::FeatureIterator cursor;
        cursor.InitAll(cell.file, cell.file.Group(kMixedSoundings));
        // With two children there are 510 leaves of 255 records, so one block is named 130050
        // times and must still be collected once.
        EXPECT_EQ(cursor.BlockCount(), c.repeatBlock ? 1 : 0);
        EXPECT_EQ(Walk(cursor).size(), c.repeatBlock ? size_t{realCount} : 0u);
        cursor.InitInRect(cell.file, cell.file.Group(kMixedSoundings), {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
        EXPECT_LE(cursor.BlockCount(), 1);
    }
}

TEST(ZNCFile, LoadIndexMatchesTheReferenceBlockAgainstTheTables)
{
    FeatureTables tables;
    // The second key has no reference in the sample and must leave no trace in the result.
    tables.HiddenPoints = {{7, 1, 2}, {99, 0, 0}};
    tables.HiddenPointPositions[{9, 0, 0}] = MakePositionList({{1, 2}, {3, 4}});
    tables.HiddenLines = {{10, 0, 1}};
    tables.HiddenAreas = {{12, 5, 5}};

    Cell cell(MixedCell());
    ASSERT_TRUE(cell.Open());
    ASSERT_TRUE(cell.file.LoadIndex(tables));
    const SuppressedFeatures* hidden = cell.file.Suppressed();
    ASSERT_NE(hidden, nullptr);
    const auto& groups = cell.layout.groups;
    // Hidden points are kept by record offset, lines and areas further down by geometry offset.
    EXPECT_EQ(hidden->points, (std::unordered_set<int32_t>{groups[kMixedPoints].features[3].recordOffset}));
    ASSERT_EQ(hidden->pointLists.size(), 1u);
    const auto list = hidden->pointLists.find(groups[kMixedSoundings].features[5].recordOffset);
    ASSERT_NE(list, hidden->pointLists.end());
    // Compares pointers and not contents: the cell refers to the tables' own list, not to an equal
    // copy.
    EXPECT_EQ(list->second, tables.HiddenPointPositions.begin()->second);
    EXPECT_EQ(hidden->lines, (std::unordered_set<int32_t>{groups[kMixedLines].features[1].geometryOffset}));
    EXPECT_EQ(hidden->areas, (std::unordered_set<int32_t>{groups[kMixedAreas].features[0].geometryOffset}));

    // Nothing in the tables: nothing to do.
    EXPECT_TRUE(cell.file.LoadIndex(FeatureTables{}));
    EXPECT_EQ(cell.file.Suppressed(), nullptr);
    // Tables that match no reference keep no record.
    FeatureTables other;
    other.HiddenAreas = {{1, 1, 1}};
    EXPECT_TRUE(cell.file.LoadIndex(other));
    EXPECT_EQ(cell.file.Suppressed(), nullptr);

    // Reopening forgets the earlier cell's hidden features.
    ASSERT_TRUE(cell.file.LoadIndex(tables));
    ASSERT_TRUE(cell.Open());
    EXPECT_EQ(cell.file.Suppressed(), nullptr);
}

TEST(ZNCFile, HiddenPositionsOutliveAReloadOfTheTables)
{
    // Held by pointer so that the tables object itself can be destroyed further down while the
    // cell stays open.
    auto tables = std::make_unique<FeatureTables>();
    tables->HiddenPointPositions[{9, 0, 0}] = MakePositionList({{1, 2}, {3, 4}});
    Cell cell(MixedCell());
    ASSERT_TRUE(cell.Open());
    ASSERT_TRUE(cell.file.LoadIndex(*tables));
    const int32_t sounding = cell.layout.groups[kMixedSoundings].features[5].recordOffset;

    // The chart set reloads its tables: cleared in place and filled anew, then replaced by another object.
    tables->Clear();
    tables->HiddenPointPositions[{9, 0, 0}] = MakePositionList({{50, 60}});
    // Destroys the old tables together with the list of {50, 60}. From here on, only the cell can
    // keep the first list alive.
    tables = std::make_unique<FeatureTables>();

    // The open cell still reads the lists it was given (the sanitizers would report a freed list).
    const SuppressedFeatures* hidden = cell.file.Suppressed();
    ASSERT_NE(hidden, nullptr);
    const auto list = hidden->pointLists.find(sounding);
    ASSERT_NE(list, hidden->pointLists.end());
    ASSERT_NE(list->second, nullptr);
    EXPECT_EQ(*list->second, (std::vector<IntPoint>{{1, 2}, {3, 4}}));

    // A list the tables hold as null is no list.
    FeatureTables withNull;
    withNull.HiddenPointPositions[{9, 0, 0}] = nullptr;
    // Matches the first area, so there is a result to look into. With the null list alone,
    // Suppressed would have nothing to hold.
    withNull.HiddenAreas = {{12, 5, 5}};
    ASSERT_TRUE(cell.file.LoadIndex(withNull));
    ASSERT_NE(cell.file.Suppressed(), nullptr);
    EXPECT_TRUE(cell.file.Suppressed()->pointLists.empty());
}

TEST(FeatureKey, KeysOrderAsTheUnsignedTriple)
{
    // The first number is read as unsigned: -1 is the largest.
    EXPECT_LT((FeatureKey{1, 0, 0}), (FeatureKey{-1, 0, 0}));
    // As unsigned, INT32_MIN is 0x80000000, just above 0x7FFFFFFF, so the first number decides
    // although the other two parts are at their largest.
    EXPECT_LT((FeatureKey{0x7FFFFFFF, 0xFFFF, 0xFFFF}), (FeatureKey{INT32_MIN, 0, 0}));
    EXPECT_LT((FeatureKey{5, 1, 0xFFFF}), (FeatureKey{5, 2, 0}));
    EXPECT_LT((FeatureKey{5, 2, 3}), (FeatureKey{5, 2, 4}));
    // An ordered map or set needs this: a key must not be less than itself.
    EXPECT_FALSE((FeatureKey{5, 2, 4}) < (FeatureKey{5, 2, 4}));

    // A reference with a negative first number and high 16-bit parts matches its key.
    ZncCell source = MixedCell();
    // The two references differ only in the sign of the first number and in the feature they name.
    // 0xFFFF and 0x8000 would turn negative if read as signed 16-bit values and then miss the key.
    source.references = {{0, -7, 0xFFFF, 0x8000, kMixedPoints, 2}, {0, 7, 0xFFFF, 0x8000, kMixedPoints, 1}};
    Cell cell(source);
    ASSERT_TRUE(cell.Open());
    FeatureTables tables;
    tables.HiddenPoints = {{-7, 0xFFFF, 0x8000}};
    ASSERT_TRUE(cell.file.LoadIndex(tables));
    ASSERT_NE(cell.file.Suppressed(), nullptr);
    EXPECT_EQ(cell.file.Suppressed()->points,
              (std::unordered_set<int32_t>{cell.layout.groups[kMixedPoints].features[2].recordOffset}));
}

TEST(ZNCFile, TheDateStampDecidesWhetherTheReferenceBlockIsRead)
{
    FeatureTables tables;
    tables.HiddenPoints = {{7, 1, 2}};
    ZncCell source = MixedCell();
    source.dateStamp = 20170810;
    Cell old(source);
    ASSERT_TRUE(old.Open());
    // The bytes do hold a block offset, but for this date the reader reports 0, and LoadIndex
    // fails when the tables have something to look for.
    EXPECT_NE(GetInt32(old.bytes, 112), 0);
    EXPECT_EQ(old.file.ReferenceBlockOffset(), 0);
    EXPECT_FALSE(old.file.LoadIndex(tables));
    EXPECT_EQ(old.file.Suppressed(), nullptr);

    // One day later the same field is used, so the boundary lies between these two stamps.
    source.dateStamp = 20170811;
    Cell newer(source);
    ASSERT_TRUE(newer.Open());
    EXPECT_EQ(newer.file.ReferenceBlockOffset(), newer.layout.referenceBlockOffset);
    EXPECT_TRUE(newer.file.LoadIndex(tables));
    ASSERT_NE(newer.file.Suppressed(), nullptr);
    EXPECT_EQ(newer.file.Suppressed()->points.size(), 1u);
}

TEST(ZNCFile, LoadIndexChecksItsCounts)
{
    FeatureTables tables;
    tables.HiddenPoints = {{7, 1, 2}};
    ZncCell source = MixedCell();
    source.references.clear();
    // Makes the writer emit the block although there are no references, so that LoadIndex finds
    // one with nothing in it.
    source.writeReferenceBlock = true;
    Cell empty(source);
    ASSERT_TRUE(empty.Open());
    EXPECT_TRUE(empty.file.LoadIndex(tables));
    EXPECT_EQ(empty.file.Suppressed(), nullptr);

    struct Case {
        const char* name;
        int32_t counts[4];
        bool result;
    };
    // A total of zero or less counts as an empty block, but with a positive total no section may
    // be negative: -1 + 2 = 1 fails. The last sum, 4 x 0x7FFFFFFF, would wrap to -4 in 32 bits and
    // pass for an empty block, so it has to be added up in a wider type.
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0}, true},
        {"negative total", {-4, 0, 0, 0}, true},
        {"a negative section", {-1, 2, 0, 0}, false},
        {"records past the end", {1000, 0, 0, 0}, false},
        {"a sum that overflows 32 bits", {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, false},
    };
    for (const Case& c : cases) {
        Cell cell(MixedCell());
        for (size_t i = 0; i < 4; ++i) {
            // The four counts begin 8 bytes into the reference block, 4 bytes each.
            PutInt32(cell.bytes, static_cast<size_t>(cell.layout.referenceBlockOffset) + 8 + 4 * i, c.counts[i]);
        }
        ASSERT_TRUE(cell.Open()) << c.name;
        EXPECT_EQ(cell.file.LoadIndex(tables), c.result) << c.name;
        EXPECT_EQ(cell.file.Suppressed(), nullptr) << c.name;
    }
    Cell beyond(MixedCell());
    // Only 10 bytes are left after this offset, too few for the 8 leading bytes and four counts,
    // 24 in all. Open accepts the cell all the same, and the failure appears only in LoadIndex.
    PutInt32(beyond.bytes, 112, static_cast<int32_t>(beyond.bytes.size()) - 10);
    ASSERT_TRUE(beyond.Open());
    EXPECT_FALSE(beyond.file.LoadIndex(tables));
    ZNCFile closed;
    EXPECT_FALSE(closed.LoadIndex(tables));
}

}  // namespace
}  // namespace Velkor
