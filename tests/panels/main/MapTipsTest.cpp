// The map-tips popups: where the host places them beside a pick (the information shelf, the window's top, the
// viewport's bottom), which popup a pick reuses (pinned ones are kept), the title from the target table or the
// MMSI with one ship search, collapsing, closing and switching between target and point, the plan entries under a
// popup (keyed by ship and plan time, never by a fixed view id), the popups' ids against the popup masks, and
// scripted mouse input on the title bar and the buttons.
#include "panels/main/MapTips.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "app/ShellTraffic.h"
#include "base/Clock.h"
#include "net/PlanPush.h"
#include "overlays/ViewLayers.h"
#include "panels/main/ItemView.h"
#include "panels/main/MainPanelServices.h"
#include "panels/main/MapTipsHost.h"
#include "panels/main/PilotView.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "tests/panels/main/MapTipsPopups.h"
#include "ui/uiForm.h"
#include "ui/uiRootPack.h"
#include "ui/uiWindowHost.h"

namespace UI {
namespace {

using Velkor::uiView;
using Velkor::uiViewId;
using Velkor::uiViewState;

// 0.2 mm per pixel: one layout unit is five pixels.
constexpr float kMapTipsUnit = 5.0f;
constexpr int kMapTipsWidth = 1280;
constexpr int kMapTipsHeight = 800;
// The main chart view's viewport ends here, above the window's bottom.
constexpr int kMapTipsViewportHeight = 700;

std::string PlanJson(const std::vector<std::string>& items)
{
    // The items are joined with commas and no check of their content; an empty list gives
    // {"items":[]}.
    std::string json = R"({"items":[)";
    for (size_t i = 0; i < items.size(); ++i) {
        json += (i == 0 ? "" : ",") + items[i];
    }
    return json + "]}";
}

std::string PlanItemJson(uint32_t mmsi, int64_t planTime, const std::string& nameZH)
{
    // The name goes in unescaped, so it must hold no quote or backslash. Ship and plan time
    // identify an entry, while the name lets a test see which version of an item the entry shows.
    return R"({"mmsi":)" + std::to_string(mmsi) + R"(,"planTime":)" + std::to_string(planTime) + R"(,"nameZH":")" +
           nameZH + R"(","dynamic":"进港","pilots":["王","李"],"startPos":"A","endPos":"B"})";
}

// A window host whose root pack is registered as the program's, with the map-tips services
// replaced by lookups in the fixture's maps and by recorders. A test sets names, makes a pick, and
// reads back the popups, the searches and the centring calls.
struct MapTipsFixture : ::testing::Test {
    MapTipsFixture()
    {
        host.Resize(kMapTipsWidth, kMapTipsHeight);
        host.root.displayScale = 0.2f;
        Velkor::SetRootPack(&host.root);
        Velkor::SetMainViewSize(kMapTipsWidth, kMapTipsViewportHeight);
        Velkor::MainFollowState() = Velkor::FollowState{};
        MapTipsServices& services = CurrentMapTipsServices();
        // The map is read at each call, so a name that a test adds after the pick is there for the
        // next paint.
        services.targetName = [this](uint32_t mmsi) {
            const auto found = names.find(mmsi);
            return found == names.end() ? std::string() : found->second;
        };
        services.indexedName = [this](uint32_t mmsi) {
            const auto found = indexed.find(mmsi);
            return found == indexed.end() ? std::string() : found->second;
        };
        services.startShipSearch = [this](uint32_t mmsi) { searches.push_back(mmsi); };
        services.centerOnTarget = [this](uint32_t mmsi) {
            centred.push_back(mmsi);
            return true;
        };
        // Centring succeeds unless a test puts its own function here, as the retry test does.
        services.centerOnPickedTarget = [] { return true; };
        // The plan list outlives a single test, so it is emptied both before and after each one.
        Velkor::ApplyPlanText("[]");
    }
    ~MapTipsFixture() override
    {
        Velkor::SetRootPack(nullptr);
        // The service functions hold this fixture's address. They are dropped in the destructor's
        // body, before the maps and lists they use are destroyed.
        ResetMapTipsServices();
        Velkor::ApplyPlanText("[]");
        Velkor::MainFollowState() = Velkor::FollowState{};
    }

    // The popups among the root group's children, in order.
    std::vector<MapTips*> Popups() { return PopupsIn(host.root); }
    std::vector<PilotView*> Entries()
    {
        std::vector<PilotView*> entries;
        // The children are walked in drawing order, so entries come out in the order they were
        // added; the stacking test relies on this.
        for (uiView* child : host.root.rootGroup.children) {
            if (auto* entry = dynamic_cast<PilotView*>(child)) {
                entries.push_back(entry);
            }
        }
        return entries;
    }
    // A stand-in information shelf (view 111) from the left edge to the window's right.
    uiView* AddShelf(float left)
    {
        auto* shelf = new uiView;
        shelf->id = 111;
        // The left edge is an offset from the root's left, and the right edge is tied to the
        // root's right. With left at 550 the shelf covers 550 to 1280.
        shelf->SetX(Velkor::uiDimension::RelativeOffset(0, Velkor::uiAnchor::OfId(0, 0), Velkor::uiLength::Px(left)));
        shelf->SetWidth(Velkor::uiDimension::Relative(1, Velkor::uiAnchor::OfId(1, 0)));
        shelf->SetY(Velkor::uiDimension::Relative(0, Velkor::uiAnchor::OfId(0, 0)));
        shelf->SetHeight(Velkor::uiDimension::Fixed(Velkor::uiLength::Px(100)));
        EXPECT_TRUE(host.root.AddToRoot(shelf));
        // The layout gives the shelf its frame now, before a pick has to be placed beside it.
        host.root.Layout();
        return shelf;
    }
    static void Tap(MapTips* tips, uiViewId button)
    {
        // The handler is called directly, without hit testing, gestures or waiting, so this also
        // works where a mouse click would need the timer. A missing button fails the test, but the
        // assertion returns from this helper alone and the caller goes on.
        uiView* view = tips->pack.FindView(button);
        ASSERT_NE(view, nullptr);
        view->OnTap(view, 0, 0);
    }
    // Paints the window once (the title bar looks the name up again while it shows the MMSI).
    void Paint()
    {
        Velkor::Image image;
        Velkor::Canvas canvas;
        ASSERT_TRUE(image.Create(kMapTipsWidth, kMapTipsHeight) && canvas.BeginImage(image));
        canvas.BeginDraw();
        host.Paint(&canvas);
        canvas.EndDraw();
    }

    // The clock is declared before the scope that installs it and before the host, so on
    // destruction the host and its popups go first, with the fake clock still in place.
    Velkor::FakeClock clock;
    Velkor::ScopedClock scopedClock{clock};
    Velkor::uiWindowHost host;
    // The names of the records, and those of the name index.
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, std::string> indexed;
    std::vector<uint32_t> searches;
    std::vector<uint32_t> centred;
};

TEST_F(MapTipsFixture, APopupStandsBesideThePickClearOfTheShelfAndInsideTheWindow)
{
    // A popup normally stands 5 units right of the pick with its bottom 5 units above it. A
    // target's popup is 30 units high, so a pick at y 400 gives a top of 400 - 35 * 5 = 225; a
    // point's is 22 high, which gives 400 - 27 * 5 = 265.
    struct Case {
        const char* name;
        bool point;
        float shelfLeft;  // 0 for no shelf
        double x;
        double y;
        float left;
        float top;
    };
    const float u = kMapTipsUnit;
    // In the first case the shelf starts at 550 and an unmoved popup would span 425 to 689. It
    // moves to 550 - 289 = 261 and ends at 525, 5 units short of the shelf. Near the top, 100 -
    // 175 would be negative, so the top is held at one popup height, 150. Below the viewport, the
    // pick counts as if at 700, which gives 525 instead of 605.
    const Case cases[] = {
        {"shelf 30 u right of the pick", false, 400 + 30 * u, 400, 400, 400 + 30 * u - 57.8f * u, 400 - 35 * u},
        {"no shelf", false, 0, 400, 400, 400 + 5 * u, 400 - 35 * u},
        {"shelf left of the pick", false, 100, 400, 400, 400 + 5 * u, 400 - 35 * u},
        {"near the top", false, 0, 400, 100, 400 + 5 * u, 30 * u},
        {"below the viewport", false, 0, 400, 780, 400 + 5 * u, kMapTipsViewportHeight - 35 * u},
        {"point, shelf 30 u right", true, 400 + 30 * u, 400, 400, 400 + 30 * u - 45 * u, 400 - 27 * u},
        {"point near the top", true, 0, 400, 100, 400 + 5 * u, 22 * u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This empties the root pack, so each case starts without the previous shelf and gets a
        // newly made popup, which the check of isNew at the end depends on.
        host.root.RemoveView(0, true);
        if (c.shelfLeft > 0) {
            AddShelf(c.shelfLeft);
        }
        if (c.point) {
            ShowPointTipsOn(host.root, c.x, c.y);
        } else {
            ShowMapTipsOn(host.root, 412000001, c.x, c.y);
        }
        ASSERT_EQ(Popups().size(), 1u);
        MapTips* tips = Popups()[0];
        EXPECT_NEAR(tips->frame.left, c.left, 0.01);
        EXPECT_NEAR(tips->frame.top, c.top, 0.01);
        EXPECT_NEAR(tips->frame.Width(), (c.point ? 40.0f : 52.8f) * u, 0.01);
        EXPECT_NEAR(tips->frame.Height(), (c.point ? 22.0f : 30.0f) * u, 0.01);
        EXPECT_EQ(tips->isNew, 1);
    }
}

TEST_F(MapTipsFixture, TheSameShipAgainMovesTheUnpinnedPopupAndRebuildsItsEntries)
{
    Velkor::ApplyPlanText(PlanJson({PlanItemJson(1001, 1000, "甲"), PlanItemJson(1001, 2000, "乙")}));
    ShowMainMapTips(1001, 400, 400);
    ASSERT_EQ(Popups().size(), 1u);
    MapTips* tips = Popups()[0];
    ASSERT_NE(tips->card, nullptr);
    EXPECT_EQ(tips->card->targetMmsi, 1001);
    EXPECT_EQ(tips->card->pointMode, 0);
    // This is a copy, because the second pick replaces the popup's own map. Its view pointers are
    // stale after that pick, so the loop below may use the ids alone.
    const auto before = tips->entries;
    ASSERT_EQ(before.size(), 2u);

    ShowMainMapTips(1001, 600, 300);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_NEAR(tips->frame.left, 600 + 5 * kMapTipsUnit, 0.01);
    EXPECT_EQ(tips->card->targetMmsi, 1001);
    ASSERT_EQ(tips->entries.size(), 2u);
    // The rebuilt entries must carry fresh ids. If an old id were used again, a lookup kept from
    // before the pick would find a different entry.
    for (const auto& [id, entry] : before) {
        EXPECT_EQ(tips->entries.count(id), 0u) << "the old entries are gone";
        EXPECT_EQ(host.root.FindView(id), nullptr);
    }
    EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(MapTipsFixture, HidingTheTipsHidesTheFirstUnpinnedPopupAndLeavesThePinnedOne)
{
    ShowMainMapTips(1001, 400, 400);
    // With the first popup pinned, the next pick has to make a second one, which leaves one popup
    // of each sort to hide.
    Tap(Popups()[0], MapTipsViewId::kPin);
    ShowMainMapTips(1002, 200, 300);
    ASSERT_EQ(Popups().size(), 2u);

    // The main window's function reaches the popups through the installed hooks, so they are put
    // in place for this one call and replaced by an empty set right after it.
    Velkor::AppCoreHooks hooks;
    Velkor::AddMainPanelHooks(hooks);
    Velkor::SetAppCoreHooks(hooks);
    Velkor::HideMapTips();
    Velkor::SetAppCoreHooks(Velkor::AppCoreHooks{});
    EXPECT_EQ(Popups()[0]->hiddenState, uiViewState::Shown);
    EXPECT_EQ(Popups()[1]->hiddenState, uiViewState::Hidden);
    EXPECT_EQ(Popups()[1]->targetMmsi, 1002);
}

// Through the main window's panel hooks (as the playback strip closes the cards of the ships a next listed day left
// behind): the cards of the ships given close, pinned or not, and the other ships' cards stay as they were.
TEST_F(MapTipsFixture, TheMainWindowClosesTheCardsOfTheShipsGivenPinnedOrNotAndKeepsTheOthers)
{
    // In the first case 1001 and 1003 are pinned and 1002 is not; closing 1001 and 1002 must leave
    // the card of 1003, still pinned. The last case closes 1009, which was never shown, and both
    // cards must stay.
    const struct {
        const char* what;
        std::vector<int32_t> pinned;  // shown and pinned, in order
        int32_t unpinned;             // then shown without a pin
        std::vector<uint32_t> gone;
    } cases[] = {
        {"two ships gone, one pinned; a pinned one kept", {1001, 1003}, 1002, {1001, 1002}},
        {"a pinned ship gone; an unpinned one kept", {1001}, 1003, {1001}},
        {"a ship gone that has no card", {1001}, 1002, {1009}},
    };
    Velkor::AppCoreHooks hooks;
    Velkor::AddMainPanelHooks(hooks);
    Velkor::SetAppCoreHooks(hooks);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cards left by the previous case are closed first; their popups may stay in the root
        // pack and be used again by the picks below.
        Velkor::CloseShipTips();
        double x = 200.0;
        for (const int32_t mmsi : c.pinned) {
            ShowMainMapTips(mmsi, x, 300);
            x += 150.0;
            // The popup is looked up by its ship, because with reused popups its place in the list
            // is not known. Each is tapped once, since a second tap on the pin would release it.
            for (MapTips* tips : Popups()) {
                if (tips->targetMmsi == mmsi) {
                    Tap(tips, MapTipsViewId::kPin);
                }
            }
        }
        ShowMainMapTips(c.unpinned, x, 300);

        Velkor::CloseShipTipsOf(c.gone);
        // Every ship shown is checked, both those closed and those kept. For a closed ship the
        // inner loop must find no card, so the checks of state and pin apply to the kept ones.
        std::vector<int32_t> expected = c.pinned;
        expected.push_back(c.unpinned);
        for (const int32_t mmsi : expected) {
            SCOPED_TRACE(mmsi);
            const bool gone = std::find(c.gone.begin(), c.gone.end(), static_cast<uint32_t>(mmsi)) != c.gone.end();
            const bool pinned = std::find(c.pinned.begin(), c.pinned.end(), mmsi) != c.pinned.end();
            int cards = 0;
            for (MapTips* tips : Popups()) {
                if (tips->targetMmsi != mmsi) {
                    continue;
                }
                ++cards;
                EXPECT_EQ(tips->hiddenState, uiViewState::Shown);
                EXPECT_EQ(tips->pinned, pinned ? 1 : 0);
                ASSERT_NE(tips->card, nullptr);
                EXPECT_EQ(tips->card->targetMmsi, mmsi);
            }
            EXPECT_EQ(cards, gone ? 0 : 1);
        }
        // A popup may remain as an empty shell with INT_MAX for its ship. It must then be hidden
        // and unpinned, or it would cover the chart or be withheld from the next pick.
        for (MapTips* tips : Popups()) {
            if (tips->targetMmsi == INT_MAX) {
                EXPECT_EQ(tips->hiddenState, uiViewState::Hidden);
                EXPECT_EQ(tips->pinned, 0);
            }
        }
    }
    Velkor::SetAppCoreHooks(Velkor::AppCoreHooks{});
}

TEST_F(MapTipsFixture, AClosedPinnedPopupIsFreeAndItsShipPickedAgainShowsHerCard)
{
    ShowMainMapTips(1001, 400, 400);
    MapTips* tips = Popups()[0];
    Tap(tips, MapTipsViewId::kPin);
    ASSERT_EQ(tips->pinned, 1);
    // Closing has to release the pin as well. A pick of a ship whose popup is pinned changes
    // nothing, so a pin that outlived the closing would keep her card hidden when she is picked
    // again.
    Tap(tips, MapTipsViewId::kClose);
    EXPECT_EQ(tips->hiddenState, uiViewState::Hidden);
    EXPECT_EQ(tips->pinned, 0);

    ShowMainMapTips(1001, 300, 200);
    ASSERT_EQ(Popups().size(), 1u) << "the closed popup is reused";
    EXPECT_EQ(tips->hiddenState, uiViewState::Shown);
    EXPECT_EQ(tips->targetMmsi, 1001);
    EXPECT_NEAR(tips->frame.left, 300 + 5 * kMapTipsUnit, 0.01);
}

TEST_F(MapTipsFixture, APinnedPopupStaysAndItsShipPickedAgainChangesNothing)
{
    ShowMainMapTips(1001, 400, 400);
    MapTips* first = Popups()[0];
    Tap(first, MapTipsViewId::kPin);
    EXPECT_EQ(first->pinned, 1);

    // The pinned popup is not available to this pick, so a second one appears behind it in the
    // list, with an id of its own.
    ShowMainMapTips(1002, 200, 300);
    ASSERT_EQ(Popups().size(), 2u);
    MapTips* second = Popups()[1];
    EXPECT_EQ(first->targetMmsi, 1001);
    EXPECT_EQ(second->targetMmsi, 1002);
    EXPECT_EQ(second->card->targetMmsi, 1002);
    EXPECT_NE(first->id, second->id);

    // The frame is copied so that the next pick can be shown to move neither popup: the ship is
    // already on a pinned card, and the free popup must not take her as well.
    const Velkor::RectF secondFrame = second->frame;
    ShowMainMapTips(1001, 900, 500);
    ASSERT_EQ(Popups().size(), 2u);
    EXPECT_EQ(second->targetMmsi, 1002);
    EXPECT_EQ(second->frame.left, secondFrame.left);
    EXPECT_NEAR(first->frame.left, 400 + 5 * kMapTipsUnit, 0.01);

    // INT_MAX is no target.
    ShowMainMapTips(INT_MAX, 10, 10);
    // INT_MAX is what a point's popup holds in place of a ship, so as a pick it must be ignored
    // and leave the free popup on 1002.
    EXPECT_EQ(second->targetMmsi, 1002);
}

TEST_F(MapTipsFixture, AShipWithoutANameShowsHerMmsiStartsOneSearchAndTakesTheNameLater)
{
    ShowMainMapTips(1001, 400, 400);
    MapTips* tips = Popups()[0];
    EXPECT_EQ(tips->title, L"MMSI：1001");
    // The record has no name, so the pick starts one online search. The count is checked again
    // after the paints, because painting looks the name up repeatedly and must not search each
    // time.
    EXPECT_EQ(searches, (std::vector<uint32_t>{1001}));
    Paint();
    EXPECT_EQ(tips->title, L"MMSI：1001");

    // GBK for 东海, as the target table keeps names.
    names[1001] = "\xB6\xAB\xBA\xA3";
    // Painting alone brings the new title; there is no new pick and no timer call in between.
    Paint();
    EXPECT_EQ(tips->title, L"东海");
    EXPECT_EQ(searches.size(), 1u);

    names[1002] = "PACIFIC";
    // The unpinned popup is reused for this ship, so the pointer from the first pick is still
    // good. A named ship starts no search.
    ShowMainMapTips(1002, 400, 400);
    EXPECT_EQ(tips->title, L"PACIFIC");
    EXPECT_EQ(searches.size(), 1u);
}

// The title is the record's name, else the name index's, else the MMSI; a search starts whenever the record has no
// name; at every paint the title takes the record's name as it is then.
TEST_F(MapTipsFixture, TheTitleFollowsTheRecordsNameAndStandsInWithTheIndexedName)
{
    struct Case {
        const char* name;
        std::string record;
        std::string index;
        std::wstring picked;
        bool searched;
        std::string recordLater;
        std::wstring painted;
    };
    // The index name serves for the title alone: in "only the index" the popup reads BRAVO and a
    // search still starts, because the record is empty. When the record later says CHARLIE, that
    // replaces BRAVO at the next paint.
    const Case cases[] = {
        {"named record", "ALPHA", "BRAVO", L"ALPHA", false, "ALPHA", L"ALPHA"},
        {"renamed record", "ALPHA", "", L"ALPHA", false, "DELTA", L"DELTA"},
        {"only the index", "", "BRAVO", L"BRAVO", true, "", L"BRAVO"},
        {"the index, then the record", "", "BRAVO", L"BRAVO", true, "CHARLIE", L"CHARLIE"},
        {"nobody", "", "", L"MMSI：1001", true, "", L"MMSI：1001"},
        {"nobody, then the record", "", "", L"MMSI：1001", true, "CHARLIE", L"CHARLIE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three are cleared because the fixture is shared by the cases; a name or a search
        // left over would decide the next one.
        searches.clear();
        names.clear();
        indexed.clear();
        if (!c.record.empty()) {
            names[1001] = c.record;
        }
        if (!c.index.empty()) {
            indexed[1001] = c.index;
        }
        ShowMainMapTips(1001, 400, 400);
        ASSERT_EQ(Popups().size(), 1u);
        MapTips* tips = Popups()[0];
        EXPECT_EQ(tips->title, c.picked);
        EXPECT_EQ(searches.size(), c.searched ? 1u : 0u);
        // This first paint comes before the record changes and must leave the picked title alone,
        // so a change after the second paint can come only from the record.
        Paint();
        EXPECT_EQ(tips->title, c.picked);
        // An empty recordLater means that the record stays as it was, not that its name is erased.
        if (!c.recordLater.empty()) {
            names[1001] = c.recordLater;
        }
        Paint();
        EXPECT_EQ(tips->title, c.painted);
        // The point's popup takes the next pick, so the next case picks afresh.
        ShowMainPointTips(500, 400);
    }
}

TEST_F(MapTipsFixture, CollapsingLeavesTheTitleBarWhoseTapCentresOnTheShipAndEndsFollowing)
{
    ShowMainMapTips(1001, 400, 400);
    MapTips* tips = Popups()[0];
    // Expanded, the title tap does nothing.
    Tap(tips, MapTipsViewId::kTitleBar);
    EXPECT_TRUE(centred.empty());

    Tap(tips, MapTipsViewId::kCollapse);
    EXPECT_EQ(tips->collapsed, 1);
    // The full 30 units are the 5.5 of the title bar and the 24.5 of the card. Collapsing takes
    // the card's height to zero and leaves the bar.
    EXPECT_NEAR(tips->frame.Height(), 5.5f * kMapTipsUnit, 0.01);
    EXPECT_NEAR(tips->card->frame.Height(), 0.0f, 0.01);
    EXPECT_NEAR(tips->pack.FindView(MapTipsViewId::kTitleBar)->frame.Height(), 5.5f * kMapTipsUnit, 0.01);

    // Following is switched on by hand so that the tap has something to end; otherwise the next
    // own-ship update could undo the centring.
    Velkor::MainFollowState().FollowingOwnShip = true;
    Tap(tips, MapTipsViewId::kTitleBar);
    EXPECT_EQ(centred, (std::vector<uint32_t>{1001}));
    // Zero means that the title bar still has a centring try to make on the timer, even though the
    // first call reported success.
    EXPECT_EQ(tips->centringDone, 0);
    EXPECT_FALSE(Velkor::MainFollowState().FollowingOwnShip);

    Tap(tips, MapTipsViewId::kCollapse);
    EXPECT_EQ(tips->collapsed, 0);
    EXPECT_NEAR(tips->frame.Height(), 30.0f * kMapTipsUnit, 0.01);
    EXPECT_NEAR(tips->card->frame.Height(), 24.5f * kMapTipsUnit, 0.01);
}

TEST_F(MapTipsFixture, ClosingHidesThePopupRemovesItsEntriesKeepsItsCardAndTheNextPickReusesIt)
{
    Velkor::ApplyPlanText(PlanJson({PlanItemJson(1001, 1000, "甲")}));
    ShowMainMapTips(1001, 400, 400);
    MapTips* tips = Popups()[0];
    ASSERT_EQ(Entries().size(), 1u);
    Tap(tips, MapTipsViewId::kClose);
    EXPECT_EQ(tips->hiddenState, uiViewState::Hidden);
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(tips->entries.empty());
    // The card is kept with its old ship while the popup is hidden; the next pick gives it the new
    // one.
    EXPECT_EQ(tips->card->targetMmsi, 1001);

    ShowMainMapTips(1002, 300, 300);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(tips->hiddenState, uiViewState::Shown);
    // The reused popup moves to the end of the children, which is drawn last, so it stands in
    // front of everything shown since it was closed.
    EXPECT_EQ(host.root.rootGroup.children.back(), tips);
    EXPECT_EQ(tips->card->targetMmsi, 1002);
}

TEST_F(MapTipsFixture, ACollapsedPopupThatChangesModeOpensExpandedAtTheNewModesFullHeight)
{
    ShowMainMapTips(1001, 400, 400);
    MapTips* tips = Popups()[0];
    Tap(tips, MapTipsViewId::kCollapse);
    ASSERT_EQ(tips->collapsed, 1);
    ShowMainPointTips(500, 400);
    ASSERT_EQ(Popups().size(), 1u);
    // A point's popup has no collapse button, so one that stayed collapsed could not be opened by
    // the user.
    EXPECT_EQ(tips->collapsed, 0);
    EXPECT_NEAR(tips->frame.Height(), 22.0f * kMapTipsUnit, 0.01);
    EXPECT_NEAR(tips->frame.Width(), 40.0f * kMapTipsUnit, 0.01);
    EXPECT_EQ(tips->title, L"目标点");
    EXPECT_EQ(tips->targetMmsi, INT_MAX);
    EXPECT_EQ(tips->card->targetMmsi, INT_MAX);
    EXPECT_EQ(tips->card->pointMode, 1);
    EXPECT_EQ(tips->card->pointX, tips->pointX);
    EXPECT_EQ(tips->card->pointY, tips->pointY);
    // The collapse button takes no place in point mode; the title bar ends at the pin.
    EXPECT_TRUE(tips->pack.FindView(MapTipsViewId::kCollapse)->IsGone());
    EXPECT_NEAR(tips->pack.FindView(MapTipsViewId::kTitleBar)->frame.right,
                tips->pack.FindView(MapTipsViewId::kPin)->frame.left, 0.01);

    // A chart point under the pick: the main view's transform taken backwards.
    Velkor::ViewTransform transform;
    {
        // The transform is copied under the view's lock, and the conversion below runs on the copy
        // after the lock is released.
        std::lock_guard<std::mutex> lock(Velkor::ViewMutex());
        transform = Velkor::MainChartView().transform;
    }
    double wx = 0;
    double wy = 0;
    transform.ScreenToWorld(500, 400, wx, wy);
    // The popup must have made the same calculation from the same pick, so the values are compared
    // to floating-point precision and not to a pixel.
    EXPECT_DOUBLE_EQ(tips->pointX, wx);
    EXPECT_DOUBLE_EQ(tips->pointY, wy);

    ShowMainMapTips(1001, 400, 400);
    EXPECT_EQ(tips->collapsed, 0);
    EXPECT_NEAR(tips->frame.Height(), 30.0f * kMapTipsUnit, 0.01);
    EXPECT_FALSE(tips->pack.FindView(MapTipsViewId::kCollapse)->IsGone());
    // Expanded, its title tap leaves the chart and the own-ship following alone.
    Velkor::MainFollowState().FollowingOwnShip = true;
    Tap(tips, MapTipsViewId::kTitleBar);
    EXPECT_TRUE(centred.empty());
    EXPECT_TRUE(Velkor::MainFollowState().FollowingOwnShip);
    Velkor::MainFollowState().FollowingOwnShip = false;
    // The first collapse tap collapses it.
    Tap(tips, MapTipsViewId::kCollapse);
    EXPECT_EQ(tips->collapsed, 1);
    EXPECT_NEAR(tips->frame.Height(), 5.5f * kMapTipsUnit, 0.01);
}

TEST_F(MapTipsFixture, TwoPlansOfOneShipStackTwoEntriesUnderThePopup)
{
    Velkor::ApplyPlanText(
        PlanJson({PlanItemJson(1001, 1000, "甲"), PlanItemJson(1002, 1000, "丙"), PlanItemJson(1001, 2000, "乙")}));
    ShowMainMapTips(1001, 400, 400);
    MapTips* tips = Popups()[0];
    const std::vector<PilotView*> entries = Entries();
    // The plan of ship 1002 lies between the two of 1001 in the list and must be skipped without
    // leaving a gap.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->item.nameZH, "甲");
    EXPECT_EQ(entries[1]->item.nameZH, "乙");
    // The popup spans y 225 to 375. The gap is 0.3 units, or 1.5 pixels, and an entry is 75 pixels
    // high, so the first entry runs from 376.5 to 451.5 and the second starts at 453.
    EXPECT_NEAR(entries[0]->frame.top, tips->frame.bottom + 0.3f * kMapTipsUnit, 0.01);
    EXPECT_NEAR(entries[1]->frame.top, entries[0]->frame.bottom + 0.3f * kMapTipsUnit, 0.01);
    EXPECT_NEAR(entries[0]->frame.Height(), 15.0f * kMapTipsUnit, 0.01);
    EXPECT_EQ(entries[0]->frame.left, tips->frame.left);
    EXPECT_EQ(entries[0]->frame.right, tips->frame.right);
    for (PilotView* entry : entries) {
        EXPECT_GE(entry->id, kFirstTipsId);
        // The popup's map is keyed by the entry's view id and must point to the very view that
        // hangs in the root group.
        EXPECT_EQ(tips->entries.at(entry->id), entry);
    }
}

TEST_F(MapTipsFixture, EntriesAreKeyedByShipAndPlanTimeNotByTheirSum)
{
    // The same ship and time twice: one entry with the later item. Ships 1000 and 2000 at times 5000 and 4000 sum
    // alike and get an entry each.
    Velkor::ApplyPlanText(PlanJson({PlanItemJson(1001, 1000, "旧"), PlanItemJson(1001, 1000, "新"),
                                    PlanItemJson(1000, 5000, "甲"), PlanItemJson(2000, 4000, "乙")}));
    ShowMainMapTips(1001, 400, 400);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0]->item.nameZH, "新");

    // Each popup is pinned before the next pick, so all three ships keep their cards and entries
    // side by side.
    Tap(Popups()[0], MapTipsViewId::kPin);
    ShowMainMapTips(1000, 400, 400);
    Tap(Popups()[1], MapTipsViewId::kPin);
    ShowMainMapTips(2000, 400, 400);
    ASSERT_EQ(Popups().size(), 3u);
    // Both sums are 6000. With a key made from the sum, the pick of 2000 would meet the entry of
    // ship 1000 and get none of its own, and the count for 2000 would be missing here.
    std::map<uint32_t, int> perShip;
    for (PilotView* entry : Entries()) {
        ++perShip[entry->item.mmsi];
    }
    EXPECT_EQ(perShip, (std::map<uint32_t, int>{{1000, 1}, {1001, 1}, {2000, 1}}));
    EXPECT_EQ(Popups()[2]->entries.size(), 1u);
}

TEST_F(MapTipsFixture, ASecondPopupForAShipWhoseEntriesAnotherShowsUpdatesThemAndGetsNone)
{
    Velkor::ApplyPlanText(PlanJson({PlanItemJson(1001, 1000, "甲")}));
    ShowMainMapTips(1002, 400, 400);
    MapTips* first = Popups()[0];
    Tap(first, MapTipsViewId::kPin);
    ShowMainMapTips(1001, 400, 400);
    MapTips* second = Popups()[1];
    Tap(second, MapTipsViewId::kPin);
    ASSERT_EQ(second->entries.size(), 1u);
    // The address is kept to prove that the later pick updates this entry in place and does not
    // replace it.
    PilotView* shown = second->entries.begin()->second;

    Velkor::ApplyPlanText(PlanJson({PlanItemJson(1001, 1000, "改")}));
    // The second tap on the pin releases the first popup. It stands before the pinned one that
    // already shows ship 1001, so it takes the pick, unlike a free popup standing behind the
    // pinned one.
    Tap(first, MapTipsViewId::kPin);
    ShowMainMapTips(1001, 200, 200);
    EXPECT_EQ(first->targetMmsi, 1001);
    // An entry belongs to one popup at a time. The first popup shows the ship without entries,
    // while the entry under the second takes the changed plan.
    EXPECT_TRUE(first->entries.empty());
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0], shown);
    EXPECT_EQ(shown->item.nameZH, "改");
}

TEST_F(MapTipsFixture, ClosingAFormLateInTheRunLeavesEveryPopupInPlace)
{
    // 200 s after start: a clock-based id would lie above the popup masks and the toast.
    clock.AdvanceMilliseconds(200000);
    Velkor::ApplyPlanText(PlanJson({PlanItemJson(1001, 1000, "甲")}));
    ShowMainMapTips(1001, 400, 400);
    Tap(Popups()[0], MapTipsViewId::kPin);
    ShowMainPointTips(300, 300);
    ASSERT_EQ(Popups().size(), 2u);
    // The ids are collected before the form opens, so that they can be looked up after closing
    // without touching views that may be gone.
    std::vector<uiViewId> ids;
    for (MapTips* tips : Popups()) {
        ids.push_back(tips->id);
        EXPECT_GE(tips->id, kFirstTipsId);
        EXPECT_NE(tips->tag, 0u);
    }
    ids.push_back(Entries()[0]->id);

    // The root pack takes the form over when ShowForm succeeds, so nothing is deleted here.
    auto* form = new Velkor::uiForm;
    Velkor::uiView::SetFixedSize(form, 200, 100);
    ASSERT_NE(host.root.ShowForm(form, 0, false), nullptr);
    // Closing a form takes away what stands above its mask. The popups were opened earlier and lie
    // below it, so their ids must not make them look like part of the form.
    EXPECT_TRUE(host.root.CloseTopForm());
    for (uiViewId id : ids) {
        EXPECT_NE(host.root.FindView(id), nullptr) << id;
    }
    EXPECT_EQ(Popups().size(), 2u);
}

TEST_F(MapTipsFixture, APlanWhoseTimeAndMmsiSumToAFixedIdLeavesThatViewAlone)
{
    uiView* shelf = AddShelf(1000);
    // Plan time 11 and ship 100 add up to 111, the id of the shelf. An entry with the sum as its
    // id would collide with the shelf in every lookup.
    Velkor::ApplyPlanText(PlanJson({PlanItemJson(100, 11, "甲")}));
    ShowMainMapTips(100, 400, 400);
    EXPECT_EQ(host.root.FindView(111), shelf);
    EXPECT_EQ(dynamic_cast<PilotView*>(shelf), nullptr);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0]->item.nameZH, "甲");
    EXPECT_NE(Entries()[0]->id, 111);
}

TEST_F(MapTipsFixture, ScriptedMouseInputDragsPinsCollapsesExpandsAndClosesThePopup)
{
    ShowMainMapTips(1001, 400, 400);
    MapTips* tips = Popups()[0];
    // The frame is copied because the popup's own frame changes during the drag, and the end
    // position is measured from here.
    const Velkor::RectF start = tips->frame;
    uiView* bar = tips->pack.FindView(MapTipsViewId::kTitleBar);
    // These events pass through the window host's hit testing and gestures, unlike the fixture's
    // Tap, which calls the handlers itself.
    auto mouse = [this](Velkor::uiMouseAction action, float x, float y) {
        Velkor::uiMouseEvent event;
        event.action = action;
        event.x = x;
        event.y = y;
        host.Mouse(event);
    };
    // The clock moves before each timer call, so the host sees time pass in steps of 10 ms, as it
    // would from a running timer.
    auto wait = [this](int milliseconds) {
        for (int t = 0; t < milliseconds; t += 10) {
            clock.AdvanceMilliseconds(10);
            host.Timer();
        }
    };
    auto click = [&](uiViewId id) {
        // The frame is relative to the popup's pack, so the pack's origin is added to get window
        // pixels. It is read at every click because the popup has been dragged and its height
        // changes when it collapses.
        const Velkor::RectF f = tips->pack.FindView(id)->frame;
        const float x = tips->pack.originX + (f.left + f.right) / 2;
        const float y = tips->pack.originY + (f.top + f.bottom) / 2;
        mouse(Velkor::uiMouseAction::LeftDown, x, y);
        mouse(Velkor::uiMouseAction::LeftUp, x, y);
        // The pause separates the clicks, so that two taps on the collapse button are not taken
        // for one double tap.
        wait(400);
    };

    // The title bar's middle, dragged 100 pixels right and 50 down.
    const float x0 = tips->pack.originX + (bar->frame.left + bar->frame.right) / 2;
    const float y0 = tips->pack.originY + (bar->frame.top + bar->frame.bottom) / 2;
    mouse(Velkor::uiMouseAction::LeftDown, x0, y0);
    EXPECT_EQ(tips->dragging, 0);
    for (int step = 1; step <= 10; ++step) {
        wait(10);
        mouse(Velkor::uiMouseAction::Move, x0 + 10.0f * static_cast<float>(step), y0 + 5.0f * static_cast<float>(step));
        // The first two moves are left unchecked, because a drag may need some travel before it
        // starts. From the third, 30 pixels right and 15 down, it must be under way.
        if (step > 2) {
            EXPECT_EQ(tips->dragging, 1) << step;
        }
    }
    mouse(Velkor::uiMouseAction::LeftUp, x0 + 100, y0 + 50);
    EXPECT_EQ(tips->dragging, 0);
    // The popup follows the pointer from where it was grabbed, so it moves by the whole 100 by 50
    // pixels, including the travel before the drag started.
    EXPECT_NEAR(tips->frame.left, start.left + 100, 0.5);
    EXPECT_NEAR(tips->frame.top, start.top + 50, 0.5);
    wait(400);

    click(MapTipsViewId::kPin);
    EXPECT_EQ(tips->pinned, 1);
    click(MapTipsViewId::kCollapse);
    EXPECT_EQ(tips->collapsed, 1);
    EXPECT_NEAR(tips->frame.Height(), 5.5f * kMapTipsUnit, 0.01);
    click(MapTipsViewId::kCollapse);
    EXPECT_EQ(tips->collapsed, 0);
    EXPECT_NEAR(tips->frame.Height(), 30.0f * kMapTipsUnit, 0.01);
    click(MapTipsViewId::kClose);
    EXPECT_EQ(tips->hiddenState, uiViewState::Hidden);
}

TEST_F(MapTipsFixture, TheMeetingLayersPickShowsTheShipsPopupThroughTheMainWindowAndEndsFollowing)
{
    Velkor::AppCoreHooks hooks;
    Velkor::AddMainPanelHooks(hooks);
    Velkor::SetAppCoreHooks(hooks);
    // Following is on before the pick, since otherwise the view would be pulled back to the own
    // ship and away from the ship picked.
    Velkor::MainFollowState().FollowingOwnShip = true;
    Velkor::ShowMeetingPick(1001, 300, 200);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0]->targetMmsi, 1001);
    EXPECT_NEAR(Popups()[0]->frame.left, 300 + 5 * kMapTipsUnit, 0.01);
    EXPECT_FALSE(Velkor::MainFollowState().FollowingOwnShip);
    // The popup is unpinned, so the point takes it over and its ship becomes INT_MAX.
    Velkor::ShowPointTips(100, 300);
    EXPECT_EQ(Popups()[0]->targetMmsi, INT_MAX);
    Velkor::SetAppCoreHooks(Velkor::AppCoreHooks{});
}

// A picked target and nothing else.
class MapTipsTraffic : public Velkor::ShellTraffic {
public:
    // The object is the shell's traffic source from construction to destruction. The destructor
    // sets null and restores nothing, so two must not overlap.
    MapTipsTraffic() { Velkor::SetShellTraffic(this); }
    ~MapTipsTraffic() override { Velkor::SetShellTraffic(nullptr); }
    bool OwnShipWorldPosition(double&, double&) override { return false; }
    // This is the ship of the popup in the test below, so the ship tapped and the picked target
    // agree.
    uint32_t PickedMmsi() override { return 1001; }
};

TEST_F(MapTipsFixture, AfterATitleTapTheTitleBarRetriesCentringOnceASecondAndToastsAFailure)
{
    MapTipsTraffic traffic;
    std::vector<std::string> toasts;
    // The function refers to the local list, so it is removed at the end of the test before the
    // list is destroyed.
    Velkor::SetToastFunction([&toasts](Velkor::uiRootPack*, std::string_view text) { toasts.emplace_back(text); });
    int retries = 0;
    CurrentMapTipsServices().centerOnPickedTarget = [&retries] {
        ++retries;
        return false;
    };
    ShowMainMapTips(1001, 400, 400);
    MapTips* tips = Popups()[0];
    Tap(tips, MapTipsViewId::kCollapse);
    // The tick is static and shared by all popups, so its value may come from an earlier test.
    // Setting it to now makes the one-second wait start here.
    MapTips::lastCentringTick = clock.TickMilliseconds();
    Tap(tips, MapTipsViewId::kTitleBar);
    ASSERT_EQ(tips->centringDone, 0);
    // These 99 timer steps reach 990 ms, just short of the second. The next three reach 1020 ms
    // and cross it once, which gives exactly one try.
    for (int t = 0; t < 990; t += 10) {
        clock.AdvanceMilliseconds(10);
        host.Timer();
    }
    EXPECT_EQ(retries, 0);
    for (int t = 0; t < 30; t += 10) {
        clock.AdvanceMilliseconds(10);
        host.Timer();
    }
    EXPECT_EQ(retries, 1);
    // A failed try also ends the waiting: the user gets one toast, and the two further seconds
    // below bring no second try.
    EXPECT_EQ(tips->centringDone, 1);
    EXPECT_EQ(toasts, (std::vector<std::string>{"定位失败"}));
    for (int t = 0; t < 2000; t += 10) {
        clock.AdvanceMilliseconds(10);
        host.Timer();
    }
    EXPECT_EQ(retries, 1);
    Velkor::SetToastFunction({});
}

TEST(MapTipsTextTest, EntryTextsJoinThePilotsFormatTheTimeAndJoinThePassage)
{
    Velkor::PlanItem item;
    // An item without pilots gives dashes, not an empty text.
    EXPECT_EQ(PilotNamesText(item), L"---");
    item.pilots = {"王", "李", "张"};
    EXPECT_EQ(PilotNamesText(item), L"王,李,张");
    item.startPos = "宝山";
    // With no end position the start stands alone, without the joining dash.
    EXPECT_EQ(PassageText(item), L"宝山");
    item.endPos = "外高桥";
    EXPECT_EQ(PassageText(item), L"宝山-外高桥");

    // In a POSIX zone string the sign is reversed: CST-8 is eight hours ahead of UTC, so 08:30
    // becomes 16:30. The call to tzset makes the C library take up the changed variable.
    setenv("TZ", "CST-8", 1);
    tzset();
    // 2026-12-12 08:30 UTC.
    EXPECT_EQ(PlanTimeText(1797064200), L"2026-12-12 16:30");
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(PlanTimeText(1797064200), L"2026-12-12 08:30");
    // The zone belongs to the whole process, so the variable is removed again and later tests do
    // not run under it.
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace UI
