// Depth shades, safety contour along depth-area edges, depth contours with their labels, and the depth under a
// hazard.
#include "portrayal/CsDepth.h"

#include <gtest/gtest.h>

#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsContext.h"
#include "tests/portrayal/DepthFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using namespace DepthFixture;

// Each helper runs one procedure and returns its output as text, starting anew each time so that
// cases do not build up on each other. Settings are read at the time of the call, so a test may
// change them between two calls.
class DepthTest : public DepthProcedureTest {
protected:
    std::string Seabed(double drval1, double drval2) const
    {
        InstList out;
        CsSeabed(drval1, drval2, out);
        return Describe(out);
    }
    std::string Labels(double value) const
    {
        // The leftover 9999 shows that the output is replaced, not appended to, even where the
        // expected answer is no label at all.
        std::vector<uint16_t> out{9999};
        SafetyContourLabels(value, out);
        return Names(out);
    }
};

TEST_F(DepthTest, SeabedShadesWithFourShades)
{
    // Shallow contour 5, safety contour 10, deep contour 20.
    struct Case {
        double drval1, drval2;
        const char* list;
    };
    // DRVAL1 is compared with a small tolerance: 9.9999995 counts as 10 and gives DEPMD, while
    // 9.99 stays DEPMS. Reaching a contour is not enough, DRVAL2 must also lie beyond it, so 0 to
    // 0 is still DEPIT and 0 to 0.01 is DEPVS.
    const Case cases[] = {
        {-1.0, 5.0, "[AC(DEPIT,255)]"},  // DRVAL1 missing reads -1
        {0.0, 0.0, "[AC(DEPIT,255)]"},   {0.0, 0.01, "[AC(DEPVS,255)]"},  {-0.0000005, 2.0, "[AC(DEPVS,255)]"},
        {5.0, 5.0, "[AC(DEPVS,255)]"},  // drval2 must be deeper than the contour
        {5.0, 10.0, "[AC(DEPMS,255)]"},  {10.0, 15.0, "[AC(DEPMD,255)]"}, {9.9999995, 15.0, "[AC(DEPMD,255)]"},
        {9.99, 15.0, "[AC(DEPMS,255)]"}, {20.0, 50.0, "[AC(DEPDW,255)]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Seabed(c.drval1, c.drval2), c.list) << c.drval1 << " " << c.drval2;
    }
    CurrentPortrayalSettings().ShallowPattern = true;
    // The pattern follows the colour fill and depends on the safety contour of 10: water from 5
    // gets it, water from 10 does not.
    EXPECT_EQ(Seabed(5.0, 10.0), "[AC(DEPMS,255);AP(DIAMOND1)]");
    EXPECT_EQ(Seabed(10.0, 15.0), "[AC(DEPMD,255)]");
    EXPECT_EQ(Seabed(-1.0, -0.99), "[AC(DEPIT,255);AP(DIAMOND1)]");
}

TEST_F(DepthTest, SeabedShadesWithTwoShades)
{
    PortrayalSettings& settings = CurrentPortrayalSettings();
    // With two shades the contours of 5 and 20 no longer matter: 5 to 10 keeps DEPVS, and from 10
    // on it is DEPDW. Drying ground keeps its own DEPIT.
    settings.TwoShades = true;
    const std::pair<std::pair<double, double>, const char*> cases[] = {
        {{-1.0, 0.0}, "[AC(DEPIT,255)]"},  {{0.0, 5.0}, "[AC(DEPVS,255)]"},   {{5.0, 10.0}, "[AC(DEPVS,255)]"},
        {{10.0, 15.0}, "[AC(DEPDW,255)]"}, {{30.0, 50.0}, "[AC(DEPDW,255)]"},
    };
    for (const auto& [range, list] : cases) {
        EXPECT_EQ(Seabed(range.first, range.second), list) << range.first;
    }
    settings.ShallowPattern = true;
    EXPECT_EQ(Seabed(5.0, 10.0), "[AC(DEPVS,255);AP(DIAMOND1)]");
    EXPECT_EQ(Seabed(10.0, 15.0), "[AC(DEPDW,255)]");
}

TEST_F(DepthTest, ContourLabels)
{
    // One symbol stands for each digit: 25.5 gives SAFCON22 for the tens, SAFCON15 for the units
    // and SAFCON55 for the tenths, while 31.5 no longer shows its tenths. Tenths are cut, not
    // rounded, so 4.96 ends in SAFCON69. 5.3 needs care, as 5.3 minus 5 is slightly under 0.3 in
    // binary and cutting ten times that would give 2. A zero tenth is left out, and a value that
    // close to 100 counts as 100 and gets no label.
    const std::pair<double, const char*> cases[] = {
        {0.0, "SAFCON00"},
        {4.96, "SAFCON04 SAFCON69"},
        {5.3, "SAFCON05 SAFCON63"},
        {10.0, "SAFCON21 SAFCON10"},
        {25.5, "SAFCON22 SAFCON15 SAFCON55"},
        {31.5, "SAFCON23 SAFCON11"},
        {99.9, "SAFCON29 SAFCON19"},
        {99.9999995, ""},
        {100.0, ""},
        {250.0, ""},
        {-0.5, ""},
    };
    for (const auto& [value, labels] : cases) {
        EXPECT_EQ(Labels(value), labels) << value;
    }
}

class DepthWithoutSafcon00Test : public DepthTest {
protected:
    std::unique_ptr<PresentationLibrary> MakeLibrary() const override { return MakeDepthLibrary("SAFCON00"); }
};

TEST_F(DepthWithoutSafcon00Test, AMissingFamilyGivesNoLabel)
{
    // 4.5 needs SAFCON04 and a tenths symbol, yet the absence of SAFCON00 alone drops the whole
    // label, with no partial one returned. 25.5 takes its digits from other families and is
    // unchanged.
    EXPECT_EQ(Labels(4.5), "");
    EXPECT_EQ(Labels(25.5), "SAFCON22 SAFCON15 SAFCON55");
}

// A square depth area of four edges e0..e3; its value block as given.
ZncCell DepthArea(int32_t objectClass, std::vector<ZncAttribute> attributes, std::vector<uint8_t> edgeFlags,
                  std::vector<uint8_t> block)
{
    ZncFeature feature;
    feature.attributes = std::move(attributes);
    // Reference i names edge i, and the geometry below supplies four edges, so no more than four
    // flags may be given.
    for (size_t i = 0; i < edgeFlags.size(); ++i) {
        feature.edges.push_back({static_cast<int32_t>(i), edgeFlags[i]});
    }
    feature.valueBlock = std::move(block);
    return OneFeature(objectClass, 3, feature,
                      {{{{0, 0}, {100, 0}}}, {{{100, 0}, {100, 100}}}, {{{100, 100}, {0, 100}}}, {{{0, 100}, {0, 0}}}});
}

// The edge lines of a draw list.
std::string EdgeLines(const std::string& list)
{
    std::string edges;
    size_t start = 0;
    while (start < list.size()) {
        const size_t end = list.find('\n', start);
        const std::string line = list.substr(start, end - start);
        // rfind with position 0 can match only at the start, so this is a prefix test. The prefix
        // is 7 characters long, which the next line cuts off.
        if (line.rfind("  edge ", 0) == 0) {
            edges += line.substr(7) + "\n";
        }
        // npos + 1 would wrap to 0 and restart the scan for ever, so a last line without a newline
        // moves start to the end instead.
        start = end == std::string::npos ? list.size() : end + 1;
    }
    return edges;
}

TEST_F(DepthTest, SafetyContourFollowsTheEdgesBetweenShallowAndDeepWater)
{
    // DRVAL1 5 with safety contour 10. e0: a neighbour of 12 (drawn); e1: a neighbour of 4 (not); e2: a contour
    // value of 10 on a low-accuracy edge (drawn dashed, labelled); e3: no neighbour, bit 2 set, but the area is
    // shallower than the contour (not).
    S57DrawT& builder = SecondPassDrawList();
    // Each edge has one group of bits: 0x1 announces a contour value and 0x2 a neighbour's depth,
    // taken from the values in order. So e0 takes 12, e1 takes 4, e2 takes 10 and e3 nothing. The
    // edge flag 0x05 of e2 is quality 5, hence its dashed line.
    Load(builder, DepthArea(Fixture::kDEPARE, {{kDRVAL1, "5"}, {kDRVAL2, "10"}}, {0, 0, 0x05, 0},
                            PackedBlock({0x2, 0x2, 0x1, 0x4}, {12.0, 4.0, 10.0})));
    InstList out;
    // The first argument asks for the area's own fill in out, the second is the area's priority.
    // The safety contour does not use that 3 and goes at 8.
    CsDepare(true, 3, true, builder, Fixture::kDEPARE, out);
    EXPECT_EQ(Describe(out), "[AC(DEPMS,255)]");
    EXPECT_EQ(DrawList(builder), "area items: 0\nline items: 0\npoint items: 0\nedges in drawing order: 2\n"
                                 "  edge e0 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC)]\n"
                                 "  edge e2 priority 8 key 0 interned #2 [LS(DASH,2,DEPSC);SYS(SAFCON21 SAFCON10)]\n"
                                 "interned lists: 2\n");
}

TEST_F(DepthTest, WhichEdgesCarryTheSafetyContour)
{
    // Marks a depth in the value block that is not known. As a neighbour it counts as -1, as a
    // contour it is labelled 0.
    constexpr double kUnknown = 1.7e308;
    struct Case {
        const char* name;
        double safety;
        const char* drval1;  // null: missing
        std::vector<uint8_t> groups;
        // The values of all edges in one run: each group takes as many as its bits 0x1 and 0x2 ask
        // for, the contour value before the neighbour's depth.
        std::vector<double> values;
        std::vector<uint8_t> edgeFlags;
        const char* edges;
    };
    // A neighbour makes the edge a safety contour when one side is at least as deep as the contour
    // and the other is shallower: 12 beside 5 and 10 beside 5 are drawn, 12 beside 15 is not. Bit
    // 0x4 draws an edge of deep water without a neighbour's depth, unless 0x8 is set too. In the
    // hidden-edge case e0 and e1 use up 12 and 4; if they did not, e3 would read that 4 and not be
    // drawn.
    const Case cases[] = {
        {"12 beside 15", 10, "12", {2, 2, 2, 2}, {15, 15, 15, 15}, {0, 0, 0, 0}, ""},
        {"12 beside 5",
         10,
         "12",
         {2, 0, 0, 0},
         {5},
         {0, 0, 0, 0},
         "e0 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC)]\n"},
        {"neighbour equal to the contour",
         10,
         "5",
         {2, 0, 0, 0},
         {10},
         {0, 0, 0, 0},
         "e0 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC)]\n"},
        {"area equal to the contour",
         10,
         "10",
         {2, 0, 0, 0},
         {5},
         {0, 0, 0, 0},
         "e0 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC)]\n"},
        {"no tolerance on depths", 10, "9.9999995", {2, 0, 0, 0}, {9.9999999}, {0, 0, 0, 0}, ""},
        // Labelled by its own value: the tenths are never carried into the units.
        {"contour value within 1e-6",
         10,
         "0",
         {1, 0, 0, 0},
         {9.9999995},
         {0, 0, 0, 0},
         "e0 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC);SYS(SAFCON09 SAFCON69)]\n"},
        {"contour value of another contour", 10, "0", {1, 0, 0, 0}, {5}, {0, 0, 0, 0}, ""},
        {"unknown neighbour reads -1",
         10,
         "12",
         {2, 0, 0, 0},
         {kUnknown},
         {0, 0, 0, 0},
         "e0 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC)]\n"},
        {"unknown contour labelled 0",
         10,
         "12",
         {3, 0, 0, 0},
         {kUnknown, 5},
         {0, 0, 0, 0},
         "e0 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC);SYS(SAFCON00)]\n"},
        {"unknown contour with contour 0",
         0,
         "-1",
         {1, 0, 0, 0},
         {kUnknown},
         {0, 0, 0, 0},
         "e0 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC);SYS(SAFCON00)]\n"},
        {"bits 2 without 3 on deep water",
         10,
         "12",
         {4, 12, 0, 0},
         {},
         {0, 0, 0, 0},
         "e0 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC)]\n"},
        {"hidden edges consume their values",
         10,
         "5",
         {2, 2, 2, 2},
         {12, 4, 12, 12},
         {0x10, 0x80, 0x20, 0},
         "e2 priority 8 key 0 reversed interned #1 [LS(SOLD,2,DEPSC)]\n"
         "e3 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC)]\n"},
        {"missing DRVAL1 reads -1",
         0,
         nullptr,
         {2, 0, 0, 0},
         {5},
         {0, 0, 0, 0},
         "e0 priority 8 key 0 interned #1 [LS(SOLD,2,DEPSC)]\n"},
    };
    for (const Case& c : cases) {
        CurrentPortrayalSettings().SafetyContour = c.safety;
        std::vector<ZncAttribute> attributes;
        if (c.drval1 != nullptr) {
            attributes.push_back({kDRVAL1, c.drval1});
        }
        S57DrawT& builder = SecondPassDrawList();
        // Clearing restarts the numbering of the interned lists, so each case can expect #1.
        builder.Clear();
        Load(builder, DepthArea(Fixture::kDEPARE, attributes, c.edgeFlags, PackedBlock(c.groups, c.values)));
        InstList out;
        CsDepare(false, 3, true, builder, Fixture::kDEPARE, out);
        EXPECT_TRUE(out.Empty()) << c.name;
        EXPECT_EQ(EdgeLines(DrawList(builder)), c.edges) << c.name;
        builder.Clear();
    }
}

TEST_F(DepthTest, NoSafetyContourWithoutAMatchingValueBlock)
{
    // A block that does not fit is ignored as a whole. Were the three groups used for the first
    // three edges, 12 beside 5 would put the contour on e0 to e2. The fill does not depend on the
    // block and remains.
    const std::pair<const char*, std::vector<uint8_t>> blocks[] = {
        {"no block", {}},
        {"three groups for four edges", PackedBlock({2, 2, 2}, {12, 12, 12})},
        {"a doubles block", DoublesBlock(0, {12})},
    };
    for (const auto& [name, block] : blocks) {
        S57DrawT& builder = SecondPassDrawList();
        Load(builder, DepthArea(Fixture::kDEPARE, {{kDRVAL1, "5"}}, {0, 0, 0, 0}, block));
        InstList out;
        CsDepare(true, 3, true, builder, Fixture::kDEPARE, out);
        EXPECT_EQ(Describe(out), "[AC(DEPMS,255)]") << name;  // DRVAL2 missing: 5.01
        EXPECT_EQ(builder.Edges().Size(), 0u) << name;
        builder.Clear();
    }
}

TEST_F(DepthTest, DredgedAreaGetsItsPatternAndDashedBoundary)
{
    S57DrawT& builder = SecondPassDrawList();
    // The dashed boundary needs no value block. It goes on each edge except e2, hidden by 0x10, at
    // the priority passed in.
    Load(builder, DepthArea(Fixture::kDRGARE, {{kDRVAL1, "12"}, {kDRVAL2, "14"}}, {0, 0, 0x10, 0}, {}));
    InstList out;
    CsDepare(true, 4, false, builder, Fixture::kDRGARE, out);
    EXPECT_EQ(Describe(out), "[AC(DEPMD,255);AP(DRGARE01)]");
    EXPECT_EQ(EdgeLines(DrawList(builder)), "e0 priority 4 key 0 second-pass-only interned #1 [LS(DASH,1,CHGRF)]\n"
                                            "e1 priority 4 key 0 second-pass-only interned #1 [LS(DASH,1,CHGRF)]\n"
                                            "e3 priority 4 key 0 second-pass-only interned #1 [LS(DASH,1,CHGRF)]\n");
    builder.Clear();

    // Other classes and a missing class code do nothing.
    InstList none;
    Load(builder, DepthArea(Fixture::kRESARE, {{kDRVAL1, "12"}}, {0, 0, 0, 0}, {}));
    CsDepare(true, 4, true, builder, Fixture::kRESARE, none);
    CsDepare(true, 4, true, builder, 0, none);
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(builder.Edges().Size(), 0u);
}

// Makes the restriction set visible as a symbol: LOWACC01 when restriction 7 is in it, ISODGR01
// when it is not. The dredged area's own instructions contain neither, so the symbol also proves
// that this function was called.
std::unique_ptr<InstBS> FakeRestriction(const std::array<bool, 32>& restrictions)
{
    auto symbol = std::make_unique<InstSY>();
    symbol->symbol =
        static_cast<int16_t>(CurrentPresentationLibrary()->symbols.IndexOf(restrictions[7] ? "LOWACC01" : "ISODGR01"));
    return symbol;
}

TEST_F(DepthTest, DredgedAreaAsksForItsRestrictionSymbolOnlyWithRestrn)
{
    // The registration is not tied to this test's objects, so it is set back to null at the end;
    // otherwise it would stay in force for later tests.
    SetRestrictionSymbolProcedure(FakeRestriction);
    S57DrawC& builder = FirstPassDrawList();
    Load(builder, DepthArea(Fixture::kDRGARE, {{kDRVAL1, "12"}, {Fixture::kRESTRN, "7"}}, {0, 0, 0, 0}, {}));
    InstList out;
    CsDepare(true, 4, false, builder, Fixture::kDRGARE, out);
    EXPECT_EQ(Describe(out), "[AC(DEPMD,255);AP(DRGARE01);SY(LOWACC01)]");
    // The dashed boundary is for the second pass only: the first pass's builder refuses it.
    EXPECT_EQ(builder.Edges().Size(), 0u);
    builder.Clear();

    // An attribute that is present but empty still calls the procedure, with restriction 7 unset.
    // Only leaving it out, as in the third load, prevents the call.
    Load(builder, DepthArea(Fixture::kDRGARE, {{kDRVAL1, "12"}, {Fixture::kRESTRN, ""}}, {0, 0, 0, 0}, {}));
    InstList empty;
    CsDepare(true, 4, false, builder, Fixture::kDRGARE, empty);
    EXPECT_EQ(Describe(empty), "[AC(DEPMD,255);AP(DRGARE01);SY(ISODGR01)]");
    builder.Clear();

    Load(builder, DepthArea(Fixture::kDRGARE, {{kDRVAL1, "12"}}, {0, 0, 0, 0}, {}));
    InstList without;
    CsDepare(true, 4, false, builder, Fixture::kDRGARE, without);
    EXPECT_EQ(Describe(without), "[AC(DEPMD,255);AP(DRGARE01)]");
    SetRestrictionSymbolProcedure(nullptr);
}

// A depth contour of three edges: e0 accurate, e1 of low accuracy, e2 hidden, e3 accurate and reversed.
ZncCell Contour(std::vector<ZncAttribute> attributes)
{
    ZncFeature feature;
    feature.attributes = std::move(attributes);
    // The quality of 0 on e3 counts as accurate, so e3 takes the solid line like e0, while quality
    // 4 on e1 gives the dashed one.
    feature.edges = {{0, 0x01}, {1, 0x04}, {2, 0x10}, {3, 0x20}};
    return OneFeature(Fixture::kDEPCNT, 2, feature,
                      {{{{0, 0}, {100, 0}}}, {{{100, 0}, {200, 0}}}, {{{200, 0}, {300, 0}}}, {{{300, 0}, {400, 0}}}});
}

TEST_F(DepthTest, DepthContoursWithLabelsWhileTheirViewingGroupIsOn)
{
    S57DrawT& builder = SecondPassDrawList();
    Load(builder, Contour({{kVALDCO, "25.5"}}));
    CsDepcnt(builder, 2);
    // The labels belong to the edge's list, so e0 and e3 share list #1 and the dashed e1 needs its
    // own. The reversed direction is kept with the edge and does not split the list.
    const std::string labels = "SYS(SAFCON22 SAFCON15 SAFCON55)";
    EXPECT_EQ(DrawList(builder), "area items: 0\nline items: 0\npoint items: 0\nedges in drawing order: 3\n"
                                 "  edge e0 priority 2 key 0 interned #1 [LS(SOLD,1,DEPCN);" +
                                     labels + "]\n" + "  edge e1 priority 2 key 0 interned #2 [LS(DASH,1,DEPCN);" +
                                     labels + "]\n" +
                                     "  edge e3 priority 2 key 0 reversed interned #1 [LS(SOLD,1,DEPCN);" + labels +
                                     "]\n" + "interned lists: 2\n");
    builder.Clear();

    // With the group off (or absent) the lines stay, without labels; VALDCO missing reads 0.
    CurrentPortrayalSettings().ViewingGroupMap[33021] = false;
    Load(builder, Contour({{kVALDCO, "25.5"}}));
    CsDepcnt(builder, 2);
    EXPECT_EQ(EdgeLines(DrawList(builder)), "e0 priority 2 key 0 interned #1 [LS(SOLD,1,DEPCN)]\n"
                                            "e1 priority 2 key 0 interned #2 [LS(DASH,1,DEPCN)]\n"
                                            "e3 priority 2 key 0 reversed interned #1 [LS(SOLD,1,DEPCN)]\n");
    builder.Clear();
    CurrentPortrayalSettings().ViewingGroupMap[33021] = true;
    Load(builder, Contour({}));
    CsDepcnt(builder, 2);
    EXPECT_EQ(EdgeLines(DrawList(builder)), "e0 priority 2 key 0 interned #1 [LS(SOLD,1,DEPCN);SYS(SAFCON00)]\n"
                                            "e1 priority 2 key 0 interned #2 [LS(DASH,1,DEPCN);SYS(SAFCON00)]\n"
                                            "e3 priority 2 key 0 reversed interned #1 "
                                            "[LS(SOLD,1,DEPCN);SYS(SAFCON00)]\n");
    builder.Clear();
}

TEST_F(DepthTest, ContourListsRefusedByThePassAreNotKept)
{
    // The first pass takes the labelled lists; without labels it has nothing to place and keeps none of them.
    CurrentPortrayalSettings().ViewingGroupMap.erase(33021);
    S57DrawC& builder = FirstPassDrawList();
    Load(builder, Contour({{kVALDCO, "10"}}));
    CsDepcnt(builder, 2);
    EXPECT_EQ(builder.Edges().Size(), 0u);
    // A count of 0 shows that a refused list is dropped and not left among the interned ones.
    EXPECT_EQ(builder.InternedListCount(), 0u);
}

TEST_F(DepthTest, DepthValueOfAHazard)
{
    struct Case {
        const char* name;
        std::vector<ZncAttribute> attributes;
        std::vector<uint8_t> block;
        // 0 is a possible depth, so each value has its own unknown flag; where that flag is set,
        // the value itself is expected to read 0.
        double least;
        bool leastUnknown;
        double seabed;
        bool seabedUnknown;
    };
    // The smallest value is used, so 20, 8 and 30 give 8, and a block flag of 1 discards the
    // values. WATLEV and EXPSOU affect only the least depth: with EXPSOU 2 or WATLEV 2 it becomes
    // unknown while the seabed keeps 20 or 100.
    const Case cases[] = {
        {"no block", {}, {}, 0, true, 0, true},
        {"flag set", {{kWATLEV, "3"}, {kEXPSOU, "1"}}, DoublesBlock(1, {20}), 0, true, 0, true},
        {"no values", {{kWATLEV, "3"}, {kEXPSOU, "1"}}, DoublesBlock(0, {}), 0, true, 0, true},
        {"awash and covering", {{kWATLEV, "3"}, {kEXPSOU, "1"}}, DoublesBlock(0, {20, 8, 30}), 8, false, 8, false},
        {"EXPSOU 3", {{kWATLEV, "3"}, {kEXPSOU, "3"}}, DoublesBlock(0, {20}), 20, false, 20, false},
        {"EXPSOU 2", {{kWATLEV, "3"}, {kEXPSOU, "2"}}, DoublesBlock(0, {20}), 0, true, 20, false},
        {"WATLEV 2", {{kWATLEV, "2"}, {kEXPSOU, "1"}}, DoublesBlock(0, {100}), 0, true, 100, false},
    };
    for (const Case& c : cases) {
        ZncFeature feature;
        feature.attributes = c.attributes;
        feature.valueBlock = c.block;
        // CsDepval is given the current feature of the cell's state, so the load has to come
        // first.
        Load(SecondPassDrawList(), OneFeature(Fixture::kOBSTRN, 1, feature));
        const DepthValue value = CsDepval(cell_->State().currentFeature);
        EXPECT_EQ(value.least, c.least) << c.name;
        EXPECT_EQ(value.leastUnknown, c.leastUnknown) << c.name;
        EXPECT_EQ(value.seabed, c.seabed) << c.name;
        EXPECT_EQ(value.seabedUnknown, c.seabedUnknown) << c.name;
    }
}

}  // namespace
}  // namespace Velkor
