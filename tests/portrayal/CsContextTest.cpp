/*
 * Tests the groundwork shared by the CS procedures against a fixture library: cached symbol
 * indices and class codes, the low-accuracy test on edge flags, the choice of a routine by
 * procedure, geometry and pass, and the search for CS calls in a list. The last test joins several
 * parts: boundary lists are offered to a cell's edges through the low-accuracy test, and the
 * builder's records are read back in drawing order. The current cell must be set and the feature's
 * geometry read before a list is offered.
 */
#include "portrayal/CsContext.h"

#include <vector>

#include <gtest/gtest.h>

#include "chart/InstructionText.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "tests/portrayal/PortrayalFixture.h"
#include "tests/support/portrayal/DrawListText.h"

namespace Velkor {
namespace {

using namespace TestSupport;

using CsContextTest = PortrayalTest;

TEST_F(CsContextTest, TheLoadCachesTheSymbolIndicesAndClassCodes)
{
    const CsContext& context = TheCsContext();
    const PresentationLibrary& library = Library();
    // The addresses are compared, so the context must hold a pointer to the live settings and not
    // a copy. A later change to the settings is then seen without caching again.
    EXPECT_EQ(context.Settings, &CurrentPortrayalSettings());
    const struct {
        const char* name;
        int16_t cached;
    } symbols[] = {
        {"SOUNDS00", context.SOUNDS00}, {"SOUNDS10", context.SOUNDS10}, {"SOUNDS50", context.SOUNDS50},
        {"SOUNDSA1", context.SOUNDSA1}, {"SOUNDSB1", context.SOUNDSB1}, {"SOUNDSC2", context.SOUNDSC2},
        {"SOUNDG00", context.SOUNDG00}, {"SOUNDG30", context.SOUNDG30}, {"SOUNDGB1", context.SOUNDGB1},
        {"SOUNDGC2", context.SOUNDGC2}, {"SAFCON10", context.SAFCON10}, {"SAFCON60", context.SAFCON60},
    };
    for (const auto& symbol : symbols) {
        EXPECT_EQ(symbol.cached, library.symbols.IndexOf(symbol.name)) << symbol.name;
        // Equality alone would also pass if both sides were -1, so each symbol must be found as
        // well.
        EXPECT_GE(symbol.cached, 0) << symbol.name;
    }
    // The library has no SAFCON00: that member alone is -1.
    EXPECT_EQ(context.SAFCON00, -1);
    EXPECT_EQ(context.DRGARE, Fixture::kDRGARE);
    EXPECT_EQ(context.DEPARE, Fixture::kDEPARE);
    EXPECT_EQ(context.COALNE, Fixture::kCOALNE);
    EXPECT_EQ(context.OBSTRN, Fixture::kOBSTRN);
    EXPECT_EQ(context.UWTROC, Fixture::kUWTROC);

    // Without a library the context is left as it is.
    const int16_t sounds = context.SOUNDS00;
    FreePresentationLibraryGlobals();
    // A second settings object has its own address, so a call that stored its argument in spite of
    // the missing library would show in the next comparison.
    PortrayalSettings other;
    CacheSymbolIndices(&other);
    EXPECT_EQ(context.Settings, &CurrentPortrayalSettings());
    EXPECT_EQ(context.SOUNDS00, sounds);
}

TEST(IsLowAccuracyFlagTest, QualityCodesTwoToNineAreOfLowAccuracy)
{
    // Covers the whole byte with an int counter, since a uint8_t would wrap from 255 to 0 and
    // never end the loop. The low four bits alone decide: 0x14 has quality 4 and is of low
    // accuracy, 0x2A has quality 10 and is not.
    for (int flags = 0; flags < 256; ++flags) {
        const int quality = flags & 0x0F;
        EXPECT_EQ(IsLowAccuracyFlag(static_cast<uint8_t>(flags)), quality >= 2 && quality <= 9) << flags;
    }
}

TEST(DispatchCsProcedureTest, WhichProcedureRunsForEachNumberGeometryAndPass)
{
    struct Row {
        CsProcedure procedure;
        CsDispatch point, line, area;
    };
    const CsDispatch none;
    auto both = [](CsRoutine routine, CsCondition condition = CsCondition::None) {
        return CsDispatch{routine, true, true, condition};
    };
    auto first = [](CsRoutine routine, CsCondition condition = CsCondition::None) {
        return CsDispatch{routine, true, false, condition};
    };
    auto second = [](CsRoutine routine, CsCondition condition = CsCondition::None) {
        return CsDispatch{routine, false, true, condition};
    };
    // A routine need not bear the name of its procedure: QUAPOS runs QuaposPoint for points and
    // Qualin for lines, while QUALIN itself runs nothing. SLCONS has a different routine for each
    // geometry, and its area routine also carries a condition.
    const Row rows[] = {
        {CsProcedure::CLRLIN, none, none, none},
        {CsProcedure::DATCVR, none, none, none},
        {CsProcedure::DEPARE, none, none, both(CsRoutine::Depare)},
        {CsProcedure::DEPCNT, none, both(CsRoutine::Depcnt), none},
        {CsProcedure::DEPVAL, none, none, none},
        {CsProcedure::LEGLIN, none, none, none},
        {CsProcedure::LIGHTS, both(CsRoutine::Lights, CsCondition::LightsClass), none, none},
        {CsProcedure::LITDSN, none, none, none},
        {CsProcedure::OBSTRN, second(CsRoutine::Obstrn), both(CsRoutine::Obstrn), both(CsRoutine::Obstrn)},
        {CsProcedure::OWNSHP, none, none, none},
        {CsProcedure::PASTRK, none, none, none},
        {CsProcedure::QUAPOS, second(CsRoutine::QuaposPoint), both(CsRoutine::Qualin), none},
        {CsProcedure::QUALIN, none, none, none},
        {CsProcedure::QUAPNT, none, none, none},
        {CsProcedure::RESARE, none, none, both(CsRoutine::ResareArea)},
        {CsProcedure::RESTRN, none, none, first(CsRoutine::Restrn, CsCondition::RestrnAttribute)},
        {CsProcedure::RESCSP, none, none, none},
        {CsProcedure::SAFCON, none, none, none},
        {CsProcedure::SLCONS, second(CsRoutine::LowAccuracyPoint), both(CsRoutine::Slcons),
         second(CsRoutine::SlconsArea, CsCondition::NoOwnBoundaryLine)},
        {CsProcedure::SEABED, none, none, none},
        {CsProcedure::SNDFRM, none, none, none},
        {CsProcedure::SOUNDG, none, none, none},
        {CsProcedure::SYMINS, both(CsRoutine::Symins), both(CsRoutine::Symins), both(CsRoutine::Symins)},
        {CsProcedure::TOPMAR, second(CsRoutine::Topmar), none, none},
        {CsProcedure::UDWHAZ, none, none, none},
        {CsProcedure::VESSEL, none, none, none},
        {CsProcedure::VRMEBL, none, none, none},
        {CsProcedure::WRECKS, second(CsRoutine::Wrecks), none, both(CsRoutine::Wrecks)},
    };
    // Compares field by field; a field added to CsDispatch goes unchecked until it is compared
    // here as well.
    auto same = [](const CsDispatch& a, const CsDispatch& b) {
        return a.routine == b.routine && a.firstPass == b.firstPass && a.secondPass == b.secondPass &&
               a.condition == b.condition;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(CsProcedureName(row.procedure)));
        EXPECT_TRUE(same(DispatchCsProcedure(row.procedure, 1), row.point));
        EXPECT_TRUE(same(DispatchCsProcedure(row.procedure, 2), row.line));
        EXPECT_TRUE(same(DispatchCsProcedure(row.procedure, 3), row.area));
        // Geometry is 1 for a point, 2 for a line and 3 for an area. The values just outside that
        // range must select nothing, even for SYMINS, which runs for all three.
        EXPECT_TRUE(same(DispatchCsProcedure(row.procedure, 0), none));
        EXPECT_TRUE(same(DispatchCsProcedure(row.procedure, 4), none));
    }
    EXPECT_TRUE(same(DispatchCsProcedure(CsProcedure::None, 3), none));
    EXPECT_TRUE(same(DispatchCsProcedure(static_cast<CsProcedure>(29), 3), none));
    EXPECT_TRUE(same(DispatchCsProcedure(static_cast<CsProcedure>(255), 1), none));
}

TEST_F(CsContextTest, TheFirstAndLastCallOfAChosenProcedure)
{
    const InstList list = List("SY(BOYCAN60);CS(SYMINS02);CS(DEPCNT02);TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26);"
                               "CS(SLCONS03);CS(RESTRN01)");
    // Position in the list decides, not the order of the choices: SLCONS is named first, but
    // DEPCNT stands at index 2 and SLCONS at 4. The result points into the list, so it is valid
    // only as long as the list is.
    const InstCS* found = FindFirstCs(list, {CsProcedure::SLCONS, CsProcedure::DEPCNT});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &list.At(2));
    found = FindLastCs(list, {CsProcedure::SYMINS, CsProcedure::DEPCNT, CsProcedure::SLCONS});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &list.At(4));
    EXPECT_EQ(FindFirstCs(list, {CsProcedure::DEPARE, CsProcedure::WRECKS}), nullptr);
    EXPECT_EQ(FindLastCs(List("SY(BOYCAN60)"), {CsProcedure::SYMINS}), nullptr);
}

TEST_F(CsContextTest, ABoundaryListHoldsTheProceduresLinesThenTheFeaturesInstructionsByRank)
{
    std::vector<std::unique_ptr<InstBS>> own;
    InstList ownLines = List("LC(LOWACC21)");
    own.push_back(ownLines.At(0).Clone());
    // A null entry in either input is skipped and leaves no gap in the described list.
    own.push_back(nullptr);
    const InstList feature = List("TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26);SY(BOYCAN60);LS(DASH,1,CHBLK);AC(DEPVS)");
    std::vector<const InstBS*> kept;
    for (const auto& instruction : feature) {
        kept.push_back(instruction.get());
    }
    kept.push_back(nullptr);
    // The feature's order TX, SY, LS, AC comes out as AC, LS, SY, TX, with the procedure's LC
    // placed ahead of the LS.
    std::unique_ptr<InstList> list = MakeBoundaryList(std::move(own), kept);
    EXPECT_EQ(DescribeList(*list, Library()),
              "[AC(DEPVS,255);LC(LOWACC21);LS(DASH,1,CHBLK);SY(BOYCAN60);TX(OBJNAM,1,2,10,CHBLK,group 26)]");
    // The feature's instructions were copied, not taken.
    EXPECT_EQ(feature.Count(), 4u);
    EXPECT_NE(&list->At(3), &feature.At(1));
    // No input gives an empty list that can be dereferenced, not a null pointer.
    EXPECT_TRUE(MakeBoundaryList({})->Empty());
}

// Two line features over shared edges; each edge's flag byte holds its quality of position.
ZncCell QualityLines()
{
    ZncCell cell;
    for (int i = 0; i < 4; ++i) {
        cell.edges.push_back({{{i * 100, 0}, {i * 100 + 100, 0}}});
    }
    ZncGroup lines;
    lines.objectClass = Fixture::kCOALNE;
    lines.geometry = 2;
    ZncFeature west;
    west.edges = {{0, 0x01}, {1, 0x04}, {2, 0x14}};  // the last one is not drawn
    ZncFeature east;
    east.edges = {{1, 0x04}, {3, 0x2A}};  // 10: precisely known; run backwards
    lines.features = {west, east};
    cell.groups.push_back(lines);
    ZncGroup areas;
    areas.objectClass = Fixture::kLNDARE;
    areas.geometry = 3;
    ZncFeature land;
    land.edges = {{0, 0x80}, {3, 0x00}};
    areas.features = {land};
    cell.groups.push_back(areas);
    return cell;
}

TEST_F(CsContextTest, BoundaryListsAreOfferedEdgeByEdgeAndInternedOnce)
{
    TestCell cell(QualityLines());
    S57DrawT& builder = SecondPassDrawList();
    builder.SetCurrentCell(&cell.File(), &cell.State());
    // Offers two lists with opposite edge tests, so each drawn edge of the feature takes exactly
    // one of them, and returns whether each list found a place.
    auto submit = [&](size_t feature) {
        EXPECT_TRUE(cell.ReadGeometry(0, feature));
        const int32_t key = cell.Feature(0, feature).recordOffset;
        const bool low = SubmitBoundaryList(builder, NewList("LC(LOWACC21)"), [&](S57Draw& b, const InstList& l) {
            // The numbers after the builder are the geometry, the second-pass-only flag and the
            // priority; the last two come back in the records.
            return OfferToEdges(b, 2, 0, 4, l, key, [](uint8_t flags) { return IsLowAccuracyFlag(flags); });
        });
        const bool accurate =
            SubmitBoundaryList(builder, NewList("LS(SOLD,1,CSTLN)"), [&](S57Draw& b, const InstList& l) {
                return OfferToEdges(b, 2, 0, 4, l, key, [](uint8_t flags) { return !IsLowAccuracyFlag(flags); });
            });
        return std::pair{low, accurate};
    };
    EXPECT_EQ(submit(0), (std::pair{true, true}));
    // The low-accuracy list of the second feature reaches only edge 1, which already holds the
    // same list from the first. The call still returns true, and the records show that edge once.
    EXPECT_EQ(submit(1), (std::pair{true, true}));
    // The land area's boundary, offered for the second pass alone at a higher priority: its edge flagged 0x80 is
    // passed over, the other takes the boundary list.
    ASSERT_TRUE(cell.ReadGeometry(1, 0));
    EXPECT_TRUE(SubmitBoundaryList(builder, NewList("LS(DASH,2,CHMGD)"), [](S57Draw& b, const InstList& l) {
        return OfferToEdges(b, 3, 1, 5, l, 0, [](uint8_t) { return true; });
    }));
    // An offer with geometry 1 is placed on no edge, so the call returns false and its list is not
    // counted among the interned ones.
    EXPECT_FALSE(SubmitBoundaryList(builder, NewList("LS(DOTT,1,CHBLK)"), [](S57Draw& b, const InstList& l) {
        return OfferToEdges(b, 1, 1, 9, l, 0, [](uint8_t) { return true; });
    }));

    std::vector<EdgeRecord*> records;
    // Lower priorities come first, so edge 3 appears twice: at 4 with the line feature's list,
    // then at 5 with the area's.
    builder.EdgeRecordsInDrawingOrder(records);
    std::vector<std::string> edges;
    for (const EdgeRecord* record : records) {
        edges.push_back(cell.EdgeName(record->EdgeOffset) + " " + std::to_string(record->Priority) +
                        (record->Reversed != 0 ? " reversed " : " ") + std::to_string(record->SecondPassOnly) + " " +
                        DescribeList(*record->Instructions, Library()));
    }
    EXPECT_EQ(edges, (std::vector<std::string>{
                         "e0 4 0 [LS(SOLD,1,CSTLN)]",
                         "e1 4 0 [LC(LOWACC21)]",
                         "e3 4 reversed 0 [LS(SOLD,1,CSTLN)]",
                         "e3 5 1 [LS(DASH,2,CHMGD)]",
                     }));
    // Three lists, the two line lists interned once although both features made them.
    EXPECT_EQ(builder.InternedListCount(), 3u);
    // The builder outlives the local cell it was pointed at, so it is emptied before that cell
    // goes.
    builder.Clear();
}

}  // namespace
}  // namespace Velkor
