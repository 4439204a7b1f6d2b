// The meeting layer on the UI thread while the meeting thread publishes summaries of targets that another thread
// moves along the own route: every draw, hit test and selection works on consistent copies. Meant to run under
// ThreadSanitizer as well as AddressSanitizer.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/TaskManager.h"
#include "overlays/MeetingLayer.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "render/Image.h"
#include "tests/overlays/support/ToolLayerFixture.h"
#include "tests/traffic/MeetingFixtures.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

// Ids run from 300000100 to 300000109. The draw loop checks each hit against this range, so a torn
// or stray id would show up there.
constexpr uint32_t kMeetingThreadsFirst = 300000100;
constexpr uint32_t kMeetingThreadsCount = 10;
constexpr int kMeetingThreadsRounds = 200;

class MeetingLayerThreads : public ToolLayerFixture {
protected:
    // The target table and the two switches are shared by the whole process, so the table is
    // emptied before the test and again after it.
    void SetUp() override
    {
        ToolLayerFixture::SetUp();
        TargetTable::Instance().Clear();
        MeetingEnabled().store(true);
    }
    // The draw loop leaves the trial switch at whatever its last round set, so it is put back here
    // for the tests that follow.
    void TearDown() override
    {
        MeetingEnabled().store(false);
        TrialManoeuvre().store(false);
        TargetTable::Instance().Clear();
        ToolLayerFixture::TearDown();
    }
};

TEST_F(MeetingLayerThreads, TheUiDrawsAndPicksWhileTheMeetingThreadPublishes)
{
    const RouteSnapshot east = TestSupport::RouteFromLegs("east", 31.0, 122.0, {{90.0, 5000.0}, {90.0, 5000.0}});
    MeetingState state;
    OwnShipState own;
    TargetTable& targets = TargetTable::Instance();
    ASSERT_TRUE(state.FindRouteJunctions(east, {}));
    {
        std::lock_guard lock(own.Mutex());
        TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(east, 1000.0), 4000, 9000);
    }

    // The whole route in the view.
    ChartView chartView;
    chartView.transform = view_;
    chartView.transform.scale = 0.06;
    chartView.transform.SetCenter((east.waypoints.front().x + east.waypoints.back().x) / 2.0, east.waypoints[1].y);
    const ViewTransform start = chartView.transform;

    MeetingLayer layer;
    // The lambda holds a reference to state, which is declared before the layer and therefore
    // outlives it.
    layer.SetSummarySource([&state](MeetingSummary& summary) { state.GetMeetingSummary(summary); });
    TaskManager searches;
    layer.SetSearchManager(&searches);
    state.StartThread(own, targets, std::chrono::milliseconds(1));

    std::atomic<bool> moving{true};
    std::thread ships([&] {
        // Runs until both conditions are met: 200 rounds and 20 completed meeting cycles. On a
        // slow meeting thread the rounds go past 200 and step wraps to 0, so the ships jump back
        // to their start.
        for (int round = 0; round < kMeetingThreadsRounds || state.CompletedCycles() < 20; ++round) {
            const int step = round % kMeetingThreadsRounds;
            {
                // The inner scope releases the own ship's lock before the target lock is taken, so
                // this thread never holds both.
                std::lock_guard lock(own.Mutex());
                TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(east, 1000.0 + step), 4000, 9000);
            }
            std::lock_guard lock(targets.Mutex());
            for (uint32_t i = 0; i < kMeetingThreadsCount; ++i) {
                const uint32_t mmsi = kMeetingThreadsFirst + i;
                // Removes at most one ship a round, since the ten indices span less than 13. At
                // step 4 it is i = 9; at step 13 it is i = 0. The ship is added again in the next
                // round, so targets vanish and return while summaries are made.
                if ((step + static_cast<int>(i)) % 13 == 0) {
                    targets.Remove(mmsi);
                    continue;
                }
                ShipRecord* record = targets.FindOrAdd(mmsi);
                std::snprintf(record->name, sizeof record->name, "SHIP %u", i);
                // Odd ships come from 9000 m towards the own ship, all at the same spot, so their
                // markers can overlap. Even ones follow behind: at step 10, i = 2 is at 170 m and
                // the own ship at 1010 m.
                const bool headOn = i % 2 == 1;
                TestSupport::PlaceShipAt(*record,
                                         TestSupport::ShipAlong(east, headOn ? 9000.0 - step : 100.0 + 30.0 * i + step),
                                         6000, headOn ? 27000 : 9000);
            }
        }
        moving.store(false);
    });

    Image image;
    ASSERT_TRUE(image.Create(start.width, start.height));
    Canvas canvas;
    ASSERT_TRUE(canvas.BeginImage(image));
    int drawsWithMarkers = 0;
    int picks = 0;
    int round = 0;
    // Draws for as long as the ships move, and at least 20 rounds even if they finish first.
    while (moving.load() || round < 20) {
        ViewTransform transform;
        {
            std::lock_guard<std::mutex> lock(ViewMutex());
            chartView.transform = start;
            transform = chartView.transform;
        }
        TrialManoeuvre().store(round % 3 == 0);
        canvas.BeginDraw();
        layer.Draw(canvas, chartView, transform);
        canvas.EndDraw();
        const std::vector<MeetingHit> hits = layer.Hits();
        for (const MeetingHit& hit : hits) {
            EXPECT_GE(hit.mmsi, static_cast<int32_t>(kMeetingThreadsFirst));
            EXPECT_LT(hit.mmsi, static_cast<int32_t>(kMeetingThreadsFirst + kMeetingThreadsCount));
        }
        if (!hits.empty()) {
            ++drawsWithMarkers;
            // The round number walks through the markers: with 4 hits, round 6 tries index 2.
            const MeetingHit& hit = hits[static_cast<size_t>(round) % hits.size()];
            // Its own marker, or an earlier ship's marker or label over it.
            if (layer.HitTest(hit.x, hit.y)) {
                ++picks;
                const int32_t picked = layer.PickedMmsi();
                EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [&](const MeetingHit& h) { return h.mmsi == picked; }));
            }
        } else {
            // Without markers a selection is still set, cycling through the first four ids: round
            // 5 gives 300000101.
            layer.SetPickedMmsi(static_cast<int32_t>(kMeetingThreadsFirst + static_cast<uint32_t>(round) % 4));
        }
        ++round;
    }
    // The meeting thread is stopped only after the join, because the ship loop waits for its
    // completed cycles.
    ships.join();
    state.StopThread();
    EXPECT_TRUE(searches.Shutdown());
    // Without these two checks the test would pass even if no marker was ever drawn or hit.
    EXPECT_GT(drawsWithMarkers, 0);
    EXPECT_GT(picks, 0);
}

}  // namespace
}  // namespace Velkor
