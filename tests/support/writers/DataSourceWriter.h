// A writer of data-source files for tests and tools, with geometric layers of the kinds the program reads but never
// creates (points, lines, areas and mixed shapes with their R*Tree tables), built from the file layout alone: the
// registry table, the meta row with a coverage shape, layer tables, FIELDS and STYLE blobs and R*Tree rows.
//
// It depends on nothing of the reader: it talks to SQLite directly and packs every blob with its own code. Tests
// break files on purpose by giving raw FIELDS, STYLE or coverage bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Velkor::Writers {

struct WriterPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// A geometry as the blob stores it: type 1 points, 2 lines, 3 areas. Part counts are written only when there are
// two or more; rings are written exactly as given (not closed).
struct WriterShape {
    uint8_t type = 0;
    std::vector<int32_t> parts;
    std::vector<WriterPoint> points;
};

struct WriterField {
    std::string name;
    uint8_t kind = 0;  // 1 int32, 2 int64, 3 double, 4 text, 5 blob, 6 boolean
};

// A column value; monostate writes NULL.
using WriterValue = std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>>;

struct WriterFeature {
    int64_t id = 0;  // 0: the next id
    WriterShape shape;
    std::vector<WriterValue> values;  // one per field, in field order (missing ones are NULL)
};

enum class WriterRtree {
    Int32,  // rtree_i32
    Float,  // rtree (32-bit floating-point coordinates)
};

struct WriterLayer {
    std::string name;
    uint8_t kind = 2;  // 1, 2, 3, 101 geometric (with an R*Tree table); anything else attribute-only
    std::vector<WriterField> fields;
    std::optional<std::vector<uint8_t>> rawFields;  // FIELDS blob bytes written instead of packing the fields
    std::optional<std::vector<uint8_t>> style;      // whole STYLE blob; none writes NULL
    bool hidden = false;
    int32_t scaleMinimum = 0;
    int32_t scaleMaximum = 0;
    std::vector<WriterFeature> features;
};

struct WriterDataSource {
    std::vector<WriterLayer> layers;
    std::optional<std::vector<uint8_t>> coverage;  // RESERVED2 of the meta row; none: no meta row
    WriterRtree rtree = WriterRtree::Int32;
};

// The geometry blob: int32 point count, int32 part count, part counts (two or more parts only), int32 x/y pairs,
// the type byte.
std::vector<uint8_t> PackShape(const WriterShape& shape);
// The FIELDS blob: int32 count, then per field its kind byte, uint16 name length and name bytes.
std::vector<uint8_t> PackFields(const std::vector<WriterField>& fields);
// The STYLE blob: uint32 byte count, then the serialised instruction list.
std::vector<uint8_t> PackStyle(const std::vector<uint8_t>& instructions);

// The box a feature's R*Tree row gets (the first point's box for point layers): x1, x2, y1, y2.
struct WriterBox {
    int32_t x1 = 0;
    int32_t x2 = 0;
    int32_t y1 = 0;
    int32_t y2 = 0;
};
WriterBox BoxOfShape(const WriterShape& shape);

// Writes a new file (an existing one is replaced). The registry rows get each layer's feature count and the
// extent of its features. False, with the reason in error, when SQLite refuses a statement.
bool WriteDataSource(const std::string& path, const WriterDataSource& source, std::string* error = nullptr);

}  // namespace Velkor::Writers
