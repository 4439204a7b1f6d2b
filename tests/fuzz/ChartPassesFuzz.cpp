// Runs the first and the second chart pass over arbitrary bytes opened as a ZNC cell, drawn through the recording
// painters with the built-in presentation library: the groups' records, the feature walks in the pass rectangle,
// label anchors, edge records, the text stage with decluttering, the hazard steps and the sounding placement across
// a tile's borders. Nothing may read out of bounds, crash or leak, and the builders end empty.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/PixelSize.h"
#include "base/PolygonClipper.h"
#include "base/ViewMatrix.h"
#include "chart/CellReadState.h"
#include "chart/PortrayalRecords.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/FirstPass.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PassProcedures.h"
#include "portrayal/PortrayalGlobals.h"
#include "portrayal/S57Draw.h"
#include "portrayal/SecondPass.h"
#include "tests/support/portrayal/RecordingPainters.h"

namespace {

using namespace Velkor;

std::shared_ptr<TestSupport::PainterCallLog> theLog;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

bool Setup()
{
    PresentationLibraryHooks hooks;
    hooks.createPainters = [](const PresentationLibrary& library) {
        theLog = TestSupport::InstallRecordingPainters(library, 0.25f);
        return theLog != nullptr;
    };
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    CreateDrawItemPool();
    StorePixelSizeMm(0.25f);
    // A quarter of a pixel per chart unit around the origin, y up.
    ViewMatrix& matrix = ChartViewMatrix();
    matrix.m00 = 0.25;
    matrix.m11 = -0.25;
    matrix.i00 = 4.0;
    matrix.i11 = -4.0;
    matrix.centimetresPerPixel = 4.0;
    PassWorldRect() = {-4000, -4000, 4000, 4000};
    const int16_t digit = CurrentPresentationLibrary() != nullptr
                              ? static_cast<int16_t>(CurrentPresentationLibrary()->symbols.IndexOf("SOUNDG13"))
                              : -1;
    ThePassProcedures().soundingSymbols = [digit](double, bool, bool, std::vector<uint16_t>& out) {
        out.clear();
        if (digit >= 0) {
            out = {static_cast<uint16_t>(digit), static_cast<uint16_t>(digit)};
        }
    };
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    const PresentationLibrary* library = CurrentPresentationLibrary();
    ZNCFile cell;
    if (library == nullptr || theLog == nullptr || !cell.OpenMemory(data, size)) {
        return 0;
    }
    PortrayalRecordPool::Instance().Clear();
    PointBuffer points;
    CellReadState state(points);

    PassViewportRect() = {-1000, -1000, 1000, 1000};
    SetPolylineClipRect({-1000, -1000, 1000, 1000});
    LabelList().count = 0;
    S57DrawC& first = FirstPassDrawList();
    BuildFirstPassItems(first, cell, state);
    DrawFirstPassItems(first);
    first.Clear();
    Check(first.TextItems().empty() && first.PointItems().empty() && first.Edges().Empty());

    PassViewportRect() = {0, 0, 256, 256};
    SetPolylineClipRect({-64, -64, 320, 320});
    SoundingSymbolExtent() = {-6, -4, 6, 4};
    S57DrawT& second = SecondPassDrawList();
    BuildSecondPassLineAndAreaItems(second, cell, state);
    DrawSecondPassItems(second);
    second.Clear();
    Check(second.AreaItems().empty() && second.PointItems().empty() && second.Edges().Empty() &&
          second.InternedListCount() == 0);
    theLog->Clear();
    return 0;
}
