/*
 * Subclasses the recording painters so that dashed lines, multi-part lines and labels are also
 * kept as plain structs, and runs the tests that read them. SetUp loads the presentation library
 * with a hook that builds both painters around one shared log, hands them over for installation
 * and keeps raw pointers for the accessors. The static helpers fill the process-wide own ship and
 * target stores under those stores' mutexes, and project positions through the current traffic
 * projection. World is the common base of the stored ship positions, the view centre and the
 * expected screen points, so all three agree.
 */
#include "tests/overlays/support/RecordingLayerFixture.h"

#include <mutex>

#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor::TestSupport {

void ShapeRecordingPainter::DrawDashedPolyline(const IntPoint* points, int32_t count, int32_t dashLength,
                                               int32_t gapLength)
{
    DashedShape shape;
    // The points are copied because the caller's array need not outlive the call.
    shape.points.assign(points, points + count);
    shape.on = dashLength;
    shape.off = gapLength;
    // The call carries no pen, so colour and width are read from the bound canvas now, before
    // later drawing can change them. With no canvas bound both stay 0.
    if (BoundCanvas() != nullptr) {
        shape.colour = BoundCanvas()->State().strokeColor.Word();
        shape.width = BoundCanvas()->State().lineWidth;
    }
    dashed.push_back(shape);
    RecordingChartPainter::DrawDashedPolyline(points, count, dashLength, gapLength);
}

void ShapeRecordingPainter::DrawPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount,
                                              float width, uint32_t colour, uint8_t cap, uint8_t join)
{
    PartsShape shape;
    shape.counts.assign(partCounts, partCounts + partCount);
    // The point array is flat, so its length is the sum of the part counts: counts {2, 3} mean 5
    // points. Cap and join go only to the base call, not into the shape.
    int32_t total = 0;
    for (int32_t count : shape.counts) {
        total += count;
    }
    shape.points.assign(points, points + total);
    shape.width = width;
    shape.colour = colour;
    parts.push_back(shape);
    RecordingChartPainter::DrawPolylineParts(points, partCounts, partCount, width, colour, cap, join);
}

void ShapeRecordingTextPainter::DrawLabel(float x, float y, std::wstring_view text, int horizontal, int vertical,
                                          int8_t xOffset, int8_t yOffset)
{
    // Colour, halo and size are the painter's own state at this moment. The two offsets are not
    // kept in the shape, only forwarded.
    labels.push_back({x, y, std::wstring(text), horizontal, vertical, textColour, halo, haloColour, sizePoints_});
    RecordingChartTextPainter::DrawLabel(x, y, text, horizontal, vertical, xOffset, yOffset);
}

void RecordingLayerTest::SetUp()
{
    // Painters and library from an earlier test are freed first, and the pixel size and settings
    // are stored before the load.
    FreeChartPainters();
    FreePresentationLibraryGlobals();
    StorePixelSizeMm(kLayerTestPixelSize);
    StorePainterSettings({1.0f, 0});
    PresentationLibraryHooks hooks;
    hooks.createPainters = [this](const PresentationLibrary& library) {
        log_ = std::make_shared<PainterCallLog>();
        auto painter = std::make_unique<ShapeRecordingPainter>(log_);
        if (!painter->SyncPresentationLibrary(&library, kLayerTestPixelSize, 1.0f, 0)) {
            return false;
        }
        auto textPainter = std::make_unique<ShapeRecordingTextPainter>(log_);
        textPainter->SetPixelSize(kLayerTestPixelSize);
        // The raw pointers must be taken before the moves below empty the unique_ptrs. They do not
        // own the painters.
        painter_ = painter.get();
        textPainter_ = textPainter.get();
        InstallChartPainters(std::move(painter), std::move(textPainter));
        return true;
    };
    LoadPresentationLibrary(hooks);
    ASSERT_TRUE(PresentationLibraryLoaded());
    // Fails here if the hook never got as far as installing the painters, before a test
    // dereferences the pointer.
    ASSERT_NE(painter_, nullptr);
}

void RecordingLayerTest::TearDown()
{
    FreeChartPainters();
    FreePresentationLibraryGlobals();
    StorePixelSizeMm(kDefaultPixelSizeMm);
    TargetTable::Instance().Clear();
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard<std::mutex> lock(own.Mutex());
    own.ownShip = ShipRecord();
    own.motionHold = {};
    own.ownDimensions = {};
}

uint32_t RecordingLayerTest::TokenColour(std::string_view token) const
{
    return painter_->TokenColour(token);
}

namespace {

void Fill(ShipRecord& ship, const ShipSetup& setup)
{
    // Degrees become whole millionths. The world point is then computed from the rounded values,
    // so both positions in the record agree: 31.2345678 is stored as 31234568 and projected as
    // 31.234568.
    ship.latitude = RoundHalfAway(setup.position.latitude * 1e6);
    ship.longitude = RoundHalfAway(setup.position.longitude * 1e6);
    const DoublePoint world = RecordingLayerTest::World({ship.longitude / 1e6, ship.latitude / 1e6});
    ship.x = world.x;
    ship.y = world.y;
    ship.sog = setup.sog;
    ship.cog = setup.cog;
    ship.heading = setup.heading;
    ship.length = setup.length;
    ship.beam = setup.beam;
    ship.portOffset = setup.portOffset;
    ship.sternOffset = setup.sternOffset;
}

}  // namespace

void RecordingLayerTest::SetOwnShip(const ShipSetup& setup)
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard<std::mutex> lock(own.Mutex());
    Fill(own.ownShip, setup);
    // The dimensions go in under the same lock as the record, so code that takes the mutex sees
    // both from one setup.
    own.ownDimensions = {setup.length, setup.beam, setup.portOffset, setup.sternOffset};
}

void RecordingLayerTest::AddTarget(uint32_t mmsi, const ShipSetup& setup)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard<std::mutex> lock(table.Mutex());
    // The record is filled while the table is still locked, as the pointer refers into shared
    // data.
    Fill(*table.FindOrAdd(mmsi), setup);
}

void RecordingLayerTest::RemoveTarget(uint32_t mmsi)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard<std::mutex> lock(table.Mutex());
    table.Remove(mmsi);
}

void RecordingLayerTest::AddAid(uint32_t mmsi, double x, double y, const std::string& name)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard<std::mutex> lock(table.Mutex());
    AtoNRecord* aid = table.FindOrAddAtoN(mmsi);
    // The position is stored as given, without projection, which lets a test pass a marker value
    // in place of metres.
    aid->x = x;
    aid->y = y;
    aid->name = name;
}

DoublePoint RecordingLayerTest::World(const GeoPoint& position)
{
    DoublePoint world;
    CurrentTrafficProjection().Forward(position.longitude, position.latitude, world.x, world.y);
    return world;
}

ViewTransform RecordingLayerTest::View(const GeoPoint& centre, double scaleDenominator, int32_t width,
                                       int32_t height)
{
    ViewTransform view;
    view.width = width;
    view.height = height;
    view.snapToWorldWidth = false;
    // Pixels per world metre: 1000 / 0.25 gives 4000 pixels to the metre of screen, so 1:50000
    // gives 0.08, or 12.5 world metres to the pixel.
    view.scale = 1000.0 / static_cast<double>(kLayerTestPixelSize) / scaleDenominator;
    const DoublePoint world = World(centre);
    view.SetCenter(world.x, world.y);
    return view;
}

IntPoint RecordingLayerTest::Screen(const ViewTransform& view, const GeoPoint& position)
{
    const DoublePoint world = World(position);
    double sx = 0.0;
    double sy = 0.0;
    view.WorldToScreenF(world.x, world.y, sx, sy);
    return {RoundHalfAway(sx), RoundHalfAway(sy)};
}

}  // namespace Velkor::TestSupport
