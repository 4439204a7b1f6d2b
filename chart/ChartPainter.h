// The chart painters as the portrayal sees them: the raster painter of S-52 symbols, simple and complex lines, area
// colours, area patterns and light sectors (ChartPainter), and the painter of chart texts (ChartTextPainter), with
// the process-wide instances the render thread draws through.
//
// The drawing itself happens on a Velkor::Canvas; the raster implementations live in render/ (RasterChartPainter,
// RasterChartTextPainter). Chart and portrayal code only holds these interfaces, so its tests can put a recording
// painter in their place.
//
// Points are screen pixels (IntPoint). Colours are words with red in the low byte and alpha in the top byte
// (0xFF0000FF is opaque red), as the colour tables hold them. Sizes given in millimetres become pixels as
// millimetres × symbol scale / pixel size.
//
// Threads: the process-wide painters are used by the render thread only; other threads change them only while the
// render thread is paused. A painter built on the stack belongs to the paint that built it.
//
// A painter keeps pointers to the presentation library and the colour table it synchronised with: the process-wide
// painters are freed before the library (FreeChartPainters runs ahead of the library's own freeing in the load's
// hooks), and a painter on a paint's stack lives within that paint, during which the library is not reloaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

class Canvas;
class ColorTable;
class Linestyle;
class PresentationLibrary;
class Stroke;
struct CachedBitmap;

// The pixels a symbol paints around its pivot: left, top, right, bottom, right and bottom exclusive. All zero means
// that nothing was painted.
struct PixelExtent {
    int16_t x1 = 0;
    int16_t y1 = 0;
    int16_t x2 = 0;
    int16_t y2 = 0;

    bool Empty() const { return x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0; }
    friend bool operator==(const PixelExtent&, const PixelExtent&) = default;
};

// The screen geometry of an area: ringCount rings of ringCounts[i] points each, pointCount points in all.
struct AreaGeometry {
    int32_t ringCount = 0;
    const IntPoint* points = nullptr;
    int32_t pointCount = 0;
    const int32_t* ringCounts = nullptr;
};

// An area colour: a colour-token index of the presentation library and the alpha to draw it with.
struct AreaColour {
    uint16_t colourIndex = 0;
    uint8_t alpha = 255;
};

// A light sector as the lights procedure builds it: the bearings of the sector limits in degrees (the bearings from
// seaward towards the light), the arc radius in millimetres and the sector's colour-token index.
struct LightSector {
    float startBearing = 0.0f;
    float endBearing = 0.0f;
    int32_t radiusMm = 0;
    uint16_t colourIndex = 0;
};

// --- Compiled complex line styles ---------------------------------------------------------------------------------

// One element of a compiled line style, placed by its start and end distance (pixels) within the period.
class LineStyleElement {
public:
    static constexpr int32_t kLine = 1;
    static constexpr int32_t kSymbolGroup = 2;

    explicit LineStyleElement(int32_t elementKind) : kind(elementKind) {}
    virtual ~LineStyleElement() = default;

    int32_t kind;
    int32_t start = 0;
    int32_t end = 0;
};

// A straight pen line of the style, drawn along the path at a sideways offset (pixels, positive to the left of the
// direction of travel; 0 on the path).
class LineStyleLine : public LineStyleElement {
public:
    LineStyleLine() : LineStyleElement(kLine) {}

    uint32_t colour = 0;
    float width = 1.0f;
    uint8_t cap = 0;   // 1 flat, 2 square, other round
    uint8_t join = 0;  // 1 miter, 2 bevel, other round
    int32_t offset = 0;
};

// Strokes of the style that overlap along the line, drawn together as one bitmap turned to the path's direction.
class LineStyleSymbolGroup : public LineStyleElement {
public:
    LineStyleSymbolGroup() : LineStyleElement(kSymbolGroup) {}

    std::vector<const Stroke*> strokes;  // the style's own strokes, not owned
    uint32_t fallbackColour = 0;         // the thin line drawn instead where the path bends within the group
    bool covered = false;                // a line element spans the whole group
};

// A line style prepared for repeating along lines at the painter's scale and pixel size.
class CompiledLineStyle {
public:
    void Clear()
    {
        halfHeight = 0;
        start = 0;
        period = 0;
        pivotOffset = 0;
        source = nullptr;
        lines.clear();
        groups.clear();
    }

    // The largest distance of any element from the line, in pixels: how far the style reaches beside the path.
    int32_t halfHeight = 0;
    int32_t start = 0;
    // The repetition length in pixels; 0 or less draws nothing.
    int32_t period = 0;
    // Where the style's pivot lies within the period (pixels): more than 0 when strokes reached before the pivot
    // and every element was moved on to start at 0 or later.
    int32_t pivotOffset = 0;
    const Linestyle* source = nullptr;
    // Each sorted by start, then end.
    std::vector<std::unique_ptr<LineStyleLine>> lines;
    std::vector<std::unique_ptr<LineStyleSymbolGroup>> groups;
};

// --- The chart painter --------------------------------------------------------------------------------------------

// Calling order: construct (or take the process-wide painter), SyncPresentationLibrary (drawing is possible only
// when it returns true), AttachCanvas, then drawing operations. Every operation is silent: without a canvas, library
// or colour table, or for an index the library lacks, it draws nothing.
//
// The state that callers read (library, colour table, symbol scale, pixel size, pen lengths, pattern origin) lives
// here; the operations that need a canvas are the implementation's.
class ChartPainter {
public:
    // Every simple, dashed and complex polyline is clipped to this pixel range before it reaches the canvas.
    static constexpr int32_t kClipLeft = -32768;
    static constexpr int32_t kClipTop = -32768;
    static constexpr int32_t kClipRight = 32767;
    static constexpr int32_t kClipBottom = 32767;

    ChartPainter();
    virtual ~ChartPainter() = default;
    ChartPainter(const ChartPainter&) = delete;
    ChartPainter& operator=(const ChartPainter&) = delete;

    // --- Library, palette and sizes ---
    // Follows the process-wide presentation library, pixel size, symbol scale and palette key; true when a colour
    // table is in use.
    virtual bool SyncPresentationLibrary();
    // The same with a library of the caller's (tools and tests); a null library gives false.
    virtual bool SyncPresentationLibrary(const PresentationLibrary* library, float pixelSize, float symbolScale,
                                         uint8_t paletteKey);
    // Uses the palette of that key (falling back to key 0); 255 selects none. A change clears the caches.
    virtual void SelectPalette(uint8_t key);
    // Ignored when within 1e-6 of the current size or of 0; otherwise recomputes the pen lengths and clears the
    // caches.
    virtual void SetPixelSize(float pixelSize);
    // Adopts a symbol scale that differs by more than 1e-6, recomputing the pen lengths and clearing the caches.
    virtual void SetSymbolScale(float symbolScale);
    // Dash 3.6 mm, gap 1.8 mm, dot 0.6 mm, dot gap 1.2 mm in whole pixels (rounded up); 6, 3, 1, 2 when the scale
    // makes them vanish.
    void UpdatePenWidths();
    // Binds the painter to the canvas (null is ignored); the canvas's caps become flat and its joins round.
    virtual void AttachCanvas(Canvas* canvas) = 0;
    // Forgets the canvas without touching it.
    virtual void DetachCanvas() = 0;
    // Drops every cached bitmap, compiled line style and the complex-line state.
    virtual void ClearCaches() = 0;
    // Unbinds the canvas and frees the caches; runs before the painter is destroyed.
    virtual void Reset() = 0;

    // --- Symbols (rotation in whole degrees, counter-clockwise on the screen) ---
    // The symbol's painted extent; with cache the rendered bitmap is kept. False when it paints nothing.
    virtual bool SymbolExtent(uint16_t index, uint16_t rotation, PixelExtent& out, bool cache) = 0;
    // Draws the symbol with its pivot at (x, y); the cache entry drawn, or null.
    virtual const CachedBitmap* DrawSymbol(uint16_t index, int32_t x, int32_t y, uint16_t rotation) = 0;
    // Draws the symbol turned clockwise by the bearing in degrees.
    virtual void DrawSymbolAtBearing(int32_t x, int32_t y, uint16_t index, double bearing) = 0;
    // Blits a cache entry with its pivot at (x, y).
    virtual void DrawSymbolBitmap(int32_t x, int32_t y, const CachedBitmap* entry) = 0;

    // --- Simple lines ---
    // With the canvas's current pen.
    virtual void StrokePath(const IntPoint* points, int32_t count) = 0;
    virtual void DrawClippedPolyline(const IntPoint* points, int32_t count) = 0;
    virtual void DrawDashedPolyline(const IntPoint* points, int32_t count, int32_t dashLength, int32_t gapLength) = 0;
    // Line kind 0 solid, 1 dashed, other dotted; width in pixels.
    virtual void DrawStyledPolyline(const IntPoint* points, int32_t count, uint8_t kind, float width,
                                    uint32_t colour) = 0;
    virtual void DrawStyledPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount,
                                         uint8_t kind, float width, uint32_t colour) = 0;
    // Cap 1 flat, 2 square, other round; join 1 miter, 2 bevel, other round.
    virtual void DrawPolyline(const IntPoint* points, int32_t count, float width, uint32_t colour, uint8_t cap,
                              uint8_t join) = 0;
    virtual void DrawPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount, float width,
                                   uint32_t colour, uint8_t cap, uint8_t join) = 0;

    // --- Fills: filled and outlined 2 pixels wide in their own colour, which closes hairline gaps ---
    virtual void FillPolygon(const IntPoint* points, int32_t count, uint32_t colour) = 0;
    virtual void FillPolygonParts(const IntPoint* points, const int32_t* ringCounts, int32_t ringCount,
                                  uint32_t colour) = 0;
    virtual void FillArea(const AreaGeometry& area, const AreaColour& instruction) = 0;

    // --- Light sectors (view rotation in degrees) ---
    virtual void DrawLightSectorLeg(double viewRotation, int32_t x, int32_t y, const LightSector& sector) = 0;
    virtual void DrawLightSectorArc(double viewRotation, int32_t x, int32_t y, const LightSector& sector) = 0;

    // --- Complex lines and area patterns ---
    // The compiled line style, built on first use; null when the library has no such line style.
    virtual const CompiledLineStyle* LineStyle(uint16_t index) = 0;
    virtual void DrawComplexPolyline(const IntPoint* points, int32_t count, uint16_t index) = 0;
    // Each part starts the line style anew.
    virtual void DrawComplexPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount,
                                          uint16_t index) = 0;
    // The walk along one polyline with the period (pixels) of the line style that DrawComplexPolyline (or a caller
    // walking a style itself) put in the painter's complex-line state.
    virtual void DrawComplexLine(const IntPoint* points, int32_t count, int32_t period) = 0;
    virtual void FillPatternRing(const IntPoint* points, int32_t count, uint16_t index) = 0;
    virtual void FillPatternParts(const IntPoint* points, const int32_t* ringCounts, int32_t ringCount,
                                  uint16_t index) = 0;
    // The pattern's cached bitmap, or null.
    virtual const CachedBitmap* PatternTile(uint16_t index) = 0;
    // Makes the canvas's fill source a tile image of the pattern spaced for an area of that box; false (nothing
    // changed) when the pattern paints nothing.
    virtual bool PreparePatternBrush(uint16_t index, const IntRect& box) = 0;

    // --- State callers read ---
    const PresentationLibrary* Library() const { return library_; }
    // The colour table in use; null when there is none, and then nothing that needs a colour is drawn.
    const ColorTable* CurrentColorTable() const { return colorTable_; }
    float SymbolScale() const { return symbolScale_; }
    float PixelSize() const { return pixelSize_; }
    int32_t DashLength() const { return dashLength_; }
    int32_t DashGap() const { return dashGap_; }
    int32_t DotLength() const { return dotLength_; }
    int32_t DotGap() const { return dotGap_; }
    // The colour of a colour-token index in the table in use: its red, green and blue (0 when the index lies outside
    // the table) with the alpha given.
    uint32_t ColourAt(int32_t index, uint8_t alpha) const;
    // The table's full colour of a token name; 0 (transparent) when the token or the table is missing.
    uint32_t TokenColour(std::string_view token) const;
    // The table's full colour of a colour-token index; 0 outside the table or without one.
    uint32_t TableColour(int32_t index) const;
    // The pen width in pixels of an S-52 line width: units of 0.25 mm at the symbol scale, at least half a pixel.
    float LinePenWidth(uint8_t units) const;

    // Where the tile being drawn lies in a global pixel grid, so that area patterns line up across tiles; (0, 0)
    // outside the tile pass.
    void SetPatternOrigin(int64_t x, int64_t y)
    {
        patternOriginX_ = x;
        patternOriginY_ = y;
    }
    int64_t PatternOriginX() const { return patternOriginX_; }
    int64_t PatternOriginY() const { return patternOriginY_; }

protected:
    // Adopts the library; the table of the previous key is looked up in it.
    void AdoptLibrary(const PresentationLibrary* library);

    const PresentationLibrary* library_ = nullptr;
    const ColorTable* colorTable_ = nullptr;
    float symbolScale_ = 1.0f;
    float pixelSize_ = 0.2f;
    int32_t dashLength_ = 0;
    int32_t dashGap_ = 0;
    int32_t dotLength_ = 0;
    int32_t dotGap_ = 0;
    int64_t patternOriginX_ = 0;
    int64_t patternOriginY_ = 0;
};

// --- The chart text painter ---------------------------------------------------------------------------------------

// A text box in pixels.
struct TextBox {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    friend bool operator==(const TextBox&, const TextBox&) = default;
};

// Places a box of width w and height h at (x, y) by the S-52 justification and offsets: horizontal 1 centre, 2 right,
// other left; vertical 1 bottom, 2 centre, other top; offsets in character units (x: half the height, y: the height).
TextBox AlignTextBox(float x, float y, float width, float height, int horizontal, int vertical, int8_t xOffset,
                     int8_t yOffset);

// Texts sized in points (0.351 mm each) on the bound canvas. Callers bind the canvas, set font and colours, draw,
// and detach at the end of their pass.
class ChartTextPainter {
public:
    ChartTextPainter() = default;
    virtual ~ChartTextPainter() = default;
    ChartTextPainter(const ChartTextPainter&) = delete;
    ChartTextPainter& operator=(const ChartTextPainter&) = delete;

    // Ignored when within 1e-6 of the current size or of 0; otherwise adopted and the font re-applied.
    virtual void SetPixelSize(float pixelSize) = 0;
    // An empty family is the canvas's default. Nothing happens when nothing differs.
    virtual void SetFont(std::wstring_view family, float sizePoints, bool bold, bool italic) = 0;
    // Stores the canvas and applies the current font to it.
    virtual void AttachCanvas(Canvas* canvas) = 0;
    void DetachCanvas() { canvas_ = nullptr; }
    // One line of text placed by the justification and offsets; nothing without a canvas or for an empty text.
    virtual void DrawLabel(float x, float y, std::wstring_view text, int horizontal, int vertical, int8_t xOffset,
                           int8_t yOffset) = 0;
    // The text wrapped to the width (pixels) and placed likewise.
    virtual void DrawWrappedLabel(float x, float y, float width, std::wstring_view text, int horizontal, int vertical,
                                  int8_t xOffset, int8_t yOffset) = 0;
    // The box DrawWrappedLabel fills; all zero without a canvas or for an empty text.
    virtual TextBox MeasureWrappedLabel(float x, float y, float width, std::wstring_view text, int horizontal,
                                        int vertical, int8_t xOffset, int8_t yOffset) = 0;
    // The box DrawLabel fills (the canvas's measure of the text placed by AlignTextBox); all zero without a canvas,
    // for an empty text, and in painters that do not measure.
    virtual TextBox MeasureLabel(float x, float y, std::wstring_view text, int horizontal, int vertical, int8_t xOffset,
                                 int8_t yOffset);

    // A new painter of this kind with this one's pixel size, font and text colours, attached to no canvas: for the
    // same texts drawn on another canvas at the same time, on another thread (a band of the same image). Null for a
    // painter that cannot be copied (the default).
    virtual std::unique_ptr<ChartTextPainter> NewCopy() const { return nullptr; }

    Canvas* CurrentCanvas() const { return canvas_; }
    const std::wstring& FontFamily() const { return family_; }
    float FontSizePoints() const { return sizePoints_; }
    bool Bold() const { return bold_; }
    bool Italic() const { return italic_; }
    float PixelSize() const { return pixelSize_; }
    // The font size on the canvas: points × 0.351 / pixel size.
    float FontSizePixels() const { return sizePoints_ * 0.351f / pixelSize_; }

    // Set by the callers before each text.
    uint32_t textColour = 0xFF000000;
    bool halo = false;
    uint32_t haloColour = 0;

protected:
    Canvas* canvas_ = nullptr;
    std::wstring family_;
    float sizePoints_ = 12.0f;
    bool bold_ = false;
    bool italic_ = false;
    float pixelSize_ = 0.2f;
};

// --- What the painters take of the portrayal settings -------------------------------------------------------------

struct PainterSettings {
    float symbolScale = 1.0f;
    uint8_t paletteKey = 0;
};

// The symbol scale and palette key that SyncPresentationLibrary follows: those of the portrayal settings
// (chart/PortrayalSettings.h). The program changes them through the setting changes, which also hand them to the
// painters; storing them directly is for tools and tests that set painters up without the engine.
PainterSettings CurrentPainterSettings();
void StorePainterSettings(const PainterSettings& settings);

// --- The process-wide painters ------------------------------------------------------------------------------------

// Null until the presentation library's load has created them and after FreeChartPainters.
ChartPainter* TheChartPainter();
ChartTextPainter* TheChartTextPainter();
// Installs both (replacing, and freeing, any installed before).
void InstallChartPainters(std::unique_ptr<ChartPainter> painter, std::unique_ptr<ChartTextPainter> textPainter);
// Resets and frees the painter, then frees the text painter.
void FreeChartPainters();

}  // namespace Velkor
