// Composite mark styles: the presets on the built-in presentation library, the instructions each kind keeps, names
// given twice, and texts that are refused with the list left as it was.
#include "ui/CompositeStyles.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"

namespace Velkor {
namespace {

// Checks how a JSON array of name and instruction pairs becomes a list of drawing styles for
// points, lines or areas. The presentation library is loaded once for the suite, because parsing
// resolves symbol and colour names against it. Each test then parses a text into a list of its own
// and reads the result back by position and by name. The parse is expected to filter instructions
// by the list's kind, to replace the list's contents on success, and to leave them alone on
// failure with the reason in lastError.
class CompositeStylesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadPresentationLibrary(); }
    static void TearDownTestSuite() { FreePresentationLibraryGlobals(); }

    // A fatal assertion in SetUp keeps the test body from running, so the bodies can dereference
    // the current library without checking it again.
    void SetUp() override { ASSERT_NE(CurrentPresentationLibrary(), nullptr); }

    // Reduces a style to its instruction kinds in stored order, so one comparison covers count,
    // order and type. The tests also rely on it before casting an instruction to its concrete
    // class.
    static std::vector<InstKind> Kinds(const CompositeStyle& style)
    {
        std::vector<InstKind> kinds;
        for (const auto& instruction : style.instructions) {
            kinds.push_back(instruction->Kind());
        }
        return kinds;
    }
};

TEST_F(CompositeStylesTest, PresetsParseIntoTheirListsInOrder)
{
    CompositeStyleList points(CompositeStyleKind::Point);
    CompositeStyleList lines(CompositeStyleKind::Line);
    CompositeStyleList areas(CompositeStyleKind::Area);
    ASSERT_TRUE(ParseCompositeStyles(points, PresetCompositeStyles(CompositeStyleKind::Point)));
    ASSERT_TRUE(ParseCompositeStyles(lines, PresetCompositeStyles(CompositeStyleKind::Line)));
    ASSERT_TRUE(ParseCompositeStyles(areas, PresetCompositeStyles(CompositeStyleKind::Area)));
    // These sizes are asserted, not just expected, because the fixed positions read below, up to
    // 25 for points, must exist.
    ASSERT_EQ(points.Size(), 26u);
    ASSERT_EQ(lines.Size(), 7u);
    ASSERT_EQ(areas.Size(), 3u);
    EXPECT_EQ(points.At(0)->name, "默认符号");
    EXPECT_EQ(points.At(25)->name, "黄色灯标");
    EXPECT_EQ(lines.At(6)->name, "靠泊线");
    EXPECT_EQ(areas.At(2)->name, "警告区");

    // Every preset finds its drawings in the built-in library: one symbol per point style except the empty one.
    for (size_t i = 0; i < points.Size(); ++i) {
        const CompositeStyle* style = points.At(i);
        EXPECT_EQ(style->instructions.Count(), style->name == "无符号" ? 0u : 1u) << style->name;
    }
    const CompositeStyle* none = points.Find("无符号");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->instructions.Empty());

    const CompositeStyle* red = points.Find("红色灯标");
    ASSERT_NE(red, nullptr);
    // Must stay ahead of the cast below: static_cast does no run-time check, and a failed
    // assertion ends the test before a wrong type is read.
    ASSERT_EQ(Kinds(*red), std::vector<InstKind>{InstKind::SYD});
    const auto& light = static_cast<const InstSYD&>(red->instructions.At(0));
    EXPECT_FLOAT_EQ(light.rotation, 135.0f);
    // The instruction holds the symbol's index in the library, not its name, so the expected value
    // is looked up in the same library.
    EXPECT_EQ(light.symbol, CurrentPresentationLibrary()->symbols.IndexOf("LIGHTS11"));

    const CompositeStyle* dashed = lines.Find("虚线");
    ASSERT_NE(dashed, nullptr);
    ASSERT_EQ(Kinds(*dashed), std::vector<InstKind>{InstKind::LS});
    const auto& dash = static_cast<const InstLS&>(dashed->instructions.At(0));
    EXPECT_EQ(dash.pattern, InstLinePattern::Dashed);
    EXPECT_EQ(dash.width, 2);
    EXPECT_EQ(dash.colour, CurrentPresentationLibrary()->colorTokens.IndexOf("CHMGD"));

    const CompositeStyle* area = areas.Find("默认面");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(Kinds(*area), (std::vector<InstKind>{InstKind::AC, InstKind::LS}));
    EXPECT_EQ(static_cast<const InstAC&>(area->instructions.At(0)).alpha, 64);
    EXPECT_EQ(Kinds(*areas.Find("警告区")), std::vector<InstKind>{InstKind::LC});
}

TEST_F(CompositeStylesTest, EachKindKeepsOnlyItsInstructions)
{
    // The two raw literals join into one JSON string with eight instructions, the same for each
    // kind. The last one, SY with ORIENT, is expected in no list: the point style keeps just SY
    // and SYD, from the first two.
    const std::string text =
        R"json([{"name":"mixed","inst":"SY(BOYLAT13);SY(LIGHTS11,90);LS(SOLD,1,CHRED);LC(NAVARE51);)json"
        R"json(AC(CHYLW,128);AP(DIAMOND1);SL(2,CHBLK,BUTT,MITER);SY(BOYLAT13,ORIENT)"}])json";
    struct Case {
        CompositeStyleKind kind;
        std::vector<InstKind> kept;
    };
    // The kept kinds stand in the order of the text, not of the enum. For an area the two leading
    // symbols drop out and LS, LC, AC, AP, SL remain.
    const Case cases[] = {
        {CompositeStyleKind::Point, {InstKind::SY, InstKind::SYD}},
        {CompositeStyleKind::Line, {InstKind::LS, InstKind::LC, InstKind::SL}},
        {CompositeStyleKind::Area, {InstKind::LS, InstKind::LC, InstKind::AC, InstKind::AP, InstKind::SL}},
    };
    for (const Case& c : cases) {
        CompositeStyleList list(c.kind);
        ASSERT_TRUE(ParseCompositeStyles(list, text));
        ASSERT_EQ(list.Size(), 1u);
        EXPECT_EQ(Kinds(*list.At(0)), c.kept) << static_cast<int>(c.kind);
    }
}

TEST_F(CompositeStylesTest, AnAreaTextWithASymbolKeepsTheStyleWithoutTheSymbol)
{
    CompositeStyleList areas(CompositeStyleKind::Area);
    ASSERT_TRUE(ParseCompositeStyles(areas, R"json([{"name":"A","inst":"SY(BOYLAT13)"}])json"));
    ASSERT_EQ(areas.Size(), 1u);
    EXPECT_EQ(areas.At(0)->name, "A");
    EXPECT_TRUE(areas.At(0)->instructions.Empty());
}

TEST_F(CompositeStylesTest, ANameGivenTwiceListsBothAndFindsTheSecond)
{
    CompositeStyleList points(CompositeStyleKind::Point);
    ASSERT_TRUE(ParseCompositeStyles(
        points,
        R"json([{"name":"twin","inst":"SY(BOYLAT13)"},{"name":"other","inst":""},{"name":"twin","inst":"SY(BOYLAT14)"}])json"));
    ASSERT_EQ(points.Size(), 3u);
    EXPECT_EQ(points.At(0)->name, "twin");
    EXPECT_EQ(points.At(2)->name, "twin");
    // Compares addresses, since both entries carry the same name and only the position tells them
    // apart.
    EXPECT_EQ(points.Find("twin"), points.At(2));
    // Three styles but two keys, "twin" and "other": the later twin takes over the key while the
    // earlier one stays in the list.
    EXPECT_EQ(points.byName.size(), 2u);
}

TEST_F(CompositeStylesTest, ElementsWithoutAStringNameAndInstructionAreSkipped)
{
    CompositeStyleList points(CompositeStyleKind::Point);
    // Ten elements, of which one survives: five are not objects or are empty, four lack a name or
    // inst or hold one of the wrong type. The unused "extra" member does not disqualify the last.
    ASSERT_TRUE(ParseCompositeStyles(points, R"json([
        1, "text", null, [], {},
        {"name": 5, "inst": "SY(BOYLAT13)"},
        {"name": "no inst"},
        {"name": "inst not text", "inst": ["SY(BOYLAT13)"]},
        {"inst": "SY(BOYLAT13)"},
        {"name": "kept", "inst": "SY(NOSUCH99);SY(BOYLAT13);XX(1);SY()", "extra": true}
    ])json"));
    ASSERT_EQ(points.Size(), 1u);
    EXPECT_EQ(points.At(0)->name, "kept");
    // The unknown symbol, the unknown command and the empty symbol are dropped; the known symbol stays.
    EXPECT_EQ(Kinds(*points.At(0)), std::vector<InstKind>{InstKind::SY});
}

TEST_F(CompositeStylesTest, ARefusedTextLeavesTheListAsItWas)
{
    const std::string previous = R"json([{"name":"kept","inst":"SY(BOYLAT13)"}])json";
    struct Case {
        const char* text;
        CompositeStyleError error;
    };
    // Well-formed JSON whose top level is an object or a string gives NotArray; text that does not
    // parse, the empty text included, gives NotJson.
    const Case cases[] = {
        {R"json({"name":"object","inst":"SY(BOYLAT13)"})json", CompositeStyleError::NotArray},
        {"\"just text\"", CompositeStyleError::NotArray},
        {"[{\"name\":\"cut\",", CompositeStyleError::NotJson},
        {"", CompositeStyleError::NotJson},
        {"not json at all", CompositeStyleError::NotJson},
    };
    for (const Case& c : cases) {
        CompositeStyleList list(CompositeStyleKind::Point);
        ASSERT_TRUE(ParseCompositeStyles(list, previous));
        // The address is kept so that the checks after the refusal prove the very same style
        // object is still there, not an equal one rebuilt from the old text.
        const CompositeStyle* before = list.At(0);
        EXPECT_FALSE(ParseCompositeStyles(list, c.text)) << c.text;
        EXPECT_EQ(list.lastError, c.error) << c.text;
        ASSERT_EQ(list.Size(), 1u) << c.text;
        EXPECT_EQ(list.At(0), before) << c.text;
        EXPECT_EQ(list.Find("kept"), before) << c.text;
    }

    CompositeStyleList list(CompositeStyleKind::Point);
    ASSERT_TRUE(ParseCompositeStyles(list, previous));
    // The third argument stands in for the library. With a library "[]" would empty the list, so
    // the remaining style shows that a null one is refused before anything is replaced.
    EXPECT_FALSE(ParseCompositeStyles(list, "[]", nullptr));
    EXPECT_EQ(list.lastError, CompositeStyleError::NoLibrary);
    EXPECT_EQ(list.Size(), 1u);

    // The value 4 matches none of the three kinds used here. The text is one that parses for a
    // point list, so the refusal comes from the kind alone.
    CompositeStyleList odd(static_cast<CompositeStyleKind>(4));
    EXPECT_FALSE(ParseCompositeStyles(odd, previous));
    EXPECT_EQ(odd.lastError, CompositeStyleError::BadKind);
    EXPECT_EQ(odd.Size(), 0u);

    // An empty array is accepted and empties the list.
    EXPECT_TRUE(ParseCompositeStyles(list, "[]"));
    // The list still carried NoLibrary from the refused call above, so a successful parse has to
    // reset the error.
    EXPECT_EQ(list.lastError, CompositeStyleError::None);
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_TRUE(list.byName.empty());
}

TEST_F(CompositeStylesTest, FreeingEmptiesTheListAndTheProcessListsHaveTheirKinds)
{
    CompositeStyleList lines(CompositeStyleKind::Line);
    ASSERT_TRUE(ParseCompositeStyles(lines, PresetCompositeStyles(CompositeStyleKind::Line)));
    // Freeing has to clear the name map along with the list; otherwise Find could hand out a
    // pointer to a style that is gone.
    FreeCompositeStyles(lines);
    EXPECT_EQ(lines.Size(), 0u);
    EXPECT_TRUE(lines.byName.empty());
    EXPECT_EQ(lines.Find("默认线"), nullptr);

    EXPECT_EQ(PointMarkStyles().kind, CompositeStyleKind::Point);
    EXPECT_EQ(LineMarkStyles().kind, CompositeStyleKind::Line);
    EXPECT_EQ(AreaMarkStyles().kind, CompositeStyleKind::Area);
    // Addresses are compared to show that the lookup by kind returns the shared list itself, so a
    // change through either route is seen by the other.
    EXPECT_EQ(&MarkStyles(CompositeStyleKind::Area), &AreaMarkStyles());
    EXPECT_EQ(&MarkStyles(CompositeStyleKind::Line), &LineMarkStyles());
    EXPECT_EQ(&MarkStyles(CompositeStyleKind::Point), &PointMarkStyles());
}

}  // namespace
}  // namespace Velkor
