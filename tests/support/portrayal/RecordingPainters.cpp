#include "tests/support/portrayal/RecordingPainters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "chart/PresentationLibrary.h"
#include "chart/Symbols.h"

namespace Velkor::TestSupport {

namespace {

std::string Format(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

std::string Number(double value)
{
    return Format("%g", value);
}

std::string Hex(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%08x", value);
    return buffer;
}

std::string PointList(const IntPoint* points, int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count && points != nullptr; ++i) {
        text += (i == 0 ? "" : " ") + std::to_string(points[i].x) + "," + std::to_string(points[i].y);
    }
    return text;
}

// The parts of a point array, each in brackets.
std::string PartList(const IntPoint* points, const int32_t* counts, int32_t partCount)
{
    std::string text;
    int32_t start = 0;
    for (int32_t part = 0; part < partCount && counts != nullptr; ++part) {
        text += (part == 0 ? "[" : " [") + PointList(points + start, counts[part]) + "]";
        start += std::max(counts[part], 0);
    }
    return text;
}

int16_t ClampToInt16(double value)
{
    return static_cast<int16_t>(std::clamp(value, static_cast<double>(std::numeric_limits<int16_t>::min()),
                                           static_cast<double>(std::numeric_limits<int16_t>::max())));
}

std::string DrawingName(const Symbols& set, uint16_t index)
{
    const Symbol* drawing = set.At(index);
    return drawing != nullptr ? drawing->name : "[" + std::to_string(index) + "]";
}

}  // namespace

std::string PainterCallLog::Text() const
{
    std::string text;
    for (const std::string& line : lines_) {
        text += line + "\n";
    }
    return text;
}

std::string LogText(std::wstring_view text)
{
    std::string out;
    for (wchar_t c : text) {
        const auto code = static_cast<uint32_t>(c);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// --- RecordingChartPainter ----------------------------------------------------------------------------------------

RecordingChartPainter::RecordingChartPainter(std::shared_ptr<PainterCallLog> log) : log_(std::move(log)) {}

std::string RecordingChartPainter::SymbolName(uint16_t index) const
{
    return library_ != nullptr ? DrawingName(library_->symbols, index) : "[" + std::to_string(index) + "]";
}

std::string RecordingChartPainter::LineStyleName(uint16_t index) const
{
    return library_ != nullptr ? DrawingName(library_->linestyles, index) : "[" + std::to_string(index) + "]";
}

std::string RecordingChartPainter::PatternName(uint16_t index) const
{
    return library_ != nullptr ? DrawingName(library_->patterns, index) : "[" + std::to_string(index) + "]";
}

void RecordingChartPainter::AttachCanvas(Canvas* canvas)
{
    if (canvas != nullptr) {
        canvas_ = canvas;
        log_->Add("AttachCanvas");
    }
}

void RecordingChartPainter::DetachCanvas()
{
    canvas_ = nullptr;
    log_->Add("DetachCanvas");
}

void RecordingChartPainter::ClearCaches()
{
    lineStyles_.clear();
}

void RecordingChartPainter::Reset()
{
    canvas_ = nullptr;
    lineStyles_.clear();
    log_->Add("Reset");
}

bool RecordingChartPainter::SymbolExtent(uint16_t index, uint16_t rotation, PixelExtent& out, bool cache)
{
    out = {};
    if (auto set = extents_.find(index); set != extents_.end()) {
        out = set->second;
        return !out.Empty();
    }
    const Symbol* symbol = library_ != nullptr ? library_->symbols.At(index) : nullptr;
    if (symbol == nullptr) {
        return false;
    }
    const SymbolBox box = symbol->BoundingBox(library_);
    const double factor = static_cast<double>(symbolScale_) * 0.01 / static_cast<double>(pixelSize_);
    const double x1 = (box.x1 - symbol->pivotX) * factor;
    const double y1 = (box.y1 - symbol->pivotY) * factor;
    const double x2 = (box.x2 - symbol->pivotX) * factor;
    const double y2 = (box.y2 - symbol->pivotY) * factor;
    // Counter-clockwise on the screen (y down).
    const double angle = rotation * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    double left = std::numeric_limits<double>::max();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const auto& [x, y] : {std::pair{x1, y1}, std::pair{x2, y1}, std::pair{x2, y2}, std::pair{x1, y2}}) {
        const double rx = x * c + y * s;
        const double ry = -x * s + y * c;
        left = std::min(left, rx);
        top = std::min(top, ry);
        right = std::max(right, rx);
        bottom = std::max(bottom, ry);
    }
    constexpr double kRounding = 1e-9;
    out.x1 = ClampToInt16(std::floor(left + kRounding));
    out.y1 = ClampToInt16(std::floor(top + kRounding));
    out.x2 = ClampToInt16(std::ceil(right - kRounding));
    out.y2 = ClampToInt16(std::ceil(bottom - kRounding));
    return !out.Empty();
}

const CachedBitmap* RecordingChartPainter::DrawSymbol(uint16_t index, int32_t x, int32_t y, uint16_t rotation)
{
    log_->Add("DrawSymbol " + SymbolName(index) + " at " + std::to_string(x) + "," + std::to_string(y) + " rotation " +
              std::to_string(rotation));
    return nullptr;
}

void RecordingChartPainter::DrawSymbolAtBearing(int32_t x, int32_t y, uint16_t index, double bearing)
{
    log_->Add("DrawSymbolAtBearing " + SymbolName(index) + " at " + std::to_string(x) + "," + std::to_string(y) +
              " bearing " + Number(bearing));
}

void RecordingChartPainter::DrawSymbolBitmap(int32_t x, int32_t y, const CachedBitmap* entry)
{
    log_->Add("DrawSymbolBitmap at " + std::to_string(x) + "," + std::to_string(y));
}

void RecordingChartPainter::StrokePath(const IntPoint* points, int32_t count)
{
    log_->Add("StrokePath " + PointList(points, count));
}

void RecordingChartPainter::DrawClippedPolyline(const IntPoint* points, int32_t count)
{
    log_->Add("DrawClippedPolyline " + PointList(points, count));
}

void RecordingChartPainter::DrawDashedPolyline(const IntPoint* points, int32_t count, int32_t dashLength,
                                               int32_t gapLength)
{
    log_->Add("DrawDashedPolyline dash " + std::to_string(dashLength) + " gap " + std::to_string(gapLength) + " " +
              PointList(points, count));
}

void RecordingChartPainter::DrawStyledPolyline(const IntPoint* points, int32_t count, uint8_t kind, float width,
                                               uint32_t colour)
{
    log_->Add("DrawStyledPolyline kind " + std::to_string(kind) + " width " + Number(width) + " colour " + Hex(colour) +
              " " + PointList(points, count));
}

void RecordingChartPainter::DrawStyledPolylineParts(const IntPoint* points, const int32_t* partCounts,
                                                    int32_t partCount, uint8_t kind, float width, uint32_t colour)
{
    log_->Add("DrawStyledPolylineParts kind " + std::to_string(kind) + " width " + Number(width) + " colour " +
              Hex(colour) + " " + PartList(points, partCounts, partCount));
}

void RecordingChartPainter::DrawPolyline(const IntPoint* points, int32_t count, float width, uint32_t colour,
                                         uint8_t cap, uint8_t join)
{
    log_->Add("DrawPolyline width " + Number(width) + " colour " + Hex(colour) + " cap " + std::to_string(cap) +
              " join " + std::to_string(join) + " " + PointList(points, count));
}

void RecordingChartPainter::DrawPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount,
                                              float width, uint32_t colour, uint8_t cap, uint8_t join)
{
    log_->Add("DrawPolylineParts width " + Number(width) + " colour " + Hex(colour) + " cap " + std::to_string(cap) +
              " join " + std::to_string(join) + " " + PartList(points, partCounts, partCount));
}

void RecordingChartPainter::FillPolygon(const IntPoint* points, int32_t count, uint32_t colour)
{
    log_->Add("FillPolygon colour " + Hex(colour) + " " + PointList(points, count));
}

void RecordingChartPainter::FillPolygonParts(const IntPoint* points, const int32_t* ringCounts, int32_t ringCount,
                                             uint32_t colour)
{
    log_->Add("FillPolygonParts colour " + Hex(colour) + " " + PartList(points, ringCounts, ringCount));
}

void RecordingChartPainter::FillArea(const AreaGeometry& area, const AreaColour& instruction)
{
    std::string geometry = area.ringCount >= 2 ? PartList(area.points, area.ringCounts, area.ringCount)
                                               : PointList(area.points, area.pointCount);
    log_->Add("FillArea colour " + Hex(ColourAt(instruction.colourIndex, instruction.alpha)) + " " + geometry);
}

void RecordingChartPainter::DrawLightSectorLeg(double viewRotation, int32_t x, int32_t y, const LightSector& sector)
{
    log_->Add("DrawLightSectorLeg at " + std::to_string(x) + "," + std::to_string(y) + " view " + Number(viewRotation) +
              " from " + Number(sector.startBearing) + " to " + Number(sector.endBearing) + " radius " +
              std::to_string(sector.radiusMm) + " colour " + Hex(ColourAt(sector.colourIndex, 255)));
}

void RecordingChartPainter::DrawLightSectorArc(double viewRotation, int32_t x, int32_t y, const LightSector& sector)
{
    log_->Add("DrawLightSectorArc at " + std::to_string(x) + "," + std::to_string(y) + " view " + Number(viewRotation) +
              " from " + Number(sector.startBearing) + " to " + Number(sector.endBearing) + " radius " +
              std::to_string(sector.radiusMm) + " colour " + Hex(ColourAt(sector.colourIndex, 255)));
}

const CompiledLineStyle* RecordingChartPainter::LineStyle(uint16_t index)
{
    if (auto found = lineStyles_.find(index); found != lineStyles_.end()) {
        return found->second.get();
    }
    const Symbol* style = library_ != nullptr ? library_->linestyles.At(index) : nullptr;
    if (style == nullptr) {
        return nullptr;
    }
    const SymbolBox box = style->BoundingBox(library_);
    const double factor = static_cast<double>(symbolScale_) * 0.01 / static_cast<double>(pixelSize_);
    auto compiled = std::make_unique<CompiledLineStyle>();
    const double reach = std::max(std::abs(box.y1 - style->pivotY), std::abs(box.y2 - style->pivotY)) * factor;
    compiled->halfHeight = static_cast<int32_t>(std::ceil(reach - 1e-9));
    compiled->period = std::max(1, static_cast<int32_t>(std::lround((box.x2 - box.x1) * factor)));
    compiled->source = static_cast<const Linestyle*>(style);
    const CompiledLineStyle* result = compiled.get();
    lineStyles_[index] = std::move(compiled);
    return result;
}

void RecordingChartPainter::DrawComplexPolyline(const IntPoint* points, int32_t count, uint16_t index)
{
    log_->Add("DrawComplexPolyline " + LineStyleName(index) + " " + PointList(points, count));
}

void RecordingChartPainter::DrawComplexPolylineParts(const IntPoint* points, const int32_t* partCounts,
                                                     int32_t partCount, uint16_t index)
{
    log_->Add("DrawComplexPolylineParts " + LineStyleName(index) + " " + PartList(points, partCounts, partCount));
}

void RecordingChartPainter::DrawComplexLine(const IntPoint* points, int32_t count, int32_t period)
{
    log_->Add("DrawComplexLine period " + std::to_string(period) + " " + PointList(points, count));
}

void RecordingChartPainter::FillPatternRing(const IntPoint* points, int32_t count, uint16_t index)
{
    log_->Add("FillPatternRing " + PatternName(index) + " " + PointList(points, count));
}

void RecordingChartPainter::FillPatternParts(const IntPoint* points, const int32_t* ringCounts, int32_t ringCount,
                                             uint16_t index)
{
    log_->Add("FillPatternParts " + PatternName(index) + " " + PartList(points, ringCounts, ringCount));
}

const CachedBitmap* RecordingChartPainter::PatternTile(uint16_t index)
{
    return nullptr;
}

bool RecordingChartPainter::PreparePatternBrush(uint16_t index, const IntRect& box)
{
    log_->Add("PreparePatternBrush " + PatternName(index) + " box " + std::to_string(box.x1) + "," +
              std::to_string(box.y1) + " " + std::to_string(box.x2) + "," + std::to_string(box.y2));
    return library_ != nullptr && library_->patterns.At(index) != nullptr;
}

// --- RecordingChartTextPainter ------------------------------------------------------------------------------------

RecordingChartTextPainter::RecordingChartTextPainter(std::shared_ptr<PainterCallLog> log) : log_(std::move(log)) {}

void RecordingChartTextPainter::SetPixelSize(float pixelSize)
{
    if (!(pixelSize > 1e-6f) || std::fabs(pixelSize - pixelSize_) <= 1e-6f) {
        return;
    }
    pixelSize_ = pixelSize;
}

void RecordingChartTextPainter::SetFont(std::wstring_view family, float sizePoints, bool bold, bool italic)
{
    if (family == family_ && std::fabs(sizePoints - sizePoints_) <= 1e-6f && bold == bold_ && italic == italic_) {
        return;
    }
    family_ = family;
    sizePoints_ = sizePoints;
    bold_ = bold;
    italic_ = italic;
    log_->Add("SetFont \"" + LogText(family) + "\" " + Number(sizePoints) + "pt" + (bold ? " bold" : "") +
              (italic ? " italic" : ""));
}

void RecordingChartTextPainter::AttachCanvas(Canvas* canvas)
{
    canvas_ = canvas;
    log_->Add("AttachTextCanvas");
}

float RecordingChartTextPainter::LineWidth(std::wstring_view line) const
{
    size_t units = 0;
    for (wchar_t c : line) {
        units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    }
    return 0.6f * FontSizePixels() * static_cast<float>(units);
}

std::vector<std::wstring> RecordingChartTextPainter::WrapLines(std::wstring_view text, float width) const
{
    std::vector<std::wstring> lines;
    std::wstring line;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t space = text.find(L' ', start);
        const std::wstring_view word = text.substr(start, space == std::wstring_view::npos ? text.npos : space - start);
        std::wstring candidate = line.empty() ? std::wstring(word) : line + L" " + std::wstring(word);
        if (!line.empty() && width > 0.0f && LineWidth(candidate) > width) {
            lines.push_back(line);
            line = std::wstring(word);
        } else {
            line = std::move(candidate);
        }
        if (space == std::wstring_view::npos) {
            break;
        }
        start = space + 1;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

TextBox RecordingChartTextPainter::MeasureWrappedLabel(float x, float y, float width, std::wstring_view text,
                                                       int horizontal, int vertical, int8_t xOffset, int8_t yOffset)
{
    if (text.empty()) {
        return {};
    }
    const std::vector<std::wstring> lines = WrapLines(text, width);
    float widest = 0.0f;
    for (const std::wstring& line : lines) {
        widest = std::max(widest, LineWidth(line));
    }
    return AlignTextBox(x, y, widest, FontSizePixels() * static_cast<float>(lines.size()), horizontal, vertical,
                        xOffset, yOffset);
}

std::string RecordingChartTextPainter::Colours() const
{
    return " colour " + Hex(textColour) + (halo ? " halo " + Hex(haloColour) : std::string());
}

TextBox RecordingChartTextPainter::MeasureLabel(float x, float y, std::wstring_view text, int horizontal, int vertical,
                                                int8_t xOffset, int8_t yOffset)
{
    if (text.empty()) {
        return {};
    }
    return AlignTextBox(x, y, LineWidth(text), FontSizePixels(), horizontal, vertical, xOffset, yOffset);
}

void RecordingChartTextPainter::DrawLabel(float x, float y, std::wstring_view text, int horizontal, int vertical,
                                          int8_t xOffset, int8_t yOffset)
{
    if (text.empty()) {
        return;
    }
    const TextBox box = MeasureLabel(x, y, text, horizontal, vertical, xOffset, yOffset);
    log_->Add("DrawLabel \"" + LogText(text) + "\" box " + Number(box.left) + "," + Number(box.top) + " " +
              Number(box.right) + "," + Number(box.bottom) + Colours());
}

void RecordingChartTextPainter::DrawWrappedLabel(float x, float y, float width, std::wstring_view text, int horizontal,
                                                 int vertical, int8_t xOffset, int8_t yOffset)
{
    if (text.empty()) {
        return;
    }
    const TextBox box = MeasureWrappedLabel(x, y, width, text, horizontal, vertical, xOffset, yOffset);
    log_->Add("DrawWrappedLabel \"" + LogText(text) + "\" width " + Number(width) + " box " + Number(box.left) + "," +
              Number(box.top) + " " + Number(box.right) + "," + Number(box.bottom) + Colours());
}

std::shared_ptr<PainterCallLog> InstallRecordingPainters(const PresentationLibrary& library, float pixelSize,
                                                         float symbolScale, uint8_t paletteKey)
{
    auto log = std::make_shared<PainterCallLog>();
    auto painter = std::make_unique<RecordingChartPainter>(log);
    if (!painter->SyncPresentationLibrary(&library, pixelSize, symbolScale, paletteKey)) {
        return nullptr;
    }
    auto textPainter = std::make_unique<RecordingChartTextPainter>(log);
    textPainter->SetPixelSize(pixelSize);
    InstallChartPainters(std::move(painter), std::move(textPainter));
    return log;
}

}  // namespace Velkor::TestSupport
