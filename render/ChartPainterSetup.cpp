/*
 * Builds the chart and text painters from a loaded library and ties their creation and release to
 * the loader's hooks.
 */
#include "render/ChartPainterSetup.h"

#include <memory>
#include <utility>

#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"

namespace Velkor {

bool CreateChartPainters(const PresentationLibrary& library)
{
    auto painter = std::make_unique<RasterChartPainter>();
    const PainterSettings settings = CurrentPainterSettings();
    if (!painter->SyncPresentationLibrary(&library, PixelSizeMm(), settings.symbolScale, settings.paletteKey)) {
        return false;
    }
    auto textPainter = std::make_unique<RasterChartTextPainter>();
    textPainter->SetPixelSize(PixelSizeMm());
    // Reached only after the synchronisation succeeded; on the early return the new painter is
    // destroyed with its unique_ptr.
    InstallChartPainters(std::move(painter), std::move(textPainter));
    return true;
}

void AddChartPainterHooks(PresentationLibraryHooks& hooks)
{
    hooks.createPainters = CreateChartPainters;
    // The old function is moved into the closure before the assignment replaces it, so it still
    // runs, after the painters are gone.
    hooks.freeChartEngineGlobals = [previous = std::move(hooks.freeChartEngineGlobals)]() {
        FreeChartPainters();
        if (previous) {
            previous();
        }
    };
}

}  // namespace Velkor
