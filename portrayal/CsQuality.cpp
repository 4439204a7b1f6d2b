/*
 * Chooses topmark symbols and the lines of shoreline constructions and other line features, and
 * marks positions of low accuracy. The line procedures each build two instruction lists, a normal
 * one and one with LOWACC21, and hand both to OfferByAccuracy, which picks between them for each
 * edge from its flag byte. The builder keeps a list only when an edge accepted it. Attributes come
 * from the feature held in the builder's read state, so that feature must be read before a line
 * procedure is called.
 */
#include "portrayal/CsQuality.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/CellReadState.h"
#include "chart/InstList.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFile.h"
#include "portrayal/CsBuild.h"
#include "portrayal/CsContext.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/S57Draw.h"

namespace Velkor {

namespace {

// TOPSHP 1 to 33: the floating and the rigid symbol.
constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kTopmarks = {{
    {"TOPMAR02", "TOPMAR22"}, {"TOPMAR04", "TOPMAR24"}, {"TOPMAR10", "TOPMAR30"}, {"TOPMAR12", "TOPMAR32"},
    {"TOPMAR13", "TOPMAR33"}, {"TOPMAR14", "TOPMAR34"}, {"TOPMAR65", "TOPMAR85"}, {"TOPMAR17", "TOPMAR86"},
    {"TOPMAR16", "TOPMAR36"}, {"TOPMAR08", "TOPMAR28"}, {"TOPMAR07", "TOPMAR27"}, {"TOPMAR14", "TOPMAR14"},
    {"TOPMAR05", "TOPMAR25"}, {"TOPMAR06", "TOPMAR26"}, {"TMARDEF2", "TOPMAR88"}, {"TMARDEF2", "TOPMAR87"},
    {"TMARDEF2", "TMARDEF1"}, {"TOPMAR10", "TOPMAR30"}, {"TOPMAR13", "TOPMAR33"}, {"TOPMAR14", "TOPMAR34"},
    {"TOPMAR13", "TOPMAR33"}, {"TOPMAR14", "TOPMAR34"}, {"TOPMAR14", "TOPMAR34"}, {"TOPMAR02", "TOPMAR22"},
    {"TOPMAR04", "TOPMAR24"}, {"TOPMAR10", "TOPMAR30"}, {"TOPMAR17", "TOPMAR86"}, {"TOPMAR18", "TOPMAR89"},
    {"TOPMAR02", "TOPMAR22"}, {"TOPMAR17", "TOPMAR86"}, {"TOPMAR14", "TOPMAR14"}, {"TOPMAR10", "TOPMAR30"},
    {"TMARDEF2", "TMARDEF1"},
}};

// The attribute's integer when it has a value; false when absent or empty.
bool IntValue(const CsBuild::Attributes& attributes, std::string_view acronym, int32_t& value)
{
    // Both tests are needed: a present attribute may still be empty, and then only missing tells
    // that value holds no number.
    bool missing = true;
    return attributes.Int(acronym, value, missing) && !missing;
}

// The shoreline line of the feature; null when the colour is missing.
std::unique_ptr<InstBS> ShorelineLine(const CsBuild::Attributes& attributes)
{
    // One variable serves all three attributes, which works because value is looked at only after
    // its own read succeeded. The order sets precedence: condition beats category, and category
    // beats water level. CONDTN 1 together with CATSLC 6 gives the dashed line of width 1, not the
    // solid one of width 4.
    int32_t value = 0;
    if (IntValue(attributes, "CONDTN", value) && (value == 1 || value == 2)) {
        return CsBuild::Line(InstLinePattern::Dashed, 1, "CSTLN");
    }
    if (IntValue(attributes, "CATSLC", value) && (value == 6 || value == 15 || value == 16)) {
        return CsBuild::Line(InstLinePattern::Solid, 4, "CSTLN");
    }
    if (IntValue(attributes, "WATLEV", value)) {
        if (value == 2) {
            return CsBuild::Line(InstLinePattern::Solid, 2, "CSTLN");
        }
        if (value == 3 || value == 4) {
            return CsBuild::Line(InstLinePattern::Dashed, 2, "CSTLN");
        }
    }
    // Reached when no attribute decided, including values outside the tested ones such as WATLEV
    // 5; the result equals that of WATLEV 2.
    return CsBuild::Line(InstLinePattern::Solid, 2, "CSTLN");
}

// Wraps one instruction in a vector by moving it, since a braced initializer would have to copy
// the unique_ptr. A null instruction still makes one element, which is passed on to
// MakeBoundaryList.
std::vector<std::unique_ptr<InstBS>> One(std::unique_ptr<InstBS> instruction)
{
    std::vector<std::unique_ptr<InstBS>> own;
    own.push_back(std::move(instruction));
    return own;
}

// A boundary list in use: an equal interned list of the builder, or the new one (owned until it is interned).
struct Candidate {
    // Set only for a list the builder did not already hold; list then points into it. Moving a
    // Candidate keeps list valid because the InstList itself stays where it is.
    std::unique_ptr<InstList> fresh;
    const InstList* list = nullptr;
    bool taken = false;
};

// Looks for an equal interned list so that features with the same line share one. When one is
// found, the list passed in is destroyed on return. A null or empty list gives a candidate whose
// list is null, and its edges are then skipped.
Candidate Prepare(const S57Draw& builder, std::unique_ptr<InstList> list)
{
    Candidate candidate;
    if (!list || list->Empty()) {
        return candidate;
    }
    if (const InstList* interned = builder.FindInternedList(*list)) {
        candidate.list = interned;
        return candidate;
    }
    candidate.fresh = std::move(list);
    candidate.list = candidate.fresh.get();
    return candidate;
}

// Offers the normal list to the accurate edges and the low-accuracy list to the others of the line (geometry 2) or
// area (geometry 3); a new list that an edge took is interned, one that none took is deleted.
void OfferByAccuracy(S57Draw& builder, uint8_t geometry, uint8_t secondPassOnly, uint8_t priority,
                     std::unique_ptr<InstList> normal, std::unique_ptr<InstList> lowAccuracy, int32_t orderKey)
{
    // The position in the array is the accuracy: 0 for accurate edges, 1 for low accuracy. The
    // edge loop indexes by it, so the two must not change places.
    Candidate candidates[2] = {Prepare(builder, std::move(normal)), Prepare(builder, std::move(lowAccuracy))};
    const ZNCFile::LineData* data = BuilderGeometry(builder, geometry);
    if (data != nullptr) {
        const bool area = geometry == ZNCFile::kGeometryArea;
        for (int32_t edge = 0; edge < data->EdgeCount(); ++edge) {
            const uint8_t flags = data->EdgeFlags(edge);
            // The flag for edges that do not bound the area counts only when an area is drawn; a
            // line still offers such an edge. Hidden edges are left out for both.
            if ((flags & ZNCFile::LineData::kEdgeHidden) != 0 ||
                (area && (flags & ZNCFile::LineData::kEdgeNotAreaBoundary) != 0)) {
                continue;
            }
            // There is no fallback between the two lists: if the chosen one is null, the edge gets
            // nothing here even though the other could be drawn.
            Candidate& candidate = candidates[IsLowAccuracyFlag(flags) ? 1 : 0];
            if (candidate.list == nullptr) {
                continue;
            }
            const uint8_t reversed = (flags & ZNCFile::LineData::kEdgeReversed) != 0 ? 1 : 0;
            if (builder.AddEdgeItem(data->EdgeOffset(edge), data->EdgeSize(edge), secondPassOnly, reversed, priority,
                                    *candidate.list, orderKey)) {
                candidate.taken = true;
            }
        }
    }
    // Ownership is settled only after the loop, when it is known whether an edge accepted the
    // list. An accepted list goes to the builder, since the items added above refer to it; without
    // that it would be destroyed with the candidates at the end of this function.
    for (Candidate& candidate : candidates) {
        if (candidate.fresh && candidate.taken) {
            builder.InternList(std::move(candidate.fresh));
        }
    }
}

}  // namespace

std::unique_ptr<InstBS> CsTopmar(const CurrentFeature& feature)
{
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    if (dictionary == nullptr) {
        return nullptr;
    }
    const CsBuild::Attributes attributes(feature, *dictionary);
    int32_t shape = 0;
    bool missing = true;
    if (!attributes.Int("TOPSHP", shape, missing)) {
        return CsBuild::Symbol("QUESMRK1");
    }
    const FeatureValueBlock* block = feature.ValueBlock();
    // The kind is tested before the cast because only a block of kind 1 is read as a
    // FeatureValueByte. No block, another kind or a zero byte all count as rigid.
    const bool floating = block != nullptr && block->Kind() == 1 &&
                          static_cast<const FeatureValueByte*>(block)->Value() != 0;
    // TOPSHP counts from 1 and the table from 0, so shape 5 reads row 4, TOPMAR13 or TOPMAR33. A
    // shape outside 1 to 33, such as 0 or 40, takes the last row, TMARDEF2 or TMARDEF1, instead of
    // reading past the table.
    const bool known = shape >= 1 && shape <= static_cast<int32_t>(kTopmarks.size());
    const auto& [floatingName, rigidName] = known ? kTopmarks[static_cast<size_t>(shape - 1)]
                                                  : kTopmarks[kTopmarks.size() - 1];
    return CsBuild::Symbol(floating ? floatingName : rigidName);
}

void CsSlcons(S57Draw& builder, uint8_t priority, std::span<const InstBS* const> ownInstructions, int32_t recordOffset)
{
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    const CellReadState* state = builder.ReadState();
    if (dictionary == nullptr || state == nullptr) {
        return;
    }
    const CsBuild::Attributes attributes(state->currentFeature, *dictionary);
    // The feature's own instructions go into both lists, so an edge carries them whichever list
    // its accuracy selects.
    OfferByAccuracy(builder, ZNCFile::kGeometryLine, 0, priority,
                    MakeBoundaryList(One(ShorelineLine(attributes)), ownInstructions),
                    MakeBoundaryList(One(CsBuild::ComplexLine("LOWACC21")), ownInstructions), recordOffset);
}

void CsSlconsArea(S57Draw& builder, uint8_t priority)
{
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    const CellReadState* state = builder.ReadState();
    if (dictionary == nullptr || state == nullptr) {
        return;
    }
    const CsBuild::Attributes attributes(state->currentFeature, *dictionary);
    OfferByAccuracy(builder, ZNCFile::kGeometryArea, 1, priority, MakeBoundaryList(One(ShorelineLine(attributes))),
                    MakeBoundaryList(One(CsBuild::ComplexLine("LOWACC21"))), 0);
}

std::unique_ptr<InstBS> CsQuaposPoint(const CellReadState& state, uint8_t geometry)
{
    if (CurrentS57Dictionary() == nullptr) {
        return nullptr;
    }
    const PortrayalSettings* settings = TheCsContext().Settings;
    if (settings == nullptr) {
        return nullptr;
    }
    const auto group = settings->ViewingGroupMap.find(31011);
    // A viewing group that is not in the map counts as switched off.
    if (group == settings->ViewingGroupMap.end() || !group->second) {
        return nullptr;
    }
    bool low = false;
    if (geometry == ZNCFile::kGeometryPoint) {
        // The point's flags come from the shared current point entry, not from state, so that
        // entry must still describe the point being drawn.
        low = IsLowAccuracyFlag(CurrentPointEntry().flags);
    } else if (geometry == ZNCFile::kGeometryArea) {
        const ZNCFile::AreaData& area = state.currentAreaGeometry;
        // One low-accuracy edge is enough and ends the loop. Unlike OfferByAccuracy, this also
        // counts edges that are hidden or do not bound the area.
        for (int32_t edge = 0; edge < area.EdgeCount() && !low; ++edge) {
            low = IsLowAccuracyFlag(area.EdgeFlags(edge));
        }
    }
    return low ? CsBuild::Symbol("LOWACC01") : nullptr;
}

void CsQualin(S57Draw& builder, int32_t objectClass, uint8_t priority, std::span<const InstBS* const> ownInstructions,
              int32_t recordOffset)
{
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    const CellReadState* state = builder.ReadState();
    if (dictionary == nullptr || state == nullptr) {
        return;
    }
    const CsBuild::Attributes attributes(state->currentFeature, *dictionary);
    std::vector<std::unique_ptr<InstBS>> lines;
    int32_t conrad = 0;
    const int32_t coastline = TheCsContext().COALNE;
    // A COALNE code of 0 is ruled out first, as it would otherwise match an object class of 0.
    if (coastline != 0 && objectClass == coastline && IntValue(attributes, "CONRAD", conrad) && conrad == 1) {
        // Each line is added only when it could be made, so a missing colour costs one of the two
        // lines and not both. If neither could be made, lines stays empty and the plain coastline
        // below is tried.
        if (auto line = CsBuild::Line(InstLinePattern::Solid, 3, "CHMGF")) {
            lines.push_back(std::move(line));
        }
        if (auto line = CsBuild::Line(InstLinePattern::Solid, 1, "CSTLN")) {
            lines.push_back(std::move(line));
        }
    }
    if (lines.empty()) {
        lines = One(CsBuild::Line(InstLinePattern::Solid, 1, "CSTLN"));
    }
    OfferByAccuracy(builder, ZNCFile::kGeometryLine, 0, priority, MakeBoundaryList(std::move(lines), ownInstructions),
                    MakeBoundaryList(One(CsBuild::ComplexLine("LOWACC21")), ownInstructions), recordOffset);
}

}  // namespace Velkor
