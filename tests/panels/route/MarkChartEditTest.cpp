// The mark edits on the chart through the main window, with the route panels' hooks and a real user-mark store over
// a temporary "usermark.lst": a line made by the add-plot form gets its points from taps, each saved, with the
// coordinate editor following the last; a circle takes its centre from one tap and its radius from the next; a tap
// on a mark selects its row in the plot list (the topmost of overlapping marks) and a tap on water clears it; while
// a mark is edited a tap on another mark changes nothing; a dragged point is saved where it is dropped; a failed
// save puts the points back and says "保存失败"; a tap after "插入" inserts before the selected point; a point mark
// takes one point; a point pressed and let go without a move opens the editor at it.
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/MainWindow.h"
#include "app/PlatformInput.h"
#include "app/SettingsRecord.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "panels/main/MainViewIds.h"
#include "panels/route/AddObjectForm.h"
#include "panels/route/BkCoor.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/BkObjectList.h"
#include "panels/route/CoordinateEntry.h"
#include "panels/route/RoutePanelServices.h"
#include "render/ChartView.h"
#include "tests/app/AppTestSupport.h"
#include "tests/panels/route/PlotListFixture.h"
#include "ui/CoordList.h"
#include "ui/uiEditView.h"
#include "ui/uiGroupList.h"
#include "ui/uiOptionList.h"
#include "ui/uiShelf.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

constexpr int kMarkWidth = 800;
constexpr int kMarkHeight = 600;
constexpr float kMarkShelfMm = 60.0f;

// Input goes in as platform events at window pixels, on a fake clock. Results are read from three
// places: the shared edit state, the shelf's blocks, and the mark file as a second store reads it.
struct MarkChartEditTest : ::testing::Test {
    static void SetUpTestSuite() { PlotListTesting::LoadPresetStyles(); }
    static void TearDownTestSuite() { PlotListTesting::FreePresetStyles(); }

    MarkChartEditTest() : scoped(clock), window(&port, &core, &store)
    {
        // The palette, settings, edit state, published selection and installed mark store are
        // shared by the whole process, so they are set afresh before the window exists; otherwise
        // a test would start with what the one before it left.
        clock.SetCalendarSeconds(1765500000);
        SetDisplayModePalette(0);
        CurrentSettings() = SettingsRecord{};
        CurrentChartEditState() = ChartEditState{};
        InstallChartEditState();
        PublishSelectedMarkIds({});
        InstallUserMarkStore(&marks);
        EXPECT_TRUE(marks.OpenFile(true));
        EXPECT_TRUE(marks.Reload());

        MainChartView().EnableViewRendering(false);
        {
            std::lock_guard<std::mutex> lock(ViewMutex());
            MainChartView().transform = ViewTransform{};
        }
        SetMainViewSize(kMarkWidth, kMarkHeight);
        SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
        SetMainViewDisplayScale(200000.0);
        // The tests give positions in window pixels and convert them through this view's
        // transform, so the expected values follow the view and no geographic position is written
        // into a test.
        DoublePoint centre;
        DefaultProjection().Forward(122.03, 30.05, centre.x, centre.y);
        CenterViewOn(MainChartView(), centre.x, centre.y);

        // The hooks are filled and installed before the window is created. The fixture keeps its
        // own copy, from which OpenPlotList takes the plot list's factory.
        AddRoutePanelHooks(hooks);
        SetAppCoreHooks(hooks);
        window.Create();
        window.Size(kMarkWidth, kMarkHeight);
        shelf = new UI::TransShelf;
        shelf->id = MainViewId::kToolShelf;
        shelf->SetX(uiDimension::RelativeOffset(1, uiAnchor::OfId(1, kRootGroupId), uiLength{}));
        shelf->SetWidth(uiDimension::Fixed(uiLength::Mm(kMarkShelfMm)));
        shelf->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        shelf->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
        window.Root().AddToRoot(shelf);
        window.Root().Layout();
    }
    ~MarkChartEditTest() override
    {
        // The window goes first, while the hooks and the mark store it works with are still
        // installed.
        window.Destroy();
        SetAppCoreHooks(AppCoreHooks{});
        UI::BkObjectList::CoordinateEditor() = {};
        UI::BkNewRoute::WaypointEditor() = {};
        // The installed store is a pointer to the member marks, which is destroyed right after
        // this body, so it must be taken out here.
        InstallUserMarkStore(nullptr);
        CurrentChartEditState() = ChartEditState{};
        PublishSelectedMarkIds({});
    }

    // The plot list as the tool bar's "标绘" puts it into the shelf.
    UI::BkObjectList* OpenPlotList()
    {
        // The callback handed to the factory does nothing. The block goes into the shelf's model
        // first, then the shelf reloads and the root lays out, so that taps and look-ups find it
        // in place.
        auto* list = dynamic_cast<UI::BkObjectList*>(hooks.panels.makePlotList([] {}));
        EXPECT_NE(list, nullptr);
        shelf->Model().AddBlock(list);
        shelf->ReloadData();
        window.Root().Layout();
        return list;
    }

    // "添加" on the plot list, then the add-plot form filled in (name, geometry 0 point .. 3 circle, the first
    // style) and confirmed: the new mark's id.
    int32_t AddPlot(UI::BkObjectList* list, const std::wstring& name, int geometry)
    {
        // Drives the form's own handlers in the order a user would: the geometry, then its style
        // list, then a pick from that list. Confirming closes the form and leaves the new mark
        // being edited, which is why its id can be read from the edit state. Without a form the
        // result is -1, which fails the callers' check for a positive id.
        list->OnAddTap();
        auto* form = dynamic_cast<UI::AddObjectForm*>(window.Root().FindView(UI::AddObjectForm::kFormId));
        EXPECT_NE(form, nullptr);
        if (form == nullptr) {
            return -1;
        }
        form->nameField->SetText(name);
        form->geometries->SetSelected(geometry);
        form->ShowStyleList(geometry);
        form->OnStylePicked(geometry, 0);
        EXPECT_NE(form->ChosenStyle, nullptr);
        form->OnConfirm();
        EXPECT_EQ(window.Root().FindView(UI::AddObjectForm::kFormId), nullptr);
        return CurrentChartEditState().objectId;
    }

    // A mark stored directly at the window points.
    int32_t StoreMark(int32_t prim, const std::vector<std::pair<float, float>>& at, double radius = 0.0)
    {
        UserMark mark;
        mark.prim = prim;
        // The count of marks already stored goes into the name, so that marks added one after
        // another are named 标0, 标1 and so on.
        mark.markName = "标" + std::to_string(marks.Marks().size());
        mark.markType = 0;
        mark.rad = radius;
        for (const auto& [x, y] : at) {
            const auto cm = WorldCentimetres(ScreenToWorld(x, y));
            mark.points.push_back(IntPoint{cm.first, cm.second});
        }
        const int32_t id = marks.AddMark(mark, "style");
        EXPECT_GT(id, 0);
        return id;
    }

    void Deliver(PlatformEventKind kind, float x, float y)
    {
        PlatformEvent event;
        event.kind = kind;
        event.button = PlatformMouseButton::Left;
        event.x = x;
        event.y = y;
        DeliverToWindow(window, event);
    }
    void Wait(int milliseconds)
    {
        // Time moves in steps of 10 ms with a timer call after each, so Wait(600) gives the window
        // 60 timer calls and not one late one. A time that is no multiple of 10 is rounded up: 25
        // becomes 30.
        for (int t = 0; t < milliseconds; t += 10) {
            clock.AdvanceMilliseconds(10);
            window.Timer();
        }
    }
    void Tap(float x, float y)
    {
        Deliver(PlatformEventKind::MouseMove, x, y);
        Deliver(PlatformEventKind::MouseDown, x, y);
        Deliver(PlatformEventKind::MouseUp, x, y);
        // The wait lets timed work finish before the test looks, and keeps two taps in a row 600
        // ms apart.
        Wait(600);
    }
    void Drag(float x0, float y0, float x1, float y1)
    {
        Deliver(PlatformEventKind::MouseMove, x0, y0);
        Deliver(PlatformEventKind::MouseDown, x0, y0);
        Wait(20);
        // Four even moves: from (200, 100) to (240, 160) they go to (210, 115), (220, 130), (230,
        // 145) and (240, 160). The release then comes at the last move's position, so it adds no
        // movement of its own.
        for (int step = 1; step <= 4; ++step) {
            Deliver(PlatformEventKind::MouseMove, x0 + (x1 - x0) * static_cast<float>(step) / 4,
                    y0 + (y1 - y0) * static_cast<float>(step) / 4);
            Wait(20);
        }
        Deliver(PlatformEventKind::MouseUp, x1, y1);
        Wait(600);
    }

    static DoublePoint ScreenToWorld(float x, float y)
    {
        DoublePoint point;
        // The lock is not recursive: a caller that already holds ViewMutex would deadlock here.
        std::lock_guard<std::mutex> lock(ViewMutex());
        MainChartView().transform.ScreenToWorld(x, y, point.x, point.y);
        return point;
    }
    static IntPoint CmAt(float x, float y)
    {
        // The same conversion as in StoreMark, so a stored point can be compared for equality, in
        // whole centimetres, with no tolerance.
        const auto cm = WorldCentimetres(ScreenToWorld(x, y));
        return IntPoint{cm.first, cm.second};
    }

    // The mark as a fresh store reads the file.
    UserMark Stored(int32_t id) const
    {
        // A second store on the same path sees only what has reached the file, so a change held
        // just in the fixture's store does not pass for a save. An unknown id or a failed reload
        // gives a default mark and no failure of its own.
        UserMarkListStore fresh([p = path] { return p; });
        UserMark found;
        if (fresh.Reload()) {
            for (const UserMark* mark : fresh.Marks()) {
                if (mark->id == id) {
                    found = *mark;
                }
            }
        }
        return found;
    }

    // Looked up anew at each call, because the plot list and the editor take each other's place in
    // the shelf. Null means that the editor is not there now.
    UI::BkCoor* Editor()
    {
        const int at = shelf->Model().IndexOfBlock(UI::BkCoor::kKind);
        return at < 0 ? nullptr : dynamic_cast<UI::BkCoor*>(shelf->Model().blocks[static_cast<size_t>(at)]);
    }
    UI::BkObjectList* PlotList()
    {
        const int at = shelf->Model().IndexOfBlock(UI::BkObjectList::kKind);
        return at < 0 ? nullptr : dynamic_cast<UI::BkObjectList*>(shelf->Model().blocks[static_cast<size_t>(at)]);
    }

    std::wstring TakeToast()
    {
        // The first timer call brings the toast up to date before its text is read. Hiding it and
        // running the timer again keeps the next call from reading the same text. No toast, or one
        // that is gone, gives an empty string.
        window.Root().OnTimer();
        auto* toast = dynamic_cast<uiToast*>(window.Root().FindView(0x30000));
        std::wstring text = toast != nullptr && !toast->IsGone() ? toast->style.text : std::wstring();
        HideToast(&window.Root());
        window.Root().OnTimer();
        return text;
    }

    // The order of the members matters. The clock comes before its scope, the directory before the
    // path made in it, and the port, core and table before the window that is given their
    // addresses; destruction runs the other way round.
    FakeClock clock;
    ScopedClock scoped;
    TestSupport::TempDir temp;
    std::string path = temp.MakeDir("userdb") + "/usermark.lst";
    UserMarkListStore marks{[this] { return path; }};
    KeyValueTable store;
    TestSupport::FakeWindowPort port;
    TestSupport::FakeShellCore core;
    TestSupport::FakeTraffic traffic;
    TestSupport::MessageRecorder messages;
    AppCoreHooks hooks;
    MainWindow window;
    uiShelf* shelf = nullptr;
};

TEST_F(MarkChartEditTest, ALineFromTheAddPlotFormGetsThreeSavedPointsFromThreeTapsAndTheEditorFollowsTheLast)
{
    UI::BkObjectList* list = OpenPlotList();
    const int32_t id = AddPlot(list, L"北航道", 1);
    ASSERT_GT(id, 0);
    // Confirming the form has already stored the line, still without points; the taps below add
    // them one at a time.
    EXPECT_TRUE(Stored(id).points.empty());
    const float taps[3][2] = {{100, 100}, {200, 300}, {350, 150}};
    for (size_t i = 0; i < 3; ++i) {
        Tap(taps[i][0], taps[i][1]);
        // Each tap is saved at once.
        const UserMark stored = Stored(id);
        ASSERT_EQ(stored.points.size(), i + 1);
        EXPECT_EQ(stored.points[i], CmAt(taps[i][0], taps[i][1]));
        EXPECT_EQ(CurrentChartEditState().selected, std::set<int>{static_cast<int>(i)});
    }
    // The editor stands in the plot list's place.
    EXPECT_EQ(shelf->Model().blocks.size(), 1u);
    UI::BkCoor* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->PointList->Model().Count(), 3u);
    const ChartEditState& edit = CurrentChartEditState();
    // A line has no fixed number of points, so the mode stays AddingPoints after the third tap,
    // where a point mark or a finished circle goes back to Idle.
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
    EXPECT_EQ(edit.activeIndex, 2);
    std::wstring latitude;
    std::wstring longitude;
    // The expected texts come from the third point in the edit state, so the fields must show the
    // last tap and not the first.
    PositionTexts(edit.points[2], latitude, longitude);
    EXPECT_EQ(editor->LatField->text, latitude);
    EXPECT_EQ(editor->LonField->text, longitude);
    EXPECT_TRUE(TakeToast().empty());
}

TEST_F(MarkChartEditTest, ACircleTakesItsCentreFromOneTapAndItsRadiusInMetresFromTheNext)
{
    UI::BkObjectList* list = OpenPlotList();
    const int32_t id = AddPlot(list, L"锚区", 3);
    ASSERT_GT(id, 0);
    Tap(200, 200);
    UserMark stored = Stored(id);
    ASSERT_EQ(stored.points.size(), 1u);
    EXPECT_EQ(stored.points[0], CmAt(200, 200));
    // After the first tap the circle is stored with its centre alone, and the radius is still
    // zero.
    EXPECT_DOUBLE_EQ(stored.rad, 0.0);

    Tap(260, 280);
    const DoublePoint centre = ScreenToWorld(200, 200);
    const DoublePoint rim = ScreenToWorld(260, 280);
    // The second tap lies 60 pixels right of the centre and 80 below it, so the radius is 100
    // pixels on the screen, taken here in world metres. The file holds centimetres, hence the
    // factor of 100 below.
    const double metres = std::hypot(rim.x - centre.x, rim.y - centre.y);
    stored = Stored(id);
    ASSERT_EQ(stored.points.size(), 1u);
    EXPECT_EQ(stored.points[0], CmAt(200, 200));
    // Within a centimetre.
    EXPECT_NEAR(stored.rad, metres * 100.0, 1.0);
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.points.size(), 1u);
    EXPECT_EQ(edit.mode, EditMode::Idle);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->PointList->Model().Count(), 1u);

    // The circle has its centre and radius: a further tap adds nothing to it.
    Tap(300, 100);
    EXPECT_EQ(Stored(id).points.size(), 1u);
    EXPECT_NEAR(Stored(id).rad, metres * 100.0, 1.0);
}

TEST_F(MarkChartEditTest, ATapOnAMarkSelectsTheTopmostRowAndATapOnWaterClearsIt)
{
    // A horizontal and a vertical line that cross at (250, 250), and a point mark well away from
    // both. The vertical one is stored later.
    const int32_t lower = StoreMark(2, {{150, 250}, {350, 250}});
    const int32_t upper = StoreMark(2, {{250, 150}, {250, 350}});
    const int32_t apart = StoreMark(1, {{100, 450}});
    ASSERT_TRUE(marks.Reload());
    UI::BkObjectList* list = OpenPlotList();
    // Both lines pass through the crossing: the later one is on top.
    Tap(250, 250);
    EXPECT_EQ(list->Selection(), std::set<int32_t>{upper});
    EXPECT_EQ(CopySelectedMarks().ids, std::vector<int32_t>{upper});
    // Within 1.5 mm (7 pixels) of the point mark.
    Tap(105, 453);
    // The tap was 5 pixels to the right and 3 down from the mark, about 5.8 pixels away and so
    // inside the 7.
    EXPECT_EQ(list->Selection(), std::set<int32_t>{apart});
    // Two pixels below the horizontal line but 50 from the vertical one, so the lower mark can
    // still be picked away from the crossing.
    Tap(300, 252);
    EXPECT_EQ(list->Selection(), std::set<int32_t>{lower});
    Tap(400, 500);
    EXPECT_TRUE(list->Selection().empty());
    EXPECT_TRUE(CopySelectedMarks().ids.empty());
    EXPECT_FALSE(CurrentChartEditState().editing);
}

TEST_F(MarkChartEditTest, WhileAMarkIsEditedATapOnAnotherMarkChangesNothing)
{
    const int32_t edited = StoreMark(2, {{100, 100}, {200, 100}});
    const int32_t other = StoreMark(1, {{300, 300}});
    ASSERT_TRUE(marks.Reload());
    UI::BkObjectList* list = OpenPlotList();
    Tap(150, 100);
    ASSERT_EQ(list->Selection(), std::set<int32_t>{edited});
    // The editor takes the plot list's place in the shelf here, so the test goes on with the
    // editor and no longer uses the list.
    list->OnEditTap();
    UI::BkCoor* editor = Editor();
    ASSERT_NE(editor, nullptr);
    const ChartEditState& edit = CurrentChartEditState();
    ASSERT_TRUE(edit.editing);
    ASSERT_EQ(edit.mode, EditMode::Idle);
    // A copy, since edit refers to the live state and would change along with it.
    const std::vector<DoublePoint> before = edit.points;
    // Exactly on the other mark, a tap that would select it if no mark were being edited.
    Tap(300, 300);
    EXPECT_EQ(edit.objectId, edited);
    ASSERT_EQ(edit.points.size(), before.size());
    EXPECT_EQ(edit.points[0].x, before[0].x);
    EXPECT_EQ(Stored(edited).points.size(), 2u);
    EXPECT_EQ(Stored(other).points.size(), 1u);
    // The same block as before: the tap has neither closed the editor nor put a new one in its
    // place.
    EXPECT_EQ(Editor(), editor);
}

TEST_F(MarkChartEditTest, ADraggedPointIsSavedWhereItIsReleasedAndACircleKeepsItsRadius)
{
    const int32_t line = StoreMark(2, {{100, 100}, {200, 100}, {300, 200}});
    const int32_t circle = StoreMark(4, {{400, 400}}, 250000.0);
    ASSERT_TRUE(marks.Reload());
    UI::BkObjectList* list = OpenPlotList();
    // Halfway along the first segment, 50 pixels from either end, so the tap hits the line and
    // none of its points.
    Tap(150, 100);
    ASSERT_EQ(list->Selection(), std::set<int32_t>{line});
    list->OnEditTap();
    // Starts exactly on the second point. The checks below want that point at the release position
    // and the first one where it was.
    Drag(200, 100, 240, 160);
    UserMark stored = Stored(line);
    ASSERT_EQ(stored.points.size(), 3u);
    EXPECT_EQ(stored.points[1], CmAt(240, 160));
    EXPECT_EQ(stored.points[0], CmAt(100, 100));
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.selected, std::set<int>{1});
    EXPECT_EQ(edit.activeIndex, 1);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_FALSE(Editor()->LatField->text.empty());

    // The circle: its centre moved, its radius kept.
    Editor()->Close();
    ASSERT_NE(PlotList(), nullptr);
    // Closing the editor has brought the plot list back; the circle is selected by its id, with no
    // tap on the chart.
    UI::SelectPlotListMark(window.Root(), circle);
    PlotList()->OnEditTap();
    ASSERT_EQ(CurrentChartEditState().objectId, circle);
    Drag(400, 400, 380, 430);
    stored = Stored(circle);
    ASSERT_EQ(stored.points.size(), 1u);
    EXPECT_EQ(stored.points[0], CmAt(380, 430));
    // 250000 centimetres, or 2.5 km, must come back from the file unchanged, since moving the
    // centre has no bearing on the radius.
    EXPECT_DOUBLE_EQ(stored.rad, 250000.0);
}

TEST_F(MarkChartEditTest, AFailedSavePutsThePointsBackAndSaysSo)
{
    UI::BkObjectList* list = OpenPlotList();
    const int32_t id = AddPlot(list, L"南航道", 1);
    ASSERT_GT(id, 0);
    Tap(100, 100);
    ASSERT_EQ(CurrentChartEditState().points.size(), 1u);
    // The store loses the mark.
    ASSERT_TRUE(marks.DeleteMarks({id}));
    // The edit state still holds the mark that the store has just lost, so this tap's save fails.
    // The point it added must be taken out again, leaving the one from the first tap.
    Tap(200, 200);
    EXPECT_EQ(TakeToast(), L"保存失败");
    EXPECT_EQ(CurrentChartEditState().points.size(), 1u);
}

TEST_F(MarkChartEditTest, ATapAfterInsertPutsAPointBeforeTheSelectedOneAndEndsTheInserting)
{
    const int32_t line = StoreMark(2, {{100, 100}, {200, 100}, {300, 200}});
    ASSERT_TRUE(marks.Reload());
    UI::BkObjectList* list = OpenPlotList();
    Tap(150, 100);
    ASSERT_EQ(list->Selection(), std::set<int32_t>{line});
    list->OnEditTap();
    UI::BkCoor* editor = Editor();
    ASSERT_NE(editor, nullptr);
    // The selection gives the place for the insertion, so it is set before ArmInsert. With index 1
    // selected the new point becomes number 1, and the old points 1 and 2 move up to 2 and 3.
    CurrentChartEditState().selected = {1};
    editor->ArmInsert();
    ASSERT_EQ(CurrentChartEditState().mode, EditMode::Inserting);
    Tap(150, 300);
    const UserMark stored = Stored(line);
    ASSERT_EQ(stored.points.size(), 4u);
    EXPECT_EQ(stored.points[0], CmAt(100, 100));
    EXPECT_EQ(stored.points[1], CmAt(150, 300));
    EXPECT_EQ(stored.points[2], CmAt(200, 100));
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.mode, EditMode::Idle);
    // Still index 1, but that is now the new point; the one selected before has moved to index 2.
    EXPECT_EQ(edit.selected, std::set<int>{1});
    EXPECT_EQ(Editor(), editor);
    EXPECT_EQ(editor->PointList->Model().Count(), 4u);
}

TEST_F(MarkChartEditTest, APointMarkTakesOneTapAndTheNextAddsNothing)
{
    UI::BkObjectList* list = OpenPlotList();
    const int32_t id = AddPlot(list, L"锚位", 0);
    ASSERT_GT(id, 0);
    Tap(300, 300);
    // The first tap has completed the mark, so this one on open water neither adds a point nor
    // moves the first.
    Tap(400, 200);
    const UserMark stored = Stored(id);
    ASSERT_EQ(stored.points.size(), 1u);
    EXPECT_EQ(stored.points[0], CmAt(300, 300));
    EXPECT_EQ(CurrentChartEditState().points.size(), 1u);
    EXPECT_EQ(CurrentChartEditState().mode, EditMode::Idle);
}

TEST_F(MarkChartEditTest, APressAndReleaseOnAPointOfTheEditedMarkOpensTheEditorAtIt)
{
    const int32_t line = StoreMark(2, {{100, 100}, {200, 100}, {300, 200}});
    ASSERT_TRUE(marks.Reload());
    UI::BkObjectList* list = OpenPlotList();
    Tap(150, 100);
    ASSERT_EQ(list->Selection(), std::set<int32_t>{line});
    list->OnEditTap();
    ASSERT_NE(Editor(), nullptr);
    // The third point lies at y 200 and the other two at y 100, so its latitude text differs from
    // theirs and the change in the field shows that the editor has gone to it.
    const std::wstring before = Editor()->LatField->text;
    // 2 pixels off the third point, within the grab's 1.5 mm, and let go where it was pressed.
    Tap(300, 202);
    EXPECT_EQ(CurrentChartEditState().selected, std::set<int>{2});
    EXPECT_EQ(CurrentChartEditState().points.size(), 3u);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_FALSE(Editor()->LatField->text.empty());
    EXPECT_NE(Editor()->LatField->text, before);
    // Nothing moved.
    EXPECT_EQ(Stored(line).points[2], CmAt(300, 200));
}

}  // namespace
}  // namespace Velkor
