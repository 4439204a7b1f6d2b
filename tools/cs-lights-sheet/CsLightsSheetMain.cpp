// Draws the light, topmark, restricted-area, shoreline and position-quality procedures through the raster chart
// painter on the built-in presentation library, day palette, 0.25 mm per pixel:
//
//   helmward_cs_lights_sheet <output.png>
//
// Each case's features are written to a small cell with the test-support writer and read back the way the passes
// read them; the procedure's instructions are then drawn where the light, topmark, area or line lies.
// 1. Lights: a red sector inside a wider white one (25 mm and 20 mm arcs), an obscured sector, white and red lights
//    beside an all-round light (flare at 45 degrees with the description below, or at 135 with it beside), a
//    directional light with its direction line and orientation text, a floodlight, a light without colour.
// 2. Topmarks on a buoy (floating table) and on a beacon (rigid table), and a topmark without a shape.
// 3. Restricted areas: the centred symbol of each restriction group with the symbolized boundary, and one plain.
// 4. Shoreline constructions and coastlines over three edges whose middle one is of low accuracy (LOWACC21 there),
//    and a point of low accuracy (LOWACC01).
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "chart/CellReadState.h"
#include "chart/ChartPainter.h"
#include "chart/ColorTable.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsContext.h"
#include "portrayal/CsLights.h"
#include "portrayal/CsQuality.h"
#include "portrayal/CsRestrictions.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/FeatureTexts.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PortrayalGlobals.h"
#include "portrayal/S57Draw.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "tests/support/ZncWriter.h"
#include "tools/support/SheetSupport.h"

namespace {

using namespace Velkor;
using namespace Velkor::TestSupport;

// Turns in-memory feature descriptions into a labelled PNG sheet. SheetCell serialises a list of
// SheetFeature values to cell bytes, and its Read loads one feature at a time into a
// CellReadState, from which a procedure makes instructions. Point instructions travel in an
// InstList to PointInstructions, while edge instructions collect in the global second-pass builder
// and reach the painter through DrawEdges. The painters, the portrayal settings, the builder and
// the current point entry are global, so the sections set them before a procedure runs and reset
// the settings and builder afterwards. main has to load the library and create the draw item pool
// before a Sheet exists, and tears both down after it is gone.
constexpr float kPixelSize = 0.25f;
constexpr float kLineUnitMm = 0.32f;  // one S-52 line-width unit
constexpr int kWidth = 1400;
constexpr int kHeight = 1180;
constexpr int kMargin = 20;

using Attributes = std::vector<std::pair<std::string, std::string>>;

// One feature of a sheet cell: attributes by acronym, value block, and for lines and areas the edge flag bytes.
struct SheetFeature {
    // An acronym the dictionary does not know is dropped without a message when the cell is built,
    // so a misspelt one shows up as a feature lacking that attribute.
    Attributes attributes;
    std::vector<uint8_t> valueBlock;
    // Holds one entry per edge, so one fewer than corners: three flags go with four corners.
    std::vector<uint8_t> edgeFlags;  // empty: a point
    std::vector<IntPoint> corners;   // line or ring corners in pixels, one edge between neighbours
};

// The features written to a cell and read back one by one.
class SheetCell {
public:
    // Writes all features into a single group of one object class and geometry type (1 point, 2
    // line, 3 area), then opens the resulting bytes as a file. Failure to open is only remembered
    // in ok_ and surfaces as false from Read. state_ is constructed from points_, which therefore
    // has to stay declared ahead of it.
    SheetCell(int32_t objectClass, uint8_t geometry, const std::vector<SheetFeature>& features) : state_(points_)
    {
        const S57Dictionary* dictionary = CurrentS57Dictionary();
        ZncCell cell;
        ZncGroup group;
        group.objectClass = objectClass;
        group.geometry = geometry;
        for (const SheetFeature& source : features) {
            ZncFeature feature;
            for (const auto& [acronym, value] : source.attributes) {
                const S57Attribute* attribute = dictionary != nullptr ? dictionary->FindAttribute(acronym) : nullptr;
                if (attribute != nullptr) {
                    feature.attributes.push_back({attribute->code, value});
                }
            }
            feature.valueBlock = source.valueBlock;
            // Both limits apply: a point has no flags and gets no edges, and a flag without a
            // following corner is ignored. Five corners with four flags give i = 0 to 3, hence
            // four edges.
            for (size_t i = 0; i < source.edgeFlags.size() && i + 1 < source.corners.size(); ++i) {
                // Chart units: one per pixel, y up.
                const IntPoint a = source.corners[i], b = source.corners[i + 1];
                // Pixel y grows downwards and chart y upwards, hence the sign change: pixel (40,
                // 90) becomes chart (40, -90).
                cell.edges.push_back({{{a.x, -a.y}, {b.x, -b.y}}});
                // The index refers to the edge appended just above, so the two steps cannot be
                // swapped.
                feature.edges.push_back({static_cast<int32_t>(cell.edges.size() - 1), source.edgeFlags[i]});
                // Kept in step with cell.edges, one entry per edge in the same order, because
                // EdgeCorners uses an index into the layout's edge offsets to look up this list.
                edgeCorners_.push_back({a, b});
            }
            group.features.push_back(feature);
        }
        geometry_ = group.geometry;
        cell.groups.push_back(group);
        // Besides the bytes, the writer fills layout_ with the offsets at which it placed records,
        // geometry and edges; Read and EdgeCorners depend on them.
        bytes_ = WriteZncCell(cell, &layout_);
        // The file is opened on memory owned by bytes_. That member is declared before file_, so
        // it is destroyed after it.
        ok_ = file_.OpenMemory(bytes_.data(), bytes_.size());
    }

    // Loads one feature into state_, replacing the one read before, so a caller must finish with
    // Feature() before reading the next. The argument must be an index into the list given to the
    // constructor. Returns false when the cell did not open or when the record or its geometry
    // cannot be read.
    bool Read(size_t feature)
    {
        const ZncLayout::Feature& placed = layout_.groups[0].features[feature];
        if (!ok_ || !file_.ReadFeatureRecord(placed.recordOffset, state_.currentFeature)) {
            return false;
        }
        // Lines and areas need their geometry read as well, into separate members of the state; a
        // point is complete with its record.
        if (geometry_ == 2) {
            return state_.currentLineGeometry.Read(file_, placed.geometryOffset, placed.geometrySize);
        }
        if (geometry_ == 3) {
            return state_.currentAreaGeometry.Read(file_, placed.geometryOffset, placed.geometrySize);
        }
        return true;
    }
    // The pixel corners of the edge whose point array lies at the offset.
    std::pair<IntPoint, IntPoint> EdgeCorners(int32_t edgeOffset) const
    {
        // Translates the offset that identifies an edge in the file back to the pixels it was made
        // from, so drawing needs no chart projection.
        for (size_t i = 0; i < layout_.edgeOffsets.size(); ++i) {
            if (layout_.edgeOffsets[i] == edgeOffset) {
                return edgeCorners_[i];
            }
        }
        // An offset that is not in the layout gives a pair of value-initialised points, not an
        // error.
        return {};
    }

    const ZNCFile& File() const { return file_; }
    // Not const, because the builder and the position-quality procedure are handed the state
    // itself.
    CellReadState& State() { return state_; }
    const CurrentFeature& Feature() const { return state_.currentFeature; }

private:
    std::vector<uint8_t> bytes_;
    ZncLayout layout_;
    ZNCFile file_;
    PointBuffer points_;
    CellReadState state_;
    uint8_t geometry_ = 1;
    std::vector<std::pair<IntPoint, IntPoint>> edgeCorners_;
    bool ok_ = false;
};

// Makes a light's value block out of sector pairs in degrees. The pairs describe the other lights
// at the same position, not the light's own sector, which is in SECTR1 and SECTR2.
std::vector<uint8_t> Sectors(std::vector<std::pair<double, double>> pairs)
{
    std::vector<uint8_t> bytes;
    FeatureValueItems(std::move(pairs)).Serialise(bytes);
    return bytes;
}

// Makes a topmark's value block: one byte, 1 for a floating base and 0 for a rigid one.
std::vector<uint8_t> Floating(uint8_t value)
{
    std::vector<uint8_t> bytes;
    FeatureValueByte(value).Serialise(bytes);
    return bytes;
}

// Lays the sections out from top to bottom. A section method receives the y at which it may start
// and returns the y for the next heading; Shorelines is last and returns nothing. The global chart
// and text painters are used without a null test, so Draw may only be called once Ok() has
// returned true.
class Sheet : public ToolSupport::ChartSheet {
public:
    explicit Sheet(const PresentationLibrary& library)
        : ChartSheet(library, kWidth, kHeight, kPixelSize, kMargin, "DEPDW")
    {
    }

    void Draw()
    {
        int top = kMargin;
        top = Heading(top, "Lights: sectors (a wider sector moves the inner arc to 25 mm), flares, directions, texts");
        top = Lights(top);
        top = Heading(top, "Topmarks: floating table on a buoy, rigid table on a beacon");
        top = Topmarks(top);
        top = Heading(top, "Restricted areas: centred symbol by restriction group, symbolized and plain boundaries");
        top = RestrictedAreas(top);
        top = Heading(top, "Shoreline constructions and coastlines; the middle edge of each is of low accuracy");
        Shorelines(top);
    }

private:
    // Looks an instruction's colour index up in palette 0 and forces full opacity by replacing the
    // top byte: 0x00123456 becomes 0xFF123456.
    uint32_t TokenAt(int32_t index) const
    {
        const ColorTable* palette = library_.colorTokens.Palette(0);
        return (palette->ColorAt(index) & 0x00FFFFFFu) | 0xFF000000u;
    }
    // Sets font, colour and halo anew on each call, because Text changes the same shared painter
    // and its halo would otherwise carry over to captions.
    void Label(float x, float y, const std::string& text, float points = 7.0f, bool bold = false, int vertical = 3)
    {
        ChartTextPainter& painter = *TheChartTextPainter();
        painter.SetFont(L"", points, bold, false);
        painter.textColour = Token("CHBLK");
        painter.halo = false;
        painter.DrawLabel(x, y, Utf8ToWide(text), bold ? 3 : 2, vertical, 0, 0);
    }

    // A blue + at the position a procedure's point instructions are drawn at.
    void AnchorMark(int32_t x, int32_t y)
    {
        canvas_.SetLineWidth(1.0f);
        canvas_.SetStrokeColor(Color(0xFF0000FFu));
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        // The half pixel puts the one-pixel line on the middle of a pixel row. For x = 100 it runs
        // from 95 to 106, whose midpoint 100.5 is the centre of pixel 100.
        canvas_.DrawLine(fx - 5, fy + 0.5f, fx + 6, fy + 0.5f);
        canvas_.DrawLine(fx + 0.5f, fy - 5, fx + 0.5f, fy + 6);
    }

    // A chart text of a TX or TE instruction at the point, formed from the current feature the way the first pass
    // forms it.
    void Text(const InstTX& instruction, const CurrentFeature& feature, int32_t x, int32_t y)
    {
        std::string text;
        // TE instructions derive from TX, so both arrive here as InstTX; the kind has to be tested
        // before the cast to InstTE. Only the way the string is formed differs, and the layout
        // fields below are common to both.
        if (instruction.Kind() == InstKind::TE) {
            FormatTextExpression(feature, static_cast<const InstTE&>(instruction), text);
        } else {
            TextInstructionValue(feature, instruction, text);
        }
        ChartTextPainter& painter = *TheChartTextPainter();
        painter.SetFont(L"", static_cast<float>(instruction.bodySize), false, false);
        painter.textColour = TokenAt(instruction.colour);
        painter.halo = instruction.halo != 0;
        painter.haloColour = TokenAt(instruction.haloColour);
        painter.DrawLabel(static_cast<float>(x), static_cast<float>(y), Utf8ToWide(text), instruction.hjust,
                          instruction.vjust, instruction.xOffset, instruction.yOffset);
    }

    // The point instructions of a procedure at a light's or topmark's position.
    void PointInstructions(const InstList& list, const CurrentFeature& feature, int32_t x, int32_t y)
    {
        // Draws in list order, so a later instruction lies over an earlier one. Kinds without a
        // case, such as the line styles handled by EdgeInstructions, are passed over.
        ChartPainter& painter = *TheChartPainter();
        for (size_t i = 0; i < list.Count(); ++i) {
            const InstBS& instruction = list.At(i);
            switch (instruction.Kind()) {
            case InstKind::SEC: {
                const auto& sector = static_cast<const InstSEC&>(instruction);
                painter.DrawLightSectorArc(
                    0.0, x, y,
                    {sector.sectorStart, sector.sectorEnd, sector.arcRadius, static_cast<uint16_t>(sector.colour)});
                break;
            }
            case InstKind::DIR: {
                const auto& direction = static_cast<const InstDIR&>(instruction);
                // The orientation is given twice, where a sector has a start and an end, as a
                // direction line has a single bearing.
                painter.DrawLightSectorLeg(0.0, x, y, {direction.orientation, direction.orientation, 0, 0});
                break;
            }
            case InstKind::SYD: {
                const auto& symbol = static_cast<const InstSYD&>(instruction);
                painter.DrawSymbolAtBearing(x, y, static_cast<uint16_t>(symbol.symbol), symbol.rotation);
                break;
            }
            case InstKind::SYA: {
                const auto& symbol = static_cast<const InstSYA&>(instruction);
                // SYD carries its rotation in the instruction, but SYA names an attribute of the
                // feature to take it from. The missing flag is not consulted, so the symbol is
                // drawn either way, and bearing starts at 0 to be defined beforehand.
                double bearing = 0.0;
                bool missing = true;
                feature.AttrDouble(CurrentS57Dictionary(), symbol.attribute, bearing, missing);
                painter.DrawSymbolAtBearing(x, y, static_cast<uint16_t>(symbol.symbol), bearing);
                break;
            }
            case InstKind::SY:
                painter.DrawSymbol(static_cast<uint16_t>(static_cast<const InstSY&>(instruction).symbol), x, y, 0);
                break;
            case InstKind::TX:
            case InstKind::TE: Text(static_cast<const InstTX&>(instruction), feature, x, y); break;
            default: break;
            }
        }
    }

    // A line of an edge list: LS in its pattern and width, LC in its line style.
    void EdgeInstructions(const InstList& list, const IntPoint (&points)[2])
    {
        ChartPainter& painter = *TheChartPainter();
        for (size_t i = 0; i < list.Count(); ++i) {
            const InstBS& instruction = list.At(i);
            if (instruction.Kind() == InstKind::LS) {
                const auto& line = static_cast<const InstLS&>(instruction);
                // Converts the width from line-width units through millimetres to pixels: 2 units
                // are 0.64 mm, or 2.56 pixels at 0.25 mm each.
                painter.DrawStyledPolyline(points, 2, static_cast<uint8_t>(line.pattern),
                                           static_cast<float>(line.width) * kLineUnitMm / kPixelSize,
                                           TokenAt(line.colour));
            } else if (instruction.Kind() == InstKind::LC) {
                painter.DrawComplexPolyline(points, 2,
                                            static_cast<uint16_t>(static_cast<const InstLC&>(instruction).linestyle));
            } else if (instruction.Kind() == InstKind::SY) {
                // A symbol in an edge's list goes to the midpoint of that edge. An edge from (100,
                // 50) to (170, 120) gets it at (135, 85).
                painter.DrawSymbol(static_cast<uint16_t>(static_cast<const InstSY&>(instruction).symbol),
                                   (points[0].x + points[1].x) / 2, (points[0].y + points[1].y) / 2, 0);
            }
        }
    }

    // The edges collected by the second-pass builder, each drawn once with its list.
    void DrawEdges(const S57Draw& builder, const SheetCell& cell)
    {
        // The records know their edges only by file offset, so the cell passed here must be the
        // one the builder was filled from; another cell's offsets would not match.
        std::vector<EdgeRecord*> records;
        builder.EdgeRecordsInDrawingOrder(records);
        for (const EdgeRecord* record : records) {
            const auto [a, b] = cell.EdgeCorners(record->EdgeOffset);
            const IntPoint points[2] = {a, b};
            EdgeInstructions(*record->Instructions, points);
        }
    }

    int Lights(int top)
    {
        // The lights of a case share one cell and one position, so their arcs, flares and texts
        // are drawn on top of each other as on a chart.
        struct Case {
            const char* caption;
            std::vector<SheetFeature> lights;  // at one position
        };
        // Given as both bounds of a value-block pair, this limit tells a light that an all-round
        // light stands beside it.
        const double allRound = kAllRoundSectorLimit;
        // In the first case each light names the other's sector in its value block. White 270-90
        // spans 180 degrees and encloses red 300-60, which crosses north and spans 120, so red is
        // the one whose arc moves out.
        const std::vector<Case> cases = {
            {"red 300-60 in white 270-90",
             {{{{"COLOUR", "3"}, {"SECTR1", "300"}, {"SECTR2", "60"}, {"VALNMR", "8"}}, Sectors({{270, 90}}), {}, {}},
              {{{"COLOUR", "1"}, {"SECTR1", "270"}, {"SECTR2", "90"}, {"VALNMR", "10"}},
               Sectors({{300, 60}}),
               {},
               {}}}},
            {"green 120-200, obscured 200-240",
             {{{{"COLOUR", "4"}, {"SECTR1", "120"}, {"SECTR2", "200"}}, {}, {}, {}},
              {{{"COLOUR", "4"}, {"SECTR1", "200"}, {"SECTR2", "240"}, {"LITVIS", "7"}}, {}, {}, {}}}},
            {"white by all-round",
             {{{{"COLOUR", "1"},
                {"LITCHR", "2"},
                {"SIGGRP", "(3)"},
                {"SIGPER", "10"},
                {"HEIGHT", "15.5"},
                {"VALNMR", "12"}},
               Sectors({{allRound, allRound}}),
               {},
               {}}}},
            {"red by all-round",
             {{{{"COLOUR", "3"}, {"LITCHR", "2"}, {"SIGGRP", "(2)(1)"}, {"SIGPER", "6"}, {"STATUS", "2"}},
               Sectors({{allRound, allRound}}),
               {},
               {}}}},
            {"directional 265, Dir Q",
             {{{{"CATLIT", "1"}, {"COLOUR", "1"}, {"ORIENT", "265"}, {"LITCHR", "4"}, {"VALNMR", "5"}}, {}, {}, {}}}},
            {"floodlight", {{{{"CATLIT", "8"}, {"COLOUR", "1"}}, {}, {}, {}}}},
            {"no colour, LFl", {{{{"LITCHR", "3"}, {"SIGPER", "10"}}, {}, {}, {}}}},
        };
        // A 25 mm arc has a radius of 100 pixels, so 130 leaves 30 free below the heading, and the
        // caption at y + 120 clears the arc by 20.
        const int32_t y = top + 130;
        for (size_t c = 0; c < cases.size(); ++c) {
            const int32_t x = kMargin + 150 + static_cast<int32_t>(c) * 185;
            SheetCell cell(75, 1, cases[c].lights);
            for (size_t i = 0; i < cases[c].lights.size(); ++i) {
                // Only this light is skipped; the anchor mark and caption are still drawn, whereas
                // the other sections leave out the whole slot.
                if (!cell.Read(i)) {
                    continue;
                }
                InstList list;
                CsLights(cell.Feature(), list);
                // Has to run before the next Read, since the texts and attribute-based rotations
                // are taken from the cell's current feature.
                PointInstructions(list, cell.Feature(), x, y);
            }
            AnchorMark(x, y);
            Label(static_cast<float>(x), static_cast<float>(y) + 120, cases[c].caption);
        }
        return top + 275;
    }

    int Topmarks(int top)
    {
        struct Case {
            const char* base;
            bool floating;
            const char* shape;  // null: none
        };
        // Shapes 1, 3 and 15 occur on both kinds of base, so the two tables can be compared side
        // by side.
        const Case cases[] = {
            {"BOYLAT13", true, "1"},  {"BOYLAT13", true, "3"},  {"BOYLAT13", true, "15"},  {"BOYPIL01", true, "7"},
            {"BCNSTK02", false, "1"}, {"BCNSTK02", false, "3"}, {"BCNSTK02", false, "15"}, {"BCNSTK02", false, nullptr},
        };
        const int32_t y = top + 90;
        for (size_t c = 0; c < std::size(cases); ++c) {
            const int32_t x = kMargin + 80 + static_cast<int32_t>(c) * 165;
            Attributes attributes;
            // Without a shape the attribute is left out altogether instead of being written empty.
            if (cases[c].shape != nullptr) {
                attributes.push_back({"TOPSHP", cases[c].shape});
            }
            // The base symbol is not part of the cell. The procedure learns about the base only
            // from the floating byte, so that flag must agree with the symbol named in the case.
            SheetCell cell(144, 1, {{attributes, Floating(cases[c].floating ? 1 : 0), {}, {}}});
            if (!cell.Read(0)) {
                continue;
            }
            // Drawn first so that the topmark lies over its buoy or beacon.
            TheChartPainter()->DrawSymbol(Symbol(cases[c].base), x, y, 0);
            InstList list;
            list.Append(CsTopmar(cell.Feature()));
            PointInstructions(list, cell.Feature(), x, y);
            Label(static_cast<float>(x), static_cast<float>(y) + 30,
                  std::string(cases[c].base) + " TOPSHP " + (cases[c].shape != nullptr ? cases[c].shape : "none"));
        }
        return top + 150;
    }

    int RestrictedAreas(int top)
    {
        struct Case {
            Attributes attributes;
            bool symbolized;
            const char* caption;
        };
        const Case cases[] = {
            {{{"RESTRN", "7,1"}}, true, "RESTRN 7,1"},
            {{{"RESTRN", "1"}}, true, "RESTRN 1"},
            {{{"RESTRN", "24"}}, true, "RESTRN 24"},
            {{{"RESTRN", "13"}, {"CATREA", "4"}}, true, "13, CATREA 4"},
            {{{"RESTRN", "9"}}, true, "RESTRN 9"},
            {{{"CATREA", "1,4"}}, true, "CATREA 1,4"},
            {{}, true, "none"},
            {{{"RESTRN", "7"}}, false, "7, plain"},
        };
        S57DrawT& builder = SecondPassDrawList();
        PortrayalSettings& settings = CurrentPortrayalSettings();
        const int32_t side = 130;
        for (size_t c = 0; c < std::size(cases); ++c) {
            const int32_t x = kMargin + 15 + static_cast<int32_t>(c) * 168;
            const int32_t y = top + 15;
            // The first corner is repeated at the end to close the ring. With four corners the
            // cell would get only three edges and the square would stay open on its left side.
            SheetFeature area{cases[c].attributes,
                              {},
                              {0, 0, 0, 0},
                              {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}};
            SheetCell cell(112, 3, {area});
            if (!cell.Read(0)) {
                continue;
            }
            // Must be set before the procedure runs, as it decides between the symbolized and the
            // plain boundary.
            settings.SymbolizedBoundaries = cases[c].symbolized;
            // The builder is shared by all cases, so leftovers have to go before it is pointed at
            // the new cell.
            builder.Clear();
            builder.SetCurrentCell(&cell.File(), &cell.State());
            InstList list;
            // A starting value; the caption prints the variable after the call, so a change made
            // by the procedure is visible on the sheet.
            uint8_t priority = 4;
            CsResareArea(builder, list, priority);
            DrawEdges(builder, cell);
            // The centred symbol goes to the middle of the square, 65 pixels in from x and y,
            // after the boundary so that it lies on top.
            PointInstructions(list, cell.Feature(), x + side / 2, y + side / 2);
            AnchorMark(x + side / 2, y + side / 2);
            Label(static_cast<float>(x + side / 2), static_cast<float>(y + side + 8),
                  std::string(cases[c].caption) + " (priority " + std::to_string(priority) + ")");
            // The builder outlives this iteration but the cell does not, so its records are
            // dropped while the cell still exists.
            builder.Clear();
        }
        // The last case is plain and would leave the global setting off for the shorelines that
        // follow.
        settings.SymbolizedBoundaries = true;
        return top + 185;
    }

    void Shorelines(int top)
    {
        struct Case {
            int32_t objectClass;
            Attributes attributes;
            const char* caption;
        };
        const Case cases[] = {
            {122, {}, "SLCONS"},
            {122, {{"CONDTN", "1"}, {"WATLEV", "3"}}, "CONDTN 1"},
            {122, {{"CATSLC", "6"}}, "CATSLC 6"},
            {122, {{"WATLEV", "3"}}, "WATLEV 3"},
            {30, {{"CONRAD", "1"}}, "COALNE CONRAD 1"},
            {30, {}, "COALNE"},
        };
        S57DrawT& builder = SecondPassDrawList();
        for (size_t c = 0; c < std::size(cases); ++c) {
            const int32_t x = kMargin + 20 + static_cast<int32_t>(c) * 225;
            const int32_t y = top + 30;
            // Four corners make three edges, and the flags line up with them: 0x04 marks only the
            // middle one, from (x + 60, y) to (x + 130, y + 70).
            SheetFeature line{cases[c].attributes,
                              {},
                              {0x00, 0x04, 0x00},
                              {{x, y + 90}, {x + 60, y}, {x + 130, y + 70}, {x + 190, y + 10}}};
            SheetCell cell(cases[c].objectClass, 2, {line});
            if (!cell.Read(0)) {
                continue;
            }
            builder.Clear();
            builder.SetCurrentCell(&cell.File(), &cell.State());
            // The two object classes in the table go through different procedures, but both leave
            // their edges in the builder for DrawEdges.
            if (cases[c].objectClass == 122) {
                CsSlcons(builder, 5, {}, 1);
            } else {
                CsQualin(builder, cases[c].objectClass, 5, {}, 1);
            }
            DrawEdges(builder, cell);
            Label(static_cast<float>(x + 95), static_cast<float>(y + 110), cases[c].caption);
            builder.Clear();
        }
        // A point of low accuracy while its viewing group is on.
        PortrayalSettings& settings = CurrentPortrayalSettings();
        settings.ViewingGroupMap[31011] = true;
        SheetCell cell(17, 1, {{{}, {}, {}, {}}});
        // The procedure takes the position quality from this global entry, not from an attribute,
        // so it must be filled before the call below; 5 is the value named in the caption.
        CurrentPointEntry().flags = 0x05;
        const std::unique_ptr<InstBS> symbol = CsQuaposPoint(cell.State(), 1);
        InstList list;
        // The list receives a clone, so the instruction held by symbol remains its own.
        list.Append(symbol ? symbol->Clone() : nullptr);
        // This comes to x = 1290, and y lies 60 pixels below the captions of the line cases, so
        // the buoy does not run into the last of them.
        const int32_t x = kMargin + 20 + 6 * 225 - 100, y = top + 200;
        TheChartPainter()->DrawSymbol(Symbol("BOYLAT13"), x, y, 0);
        PointInstructions(list, cell.Feature(), x, y);
        Label(static_cast<float>(x), static_cast<float>(y) + 30, "QUAPOS 5: LOWACC01");
        // The viewing group and the point entry are global, so both are cleared again once the
        // point is drawn.
        settings.ViewingGroupMap.erase(31011);
        CurrentPointEntry() = ZNCFile::PointEntry{};
    }
};

}  // namespace

// Returns 0 when the image was written, 1 when the library, the drawing or the writing failed, and
// 2 for a wrong argument count.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    PresentationLibraryHooks hooks;
    // The hooks have to be filled in before they are passed to the loader.
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    const PresentationLibrary* library = CurrentPresentationLibrary();
    // The pool is created only if the library is there, and it must exist before any procedure
    // makes instructions.
    if (library == nullptr || !CreateDrawItemPool()) {
        std::fprintf(stderr, "the built-in presentation library did not load\n");
        return 1;
    }
    bool written = false;
    {
        // The inner block ends the sheet's life before the globals and the pool below are torn
        // down, which is why written is declared outside it.
        Sheet sheet(*library);
        if (sheet.Ok()) {
            sheet.Draw();
            written = sheet.Write(argv[1]);
        }
    }
    // The global list is emptied first, so that it holds no items when the pool goes away.
    SecondPassDrawList().Clear();
    FreeChartEngineGlobals();
    DestroyDrawItemPool();
    // Tested only after the teardown, so that a failed run cleans up in the same way as a
    // successful one.
    if (!written) {
        std::fprintf(stderr, "could not draw or write %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %s\n", argv[1]);
    return 0;
}
