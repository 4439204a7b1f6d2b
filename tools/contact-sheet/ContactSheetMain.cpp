// Draws every symbol, line style and pattern of the built-in presentation library into PNG images, one sheet per
// palette, each drawing in its own cell with its name beneath it, so they can be compared with the S-52
// presentation library by eye:
//
//   helmward_contact_sheet <output folder> [<velkor.pslb>]
//
// Writes contact-sheet-day.png, contact-sheet-dusk.png and contact-sheet-night.png. Without a file it draws the
// library built into the program. Drawings are shown at 0.1 mm per pixel; one too large for its cell is shrunk to
// fit and its label ends in "*". Line styles show one repeat of the line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Text.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tools/support/SheetSupport.h"

namespace {

using namespace Velkor;

// Turns each palette of a presentation library into one PNG grid of its drawings. main picks the
// library and calls DrawSheet for each palette it finds. DrawSheet measures the sheet, creates the
// image and walks the three sections cell by cell, working out a scale and an origin for each
// drawing. DrawingPainter then replays the strokes of that drawing, and of the drawings it calls,
// as canvas paths. Both share one canvas, and the painter changes its pen, so DrawSheet sets the
// frame's pen again for every cell.
constexpr float kPixelsPerUnit = 0.1f;  // symbol units are 0.01 mm; one pixel is 0.1 mm
// One pen unit is 20 symbol units, so at the unshrunk scale a pen of width 1 is 20 * 0.1 = 2
// pixels thick.
constexpr float kPenUnitMm = 0.2f;      // a pen width of 1 is 0.2 mm
constexpr int kCellWidth = 160;
constexpr int kCellHeight = 150;
// The label strip is part of the cell height: 150 - 18 leaves 132 pixels for the drawing and its
// padding.
constexpr int kLabelHeight = 18;
constexpr int kColumns = 16;
constexpr int kMargin = 10;
constexpr int kHeaderHeight = 30;

// One titled block of the sheet. The set is borrowed from the library, which has to outlive the
// section.
struct Section {
    const char* title;
    const Symbols* set;
};

// Draws the strokes of a drawing with its pivot at (originX, originY), at scale pixels per symbol unit.
class DrawingPainter {
public:
    DrawingPainter(Canvas& canvas, const PresentationLibrary& library, const ColorTable& palette)
        : canvas_(canvas), library_(library), palette_(palette)
    {
    }

    void Draw(const Symbol& drawing, float originX, float originY, float scale)
    {
        // The chain holds the drawings now being drawn, beginning with this one; DrawStrokes asks
        // it before it follows a call to another symbol.
        SymbolCallChain chain(&drawing);
        DrawStrokes(drawing, originX, originY, scale, chain);
    }

private:
    // Looks the token up by name in the library and takes its colour from this sheet's palette, so
    // the same drawing changes colour from sheet to sheet. The alpha comes from the pen or brush
    // and replaces the palette's own.
    Color TokenColor(const std::string& token, uint8_t alpha) const
    {
        Color colour(palette_.ColorAt(library_.colorTokens.IndexOf(token)));
        colour.a = alpha;
        return colour;
    }

    void DrawStrokes(const Symbol& drawing, float originX, float originY, float scale, SymbolCallChain& chain)
    {
        // Coordinates are taken relative to the pivot before scaling. With pivot 100, origin 80
        // and scale 0.1, x = 350 lands at 80 + 250 * 0.1 = 105.
        auto mapX = [&](int16_t x) { return originX + static_cast<float>(x - drawing.pivotX) * scale; };
        auto mapY = [&](int16_t y) { return originY + static_cast<float>(y - drawing.pivotY) * scale; };
        for (const auto& stroke : drawing.strokes) {
            if (const auto* call = dynamic_cast<const SkSC*>(stroke.get())) {
                const Symbol* called = call->CalledSymbol(&library_);
                // A symbol that is not found, or that the chain refuses, is left out and the rest
                // of the drawing goes on. Leave may only follow an Enter that succeeded, or the
                // chain would lose an outer drawing.
                if (called != nullptr && chain.Enter(called)) {
                    // The call's point becomes the new origin, so the called symbol's own pivot
                    // lands on it; the scale is passed on unchanged.
                    DrawStrokes(*called, mapX(call->x), mapY(call->y), scale, chain);
                    chain.Leave();
                }
                continue;
            }
            const auto* path = dynamic_cast<const SkPath*>(stroke.get());
            // Paths with neither pen nor brush are dropped before anything reaches the canvas. The
            // choice of paint mode below relies on this: without a pen there must be a brush.
            if (path == nullptr || (!path->pen && !path->brush)) {
                continue;
            }
            PathCommandWalker walker(path->commands, path->coordinates);
            PathCommand command;
            while (walker.Next(command)) {
                const int16_t* v = command.values;
                switch (command.letter) {
                case 'M': canvas_.MoveTo(mapX(v[0]), mapY(v[1])); break;
                case 'L':
                    // One L command may carry several points, two values each. The test on i + 1
                    // ignores an odd value at the end.
                    for (size_t i = 0; i + 1 < command.valueCount; i += 2) {
                        canvas_.LineTo(mapX(v[i]), mapY(v[i + 1]));
                    }
                    break;
                case 'C':
                    canvas_.BezierTo(mapX(v[0]), mapY(v[1]), mapX(v[2]), mapY(v[3]), mapX(v[4]), mapY(v[5]));
                    break;
                case 'Q': canvas_.QuadraticBezierTo(mapX(v[0]), mapY(v[1]), mapX(v[2]), mapY(v[3])); break;
                case 'A':
                    // The third value is a radius in symbol units, used for both axes, so it is
                    // scaled but not moved by the pivot.
                    canvas_.ArcTo(mapX(v[0]), mapY(v[1]), v[2] * scale, v[2] * scale, command.large != 0,
                                  command.sweep != 0);
                    break;
                // An ellipse is given by its box. It is drawn as two half arcs, from the middle of
                // the left side to the right and back, because a single arc that ends where it
                // starts has no definite shape. A box from -50 to 50 at scale 0.1 gives a radius
                // of 5 pixels.
                case 'E': {
                    float left = mapX(v[0]);
                    float top = mapY(v[1]);
                    float right = mapX(v[2]);
                    float bottom = mapY(v[3]);
                    float rx = (right - left) / 2;
                    float ry = (bottom - top) / 2;
                    float cy = (top + bottom) / 2;
                    canvas_.MoveTo(left, cy);
                    canvas_.ArcTo(right, cy, rx, ry, false, false);
                    canvas_.ArcTo(left, cy, rx, ry, false, false);
                    canvas_.ClosePath();
                    break;
                }
                case 'Z': canvas_.ClosePath(); break;
                default: break;
                }
            }
            const PaintMode mode = path->pen && path->brush ? PaintMode::FillStroke
                                   : path->pen              ? PaintMode::Stroke
                                                            : PaintMode::Fill;
            if (path->brush) {
                canvas_.SetColor(TokenColor(path->brush->token, path->brush->alpha));
            }
            if (path->pen) {
                const SkPen& pen = *path->pen;
                canvas_.SetStrokeColor(TokenColor(pen.token, pen.alpha));
                // A width below 1 counts as 1, so the thinnest pen is still visible. The factor
                // 100 turns millimetres into symbol units, and the scale then thins the pen of a
                // shrunk drawing together with its shape.
                canvas_.SetLineWidth(static_cast<float>(std::max<int>(pen.width, 1)) * kPenUnitMm * 100.0f * scale);
                canvas_.SetLineCap(pen.cap == 1 ? LineCap::Flat : pen.cap == 2 ? LineCap::Square : LineCap::Round);
                canvas_.SetLineJoin(pen.join == 1   ? LineJoin::Miter
                                    : pen.join == 2 ? LineJoin::Bevel
                                                    : LineJoin::Round);
            }
            canvas_.EndPath(mode);
        }
    }

    Canvas& canvas_;
    const PresentationLibrary& library_;
    const ColorTable& palette_;
};

// Rounds up to whole rows: 0 drawings take no row, 16 take one and 17 take two.
int SectionRows(const Section& section)
{
    return (section.set->Count() + kColumns - 1) / kColumns;
}

bool DrawSheet(const PresentationLibrary& library, const ColorTable& palette, const std::string& path)
{
    const Section sections[] = {
        {"Symbols", &library.symbols}, {"Line styles", &library.linestyles}, {"Patterns", &library.patterns}};
    // The image needs its height before anything is drawn, so the steps added here must match
    // those by which top moves in the drawing loop. A section of 17 drawings adds 30 + 2 * 150 +
    // 10 = 340 pixels.
    int height = kMargin;
    for (const Section& section : sections) {
        height += kHeaderHeight + SectionRows(section) * kCellHeight + kMargin;
    }
    const int width = 2 * kMargin + kColumns * kCellWidth;

    Image image;
    Canvas canvas;
    if (!image.Create(width, height) || !canvas.BeginImage(image)) {
        return false;
    }
    canvas.BeginDraw();
    Color background(palette.ColorAt(library.colorTokens.IndexOf("DEPDW")));
    background.a = 255;
    canvas.Clear(background);
    // Palette 0 gets black labels and light frames; the other palettes get light grey labels and
    // dark frames, to stand out from their backgrounds.
    const Color label = palette.key == 0 ? Color(0, 0, 0, 255) : Color(170, 170, 170, 255);
    const Color grid = palette.key == 0 ? Color(200, 200, 200, 255) : Color(60, 60, 60, 255);
    canvas.SetFont(L"", 11.0f, false, false);
    canvas.SetTextColor(label);

    DrawingPainter painter(canvas, library, palette);
    int top = kMargin;
    for (const Section& section : sections) {
        canvas.SetFont(L"", 16.0f, false, true);
        const std::string title = std::string(section.title) + " (" + std::to_string(section.set->Count()) + ")";
        canvas.DrawText(static_cast<float>(kMargin), static_cast<float>(top + 4), Utf8ToWide(title));
        canvas.SetFont(L"", 11.0f, false, false);
        top += kHeaderHeight;
        for (int32_t index = 0; index < section.set->Count(); ++index) {
            const Symbol* drawing = section.set->At(index);
            float cellLeft = static_cast<float>(kMargin + (index % kColumns) * kCellWidth);
            float cellTop = static_cast<float>(top + (index / kColumns) * kCellHeight);
            canvas.SetStrokeColor(grid);
            canvas.SetLineWidth(1.0f);
            // The half-pixel inset keeps the one-pixel line wholly inside its own cell, so
            // neighbouring frames do not overlap.
            canvas.DrawRect(cellLeft + 0.5f, cellTop + 0.5f, cellLeft + kCellWidth - 0.5f, cellTop + kCellHeight - 0.5f,
                            PaintMode::Stroke);

            // Fit the drawing's box (pens included) into the cell above the label, centred.
            SymbolBox box = drawing->BoundingBox(&library);
            float boxWidth = static_cast<float>(box.x2 - box.x1);
            float boxHeight = static_cast<float>(box.y2 - box.y1);
            float roomWidth = kCellWidth - 12.0f;
            float roomHeight = kCellHeight - kLabelHeight - 10.0f;
            float scale = kPixelsPerUnit;
            bool shrunk = false;
            // The room is 148 by 122 pixels, so a drawing up to 1480 by 1220 units keeps its true
            // size. A box of 2960 by 1000 takes the smaller of 148 / 2960 and 122 / 1000, which is
            // 0.05. Treating a side as at least 1 unit avoids a division by zero for a flat
            // drawing.
            if (boxWidth * scale > roomWidth || boxHeight * scale > roomHeight) {
                scale = std::min(roomWidth / std::max(boxWidth, 1.0f), roomHeight / std::max(boxHeight, 1.0f));
                shrunk = true;
            }
            float centreX = cellLeft + kCellWidth / 2.0f;
            float centreY = cellTop + 5.0f + roomHeight / 2.0f;
            // Centres the box rather than the pivot. A box from -100 to 300 with its pivot at 0
            // has its middle at 100, so at scale 0.1 the origin moves 10 pixels to the left of the
            // cell's centre.
            float originX = centreX - ((box.x1 + box.x2) / 2.0f - drawing->pivotX) * scale;
            float originY = centreY - ((box.y1 + box.y2) / 2.0f - drawing->pivotY) * scale;
            canvas.Save();
            // The clip keeps strokes off the frame and the label. Restore has to come before the
            // label is written, since the label lies outside the clip.
            canvas.ClipRect(cellLeft + 1, cellTop + 1, cellLeft + kCellWidth - 1, cellTop + kCellHeight - kLabelHeight);
            painter.Draw(*drawing, originX, originY, scale);
            canvas.Restore();

            canvas.SetTextAlign(kAlignCentre, kAlignNear);
            canvas.DrawTextInRect(cellLeft, cellTop + kCellHeight - kLabelHeight, kCellWidth, kLabelHeight,
                                  Utf8ToWide(drawing->name + (shrunk ? "*" : "")));
            // Section titles are drawn without setting an alignment, so the left and top alignment
            // is put back here.
            canvas.SetTextAlign(kAlignLeft, kAlignTop);
        }
        top += SectionRows(section) * kCellHeight + kMargin;
    }
    canvas.EndDraw();
    canvas.Reset();

    return ToolSupport::WritePngFile(image, path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [<velkor.pslb>]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // Declared here so that a library read from a file lives as long as the pointer to it is used.
    PresentationLibrary fromFile;
    const PresentationLibrary* library = ToolSupport::SheetLibrary(argc > 2 ? argv[2] : nullptr, fromFile);
    if (library == nullptr) {
        return 1;
    }
    const char* names[] = {"day", "dusk", "night"};
    int written = 0;
    for (uint8_t key = 0; key < 3; ++key) {
        const ColorTable* palette = library->colorTokens.Palette(key);
        // A palette the library lacks is skipped without an error; the exit code is 1 only if no
        // sheet at all was written.
        if (palette == nullptr) {
            continue;
        }
        std::string path = folder + "/contact-sheet-" + names[key] + ".png";
        if (!DrawSheet(*library, *palette, path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
        ++written;
    }
    FreePresentationLibraryGlobals();
    return written > 0 ? 0 : 1;
}
