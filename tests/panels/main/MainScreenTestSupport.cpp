#include "tests/panels/main/MainScreenTestSupport.h"

#include "panels/main/MainPanelServices.h"
#include "panels/main/MainViewIds.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiEditView.h"

namespace Velkor::TestSupport {

int StandInBlock::destroyed = 0;

StandInBlock::StandInBlock(int kind, float lengthMm, bool searchField) : kind_(kind), lengthMm_(lengthMm)
{
    pack.rootGroup.OnDraw = [kind](uiView* view, Canvas* canvas) {
        const RectF& f = view->frame;
        const float inset = 0.5f * kPixelsPerMm;
        // Each kind adds 0x0C to the second lowest byte and 0x08 to the lowest. Kind 12, the
        // highest made here, reaches 0xE0 and 0x90, so neither byte carries into the one above.
        canvas->SetColor(Color(0xC0705030u + static_cast<uint32_t>(kind) * 0x00000C08u));
        canvas->SetStrokeColor(Color(0xFFFFFFFFu));
        canvas->SetLineWidth(1.0f);
        canvas->DrawRect(f.left + inset, f.top + inset, f.right - inset, f.bottom - inset, PaintMode::FillStroke);
        canvas->SetFont(kFontMain, 3.0f * kPixelsPerMm, false, false);
        canvas->SetTextColor(Color(0xFFFFFFFFu));
        DrawTextAligned(canvas, L"block " + std::to_wstring(kind), f, 1, 2, false);
    };
    if (searchField) {
        auto* field = new uiEditView;
        field->id = MainViewId::kSearchField;
        field->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Mm(2)));
        field->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Mm(2)));
        field->SetWidth(uiDimension::Fixed(uiLength::Mm(30)));
        field->SetHeight(uiDimension::Fixed(uiLength::Mm(6)));
        pack.AddToRoot(field);
    }
}

StandInBlock::~StandInBlock()
{
    ++destroyed;
}

float StandInBlock::Width() const
{
    return lengthMm_ * kPixelsPerMm;
}

float StandInBlock::Height() const
{
    return lengthMm_ * kPixelsPerMm;
}

MainScreen::MainScreen()
{
    clock.AdvanceMilliseconds(1000000);
    store.OpenFile(temp.Join("settings.cfg"), "config");
    SetDisplayModePalette(0);
    AddMainPanelHooks(hooks);
    for (int panel = 0; panel < PanelHooks::kInfoBlockSlots; ++panel) {
        hooks.panels.infoBlockMakers[panel] = [panel]() -> uiBlock* { return new StandInBlock(panel, 18.0f); };
    }
    auto toolMaker = [this](int kind, bool searchField) {
        // The parameters are captured by value because the maker runs long after toolMaker has
        // returned.
        return [this, kind, searchField](std::function<void()> closed) -> uiBlock* {
            auto* block = new StandInBlock(kind, 40.0f, searchField);
            block->closed = std::move(closed);
            lastToolBlock = block;
            return block;
        };
    };
    hooks.panels.makeSettingsBlock = toolMaker(5, false);
    hooks.panels.makeRouteList = toolMaker(12, false);
    hooks.panels.makeShipSearch = toolMaker(1, true);
    hooks.panels.makePlotList = toolMaker(11, false);
    SetAppCoreHooks(hooks);
    SetCurrentMainDialog(&dialog);
}

MainScreen::~MainScreen()
{
    // The screen goes first, while the dialog and the hooks it was built with are still installed.
    host.reset();
    SetCurrentMainDialog(nullptr);
    SetAppCoreHooks(AppCoreHooks{});
}

void MainScreen::Build()
{
    host = std::make_unique<uiWindowHost>();
    host->root.displayScale = displayScale;
    host->Resize(screenWidth, screenHeight);
    CurrentAppCoreHooks().panels.buildMainScreen(host->root, &store);
    host->root.Layout();
}

void MainScreen::Restart()
{
    // Build alone would create the new host before its assignment destroyed the old one; the reset
    // makes sure the old screen is gone first. The block pointer is cleared because its block
    // belonged to that screen.
    host.reset();
    lastToolBlock = nullptr;
    Build();
}

uiShelf* MainScreen::InformationShelf()
{
    return dynamic_cast<uiShelf*>(View(MainViewId::kInformationShelf));
}

uiShelf* MainScreen::ToolShelf()
{
    return dynamic_cast<uiShelf*>(View(MainViewId::kToolShelf));
}

uiView* MainScreen::View(uiViewId id)
{
    return host != nullptr ? host->root.FindView(id) : nullptr;
}

std::vector<int> MainScreen::Kinds(uiShelf* shelf)
{
    // A null shelf gives an empty list, so a failed lookup shows as a mismatch in the test.
    std::vector<int> kinds;
    if (shelf != nullptr) {
        for (const uiBlock* block : shelf->Model().blocks) {
            kinds.push_back(block->BlockId());
        }
    }
    return kinds;
}

void MainScreen::Mouse(uiMouseAction action, float x, float y)
{
    uiMouseEvent event;
    event.action = action;
    event.x = x;
    event.y = y;
    host->Mouse(event);
}

void MainScreen::Wait(int milliseconds)
{
    while (milliseconds > 0) {
        // The last step takes the remainder: Wait(25) advances 10, 10 and 5 ms, with a timer call
        // after each.
        const int step = milliseconds < 10 ? milliseconds : 10;
        clock.AdvanceMilliseconds(static_cast<uint64_t>(step));
        host->Timer();
        milliseconds -= step;
    }
}

void MainScreen::Tap(uiViewId id)
{
    const uiView* view = View(id);
    // An unknown id sends no input at all; the caller notices only through its own expectations.
    if (view == nullptr) {
        return;
    }
    const float x = (view->frame.left + view->frame.right) / 2.0f;
    const float y = (view->frame.top + view->frame.bottom) / 2.0f;
    MoveTo(x, y);
    Press(x, y);
    Wait(20);
    Release(x, y);
    Wait(500);
}

}  // namespace Velkor::TestSupport
