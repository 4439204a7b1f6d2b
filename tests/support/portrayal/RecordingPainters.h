// Chart painters for the portrayal tests: every call is written as one line of text to a log that the chart painter
// and the text painter share, so that a test can compare what a pass drew, in order, with a golden list. Nothing
// is rasterised.
//
// The measurements the portrayal reads are deterministic: a symbol's extent is its drawing's bounding box in the
// presentation library (pivot-relative, 0.01 mm units × symbol scale / pixel size, rotated and rounded outwards),
// unless the test set one; a line style's reach is the same box's largest distance from the line; a text is 0.6 of
// the font's pixel size wide per UTF-16 unit and one font pixel size high per line, wrapped at spaces.
//
//   auto log = InstallRecordingPainters(*library);   // the process-wide painters, synchronised with the library
//   ... run the pass ...
//   EXPECT_EQ(log->Lines(), expected);
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/ChartPainter.h"

namespace Velkor::TestSupport {

class PainterCallLog {
public:
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }
    // The lines joined, each ended by a newline.
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

class RecordingChartPainter : public ChartPainter {
public:
    explicit RecordingChartPainter(std::shared_ptr<PainterCallLog> log = std::make_shared<PainterCallLog>());

    PainterCallLog& Log() { return *log_; }
    const std::shared_ptr<PainterCallLog>& SharedLog() const { return log_; }

    // Replaces the extent derived from the library for a symbol (any rotation).
    void SetSymbolExtent(uint16_t index, const PixelExtent& extent) { extents_[index] = extent; }
    Canvas* BoundCanvas() const { return canvas_; }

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

private:
    // The symbol's name, or its index in brackets when the library has none at it.
    std::string SymbolName(uint16_t index) const;
    std::string LineStyleName(uint16_t index) const;
    std::string PatternName(uint16_t index) const;

    std::shared_ptr<PainterCallLog> log_;
    Canvas* canvas_ = nullptr;
    std::map<uint16_t, PixelExtent> extents_;
    std::map<uint16_t, std::unique_ptr<CompiledLineStyle>> lineStyles_;
};

class RecordingChartTextPainter : public ChartTextPainter {
public:
    explicit RecordingChartTextPainter(std::shared_ptr<PainterCallLog> log = std::make_shared<PainterCallLog>());

    PainterCallLog& Log() { return *log_; }

    void SetPixelSize(float pixelSize) override;
    void SetFont(std::wstring_view family, float sizePoints, bool bold, bool italic) override;
    void AttachCanvas(Canvas* canvas) override;
    void DrawLabel(float x, float y, std::wstring_view text, int horizontal, int vertical, int8_t xOffset,
                   int8_t yOffset) override;
    void DrawWrappedLabel(float x, float y, float width, std::wstring_view text, int horizontal, int vertical,
                          int8_t xOffset, int8_t yOffset) override;
    TextBox MeasureWrappedLabel(float x, float y, float width, std::wstring_view text, int horizontal, int vertical,
                                int8_t xOffset, int8_t yOffset) override;
    TextBox MeasureLabel(float x, float y, std::wstring_view text, int horizontal, int vertical, int8_t xOffset,
                         int8_t yOffset) override;

    // The fixed metrics: the lines of a text wrapped at the width (0 or less: no wrapping).
    std::vector<std::wstring> WrapLines(std::wstring_view text, float width) const;
    float LineWidth(std::wstring_view line) const;

private:
    std::string Colours() const;

    std::shared_ptr<PainterCallLog> log_;
};

// Makes both painters on one log, synchronises the chart painter with the library (pixel size, symbol scale and
// palette as given), installs them as the process-wide painters and returns the log. Null (nothing installed) when
// the painter cannot take a colour table.
std::shared_ptr<PainterCallLog> InstallRecordingPainters(const PresentationLibrary& library, float pixelSize = 0.25f,
                                                         float symbolScale = 1.0f, uint8_t paletteKey = 0);

// A text in UTF-8 for the log.
std::string LogText(std::wstring_view text);

}  // namespace Velkor::TestSupport
