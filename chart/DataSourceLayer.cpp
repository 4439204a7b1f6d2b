/*
 * Edits, queries and describes one layer of a data source, translating between in-memory features
 * and the layer's tables. An edit starts with NewFeature or EditFeature, is filled through the
 * setters, and reaches the file in SaveFeature, which inserts or updates depending on the edit's
 * id. Geometric layers write the feature row and its R*Tree box inside one savepoint, so they stay
 * in step. Saves and deletes that can change the count or extent mark the statistics stale, and
 * UpdateStats later writes them to the registry. OpenQuery turns a filter into SQL and hands the
 * statement to a cursor.
 */
#include "chart/DataSourceLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <sqlite3.h>

#include "base/ByteCursor.h"
#include "base/LittleEndian.h"
#include "base/SqliteBase.h"
#include "chart/DataSource.h"
#include "chart/InstList.h"

namespace Velkor {

namespace {

constexpr const char* kSelectFields = "SELECT FIELDS FROM VELKOR_REGISTRY WHERE NAME=?";
constexpr const char* kSelectStyle = "SELECT STYLE FROM VELKOR_REGISTRY WHERE NAME = ?";
// The parameters run X1, X2, Y1, Y2, while IntRect lists x1, y1, x2, y2; the binding code has to
// follow the order used here.
constexpr const char* kUpdateGeometricStats =
    "UPDATE VELKOR_REGISTRY SET VELKOR_X1=?,VELKOR_X2=?,VELKOR_Y1=?,VELKOR_Y2=?,COUNT=? WHERE NAME=?";
constexpr const char* kUpdateCount = "UPDATE VELKOR_REGISTRY SET COUNT=? WHERE NAME=?";

// Each FIELDS entry takes at least its kind byte and its 16-bit name length.
constexpr size_t kMinFieldEntryBytes = 3;

// Converting a double outside the int32 range is undefined in C++, so the value is clamped first:
// 3e9 becomes 2147483647. NaN would pass through the clamp unchanged, hence its own test.
int32_t ClampToInt32(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// The suffix is added before quoting, so that the quotes enclose the whole table name.
std::string RtreeName(const std::string& layer)
{
    return QuoteIdentifier(layer + "_RTREE");
}

// The smallest box holding the points; all 0 without points.
IntRect BoxOf(const GeoShape& shape)
{
    if (shape.pointCount <= 0 || shape.points == nullptr) {
        return {};
    }
    // The box starts at the first point, not at 0, so the origin is not drawn into it. Points
    // (5,9) and (2,12) give x 2 to 5 and y 9 to 12.
    IntRect box{shape.points[0].x, shape.points[0].y, shape.points[0].x, shape.points[0].y};
    for (int32_t i = 1; i < shape.pointCount; ++i) {
        box.x1 = std::min(box.x1, shape.points[i].x);
        box.y1 = std::min(box.y1, shape.points[i].y);
        box.x2 = std::max(box.x2, shape.points[i].x);
        box.y2 = std::max(box.y2, shape.points[i].y);
    }
    return box;
}

// The bytes a value of the given kind stands for when it is written into a blob column.
std::string RawBytes(const Value& value)
{
    // Numbers are laid out low byte first: the 32-bit integer 258 becomes the bytes 2, 1, 0, 0.
    uint8_t bytes[8];
    switch (value.Kind()) {
    case kFieldInt:
        StoreLittleEndian(bytes, value.ToInt());
        return std::string(reinterpret_cast<const char*>(bytes), 4);
    case kFieldInt64:
        StoreLittleEndian(bytes, value.ToInt64());
        return std::string(reinterpret_cast<const char*>(bytes), 8);
    case kFieldDouble:
        StoreLittleEndian(bytes, value.ToDouble());
        return std::string(reinterpret_cast<const char*>(bytes), 8);
    case kFieldBool: return std::string(1, static_cast<char>(value.ToInt() != 0 ? 1 : 0));
    default: return value.Bytes();
    }
}

// Binds a value through the kind of the field it is written into.
bool BindValue(SqlStatement& statement, int parameter, uint8_t fieldKind, const Value& value)
{
    // The kind of the field decides the conversion, not the kind of the value: a double set on a
    // text field is bound as its text.
    switch (fieldKind) {
    case kFieldInt:
    case kFieldBool: return statement.BindInt64(parameter, value.ToInt());
    case kFieldInt64: return statement.BindInt64(parameter, value.ToInt64());
    case kFieldDouble: return statement.BindDouble(parameter, value.ToDouble());
    case kFieldBlob: {
        // A null pointer would bind NULL instead of an empty blob.
        static const uint8_t kNoBytes = 0;
        std::string bytes = RawBytes(value);
        const void* data = bytes.empty() ? static_cast<const void*>(&kNoBytes) : bytes.data();
        return statement.BindBlob(parameter, data, bytes.size());
    }
    default: return statement.BindText(parameter, value.ToText());
    }
}

// A savepoint around the statements of one save or delete that writes both a feature row and its R*Tree row, so
// that the two are written together or not at all. Inside a caller's transaction it nests; outside one it is a
// transaction of its own. A write of one statement needs none (SQLite makes each statement atomic), and then the
// savepoint does nothing.
class FeatureSavepoint {
public:
    // When no savepoint is needed, the && keeps the statement from running. A false open_
    // therefore means either "not needed" or "could not open", and Failed tells the two apart.
    FeatureSavepoint(const SqliteBase& database, bool needed)
        : database_(database), needed_(needed), open_(needed && database.Exec("SAVEPOINT velkor_feature"))
    {
    }
    ~FeatureSavepoint()
    {
        // ROLLBACK TO undoes the writes but leaves the savepoint itself open. The RELEASE after it
        // removes the savepoint; without it, a savepoint that began its own transaction would
        // leave that transaction open.
        if (open_) {
            database_.Exec("ROLLBACK TO velkor_feature");
            database_.Exec("RELEASE velkor_feature");
        }
    }
    FeatureSavepoint(const FeatureSavepoint&) = delete;
    FeatureSavepoint& operator=(const FeatureSavepoint&) = delete;

    // A needed savepoint could not be opened.
    bool Failed() const { return needed_ && !open_; }
    // Keeps what was written since the savepoint opened.
    bool Release()
    {
        // With no savepoint needed there is nothing to keep, and that counts as success.
        if (!open_) {
            return !needed_;
        }
        // When the release fails, open_ stays true, so the destructor still rolls the writes back.
        if (!database_.Exec("RELEASE velkor_feature")) {
            return false;
        }
        open_ = false;
        return true;
    }

private:
    const SqliteBase& database_;
    bool needed_;
    bool open_;
};

// SQLite reports the rows of the latest finished INSERT, UPDATE or DELETE on the connection, so
// this has to be asked before another such statement runs.
int ChangedRows(const SqliteBase& database)
{
    return database.Handle() != nullptr ? sqlite3_changes(database.Handle()) : 0;
}

}  // namespace

// Points count as geometric because they have an R*Tree table, but their feature table has no
// VELKOR_GE column. Code that reads or writes the blob must therefore exclude Points separately.
bool IsGeometricKind(LayerKind kind)
{
    return kind == LayerKind::Points || kind == LayerKind::Lines || kind == LayerKind::Areas ||
           kind == LayerKind::Shapes;
}

// An id of 0 is what makes SaveFeature insert a new row instead of updating one.
void FeatureEdit::Reset()
{
    id = 0;
    shapeType = kShapeNone;
    shape.points.clear();
    shape.partCounts.clear();
    values.clear();
}

// The view borrows the edit's vectors and copies nothing: it is valid only until the points or
// part counts change. A shape of one part has a partCount of 0 here, because SetShape keeps part
// counts only for two or more.
GeoShape FeatureEdit::Shape() const
{
    GeoShape view;
    view.type = shapeType;
    view.pointCount = static_cast<int32_t>(shape.points.size());
    view.partCount = static_cast<int32_t>(shape.partCounts.size());
    view.partCounts = shape.partCounts.empty() ? nullptr : shape.partCounts.data();
    view.points = shape.points.empty() ? nullptr : shape.points.data();
    return view;
}

DataSourceLayer::DataSourceLayer(DataSource* owner, std::string name, LayerKind kind)
    : owner_(owner), name_(std::move(name)), kind_(kind)
{
}

DataSourceLayer::~DataSourceLayer() = default;

// Sets the members alone; nothing is written to the registry and the stale mark is left as it is.
void DataSourceLayer::SetRegistryFacts(int32_t count, const IntRect& extent, int32_t scaleMinimum, int32_t scaleMaximum,
                                       bool hidden)
{
    count_ = count;
    extent_ = extent;
    scaleMinimum_ = scaleMinimum;
    scaleMaximum_ = scaleMaximum;
    hidden_ = hidden;
}

// Loads the field list on first use and keeps it for later calls; the layer owns the result. Null
// means that the query failed or the layer has no registry row. Such a failure is not remembered,
// so the next call tries again.
const FieldList* DataSourceLayer::Fields()
{
    if (fields_ != nullptr) {
        return fields_.get();
    }
    SqlStatement query(*owner_, kSelectFields);
    if (!query.IsValid() || !query.BindText(1, name_)) {
        return nullptr;
    }
    if (query.Step() == kSqlRow) {
        fields_ = std::make_unique<FieldList>();
        size_t size = 0;
        const uint8_t* blob = query.ColumnBlob(0, size);
        if (blob != nullptr) {
            // The result can be ignored: a blob that does not decode leaves the list empty, and
            // the layer then counts as having no fields.
            DecodeFieldsBlob(std::span<const uint8_t>(blob, size), *fields_);
        }
    }
    query.Finalize();
    return fields_.get();
}

// Writes the registry row first and changes the members only after that succeeded. On failure the
// old count and extent remain and the layer stays stale, so a later call can try again.
bool DataSourceLayer::UpdateStats()
{
    int64_t count = 0;
    IntRect extent;
    SqlStatement update;
    if (IsGeometric()) {
        SqlStatement query(
            *owner_,
            "SELECT COUNT(*),MIN(VELKOR_X1),MAX(VELKOR_X2),MIN(VELKOR_Y1),MAX(VELKOR_Y2) FROM " + RtreeName(name_));
        // An aggregate query without GROUP BY yields one row even for an empty table, so a missing
        // row here is an error, not an empty layer.
        if (!query.IsValid() || query.Step() != kSqlRow) {
            return false;
        }
        // Columns 1 to 4 hold minimum x, maximum x, minimum y and maximum y; the rectangle takes
        // them as 1, 3, 2, 4. A minimum of -10.5 becomes -11 and a maximum of 20.2 becomes 21, so
        // the extent does not shrink below the boxes.
        count = query.ColumnInt64(0);
        // The floating-point R*Tree keeps boxes widened to the nearest float outwards: round outwards again.
        extent =
            IntRect{ClampToInt32(std::floor(query.ColumnDouble(1))), ClampToInt32(std::floor(query.ColumnDouble(3))),
                    ClampToInt32(std::ceil(query.ColumnDouble(2))), ClampToInt32(std::ceil(query.ColumnDouble(4)))};
        if (!query.Finalize() || !update.Prepare(*owner_, kUpdateGeometricStats) || !update.BindInt64(1, extent.x1) ||
            !update.BindInt64(2, extent.x2) || !update.BindInt64(3, extent.y1) || !update.BindInt64(4, extent.y2) ||
            !update.BindInt64(5, count) || !update.BindText(6, name_)) {
            return false;
        }
    } else {
        SqlStatement query(*owner_, "SELECT COUNT(*) FROM " + QuoteIdentifier(name_));
        if (!query.IsValid() || query.Step() != kSqlRow) {
            return false;
        }
        count = query.ColumnInt64(0);
        // A layer without geometry has no boxes to measure, so its extent is carried over and only
        // COUNT is written.
        extent = extent_;
        if (!query.Finalize() || !update.Prepare(*owner_, kUpdateCount) || !update.BindInt64(1, count) ||
            !update.BindText(2, name_)) {
            return false;
        }
    }
    if (update.Step() != kSqlDone || !update.Finalize()) {
        return false;
    }
    // The registry receives the full 64-bit count; the member holds at most 2147483647.
    count_ = static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
    extent_ = extent;
    statisticsStale_ = false;
    return true;
}

// Starts an empty edit with id 0. Whatever an earlier edit held and did not save is dropped.
bool DataSourceLayer::NewFeature()
{
    if (edit_ == nullptr) {
        edit_ = std::make_unique<FeatureEdit>();
    } else {
        edit_->Reset();
    }
    return true;
}

// Does not read the row: the edit holds only what is set afterwards, and columns that are not set
// keep their stored values. An id that does not exist shows up when the save changes no row. An id
// of 0 leads to an insert.
bool DataSourceLayer::EditFeature(uint32_t id)
{
    NewFeature();
    edit_->id = id;
    return true;
}

// The index check here is what lets ColumnsOf and BindValues look fields up without testing again.
// Setting the same index twice keeps the later value.
bool DataSourceLayer::SetValue(int32_t index, const Value& value)
{
    if (edit_ == nullptr) {
        return false;
    }
    const FieldList* fields = Fields();
    if (fields == nullptr || index < 0 || static_cast<size_t>(index) >= fields->Size()) {
        return false;
    }
    edit_->values[index] = value;
    return true;
}

bool DataSourceLayer::SetInt(int32_t index, int32_t value)
{
    Value v;
    v.SetInt(value);
    return SetValue(index, v);
}

bool DataSourceLayer::SetInt64(int32_t index, int64_t value)
{
    Value v;
    v.SetInt64(value);
    return SetValue(index, v);
}

bool DataSourceLayer::SetDouble(int32_t index, double value)
{
    Value v;
    v.SetDouble(value);
    return SetValue(index, v);
}

bool DataSourceLayer::SetText(int32_t index, std::string_view text)
{
    Value v;
    v.SetText(text);
    return SetValue(index, v);
}

bool DataSourceLayer::SetBlob(int32_t index, const std::vector<uint8_t>& bytes)
{
    Value v;
    v.SetBlob(bytes.data(), bytes.size());
    return SetValue(index, v);
}

// A null pointer or a length of 0 or less stores an empty blob rather than failing.
bool DataSourceLayer::SetBlobBytes(int32_t index, const void* bytes, int64_t length)
{
    Value v;
    v.SetBlob(bytes, bytes != nullptr && length > 0 ? static_cast<size_t>(length) : 0);
    return SetValue(index, v);
}

// Checks everything before it touches the edit, so a refused shape leaves the previous one in
// place. Points and part counts are copied, and the caller's arrays are not needed afterwards.
bool DataSourceLayer::SetShape(const GeoShape& shape)
{
    if (edit_ == nullptr || shape.type > kShapeAreas || shape.pointCount < 0 ||
        (shape.pointCount > 0 && shape.points == nullptr)) {
        return false;
    }
    std::vector<int32_t> parts;
    if (shape.partCount >= 2) {
        if (shape.partCounts == nullptr) {
            return false;
        }
        int64_t total = 0;
        for (int32_t i = 0; i < shape.partCount; ++i) {
            if (shape.partCounts[i] <= 0) {
                return false;
            }
            // The sum is 64-bit so that large part counts cannot overflow it. Parts of 4 and 3
            // points fit a shape of 7 points; parts of 4 and 2 are refused.
            total += shape.partCounts[i];
        }
        if (total != shape.pointCount) {
            return false;
        }
        parts.assign(shape.partCounts, shape.partCounts + shape.partCount);
    }
    edit_->shapeType = shape.type;
    edit_->shape.partCounts = std::move(parts);
    edit_->shape.points.assign(shape.points, shape.points + shape.pointCount);
    return true;
}

// Returns the feature's id, or 0 on failure, which is why ids above the int32 maximum are refused.
// The edit is not changed by saving: a new feature keeps id 0, and saving it a second time inserts
// a second row.
int32_t DataSourceLayer::SaveFeature()
{
    if (edit_ == nullptr || edit_->id > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    // InsertFeature and UpdateFeature dereference Fields() without a test whenever values are set,
    // and rely on this check.
    if (!edit_->values.empty() && Fields() == nullptr) {
        return 0;
    }
    return edit_->id == 0 ? InsertFeature() : UpdateFeature();
}

namespace {

// The statement texts of a save: the set values' columns, in index order, with "?" or NULL.
struct ValueColumns {
    std::string names;         // ",`a`,`b`"
    std::string placeholders;  // ",?,NULL"
    std::string assignments;   // "`a`=?,`b`=NULL"
};

// The map is walked in index order here and in BindValues, so the placeholders and the bound
// values line up. The names carry a leading comma because they follow VELKOR_ID; the assignments
// do not, since they may come first after SET.
ValueColumns ColumnsOf(const std::map<int32_t, Value>& values, const FieldList& fields)
{
    ValueColumns columns;
    for (const auto& [index, value] : values) {
        std::string name = QuoteIdentifier(fields.Fields()[static_cast<size_t>(index)]->name);
        // An empty value is written as the literal NULL and takes no parameter number; BindValues
        // skips it in the same way.
        const char* placeholder = value.Kind() == kFieldEmpty ? "NULL" : "?";
        columns.names += ',';
        columns.names += name;
        columns.placeholders += ',';
        columns.placeholders += placeholder;
        if (!columns.assignments.empty()) {
            columns.assignments += ",";
        }
        columns.assignments += name + "=" + placeholder;
    }
    return columns;
}

// Binds the set values from the given parameter number on (values of kind 0 have no parameter) and moves the
// number past them.
bool BindValues(SqlStatement& statement, int& parameter, const std::map<int32_t, Value>& values,
                const FieldList& fields)
{
    for (const auto& [index, value] : values) {
        if (value.Kind() == kFieldEmpty) {
            continue;
        }
        if (!BindValue(statement, parameter++, fields.Fields()[static_cast<size_t>(index)]->kind, value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Writes the feature row, takes the id SQLite gave it, and stores the box under that id. Every
// early return after the savepoint opens leaves its destructor to undo what a geometric layer has
// written.
int32_t DataSourceLayer::InsertFeature()
{
    const bool geometric = IsGeometric();
    const bool shaped = geometric && edit_->shapeType != kShapeNone;
    const bool writeGeometry = shaped && kind_ != LayerKind::Points;
    // A feature of a geometric layer without a shape would have no box to put in the R*Tree, so it
    // is refused.
    if (geometric && !shaped) {
        return 0;
    }
    GeoShape shape = edit_->Shape();
    std::vector<uint8_t> blob;
    if (writeGeometry && shape.Serialize(blob) == 0) {
        return 0;
    }
    static const FieldList kNoFields;
    const FieldList& fields = edit_->values.empty() ? kNoFields : *Fields();
    ValueColumns columns = ColumnsOf(edit_->values, fields);
    // NULL for the INTEGER PRIMARY KEY makes SQLite choose the id. An area layer with field a set
    // gives "(VELKOR_ID,VELKOR_GE,`a`) VALUES (NULL,?,?)"; a point layer gives the same without
    // the geometry column and its "?".
    std::string text = "INSERT INTO " + QuoteIdentifier(name_) + " (VELKOR_ID" + (writeGeometry ? ",VELKOR_GE" : "") +
                       columns.names + ") VALUES (NULL" + (writeGeometry ? ",?" : "") + columns.placeholders + ")";

    // Declared before the statements, so that on an early return they are destroyed before the
    // rollback runs.
    FeatureSavepoint savepoint(*owner_, geometric);
    if (savepoint.Failed()) {
        return 0;
    }
    SqlStatement insert(*owner_, text);
    if (!insert.IsValid()) {
        return 0;
    }
    int parameter = 1;
    if (writeGeometry && !insert.BindBlob(parameter++, blob.data(), blob.size())) {
        return 0;
    }
    if (!BindValues(insert, parameter, edit_->values, fields) || insert.Step() != kSqlDone || !insert.Finalize()) {
        return 0;
    }
    // Read before the R*Tree insert, because SQLite keeps one latest row id per connection and a
    // further insert can replace it.
    int64_t rowId = sqlite3_last_insert_rowid(owner_->Handle());
    if (rowId < 1 || rowId > std::numeric_limits<int32_t>::max()) {
        // An id the 32-bit result cannot carry: the row is taken out again (by the savepoint when there is one).
        if (!geometric) {
            SqlStatement undo(*owner_, "DELETE FROM " + QuoteIdentifier(name_) + " WHERE VELKOR_ID=?");
            if (undo.IsValid() && undo.BindInt64(1, rowId)) {
                undo.Run();
            }
        }
        return 0;
    }
    if (geometric && !WriteRtreeInsert(rowId, BoxOf(shape))) {
        return 0;
    }
    if (!savepoint.Release()) {
        return 0;
    }
    // Set only once the savepoint is released, so a failed insert does not cause a recount.
    statisticsStale_ = true;
    return static_cast<int32_t>(rowId);
}

// Writes only what the edit holds: the set values, the shape, or both. Returns the id, or 0 when
// there is nothing to write, no such row, or a step fails.
int32_t DataSourceLayer::UpdateFeature()
{
    const bool shaped = IsGeometric() && edit_->shapeType != kShapeNone;
    const bool writeGeometry = shaped && kind_ != LayerKind::Points;
    const auto id = static_cast<int64_t>(edit_->id);
    GeoShape shape = edit_->Shape();
    if (edit_->values.empty() && !shaped) {
        return 0;
    }
    std::vector<uint8_t> blob;
    if (writeGeometry && shape.Serialize(blob) == 0) {
        return 0;
    }

    // Without a shape a single UPDATE does all the work and is atomic by itself.
    FeatureSavepoint savepoint(*owner_, shaped);
    if (savepoint.Failed()) {
        return 0;
    }
    // A point layer's shape lives in its R*Tree row alone, so a shape without values touches no feature row.
    if (!edit_->values.empty() || writeGeometry) {
        static const FieldList kNoFields;
        const FieldList& fields = edit_->values.empty() ? kNoFields : *Fields();
        ValueColumns columns = ColumnsOf(edit_->values, fields);
        std::string assignments = writeGeometry ? "VELKOR_GE=?" : "";
        if (writeGeometry && !columns.assignments.empty()) {
            assignments += ",";
        }
        assignments += columns.assignments;
        SqlStatement update(*owner_, "UPDATE " + QuoteIdentifier(name_) + " SET " + assignments + " WHERE VELKOR_ID=?");
        if (!update.IsValid()) {
            return 0;
        }
        int parameter = 1;
        if (writeGeometry && !update.BindBlob(parameter++, blob.data(), blob.size())) {
            return 0;
        }
        // BindValues leaves parameter at the next free number, which is the one of the id.
        // Geometry and two values take 1 to 3 and the id takes 4; if one of the values is empty,
        // the id takes 3. An UPDATE that matches no row still succeeds in SQLite, so the row count
        // is what reveals an unknown id.
        if (!BindValues(update, parameter, edit_->values, fields) || !update.BindInt64(parameter, id) ||
            update.Step() != kSqlDone || !update.Finalize() || ChangedRows(*owner_) != 1) {
            return 0;
        }
    }
    if (shaped && !WriteRtreeUpdate(id, BoxOf(shape))) {
        return 0;
    }
    if (!savepoint.Release()) {
        return 0;
    }
    // Changed values alone alter neither the count nor the extent, so they need no recount.
    if (shaped) {
        statisticsStale_ = true;
    }
    return static_cast<int32_t>(id);
}

// The statement names no columns, so the values must follow the table's own order: id, X1, X2, Y1,
// Y2.
bool DataSourceLayer::WriteRtreeInsert(int64_t id, const IntRect& box) const
{
    SqlStatement insert(*owner_, "INSERT INTO " + RtreeName(name_) + " VALUES (?,?,?,?,?)");
    return insert.IsValid() && insert.BindInt64(1, id) && insert.BindInt64(2, box.x1) && insert.BindInt64(3, box.x2) &&
           insert.BindInt64(4, box.y1) && insert.BindInt64(5, box.y2) && insert.Run();
}

// A feature without a box row counts as a failure here, and the caller's savepoint then also
// undoes the change to the feature row.
bool DataSourceLayer::WriteRtreeUpdate(int64_t id, const IntRect& box) const
{
    SqlStatement update(*owner_, "UPDATE " + RtreeName(name_) +
                                     " SET VELKOR_X1=?,VELKOR_X2=?,VELKOR_Y1=?,VELKOR_Y2=? WHERE VELKOR_RD=?");
    return update.IsValid() && update.BindInt64(1, box.x1) && update.BindInt64(2, box.x2) &&
           update.BindInt64(3, box.y1) && update.BindInt64(4, box.y2) && update.BindInt64(5, id) && update.Run() &&
           ChangedRows(*owner_) == 1;
}

// The number of deleted rows is not checked, so deleting an id that does not exist also returns
// true and marks the statistics stale.
bool DataSourceLayer::DeleteFeature(uint32_t id)
{
    const bool geometric = IsGeometric();
    FeatureSavepoint savepoint(*owner_, geometric);
    if (savepoint.Failed()) {
        return false;
    }
    SqlStatement remove(*owner_, "DELETE FROM " + QuoteIdentifier(name_) + " WHERE VELKOR_ID=?");
    if (!remove.IsValid() || !remove.BindInt64(1, id) || !remove.Run()) {
        return false;
    }
    if (geometric) {
        SqlStatement removeBox(*owner_, "DELETE FROM " + RtreeName(name_) + " WHERE VELKOR_RD=?");
        if (!removeBox.IsValid() || !removeBox.BindInt64(1, id) || !removeBox.Run()) {
            return false;
        }
    }
    if (!savepoint.Release()) {
        return false;
    }
    statisticsStale_ = true;
    return true;
}

// Builds the SELECT piece by piece and records in the cursor which result column holds what. The
// cursor is closed first and filled only after every check and binding succeeded, so a failed call
// leaves it closed. It keeps the pointers to this layer and to the field list, which must both
// outlive its use.
bool DataSourceLayer::OpenQuery(const DataSourceFilter& filter, SqlCursor& cursor, const FieldList* fields,
                                bool readGeometry, bool readBox) const
{
    cursor.Close();
    const SpatialFilter filterKind = filter.filterKind;
    if (static_cast<uint8_t>(filterKind) > static_cast<uint8_t>(SpatialFilter::NearPoint)) {
        return false;
    }
    // NearPoint also uses the rectangle: the R*Tree narrows the candidates, and the cursor tests
    // the distance on their geometry.
    const bool rectangle = filterKind == SpatialFilter::Rectangle || filterKind == SpatialFilter::NearPoint;
    if (rectangle && !IsGeometric()) {
        return false;
    }
    // Point layers have no geometry blob for that test to read.
    if (filterKind == SpatialFilter::NearPoint && kind_ == LayerKind::Points) {
        return false;
    }

    const size_t fieldCount = fields != nullptr ? fields->Size() : 0;
    std::string fieldColumns;
    for (size_t i = 0; i < fieldCount; ++i) {
        fieldColumns += ',';
        fieldColumns += QuoteIdentifier(fields->Fields()[i]->name);
    }
    // -1 means that the column is not selected. Counting starts at 1 because column 0 is
    // VELKOR_ID.
    int32_t geometryColumn = -1;
    int32_t firstFieldColumn = -1;
    int32_t boxColumn = -1;
    int32_t column = 1;
    std::string select = "SELECT VELKOR_ID";
    bool joined = false;
    std::string conditions;
    std::vector<int64_t> parameters;

    // Points take their geometry from the box, so both share the same two columns after the
    // fields. With two fields these are columns 1 and 2, x is 3 and y is 4.
    if (kind_ == LayerKind::Points) {
        firstFieldColumn = column;
        select += fieldColumns;
        column += static_cast<int32_t>(fieldCount);
        if (readGeometry || readBox) {
            select += ",VELKOR_X1,VELKOR_Y1";
            geometryColumn = column;
            boxColumn = column;
        }
        joined = readGeometry || readBox || rectangle;
        if (rectangle) {
            // A point is placed by X1 and Y1 alone, and the edges of the rectangle count as
            // inside. The parameters are pushed in the order of the question marks: x2, x1, y2,
            // y1.
            conditions += " AND (VELKOR_X1<=? AND VELKOR_X1>=? AND VELKOR_Y1<=? AND VELKOR_Y1>=?)";
            parameters.insert(parameters.end(), {filter.rect.x2, filter.rect.x1, filter.rect.y2, filter.rect.y1});
        }
    } else if (IsGeometric()) {
        // The proximity test of the cursor reads the geometry, so that filter selects it in any case.
        if (readGeometry || filterKind == SpatialFilter::NearPoint) {
            select += ",VELKOR_GE";
            // Here the geometry comes before the fields, unlike for points. With geometry, two
            // fields and the box, the geometry is column 1, the fields are 2 and 3, and the box is
            // 4 to 7.
            geometryColumn = column++;
        }
        if (fieldCount > 0) {
            firstFieldColumn = column;
            select += fieldColumns;
            column += static_cast<int32_t>(fieldCount);
        }
        if (readBox) {
            select += ",VELKOR_X1,VELKOR_X2,VELKOR_Y1,VELKOR_Y2";
            boxColumn = column;
        }
        // The R*Tree is joined only when a box column is selected or tested; other queries read
        // the layer's table alone.
        joined = readBox || rectangle || filter.minimumSize > 0;
        if (rectangle) {
            // Overlap test: each range must begin before the other ends, and touching counts. A
            // box from x 8 to 15 meets a rectangle from 0 to 10, since 8<=10 and 15>=0; y must
            // pass as well.
            conditions += " AND (VELKOR_X1<=? AND VELKOR_X2>=? AND VELKOR_Y1<=? AND VELKOR_Y2>=?)";
            parameters.insert(parameters.end(), {filter.rect.x2, filter.rect.x1, filter.rect.y2, filter.rect.y1});
        }
        if (filter.minimumSize > 0) {
            // One side of sufficient length is enough: with a minimum of 5, a box 3 wide and 6
            // high stays. These parameters follow those of the rectangle, as the conditions do.
            conditions += " AND ((VELKOR_X2-VELKOR_X1)>=? OR (VELKOR_Y2-VELKOR_Y1)>=?)";
            parameters.insert(parameters.end(), {filter.minimumSize, filter.minimumSize});
        }
    } else {
        firstFieldColumn = column;
        select += fieldColumns;
    }

    std::string layer = QuoteIdentifier(name_);
    std::string text = select;
    if (joined) {
        std::string rtree = RtreeName(name_);
        text +=
            " FROM " + layer + "," + rtree + " WHERE (" + layer + ".VELKOR_ID=" + rtree + ".VELKOR_RD)" + conditions;
    } else {
        text += " FROM " + layer;
    }
    // The parentheses keep an OR inside the condition from cutting loose the join and the box
    // tests before it.
    if (!filter.condition.empty()) {
        text += (joined ? " AND (" : " WHERE (") + filter.condition + ")";
    }
    // The tail comes after the whole WHERE clause, which is where SQL expects ORDER BY or LIMIT.
    if (!filter.tail.empty()) {
        text += " " + filter.tail;
    }

    SqlStatement statement(*owner_, text);
    if (!statement.IsValid()) {
        return false;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (!statement.BindInt64(static_cast<int>(i + 1), parameters[i])) {
            return false;
        }
    }
    cursor.filterKind = filterKind;
    cursor.condition = filter.condition;
    cursor.tail = filter.tail;
    cursor.minX = filter.rect.x1;
    cursor.minY = filter.rect.y1;
    cursor.maxX = filter.rect.x2;
    cursor.maxY = filter.rect.y2;
    cursor.pointX = filter.point.x;
    cursor.pointY = filter.point.y;
    cursor.tolerance = filter.tolerance;
    cursor.minimumSize = filter.minimumSize;
    cursor.layer = this;
    cursor.layerKind = static_cast<uint8_t>(kind_);
    // The statement moves into the cursor, which owns it from here on.
    cursor.statement = std::move(statement);
    cursor.fields = fields;
    cursor.geometryColumn = geometryColumn;
    cursor.firstFieldColumn = firstFieldColumn;
    cursor.boxColumn = boxColumn;
    return true;
}

// The list is cleared before reading, so it is empty when this returns false.
bool DataSourceLayer::ReadStyle(InstList& list, const PresentationLibrary& library) const
{
    list.Clear();
    std::vector<uint8_t> body;
    if (!ReadStyleBytes(body)) {
        return false;
    }
    // The decoder stops at an unknown code or a short body and keeps what came before; that is still the style.
    list.Decode(body.data(), body.size(), library);
    return true;
}

bool DataSourceLayer::ReadStyleBytes(std::vector<uint8_t>& body) const
{
    body.clear();
    SqlStatement query(*owner_, kSelectStyle);
    if (!query.IsValid() || !query.BindText(1, name_) || query.Step() != kSqlRow) {
        return false;
    }
    size_t size = 0;
    const uint8_t* blob = query.ColumnBlob(0, size);
    std::span<const uint8_t> instructions;
    if (blob == nullptr || !StyleBlobBody(std::span<const uint8_t>(blob, size), instructions)) {
        return false;
    }
    // Copied before Finalize, because the blob's memory belongs to the statement and ends with it.
    body.assign(instructions.begin(), instructions.end());
    if (!query.Finalize()) {
        body.clear();
        return false;
    }
    return true;
}

// Layout: a 32-bit field count, then for each field a kind byte and the name with its 16-bit
// length. A single field named "AB" takes 4+1+2+2 = 9 bytes. DecodeFieldsBlob reads the same
// layout, so the two must change together.
std::vector<uint8_t> EncodeFieldsBlob(const FieldList& fields)
{
    std::vector<uint8_t> blob;
    AppendI32(blob, static_cast<int32_t>(fields.Size()));
    for (const auto& field : fields.Fields()) {
        AppendU8(blob, field->kind);
        AppendText(blob, field->name);
    }
    return blob;
}

// On failure the list is empty, not half filled. A count of 0 or less is a valid empty list, and
// bytes after the last entry are ignored.
bool DecodeFieldsBlob(std::span<const uint8_t> blob, FieldList& fields)
{
    fields = FieldList();
    ByteCursor cursor(blob.data(), blob.size());
    int32_t count = 0;
    if (!cursor.ReadI32(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    // A count the blob cannot hold is refused before anything is read or allocated for it.
    if (static_cast<size_t>(count) > cursor.Remaining() / kMinFieldEntryBytes) {
        // With 10 bytes left at most 3 entries can fit (10 / 3), so a count of 4 ends here.
        return false;
    }
    FieldList decoded;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t kind = 0;
        std::string name;
        if (!cursor.ReadU8(kind) || !cursor.ReadText(name)) {
            return false;
        }
        decoded.AddField(name, kind);
    }
    // Handed over only when every entry was read, so an entry cut short does not leave the fields
    // before it behind.
    fields = std::move(decoded);
    return true;
}

// The blob starts with a 32-bit length, followed by that many bytes of instructions; anything
// after them is ignored. The body is a view into the blob and must not be used after the blob's
// memory is gone.
bool StyleBlobBody(std::span<const uint8_t> blob, std::span<const uint8_t>& body)
{
    body = {};
    ByteCursor cursor(blob.data(), blob.size());
    uint32_t count = 0;
    const uint8_t* bytes = nullptr;
    if (!cursor.ReadU32(count) || !cursor.ReadBytes(count, bytes)) {
        return false;
    }
    body = std::span<const uint8_t>(bytes, count);
    return true;
}

}  // namespace Velkor
