// The ship search block on the main screen: scripted targets in the target table, the AIS server client's state and
// the online name search scripted, the map-tips host hooks replaced by recorders, the settings store in a temporary
// folder, and every step driven by scripted mouse and text input on the fake clock.
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "panels/main/BkAIS.h"
#include "panels/main/MainPanelServices.h"
#include "panels/main/MainViewIds.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "traffic/ChartViewLink.h"
#include "traffic/ProgramTime.h"
#include "traffic/ServerNameQuery.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "ui/FormTitle.h"
#include "ui/uiEditView.h"
#include "ui/uiEditWindow.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

using TestSupport::MainScreen;
namespace Id = MainViewId;

// The text colour tells the tests which kind of row was drawn: grey for a history entry, white for
// a hit of the standing query, one colour for the clear row and one for the text of an empty list.
// ListTexts() gives the whole colour word, so the alpha byte has to match too.
constexpr uint32_t kShipSearchGrey = 0xFFA0A0A0u;
constexpr uint32_t kShipSearchWhite = 0xFFFFFFFFu;
constexpr uint32_t kShipSearchClearRow = 0xFF0A32FFu;
constexpr uint32_t kShipSearchEmpty = 0xFFC8C8C8u;

// Takes the place of the chart view and keeps each requested centre in call order, so a test can
// check where a pick sent the chart without a real view moving.
class ShipSearchViewLink : public ChartViewLink {
public:
    void CenterMainView(double x, double y) override { centres.emplace_back(x, y); }
    std::vector<std::pair<double, double>> centres;
};

// Reports playback as running at a fixed second. It has an effect only once a test hands it to
// SetPlaybackTimeSource(); the screen's constructor leaves the time source alone.
class ShipSearchPlayback : public PlaybackTimeSource {
public:
    bool Active() const override { return true; }
    int64_t NowSeconds() const override { return 1700000000; }
};

// The server's answers by query.
class ShipSearchServer : public ServerNameQuery {
public:
    // Every query asked is kept, repeats included, so a test can compare the whole list and see
    // that a query was asked exactly once.
    void SetPendingQuery(uint8_t, std::string_view text, int32_t) override { sent.emplace_back(text); }
    bool CopyResults(uint8_t, std::string_view text, std::vector<NameHit>& out) override
    {
        // Only the query asked last has an answer. Before the first query, or for an older text,
        // the result is false and out stays as it was, so an answer cannot turn up under a text it
        // was not asked for.
        if (sent.empty() || sent.back() != text) {
            return false;
        }
        // Appends and leaves what out already holds, so hits collected before the call stay beside
        // the server's.
        out.insert(out.end(), answer.begin(), answer.end());
        return true;
    }
    std::vector<std::string> sent;
    std::vector<NameHit> answer;
};

// A target with a name (upper case, as the name index keeps it) at a position in millionths of a degree.
void AddShipSearchTarget(uint32_t mmsi, const std::string& name, int32_t latitude, int32_t longitude)
{
    TargetTable& table = TargetTable::Instance();
    // Held over the record and the name index together, so nobody who takes the table's mutex sees
    // the ship without her name being searchable.
    std::lock_guard lock(table.Mutex());
    ShipRecord* ship = table.FindOrAdd(mmsi);
    std::snprintf(ship->name, sizeof(ship->name), "%s", name.c_str());
    ship->latitude = latitude;
    ship->longitude = longitude;
    // With an invalid position such as INT_MAX the projected x and y are left untouched. The tests
    // use this for a ship the table knows by name but cannot place.
    if (IsValidPosition(latitude, longitude)) {
        // The projection takes degrees, longitude first: a longitude of 122000000 goes in as
        // 122.0.
        DefaultProjection().Forward(longitude / 1e6, latitude / 1e6, ship->x, ship->y);
    }
    // Setting ship->name does not make the ship findable; the search goes by this index. The
    // rename test relies on that and changes the index alone.
    table.NameIndex().Add(name, mmsi);
}

// One drawn text with its colour. The defaulted comparison lets a test check a whole list, order
// included, in a single EXPECT_EQ.
struct ShipSearchDrawn {
    std::wstring text;
    uint32_t colour = 0;
    bool operator==(const ShipSearchDrawn&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShipSearchDrawn. Without it a failed comparison would show the struct as raw bytes.
void PrintTo(const ShipSearchDrawn& drawn, std::ostream* os)
{
    char colour[16];
    std::snprintf(colour, sizeof(colour), "%08X", drawn.colour);
    *os << "{" << testing::PrintToString(drawn.text) << ", " << colour << "}";
}

// The main screen with the real ship search block, its edit window, and recorders in the map-tips hooks.
struct ShipSearchScreen {
    // The history is given in the order the list shows it, first entry on top. The hooks, sources
    // and static fields are all set before Build(), so the screen starts with the test's doubles
    // in place.
    explicit ShipSearchScreen(const std::vector<SearchHistoryEntry>& history = {})
    {
        KeyValueTable::Open(screen.temp.Join("velkor.cfg"), "config");
        SearchHistory& stored = CurrentSettings().SearchHistory;
        stored.Clear();
        // Add() puts an entry at the front, so the entries go in backwards: for {XRAY, YANKEE}
        // YANKEE is added first and XRAY then lands before it.
        for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
            stored.Add(*entry);
        }
        // The program's own hooks are filled into a separate set and only makeShipSearch is taken
        // from it. The test gets the real block while the screen's other hooks remain as the test
        // support made them.
        AppCoreHooks real;
        AddMainPanelHooks(real);
        screen.hooks.panels.makeShipSearch = real.panels.makeShipSearch;
        screen.hooks.panels.showMapTips = [this](int32_t mmsi, double x, double y) {
            shownTips.emplace_back(mmsi, x, y);
        };
        screen.hooks.panels.hideMapTips = [this] { ++hiddenTips; };
        SetAppCoreHooks(screen.hooks);
        // The locate state is static in BkAIS and outlives both block and screen. Left as it was,
        // the attempts and tick of an earlier test would count towards the first pick of this one.
        UI::BkAIS::lastLocateTick = 0;
        UI::BkAIS::locateRunCompleted = false;
        UI::BkAIS::locateAttempts = 0;
        ShipSearchSources sources;
        // Reads serviceState at each call, not once here, so a test may still change the state
        // after the screen is built.
        sources.positionServiceState = [this] { return serviceState; };
        SetShipSearchSources(sources);
        SetChartViewLink(&link);
        {
            // A default transform gives every test the same mapping from world to pixels; the
            // popup test depends on it for its expected screen point. The view's mutex guards the
            // transform.
            std::lock_guard lock(ViewMutex());
            MainChartView().transform = ViewTransform{};
        }
        // Takes a flag that may still be set from before. Otherwise the block's first tick would
        // find online results announced that this test never had.
        TakePositionResultsChanged();
        screen.Build();
        // The edit window is given the root of the host, so it is made once the screen is built.
        // Whoever replaces the host has to release this window first and make a new one, as the
        // restart in the history test does.
        edit = std::make_unique<uiEditWindow>(screen.host->root, nullptr, nullptr);
    }

    ~ShipSearchScreen()
    {
        // The query, the results flag, the history, the target table and the sources are shared by
        // the whole process. An empty search ends the standing query, so the next test does not
        // begin with this one's text.
        std::vector<std::string> none;
        SearchTargets("", none);
        TakePositionResultsChanged();
        SetServerNameQuery(nullptr);
        SetPlaybackTimeSource(nullptr);
        SetChartViewLink(nullptr);
        SetShipSearchSources({});
        CurrentSettings().SearchHistory.Clear();
        MainFollowState() = FollowState{};
        TargetTable::Instance().Clear();
        TargetTable::Instance().NameIndex().Clear();
        // The order matters: the edit window goes before the host whose root it was given, and the
        // settings store closes last, after the screen that may use it.
        edit.reset();
        screen.host.reset();
        KeyValueTable::CloseGlobal();
    }

    // Taps "船舶" and gives the block it opened.
    UI::BkAIS* Open()
    {
        screen.Tap(Id::kShipSearchButton);
        uiShelf* shelf = screen.ToolShelf();
        // Null when the tap opened no shelf or an empty one, and the cast below also gives null
        // when the front block is of another type. Tests therefore assert the result before using
        // it.
        if (shelf == nullptr || shelf->Model().blocks.empty()) {
            return nullptr;
        }
        return dynamic_cast<UI::BkAIS*>(shelf->Model().blocks.front());
    }

    // Looked up afresh at each call, so the pointer is never one from a block since replaced. A
    // missing shelf, block or view comes back as null through the cast, and so does a view of
    // another class.
    uiEditView* Field() { return dynamic_cast<uiEditView*>(View(ShipSearchId::kField)); }
    uiView* View(uiViewId id)
    {
        uiShelf* shelf = screen.ToolShelf();
        if (shelf == nullptr || shelf->Model().blocks.empty()) {
            return nullptr;
        }
        return shelf->Model().blocks.front()->pack.FindView(id);
    }
    UI::SearchList* List() { return dynamic_cast<UI::SearchList*>(View(ShipSearchId::kResultList)); }

    // The view's frame in window pixels (views of list items and blocks lie in their pack's coordinates).
    static RectF WindowFrame(const uiView* view)
    {
        RectF frame = view->frame;
        // A view in a pack is shifted by the pack's origin: left 10 in a pack with originX 100
        // becomes 110. A view without a host pack already has window coordinates and passes
        // unchanged.
        if (const uiPack* pack = view->hostPack) {
            frame.left += pack->originX;
            frame.right += pack->originX;
            frame.top += pack->originY;
            frame.bottom += pack->originY;
        }
        return frame;
    }

    // Presses and releases at the centre of the frame (window pixels), then lets the double-tap window pass.
    void TapAt(const RectF& frame)
    {
        const float x = (frame.left + frame.right) / 2.0f;
        const float y = (frame.top + frame.bottom) / 2.0f;
        screen.MoveTo(x, y);
        screen.Press(x, y);
        // A tap uses up 520 ms of the fake clock, 20 pressed and 500 after the release. Tests that
        // measure time from a pick have to count those 500 ms.
        screen.Wait(20);
        screen.Release(x, y);
        screen.Wait(500);
    }
    void TapRow(unsigned index)
    {
        UI::SearchList* list = List();
        // Only a row the list has currently laid out can be tapped; a missing list or a row out of
        // view gives null. In history mode the clear row counts as the last index.
        uiPack* row = list != nullptr ? list->VisiblePack(index) : nullptr;
        // An ASSERT leaves only this helper, not the test that called it: the failure is recorded,
        // the tap is left out and the test runs on.
        ASSERT_NE(row, nullptr) << "row " << index;
        TapAt(WindowFrame(&row->rootGroup));
    }
    void TapView(uiViewId id)
    {
        uiView* view = View(id);
        ASSERT_NE(view, nullptr) << "view " << id;
        TapAt(WindowFrame(view));
    }

    // The texts drawn inside the result list, top to bottom, with their colours.
    std::vector<ShipSearchDrawn> ListTexts()
    {
        // Paints the whole screen once into a recorder and picks out the list's texts by position.
        // The text shown for an empty list is caught as well, though it belongs to no row.
        RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
        screen.host->Paint(&rc.Canvas());
        std::vector<ShipSearchDrawn> texts;
        UI::SearchList* list = List();
        if (list == nullptr) {
            return texts;
        }
        const RectF area = WindowFrame(list);
        for (const CanvasRecord& record : rc.Log().Records()) {
            if (record.op != CanvasOp::Text || record.coords.size() < 2) {
                continue;
            }
            // The recorded point is in the coordinates current when it was drawn, so the transform
            // takes it to window pixels: a plain shift with c = 100 and f = 50 takes (5, 7) to
            // (105, 57).
            const Matrix2x3& m = record.transform;
            const float x = m.a * record.coords[0] + m.b * record.coords[1] + m.c;
            const float y = m.d * record.coords[0] + m.e * record.coords[1] + m.f;
            // Left and top edges count as inside, right and bottom do not, so a text starting
            // exactly on the lower edge is not taken for one of the list's.
            if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
                texts.push_back(ShipSearchDrawn{record.text, record.color.Word()});
            }
        }
        return texts;
    }

    // The toast's text after the next timer step, empty without a toast.
    std::wstring Toast()
    {
        // The timer step comes first because it can change what is shown. Each call therefore
        // moves the screen on as well as reading it, and a toast that has run out reads as empty.
        screen.host->root.OnTimer();
        auto* toast = dynamic_cast<uiToast*>(screen.View(kToastId));
        return toast != nullptr && !toast->IsGone() ? toast->style.text : std::wstring();
    }

    // The raw text from the store, as opposed to CurrentSettings(), which is the copy in memory.
    // Checking both shows that a change was also written.
    std::string StoredHistory() { return KeyValueTable::Settings().Get(SettingsKey::SearchHistory); }

    MainScreen screen;
    ShipSearchViewLink link;
    // 2 is the connected state, the one without a toast, so tests that do not care about the
    // service get no message from it.
    int32_t serviceState = 2;
    std::vector<std::tuple<int32_t, double, double>> shownTips;
    int hiddenTips = 0;
    std::unique_ptr<uiEditWindow> edit;
};

TEST(ShipSearchTextTest, LeadingMmsiReadsTheLeadingDigitsAndSaturates)
{
    // Reading stops at the first character that is not a digit, so a leading minus or letter gives
    // 0. 2147483648 is one above INT32_MAX and is held there; the longest text would not fit 64
    // bits either.
    const struct {
        const char* text;
        int32_t mmsi;
    } cases[] = {
        {"413000001", 413000001}, {"123abc", 123}, {"abc", 0}, {"", 0}, {"-5", 0}, {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX}, {"99999999999", INT32_MAX}, {"99999999999999999999999999", INT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeadingMmsi(c.text), c.mmsi) << c.text;
    }
}

TEST(ShipSearchTextTest, ThePositionServiceToastFollowsTheClientState)
{
    // Only 2, -1 and 3 have a reading of their own. Any other state, such as the unlisted 7, falls
    // back to the text for no connection.
    const struct {
        int32_t state;
        std::string_view toast;
    } cases[] = {
        {2, ""}, {-1, "船位服务未开启"}, {3, "船位服务已暂停"}, {0, "船位服务未连接"}, {1, "船位服务未连接"}, {7, "船位服务未连接"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PositionServiceStateText(c.state), c.toast) << c.state;
    }
}

TEST(ShipSearchModelTest, SetResultsTakesTextsOfExactlyTwoPartsAndCountsTheClearRowOnlyInHistoryMode)
{
    UI::SearchModel model(nullptr);
    // Results come as "mmsi;name". "1;2;3" has three parts and "x" has one, so both are dropped
    // and three of the five remain. A number that does not parse keeps its row with MMSI 0, and
    // one too large is held at INT32_MAX.
    model.SetResults({"123;A", "abc;B", "1;2;3", "x", "99999999999;C"});
    EXPECT_FALSE(model.historyMode);
    EXPECT_EQ(model.items,
              (std::vector<PPU::SearchItem>{{123, "A"}, {0, "B"}, {INT32_MAX, "C"}}));
    EXPECT_EQ(model.Count(), 3u);
    // With three items the valid indices are 0 to 2; an index equal to the count gives null, not a
    // row.
    EXPECT_EQ(model.ItemView(3), nullptr);

    CurrentSettings().SearchHistory.Clear();
    CurrentSettings().SearchHistory.Add({7, "SEVEN"});
    model.ShowHistory();
    EXPECT_TRUE(model.historyMode);
    // One history entry plus the clear row makes two. Result lists have no such extra row.
    EXPECT_EQ(model.Count(), 2u);
    // The clear row is the last and stays the same pack; it is never recycled.
    uiPack* clearRow = model.ItemView(1);
    ASSERT_NE(clearRow, nullptr);
    model.RecycleItemView(1, clearRow);
    EXPECT_EQ(model.recycled.Size(), 0u);
    EXPECT_EQ(model.ItemView(1), clearRow);
    // Item rows are recycled.
    uiPack* row = model.ItemView(0);
    model.RecycleItemView(0, row);
    // The same pack comes back, which shows that the model takes a recycled row before making a
    // new one.
    EXPECT_EQ(model.ItemView(0), row);
    model.RecycleItemView(0, row);

    CurrentSettings().SearchHistory.Clear();
    model.ShowHistory();
    // An empty history has no clear row either, so the count is 0 and not 1.
    EXPECT_EQ(model.Count(), 0u);
}

TEST(ShipSearchBlockTest, ANewBlockShowsTheHistoryInOrderWithTheClearRowLastOrSaysThereAreNoShips)
{
    {
        ShipSearchScreen t({{1, "XRAY"}, {2, "YANKEE"}});
        UI::BkAIS* block = t.Open();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->BlockId(), 1);
        // A new block counts as located: there is no pick to look for until a row is tapped.
        EXPECT_TRUE(block->located);
        EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"XRAY", kShipSearchGrey},
                                                         {L"YANKEE", kShipSearchGrey},
                                                         {L"清空历史搜索", kShipSearchClearRow}}));
    }
    {
        ShipSearchScreen t;
        ASSERT_NE(t.Open(), nullptr);
        EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"还没有船呢", kShipSearchEmpty}}));
    }
}

TEST(ShipSearchBlockTest, TheBlockFillsTheToolShelfWithTheSearchBoxUnderTheTitleAndTheListBelow)
{
    ShipSearchScreen t;
    UI::BkAIS* block = t.Open();
    ASSERT_NE(block, nullptr);
    uiShelf* shelf = t.screen.ToolShelf();
    EXPECT_FLOAT_EQ(block->Height(), shelf->frame.Height());
    const RectF title = t.View(UI::FormTitle::kDefaultId)->frame;
    const RectF box = t.View(ShipSearchId::kSearchBox)->frame;
    const RectF field = t.View(ShipSearchId::kField)->frame;
    const RectF clear = t.View(ShipSearchId::kClearButton)->frame;
    const RectF list = t.View(ShipSearchId::kResultList)->frame;
    // The expected sizes are in millimetres and this factor turns them into pixels. Only the 2.0
    // taken off the field's left offset is in pixels already.
    const float mm = TestSupport::kPixelsPerMm;
    EXPECT_FLOAT_EQ(box.top, title.bottom);
    EXPECT_NEAR(box.Height(), 6.8f * mm, 0.01f);
    EXPECT_NEAR(field.left - box.left, 6.8f * mm - 2.0f, 0.01f);
    EXPECT_NEAR(box.right - field.right, 10.0f * mm, 0.01f);
    EXPECT_NEAR(field.Height(), 6.0f * mm, 0.01f);
    EXPECT_NEAR((field.top + field.bottom) / 2, (box.top + box.bottom) / 2, 0.01f);
    EXPECT_NEAR(box.right - clear.right, 0.5f * mm, 0.01f);
    // With the line above, the clear button reaches from 0.5 to 9.5 mm off the box's right edge.
    // It is 9 mm wide and stays inside the 10 mm the field leaves free there.
    EXPECT_NEAR(box.right - clear.left, 9.5f * mm, 0.01f);
    EXPECT_FLOAT_EQ(list.top, box.bottom);
    EXPECT_FLOAT_EQ(list.bottom, block->pack.rootGroup.frame.bottom);
    auto* edit = dynamic_cast<uiEditView*>(t.View(ShipSearchId::kField));
    EXPECT_EQ(edit->maxLength, 20);
    EXPECT_EQ(edit->fontSize, 3.5f);
}

TEST(ShipSearchBlockTest, TheToolBarButtonFocusesTheFieldAndTypedTextReachesTheSearch)
{
    ShipSearchScreen t;
    AddShipSearchTarget(5, "ABLE", 0, 0);
    AddShipSearchTarget(6, "ABBOT", 0, 0);
    AddShipSearchTarget(8, "BAKER", 0, 0);
    AddShipSearchTarget(9, "东海之星", 0, 0);
    ASSERT_NE(t.Open(), nullptr);
    ASSERT_NE(t.Field(), nullptr);
    // The field is in edit straight after the button's tap, which is why the tests can send text
    // without tapping the field first.
    EXPECT_TRUE(t.Field()->IsEditing());

    // The cases build on each other in one field: "a", "b" and "l" make "A", "AB" and "ABL". The
    // query is kept in upper case, and ABBOT is listed before ABLE although ABLE was added first.
    const struct {
        const char* typed;
        const char* query;
        std::vector<ShipSearchDrawn> shown;
    } cases[] = {
        {"a", "A", {{L"ABBOT", kShipSearchWhite}, {L"ABLE", kShipSearchWhite}}},
        {"b", "AB", {{L"ABBOT", kShipSearchWhite}, {L"ABLE", kShipSearchWhite}}},
        {"l", "ABL", {{L"ABLE", kShipSearchWhite}}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(t.edit->TextInput(c.typed));
        EXPECT_EQ(TargetSearchQuery(), c.query);
        EXPECT_EQ(t.ListTexts(), c.shown) << c.typed;
    }

    // "清除" while the field is being edited empties the field, which reports the change: the grey history is back.
    t.TapView(ShipSearchId::kClearButton);
    EXPECT_EQ(t.Field()->text, L"");
    EXPECT_EQ(TargetSearchQuery(), "");
    EXPECT_TRUE(t.List()->Model().historyMode);
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"还没有船呢", kShipSearchEmpty}}));

    // Chinese text reaches the search as UTF-8.
    t.Field()->PlaceEditWindow();
    ASSERT_TRUE(t.edit->TextInput("东海"));
    EXPECT_EQ(TargetSearchQuery(), "东海");
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"东海之星", kShipSearchWhite}}));
}

TEST(ShipSearchBlockTest, APickedResultGoesFirstIntoTheStoredHistoryAndAPickFromTheHistoryMovesNothing)
{
    ShipSearchScreen t({{1, "XRAY"}, {2, "YANKEE"}});
    AddShipSearchTarget(5, "ABLE", 0, 0);
    ASSERT_NE(t.Open(), nullptr);
    ASSERT_TRUE(t.edit->TextInput("ab"));
    t.TapRow(0);
    EXPECT_EQ(t.StoredHistory(),
              R"([{"mmsi":5,"name":"ABLE"},{"mmsi":1,"name":"XRAY"},{"mmsi":2,"name":"YANKEE"}])");
    // The chart is centred on the ship (by the pick, and again by the locate tick).
    ASSERT_FALSE(t.link.centres.empty());
    EXPECT_NEAR(t.link.centres[0].first, 0.0, 1e-6);
    EXPECT_NEAR(t.link.centres[0].second, 0.0, 1e-6);

    t.TapView(ShipSearchId::kClearButton);
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"ABLE", kShipSearchGrey},
                                                     {L"XRAY", kShipSearchGrey},
                                                     {L"YANKEE", kShipSearchGrey},
                                                     {L"清空历史搜索", kShipSearchClearRow}}));
    const std::string before = t.StoredHistory();
    // The pick put ABLE on top, so the rows are now ABLE, XRAY, YANKEE and the clear row; index 2
    // is YANKEE with MMSI 2.
    t.TapRow(2);
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        // Proves that the tap did pick YANKEE. Without this check the unchanged history below
        // would also pass if the tap had missed the row.
        EXPECT_EQ(table.pickedMmsi, 2u);
    }
    EXPECT_EQ(t.StoredHistory(), before);
    EXPECT_EQ(CurrentSettings().SearchHistory.Entries().front(), (SearchHistoryEntry{5, "ABLE"}));

    // After a restart the history, read back from the store, shows the ship first.
    t.edit.reset();
    t.screen.Restart();
    t.edit = std::make_unique<uiEditWindow>(t.screen.host->root, nullptr, nullptr);
    // Emptied in memory first, so that whatever the list shows after ReadSettings() can only have
    // come from the store.
    CurrentSettings().SearchHistory.Clear();
    StoreSettingsSource source(KeyValueTable::Settings());
    OutsideSettings outside;
    ReadSettings(source, CurrentSettings(), outside);
    ASSERT_NE(t.Open(), nullptr);
    EXPECT_EQ(t.ListTexts().front(), (ShipSearchDrawn{L"ABLE", kShipSearchGrey}));
}

TEST(ShipSearchBlockTest, ClearOnAnEmptyFieldDoesNothing)
{
    ShipSearchScreen t({{1, "XRAY"}});
    ASSERT_NE(t.Open(), nullptr);
    t.edit->ReleaseFocus();
    std::vector<std::string> hits;
    // Sets a query behind the field's back as a marker. If the clear button ran the change for an
    // already empty field, the query would be emptied; it has to read "ZZ" still.
    SearchTargets("zz", hits);
    int changes = 0;
    t.Field()->OnTextChanged = [&changes](uiEditView*) { ++changes; };
    t.TapView(ShipSearchId::kClearButton);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(TargetSearchQuery(), "ZZ");
    EXPECT_TRUE(t.List()->Model().historyMode);
    EXPECT_EQ(t.List()->Model().Count(), 2u);
}

TEST(ShipSearchBlockTest, ClearWithTextOutsideAnEditKeepsThePreviousTextAndRunsTheChange)
{
    ShipSearchScreen t({{1, "XRAY"}});
    AddShipSearchTarget(5, "ABLE", 0, 0);
    ASSERT_NE(t.Open(), nullptr);
    ASSERT_TRUE(t.edit->TextInput("ab"));
    // Ends the edit but leaves "ab" in the field, so the clear button takes its other path, the
    // one for a field that has text and is not being edited.
    t.edit->ReleaseFocus();
    ASSERT_FALSE(t.Field()->IsEditing());
    t.TapView(ShipSearchId::kClearButton);
    EXPECT_EQ(t.Field()->text, L"");
    // The text from before the clearing is kept here, while the empty query and the returned
    // history show that the change was reported all the same.
    EXPECT_EQ(t.Field()->textAtEditStart, L"ab");
    EXPECT_EQ(TargetSearchQuery(), "");
    EXPECT_EQ(t.ListTexts(),
              (std::vector<ShipSearchDrawn>{{L"XRAY", kShipSearchGrey}, {L"清空历史搜索", kShipSearchClearRow}}));
}

TEST(ShipSearchBlockTest, TypingReportsThePositionServiceTwoSecondsLaterUnlessConnectedOrPlayingBack)
{
    const struct {
        const char* name;
        int32_t state;
        bool playback;
        const wchar_t* toast;
    } cases[] = {
        {"stopped", 3, false, L"船位服务已暂停"},    {"not registered", -1, false, L"船位服务未开启"},
        {"disconnected", 0, false, L"船位服务未连接"}, {"connected", 2, false, L""},
        {"playback", 3, true, L""},
    };
    // The playback case uses state 3, which shows a toast in live traffic, so its silence comes
    // from playback and not from the state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShipSearchPlayback playback;
        ShipSearchScreen t;
        if (c.playback) {
            SetPlaybackTimeSource(&playback);
        }
        t.serviceState = c.state;
        ASSERT_NE(t.Open(), nullptr);
        ASSERT_TRUE(t.edit->TextInput("ab"));
        // The two waits lie on either side of the two-second delay: nothing at 1990 ms, the
        // message at 2010 ms.
        t.screen.Wait(1990);
        EXPECT_EQ(t.Toast(), L"");
        t.screen.Wait(20);
        EXPECT_EQ(t.Toast(), c.toast);
    }
}

TEST(ShipSearchBlockTest, ClearHistoryStoresAnEmptyList)
{
    ShipSearchScreen t({{1, "XRAY"}, {2, "YANKEE"}});
    ASSERT_NE(t.Open(), nullptr);
    // Two entries take rows 0 and 1, so row 2 is the clear row. The store then holds an empty
    // list, "[]", and not the old entries.
    t.TapRow(2);
    EXPECT_EQ(t.StoredHistory(), "[]");
    EXPECT_EQ(CurrentSettings().SearchHistory.Size(), 0u);
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"还没有船呢", kShipSearchEmpty}}));
}

TEST(ShipSearchBlockTest, OnlineResultsReplaceTheListWhileTheQueryStands)
{
    ShipSearchScreen t({{1, "XRAY"}});
    ShipSearchServer server;
    server.answer = {NameHit{412000002, "ABACUS"}};
    SetServerNameQuery(&server);
    AddShipSearchTarget(5, "ABLE", 0, 0);
    ASSERT_NE(t.Open(), nullptr);
    ASSERT_TRUE(t.edit->TextInput("ab"));
    // The server has its answer ready from the start, yet only the table's own hit is listed:
    // online hits wait for the results flag.
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"ABLE", kShipSearchWhite}}));
    // Without the flag nothing changes; with it the merged hits show at the next tick.
    t.screen.Wait(20);
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"ABLE", kShipSearchWhite}}));
    // Set by hand in place of the server's reply. The next tick takes the flag and merges the
    // answer in name order, so ABACUS comes before ABLE.
    SetPositionResultsChanged();
    t.screen.Wait(20);
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"ABACUS", kShipSearchWhite}, {L"ABLE", kShipSearchWhite}}));

    // With the query gone the flag is taken and the history stays.
    t.TapView(ShipSearchId::kClearButton);
    SetPositionResultsChanged();
    t.screen.Wait(20);
    // False means that the block's tick has already taken the flag. Left standing, it would bring
    // the old answer into the next query.
    EXPECT_FALSE(TakePositionResultsChanged());
    EXPECT_EQ(t.ListTexts(),
              (std::vector<ShipSearchDrawn>{{L"XRAY", kShipSearchGrey}, {L"清空历史搜索", kShipSearchClearRow}}));
}

// A list shown while ships leave the target table together (the table handed over where playback is entered, begun
// anew or left; the ships of a replayed day that the next listed day left behind) is filled afresh from the field's
// text at the next tick: it lists only ships of the side on screen, without the pilot typing again.
TEST(ShipSearchBlockTest, ShipsThatLeftTheTableTogetherLeaveTheListAtTheNextTick)
{
    const struct {
        const char* what;
        void (*step)();
        std::vector<ShipSearchDrawn> shown;
    } cases[] = {
        {"the table handed over, a ship of the other side in it",
         [] {
             // Clears out both ships of the first query, so ABEL, added afterwards, is the only
             // one left to match "AB".
             TargetTable::Instance().ClearFor(StoreOwner::Live());
             AddShipSearchTarget(7, "ABEL", 0, 0);
         },
         {{L"ABEL", kShipSearchWhite}}},
        {"a ship left behind by the clock swept",
         [] {
             TargetTable& table = TargetTable::Instance();
             std::lock_guard lock(table.Mutex());
             // A report time of 1 is far more than 1200 seconds behind the program's clock, so the
             // sweep removes ship 5 and returns her MMSI. ABBOT is not swept and stays in the
             // list.
             table.Find(5)->time = 1;
             ASSERT_EQ(table.SweepStale(ProgramNowSeconds(), 1200), std::vector<uint32_t>{5});
         },
         {{L"ABBOT", kShipSearchWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShipSearchScreen t;
        AddShipSearchTarget(5, "ABLE", 0, 0);
        AddShipSearchTarget(6, "ABBOT", 0, 0);
        ASSERT_NE(t.Open(), nullptr);
        ASSERT_TRUE(t.edit->TextInput("ab"));
        ASSERT_EQ(t.ListTexts(),
                  (std::vector<ShipSearchDrawn>{{L"ABBOT", kShipSearchWhite}, {L"ABLE", kShipSearchWhite}}));
        c.step();
        // A single tick is enough here; ships leaving together do not wait for the once-a-second
        // refresh that single arrivals and departures may have to.
        t.screen.Wait(20);
        EXPECT_EQ(t.ListTexts(), c.shown);
        EXPECT_EQ(TargetSearchQuery(), "AB");
    }
}

// While a query stands the list follows the target table's names without the pilot typing again: a matching ship
// that comes in is listed, one that leaves the table (one by one, as the traffic monitor lets ships go) or is
// renamed is not, within a second; a ship whose name does not match changes nothing.
TEST(ShipSearchBlockTest, WhileAQueryStandsTheListFollowsTheShipsThatComeAndGoWithinASecond)
{
    const std::vector<ShipSearchDrawn> none{{L"还没有船呢", kShipSearchEmpty}};
    const struct {
        const char* what;
        void (*step)();
        std::vector<ShipSearchDrawn> shown;
    } cases[] = {
        {"a matching ship comes in", [] { AddShipSearchTarget(6, "ABBOT", 0, 0); },
         {{L"ABBOT", kShipSearchWhite}, {L"ABLE", kShipSearchWhite}}},
        {"a ship whose name does not match comes in", [] { AddShipSearchTarget(7, "ZULU", 0, 0); },
         {{L"ABLE", kShipSearchWhite}}},
        {"the matching ship leaves the table",
         [] {
             TargetTable& table = TargetTable::Instance();
             std::lock_guard lock(table.Mutex());
             ASSERT_TRUE(table.Remove(5));
         },
         none},
        {"the matching ship renamed",
         [] {
             TargetTable& table = TargetTable::Instance();
             std::lock_guard lock(table.Mutex());
             // Only the index changes and the record still says ABLE. The ship drops out because
             // the list goes by the index, where "ZULU" does not match "AB".
             table.NameIndex().Remove("ABLE", 5);
             table.NameIndex().Add("ZULU", 5);
         },
         none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShipSearchScreen t;
        AddShipSearchTarget(5, "ABLE", 0, 0);
        ASSERT_NE(t.Open(), nullptr);
        ASSERT_TRUE(t.edit->TextInput("ab"));
        t.screen.Wait(20);
        ASSERT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"ABLE", kShipSearchWhite}}));
        c.step();
        // A full second, because the refresh may have run just before the step and then waits that
        // long for its next turn.
        t.screen.Wait(1000);
        EXPECT_EQ(t.ListTexts(), c.shown);
        EXPECT_EQ(TargetSearchQuery(), "AB");
    }
}

// The list takes the table's names at most once a second, keeping the online answer to the query, which is not asked
// again; the history (an empty field) does not follow the table.
TEST(ShipSearchBlockTest, TheListFollowsTheTableAtMostOnceASecondAndKeepsTheOnlineAnswer)
{
    ShipSearchScreen t({{1, "XRAY"}});
    ShipSearchServer server;
    server.answer = {NameHit{412000002, "ABACUS"}};
    SetServerNameQuery(&server);
    AddShipSearchTarget(5, "ABLE", 0, 0);
    ASSERT_NE(t.Open(), nullptr);
    ASSERT_TRUE(t.edit->TextInput("ab"));
    SetPositionResultsChanged();
    t.screen.Wait(20);
    ASSERT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"ABACUS", kShipSearchWhite}, {L"ABLE", kShipSearchWhite}}));

    // The first change is taken at the next tick; the one after it once a second has passed since.
    AddShipSearchTarget(6, "ABBOT", 0, 0);
    t.screen.Wait(20);
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"ABACUS", kShipSearchWhite},
                                                           {L"ABBOT", kShipSearchWhite},
                                                           {L"ABLE", kShipSearchWhite}}));
    AddShipSearchTarget(7, "ABEL", 0, 0);
    t.screen.Wait(500);
    // 500 ms after the first refresh ABEL is in the table but not yet listed; the second wait
    // completes the second and brings the fourth row.
    EXPECT_EQ(t.ListTexts().size(), 3u);
    t.screen.Wait(500);
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"ABACUS", kShipSearchWhite},
                                                           {L"ABBOT", kShipSearchWhite},
                                                           {L"ABEL", kShipSearchWhite},
                                                           {L"ABLE", kShipSearchWhite}}));
    // The list was refreshed twice and ABACUS stayed in it, yet the server was asked once: its
    // answer is kept with the query.
    EXPECT_EQ(server.sent, std::vector<std::string>{"AB"});

    // With the field emptied the history stays as ships come in.
    t.TapView(ShipSearchId::kClearButton);
    AddShipSearchTarget(8, "XANADU", 0, 0);
    // Longer than the refresh interval, so a list that followed the table here would have had its
    // turn and lost the history.
    t.screen.Wait(1500);
    EXPECT_EQ(t.ListTexts(),
              (std::vector<ShipSearchDrawn>{{L"XRAY", kShipSearchGrey}, {L"清空历史搜索", kShipSearchClearRow}}));
}

// At a switch to playback the list, emptied with the table, lists the replayed ships that match as they come in,
// without the online answer the live query had (the online search is not asked during playback, and what it
// answered belongs to the live traffic).
TEST(ShipSearchBlockTest, AfterASwitchToPlaybackTheListFillsWithTheReplayedShipsAlone)
{
    ShipSearchScreen t;
    ShipSearchServer server;
    server.answer = {NameHit{412000002, "ABACUS"}};
    SetServerNameQuery(&server);
    AddShipSearchTarget(5, "ABLE", 0, 0);
    ASSERT_NE(t.Open(), nullptr);
    ASSERT_TRUE(t.edit->TextInput("ab"));
    SetPositionResultsChanged();
    t.screen.Wait(20);
    ASSERT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"ABACUS", kShipSearchWhite}, {L"ABLE", kShipSearchWhite}}));

    ShipSearchPlayback playback;
    SetPlaybackTimeSource(&playback);
    // Hands the table back to the live side when the test ends, since the table is shared by the
    // process and would otherwise stay with the playback owner.
    struct GiveBack {
        ~GiveBack() { TargetTable::Instance().ClearFor(StoreOwner::Live()); }
    } giveBack;
    TargetTable::Instance().ClearFor(StoreOwner::Playback(1));
    t.screen.Wait(20);
    // ABACUS is gone together with ABLE: the kept online answer is dropped at the switch and not
    // merged into the emptied list.
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"还没有船呢", kShipSearchEmpty}}));
    AddShipSearchTarget(9, "ABBOT", 0, 0);
    t.screen.Wait(1000);
    EXPECT_EQ(t.ListTexts(), (std::vector<ShipSearchDrawn>{{L"ABBOT", kShipSearchWhite}}));
    EXPECT_EQ(server.sent, std::vector<std::string>{"AB"});
}

TEST(ShipSearchBlockTest, APickedShipWithAPositionGetsHerPopupAtHerScreenPointAndTheViewStopsFollowing)
{
    ShipSearchScreen t;
    AddShipSearchTarget(5, "ABLE", 0, 0);
    // Switched on beforehand so that the pick has something to switch off; otherwise the check for
    // false below would prove nothing.
    MainFollowState().FollowingOwnShip = true;
    UI::BkAIS* block = t.Open();
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(t.edit->TextInput("ab"));
    t.TapRow(0);
    t.screen.Wait(1000);
    // The default transform puts the world origin (0 N 0 E) at pixel (256, 256).
    EXPECT_EQ(t.shownTips, (std::vector<std::tuple<int32_t, double, double>>{{5, 256.0, 256.0}}));
    EXPECT_TRUE(block->located);
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
    EXPECT_EQ(t.hiddenTips, 0);
    EXPECT_EQ(t.Toast(), L"");
    // Located: nothing more happens.
    t.screen.Wait(5000);
    // Five seconds is longer than a whole failed locate run takes, so a run still going would have
    // shown a second popup or hidden one by now.
    EXPECT_EQ(t.shownTips.size(), 1u);
}

TEST(ShipSearchBlockTest, AShipTheChartCentresOnWithAnInvalidPositionIsLocatedWithoutAPopup)
{
    ShipSearchScreen t;
    AddShipSearchTarget(5, "ABLE", INT_MAX, INT_MAX);
    // This replaces the screen's sources as a whole, so the service state has to be given again
    // beside the scripted centring.
    ShipSearchSources sources;
    sources.positionServiceState = [] { return 2; };
    // Claims that the chart could be centred although the ship has no valid position. That alone
    // ends the run as located; the popup also needs a position and is left out.
    sources.centerOnPickedTarget = [] { return true; };
    SetShipSearchSources(sources);
    UI::BkAIS* block = t.Open();
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(t.edit->TextInput("ab"));
    t.TapRow(0);
    t.screen.Wait(1000);
    EXPECT_TRUE(block->located);
    EXPECT_TRUE(t.shownTips.empty());
    EXPECT_EQ(t.Toast(), L"");
}

TEST(ShipSearchBlockTest, AShipThatCannotBeLocatedSaysSoAtOnceAndGivesUpAboutFourSecondsLater)
{
    const struct {
        const char* name;
        bool inTable;
    } cases[] = {{"unknown to the table", false}, {"known without a position", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ship comes from the history, which makes her pickable even when the table has never
        // heard of her.
        ShipSearchScreen t({{900000001, "GHOST"}});
        if (c.inTable) {
            AddShipSearchTarget(900000001, "GHOST", INT_MAX, INT_MAX);
        }
        UI::BkAIS* block = t.Open();
        ASSERT_NE(block, nullptr);
        t.TapRow(0);
        EXPECT_FALSE(block->located);
        t.screen.Wait(500);
        // 500 ms from the tap after its release and 500 ms from the wait above.
        int waited = 1000;  // since the pick, with the tap's wait
        EXPECT_EQ(t.Toast(), L"定位中...");
        // Goes in steps of 10 ms until the block hides the popup, which marks the end of the
        // attempts. The limit of 6000 keeps a run that never ends from hanging the test.
        while (t.hiddenTips == 0 && waited < 6000) {
            t.screen.Wait(10);
            waited += 10;
        }
        EXPECT_EQ(t.hiddenTips, 1);
        EXPECT_GE(waited, 3000);
        EXPECT_LE(waited, 4000);
        EXPECT_EQ(t.Toast(), L"定位失败");
        // True also after a failure: the field says that no search is running any more, not that
        // the ship was found.
        EXPECT_TRUE(block->located);
        EXPECT_TRUE(t.shownTips.empty());

        // A second pick of the same ship goes through the attempts again.
        t.TapRow(0);
        t.screen.Wait(1000);
        EXPECT_EQ(t.Toast(), L"定位中...");
        // Still 1 from the first run: 1.5 seconds after the second pick the new run is under way
        // and has not given up yet.
        EXPECT_EQ(t.hiddenTips, 1);
    }
}

TEST(ShipSearchBlockTest, TheCloseControlRunsTheHandlerAndTakesTheBlockOut)
{
    ShipSearchScreen t;
    UI::BkAIS* block = t.Open();
    ASSERT_NE(block, nullptr);
    int closed = 0;
    // The handler only counts, and the block still leaves the shelf, so the removal does not
    // depend on what the handler does.
    block->closeHandler = [&closed] { ++closed; };
    // Cleared before the tap so that the last check shows a repaint asked for since then and not
    // one left from opening the block.
    t.screen.host->root.repaint = false;
    t.TapView(UI::FormTitle::kCloseButtonId);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(t.screen.ToolShelf()->Model().blocks.empty());
    EXPECT_TRUE(t.screen.host->root.repaint);
}

}  // namespace
}  // namespace Velkor
