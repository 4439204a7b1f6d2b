// Draws the depth, hazard and sounding procedures through the raster chart painter on the built-in presentation
// library, day palette, 0.25 mm per pixel, safety contour and safety depth 10 m, shallow contour 5 m, deep 20 m:
//
//   helmward_cs_depth_sheet <output.png>
//
// 1. Seabed shades of depth ranges with four shades, two shades, and two shades with the shallow pattern.
// 2. Soundings as digit rows at their anchors (+), shallow (at or above the safety depth) and deep, swept, of low
//    accuracy and drying.
// 3. Contour labels along a short safety-contour line; 100 m and more get none.
// 4. Hazards: what the obstruction and wreck procedures give for a point in deep and in shallow water.
// 5. A small harbour cell: 0-5, 5-10 and 10-20 m areas with contour lines, a rock, an obstruction, a wreck area and
//    soundings; the safety contour runs between 5-10 and 10-20 m and along the deep area's side to unknown water.
#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "base/PolygonClipper.h"
#include "base/Text.h"
#include "base/ViewMatrix.h"
#include "chart/CellReadState.h"
#include "chart/ChartPainter.h"
#include "chart/ColorTable.h"
#include "chart/InstructionText.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsContext.h"
#include "portrayal/CsDepth.h"
#include "portrayal/CsHazards.h"
#include "portrayal/CsSoundings.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/DrawItems.h"
#include "portrayal/PassGlobals.h"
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

// Draws five sections onto one chart sheet, to show what the depth, hazard and sounding procedures
// give for chosen input. main loads the library and dictionary, creates the item pool and then
// runs Sheet::Draw, whose sections each take a top position and return the next one. The first
// four call the procedures for separate cases. Harbour writes a whole cell into memory, reads it
// back and paints fills, edges, symbols and soundings in that order. The sections share the global
// settings, painter, view matrix and second-pass draw list, so each puts back or clears what later
// steps could trip over.
constexpr float kPixelSize = 0.25f;
constexpr int kWidth = 1400;
constexpr int kHeight = 1480;
constexpr int kMargin = 20;
// Stands in the harbour cell for the neighbouring depth along the side of the deep area where no
// depth is known.
constexpr double kUnknown = 1.7e308;

// Serialises a plain list of depths as the value block of a feature, the form the hazard cases use
// for the depth areas around them.
std::vector<uint8_t> DoublesBlock(std::vector<double> values)
{
    std::vector<uint8_t> bytes;
    FeatureValueDoubles(0, std::move(values)).Serialise(bytes);
    return bytes;
}

// Serialises the block of a depth area: one group entry for each edge use, then the values that
// belong to the marked entries.
std::vector<uint8_t> PackedBlock(const std::vector<uint8_t>& groups, std::vector<double> values)
{
    std::vector<uint8_t> bytes;
    FeatureValuePacked(groups, std::move(values)).Serialise(bytes);
    return bytes;
}

// Gives 0 for an acronym the dictionary does not know. The dictionary itself must be present,
// which main checks before any sheet is drawn.
int32_t AttributeCodeOf(const char* acronym)
{
    const S57Attribute* attribute = CurrentS57Dictionary()->FindAttribute(acronym);
    return attribute == nullptr ? 0 : attribute->code;
}

int32_t ClassCodeOf(const char* acronym)
{
    return CurrentS57Dictionary()->ObjectClassCode(acronym);
}

// The sheet with its five sections. The base class supplies the headings, labels, anchor marks and
// output, while the drawing goes through the global chart painter, which is used without a null
// test; Draw may therefore run only after Ok has returned true.
class Sheet : public ToolSupport::ChartSheet {
public:
    explicit Sheet(const PresentationLibrary& library)
        : ChartSheet(library, kWidth, kHeight, kPixelSize, kMargin, nullptr)
    {
    }

    void Draw()
    {
        // Each section starts where the one before it ended, so a change of height in one moves
        // all those below it. The sheet's fixed height of 1480 has to hold the sum.
        int top = kMargin;
        top = Heading(top, "Seabed shades (shallow 5, safety 10, deep 20 m): four shades, two, two with pattern");
        top = Shades(top);
        top = Heading(top, "Soundings at their anchors (+), safety depth 10 m: S family shallow, G family deep");
        top = Soundings(top);
        top = Heading(top, "Contour labels on a safety-contour line (none from 100 m on)");
        top = ContourLabels(top);
        top = Heading(top, "Hazards, safety contour 10 m: the symbols of a point in the depth areas given");
        top = Hazards(top);
        top = Heading(top, "A harbour cell: 0-5, 5-10, 10-20 m with the safety contour (dark), a rock, an obstruction, "
                           "a wreck area, soundings");
        Harbour(top);
    }

private:
    // An index outside the name table gives "?", so a bad colour in an instruction shows up in the
    // label instead of reading past the table.
    std::string TokenName(int16_t index) const
    {
        const std::vector<std::string>& names = library_.colorTokens.Names();
        return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)] : "?";
    }

    // Fills and patterns of a list over a rectangle; the names of its tokens and patterns.
    std::string FillRect(const InstList& list, int x1, int y1, int x2, int y2)
    {
        ChartPainter& painter = *TheChartPainter();
        const IntPoint ring[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
        std::string names;
        // Instructions are painted in list order, so a pattern that follows a fill lies on top of
        // it. Other kinds are passed over without a name.
        for (const auto& instruction : list) {
            if (instruction->Kind() == InstKind::AC) {
                const auto& fill = static_cast<const InstAC&>(*instruction);
                painter.FillPolygon(ring, 4, painter.ColourAt(fill.colour, fill.alpha));
                names += (names.empty() ? "" : " + ") + TokenName(fill.colour);
            } else if (instruction->Kind() == InstKind::AP) {
                const int16_t pattern = static_cast<const InstAP&>(*instruction).pattern;
                painter.FillPatternRing(ring, 4, static_cast<uint16_t>(pattern));
                const Velkor::Symbol* drawing = library_.patterns.At(pattern);
                names += " + " + (drawing == nullptr ? std::string("?") : drawing->name);
            }
        }
        return names;
    }

    // The SY and SYS instructions of a list at a point.
    void DrawPointSymbols(const InstList& list, int x, int y)
    {
        ChartPainter& painter = *TheChartPainter();
        for (const auto& instruction : list) {
            if (instruction->Kind() == InstKind::SY) {
                painter.DrawSymbol(static_cast<uint16_t>(static_cast<const InstSY&>(*instruction).symbol), x, y, 0);
            } else if (instruction->Kind() == InstKind::SYS) {
                // All symbols of a digit row are drawn at the same point. Nothing advances x here,
                // so the spacing of the digits has to come from the symbols themselves.
                for (uint16_t symbol : static_cast<const InstSYS&>(*instruction).symbols) {
                    painter.DrawSymbol(symbol, x, y, 0);
                }
            }
        }
    }

    std::string SymbolNames(const InstList& list) const
    {
        std::string names;
        for (const auto& instruction : list) {
            if (instruction->Kind() == InstKind::SY) {
                const Velkor::Symbol* drawing = library_.symbols.At(static_cast<const InstSY&>(*instruction).symbol);
                names += (names.empty() ? "" : " ") + (drawing == nullptr ? std::string("?") : drawing->name);
            } else if (instruction->Kind() == InstKind::SYS) {
                // A digit row is named by one word, since its single symbols would make the label
                // too long to read.
                names += names.empty() ? "digits" : " digits";
            }
        }
        return names;
    }

    int Shades(int top)
    {
        PortrayalSettings& settings = CurrentPortrayalSettings();
        // The range from 9.9999995 misses the safety contour of 10 by a hair and shows how the
        // seabed procedure treats such a value. Its label reads "10-15", because %g prints six
        // significant digits.
        const std::pair<double, double> ranges[] = {{-1, 0},         {0, 2},   {2, 5},  {5, 10},
                                                    {9.9999995, 15}, {10, 20}, {20, 50}};
        const char* rows[] = {"four", "two", "two + pattern"};
        int y = top + 8;
        for (int row = 0; row < 3; ++row) {
            // Row 0 has both settings off, row 1 turns on two shades, and row 2 adds the pattern.
            // CsSeabed takes no such arguments, so the global settings must be set before each
            // call.
            settings.TwoShades = row > 0;
            settings.ShallowPattern = row == 2;
            Label(kMargin + 50, static_cast<float>(y) + 18, rows[row]);
            for (size_t i = 0; i < std::size(ranges); ++i) {
                InstList list;
                CsSeabed(ranges[i].first, ranges[i].second, list);
                // Columns are 180 pixels apart and the boxes 160 wide, so the seventh runs from
                // 1210 to 1370 and still fits the 1400-pixel sheet.
                const int x = kMargin + 110 + static_cast<int>(i) * 180;
                const std::string names = FillRect(list, x, y, x + 160, y + 40);
                char text[64];
                std::snprintf(text, sizeof text, "%g-%g: %s", ranges[i].first, ranges[i].second, names.c_str());
                Label(static_cast<float>(x) + 80, static_cast<float>(y) + 44, text);
            }
            y += 66;
        }
        // Later sections read the same global settings, and the harbour's areas are meant to show
        // four shades, so both are switched off again.
        settings.TwoShades = false;
        settings.ShallowPattern = false;
        return y + 4;
    }

    int Soundings(int top)
    {
        struct Case {
            double depth;
            bool swept;
            bool low;
            const char* text;
        };
        // Chosen for the edges of the rules: 4.96 lies just below a round value, 10 is exactly the
        // safety depth, the long numbers test rows of up to five digits, and the last case
        // combines both marks.
        const Case cases[] = {
            {5.3, false, false, "5.3"},         {4.96, false, false, "4.96"},    {10.0, false, false, "10"},
            {12.5, false, false, "12.5"},       {12.0, false, false, "12"},      {35.4, false, false, "35.4"},
            {123, false, false, "123"},         {1234, false, false, "1234"},    {12345, false, false, "12345"},
            {-2.3, false, false, "-2.3"},       {8.2, true, false, "8.2 swept"}, {14.6, false, true, "14.6 low acc."},
            {3.1, true, true, "3.1 swept low"},
        };
        const int perRow = 7;
        for (size_t i = 0; i < std::size(cases); ++i) {
            std::vector<uint16_t> symbols;
            SoundingSymbols(cases[i].depth, cases[i].swept, cases[i].low, symbols);
            // Seven cases go in a row: the eighth, i = 7, starts the second row at x = 100, 80
            // pixels lower.
            const int x = kMargin + 80 + static_cast<int>(i % perRow) * 185;
            const int y = top + 40 + static_cast<int>(i / perRow) * 80;
            S57Draw::DrawItemSYS item(x, y, symbols, 5);
            DrawSymbolItem(item);
            AnchorMark(x, y);
            Label(static_cast<float>(x), static_cast<float>(y) + 28, cases[i].text);
        }
        // Room for two rows; a fifteenth case would need a third one and a larger value here.
        return top + 40 + 2 * 80 - 10;
    }

    int ContourLabels(int top)
    {
        ChartPainter& painter = *TheChartPainter();
        const double values[] = {0, 4.96, 10, 25.5, 31.5, 99.9, 100};
        const int16_t colour = static_cast<int16_t>(library_.colorTokens.IndexOf("DEPSC"));
        for (size_t i = 0; i < std::size(values); ++i) {
            const int x = kMargin + 80 + static_cast<int>(i) * 185;
            const int y = top + 40;
            // The line runs 70 pixels to each side of the label's point, so the label sits at its
            // middle.
            const IntPoint line[2] = {{x - 70, y}, {x + 70, y}};
            painter.DrawStyledPolyline(line, 2, 0, 2.0f, painter.ColourAt(colour, 255));
            std::vector<uint16_t> symbols;
            SafetyContourLabels(values[i], symbols);
            S57Draw::DrawItemSYS item(x, y, symbols, 5);
            DrawSymbolItem(item);
            char text[32];
            std::snprintf(text, sizeof text, "%g", values[i]);
            Label(static_cast<float>(x), static_cast<float>(y) + 24, text);
        }
        return top + 90;
    }

    // A cell of one point feature; its record read, as the hazard step reads it.
    struct PointCell {
        std::vector<uint8_t> bytes;
        ZNCFile file;
        PointBuffer points;
        CellReadState state{points};
    };

    int Hazards(int top)
    {
        struct Case {
            const char* objectClass;
            std::vector<std::pair<const char*, const char*>> attributes;
            // The depths of the areas the point lies in. An empty list leaves the feature without
            // a value block, which is a different case from a block holding a depth.
            std::vector<double> areas;
            const char* text;
        };
        const Case cases[] = {
            {"UWTROC", {{"VALSOU", "3"}, {"WATLEV", "3"}}, {20}, "rock 3 m in 20 m"},
            {"UWTROC", {{"VALSOU", "3"}, {"WATLEV", "3"}}, {5}, "rock 3 m in 5 m"},
            {"UWTROC", {{"WATLEV", "3"}}, {}, "rock, no depth, awash"},
            {"UWTROC", {{"VALSOU", "12"}, {"WATLEV", "4"}}, {}, "rock 12 m, covers"},
            {"OBSTRN", {{"VALSOU", "25"}}, {}, "obstruction 25 m"},
            {"OBSTRN", {{"VALSOU", "20.0000005"}}, {}, "obstruction 20.0000005"},
            {"OBSTRN", {{"WATLEV", "1"}}, {}, "obstruction, dry"},
            {"OBSTRN", {{"VALSOU", "4.2"}, {"QUASOU", "4"}}, {}, "obstruction 4.2 low acc."},
            {"WRECKS", {{"CATWRK", "1"}, {"WATLEV", "3"}}, {}, "wreck, not dangerous"},
            {"WRECKS", {{"CATWRK", "2"}}, {30}, "dangerous wreck in 30 m"},
            {"WRECKS", {{"VALSOU", "15.2"}}, {}, "wreck 15.2 m"},
            {"WRECKS", {{"CATWRK", "4"}}, {}, "wreck, hull showing"},
        };
        const int perRow = 6;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            ZncCell source;
            ZncGroup group;
            group.objectClass = ClassCodeOf(c.objectClass);
            group.geometry = 1;
            ZncFeature feature;
            for (const auto& [acronym, value] : c.attributes) {
                feature.attributes.push_back({AttributeCodeOf(acronym), value});
            }
            if (!c.areas.empty()) {
                feature.valueBlock = DoublesBlock(c.areas);
            }
            group.features = {feature};
            source.groups = {group};
            ZncLayout layout;
            PointCell cell;
            cell.bytes = WriteZncCell(source, &layout);
            // The writer reports in layout where it put the record, so the feature is read
            // straight from that offset without an iterator. A case that cannot be read leaves its
            // place empty, because positions follow from i.
            if (!cell.file.OpenMemory(cell.bytes.data(), cell.bytes.size()) ||
                !cell.file.ReadFeatureRecord(layout.groups[0].features[0].recordOffset, cell.state.currentFeature)) {
                continue;
            }
            S57DrawT& builder = SecondPassDrawList();
            builder.SetCurrentCell(&cell.file, &cell.state);
            // The point entry is global. A blank one keeps data of an earlier point out of this
            // case.
            CurrentPointEntry() = ZNCFile::PointEntry{};
            InstList out;
            // The procedure adds its instructions to out and may change the request, so the
            // viewing group and display category in the label are read after the call.
            HazardRequest request{4, 2, 34050, 0, &out};
            const bool drawn = std::string(c.objectClass) == "WRECKS"
                                   ? CsWrecks(builder, 1, request)
                                   : CsObstrn(builder, group.objectClass, 1, request);
            // Clears the draw list before this pass ends, because the builder was given pointers
            // to the cell and state that end with it.
            builder.Clear();
            const int x = kMargin + 90 + static_cast<int>(i % perRow) * 220;
            const int y = top + 45 + static_cast<int>(i / perRow) * 100;
            DrawPointSymbols(out, x, y);
            AnchorMark(x, y);
            Label(static_cast<float>(x), static_cast<float>(y) + 30, c.text);
            // The second label tells a procedure that hid the object from one that accepted it,
            // which the drawing alone may not show.
            Label(static_cast<float>(x), static_cast<float>(y) + 44,
                  drawn ? SymbolNames(out) + ", group " + std::to_string(request.viewingGroup) + " cat " +
                              std::to_string(request.displayCategory)
                        : std::string("hidden"));
        }
        return top + 45 + 2 * 100 - 20;
    }

    void Harbour(int top)
    {
        const int32_t depare = ClassCodeOf("DEPARE");
        const int32_t depcnt = ClassCodeOf("DEPCNT");
        ZncCell source;
        // Sounding depths are stored as whole tenths: 45 is 4.5 m and -12 is a drying height of
        // 1.2 m.
        source.soundingDivisor = 10;
        // Features name these edges by index. Edges 0 to 10 outline three squares of 100 units
        // side by side, apart from edge 3, which lies off to the left and is used by no feature;
        // 11 to 14 outline the wreck area. Edges 4 and 7 are the borders shared by neighbouring
        // depth areas.
        source.edges = {
            {{{0, 0}, {0, 100}}},       {{{0, 100}, {100, 100}}},   {{{100, 0}, {0, 0}}},     {{{-10, 0}, {-10, 100}}},
            {{{100, 100}, {100, 0}}},   {{{100, 100}, {200, 100}}}, {{{200, 0}, {100, 0}}},   {{{200, 100}, {200, 0}}},
            {{{200, 100}, {300, 100}}}, {{{300, 100}, {300, 0}}},   {{{300, 0}, {200, 0}}},   {{{240, 40}, {260, 40}}},
            {{{260, 40}, {260, 60}}},   {{{260, 60}, {240, 60}}},   {{{240, 60}, {240, 40}}},
        };
        const int32_t drval1 = AttributeCodeOf("DRVAL1");
        const int32_t drval2 = AttributeCodeOf("DRVAL2");
        auto area = [&](const char* d1, const char* d2, std::vector<ZncEdgeUse> edges, std::vector<uint8_t> groups,
                        std::vector<double> values) {
            ZncFeature feature;
            feature.attributes = {{drval1, d1}, {drval2, d2}};
            feature.edges = std::move(edges);
            feature.valueBlock = PackedBlock(groups, std::move(values));
            return feature;
        };
        ZncGroup depths;
        depths.objectClass = depare;
        depths.geometry = 3;
        depths.features = {
            area("0", "5", {{0, 0}, {1, 0}, {4, 0}, {2, 0}}, {0, 0, 2, 0}, {5}),
            area("5", "10", {{5, 0}, {7, 0}, {6, 0x05}, {4, 0x20}}, {0, 2, 0, 2}, {10, 0}),
            area("10", "20", {{8, 0}, {9, 0}, {10, 0}, {7, 0x20}}, {2, 0, 0, 2}, {kUnknown, 5}),
        };
        ZncGroup contours;
        contours.objectClass = depcnt;
        contours.geometry = 2;
        ZncFeature ten;
        ten.attributes = {{AttributeCodeOf("VALDCO"), "10"}};
        // The 10 m contour uses edge 7 and the 5 m contour edge 4, the same edges as the area
        // borders. This lets the sheet show how line and area instructions for one edge are
        // brought together.
        ten.edges = {{7, 0}};
        ZncFeature five;
        five.attributes = {{AttributeCodeOf("VALDCO"), "5"}};
        five.edges = {{4, 0}};
        contours.features = {ten, five};
        const int32_t valsou = AttributeCodeOf("VALSOU");
        const int32_t watlev = AttributeCodeOf("WATLEV");
        ZncGroup rocks;
        rocks.objectClass = ClassCodeOf("UWTROC");
        rocks.geometry = 1;
        ZncFeature rock;
        rock.x = 250;
        rock.y = 20;
        rock.attributes = {{valsou, "3"}, {watlev, "3"}};
        // The value is the DRVAL1 of the area around the rock: at x = 250 it lies in the 10-20 m
        // area. The obstruction copied from it moves to x = 150 and so gets 5.
        rock.valueBlock = DoublesBlock({10});
        rocks.features = {rock};
        // Copies the geometry kind from the rocks; the class and the feature list are replaced
        // before use.
        ZncGroup obstructions = rocks;
        obstructions.objectClass = ClassCodeOf("OBSTRN");
        ZncFeature obstruction = rock;
        obstruction.x = 150;
        obstruction.valueBlock = DoublesBlock({5});
        obstructions.features = {obstruction};
        ZncGroup wrecks;
        wrecks.objectClass = ClassCodeOf("WRECKS");
        wrecks.geometry = 3;
        ZncFeature wreck;
        wreck.attributes = {{watlev, "3"}};
        wreck.edges = {{11, 0}, {12, 0}, {13, 0}, {14, 0x06}};
        wreck.valueBlock = DoublesBlock({10});
        wrecks.features = {wreck};
        ZncGroup soundings;
        soundings.objectClass = 129;
        soundings.geometry = 1;
        for (const auto& [x, depth, flags] : std::initializer_list<std::tuple<int32_t, int32_t, uint8_t>>{
                 {50, 45, 0}, {150, 78, 0x40}, {280, 123, 0x80}, {20, -12, 0}}) {
            ZncFeature sounding;
            sounding.x = x;
            sounding.y = 80;
            sounding.depth = depth;
            sounding.entryFlags = flags;
            soundings.features.push_back(sounding);
        }
        source.groups = {depths, contours, rocks, obstructions, wrecks, soundings};
        ZncLayout layout;
        const std::vector<uint8_t> bytes = WriteZncCell(source, &layout);
        ZNCFile cell;
        if (!cell.OpenMemory(bytes.data(), bytes.size())) {
            return;
        }
        ViewMatrix& matrix = ChartViewMatrix();
        matrix = ViewMatrix{};
        // Scales by 4 and turns y upwards: world (0,0) lands at (100, top + 440) and (300,100) at
        // (1300, top + 40). The matrix and the clip rectangle must be set before any area is
        // loaded or point transformed.
        matrix.m00 = 4.0;
        matrix.m11 = -4.0;
        matrix.m02 = kMargin + 80;
        matrix.m12 = top + 440;
        PolygonClipper::Instance().SetClipRect(0, 0, kWidth, kHeight);

        PointBuffer points;
        CellReadState state(points);
        S57DrawT& builder = SecondPassDrawList();
        builder.SetCurrentCell(&cell, &state);
        ChartPainter& painter = *TheChartPainter();
        // Larger than the whole cell, so the iterators leave no feature out.
        const IntRect everywhere{-100000, -100000, 100000, 100000};
        // Symbols and soundings are collected here and drawn at the end, so that no later fill or
        // edge covers them.
        std::vector<std::pair<IntPoint, InstList>> pointLists;
        std::vector<std::pair<IntPoint, std::vector<uint16_t>>> rows;
        // Paints an area at once but only collects its symbols. It works on the area geometry now
        // held in the cell state, so it must be called before the next feature is read.
        auto fillArea = [&](const InstList& list) {
            IntRect box;
            const PointBuffer* ring = builder.LoadAreaOnScreenClipped(box);
            // An area with nothing left on the screen is dropped together with its symbols.
            if (ring == nullptr) {
                return;
            }
            // A part count below two is passed on as one part, the form for a simple ring.
            AreaGeometry geometry{ring->PartCount() >= 2 ? ring->PartCount() : 1, ring->Points(), ring->PointCount(),
                                  ring->PartLengths()};
            for (const auto& instruction : list) {
                if (instruction->Kind() == InstKind::AC) {
                    const auto& fill = static_cast<const InstAC&>(*instruction);
                    painter.FillArea(geometry, {static_cast<uint16_t>(fill.colour), fill.alpha});
                } else if (instruction->Kind() == InstKind::AP) {
                    painter.FillPatternRing(ring->Points(), ring->PointCount(),
                                            static_cast<uint16_t>(static_cast<const InstAP&>(*instruction).pattern));
                }
            }
            const IntPoint centre{(box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2};
            InstList symbols;
            for (const auto& instruction : list) {
                if (instruction->Kind() == InstKind::SY || instruction->Kind() == InstKind::SYS) {
                    // The list belongs to the feature being read and ends with it, so the symbols
                    // are cloned to last until the drawing at the end.
                    symbols.Append(instruction->Clone());
                }
            }
            pointLists.emplace_back(centre, std::move(symbols));
        };
        auto toScreen = [&](int32_t x, int32_t y) {
            IntPoint screen{};
            IntRect box;
            const IntPoint world{x, y};
            TransformPointsToScreen(&world, 1, &screen, box);
            return screen;
        };
        for (int32_t g = 0; g < cell.GroupCount(); ++g) {
            const ZNCFile::FeatureGroup& group = cell.Group(g);
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(cell, group, everywhere);
            while (cursor.Next()) {
                // Points, lines and areas are groups of geometry 1, 2 and 3, and the procedures
                // below are given the same number. Soundings are handled first because their depth
                // comes from the cursor and they have no feature record to read.
                if (group.geometry == 1) {
                    if (group.objectClass == 129) {
                        const ZNCFile::SoundingEntry entry = cursor.CurrentSounding();
                        std::vector<uint16_t> symbols;
                        // The stored number is divided before use: 78 becomes 7.8. Flag 0x40 marks
                        // a swept depth and 0x80 one of low accuracy, so the second sounding is
                        // swept and the third is of low accuracy.
                        SoundingSymbols(static_cast<double>(entry.depth) / cell.SoundingDivisor(),
                                        (entry.flags & 0x40) != 0, (entry.flags & 0x80) != 0, symbols);
                        rows.emplace_back(toScreen(entry.x, entry.y), std::move(symbols));
                        continue;
                    }
                    // The entry must be set first: it supplies the record offset for the next line
                    // and the position for the symbols after it.
                    CurrentPointEntry() = cursor.CurrentPoint();
                    if (!cell.ReadFeatureRecord(CurrentPointEntry().recordOffset, state.currentFeature)) {
                        continue;
                    }
                    InstList out;
                    HazardRequest request{4, 2, 34050, 0, &out};
                    if (CsObstrn(builder, group.objectClass, 1, request)) {
                        pointLists.emplace_back(toScreen(CurrentPointEntry().x, CurrentPointEntry().y), std::move(out));
                    }
                    continue;
                }
                const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
                // The geometry is read into the cell state, not a local, because the builder works
                // on the state. If either read fails the feature is skipped, so no procedure sees
                // one feature's shape with another's attributes.
                ZNCFile::LineData& data = group.geometry == 3 ? state.currentAreaGeometry : state.currentLineGeometry;
                if (!data.Read(cell, entry.geometryOffset, entry.geometrySize) ||
                    !cell.ReadFeatureRecord(entry.RecordOffset(), state.currentFeature)) {
                    continue;
                }
                if (group.objectClass == depcnt) {
                    // A contour gives no list of its own; what it adds goes to the builder's edge
                    // records and appears with the edges below.
                    CsDepcnt(builder, 2);
                    continue;
                }
                InstList out;
                if (group.objectClass == depare) {
                    // The seabed goes into out and is filled straight away, while instructions for
                    // the borders wait in the builder. Depth areas come first in the cell, so the
                    // wreck area is painted over them.
                    CsDepare(true, 1, true, builder, depare, out);
                } else {
                    HazardRequest request{4, 2, 34050, 0, &out};
                    if (!CsWrecks(builder, 3, request)) {
                        continue;
                    }
                }
                fillArea(out);
            }
        }
        // The edges, each once in drawing order, with the labels of their lists at the middle.
        std::vector<EdgeRecord*> records;
        // This has to follow the loop over all groups, since a shared edge such as 7 gathers
        // instructions from two areas and a contour.
        builder.EdgeRecordsInDrawingOrder(records);
        for (const EdgeRecord* record : records) {
            if (!state.edgePoints.Read(cell, record->EdgeOffset, record->EdgeSize)) {
                continue;
            }
            std::vector<IntPoint> screen(static_cast<size_t>(state.edgePoints.Count()));
            IntRect box;
            const int32_t n =
                TransformPointsToScreen(state.edgePoints.Points(), state.edgePoints.Count(), screen.data(), box);
            if (n <= 0) {
                continue;
            }
            // The middle of the end points is the middle of the edge only for a straight one, as
            // all are here. Edge 7 runs from (900, top + 40) to (900, top + 440), so its label
            // goes to (900, top + 240).
            const IntPoint middle{(screen.front().x + screen.back().x) / 2, (screen.front().y + screen.back().y) / 2};
            for (const auto& instruction : *record->Instructions) {
                if (instruction->Kind() == InstKind::LS) {
                    const auto& line = static_cast<const InstLS&>(*instruction);
                    // At 0.25 mm per pixel one unit of line width is one pixel; a width of 0
                    // becomes half a pixel so that the line stays visible.
                    const float width = std::max(0.5f, static_cast<float>(line.width) * 0.25f / kPixelSize);
                    painter.DrawStyledPolyline(screen.data(), n, static_cast<uint8_t>(line.pattern), width,
                                               painter.ColourAt(line.colour, 255));
                } else if (instruction->Kind() == InstKind::LC) {
                    const int16_t style = static_cast<const InstLC&>(*instruction).linestyle;
                    painter.DrawComplexPolyline(screen.data(), n, static_cast<uint16_t>(style));
                } else if (instruction->Kind() == InstKind::SYS) {
                    for (uint16_t symbol : static_cast<const InstSYS&>(*instruction).symbols) {
                        painter.DrawSymbol(symbol, middle.x, middle.y, 0);
                    }
                }
            }
        }
        for (const auto& [at, list] : pointLists) {
            DrawPointSymbols(list, at.x, at.y);
        }
        // Soundings come last, so their digits stay readable over any symbol.
        for (const auto& [at, symbols] : rows) {
            S57Draw::DrawItemSYS item(at.x, at.y, symbols, 6);
            DrawSymbolItem(item);
        }
        // The edge records and their instructions are no longer needed, and the builder must let
        // go of them before the cell and state in this function end.
        builder.Clear();
        Label(static_cast<float>(kMargin + 80 + 200), static_cast<float>(top + 450), "0-5 m");
        Label(static_cast<float>(kMargin + 80 + 600), static_cast<float>(top + 450), "5-10 m (low-accuracy bottom)");
        Label(static_cast<float>(kMargin + 80 + 1000), static_cast<float>(top + 450), "10-20 m");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    // Settings and hooks come before the load, which is handed the hooks; the library and the
    // dictionary are then both tested, because the sheet uses them without further checks.
    InitPortrayalSettings(CurrentPortrayalSettings());
    PresentationLibraryHooks hooks;
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr || CurrentS57Dictionary() == nullptr) {
        std::fprintf(stderr, "the program holds no built-in presentation library\n");
        return 1;
    }
    CreateDrawItemPool();
    int result = 0;
    {
        // The inner block ends the sheet before the library and the engine globals it draws with
        // are freed.
        Sheet sheet(*library);
        if (!sheet.Ok()) {
            std::fprintf(stderr, "cannot draw the sheet\n");
            // Failures only set the result, so the clean-up below runs on these paths too.
            result = 1;
        } else {
            sheet.Draw();
            if (!sheet.Write(argv[1])) {
                std::fprintf(stderr, "cannot write %s\n", argv[1]);
                result = 1;
            }
        }
    }
    // The draw list is emptied while the engine globals and the item pool still exist; the pool
    // goes last.
    SecondPassDrawList().Clear();
    FreeChartEngineGlobals();
    DestroyDrawItemPool();
    return result;
}
