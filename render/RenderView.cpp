#include "render/RenderView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/MercatorProjection.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartPasses.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/RasterCache.h"
#include "render/ViewRenderState.h"
#include "render/WebMapTiles.h"

namespace Velkor {

namespace {

constexpr int64_t kMaxTilePixels = int64_t{1} << 24;
constexpr int64_t kLargestWorldWidth = 4007501668;

bool Aborted()
{
    return RenderAbortRequested();
}

// --- The online map layers ------------------------------------------------------------------------------------------
//
// The one place where a render meets the online map tiles (render/WebMapTiles.h).

enum class WebMapLayer { BelowChart, AboveChart };

bool WebMapLayerHasSources(WebMapLayer layer)
{
    const WebMapTileCache& cache = WebMapTileCache::Instance();
    return layer == WebMapLayer::BelowChart ? !cache.below.empty() : !cache.above.empty();
}

void DrawWebMapLayer(WebMapLayer layer, Canvas& canvas, ChartView& view, const ViewTransform& transform,
                     bool fetchMissing)
{
    WebMapTileCache::Instance().DrawLayer(canvas, view, transform, fetchMissing, layer == WebMapLayer::BelowChart);
}

// True when no tile of the layer below the chart is still being fetched for the view.
bool WebMapBelowComplete(ChartView& /*view*/)
{
    return WebMapTileCache::Instance().BelowComplete();
}

// --- Helpers --------------------------------------------------------------------------------------------------------

bool HasPixels(const OffscreenLayer& layer)
{
    return layer.Image().HasBitmap() && layer.Bound();
}

void DrawWhole(Canvas& canvas, const Image& image)
{
    canvas.DrawImage(image, RectF{0.0f, 0.0f, static_cast<float>(image.Width()), static_cast<float>(image.Height())});
}

void DrawAt(Canvas& canvas, const Image& image, const IntRect& square)
{
    const float left = static_cast<float>(square.x1);
    const float top = static_cast<float>(square.y1);
    canvas.DrawImage(
        image, RectF{left, top, left + static_cast<float>(image.Width()), top + static_cast<float>(image.Height())});
}

// Copies the pixels of an image into another of the same size; false (nothing copied) otherwise.
bool CopyPixels(Image& to, Image& from)
{
    if (to.Width() != from.Width() || to.Height() != from.Height()) {
        return false;
    }
    ImagePixelLock source;
    ImagePixelLock target;
    if (!source.Lock(from) || !target.Lock(to) || source.Stride() != target.Stride()) {
        return false;
    }
    std::memcpy(target.Data(), source.Data(),
                static_cast<size_t>(source.Stride()) * static_cast<size_t>(from.Height()));
    return true;
}

// Copies the pixels of a small image into a larger one with its top-left corner at (left, top), cut to the larger
// one; false when either cannot be locked.
bool CopyPixelsAt(Image& to, Image& from, int left, int top)
{
    ImagePixelLock source;
    ImagePixelLock target;
    if (!source.Lock(from) || !target.Lock(to)) {
        return false;
    }
    const int x1 = std::max(left, 0);
    const int y1 = std::max(top, 0);
    const int x2 = std::min(left + from.Width(), to.Width());
    const int y2 = std::min(top + from.Height(), to.Height());
    if (x2 <= x1 || y2 <= y1) {
        return true;
    }
    const size_t bytes = static_cast<size_t>(x2 - x1) * 4;
    for (int y = y1; y < y2; ++y) {
        std::memcpy(target.PixelAt(x1, y), source.PixelAt(x1 - left, y - top), bytes);
    }
    return true;
}

bool Empty(const DoubleRect& r)
{
    return !(r.x2 > r.x1) || !(r.y2 > r.y1);
}

bool InsideWorld(double x, double y)
{
    return x >= -kHalfWorldWidth && x <= kHalfWorldWidth && y >= -kHalfWorldWidth && y <= kHalfWorldWidth;
}

bool HasOverlayLayers(ChartView& view)
{
    return !view.rasterLayers.items.empty() || (view.showWebMaps && WebMapLayerHasSources(WebMapLayer::AboveChart));
}

// Draws the raster overlay layers, then the online map layer above the chart; false when aborted on the way.
bool DrawOverlayLayers(Canvas& canvas, ChartView& view, const ViewTransform& transform)
{
    for (const std::shared_ptr<TrackingLayer>& layer : view.rasterLayers.items) {
        if (Aborted()) {
            return false;
        }
        if (layer != nullptr) {
            layer->Draw(canvas, view, transform);
        }
    }
    if (Aborted()) {
        return false;
    }
    if (view.showWebMaps) {
        DrawWebMapLayer(WebMapLayer::AboveChart, canvas, view, transform, true);
    }
    return !Aborted();
}

// The static chart with the overlay layers drawn over it, made in the back image and handed over as the front: what
// every render of a view whose layers are current makes. False (nothing handed over) when aborted on the way.
bool HandOverWithOverlayLayers(ViewRenderState& state, ChartView& view, const ViewTransform& transform,
                               const Color& noData)
{
    OffscreenLayer& back = *state.back;
    Canvas& canvas = back.Canvas();
    if (!CopyPixels(back.Image(), state.staticLayer.Image())) {
        canvas.BeginDraw();
        canvas.Clear(noData);
        DrawWhole(canvas, state.staticLayer.Image());
        canvas.EndDraw();
    }
    canvas.BeginDraw();
    const bool drawn = DrawOverlayLayers(canvas, view, transform);
    canvas.EndDraw();
    if (!drawn || Aborted()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        std::swap(state.front, state.back);
        view.repaint.store(true);
        view.dirty.store(false);
    }
    NotifyViewImageReady();
    return true;
}

// The back layer as the underlay of the tiles: the background colour, cleared only once a tile square shows it. A
// render whose tiles are all opaque never clears it: they overwrite every pixel it would have shown.
struct Underlay {
    OffscreenLayer* layer = nullptr;
    Color background;
    bool ready = false;

    const Image& Get()
    {
        if (!ready) {
            Canvas& canvas = layer->Canvas();
            canvas.BeginDraw();
            canvas.Clear(background);
            canvas.EndDraw();
            ready = true;
        }
        return layer->Image();
    }
};

// One tile square of the front: the underlay, the tile (when it has content) and the overlay. A tile drawn on an
// opaque background hides the underlay, which is then not drawn.
void ComposeTile(ViewRenderState& state, Underlay& underlay, const IntRect& square, Image* tile, bool opaqueTile)
{
    // The underlay is made before the front is locked, where it is known to be needed.
    if (tile == nullptr || !opaqueTile) {
        underlay.Get();
    }
    std::lock_guard<std::mutex> guard(ViewMutex());
    Image& front = state.front->Image();
    // An opaque tile is copied in place, rows of whole pixels.
    const bool copied = tile != nullptr && opaqueTile && CopyPixelsAt(front, *tile, square.x1, square.y1);
    Canvas& canvas = state.front->Canvas();
    canvas.BeginDraw();
    canvas.Save();
    canvas.ClipRect(static_cast<float>(square.x1), static_cast<float>(square.y1), static_cast<float>(square.x2),
                    static_cast<float>(square.y2));
    if (!copied) {
        if (tile == nullptr || !opaqueTile) {
            DrawWhole(canvas, underlay.Get());
        }
        if (tile != nullptr) {
            DrawAt(canvas, *tile, square);
        }
    }
    DrawWhole(canvas, state.staticLayer.Image());
    canvas.Restore();
    canvas.EndDraw();
}

// Decodes a cached tile into the scratch image.
RasterTileKind DecodeTile(RasterCache& cache, RasterCacheEntry* entry, uint64_t key, Image& scratch, int32_t m)
{
    ImagePixelLock lock;
    if (!lock.Lock(scratch) || lock.Stride() != 4 * m) {
        return RasterTileKind::Absent;
    }
    return cache.DrawBlock(entry, key, lock.Data());
}

// The copy of the tile that this render drew and has not stored yet (KeepDrawnTile); null when it has none.
const DrawnTile* FindDrawnTile(const RenderWork& work, uint64_t key)
{
    for (size_t i = 0; i < work.drawnCount; ++i) {
        if (work.drawn[i].key == key) {
            return &work.drawn[i];
        }
    }
    return nullptr;
}

// The kept copy of a drawn tile in the scratch image, as the cache would give it back: Empty for a tile the pass drew
// nothing in, Bitmap for its pixels, Absent when the copy does not fit the scratch image.
RasterTileKind LoadDrawnTile(const DrawnTile& tile, Image& scratch, int32_t m)
{
    if (tile.pixels.empty()) {
        return RasterTileKind::Empty;
    }
    ImagePixelLock lock;
    if (!lock.Lock(scratch) || lock.Stride() != 4 * m ||
        tile.pixels.size() != static_cast<size_t>(lock.Stride()) * static_cast<size_t>(m)) {
        return RasterTileKind::Absent;
    }
    std::memcpy(lock.Data(), tile.pixels.data(), tile.pixels.size());
    return RasterTileKind::Bitmap;
}

// Makes the images at the view's size, keeping what the front showed; false when an image cannot be made. Called
// with the view mutex held.
bool PrepareImages(ViewRenderState& state, ChartView& view, int32_t width, int32_t height, const Color& noData)
{
    OffscreenLayer& front = *state.front;
    OffscreenLayer& back = *state.back;
    if (!front.Image().HasBitmap()) {
        view.dirty.store(true);
        state.layersCurrent.store(false);
        if (!front.Resize(width, height)) {
            return false;
        }
        front.Canvas().BeginDraw();
        front.Canvas().Clear(noData);
        front.Canvas().EndDraw();
        if (!back.Resize(width, height) || !state.staticLayer.Resize(width, height)) {
            return false;
        }
        view.repaint.store(true);
        return true;
    }
    const int oldWidth = front.Image().Width();
    const int oldHeight = front.Image().Height();
    if (oldWidth == width && oldHeight == height && HasPixels(back) && HasPixels(state.staticLayer)) {
        return true;
    }
    view.dirty.store(true);
    state.layersCurrent.store(false);
    const bool keep = HasPixels(back) && back.Image().Width() == oldWidth && back.Image().Height() == oldHeight;
    if (keep) {
        back.Canvas().BeginDraw();
        back.Canvas().Clear(noData);
        DrawWhole(back.Canvas(), front.Image());
        back.Canvas().EndDraw();
    }
    if (!front.Resize(width, height)) {
        return false;
    }
    front.Canvas().BeginDraw();
    front.Canvas().Clear(noData);
    if (keep) {
        DrawWhole(front.Canvas(), back.Image());
    }
    front.Canvas().EndDraw();
    if (!back.Resize(width, height) || !state.staticLayer.Resize(width, height)) {
        return false;
    }
    view.repaint.store(true);
    return true;
}

// Builds the static layer anew at the end of a full render from the tiles the render drew and has not stored yet and
// from the cache (then the view pass or the kept overlay); with the online map below complete, the front is made
// from it as well.
void FinishStaticLayer(ViewRenderState& state, RenderWork& work, RenderPasses& passes, RasterCache& cache,
                       const ChartPassView& passView, bool overlayLayers, const Color& noData)
{
    ChartView& view = *state.view;
    const ViewTransform& transform = state.renderedTransform;
    const int32_t m = work.scratch.Image().Width();
    OffscreenLayer& back = *state.back;
    OffscreenLayer& staticLayer = state.staticLayer;
    Image& scratch = work.scratch.Image();
    const Color transparent(0, 0, 0, 0);
    // The static layer becomes the whole static chart: background, map below, tiles and view pass. Without
    // overlay layers the overlay is the view pass alone, and it is kept in the back layer and drawn back over
    // the tiles instead of running the view pass again.
    const bool webMapComplete = view.showWebMaps && WebMapBelowComplete(view);
    const bool keepOverlay = webMapComplete || !overlayLayers;
    if (keepOverlay) {
        Canvas& canvas = back.Canvas();
        canvas.BeginDraw();
        canvas.Clear(transparent);
        DrawWhole(canvas, staticLayer.Image());
        canvas.EndDraw();
    }
    Canvas& canvas = staticLayer.Canvas();
    canvas.BeginDraw();
    canvas.Clear(noData);
    if (view.showWebMaps) {
        DrawWebMapLayer(WebMapLayer::BelowChart, canvas, view, transform, false);
    }
    if (!work.visible.tiles.empty()) {
        // The tiles this render drew and has not stored yet come from its own copies; the others from the cache.
        RasterCacheEntry* entry = cache.GetEntry(work.visible.levelKey, false);
        for (const uint64_t key : work.visible.tiles) {
            if (Aborted()) {
                state.layersCurrent.store(false);
                break;
            }
            const DrawnTile* drawn = FindDrawnTile(work, key);
            RasterTileKind kind = RasterTileKind::Absent;
            if (drawn != nullptr) {
                kind = LoadDrawnTile(*drawn, scratch, m);
            } else if (entry != nullptr) {
                kind = DecodeTile(cache, entry, key, scratch, m);
            }
            if (kind == RasterTileKind::Color || kind == RasterTileKind::Bitmap) {
                DrawAt(canvas, scratch, work.visible.TileSquare(key, m));
            } else if (kind == RasterTileKind::Absent) {
                state.layersCurrent.store(false);
                break;
            }
        }
    }
    if (state.layersCurrent.load()) {
        if (keepOverlay && !overlayLayers) {
            DrawWhole(canvas, back.Image());
        } else {
            passes.DrawViewPass(passView, canvas);
        }
        if (Aborted()) {
            state.layersCurrent.store(false);
        }
    }
    canvas.EndDraw();
    if (state.layersCurrent.load() && webMapComplete) {
        std::lock_guard<std::mutex> guard(ViewMutex());
        Canvas& front = state.front->Canvas();
        front.BeginDraw();
        DrawWhole(front, staticLayer.Image());
        DrawWhole(front, back.Image());
        front.EndDraw();
        view.repaint.store(true);
    }
}

// Keeps a copy of the tile the pass drew (null: nothing drawn) until the render has handed its image over.
void KeepDrawnTile(RenderWork& work, uint64_t key, Image* tile)
{
    if (work.drawnCount == work.drawn.size()) {
        work.drawn.emplace_back();
    }
    DrawnTile& kept = work.drawn[work.drawnCount++];
    kept.key = key;
    kept.pixels.clear();
    if (tile == nullptr) {
        return;
    }
    ImagePixelLock lock;
    if (!lock.Lock(*tile) || lock.Stride() != 4 * tile->Width()) {
        // Not stored: the tile is drawn again when it is needed.
        --work.drawnCount;
        return;
    }
    const size_t bytes = static_cast<size_t>(lock.Stride()) * static_cast<size_t>(tile->Height());
    kept.pixels.assign(lock.Data(), lock.Data() + bytes);
}

// Encodes the kept tiles into the cache at the level of the visible tiles.
void StoreDrawnTiles(RenderWork& work, RasterCache& cache, int32_t m)
{
    const size_t count = std::exchange(work.drawnCount, 0);
    if (count == 0) {
        return;
    }
    RasterCacheEntry* entry = cache.GetEntry(work.visible.levelKey, true);
    const size_t bytes = static_cast<size_t>(m) * static_cast<size_t>(m) * 4;
    for (size_t i = 0; i < count; ++i) {
        DrawnTile& tile = work.drawn[i];
        if (entry != nullptr) {
            if (tile.pixels.empty()) {
                cache.StoreEmpty(entry, tile.key);
            } else if (tile.pixels.size() == bytes) {
                cache.StoreBlock(entry, tile.key, tile.pixels.data());
            }
        }
        cache.CountStoredTile();
    }
}

}  // namespace

// --- The tile grid --------------------------------------------------------------------------------------------------

IntRect RasterTileList::TileSquare(uint64_t tileKey, int32_t m) const
{
    const int32_t left = referenceX + (RasterTileColumn(tileKey) - referenceColumn) * m;
    const int32_t top = referenceY - (RasterTileRow(tileKey) - referenceRow) * m;
    return {left, top, left + m, top + m};
}

void ListVisibleRasterTiles(RasterTileList& list, const IntRect& screen, const ViewTransform& transform, int32_t m)
{
    list.tiles.clear();
    list.coversScreen = false;
    const int64_t worldWidth = std::clamp<int64_t>(std::llround(transform.scale * kWorldWidth), 41, kLargestWorldWidth);
    list.levelKey = MakeRasterLevelKey(transform.rotation, static_cast<uint32_t>(worldWidth));
    if (m < 1) {
        return;
    }
    const DoubleRect world{-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth};
    const DoubleRect worldBox = transform.WorldRectToScreen(world);
    DoubleRect cut{
        std::max(static_cast<double>(screen.x1), worldBox.x1), std::max(static_cast<double>(screen.y1), worldBox.y1),
        std::min(static_cast<double>(screen.x2), worldBox.x2), std::min(static_cast<double>(screen.y2), worldBox.y2)};
    cut = {std::floor(cut.x1), std::floor(cut.y1), std::ceil(cut.x2), std::ceil(cut.y2)};
    if (Empty(cut)) {
        return;
    }
    // Only a rotated view can reach past the world: the cut above was made in the screen's axes.
    bool partial = false;
    if (transform.rotation != 0) {
        const double xs[2] = {cut.x1, cut.x2};
        const double ys[2] = {cut.y1, cut.y2};
        for (double sx : xs) {
            for (double sy : ys) {
                double wx = 0.0;
                double wy = 0.0;
                transform.ScreenToWorld(sx, sy, wx, wy);
                partial = partial || !InsideWorld(wx, wy);
            }
        }
    }
    const auto tileAt = [&](double sx, double sy) {
        double wx = 0.0;
        double wy = 0.0;
        transform.ScreenToWorld(sx, sy, wx, wy);
        return transform.WorldToTile(wx, wy, m);
    };
    list.coversScreen = !partial && cut.x1 <= screen.x1 && cut.y1 <= screen.y1 && cut.x2 >= screen.x2 &&
                        cut.y2 >= screen.y2;
    const TilePosition first = tileAt(cut.x1, cut.y1);
    const TilePosition last = tileAt(cut.x2, cut.y2);
    const int32_t lastColumn = last.xOffset == 0 ? last.column - 1 : last.column;
    const int32_t lastRow = last.yOffset == 0 ? last.row + 1 : last.row;

    const int32_t centreX = static_cast<int32_t>((cut.x1 + cut.x2) / 2.0);
    const int32_t centreY = static_cast<int32_t>((cut.y1 + cut.y2) / 2.0);
    const TilePosition reference = tileAt(centreX, centreY);
    list.referenceColumn = reference.column;
    list.referenceRow = reference.row;
    list.referenceX = centreX - reference.xOffset;
    list.referenceY = centreY - reference.yOffset;

    IntPoint worldQuad[4];
    if (partial) {
        transform.WorldToScreen(world.x1, world.y2, worldQuad[0].x, worldQuad[0].y);
        transform.WorldToScreen(world.x2, world.y2, worldQuad[1].x, worldQuad[1].y);
        transform.WorldToScreen(world.x2, world.y1, worldQuad[2].x, worldQuad[2].y);
        transform.WorldToScreen(world.x1, world.y1, worldQuad[3].x, worldQuad[3].y);
    }
    for (int32_t column = first.column; column <= lastColumn; ++column) {
        for (int32_t row = first.row; row >= lastRow; --row) {
            const uint64_t key = MakeRasterTileKey(column, row);
            if (partial) {
                const IntRect square = list.TileSquare(key, m);
                bool inside = false;
                const int32_t xs[2] = {square.x1, square.x2};
                const int32_t ys[2] = {square.y1, square.y2};
                for (int32_t sx : xs) {
                    for (int32_t sy : ys) {
                        double wx = 0.0;
                        double wy = 0.0;
                        transform.ScreenToWorld(sx, sy, wx, wy);
                        inside = inside || InsideWorld(wx, wy);
                    }
                }
                if (!inside && !square.IntersectsQuad(worldQuad)) {
                    continue;
                }
            }
            list.tiles.push_back(key);
        }
    }
    const int32_t referenceColumn = list.referenceColumn;
    const int32_t referenceRow = list.referenceRow;
    std::sort(list.tiles.begin(), list.tiles.end(), [&](uint64_t a, uint64_t b) {
        const int32_t ac = RasterTileColumn(a);
        const int32_t ar = RasterTileRow(a);
        const int32_t bc = RasterTileColumn(b);
        const int32_t br = RasterTileRow(b);
        const int32_t da = (referenceColumn - ac) * (referenceColumn - ac) + (referenceRow - ar) * (referenceRow - ar);
        const int32_t db = (referenceColumn - bc) * (referenceColumn - bc) + (referenceRow - br) * (referenceRow - br);
        if (da != db) {
            return da < db;
        }
        if (ac != bc) {
            return ac < bc;
        }
        return ar > br;
    });
}

// --- Passes ---------------------------------------------------------------------------------------------------------

void SourceRenderPasses::DrawViewPass(const ChartPassView& view, Canvas& canvas)
{
    DrawChartViewPass(source_, view, &canvas);
}

bool SourceRenderPasses::DrawTilePass(const ViewTransform& view, Canvas& canvas, int32_t column, int32_t row,
                                      uint32_t background, int32_t m)
{
    return DrawChartTilePass(source_, view, &canvas, column, row, background, m);
}

// --- The render -----------------------------------------------------------------------------------------------------

bool RenderView(ViewRenderState& state, RenderWork& work, RenderPasses& passes, RasterCache& cache)
{
    ChartView& view = *state.view;
    const int32_t m = RasterTileSize();
    work.toDraw.clear();
    ColorRef noDataRef = CurrentPortrayalSettings().NoDataColor;
    const uint32_t noDataWord = noDataRef.Get();
    const Color noData(noDataWord);
    const Color transparent(0, 0, 0, 0);
    // Tiles are drawn on the background: on an opaque one they are opaque. With an online map below the chart they
    // are drawn on transparent black instead, so that the map shows through wherever the charts leave it.
    const bool webMapBelow = WebMapLayerHasSources(WebMapLayer::BelowChart);
    const uint32_t tileBackground = webMapBelow ? 0u : noDataWord;
    const bool opaqueTiles = noData.a == 255 && !webMapBelow;

    // The scratch tile and the cache's geometry follow the tile size.
    if (m < 1 || static_cast<int64_t>(m) * m > kMaxTilePixels) {
        return false;
    }
    if (HasPixels(work.scratch) && work.scratch.Image().Width() != m) {
        work.scratch.Resize(0, 0);
    }
    if (!HasPixels(work.scratch) && !work.scratch.Resize(m, m)) {
        return false;
    }
    if (!cache.Prepare(m, noData)) {
        return false;
    }

    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        const int32_t width = view.transform.width;
        const int32_t height = view.transform.height;
        if (width < 1 || height < 1) {
            return true;
        }
        if (!PrepareImages(state, view, width, height, noData)) {
            return true;
        }
        if (Aborted()) {
            return !view.dirty.load();
        }
        const ViewTransform previous = state.renderedTransform;
        state.renderedTransform = view.transform;
        if (!previous.Equals(state.renderedTransform)) {
            view.dirty.store(true);
            state.layersCurrent.store(false);
            if (previous.rotation == state.renderedTransform.rotation &&
                previous.scale == state.renderedTransform.scale) {
                state.ComposeLayers(previous, state.renderedTransform);
            } else {
                state.ComposeLayersTransformed(previous, state.renderedTransform);
            }
            view.repaint.store(true);
        }
    }
    if (Aborted()) {
        return !view.dirty.load();
    }
    const ViewTransform& transform = state.renderedTransform;
    ListVisibleRasterTiles(work.visible,
                           {transform.x, transform.y, transform.x + transform.width, transform.y + transform.height},
                           transform, m);
    view.dirty.store(true);
    OffscreenLayer& back = *state.back;
    OffscreenLayer& staticLayer = state.staticLayer;

    // Layers current: only the overlay layers change, over the static chart.
    if (state.layersCurrent.load()) {
        if (!HasOverlayLayers(view)) {
            view.dirty.store(false);
            return true;
        }
        if (Aborted()) {
            return !view.dirty.load();
        }
        HandOverWithOverlayLayers(state, view, transform, noData);
        return !view.dirty.load();
    }

    // A full render. The underlay: the background, or the old picture while online map tiles are missing. The plain
    // background is only cleared when a tile square first needs it.
    Underlay underlay{&back, noData, false};
    if (!Aborted() && view.showWebMaps) {
        underlay.ready = true;
        Canvas& canvas = back.Canvas();
        canvas.BeginDraw();
        if (view.showWebMaps && view.webMapUnderlay) {
            std::lock_guard<std::mutex> guard(ViewMutex());
            canvas.Clear(noData);
            DrawWhole(canvas, state.front->Image());
        } else {
            canvas.Clear(noData);
        }
        if (view.showWebMaps) {
            DrawWebMapLayer(WebMapLayer::BelowChart, canvas, view, transform, true);
        }
        canvas.EndDraw();
    }
    // The overlay: the view pass, then the overlay layers.
    ChartPassView passView;
    passView.transform = transform;
    passView.showOutlines = view.showOutlines;
    passView.showOutlineNames = view.outlineOption;
    const bool overlayLayers = HasOverlayLayers(view);
    // The picture is finished (below) before it is handed over: the tiles' last state is not painted on its way.
    const bool finishBeforeHandOver = overlayLayers && !view.showWebMaps;
    if (!Aborted()) {
        Canvas& canvas = staticLayer.Canvas();
        canvas.BeginDraw();
        canvas.Clear(transparent);
        passes.DrawViewPass(passView, canvas);
        canvas.EndDraw();
    }
    if (overlayLayers && !Aborted()) {
        Canvas& canvas = staticLayer.Canvas();
        canvas.BeginDraw();
        DrawOverlayLayers(canvas, view, transform);
        canvas.EndDraw();
    }

    // The tiles the cache holds, nearest the centre first.
    Image& scratch = work.scratch.Image();
    if (!Aborted() && !work.visible.tiles.empty()) {
        RasterCacheEntry* entry = cache.GetEntry(work.visible.levelKey, false);
        if (entry == nullptr) {
            work.toDraw = work.visible.tiles;
        } else {
            bool composed = false;
            for (const uint64_t key : work.visible.tiles) {
                if (Aborted()) {
                    break;
                }
                const IntRect square = work.visible.TileSquare(key, m);
                switch (DecodeTile(cache, entry, key, scratch, m)) {
                case RasterTileKind::Absent: work.toDraw.push_back(key); break;
                case RasterTileKind::Empty:
                    ComposeTile(state, underlay, square, nullptr, false);
                    composed = true;
                    break;
                case RasterTileKind::Color:
                case RasterTileKind::Bitmap:
                    ComposeTile(state, underlay, square, &scratch, opaqueTiles);
                    composed = true;
                    break;
                }
            }
            if (composed && !(finishBeforeHandOver && work.toDraw.empty())) {
                view.repaint.store(true);
            }
        }
    }

    // The missing tiles, drawn by the tile pass, shown at once and stored.
    for (size_t index = 0; index < work.toDraw.size(); ++index) {
        const uint64_t key = work.toDraw[index];
        if (Aborted()) {
            break;
        }
        Canvas& canvas = work.scratch.Canvas();
        canvas.BeginDraw();
        const bool drawn =
            passes.DrawTilePass(transform, canvas, RasterTileColumn(key), RasterTileRow(key), tileBackground, m);
        canvas.EndDraw();
        if (Aborted()) {
            break;
        }
        ComposeTile(state, underlay, work.visible.TileSquare(key, m), drawn ? &scratch : nullptr, opaqueTiles);
        if (!finishBeforeHandOver || index + 1 < work.toDraw.size()) {
            view.repaint.store(true);
        }
        KeepDrawnTile(work, key, drawn ? &scratch : nullptr);
    }

    if (!Aborted() && finishBeforeHandOver) {
        // With raster overlay layers the picture handed over is the one every later render of the unchanged view
        // makes: the static chart (background, tiles and view pass) with the overlay layers drawn over it. The front
        // shows the tiles as they come meanwhile, but with the view pass and the overlay layers laid over them as one
        // layer, which rounds the edges of texts and lines a little differently: handed over as it is, the first
        // whole picture would change at the view's first periodic render. The tiles drawn now are encoded into the
        // cache after the hand-over.
        state.layersCurrent.store(true);
        FinishStaticLayer(state, work, passes, cache, passView, overlayLayers, noData);
        const bool handedOver = state.layersCurrent.load() && !Aborted() &&
                                HandOverWithOverlayLayers(state, view, transform, noData);
        if (!handedOver && !Aborted()) {
            // The static chart could not be made: the front as it is, and a full render next time.
            view.dirty.store(false);
            view.repaint.store(true);
            NotifyViewImageReady();
        }
    } else if (!Aborted()) {
        view.dirty.store(false);
        state.layersCurrent.store(true);
        // The front shows the finished chart: the UI may paint it now.
        view.repaint.store(true);
        NotifyViewImageReady();
        // The static layer becomes the whole static chart: background, map below, tiles and view pass. Without
        // overlay layers and online maps that is exactly what the front now shows, every tile composed into it,
        // when the tiles cover the view: it is copied. Otherwise it is built again from the cache; without overlay
        // layers the overlay is the view pass alone, and it is kept in the back layer and drawn back over the
        // tiles instead of running the view pass again.
        bool copied = false;
        if (!overlayLayers && !view.showWebMaps && work.visible.coversScreen) {
            std::lock_guard<std::mutex> guard(ViewMutex());
            copied = CopyPixels(staticLayer.Image(), state.front->Image());
        }
        if (!copied) {
            // Built from the cache: the drawn tiles go into it first.
            StoreDrawnTiles(work, cache, m);
            FinishStaticLayer(state, work, passes, cache, passView, overlayLayers, noData);
        }
    }

    // The drawn tiles are encoded into the cache now that the view's image is handed over (or the render gave up).
    StoreDrawnTiles(work, cache, m);

    if (cache.StoredSincePrune() > cache.PruneBatchSize()) {
        cache.Prune(work.visible.levelKey, work.visible.tiles);
        cache.ResetStoredSincePrune();
    }
    return !view.dirty.load();
}

// --- The engine's renderer ------------------------------------------------------------------------------------------

struct ChartViewRenderer::Impl {
    RenderWork work;
    std::unique_ptr<ChartSetPassSource> source;
    uint64_t sourceChanges = 0;
};

ChartViewRenderer::ChartViewRenderer() : impl_(std::make_unique<Impl>()) {}

ChartViewRenderer::~ChartViewRenderer() = default;

void ChartViewRenderer::ThreadStarted() {}

void ChartViewRenderer::ThreadEnding()
{
    impl_->source.reset();
    impl_->work.scratch.Resize(0, 0);
    impl_->work.visible = RasterTileList{};
    impl_->work.toDraw.clear();
    impl_->work.drawn.clear();
    impl_->work.drawnCount = 0;
}

bool ChartViewRenderer::RenderView(ViewRenderState& state)
{
    RasterCache* cache = TheRasterCache();
    if (cache == nullptr) {
        state.view->dirty.store(false);
        return true;
    }
    Impl& d = *impl_;
    const uint64_t changes = SettingChangeCount();
    if (d.source != nullptr && d.sourceChanges != changes) {
        d.source.reset();
    }
    if (d.source == nullptr && !WorkingFolder().empty()) {
        d.source = std::make_unique<ChartSetPassSource>(ChartSet::Instance());
        d.sourceChanges = changes;
    }
    if (d.source == nullptr) {
        state.view->dirty.store(false);
        return true;
    }
    SourceRenderPasses passes(*d.source);
    return Velkor::RenderView(state, d.work, passes, *cache);
}

ChartViewRenderer& TheChartViewRenderer()
{
    // Lives for the whole process, like the render thread's own state.
    static ChartViewRenderer* renderer = new ChartViewRenderer;
    return *renderer;
}

}  // namespace Velkor
