// How far the portrayal of a feature group can reach beyond its position or its line, in pixels, so that a tile
// pass widens its feature query enough to catch every symbol, line and sounding that reaches into the tile; and the
// list of placed label rectangles that keeps the view pass's labels apart.
//
// Extents and reaches are measured with the tile pass's painter (SymbolMarginPainter) and the presentation
// library; without that painter every margin operation does nothing. Rounding is to the nearest integer, halves
// away from zero. Render thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "base/GeometryTypes.h"
#include "chart/Instructions.h"

namespace Velkor {

// Pixels around a pivot or a line: x1 and y1 usually negative. Starts at zero and only grows.
struct SymbolMargin {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;

    void Unite(int32_t ex1, int32_t ey1, int32_t ex2, int32_t ey2);
    // Symmetric widening by a reach.
    void Widen(int32_t reach);
    friend bool operator==(const SymbolMargin&, const SymbolMargin&) = default;
};

// The pen half-width in pixels for a line of width units: w = max(0.5, units × symbol scale × 0.25 / pixel size),
// half = (w + 1) × 0.5 rounded. 0 without a painter.
int32_t PenHalfWidth(double units);

// Unites the outline extents at rotation 0 of the named symbols (unknown names are passed over).
void UnionSymbolExtents(std::initializer_list<std::string_view> names, SymbolMargin& margin);
// Unites the outline extents of one symbol at 0, 90, 180 and 270 degrees.
void UnionRotatedSymbolExtents(int16_t symbol, SymbolMargin& margin);
// Unites the rendered extents at rotation 0 of every symbol of the list.
void UnionSymbolListExtents(const std::vector<uint16_t>& symbols, SymbolMargin& margin);

// The reach of what a conditional procedure draws for a geometry (1 point, 2 line, 3 area). SYMINS counts as a
// point call of LIGHTS, whatever the geometry.
void SpecialSymbolMargin(uint8_t geometry, CsProcedure procedure, SymbolMargin& margin);
// The reach of one presentation instruction for a geometry.
void InstructionMargin(uint8_t geometry, const InstBS& instruction, SymbolMargin& margin);

// Appends a placed label rectangle with its identity to the process-wide label list (LabelList). Callers test a
// candidate against the first count entries before they append it.
void AppendLabelRect(const IntRect& rect, int32_t id);

// The clear space a label keeps across (x) to a label that shares rows with it: half the box height, rounded up to a
// whole pixel (none for an empty box). That is about a word space of the chart's monospaced face (0.6 em, 0.52 of
// the box height), so two texts on one line are at least a word space apart and do not read as one. Down (y) labels
// may meet: the lines of one wrapped text are set box to box, and so are the lines of a caption that a chart sets as
// separate texts; a gap there would pull such captions apart.
int32_t LabelGap(int32_t height);

// Places a label whose measured box is box (the box is half-open: x1 <= x < x2, y1 <= y < y2). A label of the same
// identity already placed within two box heights of it drops it (nullopt). Otherwise the box is tried where it is,
// one box height lower and one higher; the first offset at which it meets area, overlaps no placed label and comes
// no nearer across to one sharing its rows than the gap of the taller of the two (LabelGap) is appended to the
// label list and returned. nullopt when none is free.
std::optional<int32_t> PlaceLabel(const IntRect& box, int32_t id, const IntRect& area);

}  // namespace Velkor
