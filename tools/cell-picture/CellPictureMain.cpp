// Draws one compiled cell of a chart data folder through the portrayal's draw-list builder and the raster chart
// painters, day palette, 0.25 mm per pixel, the whole cell fitted into the picture:
//
//   helmward_cell_picture <chart folder> <cell name> <output.png> [--paper] [--width <pixels>]
//
// The cell's portrayal records are those the compiler stored: simplified point symbols and symbolized boundaries,
// or with --paper the paper-chart points and plain boundaries. Drawing order: area fills and patterns by display
// priority; then every edge once, with the line list that won it (the builder's drawing order); then point symbols
// by display priority; soundings; texts.
//
// The conditional procedures are not run here; a few stand in so that a real cell reads as a chart: depth areas
// and dredged areas are shaded by their depth range against the default contours, depth contours drawn in DEPCN,
// lights get the flare of their colour, soundings their depth as a small figure. Any other point whose list is a
// procedure alone gets QUESMRK1, and the legend counts them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/PointBuffer.h"
#include "base/PolygonClipper.h"
#include "base/Text.h"
#include "base/ViewMatrix.h"
#include "chart/CellReadState.h"
#include "chart/ChartPainter.h"
#include "chart/InstructionText.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFile.h"
#include "portrayal/CsContext.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/DrawItems.h"
#include "portrayal/PortrayalGlobals.h"
#include "portrayal/S57Draw.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"

namespace {

using namespace Velkor;

constexpr float kPixelSize = 0.25f;
constexpr int kMargin = 24;
constexpr int kLegendHeight = 64;
constexpr int32_t kDepthAreaClass = 42;    // DEPARE
constexpr int32_t kDredgedAreaClass = 46;  // DRGARE
constexpr int32_t kContourClass = 43;      // DEPCNT
constexpr int32_t kLightClass = 75;        // LIGHTS

struct Options {
    std::string folder;
    std::string cell;
    std::string output;
    bool paper = false;
    int width = 1400;
};

// One feature group with the record the picture uses for it.
struct GroupUse {
    int32_t index = 0;
    const PortrayalRecord* record = nullptr;
};

class Picture {
public:
    Picture(const PresentationLibrary& library, const ZNCFile& cell, std::string name, bool paper)
        : library_(library), cell_(cell), paper_(paper), state_(points_), name_(std::move(name))
    {
    }

    bool Draw(int width)
    {
        if (!FitView(width)) {
            return false;
        }
        if (!image_.Create(width_, height_) || !canvas_.BeginImage(image_)) {
            return false;
        }
        auto painter = std::make_unique<RasterChartPainter>();
        auto text = std::make_unique<RasterChartTextPainter>();
        if (!painter->SyncPresentationLibrary(&library_, kPixelSize, 1.0f, 0)) {
            return false;
        }
        text->SetPixelSize(kPixelSize);
        InstallChartPainters(std::move(painter), std::move(text));
        canvas_.BeginDraw();
        canvas_.Clear(Color(Token("NODTA")));
        TheChartPainter()->AttachCanvas(&canvas_);
        TheChartTextPainter()->AttachCanvas(&canvas_);
        PolygonClipper::Instance().SetClipRect(0, 0, width_ - 1, height_ - kLegendHeight - 1);

        CollectGroups();
        S57DrawT& builder = SecondPassDrawList();
        builder.SetCurrentCell(&cell_, &state_);
        DrawAreas(builder);
        CollectLines(builder);
        DrawEdges(builder);
        builder.Clear();
        DrawPoints();
        DrawSoundings();
        DrawTexts();
        DrawLegend();
        return true;
    }

    bool Write(const std::string& path)
    {
        TheChartPainter()->DetachCanvas();
        TheChartTextPainter()->DetachCanvas();
        canvas_.EndDraw();
        canvas_.Reset();
        std::vector<uint8_t> png;
        if (!image_.EncodePng(png)) {
            return false;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        return static_cast<bool>(out);
    }

private:
    uint32_t Token(const char* name) const
    {
        const ColorTable* palette = library_.colorTokens.Palette(0);
        return (palette->ColorAt(library_.colorTokens.IndexOf(name)) & 0x00FFFFFFu) | 0xFF000000u;
    }
    int16_t ColourIndex(const char* name) const { return static_cast<int16_t>(library_.colorTokens.IndexOf(name)); }
    int32_t SymbolIndex(const char* name) const { return library_.symbols.IndexOf(name); }

    // The view: the union of the groups' boxes (chart centimetres) fitted into the width, north up.
    bool FitView(int width)
    {
        bool any = false;
        IntRect box{};
        for (int32_t g = 0; g < cell_.GroupCount(); ++g) {
            const ZNCFile::FeatureGroup& group = cell_.Group(g);
            if (group.x2 < group.x1 || group.y2 < group.y1) {
                continue;
            }
            if (!any) {
                box = {group.x1, group.y1, group.x2, group.y2};
                any = true;
            } else {
                box = {std::min(box.x1, group.x1), std::min(box.y1, group.y1), std::max(box.x2, group.x2),
                       std::max(box.y2, group.y2)};
            }
        }
        if (!any) {
            return false;
        }
        const double spanX = std::max(1.0, static_cast<double>(box.x2) - box.x1);
        const double spanY = std::max(1.0, static_cast<double>(box.y2) - box.y1);
        const double scale = (width - 2.0 * kMargin) / spanX;
        width_ = width;
        height_ = static_cast<int>(std::lround(spanY * scale)) + 2 * kMargin + kLegendHeight;
        if (height_ > 4 * width) {
            return false;
        }
        ViewMatrix& matrix = ChartViewMatrix();
        matrix = ViewMatrix{};
        matrix.m00 = scale;
        matrix.m11 = -scale;
        matrix.m02 = kMargin - box.x1 * scale;
        matrix.m12 = kMargin + box.y2 * scale;
        matrix.centimetresPerPixel = 1.0 / scale;
        // Metres per pixel at 0.25 mm per pixel give the scale the picture shows the cell at.
        scaleDenominator_ = (1.0 / scale) / 100.0 / (kPixelSize / 1000.0);
        return true;
    }

    void CollectGroups()
    {
        for (int32_t g = 0; g < cell_.GroupCount(); ++g) {
            const ZNCFile::FeatureGroup& group = cell_.Group(g);
            int32_t number = group.primaryRecord;
            if (paper_ && group.geometry != ZNCFile::kGeometryLine && group.alternateRecord > 0) {
                number = group.alternateRecord;
            }
            const PortrayalRecord* record = cell_.PortrayalRecordAt(number);
            if (record == nullptr) {
                ++unportrayed_;
                continue;
            }
            (group.geometry == ZNCFile::kGeometryArea   ? areas_
             : group.geometry == ZNCFile::kGeometryLine ? lines_
                                                        : pointGroups_)
                .push_back({g, record});
        }
        for (auto* list : {&areas_, &lines_, &pointGroups_}) {
            std::stable_sort(list->begin(), list->end(), [](const GroupUse& a, const GroupUse& b) {
                return a.record->displayPriority < b.record->displayPriority;
            });
        }
    }

    static bool HasProcedure(const PortrayalRecord& record)
    {
        for (size_t i = 0; i < record.instructions.Count(); ++i) {
            if (record.instructions.At(i).Kind() == InstKind::CS) {
                return true;
            }
        }
        return false;
    }

    double Attribute(const char* acronym, double fallback) const
    {
        double value = 0;
        bool missing = true;
        if (state_.currentFeature.AttrDouble(CurrentS57Dictionary(), acronym, value, missing) && !missing) {
            return value;
        }
        return fallback;
    }

    // The depth shade of a depth range against the default contours (the depth-area procedure's choice).
    const char* DepthShade(double shallowEnd, double deepEnd) const
    {
        const PortrayalSettings defaults;
        if (shallowEnd < 0 && deepEnd <= 0) {
            return "DEPIT";
        }
        if (shallowEnd >= defaults.DeepContour && deepEnd > defaults.DeepContour) {
            return "DEPDW";
        }
        if (shallowEnd >= defaults.SafetyContour && deepEnd > defaults.SafetyContour) {
            return "DEPMD";
        }
        if (shallowEnd >= defaults.ShallowContour && deepEnd > defaults.ShallowContour) {
            return "DEPMS";
        }
        return "DEPVS";
    }

    void FillCurrentArea(S57DrawT& builder, const AreaColour& colour, int16_t pattern)
    {
        IntRect box;
        const PointBuffer* area = builder.LoadAreaOnScreenClipped(box);
        if (area == nullptr || area->PointCount() < 3) {
            return;
        }
        const int32_t single = area->PointCount();
        const int32_t ringCount = area->PartCount() >= 2 ? area->PartCount() : 1;
        const int32_t* ringCounts = area->PartCount() >= 2 ? area->PartLengths() : &single;
        if (pattern >= 0) {
            TheChartPainter()->FillPatternParts(area->Points(), ringCounts, ringCount, static_cast<uint16_t>(pattern));
        } else {
            TheChartPainter()->FillArea({ringCount, area->Points(), area->PointCount(), ringCounts}, colour);
        }
    }

    void DrawAreas(S57DrawT& builder)
    {
        const IntRect everywhere{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
        for (const GroupUse& use : areas_) {
            const ZNCFile::FeatureGroup& group = cell_.Group(use.index);
            const PortrayalRecord& record = *use.record;
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(cell_, group, everywhere);
            while (cursor.Next()) {
                const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
                if (!state_.currentAreaGeometry.Read(cell_, entry.geometryOffset, entry.geometrySize) ||
                    !cell_.ReadFeatureRecord(entry.RecordOffset(), state_.currentFeature)) {
                    continue;
                }
                ++areaFeatures_;
                std::vector<std::unique_ptr<InstBS>> lines;
                for (size_t i = 0; i < record.instructions.Count(); ++i) {
                    const InstBS& instruction = record.instructions.At(i);
                    switch (instruction.Kind()) {
                    case InstKind::AC: {
                        const auto& fill = static_cast<const InstAC&>(instruction);
                        FillCurrentArea(builder, {static_cast<uint16_t>(fill.colour), fill.alpha}, -1);
                        break;
                    }
                    case InstKind::AP:
                        FillCurrentArea(builder, {}, static_cast<const InstAP&>(instruction).pattern);
                        break;
                    case InstKind::LS:
                    case InstKind::LC: lines.push_back(instruction.Clone()); break;
                    case InstKind::SY: areaSymbols_.push_back({AreaCentre(builder), &instruction}); break;
                    case InstKind::TX:
                    case InstKind::TE: QueueText(AreaCentre(builder), instruction); break;
                    case InstKind::CS:
                        if (group.objectClass == kDepthAreaClass || group.objectClass == kDredgedAreaClass) {
                            const char* shade = DepthShade(Attribute("DRVAL1", -1.0), Attribute("DRVAL2", 0.0));
                            FillCurrentArea(builder, {static_cast<uint16_t>(ColourIndex(shade)), 255}, -1);
                            auto boundary = std::make_unique<InstLS>();
                            boundary->colour = ColourIndex("CHGRD");
                            lines.push_back(std::move(boundary));
                        }
                        break;
                    default: break;
                    }
                }
                if (!lines.empty()) {
                    SubmitBoundaryList(builder, MakeBoundaryList(std::move(lines)), [&](S57Draw& b, const InstList& l) {
                        return b.AddFeatureEdges(ZNCFile::kGeometryArea, 1, record.displayPriority, l, 0);
                    });
                }
            }
        }
    }

    IntPoint AreaCentre(S57DrawT& builder)
    {
        IntRect box;
        if (builder.LoadAreaOnScreen(box) == nullptr) {
            return {-1, -1};
        }
        return {(box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2};
    }

    void CollectLines(S57DrawT& builder)
    {
        const IntRect everywhere{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
        for (const GroupUse& use : lines_) {
            const ZNCFile::FeatureGroup& group = cell_.Group(use.index);
            const PortrayalRecord& record = *use.record;
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(cell_, group, everywhere);
            while (cursor.Next()) {
                const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
                if (!state_.currentLineGeometry.Read(cell_, entry.geometryOffset, entry.geometrySize)) {
                    continue;
                }
                ++lineFeatures_;
                if (HasProcedure(record) && group.objectClass == kContourClass) {
                    auto contour = std::make_unique<InstLS>();
                    contour->colour = ColourIndex("DEPCN");
                    std::vector<std::unique_ptr<InstBS>> own;
                    own.push_back(std::move(contour));
                    SubmitBoundaryList(builder, MakeBoundaryList(std::move(own)), [&](S57Draw& b, const InstList& l) {
                        return b.AddFeatureEdges(ZNCFile::kGeometryLine, 0, record.displayPriority, l,
                                                 entry.RecordOffset());
                    });
                    continue;
                }
                builder.AddFeatureEdges(ZNCFile::kGeometryLine, 0, record.displayPriority, record.instructions,
                                        entry.RecordOffset());
            }
        }
    }

    void DrawEdges(S57DrawT& builder)
    {
        ChartPainter& painter = *TheChartPainter();
        std::vector<EdgeRecord*> records;
        builder.EdgeRecordsInDrawingOrder(records);
        std::vector<IntPoint> screen;
        for (const EdgeRecord* record : records) {
            if (!state_.edgePoints.Read(cell_, record->EdgeOffset, record->EdgeSize)) {
                continue;
            }
            screen.resize(static_cast<size_t>(state_.edgePoints.Count()));
            IntRect box;
            const int32_t n =
                TransformPointsToScreen(state_.edgePoints.Points(), state_.edgePoints.Count(), screen.data(), box);
            if (n < 2) {
                continue;
            }
            if (record->Reversed != 0) {
                std::reverse(screen.begin(), screen.begin() + n);
            }
            ++edges_;
            for (size_t i = 0; i < record->Instructions->Count(); ++i) {
                const InstBS& instruction = record->Instructions->At(i);
                if (instruction.Kind() == InstKind::LS) {
                    const auto& line = static_cast<const InstLS&>(instruction);
                    const float width = std::max(1.0f, static_cast<float>(line.width) * 0.32f / kPixelSize);
                    painter.DrawStyledPolyline(screen.data(), n, static_cast<uint8_t>(line.pattern), width,
                                               painter.ColourAt(line.colour, 255));
                } else if (instruction.Kind() == InstKind::LC) {
                    painter.DrawComplexPolyline(
                        screen.data(), n, static_cast<uint16_t>(static_cast<const InstLC&>(instruction).linestyle));
                }
            }
        }
    }

    IntPoint ToScreen(int32_t x, int32_t y) const
    {
        const IntPoint chart{x, y};
        IntPoint screen{};
        IntRect box;
        TransformPointsToScreen(&chart, 1, &screen, box);
        return screen;
    }

    // A light's flare in the colour of its first COLOUR value.
    int32_t LightFlare() const
    {
        const auto* colour = CurrentS57Dictionary() != nullptr ? CurrentS57Dictionary()->FindAttribute("COLOUR")
                                                               : nullptr;
        std::array<bool, 32> colours{};
        if (colour != nullptr && state_.currentFeature.AttrIntList(colour->code, colours)) {
            if (colours[3]) {
                return SymbolIndex("LIGHTS11");
            }
            if (colours[4]) {
                return SymbolIndex("LIGHTS12");
            }
        }
        return SymbolIndex("LIGHTS13");
    }

    void DrawPoints()
    {
        ChartPainter& painter = *TheChartPainter();
        for (const auto& [at, instruction] : areaSymbols_) {
            if (at.x >= 0) {
                painter.DrawSymbol(static_cast<uint16_t>(static_cast<const InstSY*>(instruction)->symbol), at.x, at.y,
                                   0);
            }
        }
        const IntRect everywhere{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
        for (const GroupUse& use : pointGroups_) {
            const ZNCFile::FeatureGroup& group = cell_.Group(use.index);
            if (group.objectClass == ZNCFile::kSoundingClass) {
                continue;
            }
            const PortrayalRecord& record = *use.record;
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(cell_, group, everywhere);
            while (cursor.Next()) {
                const ZNCFile::PointEntry entry = cursor.CurrentPoint();
                if (!cell_.ReadFeatureRecord(entry.recordOffset, state_.currentFeature)) {
                    continue;
                }
                ++pointFeatures_;
                const IntPoint at = ToScreen(entry.x, entry.y);
                bool drawn = false;
                for (size_t i = 0; i < record.instructions.Count(); ++i) {
                    const InstBS& instruction = record.instructions.At(i);
                    switch (instruction.Kind()) {
                    case InstKind::SY:
                        painter.DrawSymbol(static_cast<uint16_t>(static_cast<const InstSY&>(instruction).symbol), at.x,
                                           at.y, 0);
                        drawn = true;
                        break;
                    case InstKind::SYA:
                        DrawRotatedSymbol(state_.currentFeature, 0.0, at.x, at.y,
                                          static_cast<const InstSYA&>(instruction));
                        drawn = true;
                        break;
                    case InstKind::TX:
                    case InstKind::TE: QueueText(at, instruction); break;
                    default: break;
                    }
                }
                if (drawn || !HasProcedure(record)) {
                    continue;
                }
                if (group.objectClass == kLightClass) {
                    const int32_t flare = LightFlare();
                    if (flare >= 0) {
                        painter.DrawSymbolAtBearing(at.x, at.y, static_cast<uint16_t>(flare), 135.0);
                    }
                } else if (const int32_t mark = SymbolIndex("QUESMRK1"); mark >= 0) {
                    painter.DrawSymbol(static_cast<uint16_t>(mark), at.x, at.y, 0);
                    ++standIns_;
                }
            }
        }
    }

    void DrawSoundings()
    {
        ChartTextPainter& text = *TheChartTextPainter();
        text.SetFont(L"", 6.5f, false, true);
        text.textColour = Token("SNDG2");
        text.halo = false;
        const double divisor = std::max(1u, cell_.SoundingDivisor());
        const IntRect everywhere{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
        for (const GroupUse& use : pointGroups_) {
            const ZNCFile::FeatureGroup& group = cell_.Group(use.index);
            if (group.objectClass != ZNCFile::kSoundingClass) {
                continue;
            }
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(cell_, group, everywhere);
            while (cursor.Next()) {
                const ZNCFile::SoundingEntry entry = cursor.CurrentSounding();
                const IntPoint at = ToScreen(entry.x, entry.y);
                const double metres = entry.depth / divisor;
                char figure[32];
                if (metres < 31.0 && std::fabs(metres - std::trunc(metres)) >= 0.05) {
                    std::snprintf(figure, sizeof figure, "%.1f", metres);
                } else {
                    std::snprintf(figure, sizeof figure, "%.0f", metres);
                }
                text.DrawLabel(static_cast<float>(at.x), static_cast<float>(at.y), Utf8ToWide(figure), 2, 2, 0, 0);
                ++soundings_;
            }
        }
    }

    struct QueuedText {
        IntPoint at;
        std::string text;
        const InstTX* instruction;
    };

    // The text of a TX or TE from the feature read last: literal texts as they are, attribute texts through their
    // format, each conversion taking the next attribute's value.
    std::string TextOf(const InstTX& instruction) const
    {
        if (instruction.Kind() == InstKind::TX) {
            if (instruction.IsLiteral()) {
                return std::string(instruction.Literal());
            }
            return AttributeText(instruction.text);
        }
        const auto& formatted = static_cast<const InstTE&>(instruction);
        std::string out;
        size_t next = 0;
        std::string_view format = formatted.text;
        if (format.size() >= 2 && format.front() == '\'' && format.back() == '\'') {
            format = format.substr(1, format.size() - 2);
        }
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%') {
                out += format[i];
                continue;
            }
            size_t end = i + 1;
            while (end < format.size() && std::strchr("0123456789.-+ l", format[end]) != nullptr) {
                ++end;
            }
            if (end >= format.size()) {
                break;
            }
            if (format[end] == '%') {
                out += '%';
            } else if (next < formatted.attributes.size()) {
                const std::string value = AttributeText(formatted.attributes[next++]);
                if (value.empty()) {
                    return {};
                }
                if (format[end] == 'f' || format[end] == 'd' || format[end] == 'i') {
                    char number[64];
                    std::string spec(format.substr(i, end - i));
                    spec.erase(std::remove(spec.begin(), spec.end(), 'l'), spec.end());
                    spec += format[end] == 'f' ? "f" : ".0f";
                    std::snprintf(number, sizeof number, spec.c_str(), std::atof(value.c_str()));
                    out += number;
                } else {
                    out += value;
                }
            }
            i = end;
        }
        return out;
    }

    std::string AttributeText(const std::string& acronym) const
    {
        const S57Dictionary* dictionary = CurrentS57Dictionary();
        const S57Attribute* attribute = dictionary != nullptr ? dictionary->FindAttribute(acronym) : nullptr;
        if (attribute == nullptr) {
            return {};
        }
        const auto value = state_.currentFeature.FindAttribute(attribute->code);
        return value ? std::string(*value) : std::string();
    }

    void QueueText(const IntPoint& at, const InstBS& instruction)
    {
        if (at.x < 0) {
            return;
        }
        const auto& text = static_cast<const InstTX&>(instruction);
        std::string value = TextOf(text);
        if (!value.empty()) {
            texts_.push_back({at, std::move(value), &text});
        }
    }

    void DrawTexts()
    {
        ChartTextPainter& painter = *TheChartTextPainter();
        for (const QueuedText& queued : texts_) {
            const InstTX& instruction = *queued.instruction;
            painter.SetFont(
                L"", std::max(6.0f, static_cast<float>(instruction.bodySize) * 0.75f),
                instruction.weight == InstTextWeight::Bold || instruction.weight == InstTextWeight::BoldItalic,
                instruction.weight == InstTextWeight::Italic || instruction.weight == InstTextWeight::BoldItalic);
            painter.textColour = TheChartPainter()->ColourAt(instruction.colour, 255);
            painter.halo = false;
            painter.DrawLabel(static_cast<float>(queued.at.x), static_cast<float>(queued.at.y), Utf8ToWide(queued.text),
                              instruction.hjust, instruction.vjust, instruction.xOffset, instruction.yOffset);
        }
    }

    void DrawLegend()
    {
        const float top = static_cast<float>(height_ - kLegendHeight);
        canvas_.SetColor(Color(0xFFFFFFFFu));
        canvas_.FillRect(0, top, static_cast<float>(width_), static_cast<float>(height_));
        ChartTextPainter& text = *TheChartTextPainter();
        text.SetFont(L"", 8.0f, false, false);
        text.textColour = Token("CHBLK");
        text.halo = false;
        char line[512];
        std::snprintf(line, sizeof line,
                      "%s: %d areas, %d lines, %d points, %d soundings, %d edges drawn once; about 1:%.0f; %s "
                      "symbols and %s boundaries",
                      name_.c_str(), areaFeatures_, lineFeatures_, pointFeatures_, soundings_, edges_,
                      scaleDenominator_, paper_ ? "paper-chart" : "simplified", paper_ ? "plain" : "symbolized");
        text.DrawLabel(kMargin, top + 8, Utf8ToWide(line), 3, 3, 0, 0);
        std::snprintf(line, sizeof line,
                      "Procedures stand in: depth shades by DRVAL1/DRVAL2 (contours %g/%g/%g m), DEPCN contours, "
                      "light flares; %d other procedure points as QUESMRK1; %d groups without a record",
                      PortrayalSettings{}.ShallowContour, PortrayalSettings{}.SafetyContour,
                      PortrayalSettings{}.DeepContour, standIns_, unportrayed_);
        text.DrawLabel(kMargin, top + 32, Utf8ToWide(line), 3, 3, 0, 0);
    }

    const PresentationLibrary& library_;
    const ZNCFile& cell_;
    bool paper_ = false;
    PointBuffer points_;
    CellReadState state_;
    Image image_;
    Canvas canvas_;
    int width_ = 0;
    int height_ = 0;
    double scaleDenominator_ = 0;
    std::string name_;
    std::vector<GroupUse> areas_, lines_, pointGroups_;
    std::vector<std::pair<IntPoint, const InstBS*>> areaSymbols_;
    std::vector<QueuedText> texts_;
    int areaFeatures_ = 0, lineFeatures_ = 0, pointFeatures_ = 0, soundings_ = 0, edges_ = 0;
    int standIns_ = 0, unportrayed_ = 0;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--paper") {
            options.paper = true;
        } else if (argument == "--width" && i + 1 < argc) {
            options.width = std::atoi(argv[++i]);
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 3 || options.width < 200 || options.width > 8000) {
        return false;
    }
    options.folder = positional[0];
    options.cell = positional[1];
    options.output = positional[2];
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s <chart folder> <cell name> <output.png> [--paper] [--width <pixels>]\n",
                     argv[0]);
        return 2;
    }
    PresentationLibraryHooks hooks;
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr) {
        std::fprintf(stderr, "the program holds no built-in presentation library\n");
        return 1;
    }
    const std::string path = options.folder + "/" + options.cell + ".znc";
    ZNCFile cell;
    if (!cell.Open(path)) {
        std::fprintf(stderr, "%s: not a readable cell\n", path.c_str());
        return 1;
    }
    if (!cell.LoadPortrayalRecords(*library)) {
        std::fprintf(stderr, "%s: its portrayal records cannot be read\n", path.c_str());
        return 1;
    }
    CreateDrawItemPool();
    int result = 0;
    {
        Picture picture(*library, cell, options.cell, options.paper);
        if (!picture.Draw(options.width)) {
            std::fprintf(stderr, "%s: cannot draw the cell\n", path.c_str());
            result = 1;
        } else if (!picture.Write(options.output)) {
            std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
            result = 1;
        }
    }
    PortrayalRecordPool::Instance().Clear();
    FreeChartEngineGlobals();
    DestroyDrawItemPool();
    return result;
}
