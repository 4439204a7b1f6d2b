/*
 * Builds the world in which target layer tests draw, and turns each draw into records they can
 * filter by colour. SetUp installs the fake clock, the colour library and the painters and empties
 * the process-wide tables; a test then makes a view, places targets or the own ship through it and
 * draws onto a recording canvas. Much of this state is shared by the whole process, so TearDown
 * and TargetFigureSettingsKept put settings back for the next test.
 */
#include "tests/overlays/ShipLayerFixture.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/PortrayalSettings.h"
#include "net/PlanPush.h"
#include "overlays/ShipLayer.h"
#include "render/ChartView.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/ShipLayerLibrary.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"

namespace Velkor::TestSupport {

// A parse failure is recorded as a test failure but does not stop the function, so the caller
// still gets a non-null library.
std::unique_ptr<PresentationLibrary> MakeShipLayerLibrary()
{
    auto library = std::make_unique<PresentationLibrary>();
    EXPECT_TRUE(PresentationLibraryFromJson(kShipLayerLibraryJson, *library));
    return library;
}

ViewTransform ShipLayerView(double denominator, int32_t rotation, int width, int height)
{
    ViewTransform view;
    view.width = width;
    view.height = height;
    view.snapToWorldWidth = false;
    // Scale is pixels per projected metre: at 0.25 mm pixels and 1:20000 it is 1000 / 0.25 / 20000
    // = 0.2, or 5 m to the pixel. The denominator must not be zero.
    view.scale = 1000.0 / PixelSizeMm() / denominator;
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(122.0, 31.0, x, y);
    view.rotationCentre = {x, y};
    view.SetRotation(rotation);
    view.SetCenter(x, y);
    return view;
}

// Construct this before the test changes a setting, since the values present now are the ones the
// destructor writes back.
TargetFigureSettingsKept::TargetFigureSettingsKept()
{
    const ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    pastTrack_ = settings.targetPastTrack.load();
    headingLine_ = settings.targetHeadingLine.load();
    vectorLine_ = settings.targetVectorLine.load();
    trackTime_ = settings.targetTrackTime.load();
}

TargetFigureSettingsKept::~TargetFigureSettingsKept()
{
    ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    settings.targetPastTrack.store(pastTrack_);
    settings.targetHeadingLine.store(headingLine_);
    settings.targetVectorLine.store(vectorLine_);
    settings.targetTrackTime.store(trackTime_);
}

// Sets seven values: TargetFigureSettingsKept restores four of them, and ShipLayerTest::TearDown
// resets the label type, vector period and delete time. A test that needs the rest unchanged has
// to hold the keeper as well.
void ShowEveryTargetFigure()
{
    ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    settings.labelType.store(1);
    settings.targetPastTrack.store(1);
    settings.targetHeadingLine.store(1);
    settings.targetVectorLine.store(1);
    settings.targetVectorPeriod.store(360);
    settings.targetTrackTime.store(180);
    settings.targetDeleteTime.store(1200);
}

std::vector<Writers::ZncFeature> SoundingsBeside(double cx, double cy)
{
    std::vector<Writers::ZncFeature> soundings;
    for (int i = 0; i < 10; ++i) {
        Writers::ZncFeature sounding;
        sounding.x = static_cast<int32_t>(std::lround((cx + 20.0) * 100.0));
        // World metres become whole centimetres: with cy = 0, y runs from -5000 for i = 0 to 4000
        // for i = 9.
        sounding.y = static_cast<int32_t>(std::lround((cy - 50.0 + 10.0 * i) * 100.0));
        sounding.depth = 30 + i;
        soundings.push_back(sounding);
    }
    return soundings;
}

void PlaceOwnShip(double x, double y)
{
    double longitude = 0.0;
    double latitude = 0.0;
    // The geographic position is derived from the same world point so that both agree; it is
    // stored in millionths of a degree, 31 degrees being 31000000.
    DefaultProjection().Inverse(x, y, longitude, latitude);
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    own.ownShip.x = x;
    own.ownShip.y = y;
    own.ownShip.longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
    own.ownShip.latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
    own.ownShip.length = 800;
    own.ownShip.beam = 150;
    // Half the beam and half the length, which puts the antenna at the middle of the hull.
    own.ownShip.portOffset = 75;
    own.ownShip.sternOffset = 400;
    own.ownShip.draught = 6000;
}

// The order matters: the library must exist before the painter is synchronised with it, and the
// painters must be installed before they are fetched. If the assertion fails, the rest of SetUp
// and the test body are skipped, but TearDown still runs.
void ShipLayerTest::SetUp()
{
    clock_.SetCalendarSeconds(kNow);
    scopedClock_ = std::make_unique<ScopedClock>(clock_);
    library_ = MakeShipLayerLibrary();
    InstallChartPainters(std::make_unique<RasterChartPainter>(), std::make_unique<RasterChartTextPainter>());
    ASSERT_TRUE(TheChartPainter()->SyncPresentationLibrary(library_.get(), PixelSizeMm(), 1.0f, 0));
    TheChartTextPainter()->SetPixelSize(PixelSizeMm());
    TargetTable::Instance().Clear();
    TargetTable::Instance().skipSet.clear();
    ClearPlanList();
    FreeShipDrawingCaches();
    OwnShipState::Instance().sourceMode.store(SourceMode::None);
}

// The painters go first, while library_ is still alive. The label type, delete time, vector period
// and palette return to fixed values, not to those found at SetUp, so a test may change them
// freely.
void ShipLayerTest::TearDown()
{
    FreeChartPainters();
    TargetTable::Instance().Clear();
    ClearPlanList();
    FreeShipDrawingCaches();
    ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    settings.labelType.store(1);
    settings.targetDeleteTime.store(1200);
    settings.targetVectorPeriod.store(360);
    CurrentPortrayalSettings().PaletteKey = 0;
    {
        EngineRenderParameters& parameters = EngineRenderParameters::Instance();
        std::lock_guard lock(parameters.Mutex());
        parameters.ownSounding = SoundingAlert();
        parameters.targetSounding = SoundingAlert();
    }
    scopedClock_.reset();
}

// World and geographic positions both come from the one screen point, so the target appears at
// (sx, sy) only in a view equal to the one given here.
ShipRecord& ShipLayerTest::Place(uint32_t mmsi, const ViewTransform& view, double sx, double sy, uint16_t heading,
                                 uint16_t sog, uint16_t length, uint16_t beam)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    ShipRecord* target = table.FindOrAdd(mmsi);
    view.ScreenToWorld(sx, sy, target->x, target->y);
    double longitude = 0.0;
    double latitude = 0.0;
    DefaultProjection().Inverse(target->x, target->y, longitude, latitude);
    target->longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
    target->latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
    // The fix time equals the fake clock's start, so the target has age zero until a test moves
    // the clock or the time.
    target->time = kNow;
    target->heading = heading;
    // Course follows heading; a test that needs them to differ changes the returned record.
    target->cog = heading;
    target->sog = sog;
    target->length = length;
    target->beam = beam;
    return *target;
}

// A new layer for each call, so no state held in a layer carries over from an earlier draw.
std::vector<CanvasRecord> ShipLayerTest::DrawLayer(const ViewTransform& view, std::vector<DockResult>* dockResults)
{
    ShipLayer layer;
    return DrawLayer(layer, view, dockResults);
}

std::vector<CanvasRecord> ShipLayerTest::DrawLayer(ShipLayer& layer, const ViewTransform& view,
                                                   std::vector<DockResult>* dockResults)
{
    RecordingCanvas canvas(view.width, view.height);
    ChartView chartView;
    layer.Draw(canvas.Canvas(), chartView, view);
    // The results are copied out after the draw, because the other overload's layer is destroyed
    // on return.
    if (dockResults != nullptr) {
        *dockResults = layer.TargetDockState().results;
    }
    return canvas.Log().Records();
}

// The canvas keeps the size its caller gave it, so it should match the view's width and height.
void ShipLayerTest::PaintLayer(const ViewTransform& view, RecordingCanvas& canvas)
{
    ChartView chartView;
    ShipLayer layer;
    layer.Draw(canvas.Canvas(), chartView, view);
    canvas.Canvas().EndDraw();
}

// The whole colour word must match, alpha included, and the drawing order is kept. Words run
// alpha, blue, green, red: the library's 240, 0, 0 is 0xFF0000F0.
std::vector<CanvasRecord> WithFill(const std::vector<CanvasRecord>& records, CanvasOp op, uint32_t colour)
{
    std::vector<CanvasRecord> out;
    for (const CanvasRecord& record : records) {
        if (record.op == op && record.color.Word() == colour) {
            out.push_back(record);
        }
    }
    return out;
}

// Compares the stroke colour instead, so a shape with both colours can be found by either
// function.
std::vector<CanvasRecord> WithStroke(const std::vector<CanvasRecord>& records, CanvasOp op, uint32_t colour)
{
    std::vector<CanvasRecord> out;
    for (const CanvasRecord& record : records) {
        if (record.op == op && record.strokeColor.Word() == colour) {
            out.push_back(record);
        }
    }
    return out;
}

}  // namespace Velkor::TestSupport
