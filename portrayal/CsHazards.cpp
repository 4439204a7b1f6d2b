#include "portrayal/CsHazards.h"

#include <vector>

#include "chart/CellReadState.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFeature.h"
#include "chart/ZNCFile.h"
#include "portrayal/CsBuild.h"
#include "portrayal/CsContext.h"
#include "portrayal/CsDepth.h"
#include "portrayal/CsMakers.h"
#include "portrayal/CsSoundings.h"
#include "portrayal/DisplayFilters.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/S57Draw.h"

namespace Velkor {

namespace {

constexpr uint8_t kPoint = ZNCFile::kGeometryPoint;
constexpr uint8_t kLine = ZNCFile::kGeometryLine;
constexpr uint8_t kArea = ZNCFile::kGeometryArea;

// What both procedures read of the feature.
struct Hazard {
    const CurrentFeature* feature = nullptr;
    double valsou = 0.0;
    bool hasValsou = false;
    int32_t watlev = 0;
    bool isolated = false;
    std::unique_ptr<InstBS> isolatedSymbol;
};

// The hazard fields of the feature read last: its WATLEV and VALSOU; a VALSOU puts the request in viewing group 34051.
Hazard ReadHazard(const S57Draw& builder, HazardRequest& request)
{
    Hazard hazard;
    hazard.feature = &builder.ReadState()->currentFeature;
    hazard.watlev = FeatureIntOr0(*hazard.feature, "WATLEV");
    bool missing = true;
    FeatureDouble(*hazard.feature, "VALSOU", hazard.valsou, missing);
    hazard.hasValsou = !missing;
    if (hazard.hasValsou) {
        request.viewingGroup = 34051;
    }
    return hazard;
}

// LOWACC01 for a point of low accuracy, or an area with any edge of low accuracy (hidden ones too), while viewing
// group 31011 is switched on (an absent entry counts as off).
std::unique_ptr<InstBS> QualityOfPositionSymbol(const S57Draw& builder, uint8_t geometry)
{
    const PortrayalSettings* settings = TheCsContext().Settings;
    if (settings == nullptr) {
        return nullptr;
    }
    const auto found = settings->ViewingGroupMap.find(31011);
    if (found == settings->ViewingGroupMap.end() || !found->second) {
        return nullptr;
    }
    bool low = false;
    if (geometry == kPoint) {
        low = IsLowAccuracyFlag(CurrentPointEntry().flags);
    } else if (geometry == kArea && builder.ReadState() != nullptr) {
        const ZNCFile::AreaData& area = builder.ReadState()->currentAreaGeometry;
        for (int32_t edge = 0; edge < area.EdgeCount() && !low; ++edge) {
            low = IsLowAccuracyFlag(area.EdgeFlags(edge));
        }
    }
    return low ? CsBuild::Symbol("LOWACC01") : nullptr;
}

bool AnyAreaEdgeOfLowAccuracy(const S57Draw& builder)
{
    const ZNCFile::AreaData& area = builder.ReadState()->currentAreaGeometry;
    for (int32_t edge = 0; edge < area.EdgeCount(); ++edge) {
        if (IsLowAccuracyFlag(area.EdgeFlags(edge))) {
            return true;
        }
    }
    return false;
}

// The SYS of the sounding digits of VALSOU, with the feature's swept and low-accuracy flags.
std::unique_ptr<InstBS> SoundingRow(const Hazard& hazard, bool positionLowAccuracy)
{
    bool swept = false;
    bool low = false;
    CsQuasou(*hazard.feature, positionLowAccuracy, swept, low);
    std::vector<uint16_t> symbols;
    SoundingSymbols(hazard.valsou, swept, low, symbols);
    return MakeSymbolRow(symbols);
}

std::unique_ptr<InstBS> CopyOf(const std::unique_ptr<InstBS>& instruction)
{
    return instruction ? instruction->Clone() : nullptr;
}

// Steps 4 and 5 of both procedures: the danger test, its changes to the request, the display filters.
bool ClassifyHazard(Hazard& hazard, double depth, HazardRequest& request)
{
    UdwhazResult result;
    CsUdwhaz(*hazard.feature, depth, result);
    if (result.priority != UdwhazResult::kKeep8) {
        request.priority = result.priority;
    }
    if (result.displayCategory != UdwhazResult::kKeep8) {
        request.displayCategory = result.displayCategory;
    }
    if (result.viewingGroup != UdwhazResult::kKeep32) {
        request.viewingGroup = result.viewingGroup;
    }
    if (result.scale != UdwhazResult::kKeep32) {
        request.scale = result.scale;
    }
    if (!IsInstructionVisible(request.displayCategory, request.scale, request.viewingGroup)) {
        return false;
    }
    hazard.isolated = result.isolatedDanger != 0;
    hazard.isolatedSymbol = std::move(result.symbol);
    return true;
}

std::unique_ptr<InstList> ListOf(std::unique_ptr<InstBS> first, std::unique_ptr<InstBS> second = nullptr)
{
    auto list = std::make_unique<InstList>();
    list->Append(std::move(first));
    list->Append(std::move(second));
    return list;
}

void SubmitEdge(S57Draw& builder, const ZNCFile::LineData& data, int32_t edge, uint8_t secondPassOnly, uint8_t priority,
                std::unique_ptr<InstList> list)
{
    if (list->Empty()) {
        return;
    }
    const uint8_t flags = data.EdgeFlags(edge);
    const uint8_t reversed = (flags & ZNCFile::LineData::kEdgeReversed) != 0 ? 1 : 0;
    const int32_t offset = data.EdgeOffset(edge);
    const int32_t size = data.EdgeSize(edge);
    builder.SubmitList(std::move(list), [&](const InstList& submitted) {
        return builder.AddEdgeItem(offset, size, secondPassOnly, reversed, priority, submitted, 0);
    });
}

void SubmitBoundary(S57Draw& builder, uint8_t priority, std::unique_ptr<InstBS> line)
{
    if (line) {
        builder.SubmitFeatureEdges(kArea, 1, priority, ListOf(std::move(line)), 0);
    }
}

bool DangerAbove20(double valsou)
{
    return !AtMost(valsou, 20.0);
}

void ObstructionPoint(S57Draw& builder, bool rock, int32_t catobs, Hazard& hazard, InstList& out)
{
    if (hazard.isolated) {
        out.Append(std::move(hazard.isolatedSymbol));
        out.Append(QualityOfPositionSymbol(builder, kPoint));
        return;
    }
    const int32_t watlev = hazard.watlev;
    const char* name = nullptr;
    if (hazard.hasValsou) {
        if (DangerAbove20(hazard.valsou)) {
            name = "DANGER02";
        } else if (rock) {
            name = watlev == 4 || watlev == 5 ? "UWTROC04" : "DANGER01";
        } else if (catobs == 6) {
            name = "DANGER01";
        } else if (watlev == 1 || watlev == 2) {
            name = "OBSTRN11";
        } else if (watlev == 4 || watlev == 5) {
            name = "DANGER03";
        } else {
            name = "DANGER01";
        }
    } else if (rock) {
        name = watlev == 3 ? "UWTROC03" : "UWTROC04";
    } else if (catobs == 6) {
        name = "OBSTRN01";
    } else if (watlev == 1 || watlev == 2) {
        name = "OBSTRN11";
    } else if (watlev == 4 || watlev == 5) {
        name = "OBSTRN03";
    } else {
        name = "OBSTRN01";
    }
    out.Append(CsBuild::Symbol(name));
    if (hazard.hasValsou && std::string_view(name).starts_with("DANGER")) {
        out.Append(SoundingRow(hazard, IsLowAccuracyFlag(CurrentPointEntry().flags)));
    }
    out.Append(QualityOfPositionSymbol(builder, kPoint));
}

void ObstructionLine(S57Draw& builder, const Hazard& hazard, uint8_t priority)
{
    const ZNCFile::LineData& line = builder.ReadState()->currentLineGeometry;
    for (int32_t edge = 0; edge < line.EdgeCount(); ++edge) {
        const uint8_t flags = line.EdgeFlags(edge);
        if ((flags & ZNCFile::LineData::kEdgeHidden) != 0) {
            continue;
        }
        const bool low = IsLowAccuracyFlag(flags);
        std::unique_ptr<InstBS> style;
        if (low) {
            style = CsBuild::ComplexLine(hazard.isolated ? "LOWACC41" : "LOWACC31");
        } else if (hazard.hasValsou && DangerAbove20(hazard.valsou) && !hazard.isolated) {
            style = CsBuild::Line(InstLinePattern::Dashed, 2, "CHBLK");
        } else {
            style = CsBuild::Line(InstLinePattern::Dotted, 2, "CHBLK");
        }
        std::unique_ptr<InstBS> symbol;
        if (hazard.isolated) {
            symbol = CopyOf(hazard.isolatedSymbol);
        } else if (hazard.hasValsou) {
            symbol = SoundingRow(hazard, low);
        }
        SubmitEdge(builder, line, edge, 0, priority, ListOf(std::move(style), std::move(symbol)));
    }
}

void ObstructionArea(S57Draw& builder, int32_t catobs, Hazard& hazard, uint8_t priority, InstList& out)
{
    std::unique_ptr<InstBS> boundary;
    if (hazard.isolated) {
        out.Append(MakeAreaColour("DEPVS"));
        out.Append(MakeAreaPattern("FOULAR01"));
        out.Append(std::move(hazard.isolatedSymbol));
        boundary = CsBuild::Line(InstLinePattern::Dotted, 2, "CHBLK");
    } else if (hazard.hasValsou) {
        boundary = DangerAbove20(hazard.valsou) ? CsBuild::Line(InstLinePattern::Dashed, 2, "CHGRD")
                                                : CsBuild::Line(InstLinePattern::Dotted, 2, "CHBLK");
        out.Append(SoundingRow(hazard, AnyAreaEdgeOfLowAccuracy(builder)));
    } else if (catobs == 6) {
        out.Append(MakeAreaPattern("FOULAR01"));
        boundary = CsBuild::Line(InstLinePattern::Dotted, 2, "CHBLK");
    } else if (hazard.watlev == 1 || hazard.watlev == 2) {
        out.Append(MakeAreaColour("CHBRN"));
        boundary = CsBuild::Line(InstLinePattern::Solid, 2, "CSTLN");
    } else if (hazard.watlev == 4) {
        out.Append(MakeAreaColour("DEPIT"));
        boundary = CsBuild::Line(InstLinePattern::Dashed, 2, "CSTLN");
    } else {
        out.Append(MakeAreaColour("DEPVS"));
        boundary = CsBuild::Line(InstLinePattern::Dotted, 2, "CHBLK");
    }
    out.Append(QualityOfPositionSymbol(builder, kArea));
    SubmitBoundary(builder, priority, std::move(boundary));
}

void WreckPoint(S57Draw& builder, int32_t catwrk, Hazard& hazard, InstList& out)
{
    if (hazard.isolated) {
        out.Append(std::move(hazard.isolatedSymbol));
    } else if (!hazard.hasValsou) {
        const int32_t watlev = hazard.watlev;
        const char* name = "WRECKS05";
        if (catwrk == 1 && watlev == 3) {
            name = "WRECKS04";
        } else if (catwrk == 2 && watlev == 3) {
            name = "WRECKS05";
        } else if (catwrk == 4 || catwrk == 5 || watlev == 1 || watlev == 2 || watlev == 4 || watlev == 5) {
            name = "WRECKS01";
        }
        out.Append(CsBuild::Symbol(name));
    } else {
        out.Append(CsBuild::Symbol(DangerAbove20(hazard.valsou) ? "DANGER02" : "DANGER01"));
        out.Append(SoundingRow(hazard, IsLowAccuracyFlag(CurrentPointEntry().flags)));
    }
    out.Append(QualityOfPositionSymbol(builder, kPoint));
}

void WreckArea(S57Draw& builder, Hazard& hazard, uint8_t priority, InstList& out)
{
    const ZNCFile::AreaData& area = builder.ReadState()->currentAreaGeometry;
    const int32_t watlev = hazard.watlev;
    for (int32_t edge = 0; edge < area.EdgeCount(); ++edge) {
        const uint8_t flags = area.EdgeFlags(edge);
        if ((flags & (ZNCFile::LineData::kEdgeHidden | ZNCFile::LineData::kEdgeNotAreaBoundary)) != 0) {
            continue;
        }
        std::unique_ptr<InstBS> style;
        if (IsLowAccuracyFlag(flags)) {
            style = CsBuild::ComplexLine("LOWACC41");
        } else if (hazard.isolated) {
            style = CsBuild::Line(InstLinePattern::Dotted, 2, "CHBLK");
        } else if (!hazard.hasValsou) {
            const InstLinePattern pattern = watlev == 1 || watlev == 2 ? InstLinePattern::Solid
                                            : watlev == 4              ? InstLinePattern::Dashed
                                                                       : InstLinePattern::Dotted;
            style = CsBuild::Line(pattern, 2, "CSTLN");
        } else {
            style = CsBuild::Line(DangerAbove20(hazard.valsou) ? InstLinePattern::Dashed : InstLinePattern::Dotted, 2,
                                  "CHBLK");
        }
        SubmitEdge(builder, area, edge, 1, priority, ListOf(std::move(style)));
    }
    if (!hazard.hasValsou) {
        out.Append(MakeAreaColour(watlev == 1 || watlev == 2 ? "CHBRN" : watlev == 4 ? "DEPIT" : "DEPVS"));
        if (hazard.isolated) {
            out.Append(std::move(hazard.isolatedSymbol));
        }
    } else if (hazard.isolated) {
        out.Append(std::move(hazard.isolatedSymbol));
    } else {
        out.Append(SoundingRow(hazard, AnyAreaEdgeOfLowAccuracy(builder)));
    }
    out.Append(QualityOfPositionSymbol(builder, kArea));
}

}  // namespace

void CsUdwhaz(const CurrentFeature& feature, double depth, UdwhazResult& result)
{
    result = UdwhazResult{};
    const PortrayalSettings* settings = TheCsContext().Settings;
    if (CurrentS57Dictionary() == nullptr || settings == nullptr || depth > settings->SafetyContour) {
        return;
    }
    const double safety = settings->SafetyContour;
    const auto* doubles = dynamic_cast<const FeatureValueDoubles*>(feature.ValueBlock());
    if (doubles == nullptr) {
        return;
    }
    const int32_t watlev = FeatureIntOr0(feature, "WATLEV");
    const bool dry = watlev == 1 || watlev == 2;
    for (double value : doubles->Values()) {
        if (AtLeast(value, safety)) {
            result.displayCategory = 1;
            if (dry) {
                result.viewingGroup = 14050;
                return;
            }
            result.isolatedDanger = 1;
            result.priority = 8;
            result.viewingGroup = 14010;
            if (settings->DangersIgnoreScamin) {
                result.scale = 0;
            }
            result.symbol = CsBuild::Symbol("ISODGR01");
            return;
        }
    }
    if (!settings->ShallowWaterDangers) {
        return;
    }
    for (double value : doubles->Values()) {
        if (AtLeast(value, 0.0) && value < safety) {
            result.displayCategory = 2;
            if (dry) {
                result.viewingGroup = 24050;
                return;
            }
            result.isolatedDanger = 1;
            result.priority = 8;
            result.viewingGroup = 24020;
            result.symbol = CsBuild::Symbol("ISODGR01");
            return;
        }
    }
}

bool CsObstrn(S57Draw& builder, int32_t objectCode, uint8_t geometry, HazardRequest& request)
{
    const CsContext& context = TheCsContext();
    if (CurrentS57Dictionary() == nullptr || builder.ReadState() == nullptr || request.out == nullptr ||
        objectCode == 0 || (objectCode != context.OBSTRN && objectCode != context.UWTROC) || geometry < kPoint ||
        geometry > kArea) {
        return false;
    }
    Hazard hazard = ReadHazard(builder, request);
    const int32_t catobs = FeatureIntOr0(*hazard.feature, "CATOBS");
    double depth = 0.0;
    if (hazard.hasValsou) {
        depth = hazard.valsou;
    } else {
        const DepthValue value = CsDepval(*hazard.feature);
        if (!value.leastUnknown) {
            depth = value.least;
        } else if (catobs == 6) {
            depth = 0.01;
        } else if (hazard.watlev == 5) {
            depth = 0.0;
        } else if (hazard.watlev == 3) {
            depth = 0.01;
        } else {
            depth = -15.0;
        }
    }
    if (!ClassifyHazard(hazard, depth, request)) {
        return false;
    }
    switch (geometry) {
    case kPoint: ObstructionPoint(builder, objectCode == context.UWTROC, catobs, hazard, *request.out); break;
    case kLine: ObstructionLine(builder, hazard, request.priority); break;
    default: ObstructionArea(builder, catobs, hazard, request.priority, *request.out); break;
    }
    return true;
}

bool CsWrecks(S57Draw& builder, uint8_t geometry, HazardRequest& request)
{
    if (CurrentS57Dictionary() == nullptr || builder.ReadState() == nullptr || request.out == nullptr ||
        (geometry != kPoint && geometry != kArea)) {
        return false;
    }
    Hazard hazard = ReadHazard(builder, request);
    int32_t catwrk = 0;
    bool catwrkMissing = true;
    FeatureInt(*hazard.feature, "CATWRK", catwrk, catwrkMissing);
    if (catwrkMissing) {
        catwrk = 0;
    }
    double depth = 0.0;
    if (hazard.hasValsou) {
        depth = hazard.valsou;
    } else {
        const DepthValue value = CsDepval(*hazard.feature);
        if (!value.leastUnknown) {
            depth = value.least;
        } else if (catwrkMissing) {
            depth = hazard.watlev == 3 || hazard.watlev == 5 ? 0.0 : -15.0;
        } else if (catwrk == 1) {
            if (value.seabedUnknown) {
                depth = 20.1;
            } else {
                depth = AtLeast(value.seabed - 66.0, 20.1) ? value.seabed - 66.0 : 20.1;
            }
        } else {
            depth = -15.0;
        }
    }
    if (!ClassifyHazard(hazard, depth, request)) {
        return false;
    }
    if (geometry == kPoint) {
        WreckPoint(builder, catwrk, hazard, *request.out);
    } else {
        WreckArea(builder, hazard, request.priority, *request.out);
    }
    return true;
}

}  // namespace Velkor
