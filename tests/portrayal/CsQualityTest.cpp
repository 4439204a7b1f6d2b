// Topmarks, shoreline constructions and the quality of position.
#include "portrayal/CsQuality.h"

#include <gtest/gtest.h>

#include "chart/PortrayalSettings.h"
#include "portrayal/PassGlobals.h"
#include "tests/portrayal/SymbologyFixture.h"

namespace Velkor::TestSupport {
namespace {

using namespace SymbologyFixture;

class CsQuality : public SymbologyTest {
protected:
    // A null shape leaves the attribute out altogether, which is not the same as an empty one:
    // absent gives QUESMRK1, empty gives the default topmark of the chosen table.
    std::string Topmark(const char* shape, bool floating)
    {
        AttributeValues attributes;
        if (shape != nullptr) {
            attributes.push_back({kTOPSHP, shape});
        }
        // The one-byte block tells CsTopmar whether the topmark stands on a floating object, 1 for
        // floating and 0 for rigid.
        const std::unique_ptr<InstBS> symbol = CsTopmar(Point(attributes, ByteBlock(floating ? 1 : 0), kTOPMAR));
        return Describe(symbol.get());
    }
};

// Each shape is looked up in both tables. Numbers outside them, such as -1 or 34, and shapes with
// no symbol of their own fall back to TMARDEF2 when floating and TMARDEF1 when rigid.
TEST_F(CsQuality, TopmarksComeFromTheFloatingOrTheRigidTable)
{
    const struct {
        const char* shape;  // null: absent
        const char* floating;
        const char* rigid;
    } cases[] = {
        {nullptr, "SY(QUESMRK1)", "SY(QUESMRK1)"}, {"", "SY(TMARDEF2)", "SY(TMARDEF1)"},
        {"1", "SY(TOPMAR02)", "SY(TOPMAR22)"},     {"7", "SY(TOPMAR65)", "SY(TOPMAR85)"},
        {"8", "SY(TOPMAR17)", "SY(TOPMAR86)"},     {"12", "SY(TOPMAR14)", "SY(TOPMAR14)"},
        {"15", "SY(TMARDEF2)", "SY(TOPMAR88)"},    {"16", "SY(TMARDEF2)", "SY(TOPMAR87)"},
        {"17", "SY(TMARDEF2)", "SY(TMARDEF1)"},    {"28", "SY(TOPMAR18)", "SY(TOPMAR89)"},
        {"31", "SY(TOPMAR14)", "SY(TOPMAR14)"},    {"32", "SY(TOPMAR10)", "SY(TOPMAR30)"},
        {"33", "SY(TMARDEF2)", "SY(TMARDEF1)"},    {"34", "SY(TMARDEF2)", "SY(TMARDEF1)"},
        {"-1", "SY(TMARDEF2)", "SY(TMARDEF1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape == nullptr ? "absent" : c.shape);
        EXPECT_EQ(Topmark(c.shape, true), c.floating);
        EXPECT_EQ(Topmark(c.shape, false), c.rigid);
    }
    // Without a value block, or with one of another kind, the topmark is rigid.
    EXPECT_EQ(Describe(CsTopmar(Point({{kTOPSHP, "1"}}, {}, kTOPMAR)).get()), "SY(TOPMAR22)");
    EXPECT_EQ(Describe(CsTopmar(Point({{kTOPSHP, "1"}}, SectorBlock({{1, 2}}), kTOPMAR)).get()), "SY(TOPMAR22)");
}

// The first matching test decides: condition 1 or 2, then category 6, 15 or 16, then water level 3
// or 4, and otherwise the solid line of width 2. Condition 2 with category 6 is therefore dashed
// at width 1, while condition 3 with category 1 falls through to the water level.
TEST_F(CsQuality, ShorelineConstructionsLineByConditionCategoryAndWaterLevel)
{
    const struct {
        AttributeValues attributes;
        const char* line;
    } cases[] = {
        {{{kCONDTN, "1"}, {kWATLEV, "3"}}, "LS(DASH,1,CSTLN)"},
        {{{kCONDTN, "2"}, {kCATSLC, "6"}}, "LS(DASH,1,CSTLN)"},
        {{{kCATSLC, "6"}, {kWATLEV, "2"}}, "LS(SOLD,4,CSTLN)"},
        {{{kCATSLC, "15"}}, "LS(SOLD,4,CSTLN)"},
        {{{kCATSLC, "16"}}, "LS(SOLD,4,CSTLN)"},
        {{{kWATLEV, "2"}}, "LS(SOLD,2,CSTLN)"},
        {{{kWATLEV, "3"}}, "LS(DASH,2,CSTLN)"},
        {{{kWATLEV, "4"}, {kCONDTN, "3"}, {kCATSLC, "1"}}, "LS(DASH,2,CSTLN)"},
        {{{kWATLEV, ""}, {kCONDTN, ""}}, "LS(SOLD,2,CSTLN)"},
        {{}, "LS(SOLD,2,CSTLN)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        S57DrawT& builder = SecondPassDrawList();
        // The draw list is shared between cases, so edges left by the previous row would show up
        // in this one's description.
        builder.Clear();
        Shape(builder, ZNCFile::kGeometryLine, kSLCONS, c.attributes, {0x00});
        CsSlcons(builder, 5, {}, 77);
        // The described numbers are the priority, a 1 for the second pass only, a 1 for a reversed
        // edge, and the order key.
        EXPECT_EQ(DescribeEdges(builder), std::string("e0:5/0/0/77 ") + c.line + "\n");
    }
}

TEST_F(CsQuality, EdgesOfLowAccuracyTakeTheLowAccuracyLine)
{
    // Position quality in the low four bits of the edge flags: 0, 4 and 10; a hidden edge; a reversed one.
    const std::vector<uint8_t> flags = {0x00, 0x04, 0x0A, 0x14, 0x20};
    InstSY own;
    own.symbol = static_cast<int16_t>(Library().symbols.IndexOf("QUESMRK1"));
    // The object's own instructions are appended after the line on each edge, whichever line that
    // edge takes.
    const InstBS* ownInstructions[] = {&own};

    S57DrawT& builder = SecondPassDrawList();
    Shape(builder, ZNCFile::kGeometryLine, kSLCONS, {{kWATLEV, "3"}}, flags);
    // Quality 4 takes the low accuracy line, while 0 and 10 keep the normal one. Flag 0x14 also
    // has quality 4, but its 0x10 bit hides the edge, so e3 is absent; 0x20 only marks e4 as
    // reversed.
    CsSlcons(builder, 5, ownInstructions, 40);
    EXPECT_EQ(DescribeEdges(builder), "e0:5/0/0/40 LS(DASH,2,CSTLN);SY(QUESMRK1)\n"
                                      "e1:5/0/0/40 LC(LOWACC21);SY(QUESMRK1)\n"
                                      "e2:5/0/0/40 LS(DASH,2,CSTLN);SY(QUESMRK1)\n"
                                      "e4:5/0/1/40 LS(DASH,2,CSTLN);SY(QUESMRK1)\n");
    // Four edges need just two lists: e0, e2 and e4 share the normal one and e1 has the low
    // accuracy one.
    EXPECT_EQ(builder.InternedListCount(), 2u);

    builder.Clear();
    Shape(builder, ZNCFile::kGeometryLine, Fixture::kCOALNE, {}, flags);
    CsQualin(builder, Fixture::kCOALNE, 3, {}, 41);
    EXPECT_EQ(DescribeEdges(builder), "e0:3/0/0/41 LS(SOLD,1,CSTLN)\n"
                                      "e1:3/0/0/41 LC(LOWACC21)\n"
                                      "e2:3/0/0/41 LS(SOLD,1,CSTLN)\n"
                                      "e4:3/0/1/41 LS(SOLD,1,CSTLN)\n");

    // An area's boundary: second pass only, order key 0, edges that are no part of the boundary left out.
    builder.Clear();
    // The second edge, 0x83, has the low quality 3 but is dropped because of its 0x80 bit, and
    // 0x10 is hidden. That leaves e0 with the line of category 6 and e2, of quality 5, with the
    // low accuracy line.
    Shape(builder, ZNCFile::kGeometryArea, kSLCONS, {{kCATSLC, "6"}}, {0x00, 0x83, 0x05, 0x10});
    CsSlconsArea(builder, 7);
    EXPECT_EQ(DescribeEdges(builder), "e0:7/1/0/0 LS(SOLD,4,CSTLN)\n"
                                      "e2:7/1/0/0 LC(LOWACC21)\n");

    // A list that no edge took is not kept.
    builder.Clear();
    Shape(builder, ZNCFile::kGeometryLine, kSLCONS, {}, {0x00, 0x00});
    // Both edges are accurate, so the low accuracy list finds no user and a single list remains.
    CsSlcons(builder, 5, {}, 40);
    EXPECT_EQ(builder.InternedListCount(), 1u);
}

// The extra wide line needs both a coastline and a CONRAD of 1; a shoreline construction with the
// same value gets the plain line. The wide line precedes the narrow one in the list, and the
// object's own instructions come last.
TEST_F(CsQuality, RadarConspicuousCoastlinesGetTwoLines)
{
    const struct {
        int32_t objectClass;
        const char* conrad;
        const char* lines;
    } cases[] = {
        {Fixture::kCOALNE, "1", "LS(SOLD,3,CHMGF);LS(SOLD,1,CSTLN);SY(QUESMRK1)"},
        {Fixture::kCOALNE, "2", "LS(SOLD,1,CSTLN);SY(QUESMRK1)"},
        {Fixture::kCOALNE, "", "LS(SOLD,1,CSTLN);SY(QUESMRK1)"},
        {kSLCONS, "1", "LS(SOLD,1,CSTLN);SY(QUESMRK1)"},
    };
    InstSY own;
    own.symbol = static_cast<int16_t>(Library().symbols.IndexOf("QUESMRK1"));
    const InstBS* ownInstructions[] = {&own};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        S57DrawT& builder = SecondPassDrawList();
        builder.Clear();
        Shape(builder, ZNCFile::kGeometryLine, c.objectClass, {{kCONRAD, c.conrad}}, {0x00});
        CsQualin(builder, c.objectClass, 3, ownInstructions, 9);
        EXPECT_EQ(DescribeEdges(builder), std::string("e0:3/0/0/9 ") + c.lines + "\n");
    }
}

// The quality is the low four bits of the flags: 0x19 gives 9 and earns the symbol, while 0x0A
// gives 10 and 0x01 gives 1, which do not. For an area one edge of low accuracy is enough, and
// lines get no symbol here.
TEST_F(CsQuality, LowAccuracyPointsAndAreasGetTheirSymbolOnlyInTheirViewingGroup)
{
    PortrayalSettings& settings = CurrentPortrayalSettings();
    const struct {
        int group;  // -1: absent, else the map's value
        uint8_t geometry;
        uint8_t pointFlags;
        std::vector<uint8_t> edgeFlags;
        const char* expected;
    } cases[] = {
        {-1, 1, 0x05, {}, "none"},
        {0, 1, 0x05, {}, "none"},
        {1, 1, 0x05, {}, "SY(LOWACC01)"},
        {1, 1, 0x19, {}, "SY(LOWACC01)"},
        {1, 1, 0x0A, {}, "none"},
        {1, 1, 0x01, {}, "none"},
        {1, 3, 0x00, {0x00, 0x12}, "SY(LOWACC01)"},  // a hidden edge counts too
        {1, 3, 0x00, {0x80 | 0x03}, "SY(LOWACC01)"},
        {1, 3, 0x05, {0x00, 0x0B}, "none"},
        {1, 2, 0x05, {0x05}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " geometry " << int{c.geometry} << " flags "
                                        << int{c.pointFlags});
        // The settings outlive a single case, so the map is emptied first; otherwise a group of -1
        // would find the entry of an earlier row instead of none.
        settings.ViewingGroupMap.clear();
        if (c.group >= 0) {
            settings.ViewingGroupMap[31011] = c.group == 1;
        }
        S57DrawT& builder = SecondPassDrawList();
        builder.Clear();
        if (c.geometry == ZNCFile::kGeometryPoint) {
            Point({}, {}, kBOYLAT);
        } else {
            Shape(builder, c.geometry, Fixture::kRESARE, {}, c.edgeFlags);
        }
        // The point flags are set for areas and lines too. The area row with point flags 0x05
        // expects "none", which shows that an area is judged by its edges alone.
        CurrentPointEntry().flags = c.pointFlags;
        EXPECT_EQ(Describe(CsQuaposPoint(State(), c.geometry).get()), c.expected);
    }
}

}  // namespace
}  // namespace Velkor::TestSupport
