// Compiles a folder of S-57 cells into a chart data folder: one "<cell>.znc" per base cell ("*.000", with its
// update files applied), "cells.cat" listing the cells that compiled, and the chart set's two tables "global.smc"
// and "global.ftb" (without entries: S-57 cells carry no chart-set-wide display scales or hidden features).
//
// One cell that cannot be read or compiled is reported and left out; the others still compile. Files are written
// through a temporary name and renamed into place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cell-compiler/CellCompiler.h"

namespace Velkor::Compiler {

struct FolderReport {
    std::vector<CellReport> cells;
    // Cells that could not be read or compiled, with the reason.
    std::vector<std::string> failures;
    // Problems with the folder itself or with writing the output.
    std::vector<std::string> errors;
    // What the cells' look-up rows name and the library lacks, over all cells.
    MissingDrawings missingDrawings;
};

// One line per missing drawing, once per name: "the look-up tables name symbol WIMCOM01 (LNDMRK), which the
// presentation library lacks; QUESMRK1 is drawn in its place".
std::vector<std::string> MissingDrawingLines(const MissingDrawings& missing);

// The base cells of a folder ("*.000", any case of the extension), sorted by name.
std::vector<std::string> ListBaseCells(const std::string& folder);

// Compiles every base cell of the source folder into the output folder (created when missing). The context's
// library, dictionary, lookups and schema must be set, and PrepareGdal called. True when every cell compiled and
// every file was written.
bool CompileChartFolder(const std::string& sourceFolder, const std::string& outputFolder, const CompileContext& context,
                        FolderReport& report);

}  // namespace Velkor::Compiler
