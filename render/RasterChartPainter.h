// The raster chart painter: S-52 symbols rasterised once per index and rotation and blitted from a cache, simple,
// dashed and styled polylines clipped to the signed 16-bit pixel range, colour fills with their 2-pixel outline,
// light sectors, complex line styles repeated along polylines and area patterns as tiled image brushes, all drawn on
// the bound Velkor::Canvas.
//
// Used by one thread at a time (the render thread for the process-wide painter; a UI paint for a painter on its
// stack). It takes no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "chart/ChartPainter.h"
#include "render/BitmapLruCache.h"
#include "render/Image.h"
#include "render/SymbolRasteriser.h"

namespace Velkor {

class Canvas;
class Linestyle;
class SkPath;
class Symbol;

// The image fill the painter last gave its canvas for an area pattern.
struct PatternBrushMemo {
    int32_t index = -1;  // -1: none
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    PixelsRef pixels;  // the tile image given to the canvas
};

// The walk of a complex line: the chunk of the path that covers the current period.
class ComplexLineState {
public:
    ComplexLineState();

    // Where a distance within the period lies on the chunk: found (false beyond the chunk's last point), the piece
    // index, whether it lies inside a piece rather than on a chunk point, and the point (whole pixels).
    struct Position {
        bool found = false;
        int32_t piece = 0;
        bool interior = false;
        IntPoint point;
    };

    // Writes the point at index count (the caller advances count) with the length of the piece that ends there.
    void AddPoint(const IntPoint& point, double pieceLength);
    Position PointAtDistance(double distance) const;

    int16_t index = -1;
    const CompiledLineStyle* style = nullptr;
    double startPhase = 0.0;
    int32_t count = 0;
    std::vector<IntPoint> points;
    std::vector<double> pieceLengths;  // piece i joins point i and point i + 1
    IntPoint firstSegmentStart;
    double firstSegmentLength = 0.0;
    IntPoint lastSegmentEnd;
    double lastSegmentLength = 0.0;

private:
    // The unit direction along piece k, taken from the path's own vertices where the chunk's points are rounded.
    void PieceDirection(int32_t k, double& ux, double& uy) const;
};

// How often the painter measured and rendered symbols and made pattern images: for tests and benchmarks.
struct PainterStats {
    uint64_t measures = 0;
    uint64_t renders = 0;
    uint64_t patternImages = 0;
};

class RasterChartPainter : public ChartPainter {
public:
    static constexpr size_t kSymbolCacheLimit = 1000;
    static constexpr size_t kSymbolExtentLimit = 2000;
    static constexpr size_t kLineStyleCacheLimit = 500;
    static constexpr size_t kLineStyleExtentLimit = 1000;
    static constexpr size_t kPatternCacheLimit = 50;
    static constexpr size_t kPatternExtentLimit = 50;
    // Scratch, symbol and pattern images larger than this on a side, or in pixels, are not made.
    static constexpr int32_t kMaxImageSide = 8192;
    static constexpr int64_t kMaxImagePixels = int64_t{1} << 25;

    RasterChartPainter() = default;
    ~RasterChartPainter() override;

    void AttachCanvas(Canvas* canvas) override;
    void DetachCanvas() override;
    void ClearCaches() override;
    void Reset() override;

    bool SymbolExtent(uint16_t index, uint16_t rotation, PixelExtent& out, bool cache) override;
    const CachedBitmap* DrawSymbol(uint16_t index, int32_t x, int32_t y, uint16_t rotation) override;
    void DrawSymbolAtBearing(int32_t x, int32_t y, uint16_t index, double bearing) override;
    void DrawSymbolBitmap(int32_t x, int32_t y, const CachedBitmap* entry) override;

    void StrokePath(const IntPoint* points, int32_t count) override;
    void DrawClippedPolyline(const IntPoint* points, int32_t count) override;
    void DrawDashedPolyline(const IntPoint* points, int32_t count, int32_t dashLength, int32_t gapLength) override;
    void DrawStyledPolyline(const IntPoint* points, int32_t count, uint8_t kind, float width, uint32_t colour) override;
    void DrawStyledPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount, uint8_t kind,
                                 float width, uint32_t colour) override;
    void DrawPolyline(const IntPoint* points, int32_t count, float width, uint32_t colour, uint8_t cap,
                      uint8_t join) override;
    void DrawPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount, float width,
                           uint32_t colour, uint8_t cap, uint8_t join) override;

    void FillPolygon(const IntPoint* points, int32_t count, uint32_t colour) override;
    void FillPolygonParts(const IntPoint* points, const int32_t* ringCounts, int32_t ringCount,
                          uint32_t colour) override;
    void FillArea(const AreaGeometry& area, const AreaColour& instruction) override;

    void DrawLightSectorLeg(double viewRotation, int32_t x, int32_t y, const LightSector& sector) override;
    void DrawLightSectorArc(double viewRotation, int32_t x, int32_t y, const LightSector& sector) override;

    const CompiledLineStyle* LineStyle(uint16_t index) override;
    void DrawComplexPolyline(const IntPoint* points, int32_t count, uint16_t index) override;
    void DrawComplexPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount,
                                  uint16_t index) override;
    void DrawComplexLine(const IntPoint* points, int32_t count, int32_t period) override;
    void FillPatternRing(const IntPoint* points, int32_t count, uint16_t index) override;
    void FillPatternParts(const IntPoint* points, const int32_t* ringCounts, int32_t ringCount,
                          uint16_t index) override;
    const CachedBitmap* PatternTile(uint16_t index) override;
    bool PreparePatternBrush(uint16_t index, const IntRect& box) override;

    // --- Rasterising (library, colour table, scale and pixel size of the painter) ---
    // The pixels the strokes really paint around the pivot, placed at the origin; all zero when nothing is painted
    // or no library, colour table or scratch image is available. root is the drawing the strokes belong to.
    PixelExtent MeasureSymbol(int16_t pivotX, int16_t pivotY, float originX, float originY, StrokeList strokes,
                              float sine, float cosine, const Symbol* root = nullptr);
    // A new bitmap of the extent's size with the pivot at (-x1, -y1); an image without pixels when none can be made.
    Image RenderSymbol(int16_t pivotX, int16_t pivotY, StrokeList strokes, const PixelExtent& extent, float sine,
                       float cosine, const Symbol* root = nullptr);
    Image RenderSymbol(const Symbol& symbol, const PixelExtent& extent, float sine, float cosine);
    // MeasureSymbol at origin (0, 0), then RenderSymbol; no pixels when nothing was painted.
    Image MeasureAndRenderSymbol(PixelExtent& out, int16_t pivotX, int16_t pivotY, StrokeList strokes, float sine,
                                 float cosine, const Symbol* root = nullptr);
    Image MeasureAndRenderSymbol(PixelExtent& out, const Symbol& symbol, float sine, float cosine);

    // --- Internals that callers and tests reach ---
    Canvas* CurrentCanvas() const { return canvas_; }
    bool CanvasBound() const { return canvasBound_; }
    // The caches, made on first use; the const forms answer null before that.
    BitmapLruCache& SymbolCache();
    BitmapLruCache& LineStyleCache();
    BitmapLruCache& PatternCache();
    const BitmapLruCache* ExistingSymbolCache() const { return symbolCache_.get(); }
    const BitmapLruCache* ExistingLineStyleCache() const { return lineStyleCache_.get(); }
    const BitmapLruCache* ExistingPatternCache() const { return patternCache_.get(); }
    // The complex-line state, made on first use: callers that walk a line style themselves set its index and style
    // and call DrawComplexLine with the style's period.
    ComplexLineState& ComplexLine();
    const PatternBrushMemo* BrushMemo() const { return brushMemo_.get(); }
    const PainterStats& Stats() const { return stats_; }

    // The cache key of a symbol at a rotation, and of a line style's symbol group at a rotation.
    static uint64_t SymbolKey(uint16_t index, uint16_t rotation) { return (uint64_t{rotation} << 16) | index; }
    static uint64_t GroupKey(uint16_t index, uint32_t group, uint16_t rotation)
    {
        return uint64_t{index} | (uint64_t{group & 0xFFFFu} << 16) | (uint64_t{rotation} << 32);
    }

private:
    const Symbol* SymbolAt(uint16_t index) const;
    // Adds the rings (ringCounts[r] points each, rings of no points passed over) to the canvas's path, each closed.
    void TraceRings(const IntPoint* points, const int32_t* ringCounts, int32_t ringCount);
    // Fills the canvas's path and strokes its gap-closing outline (2 pixels, in the fill colour set already).
    void FillAndCloseGaps();
    void BuildLineStyle(CompiledLineStyle& compiled, const Linestyle& style);
    // The sideways offset of a pen-only straight path drawn level with its first point, or false.
    bool AsOffsetLine(const SkPath& path, int16_t pivotX, int16_t pivotY, int32_t& offset) const;
    uint32_t FallbackColour(const Linestyle& style) const;
    void DrawComplexLineChunk();
    void DrawLineStyleGroup(const CompiledLineStyle& style, uint16_t index, uint32_t group, int32_t x, int32_t y,
                            uint16_t rotation);
    // Strokes chunk points from first to last, with the given points standing in for the ends.
    void StrokeChunkSpan(int32_t first, int32_t last, const ComplexLineState::Position& from,
                         const ComplexLineState::Position& to);
    void StrokeRun();
    bool MakeScratchImage(Image& image, int64_t width, int64_t height) const;

    bool canvasBound_ = false;
    Canvas* canvas_ = nullptr;
    std::map<uint16_t, std::unique_ptr<CompiledLineStyle>> lineStyles_;
    std::unique_ptr<ComplexLineState> complexLine_;
    std::unique_ptr<PatternBrushMemo> brushMemo_;
    std::unique_ptr<BitmapLruCache> symbolCache_;
    std::unique_ptr<BitmapLruCache> lineStyleCache_;
    std::unique_ptr<BitmapLruCache> patternCache_;
    std::vector<IntPoint> run_;  // the polyline run being collected
    PainterStats stats_;
};

}  // namespace Velkor
