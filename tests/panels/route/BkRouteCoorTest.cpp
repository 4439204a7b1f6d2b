// The waypoint table editor over a temporary "localRoute.lst": the fields of a waypoint, "修改" with typed
// coordinates, limits and name (and the refusals of texts it cannot use), "删除", "添加" and "插入", closing back to
// the route list, and scripted mouse and keyboard input through the window host and its edit window.
#include "panels/route/BkRouteCoor.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RouteListFixture.h"
#include "base/MercatorProjection.h"
#include "overlays/RouteLayer.h"
#include "panels/route/CoordinateEntry.h"
#include "render/CanvasRecorder.h"
#include "ui/CoordList.h"
#include "ui/EditPoints.h"
#include "ui/uiEditView.h"

namespace Velkor::RouteListTesting {
namespace {

using UI::BkRouteCoor;

// The route list screen with the waypoint editor as the route list's maker puts it in, and the edit state's points
// handed to the editor's list.
struct EditorScreen {
    // The edit state and both editor hooks are in place before a test opens a route, since the
    // editor is only created through these hooks.
    explicit EditorScreen(const std::vector<Writers::RouteListRow>& local) : s(local, {})
    {
        InstallChartEditState();
        // Each call hands out a newly allocated block as a raw pointer; the reload hook then casts
        // back without a check, so it relies on being given a block that came from this maker.
        UI::BkNewRoute::WaypointEditor().make = []() -> uiBlock* { return new BkRouteCoor; };
        UI::BkNewRoute::WaypointEditor().reload = [](uiBlock* block) {
            static_cast<BkRouteCoor*>(block)->ReloadWaypoints();
        };
    }
    // The destructor body runs before the member s is destroyed, so the edit points are detached
    // while the screen still exists.
    ~EditorScreen() { InstallEditPoints(nullptr, nullptr); }

    // "编辑" on the current own route of that name.
    BkRouteCoor* Edit(const std::string& name)
    {
        s.block->SelectRoute(name, false);
        s.block->EditRoute();
        // The editor takes the route list's place on the shelf, so the old block pointer must not
        // be used again; the editor is looked up afresh in the shelf's model.
        s.block = nullptr;
        return Editor();
    }

    // Returns null when the shelf has no block of the editor's kind, or one of another class;
    // tests assert on it before going on.
    BkRouteCoor* Editor()
    {
        const int at = s.shelf->Model().IndexOfBlock(BkRouteCoor::kKind);
        auto* editor = at < 0 ? nullptr : dynamic_cast<BkRouteCoor*>(s.shelf->Model().blocks[static_cast<size_t>(at)]);
        if (editor != nullptr) {
            // The layout gives the fields, buttons and list their frames, which the checks on
            // positions, the drawing and the clicks depend on.
            s.host->root.Layout();
        }
        return editor;
    }

    // The route as its file holds it now.
    Route Stored(const std::string& name)
    {
        // A fresh store reads the file again, so checks on the result see what was really saved
        // and not the live store's memory. A name that is not in the file gives an empty Route.
        RouteStore store;
        store.LoadFile(s.localPath);
        const Route* route = store.FindRoute(name);
        return route != nullptr ? *route : Route{};
    }

    // Selects the one waypoint and shows it, as a tap in the list does.
    static void Choose(BkRouteCoor* editor, int index)
    {
        // Both steps are needed: "修改" and "删除" act on the selected set, while SelectWaypoint fills
        // the fields and sets the active index.
        CurrentChartEditState().selected = {index};
        editor->SelectWaypoint(index);
    }

    RouteListScreen s;
};

std::vector<Writers::RouteListRow> OneRoute()
{
    // One own route of three waypoints, WP1 to WP3, all with speed and cross-track limits of 0.
    return {RouteRow(1, "甲线", LongLegs(0))};
}

TEST(BkRouteCoorTest, AWaypointShowsItsPositionNameAndLimitsInTheFields)
{
    EditorScreen e(OneRoute());
    BkRouteCoor* editor = e.Edit("甲线");
    ASSERT_NE(editor, nullptr);
    // Kind 13 is the editor and 12 the route list, so a single 13 means the list was replaced and
    // not merely covered.
    EXPECT_EQ(e.s.ShelfKinds(), std::vector<int>{13});
    // Picking on the chart is off and the open flag is set for as long as the editor is up;
    // closing it turns both back.
    EXPECT_FALSE(CurrentChartEditState().pickingEnabled);
    EXPECT_TRUE(RouteEditorOpen().load());
    // Layout: the form rows end at the block's bottom, the list between the buttons and the TG row.
    const float unit = 5.0f;
    EXPECT_NEAR(editor->pack.FindView(BkRouteCoor::kModifyId)->frame.bottom, editor->pack.rootGroup.frame.bottom, 0.5f);
    // In pixels at 5 per unit: the TG row starts 170 above the block's bottom, and the waypoint
    // list ends 5 above that row.
    EXPECT_NEAR(editor->TgField->frame.top, editor->pack.rootGroup.frame.bottom - 34 * unit, 0.5f);
    EXPECT_NEAR(editor->WaypointList->frame.bottom, editor->TgField->frame.top - unit, 0.5f);
    EXPECT_NEAR(editor->XtdField->frame.Width(), 20 * unit, 0.5f);

    editor->SelectWaypoint(1);
    EXPECT_EQ(CurrentChartEditState().activeIndex, 1);
    EXPECT_EQ(editor->LatField->text, L"30\u00B003.000N");
    EXPECT_EQ(editor->LonField->text, L"122\u00B003.000E");
    EXPECT_EQ(editor->TgField->text, L"WP2");
    EXPECT_EQ(editor->SpeedField->text, L"0.0");
    EXPECT_EQ(editor->XtdField->text, L"0.0");
}

TEST(BkRouteCoorTest, ModifyStoresTypedCoordinatesLimitsAndNameAndKeepsTheSelection)
{
    EditorScreen e(OneRoute());
    BkRouteCoor* editor = e.Edit("甲线");
    ASSERT_NE(editor, nullptr);
    EditorScreen::Choose(editor, 1);
    // Degrees and minutes separated by blanks: 30 + 12.5 / 60 = 30.20833, negative for S. The
    // longitude below has no letter and counts as east, and the emptied limit is stored as 0
    // rather than refused.
    editor->LatField->SetText(L"30 12.5 S");
    editor->LonField->SetText(L"120");
    editor->SpeedField->SetText(L"8.76");
    editor->XtdField->SetText(L"");
    editor->TgField->SetText(L"北口");
    editor->ModifyWaypoint();

    const Route stored = e.Stored("甲线");
    ASSERT_EQ(stored.waypoints.size(), 3u);
    double x = 0.0;
    double y = 0.0;
    // The expected position comes from the same projection, which takes longitude before latitude.
    DefaultProjection().Forward(120.0, -(30.0 + 12.5 / 60.0), x, y);
    // Stored as whole centimetres.
    EXPECT_NEAR(stored.waypoints[1].x, x, 0.006);
    // Rounding to whole centimetres moves a coordinate by at most 0.005, so 0.006 just allows for
    // it.
    EXPECT_NEAR(stored.waypoints[1].y, y, 0.006);
    EXPECT_NEAR(stored.waypoints[1].latitude, -(30.0 + 12.5 / 60.0), 1e-6);
    EXPECT_NEAR(stored.waypoints[1].longitude, 120.0, 1e-6);
    EXPECT_EQ(stored.waypoints[1].name, "北口");
    ASSERT_TRUE(stored.document.is_array());
    // The extra parentheses keep the macro from splitting the braces at their commas. JSON numbers
    // compare by value, so 0.0 and 0 are equal here.
    EXPECT_EQ(stored.document[1], (nlohmann::json{{"maxv", 8.76}, {"xte", 0.0}, {"tgname", "北口"}}));
    // The others are copied unchanged.
    EXPECT_EQ(stored.document[0], (nlohmann::json{{"maxv", 0}, {"tgname", "WP1"}, {"xte", 0}}));
    EXPECT_EQ(stored.waypoints[0].name, "WP1");

    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.selected, std::set<int>{1});
    // The tight tolerance shows that the edit state keeps the position as projected; only the file
    // holds the rounded one.
    EXPECT_NEAR(edit.points[1].x, x, 1e-6);
    // Selecting again refills the fields from the edit state. The speed is stored as 8.76 but
    // shown with one decimal, 8.8, and the coordinates come back in the normal form with three
    // decimals of a minute.
    editor->SelectWaypoint(1);
    EXPECT_EQ(editor->SpeedField->text, L"8.8");
    EXPECT_EQ(editor->XtdField->text, L"0.0");
    EXPECT_EQ(editor->LatField->text, L"30\u00B012.500S");
    EXPECT_EQ(editor->LonField->text, L"120\u00B000.000E");
    EXPECT_EQ(e.s.TakeToast(), L"");
}

TEST(BkRouteCoorTest, TextsItCannotUseAreRefusedNamedAndFramedRedAndNothingChanges)
{
    struct Case {
        uiViewId field;
        const wchar_t* text;
        const wchar_t* toast;
    };
    // In order: a sign together with a letter, no number at all, a latitude beyond 90, a longitude
    // beyond 180, a latitude letter in the longitude field and the reverse, a speed that is no
    // number, and a limit too large for a double.
    const Case cases[] = {
        {BkRouteCoor::kLonFieldId, L"-120E", L"经度格式不正确"},
        {BkRouteCoor::kLatFieldId, L"abc", L"纬度格式不正确"},
        {BkRouteCoor::kLatFieldId, L"95", L"纬度格式不正确"},
        {BkRouteCoor::kLonFieldId, L"181", L"经度格式不正确"},
        {BkRouteCoor::kLonFieldId, L"31.5N", L"经度格式不正确"},
        {BkRouteCoor::kLatFieldId, L"121E", L"纬度格式不正确"},
        {BkRouteCoor::kSpeedFieldId, L"abc", L"请输入合法数字!"},
        {BkRouteCoor::kXtdFieldId, L"1e400", L"请输入合法数字!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case gets its own screen and file, so a toast, red frame or typed text of one case
        // cannot reach the next.
        EditorScreen e(OneRoute());
        BkRouteCoor* editor = e.Edit("甲线");
        ASSERT_NE(editor, nullptr);
        const Route before = e.Stored("甲线");
        EditorScreen::Choose(editor, 2);
        const std::vector<DoublePoint> points = CurrentChartEditState().points;
        auto* field = dynamic_cast<uiEditView*>(editor->pack.FindView(c.field));
        ASSERT_NE(field, nullptr);
        // The new name is valid by itself. It must still not be stored when another field is
        // refused, because a modification is taken as a whole or not at all.
        editor->TgField->SetText(L"改名");
        field->SetText(c.text);
        editor->ModifyWaypoint();
        EXPECT_EQ(e.s.TakeToast(), c.toast);
        // The refused field is remembered as a pointer to the view, which is what the drawing uses
        // to choose the red frame.
        EXPECT_EQ(editor->RefusedField(), field);
        const Route after = e.Stored("甲线");
        EXPECT_EQ(after.document, before.document);
        ASSERT_EQ(after.waypoints.size(), before.waypoints.size());
        EXPECT_EQ(after.waypoints[2].x, before.waypoints[2].x);
        EXPECT_EQ(after.waypoints[2].name, "WP3");
        EXPECT_EQ(CurrentChartEditState().points[2].x, points[2].x);
        // Editing the field again takes the red frame away.
        field->SetText(L"1");
        // The change of text alone clears the mark; no second "修改" is needed.
        EXPECT_EQ(editor->RefusedField(), nullptr);
    }
}

TEST(BkRouteCoorTest, DeleteClearsTheSelectionAndDeletingEveryWaypointSavesAnEmptyRoute)
{
    EditorScreen e(OneRoute());
    BkRouteCoor* editor = e.Edit("甲线");
    ASSERT_NE(editor, nullptr);
    ChartEditState& edit = CurrentChartEditState();
    edit.selected = {0};
    editor->DeleteWaypoints();
    // The selection holds indices, and after the removal index 0 means the former WP2. Keeping the
    // old set would let a second "删除" take away the wrong waypoint.
    EXPECT_TRUE(edit.selected.empty());
    ASSERT_EQ(edit.points.size(), 2u);
    EXPECT_EQ(editor->WaypointList->Model().Count(), 2u);
    Route stored = e.Stored("甲线");
    ASSERT_EQ(stored.waypoints.size(), 2u);
    EXPECT_EQ(stored.waypoints[0].name, "WP2");
    // The entry in the route's data goes together with its point, so entry i still describes
    // waypoint i.
    EXPECT_EQ(stored.document[0], (nlohmann::json{{"maxv", 0}, {"xte", 0}, {"tgname", "WP2"}}));

    // Nothing selected: nothing happens.
    editor->DeleteWaypoints();
    EXPECT_EQ(e.Stored("甲线").waypoints.size(), 2u);

    // Both remaining waypoints go in one call, so removing the first must not shift the index of
    // the second.
    edit.selected = {0, 1};
    editor->DeleteWaypoints();
    EXPECT_TRUE(edit.points.empty());
    EXPECT_EQ(edit.json, nlohmann::json::array());
    stored = e.Stored("甲线");
    EXPECT_TRUE(stored.waypoints.empty());
    // Either form of an empty document is accepted from the file, while the edit state above must
    // hold an empty array.
    EXPECT_TRUE(stored.document.is_null() || stored.document == nlohmann::json::array());
}

TEST(BkRouteCoorTest, AWaypointWithoutANameShowsAnEmptyTgAndKeepsNoneAfterAnotherIsDeleted)
{
    EditorScreen e(OneRoute());
    BkRouteCoor* editor = e.Edit("甲线");
    ASSERT_NE(editor, nullptr);
    ChartEditState& edit = CurrentChartEditState();
    // The data is short by one, the first entry has no name and the second a name that is not a text.
    edit.json = nlohmann::json::array({{{"maxv", 5}, {"xte", 1.25}}, {{"maxv", 0}, {"xte", 0}, {"tgname", 7}}});
    editor->SelectWaypoint(0);
    EXPECT_EQ(editor->TgField->text, L"");
    EXPECT_EQ(editor->SpeedField->text, L"5.0");
    // 1.25 is exact in binary, so one decimal is a true tie and goes to the even digit: 1.2, not
    // 1.3.
    EXPECT_EQ(editor->XtdField->text, L"1.2");
    editor->SelectWaypoint(1);
    EXPECT_EQ(editor->TgField->text, L"");
    editor->SelectWaypoint(2);
    EXPECT_EQ(editor->TgField->text, L"");
    EXPECT_EQ(editor->SpeedField->text, L"0.0");
    ASSERT_EQ(edit.json.size(), 3u);
    // The data has been filled up to one entry per point. The added entry is null and reads as no
    // name and limits of 0.0.
    EXPECT_TRUE(edit.json[2].is_null());

    edit.selected = {2};
    editor->DeleteWaypoints();
    ASSERT_EQ(edit.json.size(), 2u);
    EXPECT_FALSE(edit.json[0].contains("tgname"));
    // The odd name is shown as empty but not repaired: the number 7 stays in the data and is
    // written to the file as it was.
    EXPECT_EQ(edit.json[1]["tgname"], 7);
    // The file keeps the entry without a name; the store names the waypoint "未命名".
    const Route stored = e.Stored("甲线");
    ASSERT_EQ(stored.waypoints.size(), 2u);
    EXPECT_FALSE(stored.document[0].contains("tgname"));
    EXPECT_EQ(stored.document[1]["tgname"], 7);
    // The placeholder name lives only in the store's waypoint, not in the document, so saving does
    // not turn it into a real name.
    const Route* live = LocalRoutes().FindRoute("甲线");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->waypoints[0].name, "未命名");
}

TEST(BkRouteCoorTest, AppendAndInsertChangeTheStepOnlyWhenTheyMay)
{
    EditorScreen e(OneRoute());
    BkRouteCoor* editor = e.Edit("甲线");
    ASSERT_NE(editor, nullptr);
    ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.mode, EditMode::Idle);
    edit.selected = {0, 1};
    editor->StartInsert();
    // Inserting needs exactly one selected waypoint to place the new ones by; with two the step
    // stays Idle.
    EXPECT_EQ(edit.mode, EditMode::Idle);
    edit.selected = {1};
    editor->StartInsert();
    EXPECT_EQ(edit.mode, EditMode::Inserting);
    // Appending needs no such choice and takes over directly from an insertion under way.
    editor->StartAppend();
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);

    // "修改" needs exactly one selected waypoint.
    edit.selected = {0, 1};
    // Both coordinates are valid, so only the number of selected waypoints can keep them from
    // being stored.
    editor->LatField->SetText(L"10");
    editor->LonField->SetText(L"10");
    editor->ModifyWaypoint();
    EXPECT_EQ(e.Stored("甲线").waypoints[0].name, "WP1");
    EXPECT_NEAR(e.Stored("甲线").waypoints[0].latitude, 30.0, 1e-6);

    edit.mode = EditMode::Idle;
    // With no edit under way both buttons do nothing, even though one waypoint is selected for the
    // insertion.
    edit.editing = false;
    editor->StartAppend();
    edit.selected = {1};
    editor->StartInsert();
    EXPECT_EQ(edit.mode, EditMode::Idle);
}

TEST(BkRouteCoorTest, AFailedSaveSaysSoAndChangesNothing)
{
    EditorScreen e(OneRoute());
    BkRouteCoor* editor = e.Edit("甲线");
    ASSERT_NE(editor, nullptr);
    ChartEditState& edit = CurrentChartEditState();
    // The store has no route of this name, which makes the save fail without touching the file.
    edit.objectName = "不存在";
    const std::vector<DoublePoint> points = edit.points;
    edit.selected = {0};
    editor->DeleteWaypoints();
    EXPECT_EQ(e.s.TakeToast(), L"保存失败");
    // Points and selection stay as they were, so the screen still agrees with the file and the
    // user can try again.
    EXPECT_EQ(edit.points.size(), points.size());
    EXPECT_EQ(edit.selected, std::set<int>{0});

    // This fills the fields with valid texts, so the save is the only thing left to fail. The
    // selection {0} is still there from the failed deletion, and "修改" needs it.
    editor->SelectWaypoint(0);
    editor->SpeedField->SetText(L"3");
    editor->ModifyWaypoint();
    EXPECT_EQ(e.s.TakeToast(), L"保存失败");
    // The limit is still 0 and not the typed 3: the edit state takes new values only once the save
    // has succeeded.
    EXPECT_EQ(edit.json[0]["maxv"], 0);
}

TEST(BkRouteCoorTest, ClosingARouteMadeWithAddPutsOneRouteListBackAndSaysNoRouteIsChosen)
{
    EditorScreen e(OneRoute());
    ASSERT_TRUE(e.s.block->ConfirmNewRoute(nullptr, L"新线"));
    // Confirming the new route also puts the editor in the list's place, so this pointer is stale
    // too.
    e.s.block = nullptr;
    BkRouteCoor* editor = e.Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(CurrentChartEditState().mode, EditMode::AddingPoints);
    e.s.Click(editor->pack.FindView(UI::FormTitle::kCloseButtonId));
    EXPECT_EQ(e.s.ShelfKinds(), std::vector<int>{12});
    EXPECT_EQ(e.s.TakeToast(), L"还没有选择航线");
    EXPECT_TRUE(CurrentChartEditState().pickingEnabled);
    EXPECT_FALSE(RouteEditorOpen().load());
    // Only the editing flag is dropped; the state still carries the name of the route edited last.
    EXPECT_FALSE(CurrentChartEditState().editing);
    EXPECT_EQ(CurrentChartEditState().objectName, "新线");
    // The new route was never made the current one, so there is nothing to zoom to and the toast
    // appears instead.
    EXPECT_EQ(e.s.zooms, 0);
    auto* list = dynamic_cast<UI::BkNewRoute*>(e.s.shelf->Model().blocks[0]);
    ASSERT_NE(list, nullptr);
    // Rows reads the list through this pointer, so it has to be set to the newly made block first.
    // The new route is listed although it has no waypoints yet.
    e.s.block = list;
    EXPECT_EQ(e.s.Rows(), (std::vector<std::string>{"#我的航线", "own:甲线", "own:新线"}));
}

TEST(BkRouteCoorTest, ClosingBesideARouteListLeavesOneRouteListAndZoomsToTheCurrentRoute)
{
    EditorScreen e(OneRoute());
    e.s.block->SelectRoute("甲线", false);
    // Taken after the selection, so that a zoom caused by selecting does not count towards the one
    // expected from closing.
    const int zooms = e.s.zooms;
    // The editor opened from the chart, at the shelf's end below the route list.
    ASSERT_TRUE(UI::OpenWaypointEditor(e.s.host->root, -1));
    EXPECT_EQ(e.s.ShelfKinds(), (std::vector<int>{12, 13}));
    BkRouteCoor* editor = e.Editor();
    ASSERT_NE(editor, nullptr);
    // A second open reuses the editor.
    ASSERT_TRUE(UI::OpenWaypointEditor(e.s.host->root, -1));
    EXPECT_EQ(e.s.ShelfKinds(), (std::vector<int>{12, 13}));
    e.s.Click(editor->pack.FindView(UI::FormTitle::kCloseButtonId));
    // The list already on the shelf is kept and no second one is made. A route is current this
    // time, hence one zoom and no toast.
    EXPECT_EQ(e.s.ShelfKinds(), std::vector<int>{12});
    EXPECT_EQ(e.s.zooms, zooms + 1);
    EXPECT_EQ(e.s.TakeToast(), L"");
}

TEST(BkRouteCoorTest, AFieldDrawsItsFrameWhiteRedWhenRefusedAndNoneUnderTheEditWindowWithoutAPlaceholder)
{
    EditorScreen e(OneRoute());
    BkRouteCoor* editor = e.Edit("甲线");
    ASSERT_NE(editor, nullptr);
    EditorScreen::Choose(editor, 0);
    struct Drawn {
        std::vector<uint32_t> frames;
        std::wstring text;
        float fontSize = 0;
    };
    // Draws one field alone onto a recording canvas and gathers the stroke colour of each
    // rectangle and the last text with its font size. Without a text record the text stays empty.
    const auto draw = [&](uiEditView* field) {
        RecordingCanvas rc(400, 800);
        editor->DrawField(field, &rc.Canvas());
        Drawn drawn;
        for (const CanvasRecord& record : rc.Log().Records()) {
            if (record.op == CanvasOp::Rect) {
                drawn.frames.push_back(record.strokeColor.Word());
            } else if (record.op == CanvasOp::Text) {
                drawn.text = record.text;
                drawn.fontSize = record.fontSize;
                EXPECT_EQ(record.color, BkRouteCoor::kFieldText);
            }
        }
        return drawn;
    };
    const float height = editor->LatField->frame.Height();
    ASSERT_GT(height, 0.0f);
    Drawn lat = draw(editor->LatField);
    EXPECT_EQ(lat.frames, std::vector<uint32_t>{0xE8FFFFFFu});
    EXPECT_EQ(lat.text, L"30\u00B000.000N");
    EXPECT_NEAR(lat.fontSize, 0.6f * height, 0.01f);
    // The native font: 0.6 of the field's height in layout units (0.2 mm per pixel).
    EXPECT_NEAR(editor->LatField->fontSize, 0.6f * height * 0.2f, 0.001f);

    // An empty field shows no placeholder.
    editor->TgField->SetText(L"");
    // This holds whether the field draws no text at all or an empty one.
    EXPECT_EQ(draw(editor->TgField).text, L"");

    editor->LatField->SetText(L"95");
    editor->ModifyWaypoint();
    EXPECT_EQ(draw(editor->LatField).frames, std::vector<uint32_t>{0xFF0000E6u});
    // Only the refused field changes its frame; its neighbour keeps the white one.
    EXPECT_EQ(draw(editor->LonField).frames, std::vector<uint32_t>{0xE8FFFFFFu});

    // Under the edit window: no frame.
    e.s.Click(editor->LonField);
    // Checked first, because a field that never went into editing would still draw its frame.
    ASSERT_TRUE(editor->LonField->IsEditing());
    EXPECT_TRUE(draw(editor->LonField).frames.empty());
}

TEST(BkRouteCoorInputTest, TypedNameAndCoordinatesThenModifyAndATapInTheList)
{
    EditorScreen e(OneRoute());
    BkRouteCoor* editor = e.Edit("甲线");
    ASSERT_NE(editor, nullptr);

    // A tap on the second row selects it, shows it and ends any adding.
    CurrentChartEditState().mode = EditMode::AddingPoints;
    // Rows exist only for visible waypoints, so the pack may be null.
    uiPack* row = editor->WaypointList->VisiblePack(1);
    ASSERT_NE(row, nullptr);
    e.s.Click(&row->rootGroup);
    EXPECT_EQ(CurrentChartEditState().selected, std::set<int>{1});
    // Otherwise the next tap on the chart could still add a point while the user means to edit
    // this one.
    EXPECT_EQ(CurrentChartEditState().mode, EditMode::Idle);
    EXPECT_EQ(editor->TgField->text, L"WP2");

    // Typed through the edit window: the name, the latitude and the longitude.
    e.s.Click(editor->TgField);
    ASSERT_TRUE(editor->TgField->IsEditing());
    e.s.editWindow->TextInput("南锚地");
    // Clicking another field ends the edit of the first and hands its text over; the one edit
    // window serves all fields in turn.
    e.s.Click(editor->LatField);
    ASSERT_TRUE(editor->LatField->IsEditing());
    e.s.editWindow->TextInput("31 6 N");
    e.s.Click(editor->LonField);
    e.s.editWindow->TextInput("121 30.5 E");
    // The longitude is still in the edit window at this moment. The click must commit it before
    // the button's action reads the fields, or the old longitude would be stored.
    e.s.Click(editor->pack.FindView(BkRouteCoor::kModifyId));
    EXPECT_EQ(editor->TgField->text, L"南锚地");

    const Route stored = e.Stored("甲线");
    ASSERT_EQ(stored.waypoints.size(), 3u);
    EXPECT_EQ(stored.waypoints[1].name, "南锚地");
    // "31 6 N" is 31 + 6 / 60 = 31.1 degrees. The typed text replaced the field's earlier content
    // instead of being added to it.
    EXPECT_NEAR(stored.waypoints[1].latitude, 31.1, 1e-6);
    EXPECT_NEAR(stored.waypoints[1].longitude, 121.0 + 30.5 / 60, 1e-6);
    EXPECT_EQ(CurrentChartEditState().selected, std::set<int>{1});
}

}  // namespace
}  // namespace Velkor::RouteListTesting
