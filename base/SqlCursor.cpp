/*
 * Walks the rows of a prepared layer query and reads their values by field name or column number.
 * Next moves the statement and sets onRow_, which the readers consult before they touch the
 * statement. Named reads turn the name into a column number and then take the same path as
 * numbered ones.
 */
#include "base/SqlCursor.h"

#include "base/GeoShape.h"

namespace Velkor {

bool DefaultGeometryHitTest(const uint8_t* blob, size_t size, int32_t x, int32_t y, double tolerance)
{
    if (blob == nullptr || size == 0) {
        return false;
    }
    GeoShapeStorage storage;
    GeoShape shape;
    if (!GeoShape::Parse(std::span<const uint8_t>(blob, size), storage, shape)) {
        return false;
    }
    return shape.HitTest(IntPoint{x, y}, tolerance);
}

bool SqlCursor::Next()
{
    onRow_ = false;
    if (!statement.IsValid() || layer == nullptr) {
        return false;
    }
    int result = kSqlDone;
    while ((result = statement.Step()) == kSqlRow) {
        onRow_ = true;
        // Under NearPoint a row that misses is stepped over within the same call, so one Next may
        // consume many rows.
        if (filterKind != SpatialFilter::NearPoint || RowIsNear()) {
            return true;
        }
    }
    // The rows ran out or a step failed: the statement is done (another step would start it over).
    onRow_ = false;
    // Later calls return at the check above, so this code stays readable until Close.
    endResult_ = result;
    statement.Finalize();
    return false;
}

bool SqlCursor::RowIsNear()
{
    // Only layers whose geometry column holds a shape blob are refined; the rows of point and attribute layers
    // never pass.
    if (layerKind != 2 && layerKind != 3 && layerKind != 101) {
        return false;
    }
    size_t size = 0;
    const uint8_t* blob = statement.ColumnBlob(geometryColumn, size);
    if (blob == nullptr) {
        return false;
    }
    GeometryHitTest test = hitTest != nullptr ? hitTest : DefaultGeometryHitTest;
    return test(blob, size, pointX, pointY, tolerance);
}

int SqlCursor::FieldColumn(std::string_view name) const
{
    if (!onRow_ || fields == nullptr || firstFieldColumn < 0) {
        return -1;
    }
    int32_t position = fields->IndexOf(name);
    // The list position is shifted past the columns before the fields: position 2 with
    // firstFieldColumn 3 reads column 5. The -1 of an unknown name reads as NULL in SqlStatement.
    return position >= 0 ? position + firstFieldColumn : -1;
}

int64_t SqlCursor::GetInt64(std::string_view name) const
{
    return ColumnInt64(FieldColumn(name));
}

std::string SqlCursor::GetText(std::string_view name) const
{
    return ColumnText(FieldColumn(name));
}

const uint8_t* SqlCursor::GetBlob(std::string_view name, size_t& size) const
{
    return ColumnBlob(FieldColumn(name), size);
}

int32_t SqlCursor::ColumnInt(int column) const
{
    // Keeps only the low 32 bits: 4294967297 reads as 1.
    return static_cast<int32_t>(ColumnInt64(column));
}

int64_t SqlCursor::ColumnInt64(int column) const
{
    return onRow_ ? statement.ColumnInt64(column) : 0;
}

double SqlCursor::ColumnDouble(int column) const
{
    return onRow_ ? statement.ColumnDouble(column) : 0.0;
}

std::string SqlCursor::ColumnText(int column) const
{
    // Copied, because the statement's view lasts only until the next step or finalize.
    return onRow_ ? std::string(statement.ColumnText(column)) : std::string();
}

const uint8_t* SqlCursor::ColumnBlob(int column, size_t& size) const
{
    size = 0;
    return onRow_ ? statement.ColumnBlob(column, size) : nullptr;
}

void SqlCursor::Close()
{
    // Also run by the destructor; a repeated call finds an empty statement and does nothing to it.
    statement.Finalize();
    onRow_ = false;
    endResult_ = kSqlDone;
    layer = nullptr;
    fields = nullptr;
    geometryColumn = -1;
    firstFieldColumn = -1;
    boxColumn = -1;
    condition.clear();
    tail.clear();
}

}  // namespace Velkor
