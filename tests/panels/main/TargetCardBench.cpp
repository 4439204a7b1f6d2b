/*
 * Sets up a target card on a fake clock and recording canvases, then feeds it traffic, own-ship
 * data and mouse input. A test builds a CardBench, scripts the own ship and then the targets,
 * shows a target on the card, and renders the CPA layer once so that it has values to read back.
 * The clock, traffic state, palette and root pack are process-wide, so benches must not overlap in
 * lifetime.
 */
#include "tests/panels/main/TargetCardBench.h"

#include <cstdio>
#include <mutex>

#include "app/ShellState.h"
#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/support/portrayal/RecordingPainters.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"

namespace Velkor::TestSupport {

// The root pack takes the card over and the returned pointer is only a handle. Every card gets the
// same id, so remove the earlier one before placing another. Offsets are in pixels but sizes in
// millimetres: at 5 pixels per millimetre the default width of 52.8 mm becomes 264 pixels.
UI::ItemView* PlaceCard(uiRootPack& root, float left, float top, float widthMm, float heightMm)
{
    auto* card = new UI::ItemView;
    card->id = kCardViewId;
    card->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(left)));
    card->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(top)));
    card->SetWidth(uiDimension::Fixed(uiLength::Mm(widthMm)));
    card->SetHeight(uiDimension::Fixed(uiLength::Mm(heightMm)));
    root.AddToRoot(card);
    root.Layout();
    return card;
}

bool RenderCpaLayerOnce(CPALyr& layer, std::vector<CanvasRecord>* records, ViewTransform* viewOut)
{
    PresentationLibraryHooks hooks;
    hooks.createPainters = [](const PresentationLibrary& library) {
        return InstallRecordingPainters(library, PixelSizeMm()) != nullptr;
    };
    LoadPresentationLibrary(hooks);
    if (!PresentationLibraryLoaded()) {
        return false;
    }
    ViewTransform view;
    view.width = 1000;
    view.height = 1000;
    view.snapToWorldWidth = false;
    view.scale = 1000.0 / PixelSizeMm() / 100000.0;
    double x = 0.0;
    double y = 0.0;
    CurrentTrafficProjection().Forward(kCardOwnLongitude / 1e6, kCardOwnLatitude / 1e6, x, y);
    view.SetCenter(x, y);
    ChartView chartView;
    RecordingCanvas canvas(1000, 1000);
    // Drawing is what makes the layer work out its CPA values; they stay in the layer after this
    // canvas is gone, and a card picks them up at its next refresh.
    layer.Draw(canvas.Canvas(), chartView, view);
    if (records != nullptr) {
        *records = canvas.Log().Records();
    }
    if (viewOut != nullptr) {
        *viewOut = view;
    }
    FreeChartPainters();
    FreePresentationLibraryGlobals();
    return true;
}

void ScriptCardTarget(const CardTargetScript& script)
{
    const int64_t now = CurrentClock().CalendarSeconds();
    TargetTable& table = TargetTable::Instance();
    // Held to the end of the function, because the record found below belongs to the table and is
    // filled in field by field.
    std::lock_guard lock(table.Mutex());
    ShipRecord* ship = table.FindOrAdd(script.mmsi);
    ship->MoveToQuiet(false, now - script.reportAge, script.longitude, script.latitude, CurrentTrafficProjection());
    ship->sog = script.sog;
    ship->cog = script.cog;
    ship->heading = script.heading;
    ship->length = script.length;
    ship->beam = script.beam;
    ship->draught = script.draught;
    std::snprintf(ship->callSign, sizeof ship->callSign, "%s", script.callSign.c_str());
}

CardCpaRows CardCpaRowsOf(const UI::ItemView& card)
{
    // Range and time are judged together: a BCR of 1852 m with a BCT of -720 s reads "---" in both
    // rows, since that crossing has passed.
    const UI::CardRowTexts bcr = UI::CrossingRangeRowTexts(card.bcr, card.bct);
    return {UI::FormatCardDistance(card.dcpa),
            UI::CpaTimeRowTexts(card.tcpa),
            {bcr.value, bcr.unit},
            UI::CrossingTimeRowTexts(card.bcr, card.bct)};
}

CardCpaRows NoCardCpaRows()
{
    return {{L"-.-", L""}, {L"-.-", L""}, {L"-.-", L""}, {L"-.-", L""}};
}

void ScriptCardOwnShip(int64_t fixAge, uint16_t sog, uint16_t cog)
{
    OwnShipScript script;
    script.fixAge = fixAge;
    script.longitude = kCardOwnLongitude;
    script.latitude = kCardOwnLatitude;
    script.sog = sog;
    script.cog = cog;
    script.heading = cog;
    script.sourceNibble = 2;
    ScriptOwnShip(script);
}

CardBench::CardBench()
{
    clock.AdvanceMilliseconds(1000000);
    clock.SetCalendarSeconds(kBenchNow);
    ResetTrafficState();
    SetDisplayModePalette(0);
    UI::CardLastMove() = 0;
    UI::CardLastCentreTick() = 0;
    MainFollowState() = FollowState{};
    layer = CPALyr::Create();
    host = std::make_unique<uiWindowHost>();
    // Set before the card is placed, as its millimetre sizes depend on this scale when laid out.
    host->root.displayScale = 1.0f / kBenchPixelsPerMm;
    host->Resize(kCardBenchWidth, kCardBenchHeight);
    card = PlaceCard(host->root, kCardLeft, kCardTop);
    SetRootPack(&host->root);
    SetToastFunction([this](uiRootPack*, std::string_view text) { toasts.emplace_back(text); });
}

CardBench::~CardBench()
{
    SetToastFunction({});
    SetRootPack(nullptr);
    // The card goes before the layer and the traffic state, because on its way out it withdraws
    // its request and may clear the table's pick.
    host.reset();
    layer.reset();
    ResetTrafficState();
    UI::CardLastMove() = 0;
    UI::CardLastCentreTick() = 0;
    MainFollowState() = FollowState{};
    SetDisplayModePalette(0);
}

uiView* CardBench::View(uiViewId id)
{
    return host->root.FindView(id);
}

// Drawing also refreshes the card from the table, so a newly scripted state shows without a
// separate Refresh.
std::vector<CanvasRecord> CardBench::Paint()
{
    RecordingCanvas recording(kCardBenchWidth, kCardBenchHeight);
    recording.Canvas().BeginDraw();
    host->root.Draw(&recording.Canvas());
    recording.Canvas().EndDraw();
    return recording.Log().Records();
}

void CardBench::Mouse(uiMouseAction action, float x, float y)
{
    uiMouseEvent event;
    event.action = action;
    event.x = x;
    event.y = y;
    host->Mouse(event);
}

void CardBench::Wait(int milliseconds)
{
    while (milliseconds > 0) {
        // The last step may be shorter: 25 ms runs as 10, 10 and 5, with three timer calls, each
        // after the clock has moved.
        const int step = milliseconds < 10 ? milliseconds : 10;
        clock.AdvanceMilliseconds(static_cast<uint64_t>(step));
        host->Timer();
        milliseconds -= step;
    }
}

// A tap moves the clock on by 420 ms, which counts towards the card's one-second delays.
void CardBench::TapAt(float x, float y)
{
    MoveTo(x, y);
    Mouse(uiMouseAction::LeftDown, x, y);
    Wait(20);
    Mouse(uiMouseAction::LeftUp, x, y);
    Wait(400);
}

void CardBench::Tap(uiViewId id)
{
    const uiView* view = View(id);
    // An id that is not in the pack sends no input at all, so the test sees only an unchanged
    // state.
    if (view == nullptr) {
        return;
    }
    TapAt((view->frame.left + view->frame.right) / 2.0f, (view->frame.top + view->frame.bottom) / 2.0f);
}

}  // namespace Velkor::TestSupport
