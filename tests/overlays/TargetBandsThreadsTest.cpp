// The target layer painted in horizontal bands on several threads (render/BandWorkers.h) gives the picture it gives
// painted in one band, pixel for pixel: a harbour of ships fed as AIS sentences (tests/support/traffic/
// HarbourTraffic.h) over an 800 × 600 image at 1:20,000 (also turned 30 degrees) and 1:50,000, with labels, tracks
// with their dots, heading lines, course vectors and the picked ship, drawn in 1 band and in 2, 3 and 8. The picked
// ship lies across a border of the bands each time, and the test checks that labels and tracks cross the borders
// too. Besides: light targets on one row, so that a band holds no figure; the own ship's translucent sounding marks
// with no target in view, painted once in whichever band; bands that fail on the band workers (a copy that finds no
// memory), which end the draw without anything painted over them, the next draw painting the whole picture again;
// and draws cut short by a redraw request, which leave the processor time of a unit where the whole draws put it.
// Meant to run under ThreadSanitizer as well as AddressSanitizer. With HELMWARD_PICTURES_DIR set to a folder, the own
// marks' pictures are written there as target-bands-own-marks-<bands>.png (1, 2 and 8 bands).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "overlays/ChartCellAtPoint.h"
#include "overlays/ShipLayer.h"
#include "render/BandWorkers.h"
#include "render/Canvas.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/OffscreenLayer.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "tests/overlays/ShipLayerFixture.h"
#include "tests/overlays/support/QuayChartFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/traffic/HarbourTraffic.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

constexpr int kBandsWidth = 800;
constexpr int kBandsHeight = 600;
constexpr uint32_t kPickedMmsi = 477000001;
const Color kBandsSea(212, 228, 238, 255);

class TargetBandsThreads : public TestSupport::ShipLayerTest {
protected:
    void SetUp() override
    {
        ShipLayerTest::SetUp();
        threadedBefore_ = RenderThreadedMode().load();
        redrawBefore_ = RedrawRequestedFlag().load();
        manualBefore_ = OwnShipState::Instance().manualDimensions.load();
        // Whatever an earlier test left: no redraw asked for, the own ship's AIS dimensions in force.
        RedrawRequestedFlag().store(false);
        OwnShipState::Instance().manualDimensions.store(0);
        kept_ = std::make_unique<TestSupport::TargetFigureSettingsKept>();
        TestSupport::ShowEveryTargetFigure();
    }

    void TearDown() override
    {
        SetDrawingBands(0);
        RenderThreadedMode().store(threadedBefore_);
        RedrawRequestedFlag().store(redrawBefore_);
        OwnShipState::Instance().manualDimensions.store(manualBefore_);
        if (chartFolder_) {
            TestSupport::UnloadQuayChartFolder();
            chartFolder_.reset();
        }
        {
            OwnShipState& own = OwnShipState::Instance();
            own.sourceMode.store(SourceMode::None);
            std::lock_guard lock(own.Mutex());
            own.ownShip.Reset();
        }
        kept_.reset();
        ShipLayerTest::TearDown();
    }

    std::unique_ptr<TestSupport::TargetFigureSettingsKept> kept_;
    // The render's abort switches as the test found them (a test that aborts draws sets them).
    int32_t threadedBefore_ = 0;
    bool redrawBefore_ = false;
    uint8_t manualBefore_ = 0;
    // The chart folder of the own ship's soundings, while a test has one.
    std::unique_ptr<TestSupport::TempDir> chartFolder_;

    static ViewTransform BandsView(double denominator, int32_t rotation)
    {
        return TestSupport::ShipLayerView(denominator, rotation, kBandsWidth, kBandsHeight);
    }

    // Ships ending in an area a little larger than the view at 1:20,000, so that some cross its edges.
    void FillHarbour()
    {
        TestSupport::HarbourTrafficOptions options;
        options.ships = 160;
        options.seed = 5;
        options.widthMetres = 1.1 * kBandsWidth * 4.0 * 0.857;  // 4 world metres a pixel, ground at 31 N
        options.heightMetres = 1.1 * kBandsHeight * 4.0 * 0.857;
        options.endTime = kNow;
        TestSupport::FeedHarbourTraffic(options, clock_);
    }

    // The picked ship, named, under way with a track, its position on the row of the view.
    void PlacePicked(const ViewTransform& view, double row)
    {
        ShipRecord& picked = Place(kPickedMmsi, view, 333.0, row, 4500, 4000, 1800, 300);
        const std::string name = "PICKED ON A BORDER";
        std::copy(name.begin(), name.end(), picked.name);
        picked.track = std::make_unique<TrackPoints>();
        for (int k = 0; k < 10; ++k) {
            picked.track->Append(kNow - 180 + 18 * k, picked.x - 30.0 * (10 - k), picked.y - 30.0 * (10 - k));
        }
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.pickedMmsi = kPickedMmsi;
    }

    // The own ship in the middle of the view with her sounding alert on, over a chart of shallow soundings around
    // her that run across the middle row (where two and eight bands meet): her marks are painted.
    void ShowOwnSoundingMarks(const ViewTransform& view)
    {
        double cx = 0.0;
        double cy = 0.0;
        view.ScreenToWorld(kBandsWidth / 2.0, kBandsHeight / 2.0, cx, cy);
        chartFolder_ = std::make_unique<TestSupport::TempDir>();
        ASSERT_TRUE(TestSupport::LoadQuayChartFolder(*chartFolder_, cx, cy, cx + 40.0, 300.0,
                                                     TestSupport::SoundingsBeside(cx, cy)));
        ASSERT_EQ(CurrentChartSet(), &ChartSet::Instance());
        {
            EngineRenderParameters& parameters = EngineRenderParameters::Instance();
            std::lock_guard lock(parameters.Mutex());
            parameters.ownSounding.on = 1;
        }
        OwnShipState::Instance().sourceMode.store(SourceMode::OwnAis);
        TestSupport::PlaceOwnShip(cx, cy);
    }

    struct Picture {
        std::vector<uint8_t> pixels;
        std::vector<int> borders;         // the rows where the bands met
        std::vector<size_t> bandFigures;  // the figures each band painted
        size_t textFigures = 0;           // the figures painted after the bands (the labels and what follows them)
        bool failed = false;
    };

    // The layer's picture over a plain sea colour, drawn in the number of bands.
    // With HELMWARD_PICTURES_DIR set and a name given, the picture is also written there as <name>.png.
    static Picture DrawPicture(const ViewTransform& view, int bands, const std::string& name = std::string())
    {
        SetDrawingBands(bands);
        OffscreenLayer image(kBandsWidth, kBandsHeight);
        Canvas& canvas = image.Canvas();
        ChartView chartView;
        ShipLayer layer;
        canvas.BeginDraw();
        canvas.Clear(kBandsSea);
        layer.Draw(canvas, chartView, view);
        canvas.EndDraw();
        Picture picture;
        const ShipLayer::DrawStats& stats = layer.LastDrawStats();
        EXPECT_EQ(stats.bands, bands);
        EXPECT_GE(BandWorkerCount(), bands - 1);
        for (int band = 1; band < stats.bands; ++band) {
            picture.borders.push_back(stats.bandTop[band]);
        }
        picture.bandFigures.assign(stats.bandFigures, stats.bandFigures + stats.bands);
        picture.textFigures = stats.textFigures;
        picture.failed = stats.failed;
        const char* folder = std::getenv("HELMWARD_PICTURES_DIR");
        std::vector<uint8_t> png;
        if (folder != nullptr && !name.empty() && image.Image().EncodePng(png)) {
            std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
        ImagePixelLock lock;
        if (!lock.Lock(image.Image())) {
            ADD_FAILURE() << "pixels";
            return picture;
        }
        for (int y = 0; y < kBandsHeight; ++y) {
            const uint8_t* row = lock.PixelAt(0, y);
            picture.pixels.insert(picture.pixels.end(), row, row + 4 * kBandsWidth);
        }
        return picture;
    }
};

// The rows a record's figure spans on the screen (texts: their position down by their font size).
struct RecordRows {
    float top = 1e30f;
    float bottom = -1e30f;

    void Add(const CanvasRecord& record, float x, float y)
    {
        const float sy = record.transform.MapY(x, y);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
    }

    bool Crosses(int row) const { return top < static_cast<float>(row) && bottom > static_cast<float>(row); }
};

RecordRows RowsOf(const CanvasRecord& record)
{
    RecordRows rows;
    switch (record.op) {
    case CanvasOp::Path:
        for (const PathElement& e : record.path.Elements()) {
            if (e.op != PathOp::Close) {
                rows.Add(record, e.v[0], e.v[1]);
            }
        }
        break;
    case CanvasOp::Line:
        rows.Add(record, record.coords[0], record.coords[1]);
        rows.Add(record, record.coords[2], record.coords[3]);
        break;
    case CanvasOp::Text:
        rows.Add(record, record.coords[0], record.coords[1]);
        rows.Add(record, record.coords[0], record.coords[1] + record.fontSize);
        break;
    default: break;
    }
    return rows;
}

// How many labels, tracks and bracket squares of the picked ship cross a border between the bands.
struct BorderCrossings {
    int labels = 0;
    int tracks = 0;
    int picked = 0;
};

BorderCrossings CrossingsOf(const std::vector<CanvasRecord>& records, const std::vector<int>& borders)
{
    BorderCrossings crossings;
    RecordRows brackets;
    for (const CanvasRecord& record : records) {
        const RecordRows rows = RowsOf(record);
        for (const int border : borders) {
            if (!rows.Crosses(border)) {
                continue;
            }
            if (record.op == CanvasOp::Text && record.color.Word() == TestSupport::kTextColour) {
                ++crossings.labels;
            } else if (record.op == CanvasOp::Path && record.strokeColor.Word() == TestSupport::kTrackColour) {
                ++crossings.tracks;
            }
        }
        if (record.op == CanvasOp::Line && record.strokeColor.Word() == TestSupport::kDangerColour) {
            brackets.top = std::min(brackets.top, rows.top);
            brackets.bottom = std::max(brackets.bottom, rows.bottom);
        }
    }
    for (const int border : borders) {
        crossings.picked += brackets.Crosses(border) ? 1 : 0;
    }
    return crossings;
}

// The pixels where two pictures differ, with the first of them.
struct PixelDifference {
    size_t count = 0;
    int firstX = -1;
    int firstY = -1;
};

// The pixels of the rows from top down to the picture's bottom that are not the sea's, and those anywhere of the
// labels' text colour (a grey, the same bytes in any order of the channels).
struct PaintedPixels {
    size_t belowTop = 0;
    size_t text = 0;
};

PaintedPixels PaintedIn(const std::vector<uint8_t>& pixels, int top)
{
    PaintedPixels painted;
    // The image's bytes: blue, green, red, alpha (premultiplied; the sea is opaque).
    const uint8_t sea[4] = {kBandsSea.b, kBandsSea.g, kBandsSea.r, kBandsSea.a};
    const uint8_t grey = static_cast<uint8_t>(TestSupport::kTextColour & 0xFF);
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        const uint8_t* p = pixels.data() + i;
        if (static_cast<int>(i / 4 / kBandsWidth) >= top && !std::equal(p, p + 4, sea)) {
            ++painted.belowTop;
        }
        if (p[0] == grey && p[1] == grey && p[2] == grey && p[3] == 255) {
            ++painted.text;
        }
    }
    return painted;
}

PixelDifference Differences(const std::vector<uint8_t>& one, const std::vector<uint8_t>& other)
{
    PixelDifference difference;
    if (one.size() != other.size()) {
        difference.count = std::max(one.size(), other.size()) / 4;
        return difference;
    }
    for (size_t i = 0; i < one.size(); i += 4) {
        if (!std::equal(one.begin() + static_cast<ptrdiff_t>(i), one.begin() + static_cast<ptrdiff_t>(i + 4),
                        other.begin() + static_cast<ptrdiff_t>(i))) {
            if (difference.count++ == 0) {
                difference.firstX = static_cast<int>(i / 4 % kBandsWidth);
                difference.firstY = static_cast<int>(i / 4 / kBandsWidth);
            }
        }
    }
    return difference;
}

TEST_F(TargetBandsThreads, BandsOnSeveralThreadsPaintThePictureOfOneBand)
{
    FillHarbour();
    struct Scene {
        const char* name;
        double denominator;
        int32_t rotation;
    };
    const Scene scenes[] = {{"1:20000", 20000.0, 0}, {"1:20000 turned 30", 20000.0, 3000}, {"1:50000", 50000.0, 0}};
    for (const Scene& scene : scenes) {
        const ViewTransform view = BandsView(scene.denominator, scene.rotation);
        for (const int bands : {2, 3, 8}) {
            SCOPED_TRACE(std::string(scene.name) + ", " + std::to_string(bands) + " bands");
            // The picked ship across the first border of the bands the layer cuts (where their work is even).
            PlacePicked(view, kBandsHeight / bands);
            const std::vector<int> borders = DrawPicture(view, bands).borders;
            ASSERT_EQ(borders.size(), static_cast<size_t>(bands - 1));
            PlacePicked(view, borders[0]);
            const Picture picture = DrawPicture(view, bands);
            const BorderCrossings crossings = CrossingsOf(DrawLayer(view), picture.borders);
            EXPECT_GT(crossings.labels, 0);
            EXPECT_GT(crossings.tracks, 0);
            EXPECT_GT(crossings.picked, 0);

            const std::vector<uint8_t> one = DrawPicture(view, 1).pixels;
            const PixelDifference difference = Differences(one, picture.pixels);
            EXPECT_EQ(difference.count, 0u) << "first at " << difference.firstX << ", " << difference.firstY;
        }
    }
}

TEST_F(TargetBandsThreads, ABandThatHoldsNoFigurePaintsThePictureOfOneBand)
{
    // At 1:2,000,000 the light targets as dots of 7 rows, all on one row of the view: of eight bands cut where their
    // work is even, the last begins below the dots and holds no figure.
    const ViewTransform view = BandsView(2000000.0, 0);
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        for (uint32_t i = 0; i < 12; ++i) {
            double x = 0.0;
            double y = 0.0;
            view.ScreenToWorld(40.0 + 60.0 * i, 150.0, x, y);
            LightRecord* light = table.FindOrAddLight(600 + i);
            light->x = x;
            light->y = y;
        }
    }
    const Picture banded = DrawPicture(view, 8);
    ASSERT_EQ(banded.bandFigures.size(), 8u);
    EXPECT_EQ(banded.bandFigures[7], 0u);
    EXPECT_GT(banded.bandFigures[0], 0u);
    const PixelDifference difference = Differences(DrawPicture(view, 1).pixels, banded.pixels);
    EXPECT_EQ(difference.count, 0u) << "first at " << difference.firstX << ", " << difference.firstY;
}

// The chart text painter that cannot be copied on another thread than the one that made it while copiesFail is set,
// as a band's copy that finds no memory: the bands on the band workers fail before they paint.
std::atomic<bool> copiesFail{false};

class FailingCopiesTextPainter : public RasterChartTextPainter {
public:
    std::unique_ptr<ChartTextPainter> NewCopy() const override
    {
        if (copiesFail.load() && std::this_thread::get_id() != madeOn_) {
            throw std::bad_alloc();
        }
        auto copy = std::make_unique<FailingCopiesTextPainter>();
        copy->SetPixelSize(PixelSize());
        copy->SetFont(FontFamily(), FontSizePoints(), Bold(), Italic());
        copy->textColour = textColour;
        copy->halo = halo;
        copy->haloColour = haloColour;
        return copy;
    }

private:
    std::thread::id madeOn_ = std::this_thread::get_id();
};

TEST_F(TargetBandsThreads, ABandThatFailsEndsTheDrawAndTheNextDrawsAsEver)
{
    FillHarbour();
    InstallChartPainters(std::make_unique<RasterChartPainter>(), std::make_unique<FailingCopiesTextPainter>());
    ASSERT_TRUE(TheChartPainter()->SyncPresentationLibrary(library_.get(), PixelSizeMm(), 1.0f, 0));
    TheChartTextPainter()->SetPixelSize(PixelSizeMm());
    const ViewTransform view = BandsView(20000.0, 0);
    for (const int bands : {2, 3, 8}) {
        SCOPED_TRACE(std::to_string(bands) + " bands");
        copiesFail.store(true);
        const Picture failed = DrawPicture(view, bands);
        copiesFail.store(false);
        EXPECT_TRUE(failed.failed);
        // Nothing was painted over the bands again, nor the labels after them: the picture is not the whole one.
        const std::vector<uint8_t> one = DrawPicture(view, 1).pixels;
        EXPECT_GT(Differences(one, failed.pixels).count, 0u);

        const Picture next = DrawPicture(view, bands);
        EXPECT_FALSE(next.failed);
        const PixelDifference difference = Differences(one, next.pixels);
        EXPECT_EQ(difference.count, 0u) << "first at " << difference.firstX << ", " << difference.firstY;

        // Band 0 painted its figures; the failed bands painted none and the labels were not painted after them: the
        // failed bands' rows (cut where the next draw of the same figures cut them) are still the sea, and no pixel
        // anywhere has the labels' colour, which the whole picture has.
        ASSERT_EQ(failed.bandFigures.size(), static_cast<size_t>(bands));
        EXPECT_GT(failed.bandFigures[0], 0u);
        for (int band = 1; band < bands; ++band) {
            EXPECT_EQ(failed.bandFigures[static_cast<size_t>(band)], 0u) << "band " << band;
        }
        EXPECT_EQ(failed.textFigures, 0u);
        ASSERT_EQ(next.borders.size(), static_cast<size_t>(bands - 1));
        const PaintedPixels painted = PaintedIn(failed.pixels, next.borders[0]);
        EXPECT_EQ(painted.belowTop, 0u) << "pixels painted below row " << next.borders[0];
        EXPECT_EQ(painted.text, 0u);
        EXPECT_GT(PaintedIn(one, kBandsHeight).text, 0u);
    }
}

TEST_F(TargetBandsThreads, OwnSoundingMarksWithoutTargetsArePaintedOnceInEveryNumberOfBands)
{
    // No target in view, so that no figure comes before the labels' place: the own ship's translucent marks are
    // the only paint, and blended twice they would come out darker.
    const ViewTransform view = BandsView(20000.0, 0);
    ShowOwnSoundingMarks(view);
    const Picture one = DrawPicture(view, 1, "target-bands-own-marks-1");
    EXPECT_GT(PaintedIn(one.pixels, 0).belowTop, 0u) << "the own marks are painted";
    for (const int bands : {2, 8}) {
        SCOPED_TRACE(std::to_string(bands) + " bands");
        const Picture banded = DrawPicture(view, bands, "target-bands-own-marks-" + std::to_string(bands));
        EXPECT_FALSE(banded.failed);
        const PixelDifference difference = Differences(one.pixels, banded.pixels);
        EXPECT_EQ(difference.count, 0u) << "first at " << difference.firstX << ", " << difference.firstY;
    }
}

// The chart text painter that asks for a redraw while the labels are placed, the last of the first step, while
// redrawWhilePlacing is set: the painting that follows is cut short, as when the view changes under the draw.
std::atomic<bool> redrawWhilePlacing{false};

class RedrawAskingTextPainter : public RasterChartTextPainter {
public:
    TextBox MeasureLabel(float x, float y, std::wstring_view text, int horizontal, int vertical, int8_t xOffset,
                         int8_t yOffset) override
    {
        if (redrawWhilePlacing.load()) {
            RedrawRequestedFlag().store(true);
        }
        return RasterChartTextPainter::MeasureLabel(x, y, text, horizontal, vertical, xOffset, yOffset);
    }
};

TEST_F(TargetBandsThreads, DrawsCutShortLeaveTheUnitTimeWhereWholeDrawsPutIt)
{
    FillHarbour();
    InstallChartPainters(std::make_unique<RasterChartPainter>(), std::make_unique<RedrawAskingTextPainter>());
    ASSERT_TRUE(TheChartPainter()->SyncPresentationLibrary(library_.get(), PixelSizeMm(), 1.0f, 0));
    TheChartTextPainter()->SetPixelSize(PixelSizeMm());
    // A render on its thread, with no redraw asked for yet.
    RenderThreadedMode().store(1);
    RedrawRequestedFlag().store(false);
    const ViewTransform view = BandsView(20000.0, 0);
    // In one band, in bands set, and in those the layer chooses.
    for (const int bands : {1, 3, 0}) {
        SCOPED_TRACE(std::to_string(bands) + " bands set");
        SetDrawingBands(bands);
        OffscreenLayer image(kBandsWidth, kBandsHeight);
        Canvas& canvas = image.Canvas();
        ChartView chartView;
        ShipLayer layer;
        const auto draw = [&](bool cutShort) {
            redrawWhilePlacing.store(cutShort);
            canvas.BeginDraw();
            canvas.Clear(kBandsSea);
            layer.Draw(canvas, chartView, view);
            canvas.EndDraw();
            redrawWhilePlacing.store(false);
            RedrawRequestedFlag().store(false);
            return layer.LastDrawStats();
        };
        for (int whole = 0; whole < 3; ++whole) {
            const ShipLayer::DrawStats stats = draw(false);
            EXPECT_FALSE(stats.cutShort);
            EXPECT_GT(stats.figures, 0u);
            EXPECT_GT(stats.paintedFigures, 0u);
        }
        const double learnt = layer.LastDrawStats().unitMs;
        for (int cut = 0; cut < 3; ++cut) {
            const ShipLayer::DrawStats stats = draw(true);
            ASSERT_TRUE(stats.cutShort);
            EXPECT_LT(stats.paintedFigures, stats.figures);
            EXPECT_EQ(stats.unitMs, learnt) << "draw " << cut << " cut short";
        }
        // The next draw paints whole again.
        const ShipLayer::DrawStats stats = draw(false);
        EXPECT_FALSE(stats.cutShort);
        EXPECT_GT(stats.paintedFigures, 0u);
    }
}

}  // namespace
}  // namespace Velkor
