// The per-view render with stub passes: the tile grid and its order, the composition of the front image, the
// re-composition on pan and zoom, the cache's part, aborts, and the main view's paint.
#include "render/RenderView.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/CanvasRecorder.h"
#include "render/ChartEngine.h"
#include "render/ChartPasses.h"
#include "render/ChartView.h"
#include "render/MainChartViewPaint.h"
#include "render/RasterCache.h"
#include "render/RasterChartPainter.h"
#include "render/ViewRenderState.h"
#include "tests/render/DrawingSurface.h"
#include "tests/support/portrayal/RecordingLibrary.h"

namespace Velkor {
namespace {

using TestSupport::Pixel;
using TestSupport::ReadPixel;

constexpr int32_t kTile = 32;

struct TileId {
    int32_t column;
    int32_t row;
    friend bool operator==(const TileId&, const TileId&) = default;
};

Pixel TileColour(int32_t column, int32_t row)
{
    return Pixel{100 + 10 * column, 100 + 10 * row, 200, 255};
}

// Fills each tile with a colour made of its column and row and records the calls; the view pass draws nothing
// unless told to.
class StubPasses : public RenderPasses {
public:
    std::vector<TileId> tiles;
    int viewPasses = 0;
    // Run after each tile was drawn, with the number of tiles drawn so far.
    std::function<void(size_t)> afterTile;
    std::function<void()> duringViewPass;
    // Tiles that hold nothing (the pass reports no cell drawn).
    std::set<std::pair<int32_t, int32_t>> emptyTiles;

    void DrawViewPass(const ChartPassView&, Canvas&) override
    {
        ++viewPasses;
        if (duringViewPass) {
            duringViewPass();
        }
    }
    bool DrawTilePass(const ViewTransform&, Canvas& canvas, int32_t column, int32_t row, uint32_t background,
                      int32_t) override
    {
        canvas.Clear(Color(background));
        tiles.push_back({column, row});
        const bool drawn = emptyTiles.count({column, row}) == 0;
        if (drawn) {
            const Pixel p = TileColour(column, row);
            canvas.Clear(Color(static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.b), 255));
        }
        if (afterTile) {
            afterTile(tiles.size());
        }
        return drawn;
    }
};

// What a zoom about the screen point does to the transform (as the main view's zoom at a point does).
void ZoomAt(ViewTransform& t, double factor, double x, double y)
{
    double wx = 0.0;
    double wy = 0.0;
    t.ScreenToWorld(x, y, wx, wy);
    t.ZoomAtPoint(factor, wx, wy);
}

Color NoDataColourOfSettings()
{
    ColorRef noData = CurrentPortrayalSettings().NoDataColor;
    return Color(noData.Get());
}

Pixel NoDataPixel()
{
    ColorRef noData = CurrentPortrayalSettings().NoDataColor;
    const Color c(noData.Get());
    return Pixel{c.r, c.g, c.b, c.a};
}

// A view of 3 × 2 tiles of 32 pixels on the default transform (the world 512 pixels wide at (0, 0)): columns -8 to
// -6, rows 8 (top) and 7.
class RenderViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallChartEngineServices();
        ApplySettingChange(SettingChange::RasterTileSize(kTile));
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            view.transform.width = 3 * kTile;
            view.transform.height = 2 * kTile;
            view.transform.KeepInsideWorldLimits();
        }
        view.EnableViewRendering(true);
        ASSERT_NE(view.RenderState(), nullptr);
    }
    void TearDown() override
    {
        EndAbort();
        view.EnableViewRendering(false);
        ApplySettingChange(SettingChange::RasterTileSize(256));
    }

    bool Render() { return RenderView(*view.RenderState(), work, passes, cache); }
    Image& Front() { return view.RenderState()->front->Image(); }
    // The pixel at the middle of the tile's square on the default grid.
    Pixel FrontTile(int32_t column, int32_t row)
    {
        return ReadPixel(Front(), (column + 8) * kTile + 16, (8 - row) * kTile + 16);
    }
    void Pan(double dx, double dy)
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view.transform.offsetX += dx;
        view.transform.offsetY += dy;
        view.transform.KeepInsideWorldLimits();
    }
    // What the render thread's new request looks like to a render in progress.
    static void BeginAbort()
    {
        RenderThreadedMode().store(1);
        RedrawRequestedFlag().store(true);
    }
    static void EndAbort()
    {
        RedrawRequestedFlag().store(false);
        RenderThreadedMode().store(0);
    }

    ChartView view;
    RenderWork work;
    StubPasses passes;
    RasterCache cache;
};

TEST_F(RenderViewTest, ThreeByTwoTilesAreDrawnNearestTheCentreFirstAndComposedIntoTheFront)
{
    EXPECT_TRUE(Render());
    // The centre (48, 32) lies in tile (-7, 7); at distance 1 the columns come in order, at distance 2 as well.
    const std::vector<TileId> expected{{-7, 7}, {-8, 7}, {-7, 8}, {-6, 7}, {-8, 8}, {-6, 8}};
    EXPECT_EQ(passes.tiles, expected);
    EXPECT_EQ(passes.viewPasses, 1);  // the overlay is kept and not drawn twice
    for (const TileId& tile : expected) {
        EXPECT_EQ(FrontTile(tile.column, tile.row), TileColour(tile.column, tile.row))
            << tile.column << "," << tile.row;
    }
    EXPECT_FALSE(view.dirty.load());
    EXPECT_TRUE(view.RenderState()->layersCurrent.load());
    EXPECT_TRUE(view.repaint.load());
    EXPECT_EQ(cache.BitmapCount() + cache.ColorCount(), 6);
    // The static layer is now the whole chart.
    EXPECT_EQ(ReadPixel(view.RenderState()->staticLayer.Image(), 5, 5), TileColour(-8, 8));

    // Nothing changed: no pass runs again.
    view.dirty.store(true);
    EXPECT_TRUE(Render());
    EXPECT_EQ(passes.tiles.size(), 6u);
    EXPECT_EQ(passes.viewPasses, 1);
}

TEST_F(RenderViewTest, AnEmptyTileIsStoredAsEmptyAndShowsTheBackground)
{
    passes.emptyTiles = {{-6, 8}};
    EXPECT_TRUE(Render());
    EXPECT_EQ(FrontTile(-6, 8), NoDataPixel());
    EXPECT_EQ(cache.EmptyCount(), 1);
    // A new level of detail from the cache: a setting change throws the layers away, not the tiles.
    view.RenderState()->layersCurrent.store(false);
    view.dirty.store(true);
    passes.tiles.clear();
    EXPECT_TRUE(Render());
    EXPECT_TRUE(passes.tiles.empty());
    EXPECT_EQ(FrontTile(-6, 8), NoDataPixel());
    EXPECT_EQ(FrontTile(-8, 7), TileColour(-8, 7));
}

// Fills a layer with a colour no render uses, to show which of its pixels a render left alone.
void FillLayer(OffscreenLayer& layer, const Color& colour)
{
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.Clear(colour);
    canvas.EndDraw();
}

TEST_F(RenderViewTest, TheUnderlayIsClearedForAnEmptyTileAndLeftAloneWhereOpaqueTilesCoverTheView)
{
    // An opaque no-data colour, as every palette has: tiles drawn on it are opaque.
    struct OpaqueNoData {
        ColorRef kept = CurrentPortrayalSettings().NoDataColor;
        OpaqueNoData() { CurrentPortrayalSettings().NoDataColor = ColorRef::FromColor(0xFF305070u); }
        ~OpaqueNoData() { CurrentPortrayalSettings().NoDataColor = kept; }
    } opaqueNoData;
    ASSERT_EQ(NoDataPixel().a, 255);
    const Color stale(255, 0, 255, 255);
    const Pixel stalePixel{255, 0, 255, 255};
    struct Case {
        const char* what;
        std::set<std::pair<int32_t, int32_t>> emptyTiles;
        bool underlayCleared;
    };
    const Case cases[] = {
        {"every tile opaque", {}, false},
        {"one empty tile", {{-6, 8}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cache.Clear();
        passes.emptyTiles = c.emptyTiles;
        view.RenderState()->layersCurrent.store(false);
        view.dirty.store(true);
        ASSERT_TRUE(Render());
        // Once drawn and once from the cache, each time over an underlay holding stale pixels.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "drawn" : "from the cache");
            if (round == 0) {
                cache.Clear();
            }
            FillLayer(*view.RenderState()->back, stale);
            view.RenderState()->layersCurrent.store(false);
            view.dirty.store(true);
            ASSERT_TRUE(Render());
            for (int32_t column = -8; column <= -6; ++column) {
                for (int32_t row = 7; row <= 8; ++row) {
                    const bool empty = c.emptyTiles.count({column, row}) != 0;
                    EXPECT_EQ(FrontTile(column, row), empty ? NoDataPixel() : TileColour(column, row))
                        << column << "," << row;
                }
            }
            EXPECT_EQ(ReadPixel(view.RenderState()->back->Image(), 5, 5),
                      c.underlayCleared ? NoDataPixel() : stalePixel);
        }
    }
}

TEST_F(RenderViewTest, APanShiftsTheOldImageAtOnceAndDrawsOnlyTheNewTiles)
{
    ASSERT_TRUE(Render());
    passes.tiles.clear();
    // One tile to the left: the old picture moves with the world before any tile is drawn.
    Pan(-kTile, 0);
    passes.duringViewPass = [] { BeginAbort(); };
    EXPECT_FALSE(Render());
    EXPECT_TRUE(passes.tiles.empty());
    EXPECT_TRUE(view.dirty.load());
    // Column -7 now shows at x 0..32, column -6 at 32..64; nothing yet at 64..96.
    EXPECT_EQ(ReadPixel(Front(), 16, 16), TileColour(-7, 8));
    EXPECT_EQ(ReadPixel(Front(), 48, 48), TileColour(-6, 7));
    EXPECT_EQ(ReadPixel(Front(), 80, 16), NoDataPixel());

    EndAbort();
    passes.duringViewPass = nullptr;
    EXPECT_TRUE(Render());
    // Only the new column -5 is drawn; the rest is decoded from the cache.
    const std::vector<TileId> expected{{-5, 7}, {-5, 8}};
    EXPECT_EQ(passes.tiles, expected);
    EXPECT_EQ(ReadPixel(Front(), 80, 16), TileColour(-5, 8));
    EXPECT_EQ(ReadPixel(Front(), 16, 48), TileColour(-7, 7));
}

TEST_F(RenderViewTest, AnAbortInTheTileLoopResumesFromTheCache)
{
    // A new request arrives while the third tile is drawn: that tile is not stored.
    passes.afterTile = [](size_t drawn) {
        if (drawn == 3) {
            BeginAbort();
        }
    };
    EXPECT_FALSE(Render());
    EXPECT_TRUE(view.dirty.load());
    EXPECT_EQ(passes.tiles.size(), 3u);
    EXPECT_EQ(cache.BitmapCount() + cache.ColorCount(), 2);

    EndAbort();
    passes.afterTile = nullptr;
    passes.tiles.clear();
    EXPECT_TRUE(Render());
    // The two stored tiles are not drawn again.
    const std::vector<TileId> expected{{-7, 8}, {-6, 7}, {-8, 8}, {-6, 8}};
    EXPECT_EQ(passes.tiles, expected);
    EXPECT_EQ(FrontTile(-7, 7), TileColour(-7, 7));
    EXPECT_EQ(FrontTile(-8, 7), TileColour(-8, 7));
    EXPECT_FALSE(view.dirty.load());
}

TEST_F(RenderViewTest, AViewWiderThanTheWorldGetsItsStaticChartFromTheCache)
{
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view.transform.width = 640;
        view.transform.KeepInsideWorldLimits();
    }
    ASSERT_TRUE(Render());
    ASSERT_FALSE(work.visible.coversScreen);
    EXPECT_EQ(passes.viewPasses, 1);
    EXPECT_TRUE(view.RenderState()->layersCurrent.load());
    Image& chart = view.RenderState()->staticLayer.Image();
    for (const uint64_t key : work.visible.tiles) {
        const IntRect square = work.visible.TileSquare(key, kTile);
        EXPECT_EQ(ReadPixel(chart, square.x1 + 16, square.y1 + 16),
                  TileColour(RasterTileColumn(key), RasterTileRow(key)));
    }
    // Beyond the world's edge: the background.
    const bool left = ReadPixel(chart, 2, 16) == NoDataPixel();
    const bool right = ReadPixel(chart, 637, 16) == NoDataPixel();
    EXPECT_TRUE(left || right);
}

TEST_F(RenderViewTest, AViewWithoutWidthIsNotDrawn)
{
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view.transform.width = 0;
    }
    EXPECT_TRUE(Render());
    EXPECT_TRUE(passes.tiles.empty());
    EXPECT_FALSE(Front().HasBitmap());
}

TEST_F(RenderViewTest, TilesOf4096PixelsAreMadeAndLargerOnesRefused)
{
    ApplySettingChange(SettingChange::RasterTileSize(4097));
    EXPECT_FALSE(Render());
    EXPECT_TRUE(passes.tiles.empty());
    ApplySettingChange(SettingChange::RasterTileSize(4096));
    EXPECT_TRUE(Render());
    EXPECT_EQ(passes.tiles.size(), 1u);
    EXPECT_EQ(work.scratch.Image().Width(), 4096);
}

TEST_F(RenderViewTest, RasterOverlayLayersAreDrawnOverTheStaticChartWithoutAPass)
{
    struct Marker : TrackingLayer {
        int draws = 0;
        void Draw(Canvas& canvas, ChartView&, const ViewTransform&) override
        {
            ++draws;
            canvas.SetColor(Color(255, 0, 0, 255));
            canvas.FillRect(0, 0, 4, 4);
        }
    };
    view.EnableViewRendering(false);
    auto marker = std::make_shared<Marker>();
    AddViewOverlay(view.rasterLayers, marker);
    view.EnableViewRendering(true);
    ASSERT_TRUE(Render());
    EXPECT_EQ(passes.viewPasses, 2);  // the overlay holds the layer: the static chart needs the pass again
    EXPECT_EQ(ReadPixel(Front(), 1, 1), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(view.RenderState()->staticLayer.Image(), 1, 1), TileColour(-8, 8));

    view.dirty.store(true);
    const int draws = marker->draws;
    EXPECT_TRUE(Render());
    EXPECT_EQ(marker->draws, draws + 1);
    EXPECT_EQ(passes.viewPasses, 2);
    EXPECT_EQ(passes.tiles.size(), 6u);
    EXPECT_EQ(ReadPixel(Front(), 1, 1), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(Front(), 10, 10), TileColour(-8, 8));
}

// An opaque no-data colour, as every palette has: tiles drawn on it are opaque and a finished picture of a new
// transform is made in the back layer while the front stays shown.
class OpaqueNoDataScope {
public:
    OpaqueNoDataScope() { CurrentPortrayalSettings().NoDataColor = ColorRef::FromColor(0xFF305070u); }
    ~OpaqueNoDataScope() { CurrentPortrayalSettings().NoDataColor = kept_; }
    OpaqueNoDataScope(const OpaqueNoDataScope&) = delete;
    OpaqueNoDataScope& operator=(const OpaqueNoDataScope&) = delete;

private:
    ColorRef kept_ = CurrentPortrayalSettings().NoDataColor;
};

// What the UI paints of the view now: the background and the front image for the view's current transform.
Image PaintedPicture(ChartView& view)
{
    Image picture;
    Canvas canvas;
    EXPECT_TRUE(picture.Create(view.transform.width, view.transform.height));
    EXPECT_TRUE(canvas.BeginImage(picture));
    std::lock_guard<std::mutex> guard(ViewMutex());
    canvas.BeginDraw();
    canvas.Clear(NoDataColourOfSettings());
    view.RenderState()->Present(view.transform, canvas);
    canvas.EndDraw();
    return picture;
}

TEST_F(RenderViewTest, APanOverAFinishedPictureIsMadeInTheBackWhileTheOldOneStaysShown)
{
    OpaqueNoDataScope opaque;
    ASSERT_TRUE(Render());
    ViewRenderState& state = *view.RenderState();
    const ViewTransform before = view.transform;
    EXPECT_TRUE(state.FrontFinishedFor(before));
    EXPECT_TRUE(ViewShowsFinishedImage(view));
    const OffscreenLayer* oldFront = state.front;

    // One tile to the left; the render is stopped by a new request during its view pass.
    Pan(-kTile, 0);
    EXPECT_FALSE(ViewShowsFinishedImage(view));
    passes.tiles.clear();
    passes.duringViewPass = [] { BeginAbort(); };
    EXPECT_FALSE(Render());
    // The front is the finished old picture still, for the old transform: the UI shows it moved with the world.
    EXPECT_EQ(state.front, oldFront);
    EXPECT_TRUE(state.renderedTransform.Equals(before));
    EXPECT_TRUE(state.FrontFinishedFor(before));
    EXPECT_FALSE(ViewShowsFinishedImage(view));
    Image shown = PaintedPicture(view);
    EXPECT_EQ(ReadPixel(shown, 16, 16), TileColour(-7, 8));
    EXPECT_EQ(ReadPixel(shown, 48, 48), TileColour(-6, 7));
    EXPECT_EQ(ReadPixel(shown, 80, 16), NoDataPixel());

    // The render that ends: the new picture is swapped in whole, the new column drawn, the rest kept.
    EndAbort();
    passes.duringViewPass = [&] { EXPECT_EQ(state.front, oldFront); };
    EXPECT_TRUE(Render());
    const std::vector<TileId> expected{{-5, 7}, {-5, 8}};
    EXPECT_EQ(passes.tiles, expected);
    EXPECT_NE(state.front, oldFront);
    EXPECT_TRUE(state.renderedTransform.Equals(view.transform));
    EXPECT_TRUE(ViewShowsFinishedImage(view));
    EXPECT_EQ(ReadPixel(Front(), 80, 16), TileColour(-5, 8));
    EXPECT_EQ(ReadPixel(Front(), 16, 48), TileColour(-7, 7));
    EXPECT_TRUE(view.repaint.load());
}

TEST_F(RenderViewTest, ARenderInTheBackThatTakesLongShowsItsTilesAsTheyCome)
{
    OpaqueNoDataScope opaque;
    FakeClock clock;
    ScopedClock clockScope(clock);
    ASSERT_TRUE(Render());
    ViewRenderState& state = *view.RenderState();
    Pan(-kTile, 0);
    const ViewTransform panned = view.transform;
    passes.tiles.clear();
    // The first new tile takes a long time; when the second is drawn, the picture so far is shown: the kept
    // columns and the first new tile, the old picture (nothing there) where the second comes.
    std::vector<std::string> seen;
    passes.afterTile = [&](size_t drawn) {
        if (drawn == 1) {
            EXPECT_FALSE(state.renderedTransform.Equals(panned));
            clock.AdvanceMilliseconds(150);
            return;
        }
        EXPECT_TRUE(state.renderedTransform.Equals(panned));
        EXPECT_FALSE(state.FrontFinishedFor(panned));
        EXPECT_EQ(ReadPixel(Front(), 16, 48), TileColour(-7, 7));
        EXPECT_EQ(ReadPixel(Front(), 80, 48), TileColour(-5, 7));
        EXPECT_EQ(ReadPixel(Front(), 80, 16), NoDataPixel());
        seen.push_back("second");
    };
    EXPECT_TRUE(Render());
    EXPECT_EQ(seen, std::vector<std::string>{"second"});
    EXPECT_TRUE(state.FrontFinishedFor(panned));
    EXPECT_EQ(ReadPixel(Front(), 80, 16), TileColour(-5, 8));
}

TEST_F(RenderViewTest, ARenderComposesTheTilesOfTheRenderBeforeWithoutTheCache)
{
    struct Case {
        const char* what;
        bool transparentNoData;  // the picture made in the front (not in the back)
    };
    for (const Case& c : {Case{"made in the back", false}, Case{"made in the front", true}}) {
        SCOPED_TRACE(c.what);
        std::optional<OpaqueNoDataScope> opaque;
        if (!c.transparentNoData) {
            opaque.emplace();
        }
        cache.Clear();
        view.RenderState()->layersCurrent.store(false);
        view.dirty.store(true);
        ASSERT_TRUE(Render());
        // The cache loses the level's tiles (as a prune would) but stays the same cache.
        RasterCacheEntry* entry = cache.GetEntry(work.visible.levelKey, false);
        ASSERT_NE(entry, nullptr);
        for (const uint64_t key : work.visible.tiles) {
            entry->Erase(key);
        }
        // A pan draws only the new column; the kept columns come as they were, and so does the static chart.
        Pan(-kTile, 0);
        passes.tiles.clear();
        ASSERT_TRUE(Render());
        const std::vector<TileId> expected{{-5, 7}, {-5, 8}};
        EXPECT_EQ(passes.tiles, expected);
        EXPECT_EQ(ReadPixel(Front(), 16, 16), TileColour(-7, 8));
        EXPECT_EQ(ReadPixel(Front(), 48, 48), TileColour(-6, 7));
        EXPECT_EQ(ReadPixel(view.RenderState()->staticLayer.Image(), 16, 16), TileColour(-7, 8));
        EXPECT_TRUE(view.RenderState()->layersCurrent.load());

        // A cleared cache (a setting change) forgets the kept tiles too: every tile is drawn again.
        cache.Clear();
        view.RenderState()->layersCurrent.store(false);
        view.dirty.store(true);
        passes.tiles.clear();
        ASSERT_TRUE(Render());
        EXPECT_EQ(passes.tiles.size(), 6u);
        Pan(kTile, 0);
    }
}

TEST_F(RenderViewTest, TheTilesTheNextInputsNeedAreDrawnAheadAndTheirRendersDrawNone)
{
    ASSERT_TRUE(Render());
    const ViewTransform settled = view.transform;
    ViewRenderState& state = *view.RenderState();
    // Not while the view waits for a render, nor before its picture is finished and its layers current.
    view.dirty.store(true);
    EXPECT_FALSE(DrawTileAhead(state, work, passes, cache));
    view.dirty.store(false);
    state.layersCurrent.store(false);
    EXPECT_FALSE(DrawTileAhead(state, work, passes, cache));
    state.layersCurrent.store(true);

    // A new request stops a tile's pass: the tile is not stored and is drawn at the next call.
    passes.tiles.clear();
    passes.afterTile = [](size_t) { BeginAbort(); };
    EXPECT_FALSE(DrawTileAhead(state, work, passes, cache));
    EndAbort();
    passes.afterTile = nullptr;
    ASSERT_EQ(passes.tiles.size(), 1u);
    ASSERT_TRUE(DrawTileAhead(state, work, passes, cache));
    ASSERT_EQ(passes.tiles.size(), 2u);
    EXPECT_EQ(passes.tiles[1], passes.tiles[0]);

    size_t drawn = 1;
    while (drawn < 1000 && DrawTileAhead(state, work, passes, cache)) {
        ++drawn;
    }
    EXPECT_EQ(passes.tiles.size(), drawn + 1);
    const TilesAhead& ahead = work.ahead;
    EXPECT_EQ(ahead.next, ahead.tiles.size());
    // In the order of the inputs most likely to come: a wheel notch in, one out, the ring, the zoom keys.
    std::vector<double> scales;
    for (const TilesAhead::Tile& tile : ahead.tiles) {
        if (scales.empty() || scales.back() != tile.transform.scale) {
            scales.push_back(tile.transform.scale);
        }
        RasterCacheEntry* entry = cache.GetEntry(tile.levelKey, false);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->Lookup(tile.tileKey), RasterTileKind::Absent);
    }
    const auto scaled = [&](double factor) {
        ViewTransform t = settled;
        t.SetScale(factor);
        return t.scale;
    };
    EXPECT_EQ(scales, (std::vector<double>{scaled(1.1), scaled(0.9), settled.scale, scaled(2.0), scaled(0.5)}));

    // Each of those inputs now renders without a tile pass.
    struct Case {
        const char* what;
        std::function<void(ViewTransform&)> input;
    };
    const Case cases[] = {
        {"wheel in at the top left", [](ViewTransform& t) { ZoomAt(t, 1.1, 0, 0); }},
        {"wheel in at the bottom right", [](ViewTransform& t) { ZoomAt(t, 1.1, 96, 64); }},
        {"wheel out at the top right", [](ViewTransform& t) { ZoomAt(t, 0.9, 96, 0); }},
        {"wheel out at the bottom left", [](ViewTransform& t) { ZoomAt(t, 0.9, 0, 64); }},
        {"pan a tile left", [](ViewTransform& t) { t.offsetX -= kTile; }},
        {"pan a tile up and right",
         [](ViewTransform& t) {
             t.offsetX += kTile;
             t.offsetY -= kTile;
         }},
        {"zoom key in", [](ViewTransform& t) { t.SetScale(2.0); }},
        {"zoom key out", [](ViewTransform& t) { t.SetScale(0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            view.transform = settled;
            c.input(view.transform);
            view.transform.KeepInsideWorldLimits();
        }
        view.dirty.store(true);
        passes.tiles.clear();
        ASSERT_TRUE(Render());
        EXPECT_TRUE(passes.tiles.empty());
    }
}

// --- Re-composition -----------------------------------------------------------------------------------------------

class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.transform.width = 64;
        view.transform.height = 64;
        view.transform.KeepInsideWorldLimits();
        ASSERT_TRUE(state.front->Resize(64, 64));
        ASSERT_TRUE(state.back->Resize(64, 64));
        Canvas& canvas = state.front->Canvas();
        canvas.BeginDraw();
        canvas.Clear(Color(0, 0, 255, 255));
        canvas.SetColor(Color(255, 0, 0, 255));
        canvas.FillRect(0, 0, 32, 32);
        canvas.EndDraw();
    }
    ChartView view;
    ViewRenderState state{&view};
};

TEST_F(ComposeTest, APanWithinTheImageShiftsItAndOneBeyondItShowsTheNoDataColour)
{
    struct Case {
        double dx, dy;
        int x, y;  // where the red quarter's corner pixel is looked for
        bool shifted;
    };
    for (const Case& c :
         {Case{10, 5, 10, 5, true}, Case{-16, 0, 0, 0, true}, Case{64, 0, 0, 0, false}, Case{0, -70, 0, 0, false}}) {
        SetUp();
        ViewTransform next = view.transform;
        next.offsetX += c.dx;
        next.offsetY += c.dy;
        state.ComposeLayers(view.transform, next);
        if (c.shifted) {
            EXPECT_EQ(ReadPixel(state.front->Image(), c.x, c.y), (Pixel{255, 0, 0, 255})) << c.dx;
            EXPECT_EQ(ReadPixel(state.front->Image(), c.x + 40, c.y + 40).b, 255) << c.dx;
        } else {
            EXPECT_EQ(ReadPixel(state.front->Image(), 5, 5), NoDataPixel()) << c.dx << "," << c.dy;
        }
    }
}

TEST_F(ComposeTest, EveryPixelOfAPannedImageIsTheOldPixelItCameFromOrTheNoDataColour)
{
    const Pixel red{255, 0, 0, 255};
    const Pixel blue{0, 0, 255, 255};
    struct Case {
        int dx, dy;
    };
    for (const Case& c : {Case{10, 5}, Case{-16, 0}, Case{0, -7}, Case{-3, 21}, Case{63, -63}, Case{64, 0}}) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        SetUp();
        // What the back layer held before must not show through anywhere.
        Canvas& back = state.back->Canvas();
        back.BeginDraw();
        back.Clear(Color(0, 255, 0, 255));
        back.EndDraw();
        ViewTransform next = view.transform;
        next.offsetX += c.dx;
        next.offsetY += c.dy;
        state.ComposeLayers(view.transform, next);
        int wrong = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int fromX = x - c.dx;
                const int fromY = y - c.dy;
                const bool inside = fromX >= 0 && fromX < 64 && fromY >= 0 && fromY < 64;
                const Pixel expected = !inside ? NoDataPixel() : (fromX < 32 && fromY < 32 ? red : blue);
                wrong += ReadPixel(state.front->Image(), x, y) == expected ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ComposeTest, AZoomWithinSixteenTimesScalesTheImageAndBeyondShowsTheNoDataColour)
{
    ViewTransform next = view.transform;
    next.SetScale(2.0);
    state.ComposeLayersTransformed(view.transform, next);
    // The centre (32, 32) stays; the red quarter, now 64 pixels wide, covers the top left quarter and beyond.
    EXPECT_EQ(ReadPixel(state.front->Image(), 2, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(state.front->Image(), 28, 28), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(state.front->Image(), 60, 60), (Pixel{0, 0, 255, 255}));

    ViewTransform far = next;
    far.SetScale(17.0);
    state.ComposeLayersTransformed(next, far);
    EXPECT_EQ(ReadPixel(state.front->Image(), 32, 32), NoDataPixel());
}

TEST_F(ComposeTest, PresentTransformedDrawsTheImageAtTheCurrentZoom)
{
    state.renderedTransform = view.transform;
    ViewTransform current = view.transform;
    current.SetScale(2.0);
    Image target;
    Canvas canvas;
    ASSERT_TRUE(target.Create(64, 64));
    ASSERT_TRUE(canvas.BeginImage(target));
    canvas.BeginDraw();
    canvas.Clear(Color(0, 255, 0, 255));
    state.PresentTransformed(current, canvas);
    canvas.EndDraw();
    EXPECT_EQ(ReadPixel(target, 28, 28), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(target, 40, 40), (Pixel{0, 0, 255, 255}));

    // Straight: shifted by the pan since the render.
    canvas.BeginDraw();
    canvas.Clear(Color(0, 255, 0, 255));
    ViewTransform panned = view.transform;
    panned.offsetX += 8;
    state.Present(panned, canvas);
    canvas.EndDraw();
    EXPECT_EQ(ReadPixel(target, 2, 2), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixel(target, 10, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(target, 42, 2), (Pixel{0, 0, 255, 255}));
}

TEST_F(ComposeTest, PresentOnBackgroundGivesWhatClearingAndPresentingGive)
{
    struct Case {
        const char* what;
        double dx, dy;
        Color background;
        float scale;  // of the canvas
    };
    const Color opaque(20, 40, 60, 255);
    const Case cases[] = {
        {"as rendered", 0, 0, opaque, 1.0f},
        {"panned", 10, -5, opaque, 1.0f},
        {"panned the other way", -16, 21, opaque, 1.0f},
        {"panned beyond the image", 64, 0, opaque, 1.0f},
        {"see-through background", 10, 5, Color(20, 40, 60, 128), 1.0f},
        {"scaled canvas", 10, 5, opaque, 2.0f},
    };
    state.renderedTransform = view.transform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewTransform current = view.transform;
        current.offsetX += c.dx;
        current.offsetY += c.dy;
        Image expected;
        Image painted;
        ASSERT_TRUE(expected.Create(80, 80));
        ASSERT_TRUE(painted.Create(80, 80));
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginImage(expected));
        canvas.BeginDraw();
        canvas.Scale(c.scale, c.scale);
        canvas.Clear(c.background);
        state.Present(current, canvas);
        canvas.EndDraw();
        ASSERT_TRUE(canvas.BeginImage(painted));
        canvas.BeginDraw();
        // What the canvas held before must not show through.
        canvas.Clear(Color(0, 255, 0, 255));
        canvas.Scale(c.scale, c.scale);
        state.PresentOnBackground(current, canvas, c.background);
        canvas.EndDraw();
        int wrong = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 80; ++x) {
                wrong += ReadPixel(painted, x, y) == ReadPixel(expected, x, y) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ComposeTest, TheStandInIsThePictureComposeLayersMakes)
{
    struct Case {
        const char* what;
        double dx, dy, zoom;
    };
    for (const Case& c : {Case{"pan", 10, -5, 1.0}, Case{"pan beyond", 0, 70, 1.0}, Case{"zoom in", 3, 0, 2.0},
                          Case{"zoom out", 0, 0, 0.5}, Case{"zoom beyond", 0, 0, 20.0}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        state.renderedTransform = view.transform;
        ViewTransform next = view.transform;
        next.offsetX += c.dx;
        next.offsetY += c.dy;
        if (c.zoom != 1.0) {
            next.SetScale(c.zoom);
        }
        Image standIn;
        ASSERT_TRUE(standIn.Create(64, 64));
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginImage(standIn));
        canvas.BeginDraw();
        canvas.Clear(Color(0, 255, 0, 255));
        canvas.ClipRect(0, 0, 64, 64);
        state.DrawStandIn(canvas, next, NoDataColourOfSettings());
        canvas.EndDraw();
        if (c.zoom != 1.0) {
            state.ComposeLayersTransformed(view.transform, next);
        } else {
            state.ComposeLayers(view.transform, next);
        }
        int wrong = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                wrong += ReadPixel(standIn, x, y) == ReadPixel(state.front->Image(), x, y) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// --- The tile grid --------------------------------------------------------------------------------------------------

TEST(RasterTileGrid, WorldToTileRoundsOffsetsAndCarriesAFullTileIntoTheNext)
{
    ViewTransform t;
    t.scale = 1.0;
    struct Case {
        double x, y;
        TilePosition expected;
    };
    for (const Case& c :
         {Case{0.0, 0.0, {0, 0, 0, 0}}, Case{10.0, -10.0, {0, 0, 10, 10}}, Case{-1.0, 1.0, {-1, 1, 255, 255}},
          Case{255.6, 0.4, {1, 0, 0, 0}}, Case{-0.4, -0.4, {0, 0, 0, 0}}}) {
        const TilePosition p = t.WorldToTile(c.x, c.y, 256);
        EXPECT_EQ(p.column, c.expected.column) << c.x << "," << c.y;
        EXPECT_EQ(p.row, c.expected.row) << c.x << "," << c.y;
        EXPECT_EQ(p.xOffset, c.expected.xOffset) << c.x << "," << c.y;
        EXPECT_EQ(p.yOffset, c.expected.yOffset) << c.x << "," << c.y;
    }
}

TEST(RasterTileGrid, TilesAtEqualDistanceComeInColumnOrderAndTheUpperRowFirst)
{
    ViewTransform t;
    t.width = 32;
    t.height = 96;
    t.KeepInsideWorldLimits();
    RasterTileList list;
    ListVisibleRasterTiles(list, {0, 0, 32, 96}, t, 32);
    ASSERT_EQ(list.tiles.size(), 3u);
    EXPECT_EQ(RasterTileRow(list.tiles[0]), 7);
    EXPECT_EQ(RasterTileRow(list.tiles[1]), 8);
    EXPECT_EQ(RasterTileRow(list.tiles[2]), 6);
    EXPECT_EQ(RasterLevelWorldWidth(list.levelKey), 512u);
    EXPECT_EQ(list.TileSquare(list.tiles[1], 32), (IntRect{0, 0, 32, 32}));
}

TEST(RasterTileGrid, ARotatedViewPartlyOutsideTheWorldListsNoTileWhollyOutsideIt)
{
    ViewTransform t;
    t.width = 400;
    t.height = 400;
    t.KeepInsideWorldLimits();
    t.SetRotationCenter(0.0, 0.0);
    t.SetRotation(4500);
    // Pan so that the world's corner lies inside the view.
    t.offsetX += 220;
    t.offsetY += 0;
    RasterTileList list;
    ListVisibleRasterTiles(list, {0, 0, 400, 400}, t, 32);
    ASSERT_FALSE(list.tiles.empty());
    IntPoint world[4];
    t.WorldToScreen(-kHalfWorldWidth, kHalfWorldWidth, world[0].x, world[0].y);
    t.WorldToScreen(kHalfWorldWidth, kHalfWorldWidth, world[1].x, world[1].y);
    t.WorldToScreen(kHalfWorldWidth, -kHalfWorldWidth, world[2].x, world[2].y);
    t.WorldToScreen(-kHalfWorldWidth, -kHalfWorldWidth, world[3].x, world[3].y);
    bool centreListed = false;
    for (const uint64_t key : list.tiles) {
        const IntRect square = list.TileSquare(key, 32);
        EXPECT_TRUE(square.IntersectsQuad(world)) << RasterTileColumn(key) << "," << RasterTileRow(key);
        // The tile at the top left corner lies wholly outside the world's diamond.
        EXPECT_FALSE(square.Contains({2, 2}));
        centreListed = centreListed || square.Contains({300, 256});
    }
    EXPECT_TRUE(centreListed);
}

// --- The main view's paint ------------------------------------------------------------------------------------------

class MainViewPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::FreeLibraryAndPainters();
        LoadPresentationLibrary();
        ASSERT_NE(CurrentPresentationLibrary(), nullptr);
        ASSERT_TRUE(painter.SyncPresentationLibrary(CurrentPresentationLibrary(), 0.25f, 1.0f, 0));
        StorePixelSizeMm(0.25f);
        ChartView& view = MainChartView();
        saved = view.transform;
        view.showScaleBar = true;
        view.scaleBarPosition = {5.0f, 5.0f};
    }
    void TearDown() override
    {
        ChartView& view = MainChartView();
        view.showScaleBar = false;
        view.transform = saved;
        StorePixelSizeMm(kDefaultPixelSizeMm);
        // The library loaded for the test goes with it (other tests depend on whether one is loaded).
        TestSupport::FreeLibraryAndPainters();
    }
    // A 1000-pixel-high view on the equator at the display scale 1:N.
    static ViewTransform ViewAt(double denominator)
    {
        ViewTransform t;
        t.snapToWorldWidth = false;
        t.width = 300;
        t.height = 1000;
        t.scale = 1000.0 / 0.25 / denominator;
        t.SetCenter(0.0, 0.0);
        return t;
    }
    // The stroke colours of the segments drawn.
    std::vector<uint32_t> Segments(const ViewTransform& t)
    {
        RecordingCanvas rc(300, 1000);
        DrawScaleBar(t, painter, rc.Canvas());
        std::vector<uint32_t> colours;
        for (const CanvasRecord& record : rc.Log().Records()) {
            if (record.op == CanvasOp::Path || record.op == CanvasOp::Line) {
                colours.push_back(record.strokeColor.Word());
            }
        }
        return colours;
    }
    RasterChartPainter painter;
    ViewTransform saved;
};

TEST_F(MainViewPaintTest, TheScaleBarAlternatesItsColoursByTheScale)
{
    const uint32_t sclbr = painter.TokenColour("SCLBR");
    const uint32_t chgrd = painter.TokenColour("CHGRD");
    // 1:50000: 0.1 NM is 14.8 pixels; ten fit below the top.
    const std::vector<uint32_t> large = Segments(ViewAt(50000.0));
    ASSERT_EQ(large.size(), 10u);
    for (size_t k = 0; k < large.size(); ++k) {
        EXPECT_EQ(large[k], k % 2 == 0 ? sclbr : chgrd) << k;
    }
    // 1:80000: 2 NM segments of "SNDG2" and "SNDG1", five at most.
    const std::vector<uint32_t> small = Segments(ViewAt(80000.0));
    ASSERT_EQ(small.size(), 5u);
    EXPECT_EQ(small[0], painter.TokenColour("SNDG2"));
    EXPECT_EQ(small[1], painter.TokenColour("SNDG1"));
    // Placed above the canvas: only the first segment.
    MainChartView().scaleBarPosition = {5.0f, 300.0f};
    EXPECT_EQ(Segments(ViewAt(50000.0)).size(), 1u);
    // Off: nothing.
    MainChartView().showScaleBar = false;
    EXPECT_TRUE(Segments(ViewAt(50000.0)).empty());
}

TEST_F(MainViewPaintTest, AViewZoomedSinceTheRenderIsPaintedTransformedWithTheOverlaysAtTheNewTransform)
{
    struct Probe : TrackingLayer {
        double scale = 0.0;
        void Draw(Canvas&, ChartView&, const ViewTransform& transform) override { scale = transform.scale; }
    };
    ChartView& view = MainChartView();
    auto probe = std::make_shared<Probe>();
    AddViewOverlay(view.overlayLayers, probe);
    view.showScaleBar = false;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view.transform = ViewTransform{};
        view.transform.width = 64;
        view.transform.height = 64;
        view.transform.KeepInsideWorldLimits();
    }
    view.EnableViewRendering(true);
    ViewRenderState& state = *view.RenderState();
    ASSERT_TRUE(state.front->Resize(64, 64));
    Canvas& canvas = state.front->Canvas();
    canvas.BeginDraw();
    canvas.Clear(Color(0, 0, 255, 255));
    canvas.SetColor(Color(255, 0, 0, 255));
    canvas.FillRect(0, 0, 32, 32);
    canvas.EndDraw();
    state.renderedTransform = view.transform;
    SetMainViewScale(2.0);

    Image target;
    Canvas paint;
    ASSERT_TRUE(target.Create(64, 64));
    ASSERT_TRUE(paint.BeginImage(target));
    paint.BeginDraw();
    PaintMainChartView(&paint);
    paint.EndDraw();
    // The red quarter, doubled about the centre, covers the top left quarter.
    EXPECT_EQ(ReadPixel(target, 28, 28), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(target, 40, 40), (Pixel{0, 0, 255, 255}));
    EXPECT_DOUBLE_EQ(probe->scale, state.renderedTransform.scale * 2.0);

    view.EnableViewRendering(false);
    view.overlayLayers.items.clear();
}

TEST_F(MainViewPaintTest, TheNorthArrowTurnsWithTheChart)
{
    ChartView& view = MainChartView();
    view.showScaleBar = false;
    view.showNorthArrow = true;
    view.northArrowPosition = {10.0f, 10.0f};
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view.transform = ViewTransform{};
        view.transform.width = 200;
        view.transform.height = 200;
        view.transform.KeepInsideWorldLimits();
        view.transform.SetRotation(3000);
    }
    view.EnableViewRendering(true);
    RecordingCanvas rc(200, 200);
    PaintMainChartView(&rc.Canvas());
    view.EnableViewRendering(false);
    view.showNorthArrow = false;

    // Bearing -30: the symbol turned 30 degrees counter-clockwise, its pivot at (40, 40).
    const int32_t index = CurrentPresentationLibrary()->symbols.IndexOf("NORTHAR1");
    ASSERT_GE(index, 0);
    PixelExtent turned;
    PixelExtent upright;
    ASSERT_TRUE(painter.SymbolExtent(static_cast<uint16_t>(index), 30, turned, false));
    ASSERT_TRUE(painter.SymbolExtent(static_cast<uint16_t>(index), 0, upright, false));
    ASSERT_NE(turned.x2 - turned.x1, upright.x2 - upright.x1);
    std::vector<const CanvasRecord*> images;
    for (const CanvasRecord& record : rc.Log().Records()) {
        if (record.op == CanvasOp::Image) {
            images.push_back(&record);
        }
    }
    ASSERT_EQ(images.size(), 1u);
    EXPECT_FLOAT_EQ(images[0]->coords[0], 40.0f + turned.x1);
    EXPECT_FLOAT_EQ(images[0]->coords[1], 40.0f + turned.y1);
    EXPECT_EQ(images[0]->imageWidth, turned.x2 - turned.x1);
    EXPECT_EQ(images[0]->imageHeight, turned.y2 - turned.y1);
}

TEST_F(MainViewPaintTest, ADisabledMainViewLeavesTheCanvasUntouched)
{
    RecordingCanvas rc(50, 50);
    ASSERT_FALSE(MainChartView().Enabled());
    PaintMainChartView(&rc.Canvas());
    EXPECT_TRUE(rc.Log().Records().empty());
    PaintMainChartView(nullptr);
}

}  // namespace
}  // namespace Velkor
