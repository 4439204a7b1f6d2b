// The CPA layer and the aids layer drawing on the render thread (this test's thread) while other threads change
// what they read: the target card's requests and readings on the UI thread, targets and the own ship moving on a
// writer thread, aids added by the sentence dispatcher and removed by the traffic monitor. Meant to run under
// ThreadSanitizer as well as AddressSanitizer; every thread runs a fixed number of rounds.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "overlays/AtoNLayer.h"
#include "overlays/CPALyr.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/support/RecordingLayerFixture.h"
#include "tests/support/AisWriter.h"
#include "tests/support/ScopedTimeZone.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficMonitor.h"

namespace Velkor {
namespace {

using TestSupport::ShipSetup;

const GeoPoint kCentre{122.0, 30.0};
constexpr uint32_t kFirstTarget = 413700000;
constexpr uint32_t kTargets = 8;
constexpr uint16_t kTenKnots = 5144;

// Target i north-east of the centre, steering west.
ShipSetup TargetSetup(uint32_t i, int round)
{
    return {{kCentre.longitude + 0.02 + 0.005 * i, kCentre.latitude + 0.05 + 0.0001 * round}, kTenKnots, 27000, 27000};
}

bool Finite(const CpaResult& r)
{
    return std::isfinite(r.dcpa) && std::isfinite(r.tcpa) && std::isfinite(r.bcr) && std::isfinite(r.bct);
}

class CpaLayerThreads : public TestSupport::RecordingLayerTest {};

TEST_F(CpaLayerThreads, CardChangesRequestsWhileTheRenderThreadDrawsAndTargetsMove)
{
    SetOwnShip({kCentre, kTenKnots, 0, 0, 1000, 200, 100, 500});
    for (uint32_t i = 0; i < kTargets; ++i) {
        AddTarget(kFirstTarget + i, TargetSetup(i, 0));
    }
    CPALyr layer;
    ChartView chartView;
    RecordingCanvas canvas(1000, 1000);
    const ViewTransform view = View(kCentre, 100000.0, 1000, 1000);

    std::thread writer([&] {
        for (int round = 0; round < 300; ++round) {
            for (uint32_t i = 0; i < kTargets; ++i) {
                if (round % 10 == 5 && i == 3) {
                    RemoveTarget(kFirstTarget + i);
                } else {
                    AddTarget(kFirstTarget + i, TargetSetup(i, round));
                }
            }
            SetOwnShip({{kCentre.longitude, kCentre.latitude + 0.0001 * round}, kTenKnots, 0, 0, 1000, 200, 100, 500});
        }
    });
    int notFinite = 0;
    std::thread card([&] {
        for (int round = 0; round < 3000; ++round) {
            const uint32_t mmsi = kFirstTarget + static_cast<uint32_t>(round) % kTargets;
            switch (round % 4) {
            case 0: layer.SetRequest({mmsi, 0xFF0000FF, 0xFFFF0000, false, false}); break;
            case 1: layer.SetRequestFlags(mmsi, true, round % 8 == 1); break;
            case 2: layer.EraseRequest(mmsi + 1); break;
            default: {
                CpaResult result;
                layer.FindTargetCpa(mmsi, result.dcpa, result.tcpa, result.bcr, result.bct);
                notFinite += Finite(result) ? 0 : 1;
                break;
            }
            }
        }
    });
    for (int draw = 0; draw < 200; ++draw) {
        Painter().dashed.clear();
        canvas.Log().Clear();
        layer.Draw(canvas.Canvas(), chartView, view);
    }
    writer.join();
    card.join();
    EXPECT_EQ(notFinite, 0);

    // Once everything has settled, one more pass with every target requested gives what a fresh layer computes.
    CPALyr fresh;
    for (uint32_t i = 0; i < kTargets; ++i) {
        layer.SetRequest({kFirstTarget + i, 0xFF0000FF, 0xFFFF0000, true, true});
        fresh.SetRequest({kFirstTarget + i, 0xFF0000FF, 0xFFFF0000, true, true});
    }
    layer.Draw(canvas.Canvas(), chartView, view);
    fresh.Draw(canvas.Canvas(), chartView, view);
    for (uint32_t i = 0; i < kTargets; ++i) {
        CpaResult drawn;
        CpaResult expected;
        layer.FindTargetCpa(kFirstTarget + i, drawn.dcpa, drawn.tcpa, drawn.bcr, drawn.bct);
        fresh.FindTargetCpa(kFirstTarget + i, expected.dcpa, expected.tcpa, expected.bcr, expected.bct);
        EXPECT_EQ(drawn, expected) << i;
        EXPECT_GT(drawn.dcpa, 0.0) << i;
    }
}

class AtoNLayerThreads : public TestSupport::RecordingLayerTest {
protected:
    void TearDown() override
    {
        ShipDisplaySettings::Instance().atonExpiry.store(7200);
        RecordingLayerTest::TearDown();
    }
};

TEST_F(AtoNLayerThreads, DispatcherAddsAndMonitorRemovesAidsWhileTheLayerDraws)
{
    TestSupport::ScopedTimeZone zone("UTC0");
    // Every aid is overdue, so each monitor cycle removes all of them.
    ShipDisplaySettings::Instance().atonExpiry.store(-1);
    std::vector<std::string> sentences;
    for (uint32_t i = 0; i < 10; ++i) {
        TestSupport::RawAtoN raw;
        raw.mmsi = 993700000 + i;
        raw.aidType = 1;
        raw.name = "BUOY " + std::to_string(i);
        raw.latitude = TestSupport::AisAngle(kCentre.latitude + 0.0005 * i);
        raw.longitude = TestSupport::AisAngle(kCentre.longitude + 0.001 * i);
        sentences.push_back(TestSupport::AisSentence(TestSupport::EncodeAtoN(raw)));
    }
    AtoNLayer layer;
    ChartView chartView;
    RecordingCanvas canvas(800, 600);
    const ViewTransform view = View(kCentre, 20000.0, 800, 600);
    const uint32_t resbl = TokenColour("RESBL");

    std::thread dispatcher([&] {
        for (int round = 0; round < 300; ++round) {
            for (const std::string& sentence : sentences) {
                DispatchSentence(sentence);
            }
        }
    });
    std::thread monitor([&] {
        for (int round = 0; round < 100; ++round) {
            TrafficMonitor cycle;
            cycle.RunCycle();
        }
    });
    int badShapes = 0;
    for (int draw = 0; draw < 200; ++draw) {
        Painter().parts.clear();
        TextPainter().labels.clear();
        canvas.Log().Clear();
        layer.Draw(canvas.Canvas(), chartView, view);
        for (const TestSupport::PartsShape& shape : Painter().parts) {
            badShapes += shape.colour == resbl && (shape.points.size() == 5 || shape.points.size() == 4) ? 0 : 1;
        }
    }
    dispatcher.join();
    monitor.join();
    EXPECT_EQ(badShapes, 0);

    // Settled: the aids of one more round of sentences are all drawn, with their names.
    TargetTable::Instance().Clear();
    for (const std::string& sentence : sentences) {
        DispatchSentence(sentence);
    }
    Painter().parts.clear();
    TextPainter().labels.clear();
    layer.Draw(canvas.Canvas(), chartView, view);
    EXPECT_EQ(Painter().parts.size(), 2 * sentences.size());
    ASSERT_EQ(TextPainter().labels.size(), sentences.size());
    EXPECT_EQ(TextPainter().labels[3].text, L"BUOY 3");
}

}  // namespace
}  // namespace Velkor
