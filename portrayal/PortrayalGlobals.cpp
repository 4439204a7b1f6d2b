#include "portrayal/PortrayalGlobals.h"

#include <utility>

#include "chart/ChartPainter.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/CsContext.h"

namespace Velkor {

bool PortrayalGlobalsLoaded()
{
    return PresentationLibraryLoaded() && TheChartPainter() != nullptr && TheChartTextPainter() != nullptr;
}

void FreeChartEngineGlobals()
{
    FreeChartPainters();
    FreePresentationLibraryGlobals();
}

void AddPortrayalHooks(PresentationLibraryHooks& hooks)
{
    hooks.cacheSymbolIndices = [previous = std::move(hooks.cacheSymbolIndices)]() {
        if (previous) {
            previous();
        }
        CacheSymbolIndices(&CurrentPortrayalSettings());
    };
    hooks.freeChartEngineGlobals = [previous = std::move(hooks.freeChartEngineGlobals)]() {
        FreeChartEngineGlobals();
        if (previous) {
            previous();
        }
    };
}

}  // namespace Velkor
