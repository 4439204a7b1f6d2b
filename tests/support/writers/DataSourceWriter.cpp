/*
 * Turns an in-memory description of layers into a SQLite file. WriteDataSource creates the
 * registry, opens one transaction, writes the optional meta row and hands each layer to
 * WriteLayer, which creates the tables, inserts the features while gathering their extent, and
 * adds the layer's registry row last. The Pack functions build the blobs on their own, without
 * SQLite. The Writer class owns the connection and the prepared statements, so an early return at
 * any step still releases them. The first failure stops the work and leaves its reason in the
 * caller's string.
 */
#include "tests/support/writers/DataSourceWriter.h"

#include <unistd.h>

#include <algorithm>

#include <sqlite3.h>

namespace Velkor::Writers {

namespace {

// Shifting the value out, instead of copying its memory, puts the low byte first on any host:
// 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void PutI32(std::vector<uint8_t>& out, int32_t value)
{
    PutU32(out, static_cast<uint32_t>(value));
}

// Backticks are accepted by SQLite as identifier quotes. One inside the name is doubled so that it
// can't end the identifier early: the three characters a, backtick, b come out as six.
std::string Quoted(const std::string& name)
{
    std::string quoted = "`";
    for (char c : name) {
        quoted += c;
        if (c == '`') {
            quoted += '`';
        }
    }
    return quoted + "`";
}

// Decides whether a layer gets an R*Tree table with one row per feature. Kind 1 counts as
// geometric although its own table has no shape column.
bool IsGeometric(uint8_t kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 101;
}

// The declared type sets the column's affinity, which can change a value on its way in: SQLite
// stores a double bound to a TEXT column as text, while a BLOB column keeps values as bound. Kinds
// without a case, 4 among them, become TEXT.
const char* TypeOf(uint8_t kind)
{
    switch (kind) {
    case 1:
    case 2:
    case 6: return "INTEGER";
    case 3: return "REAL";
    case 5: return "BLOB";
    default: return "TEXT";
    }
}

class Writer {
public:
    explicit Writer(std::string* error) : error_(error) {}
    ~Writer()
    {
        // Statements go first, because sqlite3_close refuses with SQLITE_BUSY while one is still
        // outstanding. Closing a null handle does nothing, so a Writer that was never opened can
        // be destroyed too.
        for (sqlite3_stmt* statement : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }

    bool Open(const std::string& path)
    {
        // Without this, CREATE TABLE would meet the tables of the earlier file and fail. The
        // result isn't looked at, so a path with no file yet is fine.
        unlink(path.c_str());
        // SQLite usually hands out a handle even when opening fails; it stays in db_ for the
        // destructor to close.
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            return Fail("open");
        }
        return true;
    }

    bool Exec(const std::string& text)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The message belongs to SQLite's allocator, so it is copied into a string before
            // sqlite3_free releases it.
            std::string reason = message != nullptr ? message : "exec";
            sqlite3_free(message);
            return Fail(reason + " in " + text);
        }
        return true;
    }

    // The statement stays owned by this object, and callers must not finalize it. A null return
    // means that the reason has already been stored.
    sqlite3_stmt* Prepare(const std::string& text)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            Fail(std::string(sqlite3_errmsg(db_)) + " in " + text);
            return nullptr;
        }
        statements_.push_back(statement);
        return statement;
    }

    // The alternative held by the variant picks the bind call, and monostate ends in the last
    // branch as NULL. Parameters count from 1.
    bool Bind(sqlite3_stmt* statement, int parameter, const WriterValue& value)
    {
        int result = SQLITE_OK;
        if (const auto* integer = std::get_if<int64_t>(&value)) {
            result = sqlite3_bind_int64(statement, parameter, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            result = sqlite3_bind_double(statement, parameter, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. That is needed because
            // WriteLayer passes temporaries which are gone before the statement is stepped.
            result = sqlite3_bind_text(statement, parameter, text->c_str(), static_cast<int>(text->size()),
                                       SQLITE_TRANSIENT);
        } else if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value)) {
            // An empty vector may have a null data pointer, which SQLite would bind as NULL. Any
            // non-null pointer with size 0 stores a zero-length blob instead.
            result = sqlite3_bind_blob(statement, parameter,
                                       bytes->empty() ? "" : static_cast<const void*>(bytes->data()),
                                       static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
        } else {
            result = sqlite3_bind_null(statement, parameter);
        }
        return result == SQLITE_OK || Fail("bind");
    }

    // Runs a statement that yields no rows and readies it for the next one: a stepped statement
    // must be reset before it can be bound again, and clearing keeps old values from carrying
    // over.
    bool StepDone(sqlite3_stmt* statement)
    {
        int result = sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return result == SQLITE_DONE || Fail(sqlite3_errmsg(db_));
    }

    sqlite3* Handle() const { return db_; }

    // Returning false lets callers report and return in one expression. Without a string the
    // reason is dropped.
    bool Fail(const std::string& reason)
    {
        if (error_ != nullptr) {
            *error_ = reason;
        }
        return false;
    }

private:
    std::string* error_;
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// The order of the steps matters: tables before the statements that name them, features before the
// registry row that needs their extent. The column and placeholder lists grow in step, and the
// binding below follows them: id, shape if there is a column for it, then the fields. Kind 2 with
// two fields gives four columns and four placeholders.
bool WriteLayer(Writer& writer, const WriterLayer& layer, WriterRtree variant)
{
    const bool geometric = IsGeometric(layer.kind);
    // A point layer stores its shape nowhere but in the box of the R*Tree row.
    const bool hasGeometry = geometric && layer.kind != 1;
    std::string create = "CREATE TABLE " + Quoted(layer.name) + "(VELKOR_ID INTEGER PRIMARY KEY";
    std::string columns = "VELKOR_ID";
    std::string placeholders = "?";
    if (hasGeometry) {
        create += ",VELKOR_GE BLOB";
        columns += ",VELKOR_GE";
        placeholders += ",?";
    }
    for (const auto& field : layer.fields) {
        create += ',';
        create += Quoted(field.name);
        create += ' ';
        create += TypeOf(field.kind);
        columns += ',';
        columns += Quoted(field.name);
        placeholders += ",?";
    }
    create += ")";
    if (!writer.Exec(create)) {
        return false;
    }
    // The suffix is added before quoting, so that it lands inside the backticks.
    const std::string rtree = Quoted(layer.name + "_RTREE");
    if (geometric && !writer.Exec("CREATE VIRTUAL TABLE " + rtree + " USING " +
                                  (variant == WriterRtree::Int32 ? "rtree_i32" : "rtree") +
                                  "(VELKOR_RD,VELKOR_X1,VELKOR_X2,VELKOR_Y1,VELKOR_Y2)")) {
        return false;
    }

    sqlite3_stmt* insert =
        writer.Prepare("INSERT INTO " + Quoted(layer.name) + " (" + columns + ") VALUES (" + placeholders + ")");
    sqlite3_stmt* insertBox = geometric ? writer.Prepare("INSERT INTO " + rtree + " VALUES (?,?,?,?,?)") : nullptr;
    if (insert == nullptr || (geometric && insertBox == nullptr)) {
        return false;
    }
    WriterBox extent;
    bool first = true;
    for (const auto& feature : layer.features) {
        int parameter = 1;
        // NULL in an INTEGER PRIMARY KEY column makes SQLite choose the id, normally one above the
        // largest in the table.
        if (!writer.Bind(insert, parameter++, feature.id != 0 ? WriterValue(feature.id) : WriterValue())) {
            return false;
        }
        if (hasGeometry && !writer.Bind(insert, parameter++, PackShape(feature.shape))) {
            return false;
        }
        for (size_t i = 0; i < layer.fields.size(); ++i) {
            // Values beyond the number of fields are ignored.
            if (!writer.Bind(insert, parameter++, i < feature.values.size() ? feature.values[i] : WriterValue())) {
                return false;
            }
        }
        if (!writer.StepDone(insert)) {
            return false;
        }
        if (!geometric) {
            continue;
        }
        // Read before the next insert replaces it. It ties the box to its feature, also where
        // SQLite chose the id.
        int64_t id = sqlite3_last_insert_rowid(writer.Handle());
        WriterBox box = BoxOfShape(feature.shape);
        if (!writer.Bind(insertBox, 1, id) || !writer.Bind(insertBox, 2, int64_t{box.x1}) ||
            !writer.Bind(insertBox, 3, int64_t{box.x2}) || !writer.Bind(insertBox, 4, int64_t{box.y1}) ||
            !writer.Bind(insertBox, 5, int64_t{box.y2}) || !writer.StepDone(insertBox)) {
            return false;
        }
        // The first box is taken whole, since merging it into the zeroed extent would pull in the
        // origin: x ranges 10 to 20 and 30 to 40 must give 10 to 40, not 0 to 40. A layer without
        // features keeps zeros.
        if (first) {
            extent = box;
            first = false;
        } else {
            extent.x1 = std::min(extent.x1, box.x1);
            extent.x2 = std::max(extent.x2, box.x2);
            extent.y1 = std::min(extent.y1, box.y1);
            extent.y2 = std::max(extent.y2, box.y2);
        }
    }

    sqlite3_stmt* registry =
        writer.Prepare("INSERT INTO VELKOR_REGISTRY VALUES(NULL,?,?,?,?,?,?,?,?,?,?,?,?,NULL,NULL)");
    if (registry == nullptr) {
        return false;
    }
    // These twelve values bind to parameters 1 to 12, so their order must follow the registry's
    // columns from VELKOR_X1 to SCAMAX. The statement itself supplies NULL for the id and both
    // reserved columns.
    std::vector<WriterValue> row = {
        int64_t{extent.x1},
        int64_t{extent.x2},
        int64_t{extent.y1},
        int64_t{extent.y2},
        layer.name,
        int64_t{layer.kind},
        static_cast<int64_t>(layer.features.size()),
        layer.rawFields ? *layer.rawFields : PackFields(layer.fields),
        layer.style ? WriterValue(*layer.style) : WriterValue(),
        int64_t{layer.hidden ? 1 : 0},
        int64_t{layer.scaleMinimum},
        int64_t{layer.scaleMaximum},
    };
    for (size_t i = 0; i < row.size(); ++i) {
        if (!writer.Bind(registry, static_cast<int>(i + 1), row[i])) {
            return false;
        }
    }
    return writer.StepDone(registry);
}

}  // namespace

// The size is 8 bytes of counts, 4 per part from two parts on, 8 per point and 1 for the type.
// Seven points in two parts take 8 + 8 + 56 + 1 = 73 bytes, in one part 65. Part counts aren't
// compared with the number of points.
std::vector<uint8_t> PackShape(const WriterShape& shape)
{
    std::vector<uint8_t> out;
    PutI32(out, static_cast<int32_t>(shape.points.size()));
    PutI32(out, static_cast<int32_t>(shape.parts.size()));
    if (shape.parts.size() >= 2) {
        for (int32_t count : shape.parts) {
            PutI32(out, count);
        }
    }
    for (const auto& point : shape.points) {
        PutI32(out, point.x);
        PutI32(out, point.y);
    }
    out.push_back(shape.type);
    return out;
}

std::vector<uint8_t> PackFields(const std::vector<WriterField>& fields)
{
    std::vector<uint8_t> out;
    PutI32(out, static_cast<int32_t>(fields.size()));
    for (const auto& field : fields) {
        out.push_back(field.kind);
        // The length counts bytes, low byte first: a name of 300 bytes gives 44, then 1.
        out.push_back(static_cast<uint8_t>(field.name.size()));
        out.push_back(static_cast<uint8_t>(field.name.size() >> 8));
        out.insert(out.end(), field.name.begin(), field.name.end());
    }
    return out;
}

std::vector<uint8_t> PackStyle(const std::vector<uint8_t>& instructions)
{
    std::vector<uint8_t> out;
    out.reserve(4 + instructions.size());
    PutU32(out, static_cast<uint32_t>(instructions.size()));
    out.insert(out.end(), instructions.begin(), instructions.end());
    return out;
}

// A single point gives a box without width or height. A shape without points gives zeros, which
// still take part in the layer's extent.
WriterBox BoxOfShape(const WriterShape& shape)
{
    if (shape.points.empty()) {
        return {};
    }
    WriterBox box{shape.points[0].x, shape.points[0].x, shape.points[0].y, shape.points[0].y};
    for (const auto& point : shape.points) {
        box.x1 = std::min(box.x1, point.x);
        box.x2 = std::max(box.x2, point.x);
        box.y1 = std::min(box.y1, point.y);
        box.y2 = std::max(box.y2, point.y);
    }
    return box;
}

bool WriteDataSource(const std::string& path, const WriterDataSource& source, std::string* error)
{
    Writer writer(error);
    // The registry is created before BEGIN and so is committed by itself. When a later step fails,
    // closing the connection rolls the open transaction back, which leaves a file with an empty
    // registry and no layers. One transaction also spares a disk sync per inserted row.
    if (!writer.Open(path) ||
        !writer.Exec("CREATE TABLE VELKOR_REGISTRY(VELKOR_ID INTEGER PRIMARY KEY,\t\t\t\t\t\t\t"
                     "VELKOR_X1 INTEGER,VELKOR_X2 INTEGER,VELKOR_Y1 INTEGER,VELKOR_Y2 INTEGER,\t\t\t\t\t\t\t"
                     "NAME TEXT,TYPE INTEGER,COUNT INTEGER,FIELDS BLOB,STYLE BLOB,HIDE INTEGER,\t\t\t\t\t\t\t"
                     "SCAMIN INTEGER,SCAMAX INTEGER,RESERVED1 TEXT,RESERVED2 BLOB)") ||
        !writer.Exec("BEGIN")) {
        return false;
    }
    // Inserted before the layers, the meta row takes registry id 1 and the layers count on from 2;
    // without it they start at 1.
    if (source.coverage) {
        sqlite3_stmt* meta =
            writer.Prepare("INSERT INTO VELKOR_REGISTRY VALUES(NULL,0,0,0,0,'VELKOR_META',0,0,NULL,NULL,0,0,0,NULL,?)");
        if (meta == nullptr || !writer.Bind(meta, 1, *source.coverage) || !writer.StepDone(meta)) {
            return false;
        }
    }
    for (const auto& layer : source.layers) {
        if (!WriteLayer(writer, layer, source.rtree)) {
            return false;
        }
    }
    return writer.Exec("COMMIT");
}

}  // namespace Velkor::Writers
