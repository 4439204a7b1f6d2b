// The depth and hazard procedures on compiled Chart 1 cells: they read the per-edge contour and neighbour values of
// depth areas and the depth areas around a hazard that the compiler works out. The expected answers come from the
// S-57 attributes of the cells (depth ranges, contour values, sounding and water level of the hazards).
#include <algorithm>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "chart/Instructions.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/CsContext.h"
#include "portrayal/CsDepth.h"
#include "portrayal/CsHazards.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/S57Draw.h"
#include "tests/tools/cellcompiler/CompilerFixture.h"

namespace Velkor::CompilerTest {
namespace {

// One compiled Chart 1 cell, its features found by identification number and subdivision.
class Cell {
public:
    explicit Cell(const std::string& name) : references_(ReadReferences(Chart1Compiled(name))), state_(buffer_)
    {
        EXPECT_TRUE(file_.Open(Chart1Compiled(name))) << name;
        entries_ = ReadEntries(file_);
    }

    // Reads the area or line feature's record and geometry into the read state.
    void LoadArea(uint32_t number, uint16_t subdivision)
    {
        const ZNCFile::ExtentEntry entry = Extent(references_.areas, number, subdivision);
        ASSERT_TRUE(state_.currentAreaGeometry.Read(file_, entry.geometryOffset, entry.geometrySize));
        ASSERT_TRUE(file_.ReadFeatureRecord(entry.RecordOffset(), state_.currentFeature));
    }
    // The edge offsets of an area feature.
    std::set<int32_t> AreaEdges(uint32_t number, uint16_t subdivision)
    {
        const ZNCFile::ExtentEntry entry = Extent(references_.areas, number, subdivision);
        EXPECT_TRUE(state_.currentAreaGeometry.Read(file_, entry.geometryOffset, entry.geometrySize));
        std::set<int32_t> edges;
        for (int32_t edge = 0; edge < state_.currentAreaGeometry.EdgeCount(); ++edge) {
            edges.insert(state_.currentAreaGeometry.EdgeOffset(edge));
        }
        return edges;
    }
    // The edge offsets of a line feature.
    std::set<int32_t> LineEdges(uint32_t number, uint16_t subdivision)
    {
        const ZNCFile::ExtentEntry entry = Extent(references_.lines, number, subdivision);
        EXPECT_TRUE(state_.currentLineGeometry.Read(file_, entry.geometryOffset, entry.geometrySize));
        std::set<int32_t> edges;
        for (int32_t edge = 0; edge < state_.currentLineGeometry.EdgeCount(); ++edge) {
            edges.insert(state_.currentLineGeometry.EdgeOffset(edge));
        }
        return edges;
    }
    // Reads the point feature's record and sets its entry as the current point.
    void LoadPoint(uint32_t number, uint16_t subdivision)
    {
        const int32_t record = Find(references_.points, number, subdivision);
        const auto entry = entries_.byRecord.find(record);
        ASSERT_NE(entry, entries_.byRecord.end());
        CurrentPointEntry() = entry->second.point;
        ASSERT_TRUE(file_.ReadFeatureRecord(record, state_.currentFeature));
    }

    const ZNCFile& File() const { return file_; }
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
    ZNCFile::ExtentEntry Extent(const std::map<Key, int32_t>& section, uint32_t number, uint16_t subdivision) const
    {
        const auto it = entries_.byGeometry.find(Find(section, number, subdivision));
        EXPECT_NE(it, entries_.byGeometry.end());
        return it != entries_.byGeometry.end() ? it->second.extent : ZNCFile::ExtentEntry{};
    }

    References references_;
    CellEntries entries_;
    ZNCFile file_;
    PointBuffer buffer_;
    CellReadState state_;
};

class Chart1DepthPortrayal : public ::testing::Test {
protected:
    void SetUp() override
    {
        CompilerSetup::Get();
        ASSERT_NE(CurrentPresentationLibrary(), nullptr);
        ASSERT_NE(CurrentS57Dictionary(), nullptr);
        InitPortrayalSettings(CurrentPortrayalSettings());
        CacheSymbolIndices(&CurrentPortrayalSettings());
        ASSERT_NE(TheCsContext().DEPARE, 0);
        ASSERT_NE(TheCsContext().OBSTRN, 0);
        ASSERT_TRUE(CreateDrawItemPool());
        CurrentScaleDenominator() = 0.0;
    }
    void TearDown() override
    {
        SecondPassDrawList().Clear();
        DestroyDrawItemPool();
        CurrentPointEntry() = ZNCFile::PointEntry{};
        InitPortrayalSettings(CurrentPortrayalSettings());
    }

    // The edges on which the depth area draws the safety contour.
    std::set<int32_t> SafetyContourEdges(Cell& cell, uint32_t number, uint16_t subdivision)
    {
        cell.LoadArea(number, subdivision);
        S57DrawT& builder = SecondPassDrawList();
        builder.Clear();
        builder.SetCurrentCell(&cell.File(), &cell.State());
        InstList out;
        CsDepare(false, 4, true, builder, TheCsContext().DEPARE, out);
        std::set<int32_t> edges;
        builder.Edges().ForEach([&](const EdgeRecord* record) {
            const InstList& list = *record->Instructions;
            EXPECT_EQ(list.At(0).Kind(), InstKind::LS);
            EXPECT_EQ(record->Priority, 8);
            edges.insert(record->EdgeOffset);
        });
        builder.SetCurrentCell(nullptr, nullptr);
        return edges;
    }
};

std::set<int32_t> Union(std::set<int32_t> a, const std::set<int32_t>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

std::set<int32_t> Shared(const std::set<int32_t>& a, const std::set<int32_t>& b)
{
    std::set<int32_t> shared;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(shared, shared.end()));
    return shared;
}

// Two columns of depth areas in AA5C1HIO lie in the 50-100 m area. The second runs 30-100, 10-30, 5-10, 0-5 and
// drying, divided by the contours of 30, 10, 5 and 0 m; the first runs 30-100, 5-10 and drying, divided by the
// contours of 30 and 0 m only. An edge carries the safety contour where the water on one side is shallower than
// the safety contour and on the other side at least as deep.
TEST_F(Chart1DepthPortrayal, TheSafetyContourFollowsTheEdgesBetweenUnsafeAndSafeWater)
{
    Cell hio("AA5C1HIO");
    const std::set<int32_t> contour10 = hio.LineEdges(182002328u, 72);
    const std::set<int32_t> contour30First = hio.LineEdges(1682328792u, 38);
    const std::set<int32_t> contour30Second = hio.LineEdges(3618911524u, 71);
    const std::set<int32_t> around = hio.AreaEdges(1287382674u, 75);    // the 50-100 m area
    const std::set<int32_t> five = hio.AreaEdges(3569370493u, 69);      // 5-10 m, second column
    const std::set<int32_t> fiveFirst = hio.AreaEdges(607997020u, 44);  // 5-10 m, first column
    ASSERT_FALSE(contour10.empty());
    ASSERT_FALSE(contour30First.empty());
    ASSERT_FALSE(contour30Second.empty());
    ASSERT_EQ(Shared(five, hio.AreaEdges(489903226u, 61)), contour10);

    CurrentPortrayalSettings().SafetyContour = 10.0;
    // The 10-30 m area: along the 10 m contour alone.
    EXPECT_EQ(SafetyContourEdges(hio, 489903226u, 61), contour10);
    // The 5-10 m area beside it: the 10 m contour and its sides towards the 50-100 m area.
    EXPECT_EQ(SafetyContourEdges(hio, 3569370493u, 69), Union(contour10, Shared(five, around)));
    // Where no 10 m contour was surveyed the 5-10 m area meets the 30-100 m area on the 30 m contour.
    EXPECT_EQ(SafetyContourEdges(hio, 607997020u, 44), Union(contour30First, Shared(fiveFirst, around)));
    // The 30-100 m area of the second column touches no water shallower than 10 m.
    EXPECT_TRUE(SafetyContourEdges(hio, 2594965002u, 59).empty());

    // With a safety contour of 30 m that area carries it along the 30 m contour to the 10-30 m area.
    CurrentPortrayalSettings().SafetyContour = 30.0;
    EXPECT_EQ(SafetyContourEdges(hio, 2594965002u, 59), contour30Second);
}

struct DangerCase {
    const char* name;
    const char* cell;
    uint32_t number;
    uint16_t subdivision;
    uint8_t geometry;
    double safetyContour;
    bool shallowWaterDangers;
    bool isolated;
    uint8_t displayCategory;  // after the procedure
};

// The point obstructions of AA5C1HIO: VALSOU 8, WATLEV 3, one in the 30-100 m area and one in the 10-30 m area.
// The foul area of AA4C1XMS (CATOBS 6, no sounding, so taken as 0.01 m) fills the 11-50 m area and shares its
// boundary with the 50-100 m area: safe water beside it up to a safety contour of 50 m.
const DangerCase kDangers[] = {
    {"in 30 m water, safety 10", "AA5C1HIO", 2566093059u, 46, 1, 10.0, false, true, 1},
    {"in 10 m water, safety 10", "AA5C1HIO", 2891856056u, 70, 1, 10.0, false, true, 1},
    {"in 10 m water, safety 20", "AA5C1HIO", 2891856056u, 70, 1, 20.0, false, false, 2},
    {"in 10 m water, safety 20, shallow dangers", "AA5C1HIO", 2891856056u, 70, 1, 20.0, true, true, 2},
    {"deeper than safety 5", "AA5C1HIO", 2566093059u, 46, 1, 5.0, false, false, 2},
    {"foul area, safety 50", "AA4C1XMS", 1566458184u, 146, 3, 50.0, false, true, 1},
    {"foul area, safety 60", "AA4C1XMS", 1566458184u, 146, 3, 60.0, false, false, 2},
};

TEST_F(Chart1DepthPortrayal, ObstructionsAreIsolatedDangersWhereTheWaterAroundIsSafe)
{
    const int32_t isolatedSymbol = CurrentPresentationLibrary()->symbols.IndexOf("ISODGR01");
    ASSERT_GE(isolatedSymbol, 0);
    for (const DangerCase& c : kDangers) {
        SCOPED_TRACE(c.name);
        Cell cell(c.cell);
        if (c.geometry == 1) {
            cell.LoadPoint(c.number, c.subdivision);
        } else {
            cell.LoadArea(c.number, c.subdivision);
        }
        CurrentPortrayalSettings().SafetyContour = c.safetyContour;
        CurrentPortrayalSettings().ShallowWaterDangers = c.shallowWaterDangers;
        S57DrawT& builder = SecondPassDrawList();
        builder.Clear();
        builder.SetCurrentCell(&cell.File(), &cell.State());
        InstList out;
        HazardRequest request{4, 2, 34050, 0, &out};
        ASSERT_TRUE(CsObstrn(builder, TheCsContext().OBSTRN, c.geometry, request));
        builder.SetCurrentCell(nullptr, nullptr);
        EXPECT_EQ(request.displayCategory, c.displayCategory);
        EXPECT_EQ(request.priority, c.isolated ? 8 : 4);
        bool hasIsolatedSymbol = false;
        for (size_t i = 0; i < out.Count(); ++i) {
            hasIsolatedSymbol = hasIsolatedSymbol || (out.At(i).Kind() == InstKind::SY &&
                                                      static_cast<const InstSY&>(out.At(i)).symbol == isolatedSymbol);
        }
        EXPECT_EQ(hasIsolatedSymbol, c.isolated);
    }
}

}  // namespace
}  // namespace Velkor::CompilerTest
