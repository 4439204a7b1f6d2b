/*
 * Turns a parsed DAI library into the palettes and stroke drawings from which the presentation
 * library is built, and finds which of the drawings the program needs are absent.
 * BuildLibraryContent resolves the colour tokens first, where a gap ends the run, then converts
 * the drawings one by one, where a failure only drops that drawing and leaves a note.
 * MissingRequiredNames works on the finished content, so a required drawing lost in conversion
 * surfaces there. Palettes hold colours by position, not by name, so the token order has to stay
 * the same throughout.
 */
#include "tools/s52import/LibraryContent.h"

#include <algorithm>
#include <cstdio>

#include "tools/s52import/HpglConverter.h"

namespace Velkor {

namespace {

struct PaletteSource {
    const char* table;
    uint8_t key;
};

constexpr PaletteSource kPalettes[] = {{"DAY", 0}, {"DUSK", 1}, {"NIGHT", 2}};

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// throw the drawing to the other side.
int16_t Clamp16(int32_t value)
{
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

const char* KindName(DrawingKind kind)
{
    switch (kind) {
    case DrawingKind::Symbol: return "symbol";
    case DrawingKind::Linestyle: return "line style";
    case DrawingKind::Pattern: return "pattern";
    }
    return "drawing";
}

// Symbols leave the switch and reach the last return, so a kind without a case of its own would
// also land in the symbol set.
std::vector<Drawing>& SetOf(LibraryContent& content, DrawingKind kind)
{
    switch (kind) {
    case DrawingKind::Linestyle: return content.linestyles;
    case DrawingKind::Pattern: return content.patterns;
    case DrawingKind::Symbol: break;
    }
    return content.symbols;
}

const std::vector<Drawing>& SetOf(const LibraryContent& content, DrawingKind kind)
{
    // The cast only lets both overloads share one switch; nothing is written, and the result goes
    // back out as a const reference.
    return SetOf(const_cast<LibraryContent&>(content), kind);
}

// Fills one drawing from its DAI source. The result is that of the stroke conversion, but its
// notes are passed on in either case, so a drawing that was kept can still have entries in
// problems.
bool ConvertDrawing(const DaiDrawing& source, Drawing& drawing, std::vector<std::string>& problems)
{
    drawing.kind = source.kind;
    drawing.name = source.name;
    drawing.pivotX = Clamp16(source.pivotX);
    drawing.pivotY = Clamp16(source.pivotY);
    if (source.kind == DrawingKind::Pattern) {
        // Anything other than "LIN", an empty kind included, gives 0; the spacing kind below
        // treats "SCL" the same way.
        drawing.fill.fillType = source.fillKind == "LIN" ? 1 : 0;
        drawing.fill.spaceType = source.spacingKind == "SCL" ? 1 : 0;
        // The source has one distance range, so both axes start out equal; they can differ once
        // the box is folded into the spacing.
        drawing.fill.horzMin = drawing.fill.vertMin = Clamp16(source.minDistance);
        drawing.fill.horzMax = drawing.fill.vertMax = Clamp16(source.maxDistance);
        drawing.fill.boxWidth = Clamp16(source.width);
        drawing.fill.boxHeight = Clamp16(source.height);
    }
    // Collected apart from problems so that each note can be prefixed with the kind and name of
    // its drawing.
    std::vector<std::string> notes;
    bool converted = ConvertHpgl(source.vectors, source.colourRefs, drawing.strokes, notes);
    for (const std::string& note : notes) {
        problems.push_back(std::string(KindName(source.kind)) + " " + source.name + ": " + note);
    }
    return converted;
}

}  // namespace

// A token's position here is its index in the library and in each palette, so inserting or moving
// one shifts the colours of those after it. The list is built on the first call and lives until
// the program ends, so the returned reference stays valid.
const std::vector<std::string_view>& ColourTokenOrder()
{
    static const std::vector<std::string_view> tokens = {
        "NODTA", "CURSR", "CHBLK", "CHGRD", "CHGRF", "CHRED", "CHGRN", "CHYLW", "CHMGD", "CHMGF", "CHBRN", "CHWHT",
        "SCLBR", "CHCOR", "LITRD", "LITGN", "LITYW", "ISDNG", "DNGHL", "TRFCD", "TRFCF", "LANDA", "LANDF", "CSTLN",
        "SNDG1", "SNDG2", "DEPSC", "DEPCN", "DEPDW", "DEPMD", "DEPMS", "DEPVS", "DEPIT", "RADHI", "RADLO", "ARPAT",
        "NINFO", "RESBL", "ADINF", "RESGR", "SHIPS", "PSTRK", "SYTRK", "PLRTE", "APLRT", "UIBCK", "UIBDR", "UIAFD",
        "UIAFF", "UINFD", "UINFF", "UINFR", "UINFG", "UINFO", "UINFB", "UINFM", "OUTLW", "OUTLL", "RES01", "RES02",
        "RES03", "BKAJ1", "BKAJ2", "DEP01", "DEP02", "DEP03", "DEP04"};
    return tokens;
}

std::vector<RequiredName> RequiredDrawingNames()
{
    std::vector<RequiredName> names;
    // Adds a numbered run of symbols with both ends included. The number is padded to two digits,
    // so ("SOUNDS", 0, 59) gives SOUNDS00 to SOUNDS59.
    auto family = [&](const char* prefix, int first, int last) {
        for (int i = first; i <= last; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%02d", prefix, i);
            names.push_back({DrawingKind::Symbol, name});
        }
    };
    family("SOUNDS", 0, 59);
    family("SOUNDG", 0, 59);
    // Two calls, because SAFCON30 to SAFCON49 are not required.
    family("SAFCON", 0, 29);
    family("SAFCON", 50, 69);
    for (const char* name :
         {"SOUNDSA1", "SOUNDSB1", "SOUNDSC2", "SOUNDGB1", "SOUNDGC2", "ISODGR01", "DANGER01", "DANGER02", "DANGER03",
          "UWTROC03", "UWTROC04", "OBSTRN01", "OBSTRN03", "OBSTRN11", "WRECKS01", "WRECKS04", "WRECKS05", "LOWACC01",
          "QUESMRK1", "TMARDEF1", "TMARDEF2", "LIGHTS11", "LIGHTS12", "LIGHTS13", "LIGHTS81", "LIGHTS82", "LITDEF11",
          "INFARE51", "RSRDEF51", "ENTRES51", "ENTRES61", "ENTRES71", "ACHRES51", "ACHRES61", "ACHRES71", "FSHRES51",
          "FSHRES61", "FSHRES71", "CTYARE51", "CTYARE71", "CTNARE51", "ACHARE51", "ACHARE90", "AIRARE02", "BOYCAN60",
          "BOYCAR01", "BOYCAR02", "BOYCAR03", "BOYCAR04", "BOYISD12", "BOYLAT13", "BOYLAT24", "BOYMOR11", "BOYSAW12",
          "BOYSPP35", "BCNISD21", "BCNLAT15", "BCNLAT16", "BCNSPP13", "NORTHAR1", "POSGEN03", "RDOSTA02", "EMAREMG1",
          "EMACHAR1", "DEFSYM01", "WAYPNT01", "WAYPNT11", "TOPMAR02", "TOPMAR04", "TOPMAR05", "TOPMAR06", "TOPMAR07",
          "TOPMAR08", "TOPMAR10", "TOPMAR12", "TOPMAR13", "TOPMAR14", "TOPMAR16", "TOPMAR17", "TOPMAR18", "TOPMAR22",
          "TOPMAR24", "TOPMAR25", "TOPMAR26", "TOPMAR27", "TOPMAR28", "TOPMAR30", "TOPMAR32", "TOPMAR33", "TOPMAR34",
          "TOPMAR36", "TOPMAR65", "TOPMAR85", "TOPMAR86", "TOPMAR87", "TOPMAR88", "TOPMAR89"}) {
        names.push_back({DrawingKind::Symbol, name});
    }
    // The same name may be needed in several sets: QUESMRK1 is required as a symbol, a line style
    // and a pattern, and one does not stand in for another.
    for (const char* name :
         {"ACHARE51", "ACHRES51", "CHCRDEL1", "CTNARE51", "CTYARE51", "ENTRES51", "FSHRES51", "LOWACC01", "LOWACC21",
          "LOWACC31", "LOWACC41", "NAVARE51", "QUESMRK1", "RECTRC09", "PLNRTE03"}) {
        names.push_back({DrawingKind::Linestyle, name});
    }
    for (const char* name : {"AIRARE02", "DIAMOND1", "DRGARE01", "FOULAR01", "QUESMRK1"}) {
        names.push_back({DrawingKind::Pattern, name});
    }
    return names;
}

// Palettes, drawings and problems are appended, so the content should start empty. When it returns
// false, the content holds whatever was built up to that point.
bool BuildLibraryContent(const DaiLibrary& library, LibraryContent& content, std::string& error)
{
    const std::vector<std::string_view>& tokens = ColourTokenOrder();
    content.tokens.assign(tokens.begin(), tokens.end());
    for (const PaletteSource& source : kPalettes) {
        const DaiColourTable* table = library.FindTable(source.table);
        if (table == nullptr) {
            error = std::string("the colour table ") + source.table + " is missing";
            return false;
        }
        PaletteContent palette;
        palette.key = source.key;
        // Walks the tokens and not the table, so colour i belongs to token i whatever the table's
        // own order. Colours with other tokens are ignored, and of a repeated token the first
        // entry counts.
        for (std::string_view token : tokens) {
            auto colour = std::find_if(table->colours.begin(), table->colours.end(),
                                       [&](const DaiColour& c) { return c.token == token; });
            if (colour == table->colours.end()) {
                error = std::string("the colour table ") + source.table + " lacks " + std::string(token);
                return false;
            }
            palette.colours.push_back(CieToSrgb(colour->x, colour->y, colour->luminance));
        }
        content.palettes.push_back(std::move(palette));
    }

    for (const DaiDrawing& source : library.drawings) {
        std::vector<Drawing>& set = SetOf(content, source.kind);
        // Compares only with drawings already converted. If the first of two equal names failed to
        // convert, it is not in the set and the second still gets its chance.
        if (std::any_of(set.begin(), set.end(), [&](const Drawing& d) { return d.name == source.name; })) {
            content.problems.push_back(std::string(KindName(source.kind)) + " " + source.name +
                                       " appears twice; the first is kept");
            continue;
        }
        Drawing drawing;
        if (!ConvertDrawing(source, drawing, content.problems)) {
            content.problems.push_back(std::string(KindName(source.kind)) + " " + source.name + " left out");
            continue;
        }
        set.push_back(std::move(drawing));
    }
    // Names are unique within a set by now, so the sorted order does not depend on the order in
    // the source.
    for (std::vector<Drawing>* set : {&content.symbols, &content.linestyles, &content.patterns}) {
        std::sort(set->begin(), set->end(), [](const Drawing& a, const Drawing& b) { return a.name < b.name; });
    }
    return true;
}

std::vector<std::string> MissingRequiredNames(const LibraryContent& content)
{
    std::vector<std::string> missing;
    for (const RequiredName& required : RequiredDrawingNames()) {
        const std::vector<Drawing>& set = SetOf(content, required.kind);
        // The search stays within the set of the required kind, so a pattern of the right name
        // does not satisfy a missing symbol.
        if (std::none_of(set.begin(), set.end(), [&](const Drawing& d) { return d.name == required.name; })) {
            missing.push_back(std::string(KindName(required.kind)) + " " + required.name);
        }
    }
    return missing;
}

}  // namespace Velkor
