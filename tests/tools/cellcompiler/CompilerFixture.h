// What the cell compiler's tests share: the process-wide set-up that the compiler needs (the built-in presentation
// library and dictionary, the look-up rows of the DAI file, the open S-57 catalogue that GDAL reads), the paths of
// the Chart 1 cells and of their compiled form in the build folder, and readers of a compiled cell's parts that
// the cell reader does not expose (the reference block, the entries by offset).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "chart/ZNCFile.h"
#include "tests/support/TempDir.h"
#include "tools/cell-compiler/CellCompiler.h"
#include "tools/cell-compiler/LookupTable.h"
#include "tools/cell-compiler/S57Schema.h"
#include "tools/s52import/DaiLibrary.h"

namespace Velkor::CompilerTest {

class CompilerSetup {
public:
    // Made on first use; GDAL and the library are released when the test program ends.
    static CompilerSetup& Get();

    Compiler::CompileContext Context() const;
    const DaiLibrary& Dai() const { return dai_; }
    const Compiler::LookupTable& Lookups() const { return *lookups_; }
    const Compiler::S57Schema& Schema() const { return schema_; }

private:
    CompilerSetup();

    TestSupport::TempDir schemaFolder_;
    DaiLibrary dai_;
    std::unique_ptr<Compiler::LookupTable> lookups_;
    Compiler::S57Schema schema_;
};

// The six cells.
const std::vector<std::string>& Chart1Cells();
// "<Chart 1 folder>/<cell>.000".
std::string Chart1Source(const std::string& cell);
// "<build folder>/charts/chart1/<cell>.znc".
std::string Chart1Compiled(const std::string& cell);

// The feature key of the reference block: FIDN, FIDS, AGEN.
using Key = std::tuple<uint32_t, uint16_t, uint16_t>;

// The reference block of a cell file, section by section: key -> offset (points and soundings: feature record;
// lines and areas: geometry block).
struct References {
    std::map<Key, int32_t> points, soundings, lines, areas;
};
References ReadReferences(const std::string& path);

// Every entry of a cell, by group.
struct CellEntries {
    struct Entry {
        int32_t group = 0;
        ZNCFile::PointEntry point{};
        ZNCFile::SoundingEntry sounding{};
        ZNCFile::ExtentEntry extent{};
    };
    // Points and soundings by record offset (soundings of one feature share it); lines and areas by geometry offset.
    std::multimap<int32_t, Entry> byRecord;
    std::map<int32_t, Entry> byGeometry;
};
CellEntries ReadEntries(const ZNCFile& cell);

}  // namespace Velkor::CompilerTest
