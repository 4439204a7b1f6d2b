// The ship database: a local cache of ship particulars (name, call sign, dimensions, IMO number, ship type) by MMSI,
// kept as a data source in "cacheDb/cache.db" under the working folder. The ship particulars blocks
// (net/ShipBlocks.h) fill it block by block and read the stored block versions back at start; the ship search
// (net/ShipSearch.h) looks a target's name and call sign up in it before asking the server.
//
// Two attribute-only layers:
//   "ships"  id, mmsi, length, width, left, trail (32-bit integers; dimensions in decimetres), name, call_sign
//            (texts), imo_no, ship_type, source (32-bit integers); indexes ships_mmsi on mmsi and ships_id on id
//   "ver"    db (32-bit integer, block number), ver (64-bit integer, the block's data version); one row per block
//
// A ship is found by its own "id" (the server's ship id), never by the position of its row, so ids with gaps or in
// any order always edit their own row. MMSI and IMO number are stored as 32-bit integers (a value above 2^31-1 keeps
// its bit pattern and is found again by it). A block's version row and its ships are written in one transaction: a
// failed row rolls the whole block back, so a stored version always goes with its stored ships.
//
// Users open the database for one job and close it again; each job opens its own connection on the thread it runs
// on, and several connections to the file rely on SQLite's file locking (with the connection's busy wait).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chart/DataSource.h"

namespace Velkor {

// One ship of a block.
struct ShipEntry {
    int32_t id = 0;  // the ship's id in the server's ship list
    uint32_t mmsi = 0;
    uint16_t length = 0;  // decimetres
    uint16_t width = 0;
    uint16_t left = 0;   // antenna distance from the port side
    uint16_t trail = 0;  // antenna distance from the stern
    std::string name;
    std::string callSign;
    uint32_t imo = 0;
    uint8_t shipType = 0;
    uint8_t source = 0;  // source code of the record as the server sends it

    bool operator==(const ShipEntry& other) const = default;
};

// The contents of one block: its data version and its ships.
struct ShipBatch {
    int64_t version = 0;
    std::vector<ShipEntry> entries;

    bool operator==(const ShipBatch& other) const = default;
};

// Block number to the version stored for it.
using BlockVersionMap = std::map<int32_t, int64_t>;

// The file of the ship database: WorkingFolder() + "cacheDb/cache.db"; empty while there is no working folder (the
// engine is stopped), so that nothing is opened or created relative to the current folder.
std::string ShipDatabasePath();

class ShipDatabase : public DataSource {
public:
    ShipDatabase() = default;
    ~ShipDatabase() override;

    // Opens the file when it exists and holds both layers; false (closed, the file untouched) when it does not
    // open as a data source or lacks a layer. A missing file is created with both layers when create is true;
    // when creating fails the half-made file is deleted. False for a missing file without create.
    bool Open(const std::string& path, bool create);
    // Opens an existing file without creating it.
    bool Open(const std::string& path) override { return Open(path, false); }
    // Forgets both layers and closes the connection.
    void Close() override;

    // Stores a block's version as the "ver" row of the block number and its ships, each in the row of its own id
    // (a new row for an id not stored yet), in one transaction. True when committed; false, with nothing of the
    // block written, when closed or when any row cannot be written.
    bool StoreShips(const ShipBatch& batch, int32_t block);

    // The name and call sign of the first row of the MMSI (each emptied first; empty when its field is missing).
    // True when either is not empty.
    bool Lookup(uint32_t mmsi, std::string& name, std::string& callSign) const;

    // Every "ver" row: block number to version (a missing "ver" field reads 0). For a block listed twice the later
    // row wins. False when closed or the rows cannot be read.
    bool ReadBlockVersions(BlockVersionMap& versions) const;

    // The two layers, null while closed.
    DataSourceLayer* Ships() const { return ships_; }
    DataSourceLayer* Versions() const { return ver_; }

private:
    bool OpenExisting(const std::string& path);
    bool BuildNew(const std::string& path);
    // Writes the "ver" row of the block inside the caller's transaction.
    bool StoreVersion(int64_t version, int32_t block);
    // Writes one ship inside the caller's transaction.
    bool StoreShip(const ShipEntry& entry);

    DataSourceLayer* ships_ = nullptr;
    DataSourceLayer* ver_ = nullptr;
};

}  // namespace Velkor
