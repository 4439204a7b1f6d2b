// Runs the depth, hazard and sounding procedures over arbitrary bytes opened as a ZNC cell, with the built-in
// presentation library and dictionary: every area feature as a depth area and as an obstruction and wreck area,
// every line feature as a depth contour and an obstruction line, every point feature as an obstruction, rock and
// wreck, every sounding as a digit row, and the SYMINS and sounding-quality readers on every record. Attribute
// texts and value blocks come from the cell, so any number, count or kind may appear. Nothing may read out of
// bounds, crash or leak; the builder ends empty.
#include <cstddef>
#include <cstdint>

#include "chart/CellReadState.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/CsContext.h"
#include "portrayal/CsDepth.h"
#include "portrayal/CsHazards.h"
#include "portrayal/CsSoundings.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PassGlobals.h"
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
    InitPortrayalSettings(CurrentPortrayalSettings());
    CurrentPortrayalSettings().ShallowWaterDangers = true;
    PresentationLibraryHooks hooks;
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    CreateDrawItemPool();
    return true;
}

void Hazards(S57Draw& builder, uint8_t geometry, uint8_t priority)
{
    const CsContext& context = TheCsContext();
    for (int32_t objectClass : {context.OBSTRN, context.UWTROC}) {
        InstList out;
        HazardRequest request{priority, 2, 34050, 0, &out};
        CsObstrn(builder, objectClass, geometry, request);
    }
    InstList out;
    HazardRequest request{priority, 1, 34050, 0, &out};
    CsWrecks(builder, geometry, request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    ZNCFile cell;
    if (CurrentPresentationLibrary() == nullptr || !cell.OpenMemory(data, size)) {
        return 0;
    }
    PointBuffer points;
    CellReadState state(points);
    S57DrawT& builder = SecondPassDrawList();
    builder.SetCurrentCell(&cell, &state);
    const CsContext& context = TheCsContext();
    std::vector<uint16_t> symbols;
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        const ZNCFile::FeatureGroup& group = cell.Group(g);
        ZNCFile::FeatureIterator cursor;
        cursor.InitAll(cell, group);
        for (int entries = 0; entries < kEntryLimit && cursor.Next(); ++entries) {
            const auto priority = static_cast<uint8_t>(entries & 7);
            if (cursor.EntrySize() != ZNCFile::kExtentEntrySize) {
                if (cursor.EntrySize() == ZNCFile::kSoundingEntrySize) {
                    const ZNCFile::SoundingEntry sounding = cursor.CurrentSounding();
                    const uint32_t divisor = cell.SoundingDivisor() == 0 ? 1 : cell.SoundingDivisor();
                    SoundingSymbols(static_cast<double>(sounding.depth) / divisor, (sounding.flags & 0x40) != 0,
                                    (sounding.flags & 0x80) != 0, symbols);
                    Check(symbols.size() <= 12);
                    continue;
                }
                CurrentPointEntry() = cursor.CurrentPoint();
                if (!cell.ReadFeatureRecord(CurrentPointEntry().recordOffset, state.currentFeature)) {
                    continue;
                }
                bool swept = false;
                bool low = false;
                CsQuasou(state.currentFeature, IsLowAccuracyFlag(CurrentPointEntry().flags), swept, low);
                InstList symins;
                CsSymins(state.currentFeature, symins);
                Hazards(builder, 1, priority);
                continue;
            }
            const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
            const bool area = group.geometry == ZNCFile::kGeometryArea;
            ZNCFile::LineData& geometry = area ? static_cast<ZNCFile::LineData&>(state.currentAreaGeometry)
                                               : state.currentLineGeometry;
            if (!geometry.Read(cell, entry.geometryOffset, entry.geometrySize) ||
                !cell.ReadFeatureRecord(entry.RecordOffset(), state.currentFeature)) {
                continue;
            }
            if (area) {
                InstList out;
                CsDepare(true, priority, true, builder, context.DEPARE, out);
                CsDepare(true, priority, true, builder, context.DRGARE, out);
                Hazards(builder, 3, priority);
            } else {
                CsDepcnt(builder, priority);
                Hazards(builder, 2, priority);
            }
            const DepthValue value = CsDepval(state.currentFeature);
            Check(!value.seabedUnknown || value.leastUnknown);
        }
    }
    builder.Clear();
    Check(builder.Edges().Empty() && builder.InternedListCount() == 0);
    return 0;
}
