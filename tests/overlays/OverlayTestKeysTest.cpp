// The overlays' test keys over small stores: an own ship with two targets (the nearer one 2 km north-east), a
// bearing line and a range marker, three user marks, and the main view showing them (800 x 600 pixels at 20 m to
// the pixel). Each key leaves the state its layer draws from; a key of no action, or one with nothing to act on,
// reports false.
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/RulerStore.h"
#include "overlays/CPALyr.h"
#include "overlays/MeasuringTools.h"
#include "overlays/OverlayTestKeys.h"
#include "overlays/SelectedMarks.h"
#include "render/ChartView.h"
#include "tests/overlays/support/MemoryMarkStore.h"
#include "tests/overlays/support/ToolLayerFixture.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

// Measured on the test view: this target lies 70.7 px right of and 70.7 px above the own ship, so
// 100 px or 2 km away; the far one lies 300 px left and 200 px above, about 361 px or 7.2 km.
constexpr uint32_t kNearMmsi = 413000111;
constexpr uint32_t kFarMmsi = 413000222;

// The keys take no arguments and work on process-wide state, so SetUp puts the view, own ship,
// targets, ruler and marks into a known state and TearDown undoes it for the next test.
class OverlayTestKeysTest : public ToolLayerFixture {
protected:
    void SetUp() override
    {
        ToolLayerFixture::SetUp();
        {
            // Each lock here ends with its own block, so the view's and the own ship's mutexes are
            // never held together.
            std::lock_guard<std::mutex> lock(ViewMutex());
            savedView_ = MainChartView().transform;
            MainChartView().transform = view_;
        }
        own_ = World(400, 300);
        {
            OwnShipState& state = OwnShipState::Instance();
            std::lock_guard<std::mutex> lock(state.Mutex());
            state.ownShip.x = own_.x;
            state.ownShip.y = own_.y;
        }
        TargetTable::Instance().Clear();
        // The far target goes in first, so a key that merely took the first one added would fail
        // the nearest-target checks.
        AddTarget(kFarMmsi, World(100, 100));
        AddTarget(kNearMmsi, World(470.7, 229.3));
        cpa_ = CPALyr::Create();
        RulerStore::Instance().Clear();
        // The store is installed by address and belongs to the fixture, so TearDown installs
        // nullptr before marks_ is destroyed.
        InstallUserMarkStore(&marks_);
        PublishSelectedMarkIds({});
        PublishToolShown(false);
    }
    void TearDown() override
    {
        cpa_.reset();
        TargetTable::Instance().Clear();
        {
            OwnShipState& state = OwnShipState::Instance();
            std::lock_guard<std::mutex> lock(state.Mutex());
            state.ownShip.Reset();
        }
        {
            std::lock_guard<std::mutex> lock(ViewMutex());
            MainChartView().transform = savedView_;
        }
        RulerStore::Instance().Clear();
        InstallUserMarkStore(nullptr);
        PublishSelectedMarkIds({});
        PublishToolShown(false);
        // Drops the hook that holds a reference to a test's local variable, which is already gone
        // when TearDown runs.
        SetAppCoreHooks({});
        ToolLayerFixture::TearDown();
    }

    // Uses the same transform that SetUp installs in the main view, so a pixel given here is where
    // the keys find the point on screen.
    DoublePoint World(double sx, double sy) const
    {
        DoublePoint p;
        view_.ScreenToWorld(sx, sy, p.x, p.y);
        return p;
    }
    static void AddTarget(uint32_t mmsi, DoublePoint at)
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        ShipRecord* record = table.FindOrAdd(mmsi);
        // A failed assertion leaves only this helper, not the calling SetUp; it keeps the null
        // record from being written to.
        ASSERT_NE(record, nullptr);
        record->x = at.x;
        record->y = at.y;
    }

    DoublePoint own_;
    std::shared_ptr<CPALyr> cpa_;
    TestSupport::MemoryMarkStore marks_;
    ViewTransform savedView_;
};

TEST_F(OverlayTestKeysTest, CpaRequestAndPickForTheNearestTarget)
{
    ASSERT_TRUE(RunOverlayTestKey('P'));
    const std::optional<CpaRequest> request = cpa_->Request(kNearMmsi);
    ASSERT_TRUE(request.has_value());
    EXPECT_TRUE(request->showCpa);
    EXPECT_TRUE(request->showCrossing);
    EXPECT_FALSE(cpa_->Request(kFarMmsi).has_value());
    TargetTable& table = TargetTable::Instance();
    // Locked only after the key has run: std::mutex is not recursive, so a key that locks the
    // table must not be called with it held.
    std::lock_guard<std::mutex> lock(table.Mutex());
    EXPECT_EQ(table.pickedMmsi, kNearMmsi);
}

TEST_F(OverlayTestKeysTest, RulerLineEditAndToolSelection)
{
    ASSERT_TRUE(RunOverlayTestKey('U'));
    EXPECT_EQ(RulerStore::Instance().Points().size(), 3u);

    ASSERT_TRUE(RunOverlayTestKey('E'));
    // A reference to the live state, so the checks after the later B key read what that key left.
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_TRUE(edit.toolShown);
    EXPECT_EQ(edit.geometry, EditGeometry::Line);
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
    EXPECT_EQ(edit.points.size(), 2u);
    EXPECT_TRUE(edit.snapOnObject);
    const DoublePoint near = World(470.7, 229.3);
    // The target was stored through this same conversion, hence the near-exact comparison; the
    // pointer is checked in pixels and gets a tolerance.
    EXPECT_DOUBLE_EQ(edit.cursorPoint.x, near.x);
    EXPECT_DOUBLE_EQ(edit.cursorPoint.y, near.y);
    EXPECT_NEAR(edit.pointer.x, 470.7, 1e-6);
    EXPECT_NEAR(edit.pointer.y, 229.3, 1e-6);

    // No bearing line or range marker yet: nothing to select.
    EXPECT_FALSE(RunOverlayTestKey('B'));
    auto line = std::make_unique<EBL>();
    line->startX = 100;
    line->startY = 200;
    line->endX = 3000;
    line->endY = 4000;
    EBLs::Instance().records.push_back(std::move(line));
    auto marker = std::make_unique<FRM>(3, 0.5f);
    marker->id = 12;
    marker->centreX = 500;
    marker->centreY = 600;
    FRMs::Instance().records.push_back(std::move(marker));
    ASSERT_TRUE(RunOverlayTestKey('B'));
    EXPECT_TRUE(edit.bearingLineTool);
    EXPECT_TRUE(edit.rangeMarkerTool);
    EXPECT_EQ(edit.mode, EditMode::Idle);
    EXPECT_EQ(edit.objectId, 12);
    // The E key also left two points, so the count alone would not show a replacement; the values
    // do, the line's end of 3000, 4000 becoming 30, 40.
    ASSERT_EQ(edit.points.size(), 2u);
    EXPECT_DOUBLE_EQ(edit.points[1].x, 30.0);
    EXPECT_DOUBLE_EQ(edit.points[1].y, 40.0);
}

TEST_F(OverlayTestKeysTest, TwoMarksSelectedAndTheTipsOfThePickedTarget)
{
    EXPECT_FALSE(RunOverlayTestKey('S'));
    marks_.Add(4, 2);  // no points: never selected
    marks_.Add(5, 1, {{10, 10}});
    marks_.Add(6, 4, {{20, 20}});
    marks_.Add(7, 1, {{30, 30}});
    // Set to true in both the edit state and the published record, so the false checked below can
    // only come from the key.
    CurrentChartEditState().toolShown = true;
    PublishToolShown(true);
    ASSERT_TRUE(RunOverlayTestKey('S'));
    const SelectedMarks record = CopySelectedMarks();
    // Marks 5, 6 and 7 all have points, but the selection stops at two, in the order they were
    // added.
    EXPECT_EQ(record.ids, (std::vector<int32_t>{5, 6}));
    EXPECT_FALSE(record.toolShown);

    // Nothing picked yet: no tips.
    EXPECT_FALSE(RunOverlayTestKey('T'));
    struct Shown {
        int32_t mmsi = 0;
        double x = 0.0;
        double y = 0.0;
    } shown;
    AppCoreHooks hooks;
    hooks.panels.showMapTips = [&shown](int32_t mmsi, double x, double y) { shown = {mmsi, x, y}; };
    SetAppCoreHooks(hooks);
    // The tips need a picked target, so P has to come before T.
    ASSERT_TRUE(RunOverlayTestKey('P'));
    ASSERT_TRUE(RunOverlayTestKey('T'));
    EXPECT_EQ(shown.mmsi, static_cast<int32_t>(kNearMmsi));
    EXPECT_NEAR(shown.x, 470.7, 1e-6);
    EXPECT_NEAR(shown.y, 229.3, 1e-6);

    // Marks and a picked target exist by now, so false here means the key has no action, not that
    // it lacks something to act on.
    EXPECT_FALSE(RunOverlayTestKey('Q'));
}

}  // namespace
}  // namespace Velkor
