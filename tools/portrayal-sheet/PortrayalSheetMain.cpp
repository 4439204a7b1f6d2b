// Draws the portrayal frame's parts through the raster chart painter on the built-in presentation library, day
// palette, 0.25 mm per pixel:
//
//   helmward_portrayal_sheet <output.png>
//
// 1. Symbol items: the symbols of each item drawn at its anchor (+ marks it) in array order.
// 2. Symbols turned by their feature's ORIENT attribute, for bearings 0 to 315 and views turned 0 and 30 degrees:
//    on the left of each pair the rotation that SymbolRotation gives, drawn as a rotated-symbol entry; on the right
//    the same symbol drawn from the bearing (DrawRotatedSymbol). The two must look alike, the arrow pointing to the
//    bearing less the view's turn.
// 3. A small cell: its areas on screen clipped to the dashed frame (LoadAreaOnScreenClipped) and filled, then its
//    collected edges in drawing order, each edge once with the list that won it: the coastline (priority 5) over the
//    land's boundary (3), the restricted area's dashed boundary (6) over the land's, the depth area's boundary (1)
//    only where nothing else holds the edge.
#include <cstdio>
#include <string>
#include <vector>

#include "base/PolygonClipper.h"
#include "base/Text.h"
#include "base/ViewMatrix.h"
#include "chart/CellReadState.h"
#include "chart/ChartPainter.h"
#include "chart/ColorTable.h"
#include "chart/InstructionText.h"
#include "chart/PortrayalRecords.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "portrayal/CsContext.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/DrawItems.h"
#include "portrayal/PortrayalGlobals.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "tests/support/ZncWriter.h"
#include "tools/support/SheetSupport.h"

namespace {

using namespace Velkor;
using namespace Velkor::TestSupport;

// Millimetres per pixel, so the sheet of 1200 by 1040 pixels measures 300 by 260 mm.
constexpr float kPixelSize = 0.25f;
constexpr int kWidth = 1200;
constexpr int kHeight = 1040;
constexpr int kMargin = 20;

// Lays the three panels out from top to bottom. Each step takes the y where it may start and
// returns the y where the next one may, so a panel can change its height without touching the
// others.
class Sheet : public ToolSupport::ChartSheet {
public:
    explicit Sheet(const PresentationLibrary& library)
        : ChartSheet(library, kWidth, kHeight, kPixelSize, kMargin, "DEPDW")
    {
    }

    void Draw()
    {
        int top = kMargin;
        top = Heading(top, "Symbol items: each anchor's symbols in array order, rotation 0 (+ marks the anchor)");
        top = SymbolItems(top);
        top = Heading(top, "Symbols turned by ORIENT: left the entry from SymbolRotation, right DrawRotatedSymbol");
        top = TurnedSymbols(top);
        top = Heading(top, "A cell's areas clipped to the dashed frame, and its edges drawn once in drawing order");
        AreasAndEdges(top);
    }

private:
    int SymbolItems(int top)
    {
        // Each inner list is one item, and its order is the drawing order: in the second one
        // ISODGR01 is drawn after DANGER01 and lies over it.
        const std::vector<std::vector<const char*>> items = {
            {"BOYCAN60"},
            {"DANGER01", "ISODGR01"},
            {"LIGHTS11", "BOYLAT13"},
            {"TOPMAR02", "BCNCAR01"},
            {"WRECKS01", "QUESMRK1"},
            {"UWTROC04"},
        };
        const int y = top + 50;
        for (size_t i = 0; i < items.size(); ++i) {
            std::vector<uint16_t> symbols;
            std::string names;
            for (const char* name : items[i]) {
                symbols.push_back(Symbol(name));
                names += (names.empty() ? "" : " + ") + std::string(name);
            }
            // Anchors stand 180 pixels apart, from x = 110 for the first item to x = 1010 for the
            // sixth.
            const int x = kMargin + 90 + static_cast<int>(i) * 180;
            // One item carries all the symbols of its anchor, so the panel shows how they stack
            // within an item and not between items.
            S57Draw::DrawItemSYS item(x, y, symbols, 5);
            DrawSymbolItem(item);
            AnchorMark(x, y);
            Label(static_cast<float>(x), static_cast<float>(y) + 42, names);
        }
        return top + 120;
    }

    int TurnedSymbols(int top)
    {
        // Features carrying ORIENT, read back from a cell like the passes read them.
        const S57Dictionary* dictionary = CurrentS57Dictionary();
        // Attributes are stored in the cell by their code, so without the dictionary's entry for
        // ORIENT no feature can be written; the panel then shrinks to a note.
        const S57Attribute* orient = dictionary != nullptr ? dictionary->FindAttribute("ORIENT") : nullptr;
        if (orient == nullptr) {
            Label(kWidth / 2.0f, static_cast<float>(top) + 20, "no ORIENT in the dictionary");
            return top + 60;
        }
        const double bearings[] = {0, 45, 90, 135, 200, 315};
        ZncCell source;
        // One group of point features, one for each bearing, in the order of the bearings array.
        // The loops below rely on that order when they pair features[i] with bearings[i].
        ZncGroup group;
        group.objectClass = 1;
        group.geometry = 1;
        for (double bearing : bearings) {
            ZncFeature feature;
            char text[16];
            // The value is written as text, and %g keeps it short: 45 becomes "45", without
            // trailing zeros.
            std::snprintf(text, sizeof text, "%g", bearing);
            feature.attributes.push_back({orient->code, text});
            group.features.push_back(feature);
        }
        source.groups.push_back(group);
        ZncLayout layout;
        // The layout receives the place of each record in the bytes, which is how the features are
        // found again below. The bytes are declared before the cell and so outlive it.
        const std::vector<uint8_t> bytes = WriteZncCell(source, &layout);
        ZNCFile cell;
        if (!cell.OpenMemory(bytes.data(), bytes.size())) {
            return top;
        }
        PointBuffer points;
        CellReadState state(points);
        InstSYA sya;
        // Only the symbol and the name of the attribute that turns it are set; both drawing ways
        // below get this same instruction.
        sya.symbol = static_cast<int16_t>(Symbol("NORTHAR1"));
        sya.attribute = "ORIENT";
        int y = top + 45;
        // One row for each turn of the view, 110 pixels apart. The features are read afresh in
        // each row, because the state holds a single current feature.
        for (double view : {0.0, 30.0}) {
            Label(kMargin + 40, static_cast<float>(y) - 5, "view " + std::to_string(static_cast<int>(view)));
            for (size_t i = 0; i < std::size(bearings); ++i) {
                if (!cell.ReadFeatureRecord(layout.groups[0].features[i].recordOffset, state.currentFeature)) {
                    continue;
                }
                // Columns are 170 pixels apart from x = 180; the two symbols of a pair stand 30
                // pixels to either side of the column's centre.
                const int x = kMargin + 160 + static_cast<int>(i) * 170;
                uint16_t rotation = 0;
                // When no rotation can be had, the left symbol is left out while the right one and
                // the label are still drawn, so the gap shows in the picture.
                if (SymbolRotation(state.currentFeature, view, sya, rotation)) {
                    const uint32_t entry[] = {
                        S57Draw::DrawItemSYSA::MakeEntry(static_cast<uint16_t>(sya.symbol), rotation)};
                    S57Draw::DrawItemSYSA item(x - 30, y, entry, 5);
                    // The symbol and the rotation are taken back out of the packed entry instead
                    // of being used directly, so the picture also shows whether packing and
                    // unpacking agree.
                    for (uint32_t e : item.Entries()) {
                        TheChartPainter()->DrawSymbol(S57Draw::DrawItemSYSA::EntrySymbol(e), item.X(), item.Y(),
                                                      S57Draw::DrawItemSYSA::EntryRotation(e));
                    }
                }
                DrawRotatedSymbol(state.currentFeature, view, x + 30, y, sya);
                Label(
                    static_cast<float>(x), static_cast<float>(y) + 40,
                    "ORIENT " + std::to_string(static_cast<int>(bearings[i])) + ", entry " + std::to_string(rotation));
            }
            y += 110;
        }
        return y - 20;
    }

    // Turns instruction text into the encoded form that a cell's portrayal record holds. Parsing
    // and encoding use the same library with which the cell's records are loaded later.
    std::vector<uint8_t> ListBytes(const char* text) const
    {
        InstList list;
        ParseS52Instructions(text, library_, list);
        std::vector<uint8_t> bytes;
        list.Encode(bytes, library_);
        return bytes;
    }

    void AreasAndEdges(int top)
    {
        // Chart units: the land square 0..4000, the depth triangle east of it, a restricted area west of it.
        ZncCell source;
        // Edges are referred to by their index here: 0 to 3 go round the land, 4 to 6 round the
        // depth triangle, 7 is the bent western side of the restricted area, and 8 is the lake, a
        // ring closed in itself.
        source.edges = {
            {{{0, 0}, {4000, 0}}},
            {{{4000, 0}, {4000, 4000}}},
            {{{4000, 4000}, {0, 4000}}},
            {{{0, 4000}, {0, 0}}},
            {{{4000, 0}, {7000, 0}}},
            {{{7000, 0}, {7000, 3000}}},
            {{{7000, 3000}, {4000, 0}}},
            {{{0, 0}, {-2500, 2000}, {0, 4000}}},
            {{{1000, 1000}, {2000, 1000}, {2000, 2000}, {1000, 2000}, {1000, 1000}}},
        };
        // Both record numbers are set alike, so it makes no difference which of the two is looked
        // up. They count from 1 in the order of portrayalRecords below: land 1, depth 2, coast 3,
        // restricted 4.
        auto group = [](int32_t objectClass, uint8_t geometry, int32_t record) {
            ZncGroup g;
            g.objectClass = objectClass;
            g.geometry = geometry;
            g.primaryRecord = record;
            g.alternateRecord = record;
            return g;
        };
        ZncGroup land = group(71, 3, 1);
        ZncFeature square;
        square.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {8, 0}};
        // The first four edges form the outer ring and the fifth alone forms the hole, the lake.
        // The counts must add up to the number of edges listed above.
        square.ringEdgeCounts = {4, 1};
        land.features = {square};
        ZncGroup depth = group(42, 3, 2);
        ZncFeature triangle;
        triangle.edges = {{4, 0}, {5, 0}, {6, 0}};
        depth.features = {triangle};
        ZncGroup coast = group(30, 2, 3);
        ZncFeature shore;
        // The shore shares edge 0 with the land and edge 4 with the depth triangle, so the
        // coastline competes with both boundaries.
        shore.edges = {{0, 0}, {4, 0}};
        coast.features = {shore};
        ZncGroup restricted = group(112, 3, 4);
        ZncFeature zone;
        // Edge 7 runs from (0, 0) to (0, 4000) and edge 3 leads back to (0, 0), which closes the
        // ring. Edge 3 is also the land's western side.
        zone.edges = {{7, 0}, {3, 0x20}};
        restricted.features = {zone};
        // The groups come with priorities 1, 3, 6 and 5, so the coastline arrives after a list
        // that outranks it. The result on the sheet therefore depends on the priorities and not on
        // the order of arrival.
        source.groups = {depth, land, restricted, coast};
        // The first number of each record is its display priority. By it the shared edges fall out
        // as follows: edge 0 goes to the coastline (5 over 3), edge 4 too (5 over 1), and edge 3
        // to the restricted area (6 over 3).
        source.portrayalRecords = {
            {3, 0, 1, 12010, ListBytes("AC(LANDA);LS(SOLD,1,CSTLN)")},
            {1, 0, 1, 13030, ListBytes("AC(DEPVS);LS(SOLD,1,DEPSC)")},
            {5, 0, 1, 12410, ListBytes("LS(SOLD,3,CSTLN)")},
            {6, 0, 2, 26010, ListBytes("LS(DASH,2,CHMGD)")},
        };
        ZncLayout layout;
        const std::vector<uint8_t> bytes = WriteZncCell(source, &layout);
        ZNCFile cell;
        if (!cell.OpenMemory(bytes.data(), bytes.size()) || !cell.LoadPortrayalRecords(library_)) {
            return;
        }
        // Chart units to pixels: 0.09 pixels each, y up, the origin placed in the panel.
        ViewMatrix& matrix = ChartViewMatrix();
        // The matrix is shared, so it is set back to its default before the four values are filled
        // in. The land, 4000 units wide, becomes 360 pixels: x from 340 to 700, y from top + 430
        // up to top + 70.
        matrix = ViewMatrix{};
        matrix.m00 = 0.09;
        matrix.m11 = -0.09;
        matrix.m02 = kMargin + 320;
        matrix.m12 = top + 430;
        // The frame is chosen to cut every area: the restricted area reaches x = 115, left of the
        // frame's 220; the triangle reaches 970, right of its 920; and the land's lower side lies
        // 30 pixels below it.
        const IntRect frame{kMargin + 200, top + 40, kMargin + 900, top + 400};
        // The clipper is one shared instance, and its rectangle has to be set before the first
        // LoadAreaOnScreenClipped call.
        PolygonClipper::Instance().SetClipRect(frame.x1, frame.y1, frame.x2, frame.y2);

        PointBuffer points;
        CellReadState state(points);
        S57DrawT& builder = SecondPassDrawList();
        // The builder works on the geometry that was last read into this state, so each feature
        // must be read into it before the builder is called for it.
        builder.SetCurrentCell(&cell, &state);
        ChartPainter& painter = *TheChartPainter();
        // Far larger than the cell, whose coordinates lie between -2500 and 7000, so the search by
        // rectangle leaves no feature out.
        const IntRect everywhere{-100000, -100000, 100000, 100000};
        for (int32_t g = 0; g < cell.GroupCount(); ++g) {
            const ZNCFile::FeatureGroup& featureGroup = cell.Group(g);
            const PortrayalRecord* record = cell.PortrayalRecordAt(featureGroup.primaryRecord);
            if (record == nullptr) {
                continue;
            }
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(cell, featureGroup, everywhere);
            while (cursor.Next()) {
                const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
                // Line features only hand in their edges, with the record's whole instruction
                // list. Nothing is drawn yet, as a later feature may still win the same edge.
                if (featureGroup.geometry == 2) {
                    if (state.currentLineGeometry.Read(cell, entry.geometryOffset, entry.geometrySize)) {
                        builder.AddFeatureEdges(2, 0, record->displayPriority, record->instructions,
                                                entry.RecordOffset());
                    }
                    continue;
                }
                if (!state.currentAreaGeometry.Read(cell, entry.geometryOffset, entry.geometrySize)) {
                    continue;
                }
                // An area's instructions part ways here: fills are painted at once, while line
                // styles are gathered for the boundary. All fills thus lie beneath all edges,
                // which are drawn after the loop.
                std::vector<std::unique_ptr<InstBS>> lines;
                for (const auto& instruction : record->instructions) {
                    if (instruction->Kind() == InstKind::AC) {
                        IntRect box;
                        // No geometry comes back when nothing of the area is to be filled, and the
                        // fill is then skipped.
                        if (const PointBuffer* area = builder.LoadAreaOnScreenClipped(box)) {
                            const auto& fill = static_cast<const InstAC&>(*instruction);
                            // Fewer than two parts means a plain polygon, which is passed on as
                            // one part; with more, the part lengths tell where each ring ends.
                            AreaGeometry geometry{area->PartCount() >= 2 ? area->PartCount() : 1, area->Points(),
                                                  area->PointCount(), area->PartLengths()};
                            painter.FillArea(geometry, {static_cast<uint16_t>(fill.colour), fill.alpha});
                        }
                    } else if (instruction->Kind() == InstKind::LS) {
                        // The list needs instructions of its own, since the record in the cell
                        // keeps its originals.
                        lines.push_back(instruction->Clone());
                    }
                }
                SubmitBoundaryList(builder, MakeBoundaryList(std::move(lines)), [&](S57Draw& b, const InstList& l) {
                    return b.AddFeatureEdges(3, 1, record->displayPriority, l, 0);
                });
            }
        }
        // The frame the areas were clipped to.
        canvas_.SetLineWidth(1.0f);
        canvas_.SetStrokeColor(Color(Token("CHGRD")));
        // Half a pixel is added so that a line one pixel wide runs through pixel centres and does
        // not spread over two rows or columns.
        const float left = static_cast<float>(frame.x1) + 0.5f;
        const float right = static_cast<float>(frame.x2) + 0.5f;
        const float upper = static_cast<float>(frame.y1) + 0.5f;
        const float lower = static_cast<float>(frame.y2) + 0.5f;
        // Six pixels drawn and six left out; the upper and lower sides share their dash positions,
        // as do the left and right ones.
        for (float x = left; x < right; x += 12.0f) {
            canvas_.DrawLine(x, upper, x + 6.0f, upper);
            canvas_.DrawLine(x, lower, x + 6.0f, lower);
        }
        for (float y = upper; y < lower; y += 12.0f) {
            canvas_.DrawLine(left, y, left, y + 6.0f);
            canvas_.DrawLine(right, y, right, y + 6.0f);
        }
        // The edges, each once, in drawing order; every edge is labelled with the priority that won it.
        std::vector<EdgeRecord*> records;
        // The records belong to the builder, so it is cleared only after this loop has finished
        // with them.
        builder.EdgeRecordsInDrawingOrder(records);
        for (const EdgeRecord* record : records) {
            // A record holds only the place of its edge in the cell, so the points are read again
            // from there. An edge that cannot be read is left out.
            if (!state.edgePoints.Read(cell, record->EdgeOffset, record->EdgeSize)) {
                continue;
            }
            std::vector<IntPoint> screen(static_cast<size_t>(state.edgePoints.Count()));
            IntRect box;
            const int32_t n =
                TransformPointsToScreen(state.edgePoints.Points(), state.edgePoints.Count(), screen.data(), box);
            for (const auto& instruction : *record->Instructions) {
                if (instruction->Kind() != InstKind::LS) {
                    continue;
                }
                const auto& line = static_cast<const InstLS&>(*instruction);
                // The style's width counts in steps of 0.25 mm and is divided by the pixel size:
                // at 0.25 mm per pixel a width of 3 gives 3 pixels. The lower bound keeps a width
                // of zero visible.
                const float width = std::max(0.5f, static_cast<float>(line.width) * 0.25f / kPixelSize);
                painter.DrawStyledPolyline(screen.data(), n, static_cast<uint8_t>(line.pattern), width,
                                           painter.ColourAt(line.colour, 255));
            }
            // With no points there is no start to label. For a straight edge of two points, index
            // n / 2 is its end, so the label stands near the middle. For the lake's five points it
            // is the opposite corner, which puts the label near the centre.
            if (n > 0) {
                const IntPoint middle = screen[static_cast<size_t>(n) / 2];
                const IntPoint start = screen[0];
                Label((static_cast<float>(start.x) + static_cast<float>(middle.x)) / 2.0f + 8,
                      (static_cast<float>(start.y) + static_cast<float>(middle.y)) / 2.0f - 14,
                      "p" + std::to_string(record->Priority));
            }
        }
        // The draw list is shared and outlives this method, so it is emptied before the cell it
        // was filled from goes away.
        builder.Clear();
        Label(kWidth / 2.0f, static_cast<float>(top) + 460,
              "restricted area (6, dashed) | land with a lake (3) under the coastline (5) | depth area (1)");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    PresentationLibraryHooks hooks;
    // The portrayal's hooks have to be in the set before it is handed to the loader.
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr) {
        std::fprintf(stderr, "the program holds no built-in presentation library\n");
        return 1;
    }
    // The pool exists before the sheet draws its first item and is destroyed only after the sheet
    // is gone.
    CreateDrawItemPool();
    int result = 0;
    {
        // The sheet keeps a reference to the library, so this scope ends it before the chart
        // engine's globals are freed.
        Sheet sheet(*library);
        if (!sheet.Ok()) {
            std::fprintf(stderr, "cannot draw the sheet\n");
            result = 1;
        } else {
            sheet.Draw();
            if (!sheet.Write(argv[1])) {
                std::fprintf(stderr, "cannot write %s\n", argv[1]);
                result = 1;
            }
        }
    }
    FreeChartEngineGlobals();
    DestroyDrawItemPool();
    return result;
}
