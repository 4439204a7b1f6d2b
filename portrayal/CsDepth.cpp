#include "portrayal/CsDepth.h"

#include <algorithm>
#include <cmath>

#include "chart/CellReadState.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsBuild.h"
#include "portrayal/CsContext.h"
#include "portrayal/CsMakers.h"
#include "portrayal/S57Draw.h"

namespace Velkor {

namespace {

RestrictionSymbolProcedure& RestrictionProcedure()
{
    static RestrictionSymbolProcedure procedure = nullptr;
    return procedure;
}

// The stored value that means "not known".
bool IsUnknownValue(double value)
{
    return std::fabs(value - 1.7e308) <= 1e-6;
}

bool ContourLabelsShown(const PortrayalSettings& settings)
{
    const auto found = settings.ViewingGroupMap.find(33021);
    return found != settings.ViewingGroupMap.end() && found->second;
}

std::unique_ptr<InstList> ListOf(std::unique_ptr<InstBS> first, std::unique_ptr<InstBS> second = nullptr)
{
    auto list = std::make_unique<InstList>();
    list->Append(std::move(first));
    list->Append(std::move(second));
    return list;
}

// One edge list of a procedure: built on first use, an equal interned list used in its place, a new one interned
// at the end when an edge took it and deleted otherwise.
class LazyEdgeList {
public:
    template <typename Build>
    const InstList* Get(S57Draw& builder, Build&& build)
    {
        if (!built_) {
            built_ = true;
            owned_ = build();
            if (owned_ && owned_->Empty()) {
                owned_.reset();
            }
            if (owned_) {
                used_ = builder.FindInternedList(*owned_);
                if (used_ != nullptr) {
                    owned_.reset();
                } else {
                    used_ = owned_.get();
                }
            }
        }
        return used_;
    }
    void Taken() { taken_ = true; }
    void Finish(S57Draw& builder)
    {
        if (owned_ && taken_) {
            builder.InternList(std::move(owned_));
        }
        owned_.reset();
    }

private:
    bool built_ = false;
    bool taken_ = false;
    std::unique_ptr<InstList> owned_;
    const InstList* used_ = nullptr;
};

}  // namespace

void SetRestrictionSymbolProcedure(RestrictionSymbolProcedure procedure)
{
    RestrictionProcedure() = procedure;
}

void CsSeabed(double drval1, double drval2, InstList& out)
{
    const PortrayalSettings* settings = TheCsContext().Settings;
    if (settings == nullptr) {
        return;
    }
    const char* colour = "DEPIT";
    bool shallow = true;
    if (AtLeast(drval1, 0.0) && drval2 > 0.0) {
        colour = "DEPVS";
    }
    if (settings->TwoShades) {
        if (AtLeast(drval1, settings->SafetyContour) && drval2 > settings->SafetyContour) {
            colour = "DEPDW";
            shallow = false;
        }
    } else {
        if (AtLeast(drval1, settings->ShallowContour) && drval2 > settings->ShallowContour) {
            colour = "DEPMS";
        }
        if (AtLeast(drval1, settings->SafetyContour) && drval2 > settings->SafetyContour) {
            colour = "DEPMD";
            shallow = false;
        }
        if (AtLeast(drval1, settings->DeepContour) && drval2 > settings->DeepContour) {
            colour = "DEPDW";
            shallow = false;
        }
    }
    out.Append(MakeAreaColour(colour));
    if (settings->ShallowPattern && shallow) {
        out.Append(MakeAreaPattern("DIAMOND1"));
    }
}

void CsDepare(bool ownVisible, uint8_t priority, bool contourVisible, S57Draw& builder, int32_t objectCode,
              InstList& out)
{
    const CsContext& context = TheCsContext();
    CellReadState* state = builder.ReadState();
    if (CurrentS57Dictionary() == nullptr || context.Settings == nullptr || state == nullptr || objectCode == 0 ||
        (objectCode != context.DEPARE && objectCode != context.DRGARE)) {
        return;
    }
    const CurrentFeature& feature = state->currentFeature;
    double drval1 = 0.0;
    bool missing = true;
    FeatureDouble(feature, "DRVAL1", drval1, missing);
    if (missing) {
        drval1 = -1.0;
    }
    double drval2 = 0.0;
    FeatureDouble(feature, "DRVAL2", drval2, missing);
    if (missing) {
        drval2 = drval1 + 0.01;
    }

    if (ownVisible) {
        CsSeabed(drval1, drval2, out);
        if (objectCode == context.DRGARE) {
            out.Append(MakeAreaPattern("DRGARE01"));
            if (auto boundary = CsBuild::Line(InstLinePattern::Dashed, 1, "CHGRF")) {
                builder.SubmitFeatureEdges(3, 1, priority, ListOf(std::move(boundary)), 0);
            }
            std::array<bool, 32> restrictions{};
            if (FeatureIntList(feature, "RESTRN", restrictions) && RestrictionProcedure() != nullptr) {
                out.Append(RestrictionProcedure()(restrictions));
            }
        }
    }

    if (!contourVisible) {
        return;
    }
    const auto* packed = dynamic_cast<const FeatureValuePacked*>(feature.ValueBlock());
    const ZNCFile::AreaData& area = state->currentAreaGeometry;
    if (packed == nullptr || packed->Count() <= 0 || packed->Count() != area.EdgeCount()) {
        return;
    }
    const double safety = context.Settings->SafetyContour;
    const std::vector<double>& values = packed->Values();
    size_t next = 0;
    // A value the block lacks reads as unknown.
    auto take = [&]() { return next < values.size() ? values[next++] : 1.7e308; };
    for (int32_t edge = 0; edge < area.EdgeCount(); ++edge) {
        const uint8_t group = packed->Group(edge);
        const bool hasContour = (group & 0x01) != 0;
        const bool hasNeighbour = (group & 0x02) != 0;
        double contour = 0.0;
        double neighbour = -1.0;
        if (hasContour) {
            const double stored = take();
            contour = IsUnknownValue(stored) ? 0.0 : stored;
        }
        if (hasNeighbour) {
            const double stored = take();
            neighbour = IsUnknownValue(stored) ? -1.0 : stored;
        }
        const uint8_t flags = area.EdgeFlags(edge);
        if ((flags & (ZNCFile::LineData::kEdgeHidden | ZNCFile::LineData::kEdgeNotAreaBoundary)) != 0) {
            continue;
        }
        bool carries = false;
        if (hasContour && NearlyEqual(contour, safety)) {
            carries = true;
        } else if (hasNeighbour) {
            carries = (neighbour < safety && safety <= drval1) || (drval1 < safety && safety <= neighbour);
        } else {
            carries = (group & 0x04) != 0 && (group & 0x08) == 0 && drval1 >= safety;
        }
        if (!carries) {
            continue;
        }
        auto line =
            CsBuild::Line(IsLowAccuracyFlag(flags) ? InstLinePattern::Dashed : InstLinePattern::Solid, 2, "DEPSC");
        std::unique_ptr<InstBS> labels;
        if (hasContour) {
            std::vector<uint16_t> symbols;
            SafetyContourLabels(contour, symbols);
            labels = MakeSymbolRow(symbols);
        }
        auto list = ListOf(std::move(line), std::move(labels));
        if (list->Empty()) {
            continue;
        }
        const uint8_t reversed = (flags & ZNCFile::LineData::kEdgeReversed) != 0 ? 1 : 0;
        const int32_t offset = area.EdgeOffset(edge);
        const int32_t size = area.EdgeSize(edge);
        builder.SubmitList(std::move(list), [&](const InstList& submitted) {
            return builder.AddEdgeItem(offset, size, 0, reversed, 8, submitted, 0);
        });
    }
}

void CsDepcnt(S57Draw& builder, uint8_t priority)
{
    const PortrayalSettings* settings = TheCsContext().Settings;
    CellReadState* state = builder.ReadState();
    if (CurrentS57Dictionary() == nullptr || settings == nullptr || state == nullptr) {
        return;
    }
    std::vector<uint16_t> labels;
    if (ContourLabelsShown(*settings)) {
        double value = 0.0;
        bool missing = true;
        FeatureDouble(state->currentFeature, "VALDCO", value, missing);
        SafetyContourLabels(missing ? 0.0 : value, labels);
    }
    LazyEdgeList solid;
    LazyEdgeList dashed;
    const ZNCFile::LineData& line = state->currentLineGeometry;
    for (int32_t edge = 0; edge < line.EdgeCount(); ++edge) {
        const uint8_t flags = line.EdgeFlags(edge);
        if ((flags & ZNCFile::LineData::kEdgeHidden) != 0) {
            continue;
        }
        const bool low = IsLowAccuracyFlag(flags);
        LazyEdgeList& lazy = low ? dashed : solid;
        const InstList* list = lazy.Get(builder, [&] {
            return ListOf(CsBuild::Line(low ? InstLinePattern::Dashed : InstLinePattern::Solid, 1, "DEPCN"),
                          MakeSymbolRow(labels));
        });
        if (list == nullptr) {
            continue;
        }
        const uint8_t reversed = (flags & ZNCFile::LineData::kEdgeReversed) != 0 ? 1 : 0;
        if (builder.AddEdgeItem(line.EdgeOffset(edge), line.EdgeSize(edge), 0, reversed, priority, *list, 0)) {
            lazy.Taken();
        }
    }
    solid.Finish(builder);
    dashed.Finish(builder);
}

void SafetyContourLabels(double value, std::vector<uint16_t>& out)
{
    out.clear();
    const CsContext& context = TheCsContext();
    if (!(value >= 0.0) || value > 100.0 || NearlyEqual(value, 100.0)) {
        return;
    }
    const auto i = static_cast<int32_t>(value);
    const auto t = static_cast<int32_t>(std::lround((value - i) * 10.0));
    const int32_t tenths = std::min(t, 9);
    std::vector<uint16_t> digits;
    bool complete = true;
    auto digit = [&](int16_t family, int32_t d) {
        if (family < 0 || d < 0 || d > 9) {
            complete = false;
            return;
        }
        digits.push_back(static_cast<uint16_t>(family + d));
    };
    if (value < 10.0) {
        digit(context.SAFCON00, i);
        if (t != 0) {
            digit(context.SAFCON60, tenths);
        }
    } else if (value < 31.0 && t != 0) {
        digit(context.SAFCON20, i / 10);
        digit(context.SAFCON10, i % 10);
        digit(context.SAFCON50, tenths);
    } else {
        digit(context.SAFCON20, i / 10);
        digit(context.SAFCON10, i % 10);
    }
    // A family the library lacks: no label rather than a wrong one.
    if (complete) {
        out = std::move(digits);
    }
}

DepthValue CsDepval(const CurrentFeature& feature)
{
    DepthValue result;
    if (CurrentS57Dictionary() == nullptr) {
        return result;
    }
    const auto* doubles = dynamic_cast<const FeatureValueDoubles*>(feature.ValueBlock());
    if (doubles == nullptr || doubles->Flag() != 0 || doubles->Values().empty()) {
        return result;
    }
    double least = doubles->Values().front();
    for (double value : doubles->Values()) {
        least = std::min(least, value);
    }
    result.least = least;
    result.leastUnknown = false;
    result.seabed = least;
    result.seabedUnknown = false;
    const int32_t watlev = FeatureIntOr0(feature, "WATLEV");
    const int32_t expsou = FeatureIntOr0(feature, "EXPSOU");
    if (watlev != 3 || (expsou != 1 && expsou != 3)) {
        result.least = 0.0;
        result.leastUnknown = true;
    }
    return result;
}

}  // namespace Velkor
