/*
 * Copies the importer's plain content into the presentation library and S-57 dictionary objects
 * that are then written as streams. Both builders clear their target, create each record, fill it
 * completely and hand over its ownership, stopping with a message at the first one refused. In the
 * library, tokens come before the palettes that refer to them, and patterns come last, because
 * their spacing depends on a painted box measured against that library. After a failure the target
 * is left partly filled.
 */
#include "tools/s52import/LibraryWriter.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "chart/PresentationLibrary.h"
#include "chart/S57Dictionary.h"

namespace Velkor {

namespace {

// Makes either a call, which keeps only a position and the name of the symbol to draw, or a path
// with its own commands and coordinates. The name is not looked up here.
std::unique_ptr<Stroke> MakeStroke(const DrawingStroke& source)
{
    if (source.isCall) {
        auto call = std::make_unique<SkSC>();
        call->x = source.x;
        call->y = source.y;
        call->symbolName = source.symbolName;
        return call;
    }
    auto path = std::make_unique<SkPath>();
    // Pen and brush are optional; without one, the path keeps the value it was constructed with.
    if (source.pen) {
        path->pen = SkPen{source.pen->token, source.pen->alpha, source.pen->width, source.pen->cap, source.pen->join};
    }
    if (source.brush) {
        path->brush = SkBrush{source.brush->token, source.brush->alpha};
    }
    path->commands.assign(source.commands.begin(), source.commands.end());
    path->coordinates = source.coordinates;
    return path;
}

// Keeps a spacing within 0 to 32767. Values below 0 arise when the painted drawing is larger than
// its box by more than the S-52 spacing.
int16_t Spacing(int32_t value)
{
    return static_cast<int16_t>(std::clamp<int32_t>(value, 0, INT16_MAX));
}

// S-52 repeats a pattern every box plus spacing; the painter repeats it every painted drawing (its box with the
// pens) plus spacing. The difference between the two boxes goes into the spacing, so both give the same cell.
void FoldPatternBox(const PatternFill& fill, const PresentationLibrary& library, Pattern& pattern)
{
    // Without a usable box there is nothing to fold, and the pattern keeps the spacing it already
    // has.
    if (fill.boxWidth <= 0 || fill.boxHeight <= 0) {
        return;
    }
    const SymbolBox painted = pattern.BoundingBox(&library);
    // With a box 400 wide, a painted width of 420 and a minimum of 100, the extra is -20 and the
    // spacing 80: 420 + 80 equals 400 + 100. With a minimum of 10 the result would be -10, which
    // becomes 0, so the cell is 420 instead of 410.
    const int32_t extraWidth = fill.boxWidth - (painted.x2 - painted.x1);
    const int32_t extraHeight = fill.boxHeight - (painted.y2 - painted.y1);
    pattern.horzMin = Spacing(fill.horzMin + extraWidth);
    pattern.horzMax = Spacing(fill.horzMax + extraWidth);
    pattern.vertMin = Spacing(fill.vertMin + extraHeight);
    pattern.vertMax = Spacing(fill.vertMax + extraHeight);
}

bool FillSet(const std::vector<Drawing>& drawings, const PresentationLibrary& library, Symbols& set, const char* what,
             std::string& error)
{
    for (const Drawing& source : drawings) {
        std::unique_ptr<Symbol> drawing = set.CreateDrawing();
        drawing->name = source.name;
        drawing->pivotX = source.pivotX;
        drawing->pivotY = source.pivotY;
        for (const DrawingStroke& stroke : source.strokes) {
            drawing->strokes.push_back(MakeStroke(stroke));
        }
        // The set decides the type of object in CreateDrawing, so the fill data is copied only
        // where that object is a pattern.
        if (auto* pattern = dynamic_cast<Pattern*>(drawing.get())) {
            pattern->fillType = source.fill.fillType;
            pattern->spaceType = source.fill.spaceType;
            pattern->horzMin = source.fill.horzMin;
            pattern->horzMax = source.fill.horzMax;
            pattern->vertMin = source.fill.vertMin;
            pattern->vertMax = source.fill.vertMax;
            // Must follow both the strokes, which determine the painted box, and the plain spacing
            // above, which stays in force when the box is empty.
            FoldPatternBox(source.fill, library, *pattern);
        }
        // The drawing is moved away here, so the message takes the name from the source.
        if (!set.Add(std::move(drawing))) {
            error = std::string(what) + " " + source.name + " appears twice";
            return false;
        }
    }
    return true;
}

}  // namespace

bool BuildPresentationLibrary(const LibraryContent& content, PresentationLibrary& library, std::string& error)
{
    library.Clear();
    library.version = kBuiltInLibraryVersion;
    for (const std::string& token : content.tokens) {
        library.colorTokens.AddToken(token);
    }
    for (const PaletteContent& palette : content.palettes) {
        // The table points at this library's own tokens, and its colours are pushed in the same
        // order as the tokens were added.
        auto table = std::make_unique<ColorTable>(&library.colorTokens);
        table->key = palette.key;
        for (const SrgbColor& colour : palette.colours) {
            table->colors.push_back(PackColor(colour.red, colour.green, colour.blue));
        }
        if (!library.colorTokens.AddPalette(std::move(table))) {
            error = "palette " + std::to_string(palette.key) + " appears twice";
            return false;
        }
    }
    // Stops at the first set that fails, so error describes that one.
    return FillSet(content.symbols, library, library.symbols, "symbol", error) &&
           FillSet(content.linestyles, library, library.linestyles, "line style", error) &&
           FillSet(content.patterns, library, library.patterns, "pattern", error);
}

bool BuildS57Dictionary(const S57Catalogue& catalogue, S57Dictionary& dictionary, std::string& error)
{
    dictionary.Clear();
    dictionary.SetVersion(kBuiltInLibraryVersion);
    for (const S57ClassRow& row : catalogue.classes) {
        auto record = std::make_unique<S57ObjectClass>();
        record->code = row.code;
        record->category = row.category;
        record->flags = row.flags;
        record->acronym = row.acronym;
        record->name = row.name;
        if (!dictionary.AddObjectClass(std::move(record))) {
            error = "object class " + row.acronym + " (" + std::to_string(row.code) + ") repeats a code or acronym";
            return false;
        }
    }
    // Attributes are added through a call of their own, and the same number may occur in both
    // groups: 17055 is the class COMARE and the attribute CLSDNG.
    for (const S57AttributeRow& row : catalogue.attributes) {
        auto record = std::make_unique<S57Attribute>();
        record->code = row.code;
        record->attributeClass = row.attributeClass;
        record->valueType = row.valueType;
        record->flags = row.flags;
        record->acronym = row.acronym;
        record->name = row.name;
        if (!dictionary.AddAttribute(std::move(record))) {
            error = "attribute " + row.acronym + " (" + std::to_string(row.code) + ") repeats a code or acronym";
            return false;
        }
    }
    return true;
}

}  // namespace Velkor
