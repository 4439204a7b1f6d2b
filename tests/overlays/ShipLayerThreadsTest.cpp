// The target layer on the render thread while the traffic changes: one thread draws 4,000 targets (the picked one
// beside a quay, with its docking aid and sounding alert) while a writer moves the targets and the own ship under
// their own mutexes, and the UI thread acquires and releases dock feature sets as the own-ship layer does. Meant to
// run under ThreadSanitizer as well as AddressSanitizer.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "overlays/ChartCellAtPoint.h"
#include "overlays/DockFeatures.h"
#include "overlays/ShipLayer.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/ShipLayerFixture.h"
#include "tests/overlays/support/QuayChartFolder.h"
#include "tests/support/TempDir.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

// Laid out 40 to a row, 25 pixels apart across and 10 down: target 41 has column 1 and row 1, so
// it starts at (25, 10).
constexpr int kMovingTargets = 4000;
constexpr int kDraws = 3;

// Adds a loaded chart to the ship layer fixture, so that the draws and the UI loop find the same
// quay cell through CurrentChartSet().
class ShipLayerThreads : public TestSupport::ShipLayerTest {
protected:
    void SetUp() override
    {
        TestSupport::ShipLayerTest::SetUp();
        // A chart folder with one cell around the view's centre holding a quay and a few soundings.
        const ViewTransform view = TestSupport::ShipLayerView(20000.0);
        double cx = 0.0;
        double cy = 0.0;
        view.ScreenToWorld(500, 400, cx, cy);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(
            TestSupport::LoadQuayChartFolder(dir_, cx, cy, cx + 40.0, 300.0, TestSupport::SoundingsBeside(cx, cy)));
        ASSERT_EQ(CurrentChartSet(), &ChartSet::Instance());
    }

    void TearDown() override
    {
        // The folder is unloaded while dir_ still exists; the member is destroyed only after
        // TearDown.
        TestSupport::UnloadQuayChartFolder();
        {
            // The own ship is process-wide and would carry its position into the next test. The
            // block releases its mutex before the base class tears down.
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            own.ownShip.Reset();
        }
        TestSupport::ShipLayerTest::TearDown();
    }

    TestSupport::TempDir dir_;
};

TEST_F(ShipLayerThreads, TargetsMoveWhileTheLayerDrawsAndDockSetsAreShared)
{
    const ViewTransform view = TestSupport::ShipLayerView(20000.0);
    for (int i = 0; i < kMovingTargets; ++i) {
        // The course repeats every 40 targets, so each column shares one: target 41 gets 36900 %
        // 36000 = 900.
        ShipRecord& target = Place(200000000u + static_cast<uint32_t>(i), view, 25.0 * (i % 40), 10.0 * (i / 40),
                                   static_cast<uint16_t>((i * 900) % 36000), 3000, 1500, 250);
        const std::string name = "S" + std::to_string(i);
        std::copy(name.begin(), name.end(), target.name);
        target.track = std::make_unique<TrackPoints>();
        for (int k = 0; k < 10; ++k) {
            // Oldest point first, from kNow - 180 at 50 units behind the target to kNow - 18 at 5
            // units behind.
            target.track->Append(kNow - 180 + 18 * k, target.x - 5.0 * (10 - k), target.y);
        }
    }
    // Its number lies outside the range the writer goes through, so it stays at the quay and every
    // draw can find dock results for it.
    Place(300000000u, view, 500, 400, 0, 1029, 1000, 200).draught = 8000;
    TargetTable::Instance().pickedMmsi = 300000000u;
    {
        EngineRenderParameters& parameters = EngineRenderParameters::Instance();
        std::lock_guard lock(parameters.Mutex());
        parameters.ownSounding.on = 1;
        parameters.targetSounding.on = 1;
    }
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(SourceMode::OwnAis);
    {
        double x = 0.0;
        double y = 0.0;
        view.ScreenToWorld(480, 420, x, y);
        TestSupport::PlaceOwnShip(x, y);
    }

    // Ends both the writer's and the UI thread's loops; the render thread clears it after its last
    // draw.
    std::atomic<bool> drawing{true};
    std::atomic<int> draws{0};
    std::atomic<int> dockResults{0};
    std::thread render([&] {
        // One layer serves all the draws, so what it keeps from one draw meets changed targets in
        // the next. It is destroyed before the thread ends.
        ShipLayer layer;
        ChartView chartView;
        for (int d = 0; d < kDraws; ++d) {
            RecordingCanvas canvas(view.width, view.height);
            layer.Draw(canvas.Canvas(), chartView, view);
            // Read on the thread that draws, between draws, so it needs no lock.
            dockResults += layer.TargetDockState().results.empty() ? 0 : 1;
            ++draws;
        }
        drawing = false;
    });
    std::thread writer([&] {
        TargetTable& table = TargetTable::Instance();
        for (int round = 0; drawing; ++round) {
            // Moves 572 targets a round (0, 7, ... 3997). The mutex is taken anew for each, so a
            // draw can come in between two of them.
            for (int i = 0; i < kMovingTargets; i += 7) {
                std::lock_guard lock(table.Mutex());
                // The pointer is used only while the lock is held.
                ShipRecord* target = table.Find(200000000u + static_cast<uint32_t>(i));
                if (target != nullptr) {
                    target->x += 1.0;
                    target->y -= 1.0;
                    target->cog = static_cast<uint16_t>((target->cog + 100) % 36000);
                    // The time grows with the round, which keeps the track in time order while
                    // points are added and dropped between the layer's reads.
                    target->track->Append(kNow + round, target->x, target->y);
                    target->track->DropOlderThan(kNow + round, 180);
                }
            }
            {
                // Taken after the table's lock is released: this thread never holds both mutexes,
                // so it sets no lock order against the render thread.
                std::lock_guard lock(own.Mutex());
                own.ownShip.x += 0.5;
                own.ownShip.heading = static_cast<uint16_t>((round * 50) % 36000);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The UI thread, as the own-ship layer: acquire and release only.
    int acquired = 0;
    while (drawing) {
        double x = 0.0;
        double y = 0.0;
        view.ScreenToWorld(500, 400, x, y);
        if (const std::optional<CatalogCell> here = FindChartCellAtPoint(CurrentChartSet(), x, y)) {
            // The lease ends with this block, before the sleep, so each pass acquires and releases
            // anew while the layer uses the same cache.
            DockFeatureLease lease = DockFeatureCache::Instance().AcquireCellFeatures(CurrentChartSet(), *here);
            acquired += lease ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Both joins come before the checks, and no ASSERT may stand between the threads' start and
    // here: returning early would destroy a joinable thread and terminate the program.
    render.join();
    writer.join();
    EXPECT_EQ(draws.load(), kDraws);
    EXPECT_EQ(dockResults.load(), kDraws);
    EXPECT_GT(acquired, 0);
    // Holds only after the join, when the layer on the render thread is gone, and with it whatever
    // leases it held.
    EXPECT_EQ(DockFeatureCache::Instance().UseCount("QUAY"), 0);
}

}  // namespace
}  // namespace Velkor
