#include "chart/DataSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <span>

#include <sqlite3.h>

#include "base/FileSystem.h"
#include "base/GeoShape.h"
#include "base/PointBuffer.h"
#include "base/Text.h"

namespace Velkor {

const char* const kRegistryCreateStatement =
    "CREATE TABLE VELKOR_REGISTRY(VELKOR_ID INTEGER PRIMARY KEY,\t\t\t\t\t\t\t"
    "VELKOR_X1 INTEGER,VELKOR_X2 INTEGER,VELKOR_Y1 INTEGER,VELKOR_Y2 INTEGER,\t\t\t\t\t\t\t"
    "NAME TEXT,TYPE INTEGER,COUNT INTEGER,FIELDS BLOB,STYLE BLOB,HIDE INTEGER,\t\t\t\t\t\t\t"
    "SCAMIN INTEGER,SCAMAX INTEGER,RESERVED1 TEXT,RESERVED2 BLOB)";

namespace {

constexpr const char* kSelectLayers =
    "SELECT VELKOR_X1,VELKOR_X2,VELKOR_Y1,VELKOR_Y2,NAME,TYPE,COUNT,HIDE,SCAMIN,SCAMAX \t\t\t\t\t\t\t "
    "FROM VELKOR_REGISTRY WHERE NAME <> 'VELKOR_META' ORDER BY VELKOR_ID";

constexpr const char* kInsertLayer = "INSERT INTO VELKOR_REGISTRY VALUES(NULL,0,0,0,0,?,?,0,?,NULL,0,0,0,NULL,NULL)";

constexpr const char* kSelectMetaShape = "SELECT RESERVED2 FROM VELKOR_REGISTRY WHERE NAME = 'VELKOR_META'";

// The longest name the FIELDS blob's 16-bit length can carry.
constexpr size_t kMaxFieldNameBytes = 65535;

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The column type a field of the kind gets when its table is created.
const char* ColumnType(uint8_t kind)
{
    switch (kind) {
    case kFieldInt:
    case kFieldInt64:
    case kFieldBool: return "INTEGER";
    case kFieldDouble: return "REAL";
    case kFieldBlob: return "BLOB";
    default: return "TEXT";
    }
}

}  // namespace

DataSource::~DataSource()
{
    Close();
}

bool DataSource::Create(const std::string& path)
{
    std::string wanted = path;  // the argument may be Path() itself, which Close clears
    Close();
    if (wanted.empty()) {
        return false;
    }
    if (FileExists(wanted) && unlink(ToNativePath(wanted).c_str()) != 0) {
        return false;
    }
    if (!SqliteBase::Open(wanted)) {
        return false;
    }
    if (!Exec(kRegistryCreateStatement)) {
        Close();
        return false;
    }
    SetCacheSize();
    return true;
}

namespace {

// SQLite's rollback journal beside a database file.
constexpr std::string_view kJournalSuffix = "-journal";

void RemoveQuietly(const std::string& path)
{
    ::unlink(ToNativePath(path).c_str());
}

}  // namespace

bool DataSource::CreateWhole(const std::string& path, PublishMode mode,
                             const std::function<bool(DataSource& file)>& build)
{
    const std::string wanted = path;
    Close();
    createFault_ = SqliteFault::None;
    if (wanted.empty() || (mode == PublishMode::KeepContent && !PathHoldsNothing(wanted))) {
        return false;
    }
    RemoveDeadBuildingFiles(wanted, kBuildingSuffix, {kJournalSuffix});
    BuildingFile building;
    errno = 0;
    if (!building.Make(wanted, kBuildingSuffix)) {
        createFault_ = SqliteFaultOfSystemError(errno);
        return false;
    }
    // No journal: a building file that a crash leaves half-made is never published, and a rollback needs none on
    // disk. So no file but the building file itself is ever made under its name.
    bool built = SqliteBase::Open(building.Path()) && building.StillHere() && Exec("PRAGMA journal_mode=MEMORY") &&
                 Begin();
    // What SQLite said of the statement that failed (a full disk at the commit), before a rollback or the close
    // runs others.
    const auto saidBySqlite = [this] {
        const SqliteFault said = IsOpen() ? SqliteFaultOfResult(LastResultCode(), LastSystemError())
                                          : SqliteFault::CannotOpen;
        return said == SqliteFault::None ? SqliteFault::CannotOpen : said;
    };
    if (built) {
        TransactionGuard guard(*this);
        built = Exec(kRegistryCreateStatement) && (!build || build(*this)) && guard.Commit();
        createFault_ = built ? SqliteFault::None : saidBySqlite();
    } else {
        createFault_ = saidBySqlite();
    }
    Close();
    // A journal beside the path belongs to a file that is gone or being replaced: left there, it would be rolled back
    // into the new file. It is removed only when this creator takes the path (and, keeping content, under the
    // publishers' lock, so never the journal of another creator's file published meanwhile).
    const auto removeStrayJournal = [&wanted] { RemoveQuietly(wanted + std::string(kJournalSuffix)); };
    errno = 0;
    const bool published = built && building.StillHere() &&
                           PublishFile(building.Path(), wanted, mode, removeStrayJournal);
    const int publishError = errno;
    // Let go of the building file before the file is opened at the path: closing a descriptor of a file later
    // would drop the locks the connection takes on it.
    building.Finish();
    if (published) {
        return Open(wanted);
    }
    // Another creator put its whole file at the path while this one built: that file is the one to use.
    if (built && mode == PublishMode::KeepContent && !PathHoldsNothing(wanted)) {
        return Open(wanted);
    }
    if (built) {
        createFault_ = SqliteFaultOfSystemError(publishError);
    }
    return false;
}

bool DataSource::Open(const std::string& path)
{
    std::string wanted = path;
    Close();
    openError_ = DataSourceOpenError::None;
    openResult_ = 0;
    if (wanted.empty() || !FileExists(wanted)) {
        openError_ = DataSourceOpenError::NoFile;
        return false;
    }
    if (!SqliteBase::Open(wanted)) {
        openError_ = DataSourceOpenError::CannotOpen;
        return false;
    }
    SqlStatement schema(*this, "SELECT count(*) FROM sqlite_master");
    if (!schema.IsValid() || schema.Step() != kSqlRow || !schema.Finalize()) {
        openError_ = DataSourceOpenError::NotADatabase;
    } else if (!TableExists("table", "VELKOR_REGISTRY")) {
        openError_ = DataSourceOpenError::NoRegistry;
    } else {
        openError_ = LoadLayers();
    }
    if (openError_ != DataSourceOpenError::None) {
        // Taken at once: the failed statement was the connection's last call.
        if (openError_ == DataSourceOpenError::NotADatabase || openError_ == DataSourceOpenError::RegistryUnreadable) {
            openResult_ = sqlite3_extended_errcode(Handle());
        }
        Close();
        return false;
    }
    SetCacheSize();
    return true;
}

DataSourceOpenError DataSource::LoadLayers()
{
    SqlStatement rows(*this, kSelectLayers);
    if (!rows.IsValid()) {
        return DataSourceOpenError::RegistryUnreadable;
    }
    while (rows.Step() == kSqlRow) {
        std::string name(rows.ColumnText(4));
        std::string lowered = AsciiToLowerText(name);
        if (name.empty()) {
            return DataSourceOpenError::UnnamedLayer;
        }
        if (index_.count(lowered) != 0) {
            return DataSourceOpenError::DuplicateLayer;
        }
        // A kind outside the byte's range is no kind at all, so it cannot pass for a geometric one.
        int64_t type = rows.ColumnInt64(5);
        auto kind = static_cast<LayerKind>(type >= 0 && type <= 255 ? type : 0);
        auto layer = std::make_unique<DataSourceLayer>(this, std::move(name), kind);
        IntRect extent{ClampToInt32(rows.ColumnInt64(0)), ClampToInt32(rows.ColumnInt64(2)),
                       ClampToInt32(rows.ColumnInt64(1)), ClampToInt32(rows.ColumnInt64(3))};
        layer->SetRegistryFacts(ClampToInt32(rows.ColumnInt64(6)), extent, ClampToInt32(rows.ColumnInt64(8)),
                                ClampToInt32(rows.ColumnInt64(9)), rows.ColumnInt64(7) != 0);
        index_[lowered] = layer.get();
        layers_.push_back(std::move(layer));
    }
    // Finalizing reports an error that ended the rows early.
    return rows.Finalize() ? DataSourceOpenError::None : DataSourceOpenError::RegistryUnreadable;
}

void DataSource::Close()
{
    for (auto& layer : layers_) {
        if (layer->StatisticsStale()) {
            layer->UpdateStats();
        }
    }
    index_.clear();
    layers_.clear();
    SqliteBase::Close();
}

bool DataSource::LoadMetaShape() const
{
    PointBuffer& buffer = SharedPointBuffer();
    buffer.Clear();
    SqlStatement query(*this, kSelectMetaShape);
    if (!query.IsValid() || query.Step() != kSqlRow) {
        return false;
    }
    size_t size = 0;
    const uint8_t* blob = query.ColumnBlob(0, size);
    GeoShapeStorage storage;
    GeoShape shape;
    if (blob == nullptr || !GeoShape::Parse(std::span<const uint8_t>(blob, size), storage, shape) ||
        !shape.CopyToPointBuffer() || !query.Finalize()) {
        buffer.Clear();
        return false;
    }
    return true;
}

DataSourceLayer* DataSource::FindLayer(std::string_view name) const
{
    auto found = index_.find(AsciiToLowerText(name));
    return found != index_.end() ? found->second : nullptr;
}

DataSourceLayer* DataSource::CreateLayer(std::string_view name, const FieldList& fields)
{
    if (!IsOpen() || name.empty()) {
        return nullptr;
    }
    std::string lowered = AsciiToLowerText(name);
    if (lowered == AsciiToLowerText(kMetaRowName) || FindLayer(name) != nullptr) {
        return nullptr;
    }
    std::string create = "CREATE TABLE " + QuoteIdentifier(name) + "(VELKOR_ID INTEGER PRIMARY KEY";
    for (const auto& field : fields.Fields()) {
        if (field->name.size() > kMaxFieldNameBytes) {
            return nullptr;
        }
        create += ',';
        create += QuoteIdentifier(field->name);
        create += ' ';
        create += ColumnType(field->kind);
    }
    create += ")";

    // Inside the caller's transaction the layer is a savepoint of it, undone alone when a step fails; otherwise it is
    // a transaction of its own.
    const bool joined = InTransaction();
    if (joined ? !Exec("SAVEPOINT velkor_layer") : !Begin()) {
        return nullptr;
    }
    const auto undo = [this, joined] {
        if (joined) {
            Exec("ROLLBACK TO velkor_layer");
            Exec("RELEASE velkor_layer");
        } else {
            Rollback();
        }
    };
    std::vector<uint8_t> blob = EncodeFieldsBlob(fields);
    bool written = Exec(create);
    if (written) {
        SqlStatement insert(*this, kInsertLayer);
        written = insert.IsValid() && insert.BindText(1, name) &&
                  insert.BindInt64(2, static_cast<int64_t>(LayerKind::AttributesOnly)) &&
                  insert.BindBlob(3, blob.data(), blob.size()) && insert.Step() == kSqlDone && insert.Finalize();
    }
    if (!written || (joined ? !Exec("RELEASE velkor_layer") : !Commit())) {
        undo();
        return nullptr;
    }
    auto layer = std::make_unique<DataSourceLayer>(this, std::string(name), LayerKind::AttributesOnly);
    DataSourceLayer* created = layer.get();
    index_[lowered] = created;
    layers_.push_back(std::move(layer));
    return created;
}

TransactionGuard::~TransactionGuard()
{
    if (!committed_) {
        database_.Rollback();
    }
}

bool TransactionGuard::Commit()
{
    if (database_.Commit()) {
        committed_ = true;
    }
    return committed_;
}

}  // namespace Velkor
