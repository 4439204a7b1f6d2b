// The values only the compiler can work out, on Chart 1 features whose answers are known from the charts: the
// value blocks of topmarks, lights, dangers and depth areas, the flag bytes of edges, points and soundings, and
// the coverage areas.
#include <algorithm>

#include <gtest/gtest.h>

#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "tests/tools/cellcompiler/CompilerFixture.h"

namespace Velkor::CompilerTest {
namespace {

// One compiled Chart 1 cell with what the tests look features up by.
class CompiledCell {
public:
    explicit CompiledCell(const std::string& name) : references_(ReadReferences(Chart1Compiled(name))), state_(buffer_)
    {
        EXPECT_TRUE(cell_.Open(Chart1Compiled(name))) << name;
        entries_ = ReadEntries(cell_);
    }

    // The record offset of the point feature with the identification number and subdivision.
    int32_t PointRecord(uint32_t number, uint16_t subdivision) const
    {
        return Find(references_.points, number, subdivision);
    }
    int32_t SoundingRecord(uint32_t number, uint16_t subdivision) const
    {
        return Find(references_.soundings, number, subdivision);
    }
    // The extent entry of the area or line feature.
    ZNCFile::ExtentEntry Area(uint32_t number, uint16_t subdivision) const
    {
        return Extent(references_.areas, number, subdivision);
    }
    ZNCFile::ExtentEntry Line(uint32_t number, uint16_t subdivision) const
    {
        return Extent(references_.lines, number, subdivision);
    }
    ZNCFile::ExtentEntry Extent(const std::map<Key, int32_t>& section, uint32_t number, uint16_t subdivision) const
    {
        const int32_t geometry = Find(section, number, subdivision);
        const auto it = entries_.byGeometry.find(geometry);
        EXPECT_NE(it, entries_.byGeometry.end());
        return it != entries_.byGeometry.end() ? it->second.extent : ZNCFile::ExtentEntry{};
    }
    const ZNCFile::PointEntry& Point(int32_t record) const { return entries_.byRecord.find(record)->second.point; }
    const ZNCFile::SoundingEntry& Sounding(int32_t record) const
    {
        return entries_.byRecord.find(record)->second.sounding;
    }

    // The value block of the record at the offset (null when it has none).
    const FeatureValueBlock* Block(int32_t record)
    {
        EXPECT_TRUE(cell_.ReadFeatureRecord(record, state_.currentFeature));
        return state_.currentFeature.ValueBlock();
    }

    const ZNCFile::AreaData& AreaGeometry(const ZNCFile::ExtentEntry& entry)
    {
        EXPECT_TRUE(state_.currentAreaGeometry.Read(cell_, entry.geometryOffset, entry.geometrySize));
        return state_.currentAreaGeometry;
    }

    ZNCFile& Cell() { return cell_; }
    CellReadState& State() { return state_; }

private:
    static int32_t Find(const std::map<Key, int32_t>& section, uint32_t number, uint16_t subdivision)
    {
        for (const auto& [key, offset] : section) {
            if (std::get<0>(key) == number && std::get<1>(key) == subdivision) {
                return offset;
            }
        }
        ADD_FAILURE() << "no feature " << number << "/" << subdivision;
        return -1;
    }

    References references_;
    CellEntries entries_;
    ZNCFile cell_;
    PointBuffer buffer_;
    CellReadState state_;
};

TEST(Chart1ValueBlocks, TopmarksKnowWhetherAFloatingObjectCarriesThem)
{
    CompiledCell xms("AA4C1XMS");
    // The topmark of the lateral buoy that names it as its slave.
    const auto* onBuoy = dynamic_cast<const FeatureValueByte*>(xms.Block(xms.PointRecord(3348627667u, 215)));
    ASSERT_NE(onBuoy, nullptr);
    EXPECT_EQ(onBuoy->Value(), 1);
    // The topmark of a special-purpose beacon.
    const auto* onBeacon = dynamic_cast<const FeatureValueByte*>(xms.Block(xms.PointRecord(2428265305u, 238)));
    ASSERT_NE(onBeacon, nullptr);
    EXPECT_EQ(onBeacon->Value(), 0);
    // A topmark of the seasonal buoy in AA5C1AB1.
    CompiledCell ab1("AA5C1AB1");
    const auto* seasonal = dynamic_cast<const FeatureValueByte*>(ab1.Block(ab1.PointRecord(1986830355u, 324)));
    ASSERT_NE(seasonal, nullptr);
    EXPECT_EQ(seasonal->Value(), 1);
}

TEST(Chart1ValueBlocks, ALightAloneAtItsPositionHasNoSectorList)
{
    // Chart 1 has no two lights at one position: the directional light on the beacon carries no list.
    CompiledCell xms("AA4C1XMS");
    EXPECT_EQ(xms.Block(xms.PointRecord(3645417802u, 241)), nullptr);
}

TEST(Chart1ValueBlocks, AnObstructionListsTheDepthAreasItLiesIn)
{
    // The foul area (CATOBS 6) fills the 11 m depth area exactly and so touches the 50 m area around it.
    CompiledCell xms("AA4C1XMS");
    const ZNCFile::ExtentEntry area = xms.Area(1566458184u, 146);
    const auto* depths = dynamic_cast<const FeatureValueDoubles*>(xms.Block(area.RecordOffset()));
    ASSERT_NE(depths, nullptr);
    EXPECT_EQ(depths->Flag(), 0);
    EXPECT_EQ(depths->Values(), (std::vector<double>{11.0, 50.0}));
}

TEST(Chart1ValueBlocks, DepthAreasCarryTheirEdgesContoursAndNeighbours)
{
    CompiledCell xms("AA4C1XMS");
    // The 5 m area between the 30 m contour (towards the 30 m area) and the 0 m contour (towards the drying area).
    const ZNCFile::ExtentEntry area = xms.Area(2501879357u, 136);
    const auto* packed = dynamic_cast<const FeatureValuePacked*>(xms.Block(area.RecordOffset()));
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(packed->Count(), xms.AreaGeometry(area).EdgeCount());
    std::vector<uint8_t> groups;
    for (int32_t k = 0; k < packed->Count(); ++k) {
        groups.push_back(packed->Group(k));
    }
    EXPECT_EQ(groups, (std::vector<uint8_t>{2, 3, 3, 2, 3, 3}));
    EXPECT_EQ(packed->Values(), (std::vector<double>{50, 30, 30, 30, 30, 50, 0, -1, 0, -1}));

    // The drying area's edge along the coast has land beyond it: bit 2 alone.
    const ZNCFile::ExtentEntry drying = xms.Area(1359946634u, 48);
    const auto* coast = dynamic_cast<const FeatureValuePacked*>(xms.Block(drying.RecordOffset()));
    ASSERT_NE(coast, nullptr);
    EXPECT_EQ(coast->Group(0), 4);

    // The one depth area of AA5C1AB1 is bounded by the edge of the cell's data: bits 2 and 3, no values.
    CompiledCell ab1("AA5C1AB1");
    const ZNCFile::ExtentEntry whole = ab1.Area(2504401626u, 308);
    const auto* edge = dynamic_cast<const FeatureValuePacked*>(ab1.Block(whole.RecordOffset()));
    ASSERT_NE(edge, nullptr);
    ASSERT_EQ(edge->Count(), 1);
    EXPECT_EQ(edge->Group(0), 0x0C);
    EXPECT_TRUE(edge->Values().empty());
}

TEST(Chart1Flags, EdgesCarryTheirQualityAndOrientation)
{
    CompiledCell xms("AA4C1XMS");
    // Of the 5 m area's edges, the 30 m contour's edge has QUAPOS 4 and runs backwards in this area; the 0 m
    // contour's last edge has QUAPOS 4 and runs forwards.
    const ZNCFile::AreaData& geometry = xms.AreaGeometry(xms.Area(2501879357u, 136));
    ASSERT_EQ(geometry.EdgeCount(), 6);
    EXPECT_EQ(geometry.EdgeFlags(1), 0x24);
    EXPECT_EQ(geometry.EdgeFlags(5), 0x04);
    EXPECT_EQ(geometry.EdgeFlags(0) & 0x0F, 0);
    EXPECT_EQ(geometry.FeatureFlags(), 0);
}

TEST(Chart1Edges, AContourAndTheTwoDepthAreasItBoundsShareOnePointArray)
{
    CompiledCell xms("AA4C1XMS");
    const int32_t shallow = xms.AreaGeometry(xms.Area(2501879357u, 136)).EdgeOffset(1);
    const ZNCFile::AreaData& deep = xms.AreaGeometry(xms.Area(1839947252u, 135));
    std::vector<int32_t> deepEdges;
    for (int32_t e = 0; e < deep.EdgeCount(); ++e) {
        deepEdges.push_back(deep.EdgeOffset(e));
    }
    EXPECT_NE(std::find(deepEdges.begin(), deepEdges.end(), shallow), deepEdges.end());
    const ZNCFile::ExtentEntry contour = xms.Line(2748889876u, 132);
    ZNCFile::LineData line;
    ASSERT_TRUE(line.Read(xms.Cell(), contour.geometryOffset, contour.geometrySize));
    ASSERT_EQ(line.EdgeCount(), 2);  // the 30 m contour runs along two edges between the areas
    EXPECT_TRUE(line.EdgeOffset(0) == shallow || line.EdgeOffset(1) == shallow);
}

TEST(Chart1Flags, PointsWithDatesAreMarked)
{
    CompiledCell ab1("AA5C1AB1");
    // The seasonal buoy (PERSTA --0331, PEREND --1130) and the buoy withdrawn after 2014-08-27 (DATEND).
    EXPECT_EQ(ab1.Point(ab1.PointRecord(3394103308u, 325)).flags, 0x10);
    EXPECT_EQ(ab1.Point(ab1.PointRecord(2214693290u, 329)).flags, 0x10);
    CompiledCell xms("AA4C1XMS");
    EXPECT_EQ(xms.Point(xms.PointRecord(1640038307u, 262)).flags, 0);
}

TEST(Chart1Flags, SoundingsCarrySweptAndLowAccuracy)
{
    CompiledCell xms("AA4C1XMS");
    // QUASOU 9 on a node of QUAPOS 8: low accuracy, and the quality in the low bits.
    EXPECT_EQ(xms.Sounding(xms.SoundingRecord(3696284634u, 125)).flags, 0x88);
    // TECSOU 6: swept.
    EXPECT_EQ(xms.Sounding(xms.SoundingRecord(1279886990u, 128)).flags, 0x40);
    EXPECT_EQ(xms.Sounding(xms.SoundingRecord(3141451624u, 129)).flags, 0x00);
    // 3.2 m with the cell's sounding factor 10.
    EXPECT_EQ(xms.Cell().SoundingDivisor(), 10u);
    EXPECT_EQ(xms.Sounding(xms.SoundingRecord(3696284634u, 125)).depth, 32);
}

TEST(Chart1Coverage, CellsWithoutCoverageGetTheOutlineOfTheirSurface)
{
    struct Expected {
        const char* cell;
        int32_t rings;
    };
    // AA5C1AB1 is one depth area over the whole cell; the overview AA4C1XMS has holes in its surface.
    for (const Expected& expected : {Expected{"AA5C1AB1", 1}, Expected{"AA4C1XMS", 7}}) {
        SCOPED_TRACE(expected.cell);
        CompiledCell compiled(expected.cell);
        std::vector<uint8_t> categories;
        IntRect box{};
        int32_t rings = 0;
        compiled.Cell().ForEachCoverage(
            compiled.State(), 1,
            [&](const PointBuffer& points, uint8_t category) {
                categories.push_back(category);
                rings = std::max(points.PartCount(), 1);
                box = {points.Points()[0].x, points.Points()[0].y, points.Points()[0].x, points.Points()[0].y};
                for (const IntPoint& p : points.PointSpan()) {
                    box = {std::min(box.x1, p.x), std::min(box.y1, p.y), std::max(box.x2, p.x), std::max(box.y2, p.y)};
                }
                return true;
            },
            {});
        EXPECT_EQ(categories, std::vector<uint8_t>{1});
        EXPECT_EQ(rings, expected.rings);
        // The outer ring spans the cell's extent.
        const auto& extent = compiled.Cell().Extent();
        EXPECT_EQ(box, (IntRect{RoundToInt32(extent[0] * 100), RoundToInt32(extent[1] * 100),
                                RoundToInt32(extent[2] * 100), RoundToInt32(extent[3] * 100)}));
        // No area of "no coverage" (CATCOV 2).
        int calls = 0;
        compiled.Cell().ForEachCoverage(compiled.State(), 2, [&](const PointBuffer&, uint8_t) { return ++calls, true; },
                                        {});
        EXPECT_EQ(calls, 0);
    }
}

}  // namespace
}  // namespace Velkor::CompilerTest
