/*
 * Builds small cells in memory with WriteZncCell, opens the bytes through ZNCFile and compares the
 * points and parts read back with lists written out in the tests. The fixtures hold the bytes, the
 * layout and the opened cell together; the layout says where blocks, records and edges were
 * placed, so a test can load one feature or overwrite one int32. After such an overwrite the cell
 * is opened again before it is read. Area tests go from a geometry block to its edges and rings,
 * coverage tests through the ForEachCoverage callback, and the last test through a feature record
 * and a dictionary.
 */
#include <gtest/gtest.h>

#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "chart/S57Dictionary.h"
#include "tests/chart/ZncSamples.h"

namespace Velkor {
namespace {

using namespace TestSupport;

std::vector<IntPoint> Points(const PointBuffer& buffer)
{
    return {buffer.PointSpan().begin(), buffer.PointSpan().end()};
}

std::vector<int32_t> Parts(const PointBuffer& buffer)
{
    // Two iterators are not int32_t values, so the braces pick the range constructor and the
    // result is a copy that outlives later changes to the buffer.
    return {buffer.PartSpan().begin(), buffer.PartSpan().end()};
}

// A cell of one area group with the features given over the edges given.
class AreaCellTest : public testing::Test {
protected:
    void Write(std::vector<ZncEdge> edges, std::vector<ZncFeature> features)
    {
        ZncCell source;
        source.edges = std::move(edges);
        ZncGroup group;
        group.objectClass = 42;
        group.geometry = 3;
        group.features = std::move(features);
        source.groups.push_back(group);
        bytes_ = WriteZncCell(source, &layout_);
        // A failed ASSERT here leaves Write but not the calling test, which goes on with a cell
        // that did not open.
        ASSERT_TRUE(cell_.OpenMemory(bytes_.data(), bytes_.size()));
    }
    bool Load(size_t feature)
    {
        const ZncLayout::Feature& placed = layout_.groups[0].features[feature];
        // The geometry block is read first, as LoadAreaPoints takes its edges and rings from
        // area_. If that read fails the points are not loaded, so check the result before looking
        // at points_.
        return area_.Read(cell_, placed.geometryOffset, placed.geometrySize) &&
               cell_.LoadAreaPoints(area_, edgePoints_, points_);
    }

    // Declared before cell_ and so destroyed after it, which keeps the bytes alive as long as the
    // cell opened on them.
    std::vector<uint8_t> bytes_;
    ZncLayout layout_;
    ZNCFile cell_;
    ZNCFile::AreaData area_;
    ZNCFile::PointArray edgePoints_;
    PointBuffer points_;
};

// Edge i holds four points (10 i + k, k) for k = 0..3; neighbours share their end points.
std::vector<ZncEdge> FourPointEdges(int count)
{
    std::vector<ZncEdge> edges;
    for (int i = 0; i < count; ++i) {
        ZncEdge edge;
        for (int k = 0; k < 4; ++k) {
            edge.points.push_back({10 * i + k, k});
        }
        edges.push_back(edge);
    }
    return edges;
}

// The first edge of a ring gives all four points and each later one gives three: 4 + 3 = 7 and 4 +
// 3 + 3 = 10. The first point of a later edge is dropped by position, without a comparison: (3, 3)
// is followed by (11, 1), although edge 1 starts at (10, 0).
TEST_F(AreaCellTest, TwoRingsOfTwoAndThreeEdgesGiveSevenAndTenPoints)
{
    ZncFeature twoRings;
    twoRings.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    twoRings.ringEdgeCounts = {2, 3};
    ZncFeature oneRing;
    oneRing.edges = {{0, 0}, {1, 0}};
    oneRing.ringEdgeCounts = {2};
    ZncFeature noRingCount;
    noRingCount.edges = {{0, 0}, {1, 0}, {2, 0}};
    Write(FourPointEdges(5), {twoRings, oneRing, noRingCount});

    ASSERT_TRUE(Load(0));
    EXPECT_EQ(area_.RingCount(), 2);
    EXPECT_EQ(points_.PointCount(), 17);
    EXPECT_EQ(Parts(points_), (std::vector<int32_t>{7, 10}));
    // Ring 1: edge 0 whole, edge 1 from its second point.
    const std::vector<IntPoint> all = Points(points_);
    EXPECT_EQ(std::vector<IntPoint>(all.begin(), all.begin() + 7),
              (std::vector<IntPoint>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {11, 1}, {12, 2}, {13, 3}}));
    // The second ring starts afresh, so edge 2 keeps its first point.
    EXPECT_EQ(all[7], (IntPoint{20, 0}));

    ASSERT_TRUE(Load(1));
    EXPECT_EQ(area_.RingCount(), 1);
    EXPECT_EQ(points_.PointCount(), 7);
    // A single ring leaves the part list empty, whether its count was written, as here, or left
    // out, as in the next feature, where all three edges form one ring of 4 + 3 + 3 points.
    EXPECT_EQ(points_.PartCount(), 0);
    ASSERT_TRUE(Load(2));
    EXPECT_EQ(area_.RingCount(), 0);
    EXPECT_EQ(points_.PointCount(), 10);
    EXPECT_EQ(points_.PartCount(), 0);
}

TEST_F(AreaCellTest, ReversedEdgesRunLastToFirst)
{
    // A triangle of three edges: the second is stored the other way round.
    std::vector<ZncEdge> edges = {{{{0, 0}, {10, 0}}}, {{{5, 10}, {7, 5}, {10, 0}}}, {{{5, 10}, {0, 0}}}};
    ZncFeature triangle;
    // Flag 0x20 turns edge 1 into (10, 0), (7, 5), (5, 10). The turn comes before the shared point
    // is dropped, so (10, 0) goes and not (5, 10).
    triangle.edges = {{0, 0}, {1, 0x20}, {2, 0}};
    ZncFeature startsReversed;
    startsReversed.edges = {{1, 0x20}, {2, 0}};
    Write(edges, {triangle, startsReversed});
    ASSERT_TRUE(Load(0));
    EXPECT_EQ(Points(points_), (std::vector<IntPoint>{{0, 0}, {10, 0}, {7, 5}, {5, 10}, {0, 0}}));
    ASSERT_TRUE(Load(1));
    EXPECT_EQ(Points(points_), (std::vector<IntPoint>{{10, 0}, {7, 5}, {5, 10}, {0, 0}}));
}

TEST_F(AreaCellTest, RingCountsThatDoNotFitTheEdgesFail)
{
    ZncFeature tooMany;
    tooMany.edges = {{0, 0}, {1, 0}};
    // 1 + 2 asks for three edges where two exist.
    tooMany.ringEdgeCounts = {1, 2};
    ZncFeature negative;
    negative.edges = {{0, 0}, {1, 0}};
    // The sum, 3 - 1 = 2, matches the edge count, so a check of the total alone would accept this;
    // the counts have to be checked one by one.
    negative.ringEdgeCounts = {3, -1};
    ZncFeature fewer;  // edges left over after the rings are not used
    fewer.edges = {{0, 0}, {1, 0}, {2, 0}};
    fewer.ringEdgeCounts = {1, 1};
    Write(FourPointEdges(3), {tooMany, negative, fewer});
    EXPECT_FALSE(Load(0));
    EXPECT_FALSE(Load(1));
    ASSERT_TRUE(Load(2));
    EXPECT_EQ(Parts(points_), (std::vector<int32_t>{4, 4}));

    // A ring list that runs past the block.
    const ZncLayout::Feature& placed = layout_.groups[0].features[2];
    // The ring count follows 8 bytes of header and three edge references of 8 bytes each, at byte
    // 32 of the block.
    PutInt32(bytes_, static_cast<size_t>(placed.geometryOffset + 8 + 3 * 8), 1000);  // the ring count
    ASSERT_TRUE(cell_.OpenMemory(bytes_.data(), bytes_.size()));
    EXPECT_FALSE(area_.Read(cell_, placed.geometryOffset, placed.geometrySize));
    // The last successful load left three edges and two rings in area_; a failed Read must clear
    // them so that no stale reference is used.
    EXPECT_EQ(area_.EdgeCount(), 0);
    EXPECT_EQ(area_.RingCount(), 0);
}

TEST_F(AreaCellTest, GeometryBlocksAndPointArraysAreCheckedAgainstTheFile)
{
    ZncFeature square;
    square.edges = {{0, 0}, {1, 0}};
    Write(FourPointEdges(2), {square});
    const ZncLayout::Feature& placed = layout_.groups[0].features[0];
    ZNCFile::LineData line;
    // Four bytes cannot hold the 8-byte header.
    EXPECT_FALSE(line.Read(cell_, placed.geometryOffset, 4));
    EXPECT_FALSE(line.Read(cell_, placed.geometryOffset, -1));
    // The start lies inside the file but the end is 8 bytes past it.
    EXPECT_FALSE(line.Read(cell_, static_cast<int32_t>(bytes_.size()) - 8, 16));
    EXPECT_FALSE(line.Read(cell_, placed.geometryOffset, placed.geometrySize - 1));  // the references are cut
    EXPECT_EQ(line.EdgeCount(), 0);
    ASSERT_TRUE(line.Read(cell_, placed.geometryOffset, placed.geometrySize));
    EXPECT_EQ(line.EdgeCount(), 2);
    EXPECT_EQ(line.EdgeFlags(2), 0);  // out of range
    EXPECT_EQ(line.EdgeOffset(-1), 0);

    ZNCFile::PointArray points;
    const int32_t edge = layout_.edgeOffsets[0];
    // A point takes 8 bytes, so 39 bytes give 39 / 8 = 4 points.
    ASSERT_TRUE(points.Read(cell_, edge, 32 + 7));  // a remainder below 8 is ignored
    EXPECT_EQ(points.Count(), 4);
    EXPECT_EQ(points.Points()[3], (IntPoint{3, 3}));
    EXPECT_FALSE(points.Read(cell_, edge, -8));
    EXPECT_FALSE(points.Read(cell_, static_cast<int32_t>(bytes_.size()) - 8, 16));
    EXPECT_EQ(points.Count(), 0);
    // Added to an offset of 8 or more, this size passes the int32 range, so a wrapped sum must not
    // be mistaken for an end inside the file.
    EXPECT_FALSE(points.Read(cell_, edge, 0x7FFFFFF8));
    EXPECT_FALSE(points.Read(cell_, -0x40000000, 0x7FFFFFF8));  // nothing is allocated for it either
    // Offset and size add up to 0, which a test of the end alone would accept; the negative start
    // has to be refused by itself.
    EXPECT_FALSE(line.Read(cell_, -0x7FFFFFF0, 0x7FFFFFF0));
    // A size of zero is a valid empty array, unlike the failures above, which also leave a count
    // of 0.
    ASSERT_TRUE(points.Read(cell_, edge, 0));
    EXPECT_EQ(points.Count(), 0);

    // An edge reference past the file fails the rings.
    PutInt32(bytes_, static_cast<size_t>(placed.geometryOffset + 8), static_cast<int32_t>(bytes_.size()));
    ASSERT_TRUE(cell_.OpenMemory(bytes_.data(), bytes_.size()));
    EXPECT_FALSE(Load(0));
}

// Repeating an edge is not refused as such: two uses load and give 100 + 99 = 199 points. It is
// the growth that fails, 100 + 299 * 99 = 29,701 points.
TEST_F(AreaCellTest, AnAreaNamingOneEdgeOverAndOverIsRefused)
{
    // 100 points in one edge, named 300 times: 29,701 points from a file of a few kilobytes.
    ZncEdge big;
    for (int i = 0; i < 100; ++i) {
        big.points.push_back({i, i});
    }
    ZncFeature repeated;
    repeated.edges.assign(300, ZncEdgeUse{0, 0});
    ZncFeature twice;
    twice.edges.assign(2, ZncEdgeUse{0, 0});
    Write({big}, {repeated, twice});
    EXPECT_FALSE(Load(0));
    ASSERT_TRUE(Load(1));
    EXPECT_EQ(points_.PointCount(), 199);
}

class CoverageTest : public testing::Test {
protected:
    void SetUp() override
    {
        bytes_ = WriteZncCell(MixedCell(), &layout_);
        ASSERT_TRUE(cell_.OpenMemory(bytes_.data(), bytes_.size()));
    }

    struct Call {
        std::vector<IntPoint> points;
        std::vector<int32_t> parts;
        uint8_t category;
    };
    // Returns what the callback received, in order. The callback returns false at call number
    // stopAfter, and the cancel function returns true at check number cancelAfter; both count from
    // 1, so the default of -1 matches neither.
    std::vector<Call> Walk(uint8_t mask, int stopAfter = -1, int cancelAfter = -1)
    {
        std::vector<Call> calls;
        int checks = 0;
        cell_.ForEachCoverage(
            state_, mask,
            [&](const PointBuffer& rings, uint8_t category) {
                calls.push_back({Points(rings), Parts(rings), category});
                return static_cast<int>(calls.size()) != stopAfter;
            },
            [&] { return ++checks == cancelAfter; });
        return calls;
    }

    std::vector<uint8_t> bytes_;
    ZncLayout layout_;
    ZNCFile cell_;
    PointBuffer points_;
    // Must stay below points_, since members are initialised in declaration order and the state is
    // built on that buffer.
    CellReadState state_{points_};
};

TEST_F(CoverageTest, TheExtentAloneIsOneClosedRing)
{
    // The mask is a set of bits and the category passed back is the bit that matched; 4 stands for
    // the cell extent.
    const std::vector<Call> calls = Walk(4);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].category, 4);
    EXPECT_EQ(calls[0].points,
              (std::vector<IntPoint>{
                  {100000, 200000}, {100000, 260000}, {150000, 260000}, {150000, 200000}, {100000, 200000}}));
    EXPECT_TRUE(calls[0].parts.empty());
}

TEST_F(CoverageTest, CategoriesSelectTheAreas)
{
    // The same rectangle as the extent but walked the other way round, so the point order tells
    // the two apart.
    const std::vector<IntPoint> square = {
        {100000, 200000}, {150000, 200000}, {150000, 260000}, {100000, 260000}, {100000, 200000}};
    std::vector<Call> calls = Walk(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].category, 1);
    EXPECT_EQ(calls[0].points, square);

    calls = Walk(2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].category, 2);
    // Edge 4, then edge 5 backwards without the shared point.
    EXPECT_EQ(calls[0].points,
              (std::vector<IntPoint>{
                  {110000, 210000}, {120000, 210000}, {120000, 220000}, {110000, 220000}, {110000, 210000}}));

    // 7 = 1 + 2 + 4 selects all three, and the extent comes last.
    calls = Walk(7);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].category, 1);
    EXPECT_EQ(calls[1].category, 2);
    EXPECT_EQ(calls[2].category, 4);
    EXPECT_TRUE(Walk(0).empty());
}

TEST_F(CoverageTest, AFalseResultOrCancelEndsTheWholeWalk)
{
    std::vector<Call> calls = Walk(7, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].category, 1);
    // Cancel before the first group.
    EXPECT_TRUE(Walk(7, -1, 1).empty());
    // An empty callback and cancel are allowed.
    cell_.ForEachCoverage(state_, 7, {}, {});
    // The three outlines have five points each, so the count is the same whichever was loaded
    // last.
    EXPECT_EQ(points_.PointCount(), 5);
}

TEST_F(CoverageTest, AnUnreadableCoverageRecordStopsTheWalk)
{
    const ZncLayout::Feature& covered = layout_.groups[kMixedCoverage].features[0];
    PutInt32(bytes_, static_cast<size_t>(covered.recordOffset), 13);
    ASSERT_TRUE(cell_.OpenMemory(bytes_.data(), bytes_.size()));
    // Not even the extent is reported, although it comes from no feature record: the failure ends
    // the whole walk.
    EXPECT_TRUE(Walk(7).empty());
}

TEST(CurrentFeature, AttrDoubleByAcronym)
{
    S57Dictionary dictionary;
    auto valsou = std::make_unique<S57Attribute>();
    valsou->code = 179;
    valsou->acronym = "VALSOU";
    // The lookup by acronym goes through the dictionary to code 179, under which the record holds
    // the text.
    ASSERT_TRUE(dictionary.AddAttribute(std::move(valsou)));

    ZncCell source;
    ZncGroup group;
    group.objectClass = 153;
    ZncFeature feature;
    feature.attributes = {{179, "12.75"}};
    group.features = {feature};
    source.groups.push_back(group);
    ZncLayout layout;
    const std::vector<uint8_t> bytes = WriteZncCell(source, &layout);
    ZNCFile cell;
    ASSERT_TRUE(cell.OpenMemory(bytes.data(), bytes.size()));
    CurrentFeature record;
    ASSERT_TRUE(cell.ReadFeatureRecord(layout.groups[0].features[0].recordOffset, record));

    double value = 0;
    bool missing = true;
    EXPECT_TRUE(record.AttrDouble(&dictionary, "VALSOU", value, missing));
    // 12.75 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(value, 12.75);
    EXPECT_FALSE(missing);
    // An acronym the dictionary does not know also resets the outputs: the 12.75 from the call
    // before becomes 0 and missing turns true.
    EXPECT_FALSE(record.AttrDouble(&dictionary, "DRVAL1", value, missing));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(missing);
    EXPECT_FALSE(record.AttrDouble(nullptr, "VALSOU", value, missing));
}

}  // namespace
}  // namespace Velkor
