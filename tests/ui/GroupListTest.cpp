// The group list of user marks: grouping under headers, numbers in the group, the drawn texts, the Ctrl and Shift
// selection, the selection kept over a reload, and hits below the last row.
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "ListTestSupport.h"
#include "base/PixelSize.h"
#include "render/CanvasRecorder.h"
#include "tests/support/NightPaint.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiGroupList.h"
#include "ui/uiKeyboardState.h"

namespace Velkor {
namespace {

using TestSupport::InputFixture;
using TestSupport::PlaceInRoot;

// A store of marks that checks, every time its marks are read, that its mutex is held (another thread cannot take
// it).
class FakeMarkStore : public UserMarkStore {
public:
    std::mutex& Mutex() override { return mutex; }
    std::vector<UserMark*>& Marks() override
    {
        std::atomic<bool> taken{false};
        std::thread([&] {
            if (mutex.try_lock()) {
                taken = true;
                mutex.unlock();
            }
        }).join();
        if (taken) {
            ++unlockedReads;
        }
        ++reads;
        return marks;
    }
    UserMark* Add(int32_t id, int32_t type, int32_t prim = 1, const std::string& name = "", double distance = 500)
    {
        auto mark = std::make_unique<UserMark>();
        mark->id = id;
        mark->markType = type;
        mark->prim = prim;
        mark->markName = name;
        mark->toDistance = distance;
        marks.push_back(mark.get());
        owned.push_back(std::move(mark));
        return marks.back();
    }
    void Remove(int32_t id)
    {
        marks.erase(std::remove_if(marks.begin(), marks.end(), [id](UserMark* mark) { return mark->id == id; }),
                    marks.end());
    }

    std::mutex mutex;
    std::vector<UserMark*> marks;
    std::vector<std::unique_ptr<UserMark>> owned;
    int reads = 0;
    int unlockedReads = 0;
};

// Installs the store for the life of the fixture; a group list 200 × 250 pixels at (20, 20).
struct GroupFixture {
    GroupFixture() { InstallUserMarkStore(&store); }
    ~GroupFixture() { InstallUserMarkStore(nullptr); }
    bool Place() { return PlaceInRoot(f.root, list, 20, 20, 200, 250); }
    void Reload()
    {
        list->Model().Reload();
        list->ReloadData();
    }
    // The ids of the rows, in order.
    std::vector<int32_t> RowIds()
    {
        std::vector<int32_t> ids;
        for (const UserMark* row : list->Model().rows) {
            ids.push_back(row->id);
        }
        return ids;
    }

    FakeMarkStore store;
    InputFixture f;
    UI::uiGroupList* list = new UI::uiGroupList;
};

TEST(GroupListTest, AnEmptyStoreGivesNoRowsNoHeadersAndNoContent)
{
    GroupFixture t;
    ASSERT_TRUE(t.Place());
    t.Reload();
    EXPECT_TRUE(t.list->Model().rows.empty());
    EXPECT_TRUE(t.list->Model().headers.empty());
    EXPECT_FLOAT_EQ(t.list->contentLength, 0);
    EXPECT_EQ(t.list->Model().ItemView(0), nullptr);

    // Without any store installed the list is empty too.
    InstallUserMarkStore(nullptr);
    t.Reload();
    EXPECT_TRUE(t.list->Model().rows.empty());
}

TEST(GroupListTest, MarksGroupByTypeInAscendingOrderUnderHeadersAndAreNumberedWithinTheirGroup)
{
    GroupFixture t;
    t.store.Add(11, 7, 2, "seven-a");
    t.store.Add(12, 0, 1, "free-a");
    t.store.Add(13, 2, 3, "two-a");
    t.store.Add(14, 0, 4, "free-b");
    t.store.Add(15, 7, 1, "seven-b");
    ASSERT_TRUE(t.Place());
    t.Reload();
    EXPECT_EQ(t.RowIds(), (std::vector<int32_t>{-1, 12, 14, -2, 13, -3, 11, 15}));
    ASSERT_EQ(t.list->Model().headers.size(), 3u);
    const std::vector<UserMark*>& rows = t.list->Model().rows;
    EXPECT_TRUE(rows[0]->groupHeader);
    EXPECT_EQ(rows[0]->markType, 0);
    EXPECT_EQ(rows[3]->markType, 2);
    EXPECT_EQ(rows[5]->markType, 7);
    EXPECT_FALSE(rows[1]->groupHeader);
    EXPECT_EQ((std::vector<int32_t>{rows[1]->numberInGroup, rows[2]->numberInGroup, rows[4]->numberInGroup,
                                    rows[6]->numberInGroup, rows[7]->numberInGroup}),
              (std::vector<int32_t>{1, 2, 1, 1, 2}));
    // The store was read under its own mutex.
    EXPECT_GT(t.store.reads, 0);
    EXPECT_EQ(t.store.unlockedReads, 0);
    // Headers are 10 mm, marks 15 mm, at the engine's pixel size.
    const float unit = 1 / PixelSizeMm();
    EXPECT_FLOAT_EQ(t.list->contentLength, unit * (3 * 10 + 5 * 15));
    EXPECT_FLOAT_EQ(t.list->itemStarts[1], unit * 10);
    EXPECT_FLOAT_EQ(t.list->itemStarts[3], unit * 40);
}

// The texts drawn by the rows, in order.
std::vector<std::wstring> DrawnTexts(uiRootPack& root)
{
    RecordingCanvas rc(400, 300);
    root.Draw(&rc.Canvas());
    std::vector<std::wstring> texts;
    for (const CanvasRecord& record : rc.Log().Records()) {
        if (record.op == CanvasOp::Text) {
            texts.push_back(record.text);
        }
    }
    return texts;
}

TEST(GroupListTest, HeadersNameTheirGroupAndMarkRowsShowNumberNameKindAndWhenTheyAreShown)
{
    SetDisplayModePalette(0);
    GroupFixture t;
    t.store.Add(21, 2, 1, "北锚地", 500);
    t.store.Add(22, 0, 3, "航道", 100);
    t.store.Add(23, 7, 4, "Buoy", 12.5);
    t.store.Add(24, 2, 9, "Z", 1e7);
    ASSERT_TRUE(PlaceInRoot(t.f.root, t.list, 0, 0, 200, 1000));
    t.Reload();
    EXPECT_EQ(DrawnTexts(t.f.root), (std::vector<std::wstring>{
                                        L"自由标绘",
                                        L"1",
                                        L"航道",
                                        L"面",
                                        L"该标绘始终显示",
                                        L"预警标绘",
                                        L"1",
                                        L"北锚地",
                                        L"点",
                                        L"距500米时明显显示",
                                        L"2",
                                        L"Z",
                                        L"距1e+07米时明显显示",
                                        L"预警标绘",
                                        L"1",
                                        L"Buoy",
                                        L"圆",
                                        L"距12.5米时明显显示",
                                    }));
}

TEST(GroupListTest, TapsSelectAndCheckRowsByCtrlAndShiftAndTellTheOwnerEveryTime)
{
    struct Tap {
        bool control;
        bool shift;
        unsigned row;
        std::vector<int32_t> checked;
        int32_t selected;
    };
    // Rows: 0 header (−1), 1 mark 31, 2 mark 32, 3 mark 33, 4 header (−2), 5 mark 34.
    const Tap taps[] = {
        {false, false, 3, {33}, 3},     // a plain tap checks only that mark
        {true, false, 3, {}, 3},        // Ctrl on it again unchecks it
        {true, false, 1, {31}, 1},      // Ctrl adds
        {true, false, 5, {31, 34}, 5},  // and adds across groups
        {true, false, 0, {31, 34}, 0},  // Ctrl on a header moves the anchor only
        {true, true, 2, {31, 34}, 0},   // Ctrl+Shift keeps a valid anchor
        {false, true, 2, {}, 0},        // Shift empties the checked set
        {false, false, 4, {}, 0},       // a plain tap on a header does nothing
        {false, false, 2, {32}, 2},     // a plain tap selects one mark
        {false, false, 9, {32}, 2},     // a row that does not exist changes nothing
    };
    GroupFixture t;
    t.store.Add(31, 0);
    t.store.Add(32, 0);
    t.store.Add(33, 0);
    t.store.Add(34, 5);
    ASSERT_TRUE(t.Place());
    t.Reload();
    std::vector<int32_t> told;
    t.list->OnItemTapped = [&told](int32_t id, UserMark* mark) {
        EXPECT_EQ(mark->id, id);
        told.push_back(id);
    };
    FixedKeyboardState keys;
    ScopedKeyboardState installed(keys);
    std::vector<int32_t> expectedTold;
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.row);
        keys.control = tap.control;
        keys.shift = tap.shift;
        t.list->Model().TapRow(tap.row);
        EXPECT_EQ(std::vector<int32_t>(t.list->Model().checked.begin(), t.list->Model().checked.end()), tap.checked);
        EXPECT_EQ(t.list->Model().selected, tap.selected);
        if (tap.row < 6) {
            expectedTold.push_back(t.RowIds()[tap.row]);
        }
    }
    EXPECT_EQ(told, expectedTold);

    // Shift with no anchor takes the tapped row as the anchor.
    t.list->Model().selected = -1;
    keys.control = false;
    keys.shift = true;
    t.list->Model().TapRow(3);
    EXPECT_EQ(t.list->Model().selected, 3);

    // A real tap on the third mark row checks it and it draws in the checked colour.
    keys.shift = false;
    const float unit = 1 / PixelSizeMm();
    const float rowY = 20 + unit * (10 + 15 * 2 + 7);
    t.f.Press(100, rowY);
    t.f.Release(100, rowY);
    EXPECT_EQ(t.list->Model().checked, (std::set<int32_t>{33}));
    EXPECT_TRUE(t.list->Model().IsChecked(3));
    EXPECT_FALSE(t.list->Model().IsChecked(2));
    EXPECT_FALSE(t.list->Model().IsChecked(99));
    RecordingCanvas rc(400, 300);
    t.f.root.Draw(&rc.Canvas());
    bool checkedFill = false;
    for (const CanvasRecord& record : rc.Log().Records()) {
        checkedFill = checkedFill || (record.op == CanvasOp::Rect && record.color == t.list->checkedColor);
    }
    EXPECT_TRUE(checkedFill);
}

// A checked row darkens with the display mode as the panel does: at night it is no more opaque than the palette's
// panel colour, its texts read on it, and by day it keeps its colour.
TEST(GroupListTest, TheCheckedRowDarkensWithTheDisplayMode)
{
    struct RestoreDay {
        ~RestoreDay() { SetDisplayModePalette(0); }
    } restore;
    GroupFixture t;
    t.store.Add(31, 0, 1, "北锚地");
    t.store.Add(32, 0, 1, "航道");
    ASSERT_TRUE(t.Place());
    t.Reload();
    t.list->Model().checked = {32};
    std::vector<CanvasRecord> paints[3];
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        SetDisplayModePalette(mode);
        RecordingCanvas rc(400, 300);
        rc.Canvas().Clear(Color(23, 30, 33, 255));
        t.f.root.Draw(&rc.Canvas());
        paints[mode] = rc.Log().Records();
        size_t checkedRows = 0;
        for (const CanvasRecord& record : paints[mode]) {
            if (record.op == CanvasOp::Rect && record.color.b == 0xFF && record.color.g == 0x85) {
                EXPECT_EQ(record.color, ModeChrome(t.list->checkedColor));
                EXPECT_LE(record.color.a, ModeColorPanel().a);
                ++checkedRows;
            }
        }
        EXPECT_EQ(checkedRows, 1u);
    }
    RecordingCanvas measure(10, 10);
    EXPECT_EQ(TestSupport::TextsReadingWorseByNight(paints[0], paints[2], measure.Canvas()),
              std::vector<std::string>{});
}

TEST(GroupListTest, AReloadKeepsTheSelectionOnTheSameMarkAndLosesItWithTheMark)
{
    GroupFixture t;
    t.store.Add(41, 3);
    t.store.Add(42, 3);
    t.store.Add(43, 0);
    ASSERT_TRUE(t.Place());
    t.Reload();
    EXPECT_EQ(t.RowIds(), (std::vector<int32_t>{-1, 43, -2, 41, 42}));
    t.list->Model().TapRow(4);
    EXPECT_EQ(t.list->Model().selected, 4);

    // A new free mark pushes mark 42 down a row: the selection follows it; the checks are gone.
    t.store.Add(44, 0);
    t.Reload();
    EXPECT_EQ(t.RowIds(), (std::vector<int32_t>{-1, 43, 44, -2, 41, 42}));
    EXPECT_EQ(t.list->Model().selected, 5);
    EXPECT_TRUE(t.list->Model().checked.empty());

    t.store.Remove(42);
    t.Reload();
    EXPECT_EQ(t.list->Model().selected, -1);
}

TEST(GroupListTest, ReloadsShareTheStoreWithAThreadThatChangesItUnderItsMutex)
{
    GroupFixture t;
    for (int32_t id = 1; id <= 20; ++id) {
        t.store.Add(id, id % 3);
    }
    ASSERT_TRUE(t.Place());
    // A worker (as the traffic monitor does) reads and writes the marks under the store's mutex while the UI
    // thread reloads; the list reads them only under it.
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        int32_t seen = 0;
        while (!stop) {
            std::lock_guard<std::mutex> lock(t.store.mutex);
            for (UserMark* mark : t.store.marks) {
                mark->toDistance += 1;
                seen += mark->numberInGroup;
            }
        }
        EXPECT_GE(seen, 0);
    });
    for (int i = 0; i < 50; ++i) {
        t.Reload();
    }
    stop = true;
    worker.join();
    EXPECT_EQ(t.list->Model().rows.size(), 23u);
    EXPECT_EQ(t.list->Model().rows[1]->numberInGroup, 1);
}

TEST(GroupListTest, ATapBelowTheLastRowOfAnUnscrolledListHitsNothing)
{
    GroupFixture t;
    t.store.Add(51, 0);
    ASSERT_TRUE(t.Place());
    t.Reload();
    const float unit = 1 / PixelSizeMm();
    // A header and one mark: 25 mm, 125 pixels, from the list's top at 20.
    EXPECT_NE(t.f.root.HitTest(100, 20 + 120, uiHit::Tap), nullptr);
    EXPECT_EQ(t.f.root.HitTest(100, 20 + unit * 25 + 5, uiHit::Tap), nullptr);
    EXPECT_EQ(t.f.root.HitTest(100, 20 + unit * 25 + 5, [](uiView*) { return true; }), &t.f.root.rootGroup);
}

}  // namespace
}  // namespace Velkor
