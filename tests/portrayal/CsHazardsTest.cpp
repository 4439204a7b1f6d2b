// Obstructions, underwater rocks and wrecks: the isolated-danger test against the safety contour and the depth areas
// around the hazard, the symbols and soundings of points, and the lines and boundaries of lines and areas.
#include "portrayal/CsHazards.h"

#include <gtest/gtest.h>

#include "chart/PortrayalSettings.h"
#include "portrayal/PassGlobals.h"
#include "tests/portrayal/DepthFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using namespace DepthFixture;

// What a procedure gave back: its answer, the request's fields and the point or area list.
struct Outcome {
    bool drawn = false;
    // This and the next three fields are read back from the request after the call, so a value
    // other than Run's 4, 2, 34050 and 50000 is one the procedure wrote there.
    int priority = 0;
    int category = 0;
    int32_t viewingGroup = 0;
    int32_t scale = 0;
    // For line features this stays "[]", because their instructions go to the edges and are read
    // with Edges().
    std::string list;
};

// Portrays one hazard per Run and reads the result as text: the Outcome for the answer and the
// instruction list, Edges() for the lines it added. Run empties the draw list but leaves the
// portrayal settings alone, so a setting changed in a test stays in force for that test's later
// runs and the order of its checks matters.
class HazardTest : public DepthProcedureTest {
protected:
    // The request a hazard step makes from its group: priority 4, standard display, viewing group 34050, SCAMIN
    // 50000.
    Outcome Run(int32_t objectClass, uint8_t geometry, std::vector<ZncAttribute> attributes,
                std::vector<double> depthAreas, std::vector<ZncEdge> edges = {}, std::vector<ZncEdgeUse> uses = {})
    {
        ZncFeature feature;
        feature.attributes = std::move(attributes);
        // With no depth areas the feature gets no value block at all, instead of a block with no
        // values. The hazard then has no surrounding water to be judged against, which is how the
        // symbol tables below keep ISODGR01 out of their rows.
        if (!depthAreas.empty()) {
            feature.valueBlock = DoublesBlock(0, depthAreas);
        }
        feature.edges = std::move(uses);
        S57DrawT& builder = SecondPassDrawList();
        // The draw list is shared between runs. Without this, Edges() would also report the
        // previous hazard's edges, and the interned numbers the tests expect to start at #1 would
        // run on.
        builder.Clear();
        // Must come before the procedure is called: the procedures take no feature as an argument
        // and work on the current one.
        Load(builder, OneFeature(objectClass, geometry, feature, std::move(edges)));
        InstList out;
        // The request points at the list above and is changed in place, so its fields are copied
        // into the outcome only after the call.
        HazardRequest request{4, 2, 34050, 50000, &out};
        Outcome outcome;
        // Classes other than kWRECKS all go to CsObstrn, including ones it has to refuse, such as
        // the kLNDARE of the last test.
        outcome.drawn = objectClass == kWRECKS ? CsWrecks(builder, geometry, request)
                                               : CsObstrn(builder, objectClass, geometry, request);
        outcome.priority = request.priority;
        outcome.category = request.displayCategory;
        outcome.viewingGroup = request.viewingGroup;
        outcome.scale = request.scale;
        outcome.list = Describe(out);
        return outcome;
    }
    // Picks the edge lines out of the text of the shared draw list and drops the 7 characters of "
    // edge ", so that a line begins with "e0 priority". It describes the latest Run only and gives
    // an empty string when that run added no edges.
    std::string Edges() const
    {
        const std::string list = DrawList(SecondPassDrawList());
        std::string edges;
        size_t start = 0;
        while (start < list.size()) {
            const size_t end = list.find('\n', start);
            // On a last line without a newline, end is npos and the count is far too large; substr
            // cuts it to what is left.
            const std::string line = list.substr(start, end - start);
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test.
            if (line.rfind("  edge ", 0) == 0) {
                edges += line.substr(7) + "\n";
            }
            // The npos case needs its own branch: npos + 1 wraps to 0 and the loop would start
            // again from the first line.
            start = end == std::string::npos ? list.size() : end + 1;
        }
        return edges;
    }
    // Each edge starts where the one before it ends and e3 returns to the first corner, so uses of
    // 0 to 3 in order close a ring without a reversed edge.
    static std::vector<ZncEdge> Square()
    {
        return {{{{0, 0}, {100, 0}}}, {{{100, 0}, {100, 100}}}, {{{100, 100}, {0, 100}}}, {{{0, 100}, {0, 0}}}};
    }
};

constexpr int32_t kRock = Fixture::kUWTROC;
constexpr int32_t kObstruction = Fixture::kOBSTRN;

TEST_F(HazardTest, RockInDeepWaterIsAnIsolatedDanger)
{
    // VALSOU 3, WATLEV 3, in a depth area of DRVAL1 20, safety contour 10.
    const Outcome deep = Run(kRock, 1, {{kVALSOU, "3"}, {kWATLEV, "3"}}, {20});
    EXPECT_TRUE(deep.drawn);
    EXPECT_EQ(deep.list, "[SY(ISODGR01)]");
    // An isolated danger rises from priority 4 to 8 and moves from category 2 to 1 and from group
    // 34050 to 14010. Its SCAMIN stays, since DangersIgnoreScamin is not set here.
    EXPECT_EQ(deep.priority, 8);
    EXPECT_EQ(deep.category, 1);
    EXPECT_EQ(deep.viewingGroup, 14010);
    EXPECT_EQ(deep.scale, 50000);

    // In shallower water it is an ordinary danger with its sounding...
    const Outcome shallow = Run(kRock, 1, {{kVALSOU, "3"}, {kWATLEV, "3"}}, {5});
    EXPECT_TRUE(shallow.drawn);
    // A depth of one digit is one symbol, 1 followed by the digit, so 3 m gives 13. The ISODGR01
    // of the deep case replaces the sounding as well as the danger symbol.
    EXPECT_EQ(shallow.list, "[SY(DANGER01);SYS(SOUNDS13)]");
    EXPECT_EQ(shallow.priority, 4);
    EXPECT_EQ(shallow.category, 2);
    // A hazard drawn with its sounding moves from group 34050 to 34051.
    EXPECT_EQ(shallow.viewingGroup, 34051);

    // ...unless shallow-water dangers are shown.
    CurrentPortrayalSettings().ShallowWaterDangers = true;
    const Outcome marked = Run(kRock, 1, {{kVALSOU, "3"}, {kWATLEV, "3"}}, {5});
    EXPECT_EQ(marked.list, "[SY(ISODGR01)]");
    EXPECT_EQ(marked.priority, 8);
    EXPECT_EQ(marked.category, 2);
    // The shallow-water danger has the same symbol and priority as the deep one but its own group,
    // and it keeps the request's category 2. The setting is still on for the check with -1 below,
    // which would prove nothing with it off.
    EXPECT_EQ(marked.viewingGroup, 24020);
    // Depth areas of unknown (negative) depth do not count.
    EXPECT_EQ(Run(kRock, 1, {{kVALSOU, "3"}, {kWATLEV, "3"}}, {-1}).list, "[SY(DANGER01);SYS(SOUNDS13)]");
}

TEST_F(HazardTest, DryingHazardsKeepTheirSymbolsButMoveGroup)
{
    // The depths are those of an isolated danger, 3 m in 20 m water with a 10 m contour. With
    // WATLEV 1 only the category and group change; symbol, sounding and priority stay as for an
    // ordinary rock.
    const Outcome deep = Run(kRock, 1, {{kVALSOU, "3"}, {kWATLEV, "1"}}, {20});
    EXPECT_EQ(deep.list, "[SY(DANGER01);SYS(SOUNDS13)]");
    EXPECT_EQ(deep.priority, 4);
    EXPECT_EQ(deep.category, 1);
    EXPECT_EQ(deep.viewingGroup, 14050);

    CurrentPortrayalSettings().ShallowWaterDangers = true;
    const Outcome shallow = Run(kRock, 1, {{kVALSOU, "3"}, {kWATLEV, "2"}}, {5});
    EXPECT_EQ(shallow.category, 2);
    // The shallow-water counterpart, in 5 m water, takes group 24050 where the deep one takes
    // 14050.
    EXPECT_EQ(shallow.viewingGroup, 24050);
}

TEST_F(HazardTest, IsolatedDangersIgnoreTheScaleMinimumOnlyWhenAsked)
{
    CurrentScaleDenominator() = 200000.0;  // beyond the group's SCAMIN 50000
    EXPECT_FALSE(Run(kRock, 1, {{kVALSOU, "3"}, {kWATLEV, "3"}}, {20}).drawn);
    CurrentPortrayalSettings().DangersIgnoreScamin = true;
    const Outcome shown = Run(kRock, 1, {{kVALSOU, "3"}, {kWATLEV, "3"}}, {20});
    EXPECT_TRUE(shown.drawn);
    // The procedure lifts the scale limit by writing 0 back into the request.
    EXPECT_EQ(shown.scale, 0);
    EXPECT_EQ(shown.list, "[SY(ISODGR01)]");
    // Not for dangers in shallow water.
    CurrentPortrayalSettings().ShallowWaterDangers = true;
    // Both settings are on now. The rock would count as a shallow-water danger, but its limit of
    // 50000 still holds and hides it at 1:200000.
    EXPECT_FALSE(Run(kRock, 1, {{kVALSOU, "3"}, {kWATLEV, "3"}}, {5}).drawn);
}

TEST_F(HazardTest, HiddenViewingGroupHidesTheHazard)
{
    // The group switched off is 34051 and not the request's 34050, because the sounding moves the
    // obstruction there. Visibility is thus decided on the group the hazard ends in, not on the
    // one it came with.
    CurrentPortrayalSettings().ViewingGroupMap[34051] = false;
    EXPECT_FALSE(Run(kObstruction, 1, {{kVALSOU, "3"}}, {5}).drawn);
    // An isolated danger moves to group 14010 and stays visible.
    EXPECT_TRUE(Run(kObstruction, 1, {{kVALSOU, "3"}}, {20}).drawn);
}

TEST_F(HazardTest, ObstructionAndRockPointSymbols)
{
    struct Case {
        int32_t objectClass;
        std::vector<ZncAttribute> attributes;
        const char* list;
    };
    // The step from DANGER01 to DANGER02 lies at 20 m and has a small tolerance: 20.0000005 still
    // counts as 20, while 25 is over. For a rock of 12 m, WATLEV 4 or 5 selects UWTROC04 without a
    // sounding; at 25 m, WATLEV 4 no longer matters.
    const Case cases[] = {
        // Deeper than the safety contour: never an isolated danger.
        {kRock, {{kVALSOU, "12"}, {kWATLEV, "3"}}, "[SY(DANGER01);SYS(SOUNDG11 SOUNDG02)]"},
        {kRock, {{kVALSOU, "12"}, {kWATLEV, "4"}}, "[SY(UWTROC04)]"},
        {kRock, {{kVALSOU, "12"}, {kWATLEV, "5"}}, "[SY(UWTROC04)]"},
        {kRock, {{kVALSOU, "12"}}, "[SY(DANGER01);SYS(SOUNDG11 SOUNDG02)]"},
        {kRock, {{kVALSOU, "25"}, {kWATLEV, "4"}}, "[SY(DANGER02);SYS(SOUNDG12 SOUNDG05)]"},
        {kRock, {{kWATLEV, "3"}}, "[SY(UWTROC03)]"},
        {kRock, {{kWATLEV, "2"}}, "[SY(UWTROC04)]"},
        {kObstruction, {{kVALSOU, "25"}}, "[SY(DANGER02);SYS(SOUNDG12 SOUNDG05)]"},
        {kObstruction, {{kVALSOU, "20.0000005"}}, "[SY(DANGER01);SYS(SOUNDG12 SOUNDG00)]"},
        {kObstruction, {{kVALSOU, "15"}, {kCATOBS, "6"}}, "[SY(DANGER01);SYS(SOUNDG11 SOUNDG05)]"},
        {kObstruction, {{kVALSOU, "15"}, {kWATLEV, "2"}}, "[SY(OBSTRN11)]"},
        {kObstruction, {{kVALSOU, "15"}, {kWATLEV, "3"}}, "[SY(DANGER01);SYS(SOUNDG11 SOUNDG05)]"},
        {kObstruction, {{kVALSOU, "15"}, {kWATLEV, "5"}}, "[SY(DANGER03);SYS(SOUNDG11 SOUNDG05)]"},
        {kObstruction, {{kCATOBS, "6"}}, "[SY(OBSTRN01)]"},
        {kObstruction, {{kWATLEV, "1"}}, "[SY(OBSTRN11)]"},
        {kObstruction, {{kWATLEV, "3"}}, "[SY(OBSTRN01)]"},
        {kObstruction, {{kWATLEV, "4"}}, "[SY(OBSTRN03)]"},
        {kObstruction, {}, "[SY(OBSTRN01)]"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.objectClass, 1, c.attributes, {});
        EXPECT_TRUE(outcome.drawn);
        EXPECT_EQ(outcome.list, c.list) << c.objectClass << " " << c.attributes[0].value;
    }
}

// In the last check EXPSOU 1 lets the 12 m of the surrounding area stand as the obstruction's own
// depth. Since 12 is over the 10 m contour there is no danger, although the water is deep enough
// for one. The derived depth is not drawn as a sounding.
TEST_F(HazardTest, ObstructionWithoutValsouTakesItsDepthFromTheAreasAround)
{
    // Without VALSOU and an unknown least depth: 0.01 with WATLEV 3, -15 without WATLEV; both are dangers in
    // water of 20 m.
    EXPECT_EQ(Run(kObstruction, 1, {{kWATLEV, "3"}}, {20}).list, "[SY(ISODGR01)]");
    EXPECT_EQ(Run(kObstruction, 1, {}, {20}).list, "[SY(ISODGR01)]");
    // A known least depth (awash, covering) deeper than the contour is not.
    EXPECT_EQ(Run(kObstruction, 1, {{kWATLEV, "3"}, {kEXPSOU, "1"}}, {12}).list, "[SY(OBSTRN01)]");
}

TEST_F(HazardTest, LowAccuracyPointsAddTheirQualitySymbol)
{
    // Set once for all the runs of this test, as Run does not touch the flags itself.
    CurrentPointEntry().flags = 0x05;
    EXPECT_EQ(Run(kObstruction, 1, {{kVALSOU, "25"}}, {}).list,
              "[SY(DANGER02);SYS(SOUNDGC2 SOUNDG12 SOUNDG05);SY(LOWACC01)]");
    // An isolated danger has no sounding to mark with SOUNDGC2, so the low accuracy shows only in
    // LOWACC01.
    EXPECT_EQ(Run(kRock, 1, {{kVALSOU, "3"}, {kWATLEV, "3"}}, {20}).list, "[SY(ISODGR01);SY(LOWACC01)]");
    // Only while viewing group 31011 is on.
    CurrentPortrayalSettings().ViewingGroupMap.erase(31011);
    // Turning the group off removes LOWACC01 only; the SOUNDGC2 mark belongs to the sounding and
    // stays. A group missing from the map counts as off here.
    EXPECT_EQ(Run(kObstruction, 1, {{kVALSOU, "25"}}, {}).list, "[SY(DANGER02);SYS(SOUNDGC2 SOUNDG12 SOUNDG05)]");
}

TEST_F(HazardTest, ObstructionLines)
{
    // e0 accurate, e1 of low accuracy, e2 hidden.
    const std::vector<ZncEdgeUse> uses = {{0, 0}, {1, 0x03}, {2, 0x10}};
    const Outcome sounded = Run(kObstruction, 2, {{kVALSOU, "25"}, {kQUASOU, "1"}}, {}, Square(), uses);
    EXPECT_TRUE(sounded.drawn);
    EXPECT_EQ(sounded.list, "[]");
    // The 25 m depth is over 20, so the line is dashed; the 5 m one below is dotted. On e1 the low
    // accuracy replaces the simple line with LOWACC31 and marks the sounding, so the two lists
    // differ and get separate interned numbers.
    EXPECT_EQ(Edges(), "e0 priority 4 key 0 interned #1 [LS(DASH,2,CHBLK);SYS(SOUNDG12 SOUNDG05)]\n"
                       "e1 priority 4 key 0 interned #2 [LC(LOWACC31);SYS(SOUNDGC2 SOUNDG12 SOUNDG05)]\n");
    Run(kObstruction, 2, {{kVALSOU, "5"}}, {}, Square(), uses);
    EXPECT_EQ(Edges(), "e0 priority 4 key 0 interned #1 [LS(DOTT,2,CHBLK);SYS(SOUNDS15)]\n"
                       "e1 priority 4 key 0 interned #2 [LC(LOWACC31);SYS(SOUNDSC2 SOUNDS15)]\n");
    Run(kObstruction, 2, {{kVALSOU, "5"}}, {20}, Square(), uses);
    // As an isolated danger the line has priority 8, ISODGR01 in place of the sounding, and
    // LOWACC41 instead of LOWACC31 on the inaccurate edge.
    EXPECT_EQ(Edges(), "e0 priority 8 key 0 interned #1 [LS(DOTT,2,CHBLK);SY(ISODGR01)]\n"
                       "e1 priority 8 key 0 interned #2 [LC(LOWACC41);SY(ISODGR01)]\n");
    Run(kObstruction, 2, {}, {}, Square(), uses);
    EXPECT_EQ(Edges(), "e0 priority 4 key 0 interned #1 [LS(DOTT,2,CHBLK)]\n"
                       "e1 priority 4 key 0 interned #2 [LC(LOWACC31)]\n");
}

TEST_F(HazardTest, ObstructionAreas)
{
    struct Case {
        std::vector<ZncAttribute> attributes;
        std::vector<double> depthAreas;
        const char* list;
        const char* boundary;
    };
    // Without VALSOU, WATLEV chooses fill and boundary; with a depth that is no danger there is no
    // fill, just the sounding, and the boundary turns from dotted to dashed beyond 20 m. CATOBS 6
    // alone gives the pattern without a colour.
    const Case cases[] = {
        {{{kVALSOU, "5"}}, {20}, "[AC(DEPVS,255);AP(FOULAR01);SY(ISODGR01)]", "LS(DOTT,2,CHBLK)"},
        {{{kVALSOU, "15"}}, {}, "[SYS(SOUNDG11 SOUNDG05)]", "LS(DOTT,2,CHBLK)"},
        {{{kVALSOU, "25"}}, {}, "[SYS(SOUNDG12 SOUNDG05)]", "LS(DASH,2,CHGRD)"},
        {{{kCATOBS, "6"}}, {}, "[AP(FOULAR01)]", "LS(DOTT,2,CHBLK)"},
        {{{kWATLEV, "2"}}, {}, "[AC(CHBRN,255)]", "LS(SOLD,2,CSTLN)"},
        {{{kWATLEV, "4"}}, {}, "[AC(DEPIT,255)]", "LS(DASH,2,CSTLN)"},
        {{}, {}, "[AC(DEPVS,255)]", "LS(DOTT,2,CHBLK)"},
    };
    for (const Case& c : cases) {
        const Outcome outcome =
            Run(kObstruction, 3, c.attributes, c.depthAreas, Square(), {{0, 0}, {1, 0}, {2, 0x80}, {3, 0}});
        EXPECT_TRUE(outcome.drawn);
        EXPECT_EQ(outcome.list, c.list) << c.list;
        // The only row with a depth area is the isolated danger, so having one stands for the
        // raised priority.
        const std::string priority = c.depthAreas.empty() ? "4" : "8";
        const std::string edge = " priority " + priority + " key 0 second-pass-only interned #1 [" + c.boundary + "]\n";
        // e2 is absent because its flag 0x80 keeps it from being drawn. The three others carry the
        // same boundary and therefore share interned #1.
        EXPECT_EQ(Edges(), "e0" + edge + "e1" + edge + "e3" + edge) << c.list;
    }
    // A low-accuracy edge marks the sounding and adds the quality symbol.
    const Outcome low = Run(kObstruction, 3, {{kVALSOU, "15"}}, {}, Square(), {{0, 0}, {1, 0x04}, {2, 0}, {3, 0}});
    // One inaccurate edge is enough to mark the sounding of the whole area.
    EXPECT_EQ(low.list, "[SYS(SOUNDGC2 SOUNDG11 SOUNDG05);SY(LOWACC01)]");
}

TEST_F(HazardTest, WreckDepthWithoutValsouFromTheSeabed)
{
    // CATWRK 1, WATLEV 2: the least depth is unknown, the seabed of 100 m gives 100 - 66 = 34; of 80 m, 20.1. The
    // depth shows in whether the danger test moves the hazard to group 14050 (a drying hazard in deep water).
    struct Case {
        double seabed;
        double safety;
        int32_t viewingGroup;
    };
    // Each pair puts the contour just below the derived depth and then exactly on it, which shows
    // that a depth equal to the contour counts as a danger. For the 80 m seabed, 80 - 66 would be
    // 14, and 20.1 is used in its place.
    const Case cases[] = {
        {100, 33.9, 34050},
        {100, 34, 14050},
        {80, 20, 34050},
        {80, 20.1, 14050},
    };
    for (const Case& c : cases) {
        CurrentPortrayalSettings().SafetyContour = c.safety;
        const Outcome outcome = Run(kWRECKS, 1, {{kCATWRK, "1"}, {kWATLEV, "2"}}, {c.seabed});
        EXPECT_EQ(outcome.viewingGroup, c.viewingGroup) << c.seabed << " " << c.safety;
        // The symbol is the same in all four rows, so only the viewing group reveals the depth.
        EXPECT_EQ(outcome.list, "[SY(WRECKS01)]");
    }
    // Other categories without VALSOU are -15 (always dangers); without CATWRK, WATLEV 3 or 5 gives 0.
    CurrentPortrayalSettings().SafetyContour = 10;
    // The contour had to go back to 10 first: with the 20.1 left by the last row, the 20 m area
    // would be shallower than the contour and neither wreck a danger.
    EXPECT_EQ(Run(kWRECKS, 1, {{kCATWRK, "2"}}, {20}).list, "[SY(ISODGR01)]");
    EXPECT_EQ(Run(kWRECKS, 1, {{kWATLEV, "5"}}, {20}).list, "[SY(ISODGR01)]");
}

TEST_F(HazardTest, WreckPoints)
{
    struct Case {
        std::vector<ZncAttribute> attributes;
        const char* list;
    };
    // With tenths the digits move up one series: 15.2 is 21 for the ten, 15 for the five and 52
    // for the tenth, where a plain 15 is 11 and 05. TECSOU 6 puts SOUNDGB1 before the digits.
    const Case cases[] = {
        {{{kCATWRK, "1"}, {kWATLEV, "3"}}, "[SY(WRECKS04)]"},
        {{{kCATWRK, "2"}, {kWATLEV, "3"}}, "[SY(WRECKS05)]"},
        {{{kCATWRK, "4"}}, "[SY(WRECKS01)]"},
        {{{kCATWRK, "3"}, {kWATLEV, "4"}}, "[SY(WRECKS01)]"},
        {{{kCATWRK, "3"}}, "[SY(WRECKS05)]"},
        {{{kVALSOU, "15.2"}}, "[SY(DANGER01);SYS(SOUNDG21 SOUNDG15 SOUNDG52)]"},
        {{{kVALSOU, "40"}, {kTECSOU, "6"}}, "[SY(DANGER02);SYS(SOUNDGB1 SOUNDG14 SOUNDG00)]"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(kWRECKS, 1, c.attributes, {});
        EXPECT_TRUE(outcome.drawn);
        EXPECT_EQ(outcome.list, c.list) << c.attributes[0].value;
    }
    // A wreck as a line is not portrayed.
    EXPECT_FALSE(Run(kWRECKS, 2, {{kVALSOU, "5"}}, {}, Square(), {{0, 0}}).drawn);
    // Run emptied the list beforehand, so this shows that the refusal left no edges behind.
    EXPECT_EQ(Edges(), "");
}

TEST_F(HazardTest, WreckAreas)
{
    struct Case {
        std::vector<ZncAttribute> attributes;
        std::vector<double> depthAreas;
        const char* list;
        const char* boundary;
    };
    // The boundary is CSTLN only for a wreck without VALSOU that is no danger; otherwise it is
    // CHBLK, even beyond 20 m where an obstruction's turns CHGRD. A dangerous wreck with a known
    // depth gets no fill, unlike the obstruction.
    const Case cases[] = {
        {{{kWATLEV, "1"}}, {}, "[AC(CHBRN,255)]", "LS(SOLD,2,CSTLN)"},
        {{{kWATLEV, "4"}}, {}, "[AC(DEPIT,255)]", "LS(DASH,2,CSTLN)"},
        {{{kWATLEV, "3"}}, {}, "[AC(DEPVS,255)]", "LS(DOTT,2,CSTLN)"},
        {{{kWATLEV, "3"}}, {20}, "[AC(DEPVS,255);SY(ISODGR01)]", "LS(DOTT,2,CHBLK)"},
        {{{kVALSOU, "5"}}, {20}, "[SY(ISODGR01)]", "LS(DOTT,2,CHBLK)"},
        {{{kVALSOU, "15"}}, {}, "[SYS(SOUNDG11 SOUNDG05)]", "LS(DOTT,2,CHBLK)"},
        {{{kVALSOU, "25"}}, {}, "[SYS(SOUNDG12 SOUNDG05)]", "LS(DASH,2,CHBLK)"},
    };
    for (const Case& c : cases) {
        const Outcome outcome =
            Run(kWRECKS, 3, c.attributes, c.depthAreas, Square(), {{0, 0}, {1, 0x20}, {2, 0x80}, {3, 0x10}});
        EXPECT_TRUE(outcome.drawn);
        EXPECT_EQ(outcome.list, c.list) << c.list;
        const std::string priority = c.depthAreas.empty() ? "4" : "8";
        // Flags 0x80 and 0x10 keep e2 and e3 out. Flag 0x20 on e1 only adds "reversed"; its
        // instructions are those of e0, so both share #1.
        EXPECT_EQ(Edges(), "e0 priority " + priority + " key 0 second-pass-only interned #1 [" + c.boundary + "]\n" +
                               "e1 priority " + priority + " key 0 second-pass-only reversed interned #1 [" +
                               c.boundary + "]\n")
            << c.list;
    }
    // Low-accuracy edges get the complex line; the quality symbol follows.
    const Outcome low = Run(kWRECKS, 3, {{kVALSOU, "15"}}, {}, Square(), {{0, 0x09}, {1, 0}, {2, 0}, {3, 0}});
    EXPECT_EQ(low.list, "[SYS(SOUNDGC2 SOUNDG11 SOUNDG05);SY(LOWACC01)]");
    // The interned numbers follow the order of first use: e0's complex line is #1, and the three
    // accurate edges share #2.
    EXPECT_EQ(Edges(), "e0 priority 4 key 0 second-pass-only interned #1 [LC(LOWACC41)]\n"
                       "e1 priority 4 key 0 second-pass-only interned #2 [LS(DOTT,2,CHBLK)]\n"
                       "e2 priority 4 key 0 second-pass-only interned #2 [LS(DOTT,2,CHBLK)]\n"
                       "e3 priority 4 key 0 second-pass-only interned #2 [LS(DOTT,2,CHBLK)]\n");
}

TEST_F(HazardTest, OtherClassesAndGeometriesDrawNothing)
{
    EXPECT_FALSE(Run(Fixture::kLNDARE, 1, {{kVALSOU, "5"}}, {}).drawn);
    // The hazards above use geometries 1 to 3 for points, lines and areas; 4 is refused even for a
    // class that CsObstrn handles.
    EXPECT_FALSE(Run(kObstruction, 4, {{kVALSOU, "5"}}, {}).drawn);
}

}  // namespace
}  // namespace Velkor
