// The first chart pass of one cell: what must not be cut at raster-tile borders. BuildFirstPassItems turns the
// cell's feature groups into draw items of FirstPassDrawList; DrawFirstPassItems places the symbols of areas and
// lines at their label anchors, the point texts and lights, and finally the texts of all of them, decluttered
// against the pass's label list. The view pass (render/) calls both for every cell it draws, then clears the builder.
//
// Also here: the label anchors of areas and edges, and the three hazard steps that both passes use.
//
// Render thread only; the anchor records and the label list are process-wide and unlocked.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "base/GeometryTypes.h"
#include "chart/CellReadState.h"
#include "chart/EngineServices.h"
#include "chart/InstList.h"
#include "chart/Instructions.h"
#include "chart/ZNCFile.h"
#include "portrayal/DrawItems.h"
#include "portrayal/S57Draw.h"

namespace Velkor {

struct CellReadState;
struct PortrayalRecord;
class PresentationLibrary;

// Makes the cell the builder's current cell (features read into state) and fills its area, line and point items.
// Nothing without a presentation library; stops early when the render is aborted.
void BuildFirstPassItems(S57DrawC& builder, const ZNCFile& cell, CellReadState& state);
// Draws and empties the items: symbols at area and edge anchors, point texts, then the text stage. Nothing without
// both painters. The text stage always runs to its end; the other stages stop when the render is aborted.
void DrawFirstPassItems(S57DrawC& builder);

// What an anchor is asked for. A symbol goes to the anchor of every area or line visible on the screen, however
// small; a text, and a symbol row of digits (a contour's value), only where the feature is larger on the screen than
// the minimum label size.
enum class AnchorUse : uint8_t { Symbol, Text };

// The label anchor of the area feature in the read state's area geometry, computed once until the next reset: false
// when the area is off the screen, its anchor lies on a pixel a better cell covers, or (for a text) it is too small.
void ResetAreaAnchor();
bool AreaLabelAnchor(S57DrawC& builder, IntPoint& at, AnchorUse use);
// The label anchor of an edge record: the middle of its visible length, with the same rules.
void ResetEdgeAnchor();
bool EdgeLabelAnchor(const EdgeRecord& record, S57DrawC& builder, IntPoint& at, AnchorUse use);

// Reads the feature record at the offset unless loaded is set; sets loaded after a successful read.
bool EnsureFeatureLoaded(const S57Draw& builder, int32_t recordOffset, uint8_t& loaded);

// One feature of a line group in either pass: without a DEPCNT, QUAPOS, SLCONS or SYMINS procedure its own list goes
// to its edges; otherwise the last such procedure runs (the feature read first) on the instructions of the kinds the
// pass keeps (the first pass its texts and symbols, the second its lines), and what SYMINS makes goes to the edges.
// secondPassOnly marks the edge records as AddFeatureEdges does.
void SubmitLineFeature(S57Draw& builder, uint8_t secondPassOnly, std::initializer_list<InstKind> keptKinds,
                       const InstList& list, int32_t objectCode, const PortrayalRecord& record, int32_t recordOffset,
                       uint8_t& loaded);

// The hazard steps: the obstruction (obstrn true) or wreck procedure for the feature the iterator stands on. The
// point step appends a DrawItemP, the area step a DrawItemA, the line step lets the procedure submit its edges.
void HazardPointStep(S57Draw& builder, const ZNCFile::FeatureIterator& cursor, int32_t objectCode, bool obstrn,
                     const PortrayalRecord& record, int32_t scale);
void HazardLineStep(S57Draw& builder, const ZNCFile::FeatureIterator& cursor, int32_t objectCode,
                    const PortrayalRecord& record, int32_t scale);
void HazardAreaStep(S57Draw& builder, const ZNCFile::FeatureIterator& cursor, int32_t objectCode, bool obstrn,
                    const PortrayalRecord& record, int32_t scale);

// The record number a pass uses for a group by the settings (points: primary when simplified; areas: primary when
// symbolized; lines: primary); 0 for any other geometry.
int32_t PassRecordNumber(const ZNCFile::FeatureGroup& group);
// The portrayal record a pass draws the group with (PassRecordNumber), the cell's records loaded on first use; null
// for a group without a scale or a record, or when the records cannot be loaded.
const PortrayalRecord* PassRecord(const ZNCFile& cell, const ZNCFile::FeatureGroup& group,
                                  const PresentationLibrary& library);
// The procedure the passes run feature by feature (the first DEPARE, OBSTRN, RESARE or WRECKS of the record), or
// null; without one the group, when visible, goes whole into the builder's item list of its geometry (a DrawItemL).
const InstCS* PerFeatureProcedure(S57Draw& builder, const ZNCFile::FeatureGroup& group, const PortrayalRecord& record);
// Appends the item unless it is null.
void AppendItem(S57Draw::ItemList& items, S57Draw::DrawItem* item);

// Screen point of a chart point through the pass's view matrix, halves rounded away from zero.
IntPoint ChartPointToScreen(int32_t x, int32_t y);
// Whether the feature passes the date filter and the cell's hidden-feature test (geometry 1: record offset, else the
// geometry offset).
bool PassesFeatureFilters(const S57Draw& builder, uint8_t geometry, uint8_t featureFlags, int32_t geometryOffset,
                          int32_t recordOffset, uint8_t& loaded);

// For every feature of the group item inside the rectangle whose line (geometry 2) or area (3) geometry reads into
// the builder's read state and that passes the feature filters: step(record offset, loaded). False as soon as the
// render is aborted.
template <typename Step>
bool ForEachShownFeature(S57Draw& builder, const S57Draw::DrawItemL& item, const IntRect& rect, uint8_t geometry,
                         Step&& step)
{
    const ZNCFile& cell = *builder.CurrentCell();
    CellReadState& state = *builder.ReadState();
    ZNCFile::FeatureIterator cursor;
    cursor.InitInRect(cell, item.Group(), rect);
    while (cursor.Next()) {
        if (RenderAbortRequested()) {
            return false;
        }
        const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
        const bool line = geometry == 2;
        if (!(line ? state.currentLineGeometry.Read(cell, entry.geometryOffset, entry.geometrySize)
                   : state.currentAreaGeometry.Read(cell, entry.geometryOffset, entry.geometrySize))) {
            continue;
        }
        const uint8_t flags = line ? state.currentLineGeometry.FeatureFlags()
                                   : state.currentAreaGeometry.FeatureFlags();
        uint8_t loaded = 0;
        if (!PassesFeatureFilters(builder, geometry, flags, entry.geometryOffset, entry.RecordOffset(), loaded)) {
            continue;
        }
        step(entry.RecordOffset(), loaded);
    }
    return true;
}

}  // namespace Velkor
