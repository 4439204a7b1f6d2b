// The mark coordinate editor over a temporary "usermark.lst": opened by the plot list's "编辑", its views and fields,
// "添加", "插入", "删除" and "修改" with what they store (and the refusals of typed texts and of a failing store),
// a circle's radius kept by a moved centre, closing back to a fresh plot list, and scripted mouse and keyboard
// input through the window host and its edit window.
#include "panels/route/BkCoor.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "panels/route/CoordinateEntry.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/route/PlotListFixture.h"
#include "ui/CoordList.h"
#include "ui/EditPoints.h"
#include "ui/TextView.h"
#include "ui/uiEditView.h"

namespace Velkor::PlotListTesting {
namespace {

using UI::BkCoor;
using UI::BkObjectList;

// The pairs are offsets in metres from the base position. Each x differs from the others, so a
// test can tell by x alone which point it has in hand.
MarkSpec FourPointLine()
{
    return LineMark("航道", {{-3000, 0}, {-1000, 1000}, {1000, 0}, {3000, 1000}});
}

// A circle is a mark with prim 4 and a single point, its centre; the radius is kept beside the
// points, in centimetres.
MarkSpec Circle(double radiusCm)
{
    return MarkSpec{4, "圆区", 0, {{500, 500}}, radiusCm};
}

// The stored mark of the id as a fresh store reads the file.
struct Stored {
    // Tells a mark that is missing from one that is stored without points, since both leave the
    // vector empty.
    bool found = false;
    std::vector<IntPoint> points;
    double radius = 0.0;
};

// Besides the styles shared by the suite, each test installs the chart edit state before it starts
// and takes the edit points' installation away at the end, because both are reached through global
// functions and would otherwise carry over to the next test.
class BkCoorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadPresetStyles(); }
    static void TearDownTestSuite() { FreePresetStyles(); }
    void SetUp() override { InstallChartEditState(); }
    void TearDown() override { InstallEditPoints(nullptr, nullptr); }
};

// The plot list screen with the editor's maker as the route panels install it.
struct EditorScreen {
    // The maker fills the new editor from the current edit state before handing it over, so the
    // point list already has its rows when the shelf shows it.
    explicit EditorScreen(const std::vector<MarkSpec>& marks) : s(marks)
    {
        BkObjectList::CoordinateEditor().make = []() -> uiBlock* {
            auto* editor = new BkCoor;
            editor->ReloadPoints();
            return editor;
        };
    }

    // The row of the mark selected and "编辑" tapped: the editor in the list's place.
    BkCoor* Edit(int32_t id)
    {
        s.ClickRow(s.RowOf(id));
        s.block->OnEditTap();
        // The editor has replaced the list in the shelf, so the old pointer must not be used
        // again. A test that wants to call Edit a second time first sets s.block to the new list.
        s.block = nullptr;
        return Editor();
    }

    // Looks the editor up by kind and returns null when the shelf has none. The layout runs here
    // so that callers can read frames and click views straight away.
    BkCoor* Editor()
    {
        const int at = s.shelf->Model().IndexOfBlock(BkCoor::kKind);
        auto* editor = at < 0 ? nullptr : dynamic_cast<BkCoor*>(s.shelf->Model().blocks[static_cast<size_t>(at)]);
        if (editor != nullptr) {
            s.host->root.Layout();
        }
        return editor;
    }

    // Reads the file through a separate store, so unsaved changes in the editor or in the screen's
    // store do not show. A failed read and an unknown id both come back with found false.
    Stored Read(int32_t id) const
    {
        UserMarkListStore fresh([path = s.path] { return path; });
        Stored stored;
        if (!fresh.Reload()) {
            return stored;
        }
        for (const UserMark* mark : fresh.Marks()) {
            if (mark->id == id) {
                stored.found = true;
                stored.points = mark->points;
                stored.radius = mark->rad;
            }
        }
        return stored;
    }

    // Selects the one point and shows it, as a tap in the list does.
    static void Choose(BkCoor* editor, int index)
    {
        // Both steps are needed: SelectPoint sets the active index and fills the fields, while the
        // commands work on the selected set.
        CurrentChartEditState().selected = {index};
        editor->SelectPoint(index);
    }

    PlotListScreen s;
};

// The stored form of a position given as an offset from the base: metres times 100, with the cast
// dropping any fraction. An offset of 1000 therefore adds 100000 to the stored value.
IntPoint Cm(double dx, double dy)
{
    return IntPoint{static_cast<int32_t>((kBaseX + dx) * 100.0), static_cast<int32_t>((kBaseY + dy) * 100.0)};
}

TEST_F(BkCoorTest, EditPutsTheEditorInTheListsPlaceWithItsViewsAndTheRangeToolsOff)
{
    EditorScreen e({FourPointLine()});
    BkCoor* editor = e.Edit(e.s.ids[0]);
    ASSERT_NE(editor, nullptr);
    // The shelf holds one block before and after; kind 14, the editor, has taken the place of the
    // plot list, which is kind 11.
    EXPECT_EQ(e.s.ShelfKinds(), std::vector<int>{14});
    EXPECT_EQ(editor->BlockId(), 14);
    EXPECT_FALSE(CurrentChartEditState().pickingEnabled);
    EXPECT_EQ(editor->titleRow->title, L"坐标编辑");
    EXPECT_TRUE(editor->titleRow->showClose);
    // A view that is missing or is no text view gives "?", so the comparison fails with a readable
    // value instead of a null access.
    const auto text = [&](uiViewId id) {
        auto* view = dynamic_cast<UI::TextView*>(editor->pack.FindView(id));
        return view != nullptr ? view->text : std::wstring(L"?");
    };
    EXPECT_EQ(text(BkCoor::kAppendId), L"添加");
    EXPECT_EQ(text(BkCoor::kInsertId), L"插入");
    EXPECT_EQ(text(BkCoor::kDeleteId), L"删除");
    EXPECT_EQ(text(BkCoor::kModifyId), L"修改");
    EXPECT_EQ(text(BkCoor::kLatLabelId), L"LAT");
    EXPECT_EQ(text(BkCoor::kLonLabelId), L"LON");
    EXPECT_EQ(editor->PointList->Model().Count(), 4u);
    EXPECT_TRUE(editor->LatField->text.empty());
    EXPECT_TRUE(editor->LonField->text.empty());

    // Layout (5 pixels a unit): half the shelf's 800 pixels is less than 120 units; "修改" spans both field rows
    // 1 unit above the bottom; the list ends 1 unit above the LAT row; the spacer is 1 unit high.
    const float unit = 5.0f;
    EXPECT_NEAR(editor->Height(), 400.0f, 0.5f);
    // An editor outside a shelf has no height to halve, so the 120 units apply: 600 pixels,
    // against 400 for the hosted one, where half of 800 is the smaller value.
    BkCoor unhosted;
    EXPECT_NEAR(unhosted.Height(), 120 * unit, 0.5f);
    const RectF root = editor->pack.rootGroup.frame;
    const RectF modify = editor->pack.FindView(BkCoor::kModifyId)->frame;
    // From 14 units to 1 unit above the bottom is 13 units, or 65 pixels. The LON field starts 7
    // units, or 35 pixels, below the top that the button shares with the LAT field.
    EXPECT_NEAR(modify.top, root.bottom - 14 * unit, 0.5f);
    EXPECT_NEAR(modify.bottom, root.bottom - 1 * unit, 0.5f);
    EXPECT_NEAR(modify.Width(), 12 * unit, 0.5f);
    EXPECT_NEAR(editor->LatField->frame.top, modify.top, 0.5f);
    EXPECT_NEAR(editor->LatField->frame.right, modify.left - unit, 0.5f);
    EXPECT_NEAR(editor->LonField->frame.top, modify.top + 7 * unit, 0.5f);
    EXPECT_NEAR(editor->LonField->frame.left, editor->LatField->frame.left, 0.5f);
    EXPECT_NEAR(editor->pack.FindView(BkCoor::kSpacerId)->frame.Height(), unit, 0.5f);
    EXPECT_NEAR(editor->PointList->frame.bottom, modify.top - unit, 0.5f);
    const RectF append = editor->pack.FindView(BkCoor::kAppendId)->frame;
    // The button's right edge lies at 30 percent of the editor's width, measured from its left
    // edge.
    EXPECT_NEAR(append.right, 0.3f * root.Width() + root.left, 0.5f);
    EXPECT_NEAR(editor->PointList->frame.top, append.bottom, 0.5f);
    auto* modifyView = dynamic_cast<UI::TextView*>(editor->pack.FindView(BkCoor::kModifyId));
    ASSERT_NE(modifyView, nullptr);
    EXPECT_FLOAT_EQ(modifyView->fontFactor, 0.3f);
    EXPECT_EQ(modifyView->background, BkCoor::kButtonFace);
}

TEST_F(BkCoorTest, SelectPointShowsThePositionAndAnIndexOutsideThePointsReadsNothing)
{
    EditorScreen e({FourPointLine()});
    BkCoor* editor = e.Edit(e.s.ids[0]);
    ASSERT_NE(editor, nullptr);
    editor->SelectPoint(2);
    EXPECT_EQ(CurrentChartEditState().activeIndex, 2);
    std::wstring latitude;
    std::wstring longitude;
    // The expected texts come from the shared formatting function, so the search for the letter N
    // further down checks separately that a hemisphere is really written.
    PositionTexts(CurrentChartEditState().points[2], latitude, longitude);
    EXPECT_EQ(editor->LatField->text, latitude);
    EXPECT_EQ(editor->LonField->text, longitude);
    EXPECT_NE(latitude.find(L'N'), std::wstring::npos);

    // With four points the valid indexes are 0 to 3, so 4 is the first one past the end.
    for (int index : {-1, 4, 99}) {
        SCOPED_TRACE(index);
        // A valid point is shown first in each round, so that the empty fields can only come from
        // the index outside the points.
        editor->SelectPoint(2);
        editor->SelectPoint(index);
        // The index is kept as given and not brought into range, so code that reads activeIndex
        // has to check it against the number of points.
        EXPECT_EQ(CurrentChartEditState().activeIndex, index);
        EXPECT_TRUE(editor->LatField->text.empty());
        EXPECT_TRUE(editor->LonField->text.empty());
    }
}

TEST_F(BkCoorTest, APointMarkWithItsPointTakesNoAppendUntilThePointIsDeleted)
{
    EditorScreen e({PointMark("锚位", 100, 200)});
    BkCoor* editor = e.Edit(e.s.ids[0]);
    ASSERT_NE(editor, nullptr);
    ChartEditState& edit = CurrentChartEditState();
    // A point mark has room for one point, so the command leaves the mode Idle as long as that
    // point exists.
    editor->ArmAppend();
    EXPECT_EQ(edit.mode, EditMode::Idle);
    editor->ArmInsert();
    EXPECT_EQ(edit.mode, EditMode::Idle);

    edit.selected = {0};
    editor->DeleteSelectedPoints();
    EXPECT_TRUE(edit.points.empty());
    EXPECT_TRUE(edit.selected.empty());
    const Stored stored = e.Read(e.s.ids[0]);
    // Deleting the last point empties the mark but does not remove it from the file.
    ASSERT_TRUE(stored.found);
    EXPECT_TRUE(stored.points.empty());

    editor->ArmAppend();
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
}

TEST_F(BkCoorTest, AppendAndInsertWaitForABearingLineAndInsertWantsExactlyOnePoint)
{
    EditorScreen e({FourPointLine()});
    BkCoor* editor = e.Edit(e.s.ids[0]);
    ASSERT_NE(editor, nullptr);
    ChartEditState& edit = CurrentChartEditState();
    edit.bearingLineTool = true;
    // One selected point is what an insert needs, so here only the bearing line tool keeps it from
    // being armed. The same tool also holds back the delete below.
    edit.selected = {1};
    editor->ArmAppend();
    editor->ArmInsert();
    EXPECT_EQ(edit.mode, EditMode::Idle);
    editor->DeleteSelectedPoints();
    EXPECT_EQ(edit.points.size(), 4u);
    edit.bearingLineTool = false;

    edit.selected = {1, 2};
    editor->ArmInsert();
    EXPECT_EQ(edit.mode, EditMode::Idle);
    edit.selected = {1};
    editor->ArmInsert();
    EXPECT_EQ(edit.mode, EditMode::Inserting);
    // Append takes over from a waiting insert directly; the mode need not return to Idle in
    // between.
    editor->ArmAppend();
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
}

TEST_F(BkCoorTest, DeletingPointsZeroAndTwoOfFourKeepsOneAndThreeInOrderAndEmptiesTheSelection)
{
    EditorScreen e({FourPointLine()});
    BkCoor* editor = e.Edit(e.s.ids[0]);
    ASSERT_NE(editor, nullptr);
    ChartEditState& edit = CurrentChartEditState();
    // Removing point 0 moves the others down by one, so a plain second removal at index 2 would
    // take the original point 3. Points 1 and 3, at x offsets -1000 and 3000, must be the ones
    // left.
    edit.selected = {0, 2};
    editor->DeleteSelectedPoints();
    EXPECT_TRUE(edit.selected.empty());
    ASSERT_EQ(edit.points.size(), 2u);
    EXPECT_NEAR(edit.points[0].x, kBaseX - 1000, 0.01);
    EXPECT_NEAR(edit.points[1].x, kBaseX + 3000, 0.01);
    EXPECT_EQ(editor->PointList->Model().Count(), 2u);
    // The anchor is a row number, which would mean a different point after the deletion, so it is
    // reset together with the selection.
    EXPECT_EQ(editor->PointList->Model().anchor, -1);
    const Stored stored = e.Read(e.s.ids[0]);
    ASSERT_EQ(stored.points.size(), 2u);
    EXPECT_EQ(stored.points[0], Cm(-1000, 1000));
    EXPECT_EQ(stored.points[1], Cm(3000, 1000));
    // Nothing selected: nothing happens.
    editor->DeleteSelectedPoints();
    EXPECT_EQ(e.Read(e.s.ids[0]).points.size(), 2u);
    EXPECT_EQ(e.s.TakeToast(), L"");
}

TEST_F(BkCoorTest, ModifyStoresTheTypedPositionKeepsThePointSelectedAndArmsTheNextTap)
{
    EditorScreen e({FourPointLine()});
    BkCoor* editor = e.Edit(e.s.ids[0]);
    ASSERT_NE(editor, nullptr);
    EditorScreen::Choose(editor, 1);
    // The fields take degrees and minutes: 12.5 minutes are 12.5 / 60 = 0.2083 degrees, and 3
    // minutes are 0.05, which gives 30.2083 north and 122.05 east. Forward takes the longitude
    // first.
    editor->LatField->SetText(L"30 12.5 N");
    editor->LonField->SetText(L"122 3 E");
    editor->ModifySelectedPoint();
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.selected, std::set<int>{1});
    // After a successful change of a line's point the next tap on the chart adds a point, although
    // the changed one stays selected.
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
    double x = 0.0;
    double y = 0.0;
    CoordinateProjection().Forward(122.05, 30.0 + 12.5 / 60.0, x, y);
    EXPECT_NEAR(edit.points[1].x, x, 1e-6);
    EXPECT_NEAR(edit.points[1].y, y, 1e-6);
    const Stored stored = e.Read(e.s.ids[0]);
    ASSERT_EQ(stored.points.size(), 4u);
    EXPECT_EQ(stored.points[1], (IntPoint{WorldCentimetres(DoublePoint{x, y}).first,
                                          WorldCentimetres(DoublePoint{x, y}).second}));
    // The neighbours must come back from the file unchanged, since the whole point list of the
    // mark is read again here.
    EXPECT_EQ(stored.points[0], Cm(-3000, 0));
    EXPECT_EQ(stored.points[3], Cm(3000, 1000));
    EXPECT_EQ(e.s.TakeToast(), L"");
    EXPECT_EQ(editor->RefusedField(), nullptr);

    // Without exactly one selected point nothing is read or stored.
    CurrentChartEditState().selected = {0, 1};
    // The text is a valid latitude, so it is the two selected points, not the input, that keep
    // anything from being stored.
    editor->LatField->SetText(L"10");
    editor->ModifySelectedPoint();
    EXPECT_EQ(e.Read(e.s.ids[0]).points[0], Cm(-3000, 0));
}

TEST_F(BkCoorTest, ATextItCannotReadIsRefusedNamedAndFramedRedAndNothingChanges)
{
    struct Case {
        uiViewId field;
        const wchar_t* text;
        const wchar_t* toast;
    };
    // Each field is tried with a text without a number, with a value past its limit (180 for
    // longitude, 90 for latitude) and with a hemisphere letter that belongs to the other axis.
    const Case cases[] = {
        {BkCoor::kLonFieldId, L"东经", L"经度格式不正确"},
        {BkCoor::kLonFieldId, L"181", L"经度格式不正确"},
        {BkCoor::kLonFieldId, L"31.5N", L"经度格式不正确"},
        {BkCoor::kLatFieldId, L"abc", L"纬度格式不正确"},
        {BkCoor::kLatFieldId, L"95", L"纬度格式不正确"},
        {BkCoor::kLatFieldId, L"121E", L"纬度格式不正确"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EditorScreen e({FourPointLine()});
        BkCoor* editor = e.Edit(e.s.ids[0]);
        ASSERT_NE(editor, nullptr);
        // Choosing the point fills both fields with readable texts, so after one is overwritten
        // below, the toast and the refused field must name exactly that one.
        EditorScreen::Choose(editor, 2);
        const std::vector<DoublePoint> before = CurrentChartEditState().points;
        auto* field = dynamic_cast<uiEditView*>(editor->pack.FindView(c.field));
        ASSERT_NE(field, nullptr);
        field->SetText(c.text);
        editor->ModifySelectedPoint();
        EXPECT_EQ(e.s.TakeToast(), c.toast);
        EXPECT_EQ(editor->RefusedField(), field);
        // The mode for adding points is armed only by a change that was stored, so a refusal
        // leaves it Idle.
        EXPECT_EQ(CurrentChartEditState().mode, EditMode::Idle);
        EXPECT_EQ(CurrentChartEditState().points[2].x, before[2].x);
        EXPECT_EQ(e.Read(e.s.ids[0]).points[2], Cm(1000, 0));
        // Editing the field again takes the red frame away.
        field->SetText(L"1");
        EXPECT_EQ(editor->RefusedField(), nullptr);
    }
}

TEST_F(BkCoorTest, ModifyOnACirclesCentreMovesItKeepsItsRadiusAndTheTapMode)
{
    // 150000 centimetres are 1500 metres.
    EditorScreen e({Circle(150000.0)});
    BkCoor* editor = e.Edit(e.s.ids[0]);
    ASSERT_NE(editor, nullptr);
    ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.mode, EditMode::Idle);
    EditorScreen::Choose(editor, 0);
    editor->LatField->SetText(L"30 0 N");
    editor->LonField->SetText(L"122 0 E");
    editor->ModifySelectedPoint();
    // Unlike a line, a circle has a single centre and no next point to add, so the change does not
    // arm the chart tap.
    EXPECT_EQ(edit.mode, EditMode::Idle);
    const Stored stored = e.Read(e.s.ids[0]);
    ASSERT_EQ(stored.points.size(), 1u);
    double x = 0.0;
    double y = 0.0;
    CoordinateProjection().Forward(122.0, 30.0, x, y);
    EXPECT_EQ(stored.points[0].x, WorldCentimetres(DoublePoint{x, y}).first);
    EXPECT_DOUBLE_EQ(stored.radius, 150000.0);

    // Deleting the centre leaves the circle without radius.
    edit.selected = {0};
    editor->DeleteSelectedPoints();
    // The radius goes with its centre: the stored mark remains but is back to 0, so a centre added
    // later does not take up the old size.
    const Stored emptied = e.Read(e.s.ids[0]);
    EXPECT_TRUE(emptied.points.empty());
    EXPECT_DOUBLE_EQ(emptied.radius, 0.0);
}

TEST_F(BkCoorTest, AFailingStoreSaysSoAndKeepsThePoints)
{
    EditorScreen e({FourPointLine()});
    BkCoor* editor = e.Edit(e.s.ids[0]);
    ASSERT_NE(editor, nullptr);
    ChartEditState& edit = CurrentChartEditState();
    // The store no longer holds the mark.
    ASSERT_TRUE(e.s.store.DeleteMarks({e.s.ids[0]}));
    const std::vector<DoublePoint> before = edit.points;
    // The mark was deleted in the store behind the editor's back, so saving its points fails while
    // the edit state still holds all four.
    edit.selected = {0, 3};
    editor->DeleteSelectedPoints();
    EXPECT_EQ(e.s.TakeToast(), L"保存失败");
    EXPECT_EQ(edit.points.size(), 4u);
    // The selection is kept along with the points, so the same command can be repeated after the
    // failure.
    EXPECT_EQ(edit.selected, (std::set<int>{0, 3}));

    EditorScreen::Choose(editor, 1);
    // Both texts are readable, so the toast below comes from the store and not from the check of
    // the fields.
    editor->LatField->SetText(L"31");
    editor->LonField->SetText(L"121");
    editor->ModifySelectedPoint();
    EXPECT_EQ(e.s.TakeToast(), L"保存失败");
    EXPECT_EQ(edit.points[1].x, before[1].x);
    EXPECT_EQ(edit.points[1].y, before[1].y);
}

TEST_F(BkCoorTest, ClosingPutsAFreshPlotListInPlaceAndTheMarkCanBeEditedAgain)
{
    EditorScreen e({PointMark("锚位", 100, 200), FourPointLine()});
    // With another block in front, the editor sits at index 1. This shows that closing puts the
    // new list at the editor's place and not simply at the start of the shelf.
    e.s.shelf->Model().InsertBlock(0, new PlotTestBlock(6));
    e.s.shelf->ReloadData();
    BkCoor* editor = e.Edit(e.s.ids[1]);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(e.s.ShelfKinds(), (std::vector<int>{6, 14}));
    int closed = 0;
    int value = 0;
    editor->OnClose = [&](int v) {
        ++closed;
        value = v;
    };
    editor->Close();
    EXPECT_EQ(closed, 1);
    // The close callback runs once and reports -1.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(e.s.ShelfKinds(), (std::vector<int>{6, 11}));
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_FALSE(edit.editing);
    EXPECT_TRUE(edit.points.empty());
    EXPECT_EQ(edit.objectId, 0);
    // Closing ends the edit altogether: points and object id are cleared and picking, switched off
    // when the editor opened, is on again.
    EXPECT_TRUE(edit.pickingEnabled);
    auto* list = dynamic_cast<BkObjectList*>(e.s.shelf->Model().blocks[1]);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Selection().empty());
    // The helper Edit clicks rows through s.block, so it is pointed at the new list, and the
    // layout gives the new rows their frames before they are clicked.
    e.s.block = list;
    e.s.host->root.Layout();

    editor = e.Edit(e.s.ids[1]);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(e.s.ShelfKinds(), (std::vector<int>{6, 14}));
    EXPECT_TRUE(CurrentChartEditState().editing);
    EXPECT_EQ(CurrentChartEditState().points.size(), 4u);
}

TEST_F(BkCoorTest, TheFieldsDrawTheirFrameAndTextInThePalettesWhiteAndNothingForAnEmptyText)
{
    EditorScreen e({FourPointLine()});
    BkCoor* editor = e.Edit(e.s.ids[0]);
    ASSERT_NE(editor, nullptr);
    struct Drawn {
        std::vector<uint32_t> frames;
        std::wstring text;
        uint32_t textColour = 0;
        float fontSize = 0;
    };
    // Sorts the recorded operations into frames and text, so a test can require exactly one frame
    // and see that an empty field writes nothing.
    const auto draw = [&](uiEditView* field) {
        RecordingCanvas rc(400, 800);
        editor->DrawCoordField(field, &rc.Canvas());
        Drawn drawn;
        for (const CanvasRecord& record : rc.Log().Records()) {
            if (record.op == CanvasOp::Rect) {
                drawn.frames.push_back(record.strokeColor.Word());
            } else if (record.op == CanvasOp::Text) {
                drawn.text = record.text;
                drawn.textColour = record.color.Word();
                drawn.fontSize = record.fontSize;
            }
        }
        return drawn;
    };
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        SetDisplayModePalette(mode);
        // Read after the palette is set, because the colour depends on the display mode and the
        // field has to follow it.
        const uint32_t white = ModeColorText().Word();
        Drawn empty = draw(editor->LatField);
        EXPECT_EQ(empty.frames, std::vector<uint32_t>{white});
        EXPECT_TRUE(empty.text.empty());
        EditorScreen::Choose(editor, 0);
        Drawn lat = draw(editor->LatField);
        EXPECT_EQ(lat.frames, std::vector<uint32_t>{white});
        EXPECT_EQ(lat.text, editor->LatField->text);
        EXPECT_EQ(lat.textColour, white);
        // 3.5 units at 0.2 mm a pixel.
        EXPECT_NEAR(lat.fontSize, 3.5f / 0.2f, 0.01f);
        // An index outside the points empties the fields again, which the first check of the next
        // mode relies on.
        editor->SelectPoint(-1);
    }
    // The palette is global, so it is set back to mode 0 before the refused field is checked and
    // the test ends.
    SetDisplayModePalette(0);
    EditorScreen::Choose(editor, 0);
    // 95 is past the 90 degrees of a latitude, so the change is refused and the field's single
    // frame turns from the palette's white to red.
    editor->LatField->SetText(L"95");
    editor->ModifySelectedPoint();
    EXPECT_EQ(draw(editor->LatField).frames, std::vector<uint32_t>{0xFF0000E6u});
}

TEST_F(BkCoorTest, TypedCoordinatesAndModifyThroughTheEditWindowAndRowsTappedWithCtrl)
{
    EditorScreen e({FourPointLine()});
    BkCoor* editor = e.Edit(e.s.ids[0]);
    ASSERT_NE(editor, nullptr);
    ChartEditState& edit = CurrentChartEditState();
    // Set by hand so that the first plain tap on a row has an adding mode to end.
    edit.mode = EditMode::AddingPoints;

    // A plain tap on row 1 selects it, shows it and ends the adding; Ctrl adds row 3, Ctrl again takes it away.
    const auto clickRow = [&](unsigned row, bool control) {
        // The key state is a local object installed by address, so it is taken out again after the
        // click, before it goes out of scope.
        FixedKeyboardState keys(control, false);
        SetKeyboardState(&keys);
        editor->PointList->ReloadData();
        e.s.host->root.Layout();
        uiPack* pack = editor->PointList->VisiblePack(row);
        ASSERT_NE(pack, nullptr) << row;
        e.s.Click(&pack->rootGroup);
        SetKeyboardState(nullptr);
    };
    clickRow(1, false);
    EXPECT_EQ(edit.selected, std::set<int>{1});
    EXPECT_EQ(edit.mode, EditMode::Idle);
    EXPECT_EQ(edit.activeIndex, 1);
    EXPECT_FALSE(editor->LatField->text.empty());
    clickRow(3, true);
    EXPECT_EQ(edit.selected, (std::set<int>{1, 3}));
    clickRow(3, true);
    EXPECT_EQ(edit.selected, std::set<int>{1});

    e.s.Click(editor->LatField);
    ASSERT_TRUE(editor->LatField->IsEditing());
    // The field already shows the point's latitude. The typed text has to replace it, otherwise
    // the stored position below would not match.
    e.s.editWindow->TextInput("31 6 N");
    // Clicking the other field ends the first edit and keeps its text; no Enter key is needed. The
    // click on the modify button does the same for the second field.
    e.s.Click(editor->LonField);
    ASSERT_TRUE(editor->LonField->IsEditing());
    e.s.editWindow->TextInput("121 30.5 E");
    e.s.Click(editor->pack.FindView(BkCoor::kModifyId));
    EXPECT_EQ(e.s.TakeToast(), L"");
    const Stored stored = e.Read(e.s.ids[0]);
    ASSERT_EQ(stored.points.size(), 4u);
    double x = 0.0;
    double y = 0.0;
    // 30.5 minutes are 0.5083 degrees, so the longitude is 121.5083, and 6 minutes make the
    // latitude 31.1.
    CoordinateProjection().Forward(121.0 + 30.5 / 60.0, 31.1, x, y);
    EXPECT_EQ(stored.points[1].x, WorldCentimetres(DoublePoint{x, y}).first);
    EXPECT_EQ(stored.points[1].y, WorldCentimetres(DoublePoint{x, y}).second);
    EXPECT_EQ(edit.selected, std::set<int>{1});

    // The close button through the mouse.
    e.s.Click(editor->pack.FindView(UI::FormTitle::kCloseButtonId));
    EXPECT_EQ(e.s.ShelfKinds(), std::vector<int>{11});
}

}  // namespace
}  // namespace Velkor::PlotListTesting
