// The own-ship layer and the prediction layer painted on the UI thread while the position source's thread moves the
// own ship and feeds its predictor through the own-ship state's writers, with the curved vector and ten predicted
// outlines on (the layers take the own-ship mutex once per predicted second and once per outline). Meant to run
// under ThreadSanitizer as well as AddressSanitizer.
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "overlays/OwnShipLayer.h"
#include "overlays/PreShipLayer.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/support/RecordingLayerFixture.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

// Twelve paints of both layers run on the test's own thread while a second thread rewrites the
// shared own-ship record. The two meet in the OwnShipState singleton, whose mutex the source
// thread holds for a whole fix, from the move to the derived values. The paints finish first, then
// the flag is cleared and the thread joined, so the closing checks read settled values. The
// switches set here are process-wide, so the fixture turns them off again.
constexpr int kOwnShipPaints = 12;

class OwnShipLayerThreads : public TestSupport::RecordingLayerTest {
protected:
    void TearDown() override
    {
        ShipDisplaySettings& s = ShipDisplaySettings::Instance();
        s.showPrediction.store(0);
        s.predictionTime.store(0);
        s.predictionCount.store(0);
        EngineRenderParameters::Instance().curveVector.store(0);
        OwnShipState& own = OwnShipState::Instance();
        {
            // The inner block releases the mutex before the base TearDown runs.
            std::lock_guard lock(own.Mutex());
            // Starts the predictor afresh, so that fixes fed here do not reach a later test in the
            // same process.
            own.predictor.Init(0.0, 0.0, 0.0, 0.0, 1.0, 1e-6);
        }
        TestSupport::RecordingLayerTest::TearDown();
    }
};

TEST_F(OwnShipLayerThreads, BothLayersPaintWhileTheOwnShipTurns)
{
    ShipDisplaySettings& s = ShipDisplaySettings::Instance();
    s.showPrediction.store(1);
    s.predictionTime.store(30);
    s.predictionCount.store(10);
    EngineRenderParameters::Instance().curveVector.store(1);
    TestSupport::ShipSetup setup;
    setup.position = {122.0, 31.0};
    setup.sog = 3000;
    setup.cog = 9000;
    // Hundredths of a degree, as the source thread writes it: 9000 is 90 degrees, the heading of
    // its first fix.
    setup.heading = 9000;
    setup.length = 1000;
    setup.beam = 200;
    setup.portOffset = 100;
    setup.sternOffset = 500;
    SetOwnShip(setup);
    const ViewTransform view = View(setup.position, 5000.0, 800, 600);

    std::atomic<bool> painting{true};
    std::atomic<int> fixes{0};
    std::thread source([&] {
        OwnShipState& own = OwnShipState::Instance();
        const MercatorProjection projection = CurrentTrafficProjection();
        double latitude = 31.0;
        double longitude = 122.0;
        // Runs as long as the paints do, but at least 20 rounds even if they finish sooner, which
        // the count of fixes relies on.
        for (int i = 0; painting || i < 20; ++i) {
            // A steady starboard turn: a degree and a few metres per fix.
            const double heading = std::fmod(90.0 + i, 360.0);
            double nextLatitude = latitude;
            double nextLongitude = longitude;
            CurrentTrafficEllipsoid().RhumbDirect(latitude, longitude, heading, 3.0, nextLatitude, nextLongitude);
            latitude = nextLatitude;
            longitude = nextLongitude;
            {
                std::lock_guard lock(own.Mutex());
                ShipRecord& ship = own.ownShip;
                ship.MoveToQuiet(true, 1800000000 + i, static_cast<int32_t>(std::lround(longitude * 1e6)),
                                 static_cast<int32_t>(std::lround(latitude * 1e6)), projection);
                ship.heading = static_cast<uint16_t>(std::lround(heading * 100.0));
                ship.cog = ship.heading;
                // Stays under the same lock as the move, so that no holder of the mutex meets a
                // new heading with old derived values.
                RefreshOwnShipDerived();
            }
            ++fixes;
            // Sleeps with the mutex released, which leaves the paints room to take it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    OwnShipLayer own;
    PreShipLayer prediction;
    ChartView chartView;
    int drawn = 0;
    for (int paint = 0; paint < kOwnShipPaints; ++paint) {
        RecordingCanvas canvas(view.width, view.height);
        own.Draw(canvas.Canvas(), chartView, view);
        const size_t ownRecords = canvas.Log().Records().size();
        prediction.Draw(canvas.Canvas(), chartView, view);
        // Both layers write to one log, so the prediction counts only if it adds records: after 5
        // from the own-ship layer, the total must pass 5.
        drawn += ownRecords > 0 && canvas.Log().Records().size() > ownRecords ? 1 : 0;
    }
    // Must come before the join, or the source loop would never end.
    painting = false;
    source.join();
    EXPECT_EQ(drawn, kOwnShipPaints);
    EXPECT_GE(fixes.load(), 20);
    // Released when the test body returns, before TearDown locks the same mutex.
    std::lock_guard lock(OwnShipState::Instance().Mutex());
    EXPECT_GT(OwnShipState::Instance().predictor.firstFixTime, 0.0);
}

}  // namespace
}  // namespace Velkor
