#include "portrayal/CsLights.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "base/Text.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsBuild.h"

namespace Velkor {

namespace {

using ValueSet = std::array<bool, 32>;
using CsBuild::Meets;

constexpr int kWhite = 1, kRed = 3, kGreen = 4, kYellow = 6, kOrange = 11;

// The sector pairs of the lights sharing the position (value block of kind 2); empty without one.
const std::vector<std::pair<double, double>>& SectorPairs(const CurrentFeature& feature)
{
    static const std::vector<std::pair<double, double>> none;
    const FeatureValueBlock* block = feature.ValueBlock();
    if (block == nullptr || block->Kind() != 2) {
        return none;
    }
    return static_cast<const FeatureValueItems*>(block)->Items();
}

bool IsAllRoundLimit(double limit)
{
    return std::fabs(limit - kAllRoundSectorLimit) <= 1e-6;
}

double NormalisedLimit(double limit)
{
    double v = std::fmod(limit, 360.0);
    if (v >= 360.0) {
        v -= 360.0;
    }
    if (v < 0.0) {
        v += 360.0;
    }
    return v;
}

// A number for a float field, kept within the float range.
float ToFloat(double value)
{
    constexpr double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -limit, limit));
}

// Placement A: beside the light; placement B: below it, where a white all-round light shares the position.
enum class Placement { A, B, Orientation };

std::unique_ptr<InstBS> TextInstruction(Placement placement)
{
    const int16_t colour = CsBuild::ColourIndex("CHBLK");
    if (colour < 0) {
        return nullptr;
    }
    std::unique_ptr<InstTX> text;
    if (placement == Placement::Orientation) {
        auto expression = std::make_unique<InstTE>();
        expression->text = "'%03.0lf deg'";
        expression->attributes = {"ORIENT"};
        text = std::move(expression);
    } else {
        text = std::make_unique<InstTX>();
        text->text = "'LITDSN'";
    }
    struct Fields {
        uint8_t hjust, vjust, wrap;
        int8_t xOffset, yOffset;
    };
    const Fields fields = placement == Placement::A   ? Fields{3, 2, 0, 2, 0}
                          : placement == Placement::B ? Fields{3, 1, 0, 2, -1}
                                                      : Fields{3, 3, 1, 3, 1};
    text->bodySize = 10;
    text->style = 1;
    text->weight = InstTextWeight::Plain;
    text->hjust = fields.hjust;
    text->vjust = fields.vjust;
    text->wrap = fields.wrap;
    text->xOffset = fields.xOffset;
    text->yOffset = fields.yOffset;
    text->colour = colour;
    const int16_t halo = CsBuild::ColourIndex("DEPMD");
    text->halo = halo >= 0 ? 1 : 0;
    text->haloColour = halo >= 0 ? halo : int16_t{0};
    text->displayGroup = 23;
    return text;
}

// The arc radius in millimetres: 25 when a wider sector of the shared position encloses this one or lies within it.
int32_t ArcRadius(const CurrentFeature& feature, double s1, double s2)
{
    constexpr double e = 1e-6;
    for (auto [a, b] : SectorPairs(feature)) {
        if (IsAllRoundLimit(a) || IsAllRoundLimit(b)) {
            continue;
        }
        if (a > b) {
            b += 360.0;
        }
        const bool enclosed = s1 >= a - e && s1 <= b + e && s2 >= a - e && s2 <= b + e;
        const bool encloses = a >= s1 - e && a <= s2 + e && b >= s1 - e && b <= s2 + e;
        if ((enclosed || encloses) && b - a > s2 - s1) {
            return 25;
        }
    }
    return 20;
}

std::string_view Characteristic(int32_t litchr, bool& composite)
{
    composite = false;
    switch (litchr) {
    case 1: return "F";
    case 2: return "Fl";
    case 3: return "LFl";
    case 4: return "Q";
    case 5: return "VQ";
    case 6: return "UQ";
    case 7: return "Iso";
    case 8: return "Oc";
    case 9: return "IQ";
    case 10: return "IVQ";
    case 11: return "IUQ";
    case 12: return "Mo";
    case 13: return "FFl";
    case 14: composite = true; return "Fl";
    case 15: return "AlOc Fl";
    case 16: return "FLFl";
    case 17: return "AlOc";
    case 18: return "AlLFl";
    case 19: return "AlFl";
    case 20: return "Al";
    case 25: composite = true; return "Q";
    case 26: composite = true; return "VQ";
    case 27: composite = true; return "UQ";
    case 28: return "Al";
    case 29: return "AlF Fl";
    default: return {};
    }
}

// The signal groups: each ")" closes a group that starts after the previous one; text after the last is dropped.
std::vector<std::string> SignalGroups(std::string_view text)
{
    std::vector<std::string> groups;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ')') {
            groups.emplace_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    return groups;
}

// "%d<unit>" for a whole number, else "%.1f<unit>".
void AppendNumber(double value, char unit, std::string& out)
{
    char buffer[32];
    const double whole = std::trunc(value);
    int written = -1;
    if (std::fabs(value - whole) <= 1e-6 && whole <= 2147483647.0) {
        written = FormatToBuffer32(buffer, "%d%c", static_cast<int>(whole), unit);
    } else {
        written = FormatToBuffer32(buffer, "%.1f%c", value, unit);
    }
    if (written > 0) {
        out += buffer;
    }
}

// The attribute's number when it has a value that reads as a finite number; otherwise 0 and missing. (A text such as
// "1e999" reads as infinity, which no angle, range or height can be.)
void FiniteNumber(const CsBuild::Attributes& attributes, std::string_view acronym, double& value, bool& missing)
{
    attributes.Double(acronym, value, missing);
    if (missing || !std::isfinite(value)) {
        value = 0.0;
        missing = true;
    }
}

}  // namespace

void CsLightSectors(const CurrentFeature& feature, bool& firstMissing, double& first, bool& secondMissing,
                    double& second)
{
    first = 0.0;
    second = 0.0;
    firstMissing = true;
    secondMissing = true;
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    if (dictionary == nullptr) {
        return;
    }
    const CsBuild::Attributes attributes(feature, *dictionary);
    FiniteNumber(attributes, "SECTR1", first, firstMissing);
    FiniteNumber(attributes, "SECTR2", second, secondMissing);
}

void CsLights(const CurrentFeature& feature, InstList& out)
{
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    if (dictionary == nullptr) {
        return;
    }
    const CsBuild::Attributes attributes(feature, *dictionary);
    double range = 9.0;
    bool rangeMissing = true;
    FiniteNumber(attributes, "VALNMR", range, rangeMissing);
    if (rangeMissing) {
        range = 9.0;
    }
    ValueSet categories{};
    attributes.IntSet("CATLIT", categories);
    if (Meets(categories, {8, 11})) {
        out.Append(CsBuild::Symbol("LIGHTS82"));
        return;
    }
    if (Meets(categories, {9})) {
        out.Append(CsBuild::Symbol("LIGHTS81"));
        return;
    }
    // An orientation that is not a finite number counts as none.
    double orientation = 0.0;
    bool orientationMissing = true;
    FiniteNumber(attributes, "ORIENT", orientation, orientationMissing);
    const bool oriented = !orientationMissing;
    const bool directional = Meets(categories, {1, 16});
    if (directional && oriented) {
        auto direction = std::make_unique<InstDIR>();
        direction->range = ToFloat(range);
        direction->orientation = ToFloat(orientation);
        out.Append(std::move(direction));
    }

    ValueSet colours{};
    if (!attributes.HasValue("COLOUR")) {
        colours[12] = true;  // magenta
    } else {
        attributes.IntSet("COLOUR", colours);
    }
    bool sharedAllRound = false;
    for (const auto& [a, b] : SectorPairs(feature)) {
        sharedAllRound = sharedAllRound || IsAllRoundLimit(a) || IsAllRoundLimit(b);
    }
    const std::string_view flare = Meets(colours, {kRed})                       ? "LIGHTS11"
                                   : Meets(colours, {kGreen})                   ? "LIGHTS12"
                                   : Meets(colours, {kOrange, kYellow, kWhite}) ? "LIGHTS13"
                                                                                : "LITDEF11";

    bool firstMissing = true, secondMissing = true;
    double first = 0.0, second = 0.0;
    CsLightSectors(feature, firstMissing, first, secondMissing, second);
    if (!firstMissing && !secondMissing) {
        const double s1 = NormalisedLimit(first);
        double s2 = NormalisedLimit(second);
        if (std::fabs(s2 - s1) <= 0.01) {
            out.Append(CsBuild::SymbolRotated(flare, 135.0f));
            out.Append(TextInstruction(Placement::A));
            return;
        }
        if (s1 > s2) {
            s2 += 360.0;
        }
        ValueSet visibility{};
        attributes.IntSet("LITVIS", visibility);
        const std::string_view arc = Meets(visibility, {3, 7, 8})                 ? "CHBLK"
                                     : Meets(colours, {kRed})                     ? "LITRD"
                                     : Meets(colours, {kGreen})                   ? "LITGN"
                                     : Meets(colours, {kOrange, kYellow, kWhite}) ? "LITYW"
                                                                                  : "CHMGD";
        const int16_t colour = CsBuild::ColourIndex(arc);
        if (colour >= 0) {
            auto sector = std::make_unique<InstSEC>();
            sector->range = ToFloat(range);
            sector->sectorStart = static_cast<float>(s1);
            sector->sectorEnd = static_cast<float>(s2);
            sector->arcRadius = ArcRadius(feature, s1, s2);
            sector->colour = colour;
            out.Append(std::move(sector));
        }
        return;
    }

    const bool whiteShared = sharedAllRound && Meets(colours, {kWhite, kYellow, kOrange});
    if (directional) {
        if (oriented) {
            out.Append(CsBuild::SymbolByAttribute(flare, "ORIENT"));
            out.Append(TextInstruction(Placement::Orientation));
        } else {
            out.Append(CsBuild::Symbol("QUESMRK1"));
        }
    } else {
        out.Append(CsBuild::SymbolRotated(flare, whiteShared ? 45.0f : 135.0f));
    }
    out.Append(TextInstruction(whiteShared ? Placement::B : Placement::A));
}

void CsLitdsn(const CurrentFeature& feature, std::string& text)
{
    text.clear();
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    if (dictionary == nullptr) {
        return;
    }
    const CsBuild::Attributes attributes(feature, *dictionary);
    ValueSet categories{};
    if (attributes.IntSet("CATLIT", categories)) {
        if (categories[1]) {
            text += "Dir";
        } else if (categories[6]) {
            text += "Aero";
        }
    }

    const std::vector<std::string> groups = SignalGroups(attributes.Text("SIGGRP").value_or(std::string_view{}));
    std::string part;
    int32_t litchr = 0;
    bool litchrMissing = true;
    if (attributes.Int("LITCHR", litchr, litchrMissing) && !litchrMissing) {
        bool composite = false;
        const std::string_view name = Characteristic(litchr, composite);
        if (!name.empty() && !composite) {
            part += name;
            for (size_t g = 0; g < groups.size() && g < 2; ++g) {
                if (groups[g] != "()") {
                    part += groups[g];
                }
            }
        } else if (composite) {
            part += name;
            if (groups.empty()) {
                part += "+LFl";
            } else {
                if (groups[0] != "()") {
                    part += groups[0];
                }
                part += "+LFl";
                if (groups.size() > 1) {
                    part += groups[1];
                }
            }
        }
    }
    for (int32_t colour : attributes.IntListInOrder("COLOUR")) {
        switch (colour) {
        case kWhite: part += 'W'; break;
        case kRed: part += 'R'; break;
        case kGreen: part += 'G'; break;
        case kYellow: part += 'Y'; break;
        default: break;
        }
    }
    if (!part.empty()) {
        if (!text.empty()) {
            text += ' ';
        }
        text += part;
    }

    bool spaceDue = !text.empty();
    for (const auto& [acronym, unit] :
         {std::pair<std::string_view, char>{"SIGPER", 's'}, {"HEIGHT", 'm'}, {"VALNMR", 'M'}}) {
        double value = 0.0;
        bool missing = true;
        FiniteNumber(attributes, acronym, value, missing);
        if (missing || !(value > 0.0)) {
            continue;
        }
        if (spaceDue) {
            text += ' ';
            spaceDue = false;
        }
        AppendNumber(value, unit, text);
    }

    for (int32_t status : attributes.IntListInOrder("STATUS")) {
        std::string_view word;
        switch (status) {
        case 2: word = "(occas)"; break;
        case 7: word = "(temp)"; break;
        case 8: word = "(priv)"; break;
        case 11: word = "(exting)"; break;
        default: continue;
        }
        if (!text.empty()) {
            text += ' ';
        }
        text += word;
    }
}

}  // namespace Velkor
