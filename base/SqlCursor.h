// The row cursor of a data-source layer query: a prepared statement positioned on a row, the schema of the
// selected fields and the columns where the geometry, the fields and the box begin, with an optional proximity
// refinement of each row's geometry.
//
// The layer query fills every public field and hands the prepared statement over; the cursor's users step it
// with Next, read fields by name, and Close it on every path. A cursor must not outlive its layer or its data
// source. Used on the thread that owns the data source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/FieldInfo.h"
#include "base/SqliteBase.h"

namespace Velkor {

class DataSourceLayer;

// Spatial filter kinds.
enum class SpatialFilter : uint8_t {
    None = 0,
    Rectangle = 1,  // already part of the query's condition
    NearPoint = 2,  // rectangle plus proximity of each row's geometry to a point
};

// The proximity test of a row's geometry blob: true when the shape stored in the blob passes within the
// tolerance of the point (layer coordinates). It must check the blob's counts against its size.
using GeometryHitTest = bool (*)(const uint8_t* blob, size_t size, int32_t x, int32_t y, double tolerance);

// The test cursors use unless told otherwise: the blob read as a shape record (a blob that does not parse misses)
// and its proximity test against the point.
bool DefaultGeometryHitTest(const uint8_t* blob, size_t size, int32_t x, int32_t y, double tolerance);

class SqlCursor {
public:
    SqlCursor() = default;
    ~SqlCursor() { Close(); }
    SqlCursor(const SqlCursor&) = delete;
    SqlCursor& operator=(const SqlCursor&) = delete;

    // True when the cursor stands on a row (one that passes the proximity test under SpatialFilter::NearPoint). When the
    // rows run out, or a step fails, the statement is finalized and every later call answers false.
    bool Next();
    // The last Next ended the rows on a failed step (a damaged page, a lock, an I/O error) rather than at their end;
    // EndResult is then SQLite's result code of that step. Cleared by Close.
    bool Failed() const { return endResult_ != kSqlDone; }
    int EndResult() const { return endResult_; }

    // Reads the named field of the current row: 0, empty text, or null with size 0 when the field is not in the
    // list, the column is empty, or the cursor stands on no row. A blob stays valid until the next step or Close.
    int64_t GetInt64(std::string_view name) const;
    std::string GetText(std::string_view name) const;
    const uint8_t* GetBlob(std::string_view name, size_t& size) const;

    // Reads a column of the current row by number, with the same empty results.
    int32_t ColumnInt(int column) const;
    int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;
    std::string ColumnText(int column) const;
    const uint8_t* ColumnBlob(int column, size_t& size) const;

    // Finalizes the statement and resets every field, so the connection can close.
    void Close();

    // Filled by the layer query.
    SpatialFilter filterKind = SpatialFilter::None;
    std::string condition;
    std::string tail;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    int32_t pointX = 0, pointY = 0;
    double tolerance = 0.0;
    int32_t minimumSize = 0;
    const DataSourceLayer* layer = nullptr;
    uint8_t layerKind = 0;  // the layer's kind (1 points, 2, 3 and 101 shapes, 100 attributes only)
    SqlStatement statement;
    const FieldList* fields = nullptr;
    int32_t geometryColumn = -1;
    int32_t firstFieldColumn = -1;
    int32_t boxColumn = -1;
    GeometryHitTest hitTest = DefaultGeometryHitTest;

private:
    // The column of a named field, or -1.
    int FieldColumn(std::string_view name) const;
    bool RowIsNear();

    bool onRow_ = false;
    int endResult_ = kSqlDone;
};

}  // namespace Velkor
