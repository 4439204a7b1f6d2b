// Lights: symbols, direction lines, sectors and arcs, text instructions, and the light description.
#include "portrayal/CsLights.h"

#include <gtest/gtest.h>

#include "chart/PresentationLibraryLoader.h"
#include "portrayal/PortrayalGlobals.h"
#include "tests/portrayal/SymbologyFixture.h"

namespace Velkor::TestSupport {
namespace {

using namespace SymbologyFixture;

// This limit marks a pair in a sector block as an all-round light. The first limit alone is
// enough: {kAllRound, 0} still moves the description to placement B, and {kAllRound, 300} never
// widens an arc.
constexpr double kAllRound = kAllRoundSectorLimit;

// Both helpers turn one point light into plain text, so the tables below can compare whole results
// as strings, including the order of the instructions.
class CsLightsTest : public SymbologyTest {
protected:
    // The block holds the sector limits of the other lights at the same position. Left empty, the
    // light is portrayed as if it stood alone.
    std::string Lights(const AttributeValues& attributes, std::vector<uint8_t> block = {})
    {
        InstList list;
        CsLights(Point(attributes, std::move(block)), list);
        return Describe(list);
    }
    std::string Description(const AttributeValues& attributes)
    {
        // Starting from non-empty text shows that CsLitdsn replaces its output and does not append
        // to it; the case without attributes must come back as "".
        std::string text = "stale";
        CsLitdsn(Point(attributes), text);
        return text;
    }
};

// The text instructions as DescribeInstruction writes them: placement A beside the light, B below it.
const std::string kTextA = "TX('LITDSN',3,2,10,CHBLK,group 23)";
// Expected where a lone white light shares its position with an all-round one: its symbol turns
// from 135 to 45 degrees and the text moves with it. A red light in the same place keeps 135 and
// placement A.
const std::string kTextB = "TX('LITDSN',3,1,10,CHBLK,group 23)";

// The cases follow the order of decisions. Floodlight, spotlight and strip categories give a bare
// symbol even when sector limits are present, a true sector gives an arc without text, and the
// rest get a symbol with the description. A directional light puts its direction line in front of
// either result, provided it has an orientation.
TEST_F(CsLightsTest, SymbolsSectorsAndTextsFollowTheLightsAttributes)
{
    // Limits are brought into one turn and the end is then raised past the start: 300 to 60
    // becomes 300 to 420, -90 to 0 becomes 270 to 360, and 370 to 400 becomes 10 to 40. A sector
    // of 0 to 360, or one with a limit missing, is drawn as an all-round light. A direction line
    // without a range falls back to 9.
    const struct {
        const char* name;
        AttributeValues attributes;
        std::vector<uint8_t> block;
        std::string expected;
    } cases[] = {
        {"floodlight and strip light", {{kCATLIT, "8,9"}, {kCOLOUR, "1"}}, {}, "SY(LIGHTS82)"},
        {"strip light", {{kCATLIT, "9"}, {kSECTR1, "0"}, {kSECTR2, "90"}}, {}, "SY(LIGHTS81)"},
        {"spotlight", {{kCATLIT, "11"}}, {}, "SY(LIGHTS82)"},
        {"no colour", {}, {}, "SY(LITDEF11,135);" + kTextA},
        {"empty colour", {{kCOLOUR, ""}}, {}, "SY(LITDEF11,135);" + kTextA},
        {"white and red", {{kCOLOUR, "1,3"}}, {}, "SY(LIGHTS11,135);" + kTextA},
        {"green", {{kCOLOUR, "4"}}, {}, "SY(LIGHTS12,135);" + kTextA},
        {"orange", {{kCOLOUR, "11"}}, {}, "SY(LIGHTS13,135);" + kTextA},
        {"blue", {{kCOLOUR, "5"}}, {}, "SY(LITDEF11,135);" + kTextA},
        {"white and red sector",
         {{kCOLOUR, "1,3"}, {kSECTR1, "0"}, {kSECTR2, "90"}, {kVALNMR, "12"}},
         {},
         "SEC(0,90,20,LITRD)"},
        {"sector across north", {{kCOLOUR, "4"}, {kSECTR1, "300"}, {kSECTR2, "60"}}, {}, "SEC(300,420,20,LITGN)"},
        {"negative limit", {{kCOLOUR, "6"}, {kSECTR1, "-90"}, {kSECTR2, "0"}}, {}, "SEC(270,360,20,LITYW)"},
        {"limit above a turn", {{kCOLOUR, "1"}, {kSECTR1, "370"}, {kSECTR2, "400"}}, {}, "SEC(10,40,20,LITYW)"},
        {"sector without colour", {{kSECTR1, "10"}, {kSECTR2, "20"}}, {}, "SEC(10,20,20,CHMGD)"},
        {"obscured sector",
         {{kCOLOUR, "3"}, {kLITVIS, "7"}, {kSECTR1, "10"}, {kSECTR2, "20"}},
         {},
         "SEC(10,20,20,CHBLK)"},
        {"whole circle", {{kCOLOUR, "1"}, {kSECTR1, "0"}, {kSECTR2, "360"}}, {}, "SY(LIGHTS13,135);" + kTextA},
        {"one limit only", {{kCOLOUR, "3"}, {kSECTR1, "45"}}, {}, "SY(LIGHTS11,135);" + kTextA},
        {"empty second limit", {{kCOLOUR, "3"}, {kSECTR1, "45"}, {kSECTR2, ""}}, {}, "SY(LIGHTS11,135);" + kTextA},
        {"white beside an all-round light",
         {{kCOLOUR, "1"}},
         SectorBlock({{kAllRound, kAllRound}}),
         "SY(LIGHTS13,45);" + kTextB},
        {"red beside an all-round light",
         {{kCOLOUR, "3"}},
         SectorBlock({{kAllRound, kAllRound}}),
         "SY(LIGHTS11,135);" + kTextA},
        {"directional",
         {{kCATLIT, "1"}, {kCOLOUR, "1"}, {Fixture::kORIENT, "45"}, {kVALNMR, "10"}},
         {},
         "DIR(10,45);SY(LIGHTS13,ORIENT);TE('%03.0lf deg','ORIENT',3,3,10,CHBLK,group 23);" + kTextA},
        {"moire effect without a range",
         {{kCATLIT, "16"}, {kCOLOUR, "3"}, {Fixture::kORIENT, "270.5"}},
         {},
         "DIR(9,270.5);SY(LIGHTS11,ORIENT);TE('%03.0lf deg','ORIENT',3,3,10,CHBLK,group 23);" + kTextA},
        {"directional without orientation", {{kCATLIT, "1"}, {kCOLOUR, "1"}}, {}, "SY(QUESMRK1);" + kTextA},
        // Numbers that read as infinity or not a number count as missing; others stay within the float range.
        {"infinite limit", {{kCOLOUR, "3"}, {kSECTR1, "1e999"}, {kSECTR2, "90"}}, {}, "SY(LIGHTS11,135);" + kTextA},
        {"not a number",
         {{kCATLIT, "1"}, {kCOLOUR, "1"}, {Fixture::kORIENT, "nan"}, {kVALNMR, "inf"}},
         {},
         "SY(QUESMRK1);" + kTextA},
        {"huge range",
         {{kCATLIT, "1"}, {kCOLOUR, "3"}, {Fixture::kORIENT, "-1e300"}, {kVALNMR, "1e300"}},
         {},
         "DIR(3.40282e+38,-3.40282e+38);SY(LIGHTS11,ORIENT);TE('%03.0lf deg','ORIENT',3,3,10,CHBLK,group 23);" +
             kTextA},
        {"directional sector",
         {{kCATLIT, "1"}, {kCOLOUR, "4"}, {Fixture::kORIENT, "90"}, {kSECTR1, "80"}, {kSECTR2, "100"}},
         {},
         "DIR(9,90);SEC(80,100,20,LITGN)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lights(c.attributes, c.block), c.expected);
    }
}

// The arc radius grows from 20 to 25 when another pair at the position both contains this sector
// and is wider. Equal width is not enough, so the light's own pair, which may be in the block too,
// does not count against it.
TEST_F(CsLightsTest, AWiderSectorOfTheSamePositionWidensTheArc)
{
    const AttributeValues sector = {{kCOLOUR, "1"}, {kSECTR1, "0"}, {kSECTR2, "90"}};
    // In the last row 100 to 200 is 100 degrees wide but does not hold 0 to 90, so it is passed
    // over; 0 to 91 holds it and is one degree wider, which gives 25.
    const struct {
        std::vector<std::pair<double, double>> pairs;
        int radius;
    } cases[] = {
        {{}, 20},
        {{{0, 90}}, 20},                           // itself: not wider
        {{{0, 180}}, 25},                          // encloses this one
        {{{10, 80}}, 20},                          // enclosed, but narrower
        {{{350, 100}}, 20},                        // crosses north: 350 to 460 holds neither limit
        {{{kAllRound, kAllRound}, {0, 270}}, 25},  // all-round pairs are passed over
        {{{kAllRound, 300}}, 20},
        {{{100, 200}, {0, 91}}, 25},  // the first match settles it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pairs));
        InstList list;
        CsLights(Point(sector, SectorBlock(c.pairs)), list);
        // The count and the kind are asserted, not merely expected, because the access to the
        // first entry and the cast to InstSEC are valid only if both hold.
        ASSERT_EQ(list.Count(), 1u);
        ASSERT_EQ(list.At(0).Kind(), InstKind::SEC);
        EXPECT_EQ(static_cast<const InstSEC&>(list.At(0)).arcRadius, c.radius);
    }
}

// Checks the fields that the described strings leave out, such as offsets, wrapping and halo,
// which the table of whole results cannot catch.
TEST_F(CsLightsTest, TextInstructionsCarryTheirPlacementAndHalo)
{
    InstList list;
    // This light yields four instructions in the order DIR, SY, TE, TX, so the texts sit at index
    // 2 and 3. The all-round pair puts the last one in placement B, hence its vjust of 1 and
    // yOffset of -1.
    CsLights(Point({{kCATLIT, "1"}, {kCOLOUR, "1"}, {Fixture::kORIENT, "45"}}, SectorBlock({{kAllRound, 0}})), list);
    ASSERT_EQ(list.Count(), 4u);
    const struct {
        size_t index;
        InstKind kind;
        uint8_t hjust, vjust, wrap;
        int8_t xOffset, yOffset;
    } expected[] = {{2, InstKind::TE, 3, 3, 1, 3, 1}, {3, InstKind::TX, 3, 1, 0, 2, -1}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.index);
        ASSERT_EQ(list.At(e.index).Kind(), e.kind);
        // The same cast serves the TE entry and the TX entry, so it relies on InstTE deriving from
        // InstTX.
        const auto& text = static_cast<const InstTX&>(list.At(e.index));
        EXPECT_EQ(text.hjust, e.hjust);
        EXPECT_EQ(text.vjust, e.vjust);
        EXPECT_EQ(text.wrap, e.wrap);
        EXPECT_EQ(text.xOffset, e.xOffset);
        EXPECT_EQ(text.yOffset, e.yOffset);
        EXPECT_EQ(text.bodySize, 10);
        EXPECT_EQ(text.style, 1);
        EXPECT_EQ(text.weight, InstTextWeight::Plain);
        EXPECT_EQ(text.halo, 1);
        // Instructions hold colours as indexes into the library's token table, so the expected
        // names are looked up there instead of being compared as text.
        EXPECT_EQ(text.haloColour, Library().colorTokens.IndexOf("DEPMD"));
        EXPECT_EQ(text.colour, Library().colorTokens.IndexOf("CHBLK"));
        EXPECT_EQ(text.displayGroup, 23);
    }
    EXPECT_EQ(static_cast<const InstTE&>(list.At(2)).attributes, std::vector<std::string>{"ORIENT"});
}

// An empty value and an absent attribute both count as missing and yield 0.0. Limits come back as
// they were read: -3 stays -3, since fitting them into one turn is not done at this stage.
TEST_F(CsLightsTest, SectorLimitsReportWhatIsMissing)
{
    const struct {
        AttributeValues attributes;
        bool firstMissing;
        double first;
        bool secondMissing;
        double second;
    } cases[] = {
        {{{kSECTR1, "12.5"}, {kSECTR2, "-3"}}, false, 12.5, false, -3.0},
        {{{kSECTR1, ""}}, true, 0.0, true, 0.0},
        {{{kSECTR2, "7"}}, true, 0.0, false, 7.0},
    };
    for (const auto& c : cases) {
        bool firstMissing = false, secondMissing = false;
        // No case expects -1.0, so an output that is left unwritten fails the test, including the
        // 0.0 that goes with a missing limit.
        double first = -1.0, second = -1.0;
        CsLightSectors(Point(c.attributes), firstMissing, first, secondMissing, second);
        EXPECT_EQ(firstMissing, c.firstMissing);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(secondMissing, c.secondMissing);
        EXPECT_EQ(second, c.second);
    }
}

// The parts come in a fixed order: category, character with its groups, colours, period, height,
// range, status. Values that cannot be used drop out silently, as with a height of 0, a range of
// -1 or a period of "x".
TEST_F(CsLightsTest, TheDescriptionIsAssembledFromTheAttributes)
{
    // Composite characters share out the groups, so 14 with "(2)(1)" gives "Fl(2)+LFl(1)"; a
    // simple one keeps at most two, and "(3)(2)(1)" ends as "Fl(3)(2)". A group without
    // parentheses is ignored. Numbers are cut to one decimal and lose a trailing zero: 2.25 gives
    // "2.2" and 7.0000001 gives "7". Category 1 wins over 6 wherever it stands in the list.
    const struct {
        AttributeValues attributes;
        const char* expected;
    } cases[] = {
        {{{kCATLIT, "1"},
          {kLITCHR, "2"},
          {kSIGGRP, "(2)(1)"},
          {kCOLOUR, "1"},
          {kSIGPER, "10"},
          {kHEIGHT, "15.5"},
          {kVALNMR, "12"},
          {kSTATUS, "2"}},
         "Dir Fl(2)(1)W 10s15.5m12M (occas)"},
        {{{kLITCHR, "14"}, {kSIGGRP, "(2)(1)"}}, "Fl(2)+LFl(1)"},
        {{{kLITCHR, "14"}}, "Fl+LFl"},
        {{{kLITCHR, "25"}, {kSIGGRP, "()(3)"}}, "Q+LFl(3)"},
        {{{kLITCHR, "26"}, {kSIGGRP, "(6)()"}}, "VQ(6)+LFl()"},
        {{{kLITCHR, "27"}, {kSIGGRP, "(9)"}}, "UQ(9)+LFl"},
        {{{kLITCHR, "2"}, {kSIGGRP, "(3)(2)(1)"}}, "Fl(3)(2)"},
        {{{kLITCHR, "2"}, {kSIGGRP, "()(2)x"}, {kCOLOUR, "4"}}, "Fl(2)G"},
        {{{kLITCHR, "2"}, {kSIGGRP, "2"}}, "Fl"},
        {{{kCATLIT, "6,1"}, {kLITCHR, "1"}}, "Dir F"},
        {{{kCATLIT, "6"}, {kLITCHR, "15"}, {kCOLOUR, "3,1"}, {kVALNMR, "9.5"}}, "Aero AlOc FlRW 9.5M"},
        {{{kCATLIT, "5"}, {kLITCHR, "1"}}, "F"},
        {{{kLITCHR, "99"}, {kCOLOUR, "6/5/1/1"}}, "YWW"},
        {{{kLITCHR, ""}, {kCOLOUR, "3"}}, "R"},
        {{{kSIGPER, "2.25"}, {kHEIGHT, "0"}, {kVALNMR, "-1"}}, "2.2s"},
        {{{kLITCHR, "4"}, {kSIGPER, "x"}, {kHEIGHT, "7.0000001"}}, "Q 7m"},
        {{{kSTATUS, "7,11,3,8"}}, "(temp) (exting) (priv)"},
        {{{kSIGPER, "nan"}, {kHEIGHT, "1e999"}, {kVALNMR, "12"}}, "12M"},
        {{{kLITCHR, "7"}, {kSTATUS, "2"}}, "Iso (occas)"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Description(c.attributes), c.expected);
    }
}

TEST_F(CsLightsTest, NothingWithoutADictionary)
{
    // The feature is built while the globals still exist; the reference is then used after they
    // have been released.
    const CurrentFeature& feature = Point({{kCOLOUR, "1"}, {kLITCHR, "2"}});
    FreeChartEngineGlobals();
    InstList list;
    CsLights(feature, list);
    EXPECT_TRUE(list.Empty());
    std::string text = "stale";
    CsLitdsn(feature, text);
    // The text is cleared on this path as well, so a caller never keeps a description from an
    // earlier light.
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace Velkor::TestSupport
