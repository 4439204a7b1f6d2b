/*
 * Keeps ship particulars and block versions in a SQLite-backed data source with one layer for
 * each. Open drops any earlier connection, then loads the file or builds it, and ends either with
 * both layer pointers set or with the source closed. StoreShips writes a block through
 * StoreVersion and StoreShip under one transaction, and both follow the same pattern: find the row
 * by its key, edit it or start a new one, save. Lookup and ReadBlockVersions read the layers
 * through cursors and need only the pointer of their own layer.
 */
#include "traffic/ShipDatabase.h"

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/FieldInfo.h"
#include "base/FileSystem.h"
#include "base/SqlCursor.h"
#include "base/SqliteBase.h"
#include "chart/DataSourceLayer.h"
#include "chart/EngineServices.h"

namespace Velkor {

namespace {

constexpr std::string_view kShipsLayer = "ships";
constexpr std::string_view kVersionLayer = "ver";

// Gives -1 for a null layer or one without a field list, so callers need only test for a negative
// index.
int32_t FieldIndex(DataSourceLayer* layer, std::string_view name)
{
    const FieldList* fields = layer != nullptr ? layer->Fields() : nullptr;
    return fields != nullptr ? fields->IndexOf(name) : -1;
}

// The row id of the first row the statement selects; 0 when there is none or the statement fails.
int64_t FirstRowId(SqlStatement& select)
{
    return select.Step() == kSqlRow ? select.ColumnInt64(0) : 0;
}

// EditFeature takes a 32-bit id, so a larger row id must not reach the cast: 4294967297 would
// become 1 and edit another row. The 0 that stands for no row is refused too, and the callers then
// start a new row.
bool IsUsableRowId(int64_t id)
{
    return id > 0 && id <= std::numeric_limits<int32_t>::max();
}

}  // namespace

std::string ShipDatabasePath()
{
    const std::string& folder = WorkingFolder();
    // No separator is added between the two parts, so the working folder has to end with its own.
    return folder.empty() ? std::string() : folder + "cacheDb/cache.db";
}

ShipDatabase::~ShipDatabase()
{
    ShipDatabase::Close();
}

void ShipDatabase::Close()
{
    // Cleared before the connection goes, so that neither pointer outlives it. The null pointers
    // are also what makes StoreShips, Lookup and ReadBlockVersions return false while closed.
    ships_ = nullptr;
    ver_ = nullptr;
    DataSource::Close();
}

bool ShipDatabase::Open(const std::string& path, bool create)
{
    const std::string wanted = path;  // the argument may be Path() itself, which Close clears
    // Runs before the path is looked at, so an empty or missing path also leaves an open database
    // closed.
    Close();
    if (wanted.empty()) {
        return false;
    }
    if (FileExists(wanted)) {
        return OpenExisting(wanted);
    }
    return create && BuildNew(wanted);
}

bool ShipDatabase::OpenExisting(const std::string& path)
{
    if (!DataSource::Open(path)) {
        Close();
        return false;
    }
    ships_ = FindLayer(kShipsLayer);
    ver_ = FindLayer(kVersionLayer);
    if (ships_ == nullptr || ver_ == nullptr) {
        Close();
        return false;
    }
    return true;
}

// Open comes here only after finding no file at the path, so the unlink after a failure removes
// what this call made and not an earlier database. Close comes before each unlink so that the
// connection is released first.
bool ShipDatabase::BuildNew(const std::string& path)
{
    if (!DataSource::Create(path)) {
        Close();
        unlink(ToNativePath(path).c_str());
        return false;
    }
    FieldList shipFields;
    shipFields.AddField("id", kFieldInt);
    shipFields.AddField("mmsi", kFieldInt);
    shipFields.AddField("length", kFieldInt);
    shipFields.AddField("width", kFieldInt);
    shipFields.AddField("left", kFieldInt);
    shipFields.AddField("trail", kFieldInt);
    shipFields.AddField("name", kFieldText);
    shipFields.AddField("call_sign", kFieldText);
    shipFields.AddField("imo_no", kFieldInt);
    shipFields.AddField("ship_type", kFieldInt);
    shipFields.AddField("source", kFieldInt);
    ships_ = CreateLayer(kShipsLayer, shipFields);
    if (ships_ != nullptr) {
        // The indexes only speed the look-ups up: a file without them still works.
        Exec("CREATE INDEX ships_mmsi ON ships(mmsi)");
        Exec("CREATE INDEX ships_id ON ships(id)");
        FieldList versionFields;
        versionFields.AddField("db", kFieldInt);
        versionFields.AddField("ver", kFieldInt64);
        ver_ = CreateLayer(kVersionLayer, versionFields);
    }
    // When the ships layer could not be made, ver_ is still null from the Close in Open, so this
    // one test covers a failure of either layer.
    if (ships_ == nullptr || ver_ == nullptr) {
        Close();
        unlink(ToNativePath(path).c_str());
        return false;
    }
    return true;
}

bool ShipDatabase::StoreShips(const ShipBatch& batch, int32_t block)
{
    // Begin stands last so that no transaction is started when an earlier test fails, and the
    // guard below is made only for one that has begun.
    if (!IsOpen() || ver_ == nullptr || ships_ == nullptr || !Begin()) {
        return false;
    }
    TransactionGuard transaction(*this);
    if (!StoreVersion(batch.version, block)) {
        return false;
    }
    // A file made before the id index existed gets it now; without it every ship would scan the whole table.
    Exec("CREATE INDEX IF NOT EXISTS ships_id ON ships(id)");
    // Ships stored earlier but absent from the batch keep their rows. When an id occurs twice, the
    // second entry finds the row the first has just written and overwrites it. An empty batch
    // commits its version alone.
    for (const ShipEntry& entry : batch.entries) {
        if (!StoreShip(entry)) {
            return false;
        }
    }
    return transaction.Commit();
}

bool ShipDatabase::StoreVersion(int64_t version, int32_t block)
{
    const int32_t blockField = FieldIndex(ver_, "db");
    const int32_t versionField = FieldIndex(ver_, "ver");
    if (blockField < 0 || versionField < 0) {
        return false;
    }
    SqlStatement select(*this, "SELECT VELKOR_ID FROM ver WHERE db=?");
    if (!select.BindInt64(1, block)) {
        return false;
    }
    const int64_t row = FirstRowId(select);
    // The read is ended before the same table is written.
    select.Finalize();
    bool started = false;
    if (IsUsableRowId(row)) {
        started = ver_->EditFeature(static_cast<uint32_t>(row));
    } else {
        // Only a new row needs its block number; a row found by the query holds it already.
        started = ver_->NewFeature() && ver_->SetInt(blockField, block);
    }
    return started && ver_->SetInt64(versionField, version) && ver_->SaveFeature() > 0;
}

bool ShipDatabase::StoreShip(const ShipEntry& entry)
{
    DataSourceLayer* layer = ships_;
    const int32_t id = FieldIndex(layer, "id");
    const int32_t mmsi = FieldIndex(layer, "mmsi");
    const int32_t length = FieldIndex(layer, "length");
    const int32_t width = FieldIndex(layer, "width");
    const int32_t left = FieldIndex(layer, "left");
    const int32_t trail = FieldIndex(layer, "trail");
    const int32_t name = FieldIndex(layer, "name");
    const int32_t callSign = FieldIndex(layer, "call_sign");
    const int32_t imo = FieldIndex(layer, "imo_no");
    const int32_t shipType = FieldIndex(layer, "ship_type");
    const int32_t source = FieldIndex(layer, "source");
    // All columns are checked before a row is begun, so a file lacking one is refused without a
    // half-filled row.
    if (id < 0 || mmsi < 0 || length < 0 || width < 0 || left < 0 || trail < 0 || name < 0 || callSign < 0 || imo < 0 ||
        shipType < 0 || source < 0) {
        return false;
    }
    SqlStatement select(*this, "SELECT VELKOR_ID FROM ships WHERE id=? LIMIT 1");
    if (!select.BindInt64(1, entry.id)) {
        return false;
    }
    const int64_t row = FirstRowId(select);
    select.Finalize();
    bool ok = false;
    if (IsUsableRowId(row)) {
        ok = ships_->EditFeature(static_cast<uint32_t>(row));
    } else {
        ok = ships_->NewFeature() && ships_->SetInt(id, entry.id);
    }
    // The chain stops at the first value that cannot be set, and SaveFeature is then not reached.
    // The casts keep the 32 bits: an MMSI of 3000000000 is stored as -1294967296, and Lookup
    // applies the same cast to find it.
    ok = ok && ships_->SetInt(mmsi, static_cast<int32_t>(entry.mmsi)) && ships_->SetInt(length, entry.length) &&
         ships_->SetInt(width, entry.width) && ships_->SetInt(left, entry.left) && ships_->SetInt(trail, entry.trail) &&
         ships_->SetText(name, entry.name) && ships_->SetText(callSign, entry.callSign) &&
         ships_->SetInt(imo, static_cast<int32_t>(entry.imo)) && ships_->SetInt(shipType, entry.shipType) &&
         ships_->SetInt(source, entry.source);
    return ok && ships_->SaveFeature() > 0;
}

bool ShipDatabase::Lookup(uint32_t mmsi, std::string& name, std::string& callSign) const
{
    name.clear();
    callSign.clear();
    if (ships_ == nullptr) {
        return false;
    }
    DataSourceFilter filter;
    // A number formatted here, never outside text; the column holds the MMSI's 32 bits as a signed value.
    filter.condition = "mmsi=" + std::to_string(static_cast<int32_t>(mmsi));
    SqlCursor cursor;
    if (!ships_->OpenQuery(filter, cursor, ships_->Fields(), false, false)) {
        return false;
    }
    if (cursor.Next()) {
        name = cursor.GetText("name");
        callSign = cursor.GetText("call_sign");
    }
    cursor.Close();
    // A row whose two texts are both empty gives the same false as no row at all.
    return !name.empty() || !callSign.empty();
}

bool ShipDatabase::ReadBlockVersions(BlockVersionMap& versions) const
{
    versions.clear();
    if (ver_ == nullptr) {
        return false;
    }
    DataSourceFilter filter;
    // The order decides between duplicates, because each assignment to the map replaces the one
    // before: rows (5, 10) and then (5, 12) leave version 12 for block 5.
    filter.tail = "ORDER BY VELKOR_ID";
    SqlCursor cursor;
    if (!ver_->OpenQuery(filter, cursor, ver_->Fields(), false, false)) {
        return false;
    }
    while (cursor.Next()) {
        const int64_t block = cursor.GetInt64("db");
        // SQLite integers can be 64 bits wide, so the stored number may not fit the map's key.
        // Without this test 4294967301 would be narrowed to 5 and replace that block's version.
        if (block >= std::numeric_limits<int32_t>::min() && block <= std::numeric_limits<int32_t>::max()) {
            versions[static_cast<int32_t>(block)] = cursor.GetInt64("ver");
        }
    }
    cursor.Close();
    return true;
}

}  // namespace Velkor
