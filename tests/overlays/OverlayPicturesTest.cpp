// The main view's paint with the program's overlay list over a busy scene (900 x 600 at 1:20,000 near 122 E 31 N:
// the own ship under way with her track, a line edit, a ruler, bearing lines and range markers of ten rings 0.2 nm
// apart that reach past the view, one marker and one line following a target, and meeting markers), painted the
// way the program did before pictures and stamps (every layer drawn by Cairo at every paint) and the way it does
// now: the pictures show what the layers draw; a moved marker, a followed target that moved, a pan, a zoom, a
// palette switch, the ring labels, a ruler point and a moved pointer are all drawn anew; while the own ship moves, the
// other layers are still drawn from their pictures; what the layers do at a paint besides drawing still happens
// while their picture is shown.
//
// With HELMWARD_PICTURES_DIR set to a folder, the first test writes the scene painted both ways there
// (overlay-pictures-cairo.png, overlay-pictures-kept.png) and the pixels that differ, in white on black
// (overlay-pictures-difference.png).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "app/RulerStore.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "chart/PortrayalSettings.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/MeasuringTools.h"
#include "overlays/MeetingLayer.h"
#include "overlays/ViewLayers.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/MainChartViewPaint.h"
#include "render/OverlayPaintCache.h"
#include "render/RasterChartPainter.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/support/ToolLayerFixture.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"

namespace Velkor {
namespace {

constexpr int kSceneWidth = 900;
constexpr int kSceneHeight = 600;
constexpr uint32_t kFollowedMmsi = 413800001;
constexpr int kRoundingSteps = 2;
const Color kSceneChart(30, 110, 190, 255);

// How two paints differ: the pixels that differ at all, those that differ by more than two steps, and the largest
// step.
struct PaintDifference {
    int64_t pixels = 0;
    int64_t beyondRounding = 0;
    int largest = 0;
};

class OverlayPicturesTest : public ToolLayerFixture {
protected:
    void SetUp() override
    {
        ToolLayerFixture::SetUp();
        SetDisplayModePalette(0);
        SettingChange::Palette(0)();
        ChartView& view = MainChartView();
        view.EnableViewRendering(false);
        view.rasterLayers.items.clear();
        view.overlayLayers.items.clear();
        view_.width = kSceneWidth;
        view_.height = kSceneHeight;
        view_.scale = 1000.0 / static_cast<double>(kPitch) / 20000.0;
        double x = 0.0;
        double y = 0.0;
        CurrentTrafficProjection().Forward(122.0, 31.0, x, y);
        view_.SetCenter(x, y);
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            view.transform = view_;
        }
        AddViewLayers(view);
        for (const std::shared_ptr<TrackingLayer>& layer : view.overlayLayers.items) {
            if (auto* meeting = dynamic_cast<MeetingLayer*>(layer.get())) {
                meeting->SetSummarySource([this](MeetingSummary& out) { out = summary_; });
            }
        }
        MeetingEnabled().store(true);
        PlaceOwnShip();
        PlaceTools();
        PlaceRuler();
        PlaceLineEdit();
        PlaceMeetings();
        view.showNorthArrow = false;
        view.showScaleBar = false;
        view.EnableViewRendering(true);
        ViewRenderState* state = view.RenderState();
        ASSERT_NE(state, nullptr);
        ASSERT_TRUE(state->front->Resize(kSceneWidth, kSceneHeight));
        state->renderedTransform = view_;
        Canvas& front = state->front->Canvas();
        front.BeginDraw();
        front.Clear(kSceneChart);
        front.EndDraw();
        ASSERT_TRUE(target_.Create(kSceneWidth, kSceneHeight));
        ASSERT_TRUE(canvas_.BeginImage(target_));
    }

    void TearDown() override
    {
        canvas_.Reset();
        ChartView& view = MainChartView();
        view.EnableViewRendering(false);
        view.rasterLayers.items.clear();
        view.overlayLayers.items.clear();
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            view.transform = ViewTransform{};
        }
        MeetingEnabled().store(false);
        OwnShipState& own = OwnShipState::Instance();
        own.sourceMode.store(SourceMode::None);
        {
            std::lock_guard lock(own.Mutex());
            own.ownShip.Reset();
        }
        ShipDisplaySettings::Instance().ownPastTrack.store(savedPastTrack_);
        RulerStore::Instance().Clear();
        TargetTable::Instance().Clear();
        OverlayPaintCache::Enable(true);
        Canvas::EnableCircleStamps(true);
        Canvas::DropThreadCircleStamps();
        SettingChange::Palette(0)();
        SetDisplayModePalette(0);
        ToolLayerFixture::TearDown();
    }

    DoublePoint World(double sx, double sy) const
    {
        DoublePoint p;
        view_.ScreenToWorld(sx, sy, p.x, p.y);
        return p;
    }

    IntPoint Centimetres(double sx, double sy) const
    {
        IntPoint p;
        ScreenToCentimetres(sx, sy, p.x, p.y);
        return p;
    }

    void PlaceTargetAt(uint32_t mmsi, double sx, double sy)
    {
        const DoublePoint at = World(sx, sy);
        double longitude = 0.0;
        double latitude = 0.0;
        CurrentTrafficProjection().Inverse(at.x, at.y, longitude, latitude);
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        ShipRecord* ship = table.FindOrAdd(mmsi);
        ship->x = at.x;
        ship->y = at.y;
        ship->longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
        ship->latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
    }

    void PlaceOwnShip()
    {
        savedPastTrack_ = ShipDisplaySettings::Instance().ownPastTrack.load();
        ShipDisplaySettings::Instance().ownPastTrack.store(1);
        OwnShipState& own = OwnShipState::Instance();
        own.sourceMode.store(SourceMode::OwnAis);
        std::lock_guard lock(own.Mutex());
        ShipRecord& ship = own.ownShip;
        const DoublePoint at = World(450.0, 300.0);
        double longitude = 0.0;
        double latitude = 0.0;
        CurrentTrafficProjection().Inverse(at.x, at.y, longitude, latitude);
        ship.longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
        ship.latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
        ship.x = at.x;
        ship.y = at.y;
        ship.sog = 4000;
        ship.cog = 4500;
        ship.heading = 4500;
        ship.length = 1500;
        ship.beam = 250;
        ship.portOffset = 125;
        ship.sternOffset = 750;
        own.ownDimensions = {1500, 250, 125, 750};
        ship.track = std::make_unique<TrackPoints>();
        for (int t = 300; t >= 0; t -= 20) {
            ship.track->Append(1800000000 - t, at.x - 3.0 * t, at.y - 3.0 * t);
        }
    }

    // Five markers of ten rings 0.2 nm apart (74 pixels): the outer rings cross the whole view and its edges; the
    // second follows the target. Five bearing lines, the third's end on the target.
    void PlaceTools()
    {
        PlaceTargetAt(kFollowedMmsi, 640.0, 180.0);
        const double centres[5][2] = {{150, 120}, {640, 180}, {300, 420}, {760, 480}, {470, 260}};
        for (int i = 0; i < 5; ++i) {
            auto marker = std::make_unique<FRM>(10, 0.2f);
            marker->id = i + 1;
            const IntPoint c = Centimetres(centres[i][0], centres[i][1]);
            marker->centreX = c.x;
            marker->centreY = c.y;
            if (i == 1) {
                marker->centreTarget = static_cast<int32_t>(kFollowedMmsi);
            }
            FRMs::Instance().records.push_back(std::move(marker));

            auto line = std::make_unique<EBL>();
            line->id = i + 1;
            const IntPoint s = Centimetres(100.0 + 150.0 * i, 560.0);
            const IntPoint e = Centimetres(centres[(i + 1) % 5][0], centres[(i + 1) % 5][1]);
            line->startX = s.x;
            line->startY = s.y;
            line->endX = e.x;
            line->endY = e.y;
            line->distance = 1000.0;
            if (i == 0) {
                line->endTarget = static_cast<int32_t>(kFollowedMmsi);
            }
            EBLs::Instance().records.push_back(std::move(line));
        }
    }

    void AddRulerPointAt(double sx, double sy)
    {
        RulerPoint point;
        const DoublePoint at = World(sx, sy);
        point.x = at.x;
        point.y = at.y;
        CurrentTrafficProjection().Inverse(at.x, at.y, point.longitude, point.latitude);
        RulerStore::Instance().AddPoint(point, RulerEllipsoid());
    }

    void PlaceRuler()
    {
        RulerStore::Instance().Clear();
        for (int i = 0; i < 12; ++i) {
            AddRulerPointAt(40.0 + 60.0 * i, i % 2 == 0 ? 530.0 : 575.0);
        }
    }

    void PlaceLineEdit()
    {
        ChartEditState& edit = CurrentChartEditState();
        edit.toolShown = true;
        edit.geometry = EditGeometry::Line;
        edit.mode = EditMode::AddingPoints;
        for (int i = 0; i < 6; ++i) {
            edit.points.push_back(World(80.0 + 70.0 * i, 330.0 + (i % 2) * 40.0));
        }
        edit.pointer = {520.0, 350.0};
    }

    void PlaceMeetings()
    {
        summary_ = MeetingSummary{};
        summary_.valid = 1;
        summary_.waypointName = "WP 3";
        const DoublePoint waypoint = World(700.0, 330.0);
        summary_.waypointX = waypoint.x;
        summary_.waypointY = waypoint.y;
        summary_.radius = 1852.0;
        for (int i = 0; i < 8; ++i) {
            ShipMeeting::ShipInfo entry;
            entry.mmsi = 413810000 + static_cast<uint32_t>(i);
            entry.name = "SHIP " + std::to_string(i + 1);
            entry.meetFound = 1;
            entry.kind = i % 2 == 0 ? MeetingKind::SameDirection : MeetingKind::OppositeDirection;
            const DoublePoint meet = World(620.0 + 25.0 * i, 300.0 + 15.0 * (i % 3));
            entry.meetX = meet.x;
            entry.meetY = meet.y;
            summary_.items.push_back(entry);
        }
    }

    // One paint of the main view onto the target, from the canvas's default drawing state (the main window's
    // paint hands the overlay pass the state its view tree left, the same at every paint); the pass's counts.
    OverlayPaintCache::Counts Paint()
    {
        canvas_.BeginDraw();
        canvas_.ResetState();
        PaintMainChartView(&canvas_);
        canvas_.EndDraw();
        return MainChartView().OverlayPaint().LastPaint();
    }

    // The paint as before pictures and stamps: every layer drawn by Cairo.
    std::vector<uint8_t> PaintWithCairo()
    {
        OverlayPaintCache::Enable(false);
        Canvas::EnableCircleStamps(false);
        Paint();
        OverlayPaintCache::Enable(true);
        Canvas::EnableCircleStamps(true);
        return Pixels();
    }

    // Paints until the pass draws the overlay list from its picture (the third paint).
    std::vector<uint8_t> PaintFromPicture()
    {
        for (int paint = 0; paint < 3; ++paint) {
            Paint();
        }
        EXPECT_EQ(MainChartView().OverlayPaint().LastPaint().fromPicture, 1);
        return Pixels();
    }

    std::vector<uint8_t> Pixels()
    {
        ImagePixelLock lock;
        std::vector<uint8_t> bytes;
        if (lock.Lock(target_)) {
            for (int y = 0; y < kSceneHeight; ++y) {
                const uint8_t* row = lock.PixelAt(0, y);
                bytes.insert(bytes.end(), row, row + kSceneWidth * 4);
            }
        }
        return bytes;
    }

    static PaintDifference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        PaintDifference d;
        if (a.size() != b.size()) {
            d.pixels = -1;
            return d;
        }
        for (int y = 0; y < kSceneHeight; ++y) {
            for (int x = 0; x < kSceneWidth; ++x) {
                const size_t at = (static_cast<size_t>(y) * kSceneWidth + static_cast<size_t>(x)) * 4;
                int step = 0;
                for (size_t c = 0; c < 4; ++c) {
                    step = std::max(step, std::abs(a[at + c] - b[at + c]));
                }
                if (step == 0) {
                    continue;
                }
                ++d.pixels;
                d.beyondRounding += step > kRoundingSteps ? 1 : 0;
                d.largest = std::max(d.largest, step);
            }
        }
        return d;
    }

    // What a picture changes: it is drawn over the chart image once, where the layers blended each of their shapes
    // over it (Cairo rounds antialiased edges with 0x7f, its pixel library blends the picture with 0x80, and shapes
    // drawn first on the cleared picture round as edges do): any pixel the layers drew may differ by a step or two.
    static void ExpectPictureRounding(const PaintDifference& d)
    {
        EXPECT_GE(d.pixels, 0);
        EXPECT_EQ(d.beyondRounding, 0) << "pixels differ by more than " << kRoundingSteps << " steps";
        EXPECT_LE(d.largest, kRoundingSteps);
    }

    // What stamps change: a step of rounding on a few edge pixels of a ring inside the view; where the view's edge
    // cuts a ring, Cairo cuts its outline before rasterising it, and up to 64 pixels of it differ by up to 24 steps
    // (CircleStampTest). Fifty rings here, together with the picture's rounding.
    static void ExpectStampedRings(const PaintDifference& d)
    {
        EXPECT_GE(d.pixels, 0);
        EXPECT_LE(d.beyondRounding, 50 * 64) << "pixels differ by more than " << kRoundingSteps << " steps";
        EXPECT_LE(d.largest, 24);
    }

    void WritePictures(const std::vector<uint8_t>& cairo, const std::vector<uint8_t>& kept,
                       const std::string& prefix = "overlay-pictures")
    {
        const char* folder = std::getenv("HELMWARD_PICTURES_DIR");
        if (folder == nullptr) {
            return;
        }
        const auto write = [folder](const std::vector<uint8_t>& pixels, const std::string& name) {
            Image image;
            if (!image.Create(kSceneWidth, kSceneHeight)) {
                return;
            }
            {
                ImagePixelLock lock;
                if (!lock.Lock(image)) {
                    return;
                }
                for (int y = 0; y < kSceneHeight; ++y) {
                    std::copy_n(pixels.data() + static_cast<size_t>(y) * kSceneWidth * 4, kSceneWidth * 4,
                                lock.PixelAt(0, y));
                }
            }
            std::vector<uint8_t> png;
            if (image.EncodePng(png)) {
                std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            }
        };
        std::vector<uint8_t> difference(cairo.size(), 0);
        for (size_t i = 0; i + 3 < cairo.size(); i += 4) {
            const bool differs = !std::equal(cairo.begin() + static_cast<ptrdiff_t>(i),
                                             cairo.begin() + static_cast<ptrdiff_t>(i) + 4,
                                             kept.begin() + static_cast<ptrdiff_t>(i));
            std::fill_n(difference.begin() + static_cast<ptrdiff_t>(i), 3, differs ? 255 : 0);
            difference[i + 3] = 255;
        }
        write(cairo, prefix + "-cairo.png");
        write(kept, prefix + "-kept.png");
        write(difference, prefix + "-difference.png");
    }

    // Pixels of exactly the opaque colour (a colour word: red in the low byte) in the bytes Pixels gives.
    static int PixelsOfColour(const std::vector<uint8_t>& pixels, uint32_t colour)
    {
        const uint8_t bgra[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                 static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 24)};
        int count = 0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            count += std::equal(bgra, bgra + 4, pixels.begin() + static_cast<ptrdiff_t>(i)) ? 1 : 0;
        }
        return count;
    }

    Image target_;
    Canvas canvas_;
    MeetingSummary summary_;
    uint8_t savedPastTrack_ = 0;
};

TEST_F(OverlayPicturesTest, APictureShowsWhatTheLayersDraw)
{
    const std::vector<uint8_t> cairo = PaintWithCairo();
    const OverlayPaintCache::Counts first = Paint();
    EXPECT_EQ(first.straight, 1);
    EXPECT_EQ(first.layersDrawn, 10);
    const std::vector<uint8_t> straight = Pixels();
    EXPECT_EQ(Paint().intoPicture, 1);
    const OverlayPaintCache::Counts kept = Paint();
    EXPECT_EQ(kept.fromPicture, 1);
    EXPECT_EQ(kept.layersDrawn, 0);
    const std::vector<uint8_t> picture = Pixels();
    WritePictures(cairo, picture);
    const PaintDifference stamped = Compare(cairo, straight);
    RecordProperty("stamped_pixels_differing", std::to_string(stamped.pixels));
    RecordProperty("stamped_largest_step", std::to_string(stamped.largest));
    ExpectStampedRings(stamped);
    ExpectPictureRounding(Compare(straight, picture));
    ExpectStampedRings(Compare(cairo, picture));
    EXPECT_EQ(Paint().fromPicture, 1);
    EXPECT_EQ(Pixels(), picture);
}

// The tool labels' boxes kept in a picture by day are drawn anew in the night colours after the palette changes, and
// the night picture kept from then on shows them so.
TEST_F(OverlayPicturesTest, AfterANightSwitchTheKeptPictureShowsTheNightLabelBoxes)
{
    ChartEditState& edit = CurrentChartEditState();
    edit.rangeMarkerTool = true;
    edit.ringHovered = true;
    edit.pointer = {400.0, 200.0};
    const std::vector<uint8_t> day = PaintFromPicture();
    ASSERT_EQ(kToolLabelDayBox >> 24, 0xFFu);
    const int dayBoxes = PixelsOfColour(day, kToolLabelDayBox);
    EXPECT_GT(dayBoxes, 1000);

    SettingChange::Palette(2)();
    SetDisplayModePalette(2);
    RasterChartPainter painter;
    ASSERT_TRUE(painter.SyncPresentationLibrary());
    ASSERT_NE(painter.CurrentColorTable(), nullptr);
    const uint32_t nightBox = ToolLabelColoursOf(painter, painter.TokenColour("CHBLK")).box;
    ASSERT_NE(nightBox, kToolLabelDayBox);
    ASSERT_EQ(nightBox >> 24, 0xFFu);
    const std::vector<uint8_t> cairo = PaintWithCairo();
    const std::vector<uint8_t> night = PaintFromPicture();
    WritePictures(cairo, night, "overlay-pictures-night");
    EXPECT_EQ(PixelsOfColour(night, kToolLabelDayBox), 0);
    // Every box the day showed, now in the night colour (the ring label's box lies under nothing else either way).
    EXPECT_GE(PixelsOfColour(night, nightBox), dayBoxes * 9 / 10);
}

TEST_F(OverlayPicturesTest, EveryChangeIsDrawnAnew)
{
    enum class Change { MarkerMoved, TargetMoved, Pan, Zoom, Palette, RingLabels, RulerPoint, PointerMoved };
    const Change changes[] = {Change::MarkerMoved, Change::TargetMoved, Change::Pan,        Change::Zoom,
                              Change::Palette,     Change::RingLabels,  Change::RulerPoint, Change::PointerMoved};
    for (const Change change : changes) {
        SCOPED_TRACE(static_cast<int>(change));
        const std::vector<uint8_t> before = PaintFromPicture();
        switch (change) {
        case Change::MarkerMoved: FRMs::Instance().records[3]->centreX += 3000; break;
        case Change::TargetMoved: PlaceTargetAt(kFollowedMmsi, 600.0, 200.0); break;
        case Change::Pan: PanMainView(12.0, -7.0); break;
        case Change::Zoom: ZoomMainViewAt(1.25, 450.0, 300.0, true); break;
        case Change::Palette:
            SettingChange::Palette(1)();
            SetDisplayModePalette(1);
            break;
        case Change::RingLabels: {
            ChartEditState& edit = CurrentChartEditState();
            edit.rangeMarkerTool = true;
            edit.ringHovered = true;
            edit.pointer = {400.0, 200.0};
            break;
        }
        case Change::RulerPoint: AddRulerPointAt(860.0, 540.0); break;
        case Change::PointerMoved: CurrentChartEditState().pointer = {560.0, 380.0}; break;
        }
        const OverlayPaintCache::Counts after = Paint();
        EXPECT_EQ(after.fromPicture, 0);
        EXPECT_GE(after.layersDrawn, 10);
        const std::vector<uint8_t> changed = Pixels();
        EXPECT_NE(changed, before);
        const std::vector<uint8_t> cairo = PaintWithCairo();
        ExpectStampedRings(Compare(cairo, changed));
        const std::vector<uint8_t> picture = PaintFromPicture();
        ExpectPictureRounding(Compare(changed, picture));
        ExpectStampedRings(Compare(cairo, picture));
    }
}

TEST_F(OverlayPicturesTest, WhileTheOwnShipMovesTheOtherLayersComeFromTheirPictures)
{
    OwnShipState& own = OwnShipState::Instance();
    for (int paint = 0; paint < 6; ++paint) {
        {
            std::lock_guard lock(own.Mutex());
            own.ownShip.x += 20.0;
            own.ownShip.y += 20.0;
        }
        const OverlayPaintCache::Counts counts = Paint();
        // The first paint draws every layer, the second her apart and the runs before and after her straight, the
        // third those runs into their pictures.
        if (paint >= 3) {
            // The line edit before her and the eight layers after her, each run from its picture.
            EXPECT_EQ(counts.changedLayers, 1);
            EXPECT_EQ(counts.layersDrawn, 1);
            EXPECT_EQ(counts.fromPicture, 2);
        }
    }
    const std::vector<uint8_t> kept = Pixels();
    ExpectStampedRings(Compare(PaintWithCairo(), kept));
}

TEST_F(OverlayPicturesTest, WhatTheLayersDoAtAPaintHappensWhileTheirPictureIsShown)
{
    PaintFromPicture();
    ChartEditState& edit = CurrentChartEditState();
    // The range-marker selection's delete box is zeroed at every paint while no marker is selected.
    edit.rangeMarkerDeleteBox = EditBox{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(Paint().fromPicture, 1);
    EXPECT_EQ(edit.rangeMarkerDeleteBox.right, 0.0f);
    // The meeting layer's markers stay pickable.
    std::shared_ptr<MeetingLayer> meeting;
    for (const std::shared_ptr<TrackingLayer>& layer : MainChartView().overlayLayers.items) {
        if (auto found = std::dynamic_pointer_cast<MeetingLayer>(layer)) {
            meeting = found;
        }
    }
    ASSERT_NE(meeting, nullptr);
    EXPECT_EQ(meeting->Hits().size(), 8U);
    // The followed target moves: the marker and the line that follow it are moved at the paint.
    PlaceTargetAt(kFollowedMmsi, 610.0, 190.0);
    Paint();
    // Within the millionth of a degree the target's position is kept in.
    const IntPoint moved = Centimetres(610.0, 190.0);
    EXPECT_NEAR(FRMs::Instance().records[1]->centreX, moved.x, 20);
    EXPECT_NEAR(EBLs::Instance().records[0]->endY, moved.y, 20);
}

}  // namespace
}  // namespace Velkor
