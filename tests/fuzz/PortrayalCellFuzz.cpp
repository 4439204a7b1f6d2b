// Builds draw lists from arbitrary bytes opened as a ZNC cell, the way the chart passes walk a cell: every group's
// portrayal record with the display filters and the pass tests, every line and area feature's geometry offered to
// both builders edge by edge, every area put on screen and clipped, every feature's dates tested against the
// built-in dictionary. Nothing may read out of bounds, crash or leak; the builders end empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/PolygonClipper.h"
#include "base/ViewMatrix.h"
#include "chart/CellReadState.h"
#include "chart/PortrayalRecords.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/DisplayFilters.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/DrawItems.h"
#include "portrayal/PortrayalGlobals.h"
#include "portrayal/S57Draw.h"

namespace {

using namespace Velkor;

constexpr int kEntryLimit = 2000;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

bool Setup()
{
    PresentationLibraryHooks hooks;
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    CreateDrawItemPool();
    // A quarter of a chart unit per pixel around the origin, and a clip frame smaller than most cells.
    ViewMatrix& matrix = ChartViewMatrix();
    matrix.m00 = 0.25;
    matrix.m11 = -0.25;
    PolygonClipper::Instance().SetClipRect(-500, -500, 500, 500);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    const PresentationLibrary* library = CurrentPresentationLibrary();
    ZNCFile cell;
    if (library == nullptr || !cell.OpenMemory(data, size)) {
        return 0;
    }
    PortrayalRecordPool::Instance().Clear();
    cell.LoadPortrayalRecords(*library);
    PointBuffer points;
    CellReadState state(points);
    S57DrawC& first = FirstPassDrawList();
    S57DrawT& second = SecondPassDrawList();
    first.SetCurrentCell(&cell, &state);
    second.SetCurrentCell(&cell, &state);
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        const ZNCFile::FeatureGroup& group = cell.Group(g);
        const PortrayalRecord* record = cell.PortrayalRecordAt(group.primaryRecord);
        if (record != nullptr) {
            IsFeatureGroupVisible(group, *record);
            HasFirstPassInstructions(group.geometry, record->instructions);
            if (HasSecondPassInstructions(group.geometry, record->instructions) && group.geometry >= 1 &&
                group.geometry <= 3) {
                S57Draw::ItemList& items = group.geometry == 1   ? second.PointItems()
                                           : group.geometry == 2 ? second.LineItems()
                                                                 : second.AreaItems();
                items.emplace_back(new S57Draw::DrawItemL(group, *record));
            }
        }
        ZNCFile::FeatureIterator cursor;
        cursor.InitAll(cell, group);
        for (int entries = 0; entries < kEntryLimit && cursor.Next(); ++entries) {
            const int32_t recordOffset = cursor.CurrentRecordOffset();
            uint8_t loaded = 0;
            if (cursor.EntrySize() != ZNCFile::kExtentEntrySize) {
                FailsDateFilter(cursor.CurrentPoint().flags, cell, recordOffset, state.currentFeature, loaded);
                continue;
            }
            const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
            const bool area = group.geometry == ZNCFile::kGeometryArea;
            ZNCFile::LineData& geometry = area ? static_cast<ZNCFile::LineData&>(state.currentAreaGeometry)
                                               : state.currentLineGeometry;
            if (!geometry.Read(cell, entry.geometryOffset, entry.geometrySize)) {
                continue;
            }
            FailsDateFilter(geometry.FeatureFlags(), cell, recordOffset, state.currentFeature, loaded);
            if (area) {
                IntRect box;
                if (const PointBuffer* screen = second.LoadAreaOnScreenClipped(box)) {
                    Check(screen->PointCount() >= 0);
                }
            }
            const uint8_t geometryType = area ? 3 : 2;
            if (record != nullptr) {
                first.AddFeatureEdges(geometryType, 0, record->displayPriority, record->instructions, recordOffset);
                second.AddFeatureEdges(geometryType, 1, record->displayPriority, record->instructions, 0);
            }
            auto list = std::make_unique<InstList>();
            list->Append(std::make_unique<InstLS>());
            second.SubmitFeatureEdges(geometryType, 0, static_cast<uint8_t>(entries & 7), std::move(list),
                                      recordOffset);
        }
    }
    OrderDrawItems(second.AreaItems());
    std::vector<EdgeRecord*> edges;
    second.EdgeRecordsInDrawingOrder(edges);
    // Every edge of the map is drawn, and each list on a shared edge once.
    Check(edges.size() >= second.Edges().Size());
    std::vector<EdgeRecord*> distinct(edges);
    std::sort(distinct.begin(), distinct.end());
    Check(std::adjacent_find(distinct.begin(), distinct.end()) == distinct.end());
    for (size_t i = 1; i < edges.size(); ++i) {
        Check(edges[i - 1]->Priority <= edges[i]->Priority);
    }
    first.Clear();
    second.Clear();
    Check(first.Edges().Empty() && second.AreaItems().empty() && second.InternedListCount() == 0);
    return 0;
}
