// Draws, through the chart painters, a sheet of representative S-52 point symbols, soundings, complex line styles,
// simple lines, area patterns, light sectors and chart texts in each palette, so a person can compare the painters'
// output with the S-52 presentation library:
//
//   helmward_painter_sheet <output folder> [<velkor.pslb>]
//
// Writes painter-sheet-day.png, painter-sheet-dusk.png and painter-sheet-night.png. The sheet is drawn at 0.25 mm
// per pixel. The pattern panel states the cell size the painter gives each pattern, in millimetres; the last panel
// shows soundings and thin pens at 0.25, 0.28 and 0.30 mm per pixel, enlarged four times pixel for pixel. Without a
// file the library built into the program is drawn.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Text.h"
#include "chart/ColorTable.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "tools/support/SheetSupport.h"

namespace {

using namespace Velkor;

// Shared by the chart painter, the text painter, Px() and the pattern cell sizes, so the scale
// stays the same across the sheet. The headings in Draw() spell out 0.25 as plain text and do not
// follow a change made here.
constexpr float kPixelSize = 0.25f;
// Several panels are laid out to fit this width with fixed steps. PitchStudy() places three
// samples 600 pixels apart from x = 20, and the last ends at 1220 + 560 = 1780, exactly one margin
// short of the edge.
constexpr int kWidth = 1800;
constexpr int kMargin = 20;

// Looked up in the library's symbols. The grid grows with the table, so a name can be added
// without touching the layout, and a name the library lacks keeps its cell and is captioned
// "(none)".
const char* const kPointSymbols[] = {
    "CHKSYM01", "BOYLAT13", "BOYLAT14", "BOYCAR01", "BOYCAR02", "BOYCAR03", "BOYCAR04", "BOYISD12",
    "BOYSAW12", "BOYSPP11", "BOYCAN60", "BOYMOR11", "BCNLAT15", "BCNLAT16", "BCNCAR01", "BCNISD21",
    "BCNSPP13", "LIGHTS11", "LIGHTS12", "LIGHTS13", "LIGHTS81", "LITFLT01", "LITVES01", "WRECKS01",
    "WRECKS04", "WRECKS05", "OBSTRN01", "OBSTRN03", "OBSTRN11", "UWTROC03", "UWTROC04", "DANGER01",
    "ISODGR01", "TOPMAR02", "TOPMAR10", "TOPMAR22", "ACHARE02", "ACHPNT01", "RDOSTA02", "RTPBCN02",
    "POSGEN03", "CHINFO06", "QUESMRK1", "NORTHAR1", "EMAREMG1", "INFARE51", "CTNARE51", "ENTRES51",
};

// Looked up in the library's linestyles, a separate collection from the symbols. QUESMRK1 stands
// in this table, in kPointSymbols and in kPatterns, and means a different object in each.
const char* const kLineStyles[] = {
    "ACHARE51", "CTNARE51", "CTYARE51", "ENTRES51", "FSHRES51", "NAVARE51", "RESARE51", "CBLSUB06", "PIPSOL06",
    "ESSARE01", "MARSYS51", "LOWACC01", "QUESMRK1", "RECTRC09", "DWRTCL08", "CHCRDEL1", "ADMARE01", "NONHODAT",
};

// Looked up in the library's patterns. Patterns() picks the ground colour under three of these by
// comparing the name, so renaming NODATA03, MARSHES1 or VEGATN03 here also needs a change there.
const char* const kPatterns[] = {
    "DIAMOND1", "AIRARE02", "DRGARE01", "FOULAR01", "QUESMRK1", "OVERSC01", "NODATA03", "MARSHES1",
    "SNDWAV01", "RCKLDG01", "ICEARE04", "TSSJCT02", "PRTSUR01", "VEGATN03", "DQUALA11", "MARCUL02",
};

using ToolSupport::OpaqueToken;

// One sheet in one palette. The constructor opens the canvas on the image and attaches both
// painters, Draw() runs the panels from top to bottom, and Write() closes the canvas and saves the
// image. Check Ok() before Draw() or Write(), because a failed constructor returns before the
// canvas has begun drawing. Each panel method takes the y where it starts and returns the y where
// the next may start, so the last value gives the height used.
class Sheet {
public:
    // Keeps references to the library and the palette, so both must outlive the sheet. The height
    // affects only the image: the panels do not read it when they work out their positions.
    Sheet(const PresentationLibrary& library, const ColorTable& palette, int height)
        : library_(library), palette_(palette)
    {
        // The steps run left to right and stop at the first failure, so the canvas is not opened
        // on an image that could not be created.
        ok_ = image_.Create(kWidth, height) && canvas_.BeginImage(image_) &&
              painter_.SyncPresentationLibrary(&library, kPixelSize, 1.0f, palette.key);
        if (!ok_) {
            return;
        }
        canvas_.BeginDraw();
        // The deep water colour is the ground of the whole sheet. Symbols, soundings and most
        // patterns are drawn straight onto it.
        canvas_.Clear(Color(OpaqueToken(library, palette, "DEPDW")));
        painter_.AttachCanvas(&canvas_);
        text_.SetPixelSize(kPixelSize);
        text_.AttachCanvas(&canvas_);
        // Taken from the palette, so captions and rules change with day, dusk and night.
        ink_ = OpaqueToken(library, palette, "CHBLK");
        grey_ = OpaqueToken(library, palette, "CHGRD");
    }

    bool Ok() const { return ok_; }

    // Returns the y below the last panel, without the bottom margin. The six panels advance by
    // 298, 100, 640, 410, 320 and 350 pixels, 2118 in total, and the headings come on top of that.
    // A panel that draws further down than it reports would run into the next heading.
    int Draw()
    {
        int top = kMargin;
        top = Heading(top, "Point symbols (0.25 mm per pixel; + marks the pivot)");
        top = PointSymbols(top);
        top = Heading(top, "Soundings and turned symbols");
        top = Soundings(top);
        top = Heading(top, "Complex line styles along a bent line, and simple lines");
        top = LineStyles(top);
        top = Heading(top, "Area patterns (cell = the painter's repeat in millimetres)");
        top = Patterns(top);
        top = Heading(top, "Light sectors and chart texts");
        top = SectorsAndTexts(top);
        top = Heading(top, "Soundings and thin pens at 0.25, 0.28 and 0.30 mm per pixel, each pixel shown 4 x 4");
        top = PitchStudy(top);
        return top;
    }

    // Ends the drawing, so it comes last: the painters let go of the canvas, the canvas finishes
    // and releases the image, and only then is the image encoded. The sheet cannot be drawn on
    // afterwards.
    bool Write(const std::string& path)
    {
        painter_.DetachCanvas();
        text_.DetachCanvas();
        canvas_.EndDraw();
        canvas_.Reset();
        return ToolSupport::WritePngFile(image_, path);
    }

private:
    // Millimetres on the sheet to pixels: 50 mm gives 50 / 0.25 = 200 pixels.
    float Px(float millimetres) const { return millimetres / kPixelSize; }

    // With the default placement, (x, y) is the middle of the text's top edge, so the caption
    // hangs below the point. The call leaves its own font, the ink colour and no halo set on
    // text_, so code that wants another style must set it after the last Label() call, as
    // SectorsAndTexts() does.
    void Label(float x, float y, const std::string& text, int horizontal = 1, int vertical = 3, float points = 7.0f)
    {
        text_.SetFont(L"", points, false, false);
        text_.textColour = ink_;
        text_.halo = false;
        text_.DrawLabel(x, y, Utf8ToWide(text), horizontal, vertical, 0, 0);
    }

    // Returns the y at which the panel below the heading starts.
    int Heading(int top, const std::string& title)
    {
        return ToolSupport::DrawSheetHeading(canvas_, text_, top, kMargin, kWidth, title, ink_, grey_);
    }

    // Two short ticks beside the pivot, drawn before the symbol so that the symbol lies on top.
    // The gap runs from x - 3 to x + 4, which is 3.5 pixels either side of the centre of pixel x,
    // and leaves the pivot itself uncovered.
    void PivotMark(int x, int y)
    {
        canvas_.SetLineWidth(1.0f);
        // Replaces the alpha byte of the grey with 0x80, about half opaque, and keeps its three
        // colour bytes.
        canvas_.SetStrokeColor(Color(0x80000000u | (grey_ & 0x00FFFFFFu)));
        // The half pixel puts the one pixel wide line on the middle of a pixel row instead of
        // across two rows.
        canvas_.DrawLine(static_cast<float>(x) - 6, static_cast<float>(y) + 0.5f, static_cast<float>(x) - 3,
                         static_cast<float>(y) + 0.5f);
        canvas_.DrawLine(static_cast<float>(x) + 4, static_cast<float>(y) + 0.5f, static_cast<float>(x) + 7,
                         static_cast<float>(y) + 0.5f);
    }

    int SymbolIndex(const char* name) const { return library_.symbols.IndexOf(name); }

    int PointSymbols(int top)
    {
        constexpr int kColumns = 16;
        const int cellWidth = (kWidth - 2 * kMargin) / kColumns;
        constexpr int kCellHeight = 96;
        int drawn = 0;
        for (const char* name : kPointSymbols) {
            const int index = SymbolIndex(name);
            // Column from the remainder, row from the quotient, with the pivot in the middle of
            // the cell's width. Cells are 1760 / 16 = 110 pixels wide, so entry 16 (BCNSPP13)
            // falls in column 0 of row 1, at x = 20 + 55 = 75 and y = top + 96 + 38.
            const int x = kMargin + (drawn % kColumns) * cellWidth + cellWidth / 2;
            const int y = top + (drawn / kColumns) * kCellHeight + 38;
            // A negative index means the library has no such symbol. It must be caught before the
            // cast, since -1 would become 65535 as a uint16_t.
            if (index >= 0) {
                PivotMark(x, y);
                painter_.DrawSymbol(static_cast<uint16_t>(index), x, y, 0);
                Label(static_cast<float>(x), static_cast<float>(y) + 40, name);
            } else {
                Label(static_cast<float>(x), static_cast<float>(y) + 40, std::string(name) + " (none)");
            }
            ++drawn;
        }
        // Rounds up to whole rows: 48 entries give 63 / 16 = 3 rows, and a 49th would open a
        // fourth.
        return top + ((drawn + kColumns - 1) / kColumns) * kCellHeight + 10;
    }

    // Draws digit symbols named prefix + position + digit around one pivot.
    void Sounding(int x, int y, const char* prefix, std::initializer_list<std::pair<int, int>> digits)
    {
        // The digits share one pivot, and each digit symbol carries its own offset from it. {2,
        // 1}, {1, 2}, {5, 5} with SOUNDG draws SOUNDG21, SOUNDG12 and SOUNDG55, which together
        // read 12.5. A digit missing from the library is left out without a caption.
        for (auto [position, digit] : digits) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%d%d", prefix, position, digit);
            const int index = SymbolIndex(name);
            if (index >= 0) {
                painter_.DrawSymbol(static_cast<uint16_t>(index), x, y, 0);
            }
        }
    }

    int Soundings(int top)
    {
        const int y = top + 40;
        // The initializer_list members do not own their pairs. They refer to arrays that live as
        // long as depths does, so a Depth must not be kept beyond this method.
        struct Depth {
            const char* text;
            const char* prefix;
            std::initializer_list<std::pair<int, int>> digits;
        };
        // Position 5 holds the tenths. The whole digits use positions 2, 1 and 0 from left to
        // right, and the numbering shifts with the depth: the units of 48 are at 0, but those of
        // 12.5 and 3.2 are at 1, next to the tenths.
        const Depth depths[] = {
            {"3.2 shallow", "SOUNDS", {{1, 3}, {5, 2}}},       {"7 shallow", "SOUNDS", {{1, 7}}},
            {"12.5 deep", "SOUNDG", {{2, 1}, {1, 2}, {5, 5}}}, {"48 deep", "SOUNDG", {{1, 4}, {0, 8}}},
            {"105 deep", "SOUNDG", {{2, 1}, {1, 0}, {0, 5}}},
        };
        int x = kMargin + 50;
        for (const Depth& depth : depths) {
            PivotMark(x, y);
            Sounding(x, y, depth.prefix, depth.digits);
            Label(static_cast<float>(x), static_cast<float>(y) + 30, depth.text);
            x += 110;
        }
        // A lateral buoy turned to bearings 0, 45, 90 and 200 degrees (clockwise), as attribute-driven symbols are.
        const int buoy = SymbolIndex("BOYLAT13");
        const int arrow = SymbolIndex("NORTHAR1");
        for (double bearing : {0.0, 45.0, 90.0, 200.0}) {
            PivotMark(x, y);
            if (buoy >= 0) {
                // Takes the position first and the symbol index after it, the reverse of
                // DrawSymbol(). The integer types convert silently, so a swapped call would still
                // compile.
                painter_.DrawSymbolAtBearing(x, y, static_cast<uint16_t>(buoy), bearing);
            }
            Label(static_cast<float>(x), static_cast<float>(y) + 30, "BOYLAT13 " + std::to_string(int(bearing)));
            x += 100;
        }
        for (double bearing : {0.0, 30.0, 300.0}) {
            if (arrow >= 0) {
                painter_.DrawSymbolAtBearing(x, y, static_cast<uint16_t>(arrow), bearing);
            }
            // Ten pixels lower than the buoy captions in the same row.
            Label(static_cast<float>(x), static_cast<float>(y) + 40, "NORTHAR1 " + std::to_string(int(bearing)));
            x += 100;
        }
        return top + 100;
    }

    int LineStyles(int top)
    {
        constexpr int kColumns = 3;
        const int cellWidth = (kWidth - 2 * kMargin) / kColumns;
        constexpr int kCellHeight = 90;
        int drawn = 0;
        for (const char* name : kLineStyles) {
            const int index = library_.linestyles.IndexOf(name);
            const int left = kMargin + (drawn % kColumns) * cellWidth + 20;
            // The line reaches from y - 15 to y + 20 around this value, and the caption starts at
            // y + 32, inside the 90 pixel row.
            const int y = top + (drawn / kColumns) * kCellHeight + 30;
            // A gentle bend, then a sharp corner.
            const IntPoint line[] = {
                {left, y + 20}, {left + 220, y}, {left + 380, y + 20}, {left + 420, y - 15}, {left + 520, y + 15}};
            if (index >= 0) {
                painter_.DrawComplexPolyline(line, 5, static_cast<uint16_t>(index));
            }
            // left + 260 is the middle of the 520 pixel line.
            Label(static_cast<float>(left + 260), static_cast<float>(y) + 32,
                  index >= 0 ? name : std::string(name) + " (none)");
            ++drawn;
        }
        // The simple lines start below the last full or partly filled row: 18 styles in 3 columns
        // take 6 rows, 540 pixels.
        top += ((drawn + kColumns - 1) / kColumns) * kCellHeight;
        // Simple lines: solid, dashed, dotted, 1 and 2 pixels wide, in the magenta of restrictions.
        const uint32_t magenta = OpaqueToken(library_, palette_, "CHMGD");
        const char* kinds[] = {"solid", "dashed", "dotted"};
        // The painter's line kind is the same number as the index into kinds, so the captions are
        // right only while that array keeps this order.
        for (uint8_t kind = 0; kind < 3; ++kind) {
            for (int wide = 1; wide <= 2; ++wide) {
                // Six samples in one row, with the two widths of a kind side by side. The dotted 2
                // pixel line is number 2 * 2 + 2 - 1 = 5 and starts at 40 + 5 * 290 = 1490. It
                // ends at 1730, inside the sheet.
                const int left = kMargin + 20 + (kind * 2 + wide - 1) * 290;
                const IntPoint line[] = {
                    {left, top + 30}, {left + 120, top + 30}, {left + 120, top + 60}, {left + 240, top + 45}};
                painter_.DrawStyledPolyline(line, 4, kind, static_cast<float>(wide), magenta);
                Label(static_cast<float>(left + 120), static_cast<float>(top) + 66,
                      std::string(kinds[kind]) + " " + std::to_string(wide) + " px");
            }
        }
        return top + 100;
    }

    int Patterns(int top)
    {
        constexpr int kColumns = 8;
        const int cellWidth = (kWidth - 2 * kMargin) / kColumns;
        constexpr int kCellHeight = 200;
        const uint32_t noData = OpaqueToken(library_, palette_, "NODTA");
        const uint32_t land = OpaqueToken(library_, palette_, "LANDA");
        const uint32_t outline = OpaqueToken(library_, palette_, "CHGRD");
        int drawn = 0;
        for (const char* name : kPatterns) {
            const int index = library_.patterns.IndexOf(name);
            const int left = kMargin + (drawn % kColumns) * cellWidth + 6;
            const int cellTop = top + (drawn / kColumns) * kCellHeight;
            const int right = left + cellWidth - 12;
            const int bottom = cellTop + 150;
            // A square area and a triangle cut from it, as two areas side by side.
            const IntPoint area[] = {{left, cellTop}, {right, cellTop}, {right, bottom}, {left, bottom}};
            const std::string which(name);
            // These patterns get the ground colour they go with: the no-data colour for NODATA03,
            // land for the marsh and vegetation patterns. The others lie directly on the deep
            // water background.
            if (which == "NODATA03") {
                painter_.FillPolygon(area, 4, noData);
            } else if (which == "MARSHES1" || which == "VEGATN03") {
                painter_.FillPolygon(area, 4, land);
            }
            std::string caption = name;
            if (index >= 0) {
                painter_.FillPatternRing(area, 4, static_cast<uint16_t>(index));
                // Read straight after the fill, because the memo describes a brush the painter has
                // at hand and not necessarily this one. Comparing its index with ours keeps
                // another pattern's size out of the caption.
                const PatternBrushMemo* memo = painter_.BrushMemo();
                // The cast gives null if the entry is not a Pattern, and the size is then left out
                // of the caption.
                const auto* pattern = dynamic_cast<const Pattern*>(library_.patterns.At(index));
                if (memo != nullptr && memo->index == index && pattern != nullptr) {
                    // With fillType 1 the tile is a single cell. Otherwise it counts as two cells
                    // each way and the caption adds "stg". A tile 40 pixels wide therefore reads
                    // 40 * 0.25 = 10.00 mm in the first case and 20 * 0.25 = 5.00 mm in the
                    // second.
                    const int repeat = pattern->fillType == 1 ? 1 : 2;
                    char cell[64];
                    std::snprintf(cell, sizeof cell, " cell %.2f x %.2f mm%s",
                                  memo->tileWidth / repeat * static_cast<double>(kPixelSize),
                                  memo->tileHeight / repeat * static_cast<double>(kPixelSize),
                                  pattern->fillType == 1 ? "" : " stg");
                    caption += cell;
                }
            } else {
                caption += " (none)";
            }
            // Drawn after the fill so that the pattern does not cover the outline.
            painter_.DrawStyledPolyline(area, 4, 0, 1.0f, outline);
            // Four points give three edges, as the polyline is not closed. The left edge, from the
            // last corner back to the first, needs its own call.
            const IntPoint closing[] = {area[3], area[0]};
            painter_.DrawStyledPolyline(closing, 2, 0, 1.0f, outline);
            Label(static_cast<float>(left + right) / 2, static_cast<float>(bottom) + 8, caption);
            ++drawn;
        }
        return top + ((drawn + kColumns - 1) / kColumns) * kCellHeight + 10;
    }

    int SectorsAndTexts(int top)
    {
        // Light sectors: white, red and green sectors of one light, and a sector drawn only by its limits.
        const int lx = kMargin + 160;
        // Leaves room above the light for the largest radius: 26 mm is 104 pixels at this scale.
        const int ly = top + 170;
        const struct {
            float from, to;
            const char* token;
            int radius;
        } sectors[] = {
            {250, 290, "LITYW", 20}, {290, 340, "LITRD", 20}, {200, 250, "LITGN", 20}, {20, 90, "CHBLK", 26}};
        for (const auto& s : sectors) {
            LightSector sector;
            sector.startBearing = s.from;
            sector.endBearing = s.to;
            sector.radiusMm = s.radius;
            // An unknown token gives a negative index, which max() turns into entry 0. Without it
            // the cast would wrap to a large index.
            sector.colourIndex = static_cast<uint16_t>(std::max(0, library_.colorTokens.IndexOf(s.token)));
            painter_.DrawLightSectorArc(0.0, lx, ly, sector);
        }
        const int light = SymbolIndex("LIGHTS11");
        if (light >= 0) {
            // Drawn after the arcs, so the light symbol lies over the point where they are
            // centred.
            painter_.DrawSymbol(static_cast<uint16_t>(light), lx, ly, 0);
        }
        Label(static_cast<float>(lx), static_cast<float>(ly) + 130,
              "sectors Y 250-290, R 290-340, G 200-250, limits 20-90");

        // S-52 justification: each of the nine placements at its own point (the red cross), then offsets.
        const Color cross(OpaqueToken(library_, palette_, "CHRED"));
        // Sets width and colour on each call, so a cross does not depend on what the text drawn
        // before it left on the canvas.
        auto mark = [&](float x, float y) {
            canvas_.SetLineWidth(1.0f);
            canvas_.SetStrokeColor(cross);
            canvas_.DrawLine(x - 5, y, x + 5, y);
            canvas_.DrawLine(x, y - 5, x, y + 5);
        };
        // Must come after the Label() call above, which sets its own font. The halo is still off
        // from that call.
        text_.SetFont(L"", 9.0f, false, false);
        text_.textColour = ink_;
        for (int h = 1; h <= 3; ++h) {
            for (int v = 1; v <= 3; ++v) {
                // One column per horizontal value and one row per vertical value: h = 2, v = 3 is
                // placed at x = 440 + 120 = 560 and y = top + 160.
                const float x = static_cast<float>(kMargin + 420 + (h - 1) * 120);
                const float y = static_cast<float>(top + 40 + (v - 1) * 60);
                mark(x, y);
                text_.DrawLabel(x, y, Utf8ToWide("h" + std::to_string(h) + " v" + std::to_string(v)), h, v, 0, 0);
            }
        }
        const float ox = static_cast<float>(kMargin + 420);
        const float oy = static_cast<float>(top + 230);
        mark(ox, oy);
        // The last two arguments are the x and y offsets. The cross stays at the point without the
        // offset, so the shift of the text can be seen against it.
        text_.DrawLabel(ox, oy, L"x+2", 3, 3, 2, 0);
        mark(ox + 120, oy);
        text_.DrawLabel(ox + 120, oy, L"y-1", 3, 3, 0, -1);
        mark(ox + 240, oy);
        text_.DrawLabel(ox + 240, oy, L"x-2 y+1", 2, 3, -2, 1);
        Label(static_cast<float>(kMargin + 540), static_cast<float>(top) + 270,
              "justification h (1 centre, 2 right, 3 left) x v (1 bottom, 2 centre, 3 top); offsets in characters");

        const int wx = kMargin + 900;
        text_.SetFont(L"", 10.0f, false, false);
        // Stays on until it is cleared, so it is switched off right after this one text to keep
        // the following samples plain.
        text_.halo = true;
        text_.haloColour = OpaqueToken(library_, palette_, "CHWHT");
        text_.textColour = ink_;
        text_.DrawLabel(static_cast<float>(wx), static_cast<float>(top) + 40, L"Halo: Port Anchorage 港口", 3, 3, 0, 0);
        text_.halo = false;
        text_.SetFont(L"", 8.0f, false, true);
        text_.DrawLabel(static_cast<float>(wx), static_cast<float>(top) + 80, L"8 pt italic: Fl(2)R.6s12m5M", 3, 3, 0,
                        0);
        text_.SetFont(L"", 12.0f, true, false);
        text_.DrawLabel(static_cast<float>(wx), static_cast<float>(top) + 110, L"12 pt bold: PILOT BOARDING", 3, 3, 0,
                        0);
        text_.SetFont(L"", 10.0f, false, false);
        const std::wstring wrapped =
            L"Restricted area: anchoring and fishing prohibited; vessels keep clear of the cable (wrapped at 50 mm)";
        const float wrapWidth = Px(50.0f);
        // Centred text takes the middle of the column as its x, so a column from wx = 920 to 1120
        // is passed as 1020. Measuring and drawing must get the same arguments and the same font,
        // or the frame would not show where the text really goes.
        const TextBox box = text_.MeasureWrappedLabel(static_cast<float>(wx) + wrapWidth / 2,
                                                      static_cast<float>(top) + 160, wrapWidth, wrapped, 1, 3, 0, 0);
        canvas_.SetStrokeColor(Color(grey_));
        canvas_.DrawRect(box.left, box.top, box.right, box.bottom, PaintMode::Stroke);
        text_.DrawWrappedLabel(static_cast<float>(wx) + wrapWidth / 2, static_cast<float>(top) + 160, wrapWidth,
                               wrapped, 1, 3, 0, 0);
        return top + 320;
    }

    // Draws the samples at one pixel pitch into a small image and copies it here enlarged, pixel for pixel.
    int PitchStudy(int top)
    {
        constexpr int kZoom = 4;
        constexpr int kSampleWidth = 140;
        constexpr int kSampleHeight = 60;
        const float pitches[] = {0.25f, 0.28f, 0.30f};
        int left = kMargin;
        for (float pitch : pitches) {
            // Each pitch has its own image, canvas and painter, because a painter is set up for
            // one pixel size and painter_ is already set to kPixelSize.
            Image sample;
            Canvas canvas;
            if (!sample.Create(kSampleWidth, kSampleHeight) || !canvas.BeginImage(sample)) {
                // left moves on only at the end of the loop body, so a skipped pitch leaves no gap
                // and the next one takes its place.
                continue;
            }
            RasterChartPainter painter;
            painter.SyncPresentationLibrary(&library_, pitch, 1.0f, palette_.key);
            canvas.BeginDraw();
            canvas.Clear(Color(OpaqueToken(library_, palette_, "DEPDW")));
            painter.AttachCanvas(&canvas);
            auto draw = [&](const char* name, int x, int y) {
                const int index = library_.symbols.IndexOf(name);
                if (index >= 0) {
                    painter.DrawSymbol(static_cast<uint16_t>(index), x, y, 0);
                }
            };
            // The first three symbols share the pivot (16, 16) and read 12.5. The next two read
            // 3.2 and the three after them 105, the same digits as in Soundings().
            draw("SOUNDG21", 16, 16);
            draw("SOUNDG12", 16, 16);
            draw("SOUNDG55", 16, 16);
            draw("SOUNDS13", 46, 16);
            draw("SOUNDS52", 46, 16);
            draw("SOUNDG21", 86, 16);
            draw("SOUNDG10", 86, 16);
            draw("SOUNDG08", 86, 16);
            draw("BOYLAT13", 118, 20);
            draw("DANGER01", 20, 44);
            draw("WRECKS05", 56, 44);
            const int cable = library_.linestyles.IndexOf("CBLSUB06");
            if (cable >= 0) {
                const IntPoint line[] = {{76, 46}, {138, 40}};
                painter.DrawComplexPolyline(line, 2, static_cast<uint16_t>(cable));
            }
            // Same order as in Write(): the drawing has to be finished and the image released
            // before its pixels are read.
            painter.DetachCanvas();
            canvas.EndDraw();
            canvas.Reset();

            ImagePixelLock lock;
            if (lock.Lock(sample)) {
                // Each sample pixel becomes a filled 4 x 4 block. Stretching the image instead
                // could blend neighbouring pixels and hide the very edges this panel is meant to
                // show.
                for (int y = 0; y < kSampleHeight; ++y) {
                    for (int x = 0; x < kSampleWidth; ++x) {
                        const uint8_t* p = lock.PixelAt(x, y);
                        // The first and third bytes change places on the way into Color, and alpha
                        // is fixed at 255 so that a block hides the background completely.
                        canvas_.SetColor(Color{p[2], p[1], p[0], 255});
                        canvas_.FillRect(static_cast<float>(left + x * kZoom), static_cast<float>(top + y * kZoom),
                                         static_cast<float>(left + (x + 1) * kZoom),
                                         static_cast<float>(top + (y + 1) * kZoom));
                    }
                }
                // The lock is given up before the same image is drawn. This second copy sits 10
                // pixels below the 240 pixel high enlargement.
                lock.Unlock();
                canvas_.DrawImage(sample, RectF{static_cast<float>(left),
                                                static_cast<float>(top + kSampleHeight * kZoom + 10), 0, 0});
            }
            char caption[64];
            std::snprintf(caption, sizeof caption, "%.2f mm per pixel (x4, and 1:1 below)", pitch);
            Label(static_cast<float>(left + kSampleWidth * kZoom / 2),
                  static_cast<float>(top + kSampleHeight * kZoom + 80), caption);
            left += kSampleWidth * kZoom + 40;
        }
        // 240 pixels of enlargement, then 110 for the 60 pixel copy, its gap and the caption at +
        // 80.
        return top + kSampleHeight * kZoom + 110;
    }

    const PresentationLibrary& library_;
    const ColorTable& palette_;
    // The order of these members matters. They are destroyed from last to first, so the painters
    // go before the canvas and the canvas before the image. The measuring sheet in main() relies
    // on this, as it is dropped without Write().
    Image image_;
    Canvas canvas_;
    RasterChartPainter painter_;
    RasterChartTextPainter text_;
    uint32_t ink_ = 0xFF000000;
    uint32_t grey_ = 0xFF808080;
    bool ok_ = false;
};

}  // namespace

// Exit code 2 means a missing argument. Code 1 means that the library, the drawing or a file
// failed, or that no palette was found, and 0 that at least one sheet was written. A failure stops
// the run but leaves the sheets already written in place.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [<velkor.pslb>]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // Declared here, outside the loop, because the library pointer may refer to it and every sheet
    // uses that pointer.
    PresentationLibrary fromFile;
    const PresentationLibrary* library = ToolSupport::SheetLibrary(argc > 2 ? argv[2] : nullptr, fromFile);
    if (library == nullptr) {
        return 1;
    }
    const char* names[] = {"day", "dusk", "night"};
    int written = 0;
    for (uint8_t key = 0; key < 3; ++key) {
        const ColorTable* palette = library->colorTokens.Palette(key);
        // A palette the library lacks is skipped without a message, and the other palettes are
        // still drawn.
        if (palette == nullptr) {
            continue;
        }
        // Drawn twice: once to find the height, once on an image of that height.
        int height = 0;
        {
            // The inner block frees this 4000 pixel high image before the real one is created. The
            // height comes from the panels' own arithmetic, not from the pixels drawn. Both passes
            // must lay out the same way, or the second would be cut off or padded.
            Sheet probe(*library, *palette, 4000);
            if (!probe.Ok()) {
                std::fprintf(stderr, "cannot draw the sheet\n");
                return 1;
            }
            height = probe.Draw() + kMargin;
        }
        Sheet sheet(*library, *palette, height);
        if (!sheet.Ok()) {
            std::fprintf(stderr, "cannot draw the sheet\n");
            return 1;
        }
        sheet.Draw();
        const std::string path = folder + "/painter-sheet-" + names[key] + ".png";
        if (!sheet.Write(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
        ++written;
    }
    // Called after the loop, when the sheets, each local to one pass, are already destroyed and no
    // painter is left that uses the library.
    FreePresentationLibraryGlobals();
    return written > 0 ? 0 : 1;
}
