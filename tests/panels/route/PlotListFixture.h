// The plot list's screen for tests: a temporary "userdb/usermark.lst" behind an installed user-mark store, the preset
// composite styles over the built-in presentation library, a 1280 × 800 window host at 0.2 mm per pixel on a fake
// clock with its edit window, a tool shelf (view 119) and the plot list block in it, the main chart view zoomed in
// on a known box, scripted mouse input and the toasts as text.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/ChartEditState.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/SelectedMarks.h"
#include "overlays/UserMarkListStore.h"
#include "panels/main/MainViewIds.h"
#include "panels/route/AddObjectForm.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/BkObjectList.h"
#include "render/ChartView.h"
#include "tests/support/TempDir.h"
#include "tests/ui/EditTestSupport.h"
#include "ui/CompositeStyles.h"
#include "ui/ConfirmForm.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/uiGroupList.h"
#include "ui/uiKeyboardState.h"
#include "ui/uiShelf.h"
#include "ui/uiToast.h"
#include "ui/uiWindowHost.h"

namespace Velkor::PlotListTesting {

// World metres of the test area (about 30° N 122° E) and the box the chart shows at the start of each test.
constexpr double kBaseX = 13580000.0;
constexpr double kBaseY = 3500000.0;
inline const DoubleRect kStartBox{kBaseX - 20000.0, kBaseY - 20000.0, kBaseX + 20000.0, kBaseY + 20000.0};

// A mark to store: geometry, name, plot kind and points in metres from the base.
struct MarkSpec {
    int32_t prim = 1;
    std::string name;
    int32_t markType = 0;
    std::vector<std::pair<double, double>> points;
    double radius = 0.0;
};

inline MarkSpec PointMark(const std::string& name, double dx, double dy, int32_t type = 0)
{
    return MarkSpec{1, name, type, {{dx, dy}}, 0.0};
}

inline MarkSpec LineMark(const std::string& name, std::vector<std::pair<double, double>> points, int32_t type = 0)
{
    return MarkSpec{2, name, type, std::move(points), 0.0};
}

// A block of a kind for the tool shelf.
class PlotTestBlock : public uiBlock {
public:
    explicit PlotTestBlock(int kind) : kind_(kind) {}
    int BlockId() const override { return kind_; }
    float Width() const override { return shelf != nullptr ? shelf->frame.Width() : 0.0f; }
    float Height() const override { return 100.0f; }

private:
    int kind_;
};

// The preset styles over the built-in library, loaded once per suite.
inline void LoadPresetStyles()
{
    LoadPresentationLibrary();
    for (CompositeStyleKind kind : {CompositeStyleKind::Point, CompositeStyleKind::Line, CompositeStyleKind::Area}) {
        EXPECT_TRUE(ParseCompositeStyles(MarkStyles(kind), PresetCompositeStyles(kind)));
    }
}

inline void FreePresetStyles()
{
    FreeCompositeStyles(PointMarkStyles());
    FreeCompositeStyles(LineMarkStyles());
    FreeCompositeStyles(AreaMarkStyles());
    FreePresentationLibraryGlobals();
}

class PlotListScreen {
public:
    explicit PlotListScreen(const std::vector<MarkSpec>& marks, bool open = true)
    {
        clock.SetCalendarSeconds(1765500000);
        SetDisplayModePalette(0);
        CurrentChartEditState().Clear();
        CurrentChartEditState().objectKind = 0;
        MainFollowState().FollowingOwnShip = true;
        PublishSelectedMarkIds({});
        InstallUserMarkStore(&store);
        EXPECT_TRUE(store.OpenFile(true));
        for (const MarkSpec& spec : marks) {
            ids.push_back(Add(spec));
        }
        EXPECT_TRUE(store.Reload());
        SetMainViewSize(1000, 800);
        FitMainViewToRect(kStartBox, 1.0);
        start = View();

        host->Resize(1280, 800);
        shelf = new UI::TransShelf;
        shelf->id = MainViewId::kToolShelf;
        shelf->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        shelf->SetWidth(uiDimension::Fixed(uiLength::Mm(60)));
        shelf->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        shelf->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
        host->root.AddToRoot(shelf);
        if (open) {
            Open();
        }
    }

    ~PlotListScreen()
    {
        // Both editor makers, which the route panels' hooks set (a test may install them).
        UI::BkObjectList::CoordinateEditor() = {};
        UI::BkNewRoute::WaypointEditor() = {};
        SetKeyboardState(nullptr);
        editWindow.reset();
        host.reset();
        InstallUserMarkStore(nullptr);
        CurrentChartEditState().Clear();
        CurrentChartEditState().objectKind = 0;
        MainFollowState().FollowingOwnShip = false;
        PublishSelectedMarkIds({});
    }

    // Stores the mark with the first style of its kind; its new id.
    int32_t Add(const MarkSpec& spec)
    {
        UserMark mark;
        mark.prim = spec.prim;
        mark.markName = spec.name;
        mark.markType = spec.markType;
        mark.rad = spec.radius;
        for (const auto& [dx, dy] : spec.points) {
            mark.points.push_back(
                IntPoint{static_cast<int32_t>((kBaseX + dx) * 100.0), static_cast<int32_t>((kBaseY + dy) * 100.0)});
        }
        const CompositeStyleList& styles = MarkStyles(spec.prim == 1   ? CompositeStyleKind::Point
                                                      : spec.prim == 3 ? CompositeStyleKind::Area
                                                                       : CompositeStyleKind::Line);
        const CompositeStyle* style = styles.At(0);
        const int32_t id = store.AddMark(mark, style != nullptr ? style->name : std::string("style"));
        EXPECT_GT(id, 0) << spec.name;
        return id;
    }

    // A new plot list block at the end of the tool shelf, laid out.
    void Open()
    {
        block = new UI::BkObjectList;
        block->OnClose = [this] { ++closes; };
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        host->root.Layout();
    }

    static ViewTransform View()
    {
        std::lock_guard<std::mutex> lock(ViewMutex());
        return MainChartView().transform;
    }

    // The world point at the centre of the main chart view.
    static DoublePoint ViewCentre()
    {
        const ViewTransform t = View();
        DoublePoint p;
        t.ScreenToWorld(t.CentreX(), t.CentreY(), p.x, p.y);
        return p;
    }

    // The list's rows as "#header" or "number name".
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (const UserMark* row : block->list->Model().rows) {
            if (row->groupHeader) {
                rows.push_back(row->markType == 0 ? "#自由标绘" : "#预警标绘");
            } else {
                rows.push_back(std::to_string(row->numberInGroup) + " " + row->markName);
            }
        }
        return rows;
    }

    // The row index of the mark's id in the list, -1 when not listed.
    int RowOf(int32_t id)
    {
        const auto& rows = block->list->Model().rows;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i]->groupHeader && rows[i]->id == id) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // A click on the list's row with the keys held.
    void ClickRow(int row, bool control = false, bool shift = false)
    {
        ASSERT_GE(row, 0);
        FixedKeyboardState keys(control, shift);
        SetKeyboardState(&keys);
        block->list->ReloadData();
        host->root.Layout();
        uiPack* pack = block->list->VisiblePack(static_cast<unsigned>(row));
        ASSERT_NE(pack, nullptr) << row;
        Click(&pack->rootGroup);
        SetKeyboardState(nullptr);
    }

    // The published selection.
    static std::vector<int32_t> Published() { return CopySelectedMarks().ids; }

    std::vector<int> ShelfKinds()
    {
        std::vector<int> kinds;
        for (uiBlock* b : shelf->Model().blocks) {
            kinds.push_back(b->BlockId());
        }
        return kinds;
    }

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

    UI::ConfirmForm* Notice() { return dynamic_cast<UI::ConfirmForm*>(host->root.FindView(UI::ConfirmForm::kFormId)); }
    std::wstring NoticeTitle()
    {
        UI::ConfirmForm* form = Notice();
        return form != nullptr && form->titleRow != nullptr ? form->titleRow->title : std::wstring();
    }
    UI::AddObjectForm* Form()
    {
        return dynamic_cast<UI::AddObjectForm*>(host->root.FindView(UI::AddObjectForm::kFormId));
    }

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
    std::string path = temp.MakeDir("userdb") + "/usermark.lst";
    UserMarkListStore store{[this] { return path; }};
    std::vector<int32_t> ids;
    ViewTransform start;
    std::unique_ptr<uiWindowHost> host = std::make_unique<uiWindowHost>();
    TestSupport::FakeClipboard clipboard;
    TestSupport::FakeTextInput textInput;
    std::unique_ptr<uiEditWindow> editWindow = std::make_unique<uiEditWindow>(host->root, &clipboard, &textInput);
    uiShelf* shelf = nullptr;
    UI::BkObjectList* block = nullptr;
    int closes = 0;
};

}  // namespace Velkor::PlotListTesting
