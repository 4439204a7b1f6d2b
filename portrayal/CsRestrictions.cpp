/*
 * Turns restriction and category values into one centred symbol and, for restricted areas, a
 * boundary. FamilyOf finds the symbol family from the first group the RESTRN set meets, and
 * FamilyMember then picks the member within it. CsResareArea and CsRestrn share these steps, but
 * only the area passes its categories along, and without RESTRN it falls back to CatreaSymbol. The
 * area procedure settles the priority before it submits the boundary, which uses it.
 */
#include "portrayal/CsRestrictions.h"

#include <initializer_list>
#include <string_view>

#include "chart/CellReadState.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFile.h"
#include "portrayal/CsBuild.h"
#include "portrayal/CsContext.h"
#include "portrayal/S57Draw.h"

namespace Velkor {

namespace {

using ValueSet = std::array<bool, 32>;
using CsBuild::Meets;

// The five RESTRN groups do not overlap and together hold each value from 1 to 27 once. A set with
// only higher values meets no group and ends at RSRDEF51.
constexpr std::initializer_list<int> kEntry = {7, 8, 14};
constexpr std::initializer_list<int> kAnchoring = {1, 2};
constexpr std::initializer_list<int> kFishing = {3, 4, 5, 6, 24};
constexpr std::initializer_list<int> kCaution = {13, 16, 17, 23, 25, 26, 27};
constexpr std::initializer_list<int> kInformation = {9, 10, 11, 12, 15, 18, 19, 20, 21, 22};
// CATREA values that lead an area to its family's 61-member; those in kCatrea71 lead to the
// 71-member. Without RESTRN the same two lists choose between the CTYARE, INFARE51 and RSRDEF51
// symbols.
constexpr std::initializer_list<int> kCatrea61 = {1, 8, 9, 12, 14, 18, 19, 21, 24, 25, 26};
constexpr std::initializer_list<int> kCatrea71 = {4, 5, 6, 7, 10, 20, 22, 23};

// One symbol family: the RESTRN values that choose its 61-member, as an area and through CsRestrn (none for the
// caution family, which has no 61-member), and its symbol names.
struct Family {
    std::initializer_list<int> area61;
    std::initializer_list<int> restrn61;
    std::string_view member61;
    std::string_view member71;
    std::string_view member51;
};

// The lists omit the family's own values 7, 8 and 14, so they do not count as a further
// restriction. RESTRN 7 alone gives ENTRES51, 7 with 9 gives ENTRES71, and 7 with 1 gives
// ENTRES61.
constexpr Family kEntryFamily = {{1, 2, 3, 4, 5, 6, 13, 16, 17, 23, 24, 25, 26, 27},
                                 {1, 2, 3, 4, 5, 6, 13, 16, 17, 23, 24, 25, 26, 27},
                                 "ENTRES61",
                                 "ENTRES71",
                                 "ENTRES51"};
// Entry values need no place in these lists: a set holding 7, 8 or 14 has already gone to the
// entry family.
constexpr Family kAnchorFamily = {{3, 4, 5, 6, 13, 16, 17, 23, 24, 25, 26, 27},
                                  {3, 4, 5, 6, 13, 16, 17, 23, 24, 25, 26, 27},
                                  "ACHRES61",
                                  "ACHRES71",
                                  "ACHRES51"};
// 24 (fishing with a net) counts as another restriction on an area but not through CsRestrn.
constexpr Family kFishingFamily = {
    {13, 16, 17, 23, 24, 25, 26, 27}, {13, 16, 17, 23, 25, 26, 27}, "FSHRES61", "FSHRES71", "FSHRES51"};
// The empty 61 name switches that branch off in FamilyMember, so even a category from kCatrea61
// cannot select it.
constexpr Family kCautionFamily = {{}, {}, "", "CTYARE71", "CTYARE51"};

// The family of the first group the set meets, or null.
const Family* FamilyOf(const ValueSet& restrictions)
{
    // The first match wins, so the order is the precedence: RESTRN 1 with 7 is an entry
    // restriction, and 1 then only moves it to the 61-member.
    if (Meets(restrictions, kEntry)) {
        return &kEntryFamily;
    }
    if (Meets(restrictions, kAnchoring)) {
        return &kAnchorFamily;
    }
    if (Meets(restrictions, kFishing)) {
        return &kFishingFamily;
    }
    if (Meets(restrictions, kCaution)) {
        return &kCautionFamily;
    }
    return nullptr;
}

// The family member for an area (categories weighed when present) or through CsRestrn (categories null).
std::string_view FamilyMember(const Family& family, const ValueSet& restrictions, const ValueSet* categories)
{
    const bool area = categories != nullptr;
    // The 61 test precedes the 71 test, so RESTRN 7, 1 and 9 together give ENTRES61. The
    // categories are dereferenced only behind the area flag, as CsRestrn passes null.
    if (!family.member61.empty() &&
        (Meets(restrictions, area ? family.area61 : family.restrn61) || (area && Meets(*categories, kCatrea61)))) {
        return family.member61;
    }
    if (Meets(restrictions, kInformation) || (area && Meets(*categories, kCatrea71))) {
        return family.member71;
    }
    return family.member51;
}

std::string_view RestrnSymbol(const ValueSet& restrictions)
{
    if (const Family* family = FamilyOf(restrictions)) {
        return FamilyMember(*family, restrictions, nullptr);
    }
    return Meets(restrictions, kInformation) ? "INFARE51" : "RSRDEF51";
}

std::string_view CatreaSymbol(bool categoriesPresent, const ValueSet& categories)
{
    if (!categoriesPresent) {
        return "RSRDEF51";
    }
    // Both lists are weighed together: CATREA 1 alone gives CTYARE51, 1 with 4 gives CTYARE71, and
    // 4 alone gives INFARE51.
    if (Meets(categories, kCatrea61)) {
        return Meets(categories, kCatrea71) ? "CTYARE71" : "CTYARE51";
    }
    return Meets(categories, kCatrea71) ? "INFARE51" : "RSRDEF51";
}

}  // namespace

void CsResareArea(S57Draw& builder, InstList& list, uint8_t& priority)
{
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    const CellReadState* state = builder.ReadState();
    if (dictionary == nullptr || state == nullptr) {
        return;
    }
    const CsBuild::Attributes attributes(state->currentFeature, *dictionary);
    ValueSet restrictions{};
    ValueSet categories{};
    // Once RESTRN is reported present, categories can only refine a family and no longer choose
    // the symbol alone. A RESTRN set that meets no group gives RSRDEF51 whatever CATREA holds.
    const bool restrictionsPresent = attributes.IntSet("RESTRN", restrictions);
    const bool categoriesPresent = attributes.IntSet("CATREA", categories);

    std::string_view symbol;
    if (!restrictionsPresent) {
        symbol = CatreaSymbol(categoriesPresent, categories);
    } else if (const Family* family = FamilyOf(restrictions)) {
        // Assigned whatever value came in, and before the boundary is submitted, so symbol and
        // boundary share it; the caller sees it through the reference.
        priority = 6;
        // An absent CATREA leaves the set empty, so it meets no group.
        symbol = FamilyMember(*family, restrictions, &categories);
    } else {
        symbol = Meets(restrictions, kInformation) ? "INFARE51" : "RSRDEF51";
    }
    // A symbol that could not be made is skipped without returning, so the area still gets its
    // boundary.
    if (std::unique_ptr<InstBS> centred = CsBuild::Symbol(symbol)) {
        list.Append(std::move(centred));
    }

    const PortrayalSettings* settings = TheCsContext().Settings;
    // Without settings the symbolized boundary is the default.
    const bool symbolized = settings == nullptr || settings->SymbolizedBoundaries;
    std::unique_ptr<InstBS> boundary = symbolized ? CsBuild::ComplexLine("CTYARE51")
                                                  : CsBuild::Line(InstLinePattern::Dashed, 2, "CHMGD");
    if (!boundary) {
        return;
    }
    auto boundaryList = std::make_unique<InstList>();
    boundaryList->Append(std::move(boundary));
    builder.SubmitFeatureEdges(ZNCFile::kGeometryArea, 1, priority, std::move(boundaryList), 0);
}

std::unique_ptr<InstBS> CsRestrn(const std::array<bool, 32>& restrictions)
{
    return CsBuild::Symbol(RestrnSymbol(restrictions));
}

}  // namespace Velkor
