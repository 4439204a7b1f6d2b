// Restricted areas: the centred symbol by restriction and category, the priority and the boundary.
#include "portrayal/CsRestrictions.h"

#include <gtest/gtest.h>

#include "chart/PortrayalSettings.h"
#include "portrayal/CsDepth.h"
#include "tests/portrayal/SymbologyFixture.h"

namespace Velkor::TestSupport {
namespace {

using namespace SymbologyFixture;

class CsRestrictions : public SymbologyTest {
protected:
    struct Result {
        std::string symbol;
        int priority = 0;
        std::string edges;
    };
    Result Area(const AttributeValues& attributes)
    {
        S57DrawT& builder = SecondPassDrawList();
        builder.Clear();
        Shape(builder, ZNCFile::kGeometryArea, Fixture::kRESARE, attributes, {0x00, 0x20, 0x80});
        InstList list;
        uint8_t priority = 4;
        CsResareArea(builder, list, priority);
        return {Describe(list), priority, DescribeEdges(builder)};
    }
    static std::array<bool, 32> Set(std::initializer_list<int> values)
    {
        std::array<bool, 32> set{};
        for (int value : values) {
            set[static_cast<size_t>(value)] = true;
        }
        return set;
    }
};

TEST_F(CsRestrictions, AreasTakeTheSymbolOfTheirFirstRestrictionGroup)
{
    const struct {
        const char* restrn;  // null: absent
        const char* catrea;  // null: absent
        const char* symbol;
        int priority;
    } cases[] = {
        {"7,1", nullptr, "SY(ENTRES61)", 6},  // entry wins over anchoring; 1 picks the 61-member
        {"7", nullptr, "SY(ENTRES51)", 6},
        {"14,9", nullptr, "SY(ENTRES71)", 6},  // with information
        {"8", "4", "SY(ENTRES71)", 6},         // with a category of the 71-list
        {"8", "1", "SY(ENTRES61)", 6},         // with a category of the 61-list
        {"2", nullptr, "SY(ACHRES51)", 6},
        {"1,13", nullptr, "SY(ACHRES61)", 6},
        {"1,10", nullptr, "SY(ACHRES71)", 6},
        {"24", nullptr, "SY(FSHRES61)", 6},  // 24 counts as another restriction on an area
        {"3", nullptr, "SY(FSHRES51)", 6},
        {"5", "20", "SY(FSHRES71)", 6},
        {"13", "4", "SY(CTYARE71)", 6},  // caution: no 61-member
        {"13", "1", "SY(CTYARE51)", 6},
        {"27", nullptr, "SY(CTYARE51)", 6},
        {"9", nullptr, "SY(INFARE51)", 4},  // information: priority unchanged
        {"", nullptr, "SY(RSRDEF51)", 4},   // present but empty: not the category path
        {"", "1", "SY(RSRDEF51)", 4},
        {"28,40", nullptr, "SY(RSRDEF51)", 4},
        {nullptr, "1,4", "SY(CTYARE71)", 4},  // both category lists
        {nullptr, "1", "SY(CTYARE51)", 4},
        {nullptr, "4", "SY(INFARE51)", 4},
        {nullptr, "2", "SY(RSRDEF51)", 4},
        {nullptr, nullptr, "SY(RSRDEF51)", 4},
        {"35", "40", "SY(RSRDEF51)", 4},  // values above 31 take part in no test
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("RESTRN ") + (c.restrn ? c.restrn : "-") + " CATREA " + (c.catrea ? c.catrea : "-"));
        AttributeValues attributes;
        if (c.restrn != nullptr) {
            attributes.push_back({Fixture::kRESTRN, c.restrn});
        }
        if (c.catrea != nullptr) {
            attributes.push_back({kCATREA, c.catrea});
        }
        const Result result = Area(attributes);
        EXPECT_EQ(result.symbol, c.symbol);
        EXPECT_EQ(result.priority, c.priority);
        // The boundary goes to the second pass at the resulting priority, edge by edge; the edge that is no part
        // of the boundary is left out.
        const std::string p = std::to_string(c.priority);
        EXPECT_EQ(result.edges, "e0:" + p + "/1/0/0 LC(CTYARE51)\ne1:" + p + "/1/1/0 LC(CTYARE51)\n");
    }
}

TEST_F(CsRestrictions, PlainBoundariesAreDashedMagenta)
{
    CurrentPortrayalSettings().SymbolizedBoundaries = false;
    const Result result = Area({{Fixture::kRESTRN, "7"}});
    EXPECT_EQ(result.symbol, "SY(ENTRES51)");
    EXPECT_EQ(result.edges, "e0:6/1/0/0 LS(DASH,2,CHMGD)\ne1:6/1/1/0 LS(DASH,2,CHMGD)\n");
}

TEST_F(CsRestrictions, EqualBoundariesShareOneList)
{
    S57DrawT& builder = SecondPassDrawList();
    InstList list;
    uint8_t priority = 4;
    Shape(builder, ZNCFile::kGeometryArea, Fixture::kRESARE, {{Fixture::kRESTRN, "7"}}, {0x00});
    CsResareArea(builder, list, priority);
    EXPECT_EQ(builder.InternedListCount(), 1u);
    // Another area over the same edge with the same boundary.
    CsResareArea(builder, list, priority);
    EXPECT_EQ(builder.InternedListCount(), 1u);
}

TEST_F(CsRestrictions, TheRestrictionSymbolIgnoresCategories)
{
    const struct {
        std::initializer_list<int> restrictions;
        const char* symbol;
    } cases[] = {
        {{7, 1}, "SY(ENTRES61)"},  {{7, 9}, "SY(ENTRES71)"}, {{8}, "SY(ENTRES51)"},     {{2, 27}, "SY(ACHRES61)"},
        {{1, 22}, "SY(ACHRES71)"}, {{1}, "SY(ACHRES51)"},    {{24}, "SY(FSHRES51)"},    {{4, 16}, "SY(FSHRES61)"},
        {{6, 12}, "SY(FSHRES71)"}, {{13}, "SY(CTYARE51)"},   {{13, 9}, "SY(CTYARE71)"}, {{9}, "SY(INFARE51)"},
        {{}, "SY(RSRDEF51)"},      {{30}, "SY(RSRDEF51)"},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<InstBS> symbol = CsRestrn(Set(c.restrictions));
        EXPECT_EQ(Describe(symbol.get()), c.symbol);
    }
}

TEST_F(CsRestrictions, DredgedAreasTakeTheRestrictionSymbolOnceTheLibraryHasLoaded)
{
    // The library load installs CsRestrn for the depth procedures; this library has neither the dredged area's
    // shades nor its pattern, so the restriction symbol is all it draws.
    S57DrawT& builder = SecondPassDrawList();
    Shape(builder, ZNCFile::kGeometryArea, Fixture::kDRGARE, {{Fixture::kRESTRN, "7,1"}}, {0x00});
    InstList out;
    CsDepare(true, 4, false, builder, Fixture::kDRGARE, out);
    EXPECT_EQ(Describe(out), "SY(ENTRES61)");
}

}  // namespace
}  // namespace Velkor::TestSupport
