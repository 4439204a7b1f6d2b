// The per-view render: turns one due chart view into a finished chart image on the render thread.
//
// The chart is cut into square raster tiles of RasterTileSize pixels on a grid fixed to the world and turned with the
// view (ViewTransform::WorldToTile). The tiles hold what the tile pass draws (areas, lines, soundings) and stay
// encoded in the raster cache (render/RasterCache.h), so that panning back or a periodic render costs a decode
// instead of a chart pass. What must be drawn whole over the view (the view pass's texts and symbols, the raster
// overlay layers) lives in the full-view static layer; the picture is composed from the underlay, the tile and the
// static layer tile by tile, nearest the centre first. After a complete render the static layer holds the whole static
// chart, which a later render with unchanged transform and settings only copies, drawing the raster overlay layers
// over it.
//
// Where the picture goes: when the transform changed and the front holds the finished picture of the old one (and the
// new one is made of opaque tiles that cover the view), the new picture is made in the back layer while the front
// stays as it is, and the two are swapped when it is finished; meanwhile the UI shows the old picture moved or scaled
// for the new transform (ViewRenderState::Present, PresentTransformed), so nothing is spent on a stand-in that a quick
// render never shows. A render that takes longer than a tenth of a second puts the old picture, moved or scaled, into
// the squares still to come and makes its picture the front, whose tiles are then shown one by one as they come. In
// every other case (the first render, a render after a setting change, online maps, a see-through background) the old
// picture is moved in the front at once and each finished tile is composed there and shown at once.
//
// The tiles of the last renders are kept as pixels (KeptTiles), so that a pan composes the tiles it still shows
// without decoding them, and the static chart is made again after the hand-over without a decode.
//
// Every step polls RenderAbortRequested (chart/EngineServices.h) and gives up once it holds; tiles finished before an
// abort stay in the cache and are decoded by the next render.
//
// Render thread only, except where noted. The view mutex (render/ChartView.h) is held while the view's size and
// transform are read and whenever the front image is drawn into or swapped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/ViewTransform.h"
#include "render/OffscreenLayer.h"
#include "render/RenderThread.h"

namespace Velkor {

class Canvas;
class ChartPassSource;
class ChartView;
class RasterCache;
class ViewRenderState;
struct ChartPassView;

// The tiles of a view: the level (the cache's key of one tile grid: rotation and world width), the tile that holds
// the centre of the visible area with the screen position of its top-left corner, and the visible tiles (cache tile
// keys, row in the high half, column in the low half) nearest the reference tile first.
//
// Tile (column c, row r) covers the screen square whose top-left corner is
// (referenceX + (c - referenceColumn) * m, referenceY - (r - referenceRow) * m); rows count upwards.
struct RasterTileList {
    uint64_t levelKey = 0;
    int32_t referenceColumn = 0;
    int32_t referenceRow = 0;
    int32_t referenceX = 0;
    int32_t referenceY = 0;
    std::vector<uint64_t> tiles;
    // The tiles cover the whole screen rectangle they were listed for (the world reaches past all its edges).
    bool coversScreen = false;

    // The screen square of a tile of edge m (right and bottom exclusive).
    IntRect TileSquare(uint64_t tileKey, int32_t m) const;
};

// Fills the list with the tiles of edge m that meet the screen rectangle (cut to the world's screen box first). A
// rotated view that lies partly outside the world lists no tile wholly outside it.
void ListVisibleRasterTiles(RasterTileList& list, const IntRect& screen, const ViewTransform& transform, int32_t m);

// What a render draws with: the chart passes and the online map layers. The chart engine's passes draw the chart set
// (ChartSetRenderPasses below); tests put in their own.
class RenderPasses {
public:
    virtual ~RenderPasses() = default;
    // The first pass over the whole view (texts, symbols, lights, outlines) onto a transparent canvas.
    virtual void DrawViewPass(const ChartPassView& view, Canvas& canvas) = 0;
    // The second pass of one tile: clears the tile canvas to the background, then draws the tile's areas, lines
    // and soundings; true when anything was drawn.
    virtual bool DrawTilePass(const ViewTransform& view, Canvas& canvas, int32_t column, int32_t row,
                              uint32_t background, int32_t m) = 0;
};

// The passes over a chart pass source (render/ChartPasses.h).
class SourceRenderPasses : public RenderPasses {
public:
    explicit SourceRenderPasses(ChartPassSource& source) : source_(source) {}
    void DrawViewPass(const ChartPassView& view, Canvas& canvas) override;
    bool DrawTilePass(const ViewTransform& view, Canvas& canvas, int32_t column, int32_t row, uint32_t background,
                      int32_t m) override;

private:
    ChartPassSource& source_;
};

// A tile the tile pass drew, waiting to be encoded into the cache once the view's image is handed over.
struct DrawnTile {
    uint64_t key = 0;
    // The tile's pixels (rows of 4 × edge bytes); empty when the pass drew nothing.
    std::vector<uint8_t> pixels;
};

// The tiles of the last renders kept as plain pixels, so that the next render of the same level (a pan, the static
// chart made again after the hand-over) composes them without decoding them from the cache or drawing them again.
// A tile is kept only for the cache's generation (RasterCache::Generation) and the tile edge it was made for; at
// most a given number are kept, the least recently used given up first.
class KeptTiles {
public:
    struct Tile {
        uint64_t levelKey = 0;
        uint64_t tileKey = 0;
        // Known to hold nothing but the background: the layer's pixels are not used.
        bool empty = false;
        OffscreenLayer layer{0, 0};
        uint64_t lastUse = 0;
    };

    // Forgets every tile when the cache's generation or the tile edge is not the one the tiles were made for.
    void Begin(uint64_t cacheGeneration, int32_t edge);
    // The kept tile, marked used; null when it is not kept.
    Tile* Find(uint64_t levelKey, uint64_t tileKey);
    // A tile to fill (its layer edge by edge, its pixels undefined, not empty), taking the place of the least
    // recently used one once capacity tiles are kept; null when its layer cannot be made.
    Tile* Make(uint64_t levelKey, uint64_t tileKey, size_t capacity);
    // Forgets one tile (a fill that failed).
    void Forget(const Tile* tile);
    void Clear();
    size_t Count() const { return tiles_.size(); }

private:
    std::vector<std::unique_ptr<Tile>> tiles_;
    uint64_t generation_ = 0;
    int32_t edge_ = 0;
    uint64_t useClock_ = 0;
};

// The tiles the next inputs are likely to need, listed for a view whose finished picture is up and drawn into the
// cache one by one while the render thread has nothing else to do (DrawTileAhead): the tiles of one wheel notch in
// and out (× 1.1 and × 0.9 about any point of the view), the ring of tiles around the view at its own level (the next
// pans), and the view zoomed in and out about its centre (× 2 and × 0.5, the zoom keys), in that order.
struct TilesAhead {
    struct Tile {
        ViewTransform transform;  // a transform of the tile's level
        uint64_t levelKey = 0;
        uint64_t tileKey = 0;
    };
    // The view's transform the list was made for; none while listed is clear.
    ViewTransform listedFor;
    bool listed = false;
    std::vector<Tile> tiles;
    size_t next = 0;
};

// Lists the tiles ahead of the view's transform with tiles of edge m (TilesAhead), from the first.
void ListTilesAhead(TilesAhead& ahead, const ViewTransform& view, int32_t m);

// What the render thread keeps between renders: the scratch tile layer, the two tile lists, the drawn tiles not yet
// stored (their buffers are kept for the next render), the kept tiles, and the tiles ahead.
struct RenderWork {
    OffscreenLayer scratch{0, 0};
    RasterTileList visible;
    std::vector<uint64_t> toDraw;
    std::vector<DrawnTile> drawn;
    size_t drawnCount = 0;
    KeptTiles kept;
    TilesAhead ahead;
};

// Renders one view into its render state's layers with the passes, through the cache: true when the render finished
// (the view is no longer dirty), false when it was aborted or the view stays dirty. False as well when the scratch
// tile or the cache's buffer cannot be made, or the tile size is below 1 or its square exceeds 2^24 pixels. A view
// smaller than 1 × 1, or whose images cannot be made, gives true without drawing.
bool RenderView(ViewRenderState& state, RenderWork& work, RenderPasses& passes, RasterCache& cache);

// Draws the next tile ahead of the view (TilesAhead) into the cache with the passes, passing over those the cache
// holds, once the view's finished picture of its current transform is up, the view is clean and its layers are
// current (and no online map is shown): true when a tile was drawn, false when none is left or the view is not so.
// The list is made anew whenever the view's transform has changed since. A new request stops the tile's pass: the
// tile is not stored and comes again at the next call. The cache is pruned as the per-view render prunes it, for the
// view's own level and visible tiles.
bool DrawTileAhead(ViewRenderState& state, RenderWork& work, RenderPasses& passes, RasterCache& cache);

// The render thread's renderer of the chart engine: RenderView with the passes over the engine's chart set
// (ChartSet::Instance, once the engine has a working folder) and the process-wide raster cache. Without a cache the
// view is only marked clean. The passes' source is made anew after every setting change (the chart set may have
// been reloaded). The render thread's built-in renderer.
class ChartViewRenderer : public ViewRenderer {
public:
    ChartViewRenderer();
    ~ChartViewRenderer() override;
    void ThreadStarted() override;
    void ThreadEnding() override;
    bool RenderView(ViewRenderState& state) override;
    // Draws a tile ahead of the first listed view that has one left (DrawTileAhead).
    bool WorkAhead() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

ChartViewRenderer& TheChartViewRenderer();

}  // namespace Velkor
