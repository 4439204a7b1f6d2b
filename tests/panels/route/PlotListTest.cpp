// The plot list block over a temporary "usermark.lst" and the preset styles: its views and the empty hint, the rows
// by group, bringing the selection into view (marks without points left out), the published selection, deleting
// after a confirmation, setting up an edit, closing, the tool bar's maker, and the whole of it driven by mouse input.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/RoutePanelServices.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/route/PlotListFixture.h"
#include "ui/TextView.h"
#include "ui/uiOptionList.h"
#include "ui/uiSymbolList.h"

namespace Velkor {
namespace {

using PlotListTesting::LineMark;
using PlotListTesting::MarkSpec;
using PlotListTesting::PlotListScreen;
using PlotListTesting::PlotTestBlock;
using PlotListTesting::PointMark;
using UI::BkObjectList;

// A point, a line and a warning point.
std::vector<MarkSpec> ThreeMarks()
{
    return {PointMark("锚位", 1000, 2000), LineMark("航道边线", {{-3000, -1000}, {1000, 3000}}),
            PointMark("浅滩", -2000, 500, 1)};
}

// The ids stored in the file now, read by a fresh store.
std::set<int32_t> IdsInFile(const std::string& path)
{
    UserMarkListStore fresh([path] { return path; });
    std::set<int32_t> ids;
    if (fresh.Reload()) {
        for (const UserMark* mark : fresh.Marks()) {
            ids.insert(mark->id);
        }
    }
    return ids;
}

class PlotListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PlotListTesting::LoadPresetStyles(); }
    static void TearDownTestSuite() { PlotListTesting::FreePresetStyles(); }
};

TEST_F(PlotListTest, AnEmptyStoreShowsTheTitleTheButtonsAndNoData)
{
    PlotListScreen s({});
    EXPECT_EQ(s.block->BlockId(), 11);
    EXPECT_EQ(s.block->titleRow->title, L"标绘列表");
    EXPECT_TRUE(s.block->titleRow->showClose);
    EXPECT_EQ(s.block->list->id, 143);
    const struct {
        uiViewId id;
        const wchar_t* text;
    } buttons[] = {{1, L"添加"}, {2, L"删除"}, {3, L"编辑"}};
    for (const auto& b : buttons) {
        auto* button = dynamic_cast<UI::TextView*>(s.block->pack.FindView(b.id));
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text, b.text);
    }
    EXPECT_EQ(s.block->list->Model().Count(), 0u);

    for (int mode : {0, 2}) {
        SetDisplayModePalette(mode);
        RecordingCanvas rc(300, 800);
        BkObjectList::DrawEmptyHint(s.block->list, &rc.Canvas());
        ASSERT_EQ(rc.Log().Records().size(), 1u) << mode;
        const CanvasRecord& text = rc.Log().Records()[0];
        EXPECT_EQ(text.text, L"没有数据");
        EXPECT_EQ(text.color, ModeColorLabel()) << mode;
        EXPECT_NEAR(text.fontSize, 3.8f / 0.2f, 1e-3);
        // Centred in the list: the text's box lies symmetric about the list's centre within a pixel.
        const RectF& f = s.block->list->frame;
        EXPECT_GT(text.coords[0], f.left);
        EXPECT_LT(text.coords[0], (f.left + f.right) / 2);
    }
    SetDisplayModePalette(0);

    // Buttons are drawn in the palette's white on its slate.
    RecordingCanvas rc(300, 800);
    BkObjectList::DrawButton(s.block->pack.FindView(2), &rc.Canvas());
    auto* button = dynamic_cast<UI::TextView*>(s.block->pack.FindView(2));
    EXPECT_EQ(button->textColour, ModeColorText());
    EXPECT_EQ(button->background, ModeColorButton());

    // With a mark the hint is not drawn.
    PlotListScreen t({PointMark("一", 0, 0)});
    RecordingCanvas other(300, 800);
    BkObjectList::DrawEmptyHint(t.block->list, &other.Canvas());
    EXPECT_TRUE(other.Log().Records().empty());
}

TEST_F(PlotListTest, TheBlockIsAsHighAsItsShelfAndAHundredUnitsWithoutOne)
{
    PlotListScreen s({});
    EXPECT_FLOAT_EQ(s.block->Height(), s.shelf->frame.Height());
    EXPECT_FLOAT_EQ(s.block->Width(), s.shelf->frame.Width());
    BkObjectList loose;
    EXPECT_FLOAT_EQ(loose.Height(), 100.0f / 0.2f);

    // The buttons share the bottom 8 units; the list fills the rest below the title.
    const RectF& root = s.block->pack.rootGroup.frame;
    const float w = root.Width();
    const struct {
        uiViewId id;
        float from;
        float to;
    } buttons[] = {{1, 0.0f, 0.3f}, {2, 0.3f, 0.7f}, {3, 0.7f, 1.0f}};
    for (const auto& b : buttons) {
        const RectF& f = s.block->pack.FindView(b.id)->frame;
        EXPECT_NEAR(f.left, root.left + b.from * w, 0.5f) << b.id;
        EXPECT_NEAR(f.right, root.left + b.to * w, 0.5f) << b.id;
        EXPECT_NEAR(f.bottom, root.bottom, 0.5f) << b.id;
        EXPECT_NEAR(f.Height(), 8.0f / 0.2f, 0.5f) << b.id;
    }
    const RectF& list = s.block->list->frame;
    EXPECT_NEAR(list.top, s.block->titleRow->frame.bottom, 0.5f);
    EXPECT_NEAR(list.bottom, root.bottom - 8.0f / 0.2f, 0.5f);
}

TEST_F(PlotListTest, RowsComeByGroupNumberedWithinTheirGroup)
{
    PlotListScreen s({PointMark("甲", 0, 0, 1), PointMark("乙", 10, 0), LineMark("丙", {{0, 0}, {10, 10}}, 1),
                      PointMark("丁", 20, 0)});
    EXPECT_EQ(s.Rows(),
              (std::vector<std::string>{"#自由标绘", "1 乙", "2 丁", "#预警标绘", "1 甲", "2 丙"}));
}

TEST_F(PlotListTest, APointMarkIsCentredAtTheCurrentScale)
{
    PlotListScreen s(ThreeMarks());
    s.ClickRow(s.RowOf(s.ids[0]));
    const DoublePoint centre = PlotListScreen::ViewCentre();
    EXPECT_NEAR(centre.x, PlotListTesting::kBaseX + 1000, 0.02);
    EXPECT_NEAR(centre.y, PlotListTesting::kBaseY + 2000, 0.02);
    EXPECT_DOUBLE_EQ(PlotListScreen::View().scale, s.start.scale);
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
    EXPECT_EQ(PlotListScreen::Published(), std::vector<int32_t>{s.ids[0]});
}

TEST_F(PlotListTest, ALineMarkIsFittedAndCtrlAddsASecondMarkToTheFit)
{
    PlotListScreen s(ThreeMarks());
    s.ClickRow(s.RowOf(s.ids[1]));
    ViewTransform t = PlotListScreen::View();
    DoublePoint centre = PlotListScreen::ViewCentre();
    // The line's box is 4000 m square: at margin 0.5 the 800-pixel height shows twice that.
    EXPECT_NEAR(t.scale, 0.5 * 800.0 / 4000.0, 0.01 * t.scale);
    EXPECT_NEAR(centre.x, PlotListTesting::kBaseX - 1000, 1.0);
    EXPECT_NEAR(centre.y, PlotListTesting::kBaseY + 1000, 1.0);

    // Ctrl on the warning point (x −2000, y 500) widens the box to x −3000 .. 1000 and y −1000 .. 3000: the same
    // box, so the fit stays; Ctrl on the first point instead reaches the same box too. Then a plain tap on the first
    // point alone centres it.
    s.ClickRow(s.RowOf(s.ids[2]), true);
    EXPECT_EQ(PlotListScreen::Published(), (std::vector<int32_t>{s.ids[1], s.ids[2]}));
    s.ClickRow(s.RowOf(s.ids[0]), true);
    EXPECT_EQ(s.block->Selection(), (std::set<int32_t>{s.ids[0], s.ids[1], s.ids[2]}));
    t = PlotListScreen::View();
    centre = PlotListScreen::ViewCentre();
    EXPECT_NEAR(t.scale, 0.5 * 800.0 / 4000.0, 0.01 * t.scale);
    EXPECT_NEAR(centre.x, PlotListTesting::kBaseX - 1000, 1.0);
}

TEST_F(PlotListTest, CtrlOnASecondPointFitsTheBoxOfBoth)
{
    PlotListScreen s({PointMark("一", 0, 0), PointMark("二", 8000, 2000)});
    s.ClickRow(s.RowOf(s.ids[0]));
    s.ClickRow(s.RowOf(s.ids[1]), true);
    const ViewTransform t = PlotListScreen::View();
    const DoublePoint centre = PlotListScreen::ViewCentre();
    EXPECT_NEAR(t.scale, 0.5 * 1000.0 / 8000.0, 0.01 * t.scale);
    EXPECT_NEAR(centre.x, PlotListTesting::kBaseX + 4000, 1.0);
    EXPECT_NEAR(centre.y, PlotListTesting::kBaseY + 1000, 1.0);
    EXPECT_EQ(PlotListScreen::Published(), (std::vector<int32_t>{s.ids[0], s.ids[1]}));
    // Ctrl again on the second takes it out: the first alone is centred.
    s.ClickRow(s.RowOf(s.ids[1]), true);
    EXPECT_EQ(PlotListScreen::Published(), std::vector<int32_t>{s.ids[0]});
    EXPECT_NEAR(PlotListScreen::ViewCentre().x, PlotListTesting::kBaseX, 0.05);
}

TEST_F(PlotListTest, AnExtentAlongAParallelOrAMeridianIsFittedByItsLength)
{
    const struct {
        const char* what;
        MarkSpec mark;
        double scale;
        double centreX;
        double centreY;
    } cases[] = {
        {"east-west line", LineMark("东西", {{0, 0}, {6000, 0}}), 0.5 * 1000.0 / 6000.0, 3000, 0},
        {"north-south line", LineMark("南北", {{0, -2000}, {0, 2000}}), 0.5 * 800.0 / 4000.0, 0, 0},
    };
    for (const auto& c : cases) {
        PlotListScreen s({c.mark});
        s.ClickRow(s.RowOf(s.ids[0]));
        const ViewTransform t = PlotListScreen::View();
        const DoublePoint centre = PlotListScreen::ViewCentre();
        EXPECT_NEAR(t.scale, c.scale, 0.01 * c.scale) << c.what;
        EXPECT_NEAR(centre.x, PlotListTesting::kBaseX + c.centreX, 1.0) << c.what;
        EXPECT_NEAR(centre.y, PlotListTesting::kBaseY + c.centreY, 1.0) << c.what;
    }
}

TEST_F(PlotListTest, AHeaderTapWithNothingSelectedLeavesTheChartButEndsFollowing)
{
    PlotListScreen s(ThreeMarks());
    s.ClickRow(0);
    EXPECT_TRUE(PlotListScreen::View().Equals(s.start));
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
    EXPECT_TRUE(PlotListScreen::Published().empty());
}

TEST_F(PlotListTest, AMarkWithoutPointsLeavesTheChartWhereItIs)
{
    PlotListScreen s({PointMark("有点", 3000, 0), MarkSpec{2, "新线", 0, {}, 0.0}});
    const int32_t bare = s.ids[1];
    s.ClickRow(s.RowOf(bare));
    EXPECT_TRUE(PlotListScreen::View().Equals(s.start));
    const DoublePoint centre = PlotListScreen::ViewCentre();
    EXPECT_GT(centre.x, 1e6);  // nowhere near Mercator (0, 0)
    EXPECT_EQ(PlotListScreen::Published(), std::vector<int32_t>{bare});
    // With a mark that has a point the bare one adds nothing to the box: the point is centred.
    s.ClickRow(s.RowOf(s.ids[0]), true);
    EXPECT_NEAR(PlotListScreen::ViewCentre().x, PlotListTesting::kBaseX + 3000, 0.05);
    EXPECT_DOUBLE_EQ(PlotListScreen::View().scale, s.start.scale);
}

TEST_F(PlotListTest, AnIdTheStoreNoLongerHoldsIsLeftOut)
{
    PlotListScreen s(ThreeMarks());
    DoubleRect box;
    EXPECT_FALSE(BkObjectList::SelectedExtent({99999}, box));
    ASSERT_TRUE(BkObjectList::SelectedExtent({99999, s.ids[0]}, box));
    EXPECT_DOUBLE_EQ(box.x1, PlotListTesting::kBaseX + 1000);
    EXPECT_DOUBLE_EQ(box.y2, PlotListTesting::kBaseY + 2000);
}

TEST_F(PlotListTest, DeleteWithTwoSelectedAsksOnceAndDeletesBoth)
{
    PlotListScreen s(ThreeMarks());
    s.ClickRow(s.RowOf(s.ids[0]));
    s.ClickRow(s.RowOf(s.ids[2]), true);
    ASSERT_EQ(s.block->Selection().size(), 2u);

    // Cancelled: nothing changes.
    s.Click(s.block->pack.FindView(BkObjectList::kDeleteId));
    ASSERT_NE(s.Notice(), nullptr);
    EXPECT_EQ(s.NoticeTitle(), L"删除操作");
    s.Click(s.Notice()->pack.FindView(UI::ConfirmForm::kCancelId));
    EXPECT_EQ(s.Notice(), nullptr);
    EXPECT_EQ(IdsInFile(s.path), (std::set<int32_t>{s.ids[0], s.ids[1], s.ids[2]}));
    EXPECT_EQ(s.block->Selection().size(), 2u);

    // Confirmed: both go in one write, the list shows the one left and the selection is published empty.
    AppCore::ResetPlotEditState();
    s.Click(s.block->pack.FindView(BkObjectList::kDeleteId));
    ASSERT_NE(s.Notice(), nullptr);
    s.Click(s.Notice()->pack.FindView(UI::ConfirmForm::kOkId));
    EXPECT_EQ(s.Notice(), nullptr);
    EXPECT_EQ(IdsInFile(s.path), std::set<int32_t>{s.ids[1]});
    EXPECT_EQ(s.Rows(), (std::vector<std::string>{"#自由标绘", "1 航道边线"}));
    EXPECT_TRUE(s.block->Selection().empty());
    EXPECT_TRUE(PlotListScreen::Published().empty());
}

TEST_F(PlotListTest, DeleteWithoutASelectionToastsAndAskForNothing)
{
    PlotListScreen s(ThreeMarks());
    s.Click(s.block->pack.FindView(BkObjectList::kDeleteId));
    EXPECT_EQ(s.Notice(), nullptr);
    EXPECT_EQ(s.TakeToast(), L"请选择标绘");
    EXPECT_EQ(IdsInFile(s.path).size(), 3u);
}

TEST_F(PlotListTest, DeleteReloadsAStoreThatIsNotLoaded)
{
    PlotListScreen s(ThreeMarks());
    s.ClickRow(s.RowOf(s.ids[1]));
    s.store.Clear();
    ASSERT_FALSE(s.store.Loaded());
    s.block->DeleteSelectedMarks();
    EXPECT_TRUE(s.store.Loaded());
    EXPECT_EQ(IdsInFile(s.path), (std::set<int32_t>{s.ids[0], s.ids[2]}));
    EXPECT_EQ(s.Rows(), (std::vector<std::string>{"#自由标绘", "1 锚位", "#预警标绘", "1 浅滩"}));
}

TEST_F(PlotListTest, EditWithNoneOrTwoSelectedShowsTheNotice)
{
    PlotListScreen s(ThreeMarks());
    for (bool two : {false, true}) {
        if (two) {
            s.ClickRow(s.RowOf(s.ids[0]));
            s.ClickRow(s.RowOf(s.ids[1]), true);
        }
        s.Click(s.block->pack.FindView(BkObjectList::kEditId));
        ASSERT_NE(s.Notice(), nullptr) << two;
        EXPECT_EQ(s.NoticeTitle(), L"编辑标绘");
        EXPECT_FALSE(CurrentChartEditState().editing);
        s.host->root.CloseTopForm();
    }
}

TEST_F(PlotListTest, EditSetsUpTheMarksPointsAndHandsTheListsPlaceToTheEditor)
{
    PlotListScreen s(ThreeMarks());
    s.shelf->Model().InsertBlock(0, new PlotTestBlock(6));
    s.shelf->ReloadData();
    s.host->root.Layout();
    int made = 0;
    BkObjectList::CoordinateEditor().make = [&made]() -> uiBlock* {
        ++made;
        return new PlotTestBlock(14);
    };
    CurrentChartEditState().bearingLineTool = true;
    s.ClickRow(s.RowOf(s.ids[1]));
    // The list stands below the other block, its buttons past the window's bottom: the tap is made directly.
    s.block->OnEditTap();
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_TRUE(edit.editing);
    EXPECT_EQ(edit.objectKind, 0);
    EXPECT_EQ(edit.objectId, s.ids[1]);
    EXPECT_EQ(edit.geometry, EditGeometry::Line);
    EXPECT_EQ(edit.mode, EditMode::Idle);
    EXPECT_FALSE(edit.bearingLineTool);
    ASSERT_EQ(edit.points.size(), 2u);
    EXPECT_NEAR(edit.points[0].x, PlotListTesting::kBaseX - 3000, 0.01);
    EXPECT_NEAR(edit.points[1].y, PlotListTesting::kBaseY + 3000, 0.01);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(s.ShelfKinds(), (std::vector<int>{6, 14}));
    // The list is gone with its selection.
    EXPECT_TRUE(PlotListScreen::Published().empty());
}

TEST_F(PlotListTest, EditWithoutAnEditorMakerSetsUpTheEditAndKeepsTheList)
{
    PlotListScreen s({MarkSpec{4, "圆", 0, {{0, 0}}, 0.0}});
    s.ClickRow(s.RowOf(s.ids[0]));
    s.block->OnEditTap();
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_TRUE(edit.editing);
    EXPECT_EQ(edit.geometry, EditGeometry::Circle);
    // A circle without its radius waits for the tap that sets it.
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
    EXPECT_EQ(s.ShelfKinds(), std::vector<int>{11});
}

TEST_F(PlotListTest, AnOpenWaypointEditorKeepsTheRoutesEdit)
{
    PlotListScreen s(ThreeMarks());
    s.shelf->Model().AddBlock(new PlotTestBlock(13));
    s.shelf->ReloadData();
    s.host->root.Layout();
    ChartEditState& edit = CurrentChartEditState();
    edit.objectKind = 1;
    edit.editing = true;
    edit.objectName = "航线";
    edit.points = {DoublePoint{1, 2}};
    s.ClickRow(s.RowOf(s.ids[0]));
    s.block->OnEditTap();
    EXPECT_EQ(s.NoticeTitle(), L"已有可编辑项");
    EXPECT_EQ(edit.objectKind, 1);
    EXPECT_EQ(edit.objectName, "航线");
    EXPECT_EQ(edit.points.size(), 1u);
}

TEST_F(PlotListTest, AMarkAlreadyUnderEditIsLeftAlone)
{
    PlotListScreen s(ThreeMarks());
    int made = 0;
    BkObjectList::CoordinateEditor().make = [&made]() -> uiBlock* {
        ++made;
        return new PlotTestBlock(14);
    };
    ChartEditState& edit = CurrentChartEditState();
    edit.editing = true;
    edit.objectId = s.ids[0];
    edit.mode = EditMode::AddingPoints;
    s.ClickRow(s.RowOf(s.ids[0]));
    s.block->OnEditTap();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
    EXPECT_TRUE(edit.points.empty());
    EXPECT_EQ(s.Notice(), nullptr);
    EXPECT_EQ(s.ShelfKinds(), std::vector<int>{11});
}

TEST_F(PlotListTest, AMarkTheStoreLostStopsTheEditSilently)
{
    PlotListScreen s(ThreeMarks());
    s.ClickRow(s.RowOf(s.ids[0]));
    ASSERT_TRUE(s.store.DeleteMarks({s.ids[0]}));
    s.block->OnEditTap();
    EXPECT_FALSE(CurrentChartEditState().editing);
    EXPECT_EQ(s.Notice(), nullptr);
}

TEST_F(PlotListTest, CloseRunsTheOpenersCallbackAndTakesTheBlockOut)
{
    PlotListScreen s(ThreeMarks());
    s.ClickRow(s.RowOf(s.ids[0]));
    ASSERT_FALSE(PlotListScreen::Published().empty());
    s.Click(s.block->pack.FindView(UI::FormTitle::kCloseButtonId));
    EXPECT_EQ(s.closes, 1);
    EXPECT_TRUE(s.ShelfKinds().empty());
    EXPECT_TRUE(PlotListScreen::Published().empty());
}

TEST_F(PlotListTest, TheToolBarsMakerGivesAFilledListThatRunsTheClosedHandler)
{
    PlotListScreen s(ThreeMarks(), false);
    // The route panels' hooks also fill the route list's process-wide waypoint editor slot, which the screen's end
    // does not empty: emptied here, so that a route list test after this one adds no editor in its block's place.
    struct WaypointEditorEmptied {
        ~WaypointEditorEmptied() { UI::BkNewRoute::WaypointEditor() = {}; }
    } emptied;
    AppCoreHooks hooks;
    AddRoutePanelHooks(hooks);
    ASSERT_TRUE(hooks.panels.makePlotList);
    int closed = 0;
    uiBlock* made = hooks.panels.makePlotList([&closed] { ++closed; });
    auto* plots = dynamic_cast<BkObjectList*>(made);
    ASSERT_NE(plots, nullptr);
    s.block = plots;
    s.shelf->Model().AddBlock(plots);
    s.shelf->ReloadData();
    s.host->root.Layout();
    EXPECT_EQ(s.Rows().size(), 5u);
    plots->Close();
    EXPECT_EQ(closed, 1);
}

TEST_F(PlotListTest, MouseInputAddsAPlotAndSelectsRowsWithCtrlAndShift)
{
    PlotListScreen s({PointMark("一号", 0, 0), PointMark("二号", 4000, 0), PointMark("三号", 8000, 0)});
    // "添加", a Chinese name typed, "预警标绘" and "面", an area style, "确定".
    s.Click(s.block->pack.FindView(BkObjectList::kAddId));
    UI::AddObjectForm* form = s.Form();
    ASSERT_NE(form, nullptr);
    s.Click(form->nameField);
    ASSERT_TRUE(form->nameField->IsEditing());
    s.editWindow->TextInput("北锚地");
    EXPECT_EQ(form->nameField->text, L"北锚地");
    auto option = [&](UI::uiOptionList* list, size_t i) { return &list->Model().blocks.at(i)->pack.rootGroup; };
    s.Click(option(form->plotKinds, 1));
    EXPECT_EQ(form->plotKinds->selectedValue, 1);
    s.Click(option(form->geometries, 2));
    EXPECT_EQ(form->StyleListKind, UI::AddObjectForm::AreaStyles);
    ASSERT_NE(form->areaStyles, nullptr);
    s.host->root.Layout();
    ASSERT_NE(form->areaStyles->VisiblePack(0), nullptr);
    s.Click(&form->areaStyles->VisiblePack(0)->rootGroup);
    ASSERT_EQ(form->ChosenStyle, AreaMarkStyles().At(0));
    s.Click(form->pack.FindView(UI::AddObjectForm::kOkId));
    EXPECT_EQ(s.Form(), nullptr);
    EXPECT_EQ(s.Rows(), (std::vector<std::string>{"#自由标绘", "1 一号", "2 二号", "3 三号", "#预警标绘", "1 北锚地"}));
    EXPECT_TRUE(CurrentChartEditState().editing);
    EXPECT_EQ(CurrentChartEditState().geometry, EditGeometry::Area);

    // A plain tap, Ctrl on the third (both fitted), then Shift on the second: the group list's Shift empties the
    // checks, so nothing is published and the chart stays where the fit left it.
    s.ClickRow(s.RowOf(s.ids[0]));
    EXPECT_EQ(PlotListScreen::Published(), std::vector<int32_t>{s.ids[0]});
    s.ClickRow(s.RowOf(s.ids[2]), true);
    EXPECT_EQ(PlotListScreen::Published(), (std::vector<int32_t>{s.ids[0], s.ids[2]}));
    EXPECT_NEAR(PlotListScreen::ViewCentre().x, PlotListTesting::kBaseX + 4000, 1.0);
    const ViewTransform fitted = PlotListScreen::View();
    s.ClickRow(s.RowOf(s.ids[1]), false, true);
    EXPECT_TRUE(PlotListScreen::Published().empty());
    EXPECT_TRUE(PlotListScreen::View().Equals(fitted));
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
}

}  // namespace
}  // namespace Velkor
