#include "render/RenderView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/Clock.h"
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
// Tiles kept as pixels beyond the visible ones: those a pan has just left behind.
constexpr size_t kExtraKeptTiles = 3;
// A render of a new transform made in the back shows what it has once it has taken this long (nanoseconds): the rest
// of its tiles come into the front one by one.
constexpr int64_t kShowTilesAfter = 100'000'000;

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

// The underlay of the tiles: the back layer holding the background colour, cleared only once a tile square shows
// it (a render whose tiles are all opaque never clears it: they overwrite every pixel it would have shown); or, while
// the picture is made in the back layer itself, the opaque background colour put straight into each square.
struct Underlay {
    OffscreenLayer* layer = nullptr;
    Color background;
    bool ready = false;

    // Readies the back layer; nothing for the plain colour.
    void Prepare()
    {
        if (layer != nullptr && !ready) {
            Canvas& canvas = layer->Canvas();
            canvas.BeginDraw();
            canvas.Clear(background);
            canvas.EndDraw();
            ready = true;
        }
    }
    // Inside the canvas's clips.
    void Draw(Canvas& canvas)
    {
        Prepare();
        if (layer != nullptr) {
            DrawWhole(canvas, layer->Image());
        } else {
            canvas.Clear(background);
        }
    }
};

// One tile square of the picture being made: the underlay, the tile (when it has content) and the overlay. A tile
// drawn on an opaque background hides the underlay, which is then not drawn. The picture is the front, drawn into
// under the view mutex, or the back layer while the front stays shown, which the render thread alone uses.
void ComposeTile(ViewRenderState& state, OffscreenLayer& target, Underlay& underlay, const IntRect& square, Image* tile,
                 bool opaqueTile)
{
    // The underlay is made before the front is locked, where it is known to be needed.
    if (tile == nullptr || !opaqueTile) {
        underlay.Prepare();
    }
    std::unique_lock<std::mutex> guard(ViewMutex(), std::defer_lock);
    if (&target == state.front) {
        guard.lock();
        // The front is being drawn over: not a finished picture until the render ends.
        state.frontFinished = false;
    }
    // An opaque tile is copied in place, rows of whole pixels.
    const bool copied = tile != nullptr && opaqueTile && CopyPixelsAt(target.Image(), *tile, square.x1, square.y1);
    Canvas& canvas = target.Canvas();
    canvas.BeginDraw();
    canvas.Save();
    canvas.ClipRect(static_cast<float>(square.x1), static_cast<float>(square.y1), static_cast<float>(square.x2),
                    static_cast<float>(square.y2));
    if (!copied) {
        if (tile == nullptr || !opaqueTile) {
            underlay.Draw(canvas);
        }
        if (tile != nullptr) {
            DrawAt(canvas, *tile, square);
        }
    }
    DrawWhole(canvas, state.staticLayer.Image());
    canvas.Restore();
    canvas.EndDraw();
}

// A render of a new transform made in the back layer is taking long: the squares of the tiles still to come get the
// old picture as the new transform shows it, and the back becomes the front, so that the rest of the tiles are shown
// one by one as they come.
void ShowPictureSoFar(ViewRenderState& state, const ViewTransform& transform, const RasterTileList& visible,
                      const std::vector<uint64_t>& toCome, int32_t m, const Color& noData)
{
    std::lock_guard<std::mutex> guard(ViewMutex());
    Canvas& canvas = state.back->Canvas();
    canvas.BeginDraw();
    for (const uint64_t key : toCome) {
        const IntRect square = visible.TileSquare(key, m);
        canvas.Save();
        canvas.ClipRect(static_cast<float>(square.x1), static_cast<float>(square.y1), static_cast<float>(square.x2),
                        static_cast<float>(square.y2));
        state.DrawStandIn(canvas, transform, noData);
        canvas.Restore();
    }
    canvas.EndDraw();
    std::swap(state.front, state.back);
    state.renderedTransform = transform;
    state.frontFinished = false;
    state.view->repaint.store(true);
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

// Makes the images at the view's size, keeping what the front showed; false when an image cannot be made. Called
// with the view mutex held.
bool PrepareImages(ViewRenderState& state, ChartView& view, int32_t width, int32_t height, const Color& noData)
{
    OffscreenLayer& front = *state.front;
    OffscreenLayer& back = *state.back;
    if (!front.Image().HasBitmap()) {
        state.frontFinished = false;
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
    state.frontFinished = false;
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

// Builds the static layer anew from the cache (and the view pass or the kept overlay) at the end of a full render;
// with the online map below complete, the front is made from it as well.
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
        RasterCacheEntry* entry = cache.GetEntry(work.visible.levelKey, false);
        for (const uint64_t key : work.visible.tiles) {
            if (Aborted()) {
                state.layersCurrent.store(false);
                break;
            }
            // The tiles the render just composed are kept as pixels: drawn without a decode.
            if (const KeptTiles::Tile* tile = work.kept.Find(work.visible.levelKey, key)) {
                if (!tile->empty) {
                    DrawAt(canvas, tile->layer.Image(), work.visible.TileSquare(key, m));
                }
                continue;
            }
            const RasterTileKind kind = entry != nullptr ? DecodeTile(cache, entry, key, scratch, m)
                                                         : RasterTileKind::Absent;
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

// --- Kept tiles -----------------------------------------------------------------------------------------------------

void KeptTiles::Begin(uint64_t cacheGeneration, int32_t edge)
{
    if (cacheGeneration != generation_ || edge != edge_) {
        tiles_.clear();
        generation_ = cacheGeneration;
        edge_ = edge;
    }
}

KeptTiles::Tile* KeptTiles::Find(uint64_t levelKey, uint64_t tileKey)
{
    for (const std::unique_ptr<Tile>& tile : tiles_) {
        if (tile->levelKey == levelKey && tile->tileKey == tileKey) {
            tile->lastUse = ++useClock_;
            return tile.get();
        }
    }
    return nullptr;
}

KeptTiles::Tile* KeptTiles::Make(uint64_t levelKey, uint64_t tileKey, size_t capacity)
{
    Tile* tile = Find(levelKey, tileKey);
    if (tile == nullptr && tiles_.size() < std::max<size_t>(capacity, 1)) {
        tiles_.push_back(std::make_unique<Tile>());
        tile = tiles_.back().get();
    } else if (tile == nullptr) {
        tile = std::min_element(tiles_.begin(), tiles_.end(), [](const auto& a, const auto& b) {
                   return a->lastUse < b->lastUse;
               })->get();
    }
    const Image& image = tile->layer.Image();
    if (image.Width() != edge_ || image.Height() != edge_ || !tile->layer.Bound()) {
        tile->layer.Resize(0, 0);
        if (!tile->layer.Resize(edge_, edge_)) {
            Forget(tile);
            return nullptr;
        }
    }
    tile->levelKey = levelKey;
    tile->tileKey = tileKey;
    tile->empty = false;
    tile->lastUse = ++useClock_;
    return tile;
}

void KeptTiles::Forget(const Tile* tile)
{
    if (tile == nullptr) {
        return;
    }
    tiles_.erase(std::remove_if(tiles_.begin(), tiles_.end(), [&](const auto& kept) { return kept.get() == tile; }),
                 tiles_.end());
}

void KeptTiles::Clear()
{
    tiles_.clear();
}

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
    work.kept.Begin(cache.Generation(), m);

    // The transform drawn for, and whether the picture is made in the back layer.
    ViewTransform renderTransform;
    bool inBack = false;
    const int64_t renderStart = static_cast<int64_t>(CurrentClock().MonotonicNanoseconds());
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
        renderTransform = view.transform;
        if (!previous.Equals(renderTransform)) {
            view.dirty.store(true);
            state.layersCurrent.store(false);
            // Where the front holds a finished picture and the new one is made of opaque tiles covering the view, the
            // new picture is made in the back while the front stays shown (the UI moves or scales it for the new
            // transform while it must); otherwise the old picture is moved in the front now and the tiles come
            // over it there.
            ListVisibleRasterTiles(work.visible,
                                   {renderTransform.x, renderTransform.y, renderTransform.x + renderTransform.width,
                                    renderTransform.y + renderTransform.height},
                                   renderTransform, m);
            inBack = state.frontFinished && opaqueTiles && !view.showWebMaps && work.visible.coversScreen &&
                     HasPixels(*state.back);
            if (!inBack) {
                state.renderedTransform = renderTransform;
                if (previous.rotation == renderTransform.rotation && previous.scale == renderTransform.scale) {
                    state.ComposeLayers(previous, renderTransform);
                } else {
                    state.ComposeLayersTransformed(previous, renderTransform);
                }
                view.repaint.store(true);
            }
        }
    }
    if (Aborted()) {
        return !view.dirty.load();
    }
    const ViewTransform& transform = renderTransform;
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
        Canvas& canvas = back.Canvas();
        if (!CopyPixels(back.Image(), staticLayer.Image())) {
            canvas.BeginDraw();
            canvas.Clear(noData);
            DrawWhole(canvas, staticLayer.Image());
            canvas.EndDraw();
        }
        canvas.BeginDraw();
        const bool drawn = DrawOverlayLayers(canvas, view, transform);
        canvas.EndDraw();
        if (drawn && !Aborted()) {
            {
                std::lock_guard<std::mutex> guard(ViewMutex());
                std::swap(state.front, state.back);
                state.frontFinished = true;
                view.repaint.store(true);
                view.dirty.store(false);
            }
            NotifyViewImageReady();
        }
        return !view.dirty.load();
    }

    // A full render. The underlay: the background, or the old picture while online map tiles are missing. The plain
    // background is only cleared when a tile square first needs it.
    Underlay underlay{inBack ? nullptr : &back, noData, false};
    OffscreenLayer* target = inBack ? state.back : state.front;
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

    // The tiles the cache holds, nearest the centre first: kept tiles as they are, the others decoded into a kept tile
    // of their own where one can be had.
    const uint64_t levelKey = work.visible.levelKey;
    const size_t keptCapacity = work.visible.tiles.size() + kExtraKeptTiles;
    if (!Aborted() && !work.visible.tiles.empty()) {
        RasterCacheEntry* entry = cache.GetEntry(levelKey, false);
        bool composed = false;
        for (const uint64_t key : work.visible.tiles) {
            if (Aborted()) {
                break;
            }
            const IntRect square = work.visible.TileSquare(key, m);
            if (KeptTiles::Tile* tile = work.kept.Find(levelKey, key)) {
                if (tile->empty) {
                    ComposeTile(state, *target, underlay, square, nullptr, false);
                } else {
                    ComposeTile(state, *target, underlay, square, &tile->layer.Image(), opaqueTiles);
                }
                composed = true;
                continue;
            }
            if (entry == nullptr) {
                work.toDraw.push_back(key);
                continue;
            }
            KeptTiles::Tile* slot = work.kept.Make(levelKey, key, keptCapacity);
            Image& pixels = slot != nullptr ? slot->layer.Image() : work.scratch.Image();
            switch (DecodeTile(cache, entry, key, pixels, m)) {
            case RasterTileKind::Absent:
                work.kept.Forget(slot);
                work.toDraw.push_back(key);
                break;
            case RasterTileKind::Empty:
                if (slot != nullptr) {
                    slot->empty = true;
                }
                ComposeTile(state, *target, underlay, square, nullptr, false);
                composed = true;
                break;
            case RasterTileKind::Color:
            case RasterTileKind::Bitmap:
                ComposeTile(state, *target, underlay, square, &pixels, opaqueTiles);
                composed = true;
                break;
            }
        }
        // Only what is composed into the front is new on the screen.
        if (composed && target == state.front) {
            view.repaint.store(true);
        }
    }

    // The missing tiles, drawn by the tile pass, shown at once and stored.
    for (size_t next = 0; next < work.toDraw.size(); ++next) {
        const uint64_t key = work.toDraw[next];
        if (Aborted()) {
            break;
        }
        if (inBack && static_cast<int64_t>(CurrentClock().MonotonicNanoseconds()) - renderStart > kShowTilesAfter) {
            ShowPictureSoFar(
                state, transform, work.visible,
                std::vector<uint64_t>(work.toDraw.begin() + static_cast<ptrdiff_t>(next), work.toDraw.end()), m,
                noData);
            inBack = false;
            target = state.front;
            underlay = Underlay{state.back, noData, false};
        }
        // Drawn straight into a kept tile where one can be had.
        KeptTiles::Tile* slot = work.kept.Make(levelKey, key, keptCapacity);
        OffscreenLayer& layer = slot != nullptr ? slot->layer : work.scratch;
        Canvas& canvas = layer.Canvas();
        canvas.BeginDraw();
        const bool drawn =
            passes.DrawTilePass(transform, canvas, RasterTileColumn(key), RasterTileRow(key), tileBackground, m);
        canvas.EndDraw();
        if (Aborted()) {
            // The pass may have given up half way.
            work.kept.Forget(slot);
            break;
        }
        if (slot != nullptr) {
            slot->empty = !drawn;
        }
        Image* tile = drawn ? &layer.Image() : nullptr;
        ComposeTile(state, *target, underlay, work.visible.TileSquare(key, m), tile, opaqueTiles);
        if (target == state.front) {
            view.repaint.store(true);
        }
        KeepDrawnTile(work, key, tile);
    }

    if (!Aborted()) {
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            if (inBack) {
                std::swap(state.front, state.back);
                state.renderedTransform = renderTransform;
            }
            state.frontFinished = true;
        }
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

// --- Tiles ahead ----------------------------------------------------------------------------------------------------

namespace {

// One wheel notch, in or out, about any point of the view shows part of what the view scaled by this about its centre
// shows (1.1 going in; going out, 0.9 of a view widened by a ninth on every side).
constexpr double kWheelReach = 1.1;
constexpr double kWheelIn = 1.1;
constexpr double kWheelOut = 0.9;
constexpr double kZoomKeyIn = 2.0;
constexpr double kZoomKeyOut = 0.5;

IntRect ScaledAboutCentre(const IntRect& r, double factor)
{
    const double cx = (r.x1 + r.x2) / 2.0;
    const double cy = (r.y1 + r.y2) / 2.0;
    const double hw = (r.x2 - r.x1) * factor / 2.0;
    const double hh = (r.y2 - r.y1) * factor / 2.0;
    return {static_cast<int32_t>(std::floor(cx - hw)), static_cast<int32_t>(std::floor(cy - hh)),
            static_cast<int32_t>(std::ceil(cx + hw)), static_cast<int32_t>(std::ceil(cy + hh))};
}

void AddTilesAhead(TilesAhead& ahead, const ViewTransform& transform, const RasterTileList& list,
                   const std::vector<uint64_t>* leaveOut = nullptr)
{
    for (const uint64_t key : list.tiles) {
        if (leaveOut != nullptr && std::find(leaveOut->begin(), leaveOut->end(), key) != leaveOut->end()) {
            continue;
        }
        ahead.tiles.push_back({transform, list.levelKey, key});
    }
}

}  // namespace

void ListTilesAhead(TilesAhead& ahead, const ViewTransform& view, int32_t m)
{
    ahead.tiles.clear();
    ahead.next = 0;
    ahead.listed = true;
    ahead.listedFor = view;
    const IntRect screen{view.x, view.y, view.x + view.width, view.y + view.height};
    RasterTileList list;
    // The levels a zoom leads to: the scale of the zoomed view, whatever the point it was zoomed about.
    const auto zoomed = [&](double factor, const IntRect& area) {
        ViewTransform level = view;
        level.SetScale(factor);
        if (level.scale == view.scale) {
            return;  // beyond the scales a view takes
        }
        ListVisibleRasterTiles(list, area, level, m);
        AddTilesAhead(ahead, level, list);
    };
    const IntRect wheelArea = ScaledAboutCentre(screen, kWheelReach);
    zoomed(kWheelIn, wheelArea);
    zoomed(kWheelOut, wheelArea);
    // The ring around the view at its own level.
    RasterTileList visible;
    ListVisibleRasterTiles(visible, screen, view, m);
    ListVisibleRasterTiles(list, {screen.x1 - m, screen.y1 - m, screen.x2 + m, screen.y2 + m}, view, m);
    AddTilesAhead(ahead, view, list, &visible.tiles);
    zoomed(kZoomKeyIn, screen);
    zoomed(kZoomKeyOut, screen);
}

bool DrawTileAhead(ViewRenderState& state, RenderWork& work, RenderPasses& passes, RasterCache& cache)
{
    ChartView& view = *state.view;
    const int32_t m = RasterTileSize();
    ColorRef noDataRef = CurrentPortrayalSettings().NoDataColor;
    const uint32_t noDataWord = noDataRef.Get();
    const Color noData(noDataWord);
    // The render made the scratch tile and readied the cache for this tile size and background; online maps change
    // how tiles are drawn and are left alone.
    if (Aborted() || view.dirty.load() || !state.layersCurrent.load() || view.showWebMaps ||
        WebMapLayerHasSources(WebMapLayer::BelowChart) || !HasPixels(work.scratch) ||
        work.scratch.Image().Width() != m || !cache.HasWorkBuffer() || cache.Geometry().width != m ||
        cache.Background() != noData) {
        return false;
    }
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        if (!state.FrontFinishedFor(view.transform)) {
            return false;
        }
        transform = view.transform;
    }
    TilesAhead& ahead = work.ahead;
    if (!ahead.listed || !ahead.listedFor.Equals(transform)) {
        ListTilesAhead(ahead, transform, m);
    }
    for (; ahead.next < ahead.tiles.size(); ++ahead.next) {
        const TilesAhead::Tile& tile = ahead.tiles[ahead.next];
        RasterCacheEntry* entry = cache.GetEntry(tile.levelKey, true);
        if (entry == nullptr) {
            return false;
        }
        if (entry->Lookup(tile.tileKey) != RasterTileKind::Absent) {
            continue;
        }
        Canvas& canvas = work.scratch.Canvas();
        canvas.BeginDraw();
        const bool drawn = passes.DrawTilePass(tile.transform, canvas, RasterTileColumn(tile.tileKey),
                                               RasterTileRow(tile.tileKey), noDataWord, m);
        canvas.EndDraw();
        if (Aborted()) {
            return false;
        }
        ++ahead.next;
        // Stored as a render stores the tiles it drew; the scratch pixels serve the encoding.
        ImagePixelLock lock;
        if (!drawn) {
            cache.StoreEmpty(entry, tile.tileKey);
        } else if (lock.Lock(work.scratch.Image()) && lock.Stride() == 4 * m) {
            cache.StoreBlock(entry, tile.tileKey, lock.Data());
        }
        cache.CountStoredTile();
        if (cache.StoredSincePrune() > cache.PruneBatchSize()) {
            RasterTileList visible;
            ListVisibleRasterTiles(
                visible, {transform.x, transform.y, transform.x + transform.width, transform.y + transform.height},
                transform, m);
            cache.Prune(visible.levelKey, visible.tiles);
            cache.ResetStoredSincePrune();
        }
        return true;
    }
    return false;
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
    impl_->work.kept.Clear();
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

bool ChartViewRenderer::WorkAhead()
{
    RasterCache* cache = TheRasterCache();
    Impl& d = *impl_;
    if (cache == nullptr || d.source == nullptr || d.sourceChanges != SettingChangeCount()) {
        return false;
    }
    SourceRenderPasses passes(*d.source);
    for (ChartView* view = FirstListedView(); view != nullptr; view = view->NextView()) {
        if (view->Enabled() && view->RenderState() != nullptr &&
            DrawTileAhead(*view->RenderState(), d.work, passes, *cache)) {
            return true;
        }
    }
    return false;
}

ChartViewRenderer& TheChartViewRenderer()
{
    // Lives for the whole process, like the render thread's own state.
    static ChartViewRenderer* renderer = new ChartViewRenderer;
    return *renderer;
}

}  // namespace Velkor
