// The drawing of data-source layers (points, lines and areas of a ".zde" file) into a chart view:
//   - DrawDataSourceGeometry: the symbols, lines and area fills of one data source, with the process-wide chart
//     painter on the canvas the tile pass bound to it (the tile pass calls it for every data source of a tile);
//   - DrawDataSourceLabels: the texts of one data source, with the process-wide text painter (the view pass calls it
//     for every data source of the view); they share the label list and the coverage mask with the cells' texts.
//
// Both select features through the layer's R*Tree inside the pass's world rectangle, leave out hidden layers and
// layers out of scale, and draw each feature with its own style (the blob field "VELKOR_STYLE") when it has a
// usable one, else with the layer's style (a default one when the layer's cannot be read). A style blob is an
// unsigned 32-bit count followed by that many bytes of a serialised instruction list.
//
// Texts of TE instructions are formatted by our own code (portrayal/FeatureTexts.h): a format from a file never
// reaches a printf-style function.
//
// Render thread only: both read the pass values of portrayal/PassGlobals.h that the chart passes set before the call
// and stop after the current feature once RenderAbortRequested.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

class DataSource;
class DataSourceLayer;
class FieldList;
class InstList;
class InstTE;
class PointBuffer;
class PresentationLibrary;
class SqlCursor;

// Draws the geometry of every visible layer. True when at least one feature row was drawn (the tile then has
// content); false at once, drawing nothing, without a presentation library. Without a chart painter the queries run
// and nothing is drawn.
bool DrawDataSourceGeometry(DataSource& source);

// Draws the texts of every visible layer; nothing without a presentation library, a chart painter or a text
// painter.
void DrawDataSourceLabels(DataSource& source);

// --- Pieces of the passes ---------------------------------------------------------------------------------------

// The scale test of a layer with SCAMIN s and SCAMAX m (0 or less: none) at the scale denominator D and the parallel
// ratio k of the source's centre: out of scale when s > 0 and D > s k + 1, or when m > 0 and D < m k - 1.
bool LayerInScale(int32_t scaleMinimum, int32_t scaleMaximum, double denominator, double parallelRatio);

// True when the list holds an instruction that draws on the geometry (1 points: SY, SYA, SYD, SYS, DP; 2 lines: LS,
// LC, SL; 3 areas: those and AC, AP). Any other geometry suits nothing.
bool StyleSuitsGeometry(const InstList& list, uint8_t geometry);

// The style of a layer that has none of its own: point "DEFSYM01"; line a solid CHRED line of width 1; area a CHYLW
// fill, then a solid CHGRF line of width 1. A name the library lacks gives index 0.
void DefaultDataSourceStyle(uint8_t geometry, const PresentationLibrary& library, InstList& out);

// Decodes a style blob (a 32-bit count c and c bytes of instructions; later bytes are ignored) into list, which is
// cleared first. False for a blob shorter than 4 + c bytes; true otherwise, with the instructions decoded before any
// unknown one.
bool DecodeStyleBlob(const uint8_t* blob, size_t size, const PresentationLibrary& library, InstList& list);

// True when the list holds a TX or TE whose text group is shown (present in the settings' TextGroupMap with true).
bool HasVisibleText(const InstList& list);

// What the style asks of a layer's fields, added to fields (a field already there is not added again): with texts,
// the field named by each TX of a shown group that is not a quoted literal and every field named by a TE of a shown
// group; with symbols, the rotation field of each SYA and the depth field of each DP. Names the layer lacks add
// nothing. True when anything counted (a quoted TX literal of a shown group counts without a field).
bool CollectStyleFields(const InstList& list, DataSourceLayer& layer, FieldList& fields, bool texts, bool symbols);

// The text of a TE for the row the cursor stands on: one value per attribute name (an empty name an empty value, a
// quoted name the text between its quotes, any other name the row's field as text, empty when the row lacks it),
// put into the format by FormatTextValues.
std::string FormatDataSourceText(const InstTE& instruction, const SqlCursor& row);

// A part of a point buffer: its first point and its point count.
struct LabelledPart {
    int32_t first = 0;
    int32_t count = 0;
    friend bool operator==(const LabelledPart&, const LabelledPart&) = default;
};
// The parts of a polyline long enough to carry a label: with at most one part, the whole buffer when it has at least
// two points and is longer than length (pixels, the sum of its segments); with several, each such part in order.
void SelectLabelledParts(const PointBuffer& points, double length, std::vector<LabelledPart>& out);

}  // namespace Velkor
