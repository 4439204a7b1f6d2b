/*
 * Adds fixed drawings and interpolated depth colours to a DaiLibrary in place, each only where a
 * lookup by name finds none, so entries the library already has win. A constant table drives the
 * drawings: a row either brings its own vectors or names a drawing to copy. The depth shades are
 * worked out separately for each colour table from two colours it already holds. The two entry
 * points touch different parts of the library and can run in either order.
 */
#include "tools/s52import/Supplements.h"

#include <algorithm>

namespace Velkor {

namespace {

// With aliasOf set, the row's pivot, colour references and vectors are not read; they come with
// the copied drawing.
struct Supplement {
    DrawingKind kind;
    const char* name;
    int32_t pivotX;
    int32_t pivotY;
    const char* colourRefs;  // letter-token pairs, as the library writes them
    const char* vectors;     // empty: see aliasOf
    const char* aliasOf;     // the drawing whose content this one takes
    const char* description;
};

constexpr Supplement kSupplements[] = {
    {DrawingKind::Symbol, "ACHARE90", 1000, 1300, "ACHMGD",
     "SPA;SW1;PU1000,1000;CI150;PU1000,1150;PD1000,1600;PU812,1225;PD1188,1225;"
     "PU1000,1600;AA996,1200,69;PU1000,1600;AA1004,1200,-69;",
     nullptr, "anchor"},
    {DrawingKind::Symbol, "BOYCAN60", 0, 0, "", "", "BOYCAN01", "can buoy"},
    {DrawingKind::Symbol, "DEFSYM01", 1000, 1000, "ACHMGD", "SPA;SW2;PU1000,1000;CI150;PD;", nullptr,
     "default point symbol"},
    {DrawingKind::Symbol, "WAYPNT01", 1000, 1000, "APLRTE", "SPA;SW2;PU1000,1000;CI200;", nullptr, "waypoint"},
    {DrawingKind::Symbol, "WAYPNT11", 1000, 1000, "APLRTE", "SPA;SW2;PU1000,1000;CI200;CI100;", nullptr,
     "next waypoint"},
    {DrawingKind::Symbol, "EMAREMG1", 2233, 812, "ACHMGD", "SPA;SW1;PU2068,812;PD2233,976;PD2397,812;", nullptr,
     "chevron of a boundary"},
    {DrawingKind::Symbol, "EMACHAR1", 1417, 812, "ACHMGD",
     "SPA;SW1;PU1429,568;PD1429,1070;PU1273,717;PD1577,717;PU1226,967;PD1332,1071;PD1530,1071;PD1628,970;", nullptr,
     "anchor of a boundary"},
    {DrawingKind::Linestyle, "PLNRTE03", 0, 0, "APLRTE", "SPA;SW2;PU0,0;PD1000,0;", nullptr, "planned route"},
};

constexpr const char* kDepthShades[] = {"DEP01", "DEP02", "DEP03", "DEP04"};

// Kind and name must both match, so a line style does not hide a missing symbol of the same name.
bool HasDrawing(const DaiLibrary& library, DrawingKind kind, const std::string& name)
{
    return std::any_of(library.drawings.begin(), library.drawings.end(),
                       [&](const DaiDrawing& drawing) { return drawing.kind == kind && drawing.name == name; });
}

// The pointer leads into table.colours and holds only until that vector grows.
const DaiColour* FindColour(const DaiColourTable& table, const std::string& token)
{
    for (const DaiColour& colour : table.colours) {
        if (colour.token == token) {
            return &colour;
        }
    }
    return nullptr;
}

}  // namespace

void AddMissingDrawings(DaiLibrary& library, std::vector<std::string>& added)
{
    for (const Supplement& supplement : kSupplements) {
        if (HasDrawing(library, supplement.kind, supplement.name)) {
            continue;
        }
        DaiDrawing drawing;
        if (supplement.aliasOf != nullptr) {
            auto source = std::find_if(library.drawings.begin(), library.drawings.end(), [&](const DaiDrawing& d) {
                return d.kind == supplement.kind && d.name == supplement.aliasOf;
            });
            if (source == library.drawings.end()) {
                // A missing source is recorded as a problem and the row skipped, so the name does
                // not reach added.
                library.problems.push_back(std::string(supplement.name) + ": its source drawing " + supplement.aliasOf +
                                           " is missing too");
                continue;
            }
            // A full copy, made before the push_back below, which may move the drawings and
            // invalidate source.
            drawing = *source;
        } else {
            drawing.kind = supplement.kind;
            drawing.pivotX = supplement.pivotX;
            drawing.pivotY = supplement.pivotY;
            std::string refs = supplement.colourRefs;
            // Each pair takes six characters, a letter and a five-character token: "ACHMGD" maps A
            // to CHMGD. A shorter remainder is ignored.
            for (size_t at = 0; at + 6 <= refs.size(); at += 6) {
                drawing.colourRefs[refs[at]] = refs.substr(at + 1, 5);
            }
            drawing.vectors = supplement.vectors;
        }
        drawing.name = supplement.name;
        drawing.description = supplement.description;
        library.drawings.push_back(std::move(drawing));
        added.push_back(supplement.name);
    }
}

void AddMissingDepthShades(DaiLibrary& library)
{
    for (DaiColourTable& table : library.colourTables) {
        const DaiColour* shallow = FindColour(table, "DEPVS");
        const DaiColour* deep = FindColour(table, "DEPDW");
        if (shallow == nullptr || deep == nullptr) {
            continue;
        }
        // Copies, because the push_back below may reallocate the colours and leave shallow and
        // deep dangling.
        DaiColour from = *shallow;
        DaiColour to = *deep;
        for (int n = 1; n <= 4; ++n) {
            if (FindColour(table, kDepthShades[n - 1]) != nullptr) {
                continue;
            }
            // The divisor 5 keeps both end colours out of the series: t runs 0.2, 0.4, 0.6, 0.8.
            // With luminances 50 and 10, DEP01 gets 42 and DEP04 gets 18.
            double t = n / 5.0;
            table.colours.push_back({kDepthShades[n - 1], from.x + t * (to.x - from.x), from.y + t * (to.y - from.y),
                                     from.luminance + t * (to.luminance - from.luminance)});
        }
    }
}

}  // namespace Velkor
