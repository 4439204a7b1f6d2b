// The style pickers on the built-in presentation library: the painter angle of a rotated symbol, the point-style
// grid and its cells, names cut to the cell, the choice and Close, the symbol list's rows and the samples each mode
// draws.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "base/Clock.h"
#include "base/PixelSize.h"
#include "chart/InstructionText.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "ui/CompositeStyles.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiPointStyleList.h"
#include "ui/uiStyleSample.h"
#include "ui/uiSymbolList.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// Builds a JSON array of count styles named S0, S1 and so on that share one instruction string; a
// count of 0 gives "[]". The string is pasted in without escaping, so inst must hold no quote or
// backslash.
std::string StylesJson(size_t count, const std::string& inst)
{
    std::string json = "[";
    for (size_t i = 0; i < count; ++i) {
        json += (i ? "," : "") + std::string("{\"name\":\"S") + std::to_string(i) + "\",\"inst\":\"" + inst + "\"}";
    }
    return json + "]";
}

// The presentation library is loaded once for the whole suite, while the root pack and the clock
// are new for each test. The style tables are reached through free functions and outlive a test,
// so TearDown has to empty them.
class StylePickersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadPresentationLibrary(); }
    static void TearDownTestSuite() { FreePresentationLibraryGlobals(); }

    // A fatal failure here keeps the test body from running, so the tests can dereference the
    // library pointer without checking it again. The palette is fixed because one test compares a
    // drawn colour with ModeColorText(), and the 600 px root leaves room for lists up to 500 px
    // wide.
    void SetUp() override
    {
        ASSERT_NE(CurrentPresentationLibrary(), nullptr);
        SetDisplayModePalette(0);
        f.root.rootGroup.frame = RectF{0, 0, 600, 600};
    }
    // Styles left behind would add to the counts and indices of the next test, which expects to
    // start from empty tables. This runs before the members are destroyed, so the styles go while
    // the root pack still exists.
    void TearDown() override
    {
        FreeCompositeStyles(PointMarkStyles());
        FreeCompositeStyles(LineMarkStyles());
        FreeCompositeStyles(AreaMarkStyles());
    }

    // Goes through the same parser for the three kinds. The ASSERT returns from this helper only:
    // after a failed parse the calling test records the failure but carries on, with whatever the
    // table then holds.
    static void Fill(CompositeStyleKind kind, const std::string& json)
    {
        ASSERT_TRUE(ParseCompositeStyles(MarkStyles(kind), json));
    }
    // Presses and releases the left button at the centre of a view through the root pack's mouse
    // input. The view must already be laid out in a pack, because its frame is relative to that
    // pack and the pack's origin is added to get root coordinates. A cell framed 300..400 by
    // 0..110 in a pack at the origin is hit at (350, 55).
    void Click(const uiView* view)
    {
        const float x = view->hostPack->originX + (view->frame.left + view->frame.right) / 2;
        const float y = view->hostPack->originY + (view->frame.top + view->frame.bottom) / 2;
        // The long step sets this press apart in time from earlier input; the short one below lets
        // the release follow closely, as in a tap.
        clock.Advance(600);
        f.root.OnMouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
        clock.Advance(30);
        f.root.OnMouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
    }

    // The order of these members matters: scoped is built from clock and so must follow it, and f
    // comes last so that the root pack is created and destroyed while both still exist.
    SplitClock clock;
    ScopedClock scoped{clock};
    RootFixture f;
};

// The expected values fit a rotation rounded to whole degrees with halves going up, then
// subtracted from 360 and wrapped into 0..359: 90.5 becomes 91 and gives 269, -0.5 becomes 0 and
// gives 0, 359.6 becomes 360 and gives 0, and 370 gives -10, which wraps to 350.
TEST_F(StylePickersTest, RotationsBecomeCounterClockwisePainterAngles)
{
    const struct {
        float rotation;
        uint16_t angle;
    } cases[] = {{370, 350}, {-90, 90},   {0, 0},       {360, 0},   {135, 225},
                 {0.4f, 0},  {359.6f, 0}, {90.5f, 269}, {-0.5f, 0}, {-1.4f, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(SymbolPainterAngle(c.rotation), c.angle) << c.rotation;
    }
}

TEST_F(StylePickersTest, SevenPointStylesMakeTwoRowsOfTheGrid)
{
    Fill(CompositeStyleKind::Point, StylesJson(7, "SY(BOYLAT13)"));
    auto* list = new uiPointStyleList;
    list->SetX(At(0))->SetWidth(Fixed(500))->SetY(At(0))->SetHeight(Fixed(500));
    ASSERT_TRUE(f.root.AddToRoot(list));
    ASSERT_EQ(f.root.Layout(), 0);
    float width = 500;
    float height = 0;
    // The width is handed in and the height comes back. At 0.2 mm per pixel the 2 mm are 10 px, so
    // a cell is 500 / 5 = 100 px wide and 110 px high, and seven styles in five columns need two
    // rows, 220 px.
    list->Model().ItemSize(0, width, height);
    EXPECT_FLOAT_EQ(height, 2 * (100 + 10));  // two rows of width / 5 + 2 mm
    // The whole grid is a single list item, whatever the number of styles. That is why one pack
    // holds the seven cells and why the model has no view for item 1 at the end of the test.
    ASSERT_EQ(list->visiblePacks.size(), 1u);
    uiPack* grid = list->visiblePacks[0];
    EXPECT_EQ(grid->views.size(), 7u);
    // View ids start at 1, so a cell's id is its style index plus one. Index 5 is column 5 % 5 = 0
    // of row 5 / 5 = 1, hence left 0 and top 110.
    const uiView* sixth = grid->FindView(6);  // style index 5
    ASSERT_NE(sixth, nullptr);
    EXPECT_EQ(sixth->frame, (RectF{0, 110, 100, 220}));
    EXPECT_EQ(grid->FindView(5)->frame, (RectF{400, 0, 500, 110}));
    EXPECT_EQ(grid->FindView(7)->frame, (RectF{100, 110, 200, 220}));
    EXPECT_EQ(list->Model().ItemView(1), nullptr);
}

TEST_F(StylePickersTest, ACellDrawsItsSymbolAboveItsNameAndALongNameIsCut)
{
    // The raw strings need the json delimiter because the instructions contain a closing
    // parenthesis followed by a quote, which would end a plain raw string early. The adjacent
    // literals join into one array of three styles.
    Fill(CompositeStyleKind::Point, R"json([{"name":"右侧面浮标","inst":"SY(BOYLAT13)"},)json"
                                    R"json({"name":"A very long name of a mark style","inst":"SY(BOYLAT13)"},)json"
                                    R"json({"name":"nothing","inst":""}])json");
    auto* list = new uiPointStyleList;
    list->SetX(At(0))->SetWidth(Fixed(500))->SetY(At(0))->SetHeight(Fixed(300));
    ASSERT_TRUE(f.root.AddToRoot(list));
    ASSERT_EQ(f.root.Layout(), 0);
    uiPack* grid = list->visiblePacks.at(0);

    ViewDrawing first(grid->FindView(1));
    const auto images = first.Of(CanvasOp::Image);
    ASSERT_EQ(images.size(), 1u);  // the buoy
    const auto texts = first.Of(CanvasOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"右侧面浮标");
    EXPECT_EQ(texts[0].color, (Color{0, 0, 0, 255}));
    // The symbol stands above the name.
    EXPECT_LT(images[0].coords[3], texts[0].coords[1] + texts[0].fontSize);
    // The frame outline, then the face in the main text colour inset by a twelfth of the width.
    const auto rects = first.Of(CanvasOp::Rect);
    // Both of the first two rectangles are indexed below, so fewer must stop the test here.
    ASSERT_GE(rects.size(), 2u);
    EXPECT_EQ(rects[0].mode, PaintMode::Stroke);
    EXPECT_EQ(rects[0].strokeColor, (Color{192, 192, 192, 255}));
    EXPECT_EQ(rects[1].color, ModeColorText());
    EXPECT_NEAR(rects[1].coords[0], 100.0f / 12, 1e-4);

    ViewDrawing second(grid->FindView(2));
    const auto cut = second.Of(CanvasOp::Text);
    ASSERT_EQ(cut.size(), 1u);
    // More than three characters means that at least one character of the name is left before the
    // dots. It also keeps the unsigned size() - 3 below from wrapping around.
    ASSERT_GT(cut[0].text.size(), 3u);
    EXPECT_EQ(cut[0].text.substr(cut[0].text.size() - 3), L"...");
    const std::wstring kept = cut[0].text.substr(0, cut[0].text.size() - 3);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // kept part is a prefix of the name.
    EXPECT_EQ(std::wstring(L"A very long name of a mark style").rfind(kept, 0), 0u);

    // A style without symbols shows only its full name, in a font a fifth of the cell's height.
    ViewDrawing third(grid->FindView(3));
    // An empty instruction string still yields a style with its own cell; there is just no symbol
    // image to draw.
    EXPECT_TRUE(third.Of(CanvasOp::Image).empty());
    const auto plain = third.Of(CanvasOp::Text);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, L"nothing");
    EXPECT_FLOAT_EQ(plain[0].fontSize, 110.0f / 5);
}

TEST_F(StylePickersTest, NamesAreCutOneCharacterAtATimeUntilTheyFit)
{
    RecordingCanvas rc(100, 100);
    Canvas& canvas = rc.Canvas();
    canvas.SetFont(L"Consolas", 12, false, false);
    const std::wstring name = L"ABCDEFGHIJ";
    const float full = canvas.MeasureText(0, 0, name).Width();
    // The limit is inclusive: a name exactly as wide as the space stays whole and gets no dots.
    EXPECT_EQ(FitNameToWidth(canvas, name, full), name);
    const std::wstring cut = FitNameToWidth(canvas, name, full * 0.6f);
    ASSERT_GT(cut.size(), 3u);
    EXPECT_LE(canvas.MeasureText(0, 0, cut).Width(), full * 0.6f);
    // One character more would not have fitted.
    const std::wstring longer = name.substr(0, cut.size() - 3 + 1) + L"...";
    // Together with the check above this pins the cut from both sides: the result fits, and the
    // same name with one more character before the dots does not.
    EXPECT_GT(canvas.MeasureText(0, 0, longer).Width(), full * 0.6f);
    // The dots are the shortest result. They come back even when they are wider than the limit, so
    // a caller cannot rely on the returned text fitting a very narrow space.
    EXPECT_EQ(FitNameToWidth(canvas, name, 1), L"...");
}

TEST_F(StylePickersTest, TappingACellChoosesItAndCloseHidesTheList)
{
    Fill(CompositeStyleKind::Point, StylesJson(6, "SY(BOYLAT13)"));
    auto* list = new uiPointStyleList;
    list->SetX(At(0))->SetWidth(Fixed(500))->SetY(At(0))->SetHeight(Fixed(300));
    ASSERT_TRUE(f.root.AddToRoot(list));
    ASSERT_EQ(f.root.Layout(), 0);
    std::vector<int> chosen;
    list->OnSelect = [&](int index) { chosen.push_back(index); };
    list->attention = true;
    {
        ViewDrawing frame(list, 600, 600);
        const auto rects = frame.Of(CanvasOp::Rect);
        ASSERT_FALSE(rects.empty());
        // The list's own frame is the last rectangle drawn, so back() finds it. Attention turns it
        // red and 3 wide; after a choice it is grey and 1 wide again.
        EXPECT_EQ(rects.back().strokeColor, (Color{230, 0, 0, 255}));
        EXPECT_FLOAT_EQ(rects.back().lineWidth, 3);
    }
    // Id 4 is the fourth cell of the first row, and OnSelect must report the zero-based style
    // index 3, not the view id.
    Click(list->visiblePacks.at(0)->FindView(4));  // style index 3
    EXPECT_EQ(chosen, std::vector<int>{3});
    EXPECT_FALSE(list->attention);
    EXPECT_EQ(list->Model().selectedIndex, 3);
    {
        ViewDrawing cell(list->visiblePacks.at(0)->FindView(4));
        bool blue = false;
        // The outline of the chosen cell is looked for among all its rectangles, so the test does
        // not depend on where in the drawing order it comes.
        for (const CanvasRecord& r : cell.Of(CanvasOp::Rect)) {
            blue = blue || (r.mode == PaintMode::Stroke && r.strokeColor == Color{30, 30, 200, 255});
        }
        EXPECT_TRUE(blue);
        ViewDrawing frame(list, 600, 600);
        EXPECT_EQ(frame.Of(CanvasOp::Rect).back().strokeColor, (Color{128, 128, 128, 255}));
        EXPECT_FLOAT_EQ(frame.Of(CanvasOp::Rect).back().lineWidth, 1);
    }
    // The tap has already cleared the flag, so it is set again to give Close something to reset.
    // Close hides the list and drops the choice; the list object stays in the root and can still
    // be read.
    list->attention = true;
    list->Close();
    EXPECT_EQ(list->hiddenState, uiViewState::Hidden);
    EXPECT_EQ(list->Model().selectedIndex, -1);
    EXPECT_FALSE(list->attention);
    EXPECT_TRUE(f.root.repaint);
}

TEST_F(StylePickersTest, SymbolListRowsHaveTheHeightOfTheirKind)
{
    // The presets are JSON text and pass through the same parser as the other styles here, so the
    // counts below also show that each of them parses.
    Fill(CompositeStyleKind::Point, PresetCompositeStyles(CompositeStyleKind::Point).data());
    Fill(CompositeStyleKind::Line, PresetCompositeStyles(CompositeStyleKind::Line).data());
    Fill(CompositeStyleKind::Area, PresetCompositeStyles(CompositeStyleKind::Area).data());
    // These lists stay outside the root pack and are not laid out, since the counts and row
    // heights come from the model alone.
    uiSymbolList lines(uiSymbolMode::Lines);
    uiSymbolList areas(uiSymbolMode::Areas);
    uiSymbolList points(uiSymbolMode::Points);
    EXPECT_EQ(lines.Model().Count(), 7u);
    EXPECT_EQ(areas.Model().Count(), 3u);
    EXPECT_EQ(points.Model().Count(), 26u);
    float width = 300;
    float height = 0;
    lines.Model().ItemSize(0, width, height);
    EXPECT_FLOAT_EQ(height, 50);
    areas.Model().ItemSize(0, width, height);
    EXPECT_FLOAT_EQ(height, 100);
    // Point rows vary with their symbol, so only the lower bound of 40 is common to them; a row
    // without a symbol has exactly that height.
    for (unsigned i = 0; i < points.Model().Count(); ++i) {
        points.Model().ItemSize(i, width, height);
        EXPECT_GE(height, 40) << i;
    }
    points.Model().ItemSize(1, width, height);  // "无符号": no symbol
    EXPECT_FLOAT_EQ(height, 40);
    // With 26 styles, index 99 is past the end. The model answers with the minimum height rather
    // than reading beyond the table.
    points.Model().ItemSize(99, width, height);
    EXPECT_FLOAT_EQ(height, 40);
    // A mode outside the enumeration has no style table behind it and must count as an empty list.
    uiSymbolModel odd(static_cast<uiSymbolMode>(7), nullptr);
    EXPECT_EQ(odd.Count(), 0u);
}

TEST_F(StylePickersTest, EachModeDrawsItsSampleAndLinesSkipAreaInstructions)
{
    // A style holding a line, a fill and a pattern, put straight into the line and area lists.
    const std::string inst = "LS(DASH,2,CHMGD);AC(CHYLW,128);AP(DIAMOND1)";
    Fill(CompositeStyleKind::Area, "[{\"name\":\"mixed\",\"inst\":\"" + inst + "\"}]");
    auto lineStyle = std::make_unique<CompositeStyle>();
    lineStyle->name = "mixed";
    ParseStyleInstructions(inst, *CurrentPresentationLibrary(), lineStyle->instructions);
    // Being sure that the line style holds all three instructions matters: the missing fills in
    // the line list are then a result of how it draws, not of parsing.
    ASSERT_EQ(lineStyle->instructions.Count(), 3u);
    LineMarkStyles().styles.push_back(std::move(lineStyle));

    for (uiSymbolMode mode : {uiSymbolMode::Lines, uiSymbolMode::Areas}) {
        auto* list = new uiSymbolList(mode);
        list->SetX(At(0))->SetWidth(Fixed(300))->SetY(At(0))->SetHeight(Fixed(400));
        ASSERT_TRUE(f.root.AddToRoot(list));
        ASSERT_EQ(f.root.Layout(), 0);
        ASSERT_EQ(list->visiblePacks.size(), 1u);
        uiPack* row = list->visiblePacks[0];
        const uiView* name = row->FindView(uiSymbolList::kNameViewId);
        uiView* sample = row->FindView(uiSymbolList::kSampleViewId);
        ASSERT_NE(name, nullptr);
        ASSERT_NE(sample, nullptr);
        EXPECT_FLOAT_EQ(name->frame.Width(), 0);
        // At 0.2 mm per pixel 1 mm is 5 px: the name view starts at 5 with no width, and the
        // sample starts 5 px further on. On the right the same 5 px are left, 300 - 5 = 295.
        EXPECT_FLOAT_EQ(sample->frame.left, 10);  // 1 mm right of the empty name view, itself 1 mm in
        EXPECT_FLOAT_EQ(sample->frame.right, 295);
        ViewDrawing drawing(sample);
        bool areaFill = false;
        bool patternFill = false;
        for (const CanvasRecord& r : drawing.All()) {
            // A colour fill is recorded as a filled and stroked path without an image, a pattern
            // as a record with an image fill; telling them apart lets the two be checked
            // separately.
            areaFill = areaFill || (r.op == CanvasOp::Path && r.mode == PaintMode::FillStroke && !r.imageFill);
            patternFill = patternFill || r.imageFill;
        }
        EXPECT_EQ(areaFill, mode == uiSymbolMode::Areas);
        EXPECT_EQ(patternFill, mode == uiSymbolMode::Areas);
        EXPECT_FALSE(drawing.All().empty());  // the dashed line in both
        // The first list has to leave the root before the second pass adds its own at the same
        // place.
        f.root.RemoveView(list->id, true);
    }
}

TEST_F(StylePickersTest, TappingARowChoosesItAndTheRowShowsTheChoice)
{
    Fill(CompositeStyleKind::Line, PresetCompositeStyles(CompositeStyleKind::Line).data());
    auto* list = new uiSymbolList(uiSymbolMode::Lines);
    list->SetX(At(0))->SetWidth(Fixed(300))->SetY(At(0))->SetHeight(Fixed(400));
    ASSERT_TRUE(f.root.AddToRoot(list));
    ASSERT_EQ(f.root.Layout(), 0);
    // Seven rows of 50 px take 350 px and fit into the 400 px list, so every row has a visible
    // pack and can be indexed by its style index.
    ASSERT_EQ(list->visiblePacks.size(), 7u);
    std::vector<int> chosen;
    list->OnSelect = [&](int index) { chosen.push_back(index); };
    list->attention = true;
    // Here a row is a pack of its own and the tap goes to its root group. The index is zero-based
    // on both sides, unlike the cell ids of the point grid.
    Click(&list->visiblePacks[4]->rootGroup);
    EXPECT_EQ(chosen, std::vector<int>{4});
    EXPECT_FALSE(list->attention);
    ViewDrawing row(&list->visiblePacks[4]->rootGroup);
    const auto rects = row.Of(CanvasOp::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].color, (Color{51, 133, 255, 64}));
    const auto lines = row.Of(CanvasOp::Line);
    ASSERT_EQ(lines.size(), 1u);
    // The separator runs along the bottom edge of the row, in the row's own coordinates: y = 50 is
    // the height of a line row.
    EXPECT_EQ(lines[0].coords, (std::vector<float>{0, 50, 300, 50}));
    list->Close();
    EXPECT_EQ(list->Model().selectedIndex, -1);
    EXPECT_EQ(list->hiddenState, uiViewState::Hidden);
}

}  // namespace
}  // namespace Velkor
