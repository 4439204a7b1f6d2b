// The route list block over temporary route list files: its sections and rows, the current route's look, choosing,
// cancelling, reversing (kept across a restart), naming a new route, deleting, editing, closing, the waypoint editor
// put in its place, and the whole of it driven by mouse input and typed text.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/ShellState.h"
#include "panels/main/InputForm.h"
#include "panels/route/RoutePanelServices.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/route/RouteListFixture.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiEditView.h"

namespace Velkor {
namespace {

using RouteListTesting::LongLegs;
using RouteListTesting::RouteListScreen;
using RouteListTesting::RouteRow;
using RouteListTesting::RouteTestBlock;
using RouteListTesting::ShortLeg;
using UI::BkNewRoute;
using Writers::RouteListRow;

using RouteListRows = std::vector<std::string>;
using RouteListWrites = std::vector<std::pair<std::string, std::string>>;

std::vector<RouteListRow> RouteListTwoOwnRoutes()
{
    return {RouteRow(1, "甲线", LongLegs(0)), RouteRow(2, "乙线", LongLegs(20))};
}

// The step of 40 puts the route at 30.4 to 30.5° N, clear of both own routes. A test passes
// another name when it needs the same name in both stores.
std::vector<RouteListRow> RouteListOneSharedRoute(const std::string& name = "共享一")
{
    return {RouteRow(1, name, LongLegs(40))};
}

// The route names of a store, read again from its file, sorted.
std::vector<std::string> RouteListNamesInFile(const std::string& path)
{
    // A store separate from the two process-wide ones, so the names show what has reached the disk
    // and not merely what the block changed in memory.
    RouteStore store;
    store.LoadFile(path);
    std::vector<std::string> names = store.RouteNames();
    std::sort(names.begin(), names.end());
    return names;
}

// Gives an expected list the same byte order as RouteListNamesInFile, so a test can write names in
// a readable order without working out how their UTF-8 bytes sort.
std::vector<std::string> RouteListSorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// A store without routes must contribute no header either, so two empty stores give no rows at
// all. When both have routes, the own section stands above the shared one.
TEST(RouteListSectionsTest, BuildsOneSectionPerStoreThatHasRoutes)
{
    struct Case {
        const char* what;
        std::vector<RouteListRow> local;
        std::vector<RouteListRow> shared;
        RouteListRows rows;
    };
    const Case cases[] = {
        {"none", {}, {}, {}},
        {"shared only", {}, RouteListOneSharedRoute(), {"#共享航线", "shared:共享一"}},
        {"own only", RouteListTwoOwnRoutes(), {}, {"#我的航线", "own:甲线", "own:乙线"}},
        {"both",
         RouteListTwoOwnRoutes(),
         RouteListOneSharedRoute(),
         {"#我的航线", "own:甲线", "own:乙线", "#共享航线", "shared:共享一"}},
    };
    for (const Case& c : cases) {
        // Each case builds its own screen, because the stores and settings are process-wide; the
        // constructor loads them from new files and the destructor clears them before the next
        // case.
        RouteListScreen s(c.local, c.shared);
        EXPECT_EQ(s.Rows(), c.rows) << c.what;
        RecordingCanvas rc(300, 600);
        UI::RouteList::DrawEmpty(s.block->list, &rc.Canvas());
        // DrawEmpty is called in every case and has to decide by itself whether the hint is due.
        // The check for an empty log comes first because back() on an empty list is undefined.
        const bool emptyText = !rc.Log().Records().empty() && rc.Log().Records().back().text == L"还没有航线";
        EXPECT_EQ(emptyText, c.rows.empty()) << c.what;
    }
}

// The host has 0.2 mm per pixel, so the 50 pixels of a header are 10 mm and the 40 pixels of a
// route row are 8 mm.
TEST(RouteListSectionsTest, HeadersAreTenUnitsAndRoutesEightAndTapsOnHeadersDoNothing)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), {});
    UI::RouteModel& model = s.block->list->Model();
    float width = 0;
    float height = 0;
    model.ItemSize(0, width, height);
    EXPECT_FLOAT_EQ(height, 50.0f);
    model.ItemSize(1, width, height);
    EXPECT_FLOAT_EQ(height, 40.0f);
    // Row 0 is the header. If its text were taken for a route name, the choice would fail with a
    // toast as it does for an unknown name, so the empty toast matters as much as the unwritten
    // setting.
    model.TapRow(0);
    EXPECT_EQ(s.Stored("RouteName"), "");
    EXPECT_EQ(s.TakeToast(), L"");
}

// The mark goes by name alone: the shared route is the one chosen, yet the own route of the same
// name is marked too.
TEST(RouteListRowsTest, TheCurrentRouteIsMarkedInBothSectionsEvenWhilePressed)
{
    // Fixes the palette, since the expected fills below are compared with exact colour words and
    // with the current mode's colours.
    SetDisplayModePalette(0);
    RouteListScreen s({RouteRow(1, "同名", LongLegs(0)), RouteRow(2, "别的", LongLegs(20))},
                      RouteListOneSharedRoute("同名"));
    s.block->SelectRoute("同名", true);
    ASSERT_EQ(s.Rows(), (RouteListRows{"#我的航线", "own:同名", "own:别的", "#共享航线", "shared:同名"}));
    UI::RouteList* list = s.block->list;
    uiRootPack& root = s.host->root;
    // Imitates a press by setting the root's press fields directly instead of sending mouse
    // events, which would also tap the row and change the current route. The fields are reset
    // before returning so that one reading can't colour the next.
    auto fill = [&](unsigned index, bool pressed) {
        uiView* item = &list->VisiblePack(index)->rootGroup;
        root.pressTarget = pressed ? item : nullptr;
        root.pressState = pressed ? uiPressState::Pressed : uiPressState::None;
        const uint32_t word = list->Model().RowFill(item, index).Word();
        root.pressTarget = nullptr;
        root.pressState = uiPressState::None;
        return word;
    };
    // Rows 1 and 4 are the two 同名 rows, with the headers at 0 and 3. Row 1 keeps its colour while
    // pressed, whereas row 2, which is not current, changes between the pressed and the panel
    // colour.
    EXPECT_EQ(fill(1, false), 0xE80F539Au);
    EXPECT_EQ(fill(1, true), 0xE80F539Au);
    EXPECT_EQ(fill(4, false), 0xE80F539Au);
    EXPECT_EQ(fill(2, true), ModeColorPressed().Word());
    EXPECT_EQ(fill(2, false), ModeColorPanel().Word());

    RecordingCanvas rc(300, 600);
    list->Model().DrawRow(&list->VisiblePack(0)->rootGroup, &rc.Canvas(), 0);
    list->Model().DrawRow(&list->VisiblePack(1)->rootGroup, &rc.Canvas(), 1);
    const auto& records = rc.Log().Records();
    // Each row draws its fill and then its text, so two rows give four records: 0 and 1 for the
    // header, 2 and 3 for the route. It must be an ASSERT because the lines below index up to 3.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].color.Word(), ModeColorInactive().Word());
    EXPECT_EQ(records[1].text, L"我的航线");
    const RectF item = list->VisiblePack(1)->rootGroup.frame;
    EXPECT_EQ(records[2].color.Word(), 0xE80F539Au);
    EXPECT_FLOAT_EQ(records[2].coords[1], item.top + 1);  // the one-pixel gap
    EXPECT_EQ(records[3].text, L"同名");
}

TEST(RouteListChoiceTest, ChoosingAnOwnRouteStoresNameDirectionAndLocationInThatOrder)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), RouteListOneSharedRoute());
    // Switched on beforehand so that the choice can be seen to switch it off; otherwise the chart
    // would go back to the ship instead of staying on the route just fitted.
    MainFollowState().FollowingOwnShip = true;
    s.block->SelectRoute("乙线", false);
    // StoredWrites sorts by rowid, so this compares the order of writing as well as the values. A
    // location of "1" means the route is in the own store.
    EXPECT_EQ(s.StoredWrites(),
              (RouteListWrites{{"RouteName", "乙线"}, {"RouteReverse", "0"}, {"RouteLocation", "1"}}));
    EXPECT_EQ(CurrentSettings().RouteName, "乙线");
    EXPECT_TRUE(CurrentSettings().RouteLocation);
    EXPECT_TRUE(ActiveRouteIsLocal());
    EXPECT_EQ(LocalRoutes().ActiveRouteName(), "乙线");
    EXPECT_EQ(SharedRoutes().ActiveRouteName(), "");
    // Both stores' view fitters count into the same number, so 1 also rules out a second zoom from
    // the shared store.
    EXPECT_EQ(s.zooms, 1);
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
    EXPECT_EQ(s.block->list->Model().currentName, "乙线");
    EXPECT_EQ(s.TakeToast(), L"");
}

// The lookup has to fail before anything is written or zoomed, so a mistaken name leaves the
// stored choice as it was.
TEST(RouteListChoiceTest, AnUnknownNameFailsAndChangesNoSetting)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), {});
    s.block->SelectRoute("没有", false);
    EXPECT_EQ(s.TakeToast(), L"选择航线失败");
    EXPECT_TRUE(s.StoredWrites().empty());
    EXPECT_EQ(s.zooms, 0);
}

// The leg of 0.0004° of latitude is about 44 m. This toast differs from the one for an unknown
// name: here the choice stands and only the meeting check has failed, so nothing may be rolled
// back.
TEST(RouteListChoiceTest, AShortLegFailsTheMeetingCheckYetTheRouteIsCurrentZoomedAndStored)
{
    RouteListScreen s({RouteRow(1, "短线", ShortLeg())}, {});
    s.block->SelectRoute("短线", false);
    EXPECT_EQ(s.TakeToast(), L"设置航线失败");
    EXPECT_EQ(LocalRoutes().ActiveRouteName(), "短线");
    EXPECT_EQ(s.zooms, 1);
    EXPECT_EQ(s.Stored("RouteName"), "短线");
}

TEST(RouteListChoiceTest, CancellingTwiceOnlyToastsTheSecondTime)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), {});
    s.block->SelectRoute("甲线", false);
    s.TakeToast();
    s.block->CancelRoute();
    EXPECT_EQ(s.TakeToast(), L"当前航线已取消");
    EXPECT_EQ(LocalRoutes().ActiveRouteName(), "");
    // Cancelling rewrites the name and direction but leaves the location alone. A rewritten key
    // moves to the end of the rowid order, which is why RouteLocation, written last by the choice,
    // now comes first.
    EXPECT_EQ(s.StoredWrites(), (RouteListWrites{{"RouteLocation", "1"}, {"RouteName", ""}, {"RouteReverse", "0"}}));
    // The marker goes into the store only, while the settings record stays without a name. If the
    // second cancel wrote anything, it would replace the marker with an empty name.
    KeyValueTable::Settings().Set("RouteName", "marker");
    CurrentSettings().RouteName.clear();
    s.block->CancelRoute();
    EXPECT_EQ(s.TakeToast(), L"当前航线已取消");
    EXPECT_EQ(s.Stored("RouteName"), "marker");
}

// The reversal has to survive in the settings, not just in the loaded route, because the next
// start builds the route from its file again.
TEST(RouteListChoiceTest, ReversingWithoutAChoiceToastsAndAReversedOwnRouteComesBackReversed)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), {});
    s.block->ReverseRoute();
    EXPECT_EQ(s.TakeToast(), L"还没有选择航线");
    s.block->SelectRoute("甲线", false);
    const double firstX = LocalRoutes().FindRoute("甲线")->waypoints.front().x;
    s.block->ReverseRoute();
    EXPECT_EQ(s.TakeToast(), L"航线已经反转");
    EXPECT_EQ(s.Stored("RouteReverse"), "1");
    EXPECT_TRUE(CurrentSettings().RouteReverse);

    // Restart reloads both stores from their files and hands the stored name, location and
    // direction to RestoreActiveRoute, so the route object reversed above no longer plays a part.
    ASSERT_TRUE(s.Restart());
    // Looked up only after the restart, since reloading clears the stores and a Route pointer
    // taken earlier would no longer be valid.
    const Route* route = LocalRoutes().FindRoute("甲线");
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(LocalRoutes().ActiveRouteName(), "甲线");
    EXPECT_TRUE(route->reversed);
    EXPECT_DOUBLE_EQ(route->waypoints.back().x, firstX);
}

TEST(RouteListChoiceTest, ReversingIsRecordedEvenWhileTheSettingsStoreIsClosed)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), RouteListOneSharedRoute());
    s.block->SelectRoute("共享一", true);
    // From here on no setting can be written. Both the settings record and the route itself must
    // still turn, so that they agree with each other for the rest of the run.
    KeyValueTable::CloseGlobal();
    s.block->ReverseRoute();
    EXPECT_TRUE(CurrentSettings().RouteReverse);
    EXPECT_TRUE(SharedRoutes().FindRoute("共享一")->reversed);
}

TEST(RouteListNamingTest, NewNamesAreJudgedByBlanksAndByTheNamesOfBothStores)
{
    struct Case {
        const wchar_t* text;
        bool accepted;
        const wchar_t* placeholder;
    };
    // The cases share one screen and their order counts: an accepted name is in the store for the
    // cases after it. The last name is refused only because the same one was accepted two cases
    // earlier. Spaces alone count as blank, but a tab does not, and a leading space is kept as
    // part of the name.
    const Case cases[] = {
        {L"", false, L"请输入航线名..."},
        {L"   ", false, L"请输入航线名..."},
        {L" 前导", true, L"请输入航线名..."},
        {L"\t", true, L"请输入航线名..."},
        {L"共享一", false, L"航线名已存在..."},
        {L"甲线", false, L"航线名已存在..."},
        // Names that differ only outside GBK are different names; the same one again is refused.
        {L"航线\U0001F600", true, L"请输入航线名..."},
        {L"航线\U0001F601", true, L"请输入航线名..."},
        {L"航线\U0001F600", false, L"航线名已存在..."},
    };
    RouteListScreen s(RouteListTwoOwnRoutes(), RouteListOneSharedRoute());
    UI::InputForm form;
    for (const Case& c : cases) {
        // Reset for each case, so that a placeholder left by the previous one can't pass for the
        // right answer. An accepted name sets the ordinary prompt as well.
        form.Placeholder = L"old";
        EXPECT_EQ(s.block->ConfirmNewRoute(&form, c.text), c.accepted) << WideToUtf8(c.text);
        EXPECT_EQ(form.Placeholder, c.placeholder) << WideToUtf8(c.text);
    }
    // Two routes from the start and four accepted names make six in the own file.
    EXPECT_EQ(RouteListNamesInFile(s.localPath), RouteListSorted({"甲线", "乙线", " 前导", "\t", "航线😀", "航线😁"}));
    // Nine rows are the own header, six own routes, the shared header and one shared route.
    EXPECT_EQ(s.Rows().size(), 9u);
}

TEST(RouteListNamingTest, ANewRouteStartsAFreshEditThatAppendsWaypoints)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), {});
    ChartEditState& edit = CurrentChartEditState();
    // Leftovers of an earlier edit. If the two points stayed, the first tap would append at index
    // 2 instead of 0, and the new route would begin with somebody else's waypoints.
    edit.points = {DoublePoint{1, 2}, DoublePoint{3, 4}};
    edit.selected = {5};
    edit.json = nlohmann::json::array({{{"maxv", 3}}});
    s.block->AddRoute();
    // Called directly in place of the form's OK button, with no form to write a placeholder into;
    // the name is accepted all the same.
    ASSERT_TRUE(s.block->ConfirmNewRoute(nullptr, L"新线"));
    EXPECT_EQ(edit.objectKind, 1);
    EXPECT_TRUE(edit.editing);
    EXPECT_EQ(edit.objectName, "新线");
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
    EXPECT_EQ(edit.geometry, EditGeometry::Line);
    EXPECT_TRUE(edit.points.empty());
    EXPECT_TRUE(edit.selected.empty());
    EXPECT_TRUE(edit.json.is_null());
    // The first tap on the chart appends at 0.
    int32_t index = -1;
    EXPECT_TRUE(edit.AddPoint(DoublePoint{7, 8}, index));
    EXPECT_EQ(index, 0);
    // Naming a route only opens it for editing; it does not become the current route.
    EXPECT_EQ(LocalRoutes().ActiveRouteName(), "");
}

TEST(RouteListDeleteTest, DeletingTheCurrentOwnRouteClearsTheStoredNameAndLocation)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), {});
    s.block->SelectRoute("甲线", false);
    // This only asks. The deletion itself is in DeleteConfirmed, which takes the name, so closing
    // the form leaves the file with both routes.
    s.block->DeleteRoute();
    EXPECT_EQ(s.NoticeShown(), L"删除操作");
    ASSERT_TRUE(s.host->root.CloseTopForm());  // cancelled: nothing deleted
    EXPECT_EQ(RouteListNamesInFile(s.localPath).size(), 2u);
    s.block->DeleteConfirmed("甲线");
    EXPECT_EQ(RouteListNamesInFile(s.localPath), std::vector<std::string>{"乙线"});
    // The deleted route was the current one, so its stored choice must go too; otherwise the next
    // start would try to restore a route that no longer exists.
    EXPECT_EQ(s.Stored("RouteName"), "");
    EXPECT_EQ(s.Stored("RouteLocation"), "0");
    EXPECT_EQ(s.Stored("RouteReverse"), "0");
    EXPECT_FALSE(CurrentSettings().RouteLocation);
    EXPECT_EQ(s.Rows(), (RouteListRows{"#我的航线", "own:乙线"}));
    EXPECT_EQ(s.TakeToast(), L"");
}

// All four cases end in the same toast and change nothing. The form appears in addition only when
// a shared route is current, because these two actions work on own routes alone.
TEST(RouteListDeleteTest, DeleteAndEditExplainSharedRoutesOnlyWhenOneIsCurrent)
{
    struct Case {
        const char* what;
        bool chooseShared;
        void (BkNewRoute::*action)();
        const wchar_t* notice;
    };
    const Case cases[] = {
        {"delete, nothing chosen", false, &BkNewRoute::DeleteRoute, L""},
        {"delete, shared chosen", true, &BkNewRoute::DeleteRoute, L"删除航线"},
        {"edit, nothing chosen", false, &BkNewRoute::EditRoute, L""},
        {"edit, shared chosen", true, &BkNewRoute::EditRoute, L"编辑航线"},
    };
    for (const Case& c : cases) {
        RouteListScreen s(RouteListTwoOwnRoutes(), RouteListOneSharedRoute());
        if (c.chooseShared) {
            s.block->SelectRoute("共享一", true);
            // Clears whatever the choice may have shown, so that the toast read below can only
            // come from the action.
            s.TakeToast();
        }
        (s.block->*c.action)();
        EXPECT_EQ(s.NoticeShown(), c.notice) << c.what;
        EXPECT_EQ(s.TakeToast(), L"请选择航线") << c.what;
        EXPECT_EQ(RouteListNamesInFile(s.sharedPath).size(), 1u) << c.what;
        EXPECT_FALSE(CurrentChartEditState().editing) << c.what;
    }
}

TEST(RouteListEditTest, EditSetsUpTheRouteAndLeavesAnOpenCoordinateEditorAlone)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), {});
    s.block->SelectRoute("乙线", false);
    ChartEditState& edit = CurrentChartEditState();
    // Recognisable values standing for an edit in progress. The refused EditRoute has to leave
    // them all as they are, including the object kind 0 set by the screen.
    edit.points = {DoublePoint{1, 2}};
    edit.editing = true;
    edit.objectId = 42;
    auto* coordinates = new RouteTestBlock(BkNewRoute::kCoordinateEditorKind);
    s.shelf->Model().AddBlock(coordinates);
    s.shelf->ReloadData();
    s.block->EditRoute();
    EXPECT_EQ(s.NoticeShown(), L"已有可编辑项");
    EXPECT_EQ(edit.points.size(), 1u);
    EXPECT_EQ(edit.objectId, 42);
    EXPECT_EQ(edit.objectKind, 0);

    // 12 is the route list and 14 the coordinate editor; the refusal leaves both in place.
    EXPECT_EQ(s.ShelfKinds(), (std::vector<int>{12, 14}));

    // Without it the route is set up for editing, and without a waypoint editor the route list stays.
    ASSERT_TRUE(s.host->root.CloseTopForm());
    // RemoveBlock only takes the block off the shelf and does not delete it, so the test has to do
    // that itself.
    ASSERT_TRUE(s.shelf->Model().RemoveBlock(coordinates));
    delete coordinates;
    s.shelf->ReloadData();
    s.block->EditRoute();
    EXPECT_EQ(edit.objectKind, 1);
    EXPECT_TRUE(edit.editing);
    EXPECT_EQ(edit.objectName, "乙线");
    EXPECT_EQ(edit.objectId, 0);
    // An existing route opens idle, unlike a new one, which starts by adding points.
    EXPECT_EQ(edit.mode, EditMode::Idle);
    EXPECT_EQ(edit.geometry, EditGeometry::Line);
    EXPECT_EQ(edit.points.size(), 3u);
    // One JSON entry for each waypoint, in the same order. RouteRow numbers the names from 1, so
    // entry 2 is "WP3".
    EXPECT_EQ(edit.json.size(), 3u);
    EXPECT_EQ(edit.json[2]["tgname"], "WP3");
    EXPECT_EQ(s.ShelfKinds(), std::vector<int>{12});
}

// A waypoint editor maker that notes the editors it made and reloaded.
struct RouteListEditorSeamLog {
    // Both functions capture this log, so it has to be alive whenever one of them is called. The
    // screen's destructor takes them out again before it tears down the shelf.
    RouteListEditorSeamLog()
    {
        BkNewRoute::WaypointEditor().make = [this]() -> uiBlock* {
            made.push_back(new RouteTestBlock(BkNewRoute::kWaypointEditorKind));
            return made.back();
        };
        BkNewRoute::WaypointEditor().reload = [this](uiBlock* editor) { reloaded.push_back(editor); };
    }
    // The log only remembers the blocks and never deletes them.
    std::vector<uiBlock*> made;
    std::vector<uiBlock*> reloaded;
};

// The shelf goes from 7, 12 or from 7, 12, 13 to 7, 13 in every case: the editor takes the list's
// place, and one that is already open is reused rather than joined by a second.
TEST(RouteListEditTest, AddAndEditPutExactlyOneWaypointEditorWhereTheListStood)
{
    struct Case {
        const char* what;
        bool editorOpen;
        bool add;
    };
    const Case cases[] = {
        {"add", false, true},
        {"edit", false, false},
        {"add with an editor open", true, true},
        {"edit with an editor open", true, false},
    };
    for (const Case& c : cases) {
        RouteListScreen s(RouteListTwoOwnRoutes(), {});
        s.block->SelectRoute("甲线", false);
        // Another block before the list, and maybe an editor after it.
        auto* before = new RouteTestBlock(7);
        // With a block in front, the list stands at index 1, so an editor wrongly put at the start
        // of the shelf would be noticed.
        s.shelf->Model().InsertBlock(0, before);
        RouteTestBlock* open = nullptr;
        if (c.editorOpen) {
            open = new RouteTestBlock(BkNewRoute::kWaypointEditorKind);
            s.shelf->Model().AddBlock(open);
        }
        s.shelf->ReloadData();
        RouteListEditorSeamLog seam;
        if (c.add) {
            s.block->AddRoute();
            ASSERT_NE(s.host->root.FindView(UI::InputForm::kFormId), nullptr) << c.what;
            ASSERT_TRUE(s.block->ConfirmNewRoute(nullptr, L"新线")) << c.what;
        } else {
            s.block->EditRoute();
        }
        EXPECT_EQ(s.ShelfKinds(), (std::vector<int>{7, 13})) << c.what;
        uiBlock* editor = s.shelf->Model().blocks[1];
        // An open editor is kept, so the maker must not run. The reload below is expected exactly
        // once either way, since a reused editor would otherwise still show the earlier object.
        EXPECT_EQ(seam.made.size(), c.editorOpen ? 0u : 1u) << c.what;
        if (c.editorOpen) {
            EXPECT_EQ(editor, open) << c.what;
        }
        EXPECT_EQ(seam.reloaded, std::vector<uiBlock*>{editor}) << c.what;
        EXPECT_EQ(CurrentChartEditState().objectName, c.add ? "新线" : "甲线") << c.what;
        if (c.add) {
            // ConfirmNewRoute was called without the form, so the one AddRoute opened is still up.
            s.host->root.CloseTopForm();
        }
    }
}

TEST(RouteListCloseTest, CloseRunsTheOpenersCallbackAndTakesTheBlockOut)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), {});
    s.block->Close();
    EXPECT_EQ(s.closes, 1);
    EXPECT_TRUE(s.ShelfKinds().empty());
}

TEST(RouteListInputTest, MouseAndTypedTextDriveTheWholeList)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), RouteListOneSharedRoute());
    uiPack& content = s.block->pack;

    // "添加", a Chinese name typed into the form's field, OK.
    s.Click(content.FindView(BkNewRoute::kAddId));
    auto* form = dynamic_cast<UI::InputForm*>(s.host->root.FindView(UI::InputForm::kFormId));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->titleRow->title, L"添加航线");
    s.Click(form->editView);
    ASSERT_TRUE(form->editView->IsEditing());
    // This name belongs to the shared store, yet it is refused for a new own route, because names
    // are compared across both.
    s.editWindow->TextInput("共享一");
    s.Click(form->pack.FindView(UI::InputForm::kOkId));
    // A name that exists keeps the form open.
    ASSERT_EQ(s.host->root.FindView(UI::InputForm::kFormId), form);
    EXPECT_EQ(form->Placeholder, L"航线名已存在...");
    // The refused text is cleared, so what is typed next stands alone and is not added to it.
    EXPECT_EQ(form->editView->text, L"");
    s.Click(form->editView);
    s.editWindow->TextInput("长江口航线");
    s.Click(form->pack.FindView(UI::InputForm::kOkId));
    EXPECT_EQ(s.host->root.FindView(UI::InputForm::kFormId), nullptr);
    EXPECT_EQ(RouteListNamesInFile(s.localPath), RouteListSorted({"甲线", "乙线", "长江口航线"}));

    // A tap on a row chooses it.
    s.block->list->ReloadData();
    s.host->root.Layout();
    s.Click(&s.block->list->VisiblePack(2)->rootGroup);
    EXPECT_EQ(LocalRoutes().ActiveRouteName(), "乙线");
    EXPECT_EQ(s.Stored("RouteName"), "乙线");

    // "删除" and its confirmation.
    s.Click(content.FindView(BkNewRoute::kDeleteId));
    auto* confirm = dynamic_cast<UI::ConfirmForm*>(s.host->root.FindView(UI::ConfirmForm::kFormId));
    ASSERT_NE(confirm, nullptr);
    s.Click(confirm->pack.FindView(UI::ConfirmForm::kOkId));
    EXPECT_EQ(RouteListNamesInFile(s.localPath), RouteListSorted({"甲线", "长江口航线"}));
    EXPECT_EQ(s.Stored("RouteName"), "");

    // The close button.
    s.Click(content.FindView(UI::FormTitle::kCloseButtonId));
    EXPECT_EQ(s.closes, 1);
    EXPECT_TRUE(s.ShelfKinds().empty());
}

// Accepting the name takes the list off the shelf while the form's OK click, which leads back into
// that list, is still being handled. The swap therefore has to wait for the handler to return; it
// is complete once Click has run its timer steps.
TEST(RouteListInputTest, AddingFromTheFormReplacesTheListOnceItsHandlerHasReturned)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), {});
    RouteListEditorSeamLog seam;
    s.Click(s.block->pack.FindView(BkNewRoute::kAddId));
    auto* form = dynamic_cast<UI::InputForm*>(s.host->root.FindView(UI::InputForm::kFormId));
    ASSERT_NE(form, nullptr);
    s.Click(form->editView);
    s.editWindow->TextInput("新线");
    s.Click(form->pack.FindView(UI::InputForm::kOkId));
    EXPECT_EQ(s.ShelfKinds(), std::vector<int>{13});
    EXPECT_EQ(s.host->root.FindView(UI::InputForm::kFormId), nullptr);
    // A list opened again below the editor closes by its own close button.
    s.Open();
    EXPECT_EQ(s.ShelfKinds(), (std::vector<int>{13, 12}));
    s.Click(s.block->pack.FindView(UI::FormTitle::kCloseButtonId));
    EXPECT_EQ(s.ShelfKinds(), std::vector<int>{13});
    // Both lists had the counting callback, so 1 shows that being replaced by the editor does not
    // count as closing; only the close button ran it.
    EXPECT_EQ(s.closes, 1);
}

TEST(RouteListHooksTest, TheToolBarsMakerGivesAFilledListThatRunsTheClosedHandler)
{
    RouteListScreen s(RouteListTwoOwnRoutes(), {});
    AppCoreHooks hooks;
    // This also installs the waypoint and coordinate editor makers, which the screen's destructor
    // removes so that they don't reach other tests.
    AddRoutePanelHooks(hooks);
    ASSERT_TRUE(hooks.panels.makeRouteList);
    int closed = 0;
    uiBlock* made = hooks.panels.makeRouteList([&closed] { ++closed; });
    auto* block = dynamic_cast<BkNewRoute*>(made);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->BlockId(), 12);
    // The header and two own routes are there before the block is put on a shelf, so the caller
    // need not fill it.
    EXPECT_EQ(block->list->Model().rows.size(), 3u);
    s.shelf->Model().AddBlock(block);
    s.shelf->ReloadData();
    block->Close();
    EXPECT_EQ(closed, 1);
    // Two lists were on the shelf and one is left, so Close takes out its own block and not every
    // block of that kind.
    EXPECT_EQ(s.ShelfKinds(), std::vector<int>{12});
}

}  // namespace
}  // namespace Velkor
