// Creating the process-wide chart painters when the presentation library loads, through the loader's hooks.
#pragma once

namespace Velkor {

class PresentationLibrary;
struct PresentationLibraryHooks;

// Creates the chart painter for the freshly loaded library, synchronised with it, the pixel size and the painter
// settings; only when it could take a colour table, also the text painter at the pixel size. Both are installed as
// the process-wide painters and true is returned; otherwise nothing is installed and the result is false.
bool CreateChartPainters(const PresentationLibrary& library);

// Fills in the painters' part of the load: createPainters, and the freeing of the painters ahead of whatever
// freeChartEngineGlobals already does.
void AddChartPainterHooks(PresentationLibraryHooks& hooks);

}  // namespace Velkor
