// The target card on the UI thread while the CPA layer draws on a render thread and the traffic stores change on a
// third: the card moves between targets, flips its switches, refreshes and paints; afterwards the layer holds
// exactly the request of the card's last target with the card's flags, and none once the card is gone. Run under
// ThreadSanitizer too (label "threaded"): the card touches the requests only through the layer's mutex and the
// records only under the table's and the own ship's.
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/CPALyr.h"
#include "panels/main/ItemView.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/support/portrayal/RecordingPainters.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiWindowHost.h"

namespace Velkor {
namespace {

constexpr uint32_t kThreadsFirstTarget = 414000001;
constexpr uint32_t kThreadsTargets = 6;
constexpr int kThreadsRounds = 400;

// A target of the table at a place that moves with the round, or the own ship.
void PlaceThreadsShip(ShipRecord& ship, double longitude, double latitude, uint16_t sog, uint16_t cog)
{
    ship.time = CurrentClock().CalendarSeconds();
    ship.latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
    ship.longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
    CurrentTrafficProjection().Forward(ship.longitude / 1e6, ship.latitude / 1e6, ship.x, ship.y);
    ship.sog = sog;
    ship.cog = cog;
    ship.heading = cog;
    ship.length = 1000;
    ship.beam = 200;
}

void MoveThreadsTargets(int round)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    for (uint32_t i = 0; i < kThreadsTargets; ++i) {
        const uint32_t mmsi = kThreadsFirstTarget + i;
        if (round % 10 == 5 && i == 2) {
            table.Remove(mmsi);
            continue;
        }
        PlaceThreadsShip(*table.FindOrAdd(mmsi), 122.02 + 0.004 * i, 31.03 + 0.0001 * round, 5144, 27000);
    }
}

void MoveThreadsOwnShip(int round)
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    PlaceThreadsShip(own.ownShip, 122.0, 31.0 + 0.0001 * round, 5144, 4500);
}

class TargetCardThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::ResetTrafficState();
        SetDisplayModePalette(0);
        PresentationLibraryHooks hooks;
        hooks.createPainters = [](const PresentationLibrary& library) {
            return TestSupport::InstallRecordingPainters(library, PixelSizeMm()) != nullptr;
        };
        LoadPresentationLibrary(hooks);
        ASSERT_TRUE(PresentationLibraryLoaded());
        MoveThreadsOwnShip(0);
        MoveThreadsTargets(0);
        host_.root.displayScale = 0.2f;
        host_.Resize(400, 300);
        card_ = new UI::ItemView;
        card_->id = 900;
        card_->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        card_->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        card_->SetWidth(uiDimension::Fixed(uiLength::Mm(52.8f)));
        card_->SetHeight(uiDimension::Fixed(uiLength::Mm(24.5f)));
        host_.root.AddToRoot(card_);
        host_.root.Layout();
    }

    void TearDown() override
    {
        host_.root.RemoveView(0, true);
        FreeChartPainters();
        FreePresentationLibraryGlobals();
        TestSupport::ResetTrafficState();
    }

    uiWindowHost host_;
    UI::ItemView* card_ = nullptr;
};

TEST_F(TargetCardThreads, CardFollowsItsSwitchesWhileTheLayerDrawsAndTargetsMove)
{
    const std::shared_ptr<CPALyr> layer = CPALyr::Create();
    ViewTransform view;
    view.width = 1000;
    view.height = 1000;
    view.snapToWorldWidth = false;
    view.scale = 1000.0 / PixelSizeMm() / 100000.0;
    double x = 0.0;
    double y = 0.0;
    CurrentTrafficProjection().Forward(122.0, 31.0, x, y);
    view.SetCenter(x, y);

    std::atomic<bool> done{false};
    std::thread render([&] {
        ChartView chartView;
        RecordingCanvas canvas(1000, 1000);
        while (!done.load()) {
            canvas.Log().Clear();
            layer->Draw(canvas.Canvas(), chartView, view);
        }
    });
    std::thread writer([&] {
        for (int round = 1; round <= kThreadsRounds; ++round) {
            MoveThreadsTargets(round);
            MoveThreadsOwnShip(round);
        }
    });

    int notFinite = 0;
    for (int round = 0; round < kThreadsRounds; ++round) {
        const auto mmsi = static_cast<int32_t>(kThreadsFirstTarget + static_cast<uint32_t>(round / 4) % kThreadsTargets);
        switch (round % 4) {
        case 0: card_->ShowTarget(1, mmsi); break;
        case 1: card_->SwitchCpa(round % 8 == 1); break;
        case 2: card_->SwitchCrossing(round % 12 == 2); break;
        default: {
            card_->Refresh(mmsi);
            if (!std::isfinite(card_->dcpa) || !std::isfinite(card_->range)) {
                ++notFinite;
            }
            if (round % 40 == 3) {
                RecordingCanvas canvas(400, 300);
                canvas.Canvas().BeginDraw();
                host_.root.Draw(&canvas.Canvas());
                canvas.Canvas().EndDraw();
            }
            break;
        }
        }
    }
    writer.join();
    done.store(true);
    render.join();
    EXPECT_EQ(notFinite, 0);

    // The card's last target alone is requested, with the card's flags (erased when both are off).
    const auto last = static_cast<uint32_t>(card_->targetMmsi);
    for (uint32_t i = 0; i < kThreadsTargets; ++i) {
        const uint32_t mmsi = kThreadsFirstTarget + i;
        if (mmsi != last) {
            EXPECT_EQ(layer->Request(mmsi), std::nullopt) << i;
        }
    }
    card_->SwitchCpa(true);
    EXPECT_EQ(layer->Request(last),
              (CpaRequest{last, UI::kCardCpaColour, UI::kCardCrossingColour, true, card_->showCrossing != 0}));
    host_.root.RemoveView(900, true);
    card_ = nullptr;
    EXPECT_EQ(layer->Request(last), std::nullopt);
}

}  // namespace
}  // namespace Velkor
