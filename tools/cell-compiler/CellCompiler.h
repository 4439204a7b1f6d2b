// Compiles one S-57 dataset into the bytes of a ZNC cell (written through the project's ZNC writer, so that what
// the compiler writes is what the cell reader reads) and its entry of the cell catalogue.
//
// The cell holds:
//   - one point array per S-57 edge that a written feature uses, shared by every feature along it, plus the edges
//     of a coverage area the compiler adds when the dataset has none (DerivedValues.h);
//   - one feature group per object class, geometry, pair of portrayal records and SCAMIN, its features ordered
//     along a Hilbert curve so that each entry block and index node covers a small area;
//   - one feature record per feature with every S-57 attribute as text (codes as the file numbers them), its
//     long name in the record's first 8 bytes (int32 FIDN, uint16 FIDS, uint16 AGEN) and the value block that
//     DerivedValues gives; all soundings of one sounding feature share its record;
//   - the portrayal records that the look-up rule picks, each distinct record once: for points the SIMPLIFIED row
//     (descriptor field 4) and the PAPER_CHART row (field 8), for lines the LINES row, for areas the
//     SYMBOLIZED_BOUNDARIES row (field 4) and the PLAIN_BOUNDARIES row (field 8); a record holds the row's
//     display priority, the radar byte (1 for rows drawn over radar, O; 0 for rows under it, S), the display
//     category (DISPLAYBASE 1, STANDARD 2, OTHER 3, MARINERS STANDARD 4, MARINERS OTHER 5; 3 when the row names
//     none), the viewing group and the parsed instruction text; records of anchorage points and areas are never
//     shared with other classes, because the cell reader adds the anchorage's name to them;
//   - a reference block naming every S-57 feature by the key (FIDN, FIDS, AGEN): point features and sounding
//     features by record, lines and areas by geometry block;
//   - the header: the sounding divisor (DSPM SOMF), the extent in world metres, the date stamp (the dataset's
//     update or issue date, never before 20170811 so that the reference block is read), the compilation scale at
//     byte 52, the edition at 96 and the update number at 100.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/writers/CellCatalogWriter.h"
#include "tools/cell-compiler/S57Source.h"

namespace Velkor {
class PresentationLibrary;
class S57Dictionary;
}  // namespace Velkor

namespace Velkor::Compiler {

class LookupTable;
struct S57Schema;

struct CompileContext {
    const PresentationLibrary* library = nullptr;
    const S57Dictionary* dictionary = nullptr;
    const LookupTable* lookups = nullptr;
    const S57Schema* schema = nullptr;
};

// The drawings (as "symbol WIMCOM01", "line style ...", "pattern ...") that look-up rows name and the presentation
// library lacks, each with the object classes of the rows that name it. The cell holds QUESMRK1 in their place.
using MissingDrawings = std::map<std::string, std::set<std::string>>;

struct CellReport {
    std::string name;
    int32_t featuresRead = 0;
    int32_t featuresWritten = 0;  // of the S-57 features (a coverage area the compiler adds is not counted)
    int32_t soundings = 0;
    int32_t groups = 0;
    int32_t portrayalRecords = 0;
    int32_t edges = 0;
    bool coverageAdded = false;
    // Features left out with the reason, features written in part, what the S-57 driver reported.
    std::vector<std::string> problems;
    MissingDrawings missingDrawings;
};

struct CompiledCell {
    std::vector<uint8_t> bytes;
    Writers::CatalogRecord catalog;
};

// The date stamp of the header for a dataset.
int32_t CellDateStamp(const S57Dataset& dataset);
// The radar byte and display category of a look-up row's fields.
uint8_t RadarByte(char radar);
uint8_t DisplayCategory(const std::string& category);

// False, with the reason in the report, when the cell cannot be written at all (no feature with a geometry).
bool CompileCell(const S57Dataset& dataset, const CompileContext& context, CompiledCell& cell, CellReport& report);

}  // namespace Velkor::Compiler
