#include "tests/support/portrayal/RecordingLibrary.h"

#include "chart/ChartPainter.h"
#include "chart/PresentationLibraryLoader.h"

namespace Velkor::TestSupport {

void FreeLibraryAndPainters()
{
    // The painters hold the library's colour tables: they go first.
    FreeChartPainters();
    FreePresentationLibraryGlobals();
}

ScopedRecordingLibrary::ScopedRecordingLibrary(float pixelSize, float symbolScale, uint8_t paletteKey)
{
    FreeLibraryAndPainters();
    PresentationLibraryHooks hooks;
    hooks.createPainters = [this, pixelSize, symbolScale, paletteKey](const PresentationLibrary& library) {
        log_ = InstallRecordingPainters(library, pixelSize, symbolScale, paletteKey);
        return log_ != nullptr;
    };
    LoadPresentationLibrary(hooks);
    if (!PresentationLibraryLoaded()) {
        log_.reset();
    }
}

ScopedRecordingLibrary::~ScopedRecordingLibrary()
{
    FreeLibraryAndPainters();
}

}  // namespace Velkor::TestSupport
