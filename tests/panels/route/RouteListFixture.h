// The route list's screen for tests: temporary "localRoute.lst" and "route.lst" written by the route list writer and
// loaded into the two process-wide route stores (linked to the route selection and the meeting check), an open
// settings store, a 1280 × 800 window host at 0.2 mm per pixel on a fake clock with its edit window, a tool shelf
// (view 119) and the route list block in it, with scripted mouse input and the toasts as text.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "app/RouteSelection.h"
#include "app/SettingsRecord.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "base/SqliteBase.h"
#include "base/Text.h"
#include "overlays/RouteStore.h"
#include "panels/main/MainViewIds.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/BkObjectList.h"
#include "panels/route/RouteList.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/RouteListWriter.h"
#include "tests/ui/EditTestSupport.h"
#include "traffic/MeetingRoutes.h"
#include "ui/ConfirmForm.h"
#include "ui/FormTitle.h"
#include "ui/uiShelf.h"
#include "ui/uiToast.h"
#include "ui/uiWindowHost.h"

namespace Velkor::RouteListTesting {

// A route's waypoints as (latitude, longitude) pairs.
using RouteShape = std::vector<std::pair<double, double>>;

// A route of three waypoints about 5 km apart near 30° N 122° E, shifted north by the step in hundredths of a degree.
inline RouteShape LongLegs(int step = 0)
{
    const double north = 0.01 * step;
    return {{30.0 + north, 122.0}, {30.05 + north, 122.05}, {30.1 + north, 122.0}};
}

// Two waypoints about 50 m apart.
inline RouteShape ShortLeg()
{
    return {{30.3, 122.3}, {30.3004, 122.3}};
}

inline Writers::RouteListRow RouteRow(int32_t order, const std::string& name, const RouteShape& shape)
{
    std::vector<std::string> names;
    for (size_t i = 1; i <= shape.size(); ++i) {
        names.push_back("WP" + std::to_string(i));
    }
    return Writers::RouteListRow{order, name, Writers::PackRouteGeometry(TestSupport::RouteCentimetres(shape)),
                                 Writers::RouteDocumentOfNames(names)};
}

// A plain block of a kind for the tool shelf; counts its destructions.
class RouteTestBlock : public uiBlock {
public:
    explicit RouteTestBlock(int kind) : kind_(kind) {}
    ~RouteTestBlock() override { ++destroyed; }
    int BlockId() const override { return kind_; }
    float Width() const override { return shelf != nullptr ? shelf->frame.Width() : 0.0f; }
    float Height() const override { return 100.0f; }
    static inline int destroyed = 0;
    int reloads = 0;

private:
    int kind_;
};

class RouteListScreen {
public:
    RouteListScreen(const std::vector<Writers::RouteListRow>& local, const std::vector<Writers::RouteListRow>& shared)
    {
        clock.SetCalendarSeconds(1765500000);
        EXPECT_TRUE(Writers::WriteRouteList(localPath, local));
        EXPECT_TRUE(Writers::WriteRouteList(sharedPath, shared));
        EXPECT_TRUE(KeyValueTable::Open(temp.Join("settings.db"), "settings"));
        CurrentSettings() = SettingsRecord{};
        SetActiveRouteIsLocal(false);
        CurrentChartEditState().Clear();
        CurrentChartEditState().objectKind = 0;
        LoadStores();
        InstallRouteStoreLinks();
        for (RouteStore* store : {&LocalRoutes(), &SharedRoutes()}) {
            store->SetViewFitter([this](const DoubleRect&, double) { ++zooms; });
        }
        host->Resize(1280, 800);
        shelf = new UI::TransShelf;
        shelf->id = MainViewId::kToolShelf;
        shelf->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        shelf->SetWidth(uiDimension::Fixed(uiLength::Mm(60)));
        shelf->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        shelf->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
        host->root.AddToRoot(shelf);
        Open();
    }

    ~RouteListScreen()
    {
        // Both editor makers, which the route panels' hooks set (a test may install them).
        UI::BkNewRoute::WaypointEditor() = {};
        UI::BkObjectList::CoordinateEditor() = {};
        editWindow.reset();
        host.reset();
        for (RouteStore* store : {&LocalRoutes(), &SharedRoutes()}) {
            store->SetViewFitter(nullptr);
            store->Clear();
        }
        InstallRouteStores(nullptr, nullptr);
        SetMeetingRouteStores(nullptr, nullptr);
        KeyValueTable::CloseGlobal();
        CurrentSettings() = SettingsRecord{};
        SetActiveRouteIsLocal(false);
        CurrentChartEditState().Clear();
        CurrentChartEditState().objectKind = 0;
    }

    void LoadStores()
    {
        LocalRoutes().Clear();
        SharedRoutes().Clear();
        EXPECT_TRUE(LocalRoutes().LoadLocalRoutes(localPath));
        SharedRoutes().LoadFile(sharedPath);
    }

    // A new route list block at the end of the tool shelf, filled and laid out.
    void Open()
    {
        block = new UI::BkNewRoute;
        block->OnClose = [this] { ++closes; };
        block->list->BuildSections();
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        host->root.Layout();
    }

    // The program's next start: the stores read again and the route restored from what the settings store holds.
    bool Restart()
    {
        LoadStores();
        SettingsRecord record;
        OutsideSettings outside;
        StoreSettingsSource source(KeyValueTable::Settings());
        ReadSettings(source, record, outside);
        CurrentSettings() = record;
        return RestoreActiveRoute(record.RouteName, record.RouteLocation, record.RouteReverse);
    }

    // The stored settings keys in the order of their last writes, with their values.
    std::vector<std::pair<std::string, std::string>> StoredWrites()
    {
        std::vector<std::pair<std::string, std::string>> writes;
        SqlStatement query(*KeyValueTable::Settings().GetStore(), "SELECT key,val FROM settings ORDER BY rowid");
        while (query.Step() == kSqlRow) {
            writes.emplace_back(std::string(query.ColumnText(0)), std::string(query.ColumnText(1)));
        }
        return writes;
    }

    std::string Stored(const char* key) { return KeyValueTable::Settings().Get(key); }

    // The text of the toast after the next timer step (empty without one); the toast is hidden again.
    std::wstring TakeToast()
    {
        host->root.OnTimer();
        auto* toast = dynamic_cast<uiToast*>(host->root.FindView(0x30000));
        std::wstring text = toast != nullptr && !toast->IsGone() ? toast->style.text : std::wstring();
        HideToast(&host->root);
        host->root.OnTimer();
        return text;
    }

    // The rows of the list as "#header", "shared:name" or "own:name".
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (const UI::RouteListRow& row : block->list->Model().rows) {
            rows.push_back(row.header ? "#" + WideToUtf8(row.text)
                                      : (row.shared ? "shared:" : "own:") + WideToUtf8(row.text));
        }
        return rows;
    }

    std::vector<int> ShelfKinds()
    {
        std::vector<int> kinds;
        for (uiBlock* b : shelf->Model().blocks) {
            kinds.push_back(b->BlockId());
        }
        return kinds;
    }

    // The title of the confirm form shown, empty without one.
    std::wstring NoticeShown()
    {
        auto* form = dynamic_cast<UI::ConfirmForm*>(host->root.FindView(UI::ConfirmForm::kFormId));
        return form != nullptr && form->titleRow != nullptr ? form->titleRow->title : std::wstring();
    }

    // The window rectangle's centre of a view of any pack.
    static std::pair<float, float> Centre(const uiView* view)
    {
        const float x = view->hostPack != nullptr ? view->hostPack->originX : 0.0f;
        const float y = view->hostPack != nullptr ? view->hostPack->originY : 0.0f;
        return {x + (view->frame.left + view->frame.right) / 2, y + (view->frame.top + view->frame.bottom) / 2};
    }

    void Wait(int milliseconds)
    {
        while (milliseconds > 0) {
            clock.AdvanceMilliseconds(10);
            host->Timer();
            milliseconds -= 10;
        }
    }

    // A left click at the view's centre, then the double-tap window let pass.
    void Click(const uiView* view)
    {
        ASSERT_NE(view, nullptr);
        const auto [x, y] = Centre(view);
        host->Mouse(uiMouseEvent{uiMouseAction::Move, x, y});
        host->Mouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
        Wait(20);
        host->Mouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
        Wait(500);
    }

    FakeClock clock;
    ScopedClock scopedClock{clock};
    TestSupport::TempDir temp;
    std::string localPath = temp.Join("localRoute.lst");
    std::string sharedPath = temp.Join("route.lst");
    std::unique_ptr<uiWindowHost> host = std::make_unique<uiWindowHost>();
    TestSupport::FakeClipboard clipboard;
    TestSupport::FakeTextInput textInput;
    std::unique_ptr<uiEditWindow> editWindow = std::make_unique<uiEditWindow>(host->root, &clipboard, &textInput);
    uiShelf* shelf = nullptr;
    UI::BkNewRoute* block = nullptr;
    int zooms = 0;
    int closes = 0;
};

}  // namespace Velkor::RouteListTesting
