// The four process-wide objects the portrayal works with: the presentation library and the S-57 dictionary (owned
// by chart/PresentationLibraryLoader.h), and the chart painter and chart text painter (chart/ChartPainter.h). They
// are made together by the library's load at engine start and released together, in one order, when that load
// fails half-way and when the engine stops.
//
// Runs on the thread that starts and stops the engine, only while no render thread exists.
#pragma once

namespace Velkor {

struct PresentationLibraryHooks;

// True from a load that made all four and cached the procedures' symbol indices until FreeChartEngineGlobals.
bool PortrayalGlobalsLoaded();

// Resets and deletes the chart painter, deletes the text painter, then the dictionary and the library (its sets and
// colour tables emptied first); the painters go first because they refer into the library. Absent objects are
// passed over, so it is safe to call at any time and twice. The procedures' context is kept; the next load fills it
// again.
void FreeChartEngineGlobals();

// The portrayal's part of a library load: CacheSymbolIndices with the process-wide portrayal settings once
// everything has loaded (after any hook already set), and FreeChartEngineGlobals after a failed load (before any
// release hook already set).
void AddPortrayalHooks(PresentationLibraryHooks& hooks);

}  // namespace Velkor
