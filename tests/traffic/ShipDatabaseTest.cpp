// The ship database: creating and opening the file, storing blocks (ships found by their own id, ids with gaps, a
// block stored again, a failed row rolling the whole block back), looking names up and reading block versions.
#include "traffic/ShipDatabase.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/SqliteBase.h"
#include "chart/EngineServices.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

// Builds a ship whose length and IMO number follow from its id, so a test can work out what a
// stored row must hold from the id alone: id 5 gives length 1005 and IMO 9000005. The remaining
// dimensions, type and source are the same for each ship.
ShipEntry Ship(int32_t id, uint32_t mmsi, std::string name, std::string callSign = "")
{
    ShipEntry entry;
    entry.id = id;
    entry.mmsi = mmsi;
    entry.length = static_cast<uint16_t>(1000 + id);
    entry.width = 200;
    entry.left = 100;
    entry.trail = 900;
    entry.name = std::move(name);
    entry.callSign = std::move(callSign);
    // Unsigned arithmetic keeps this defined for negative ids: -4 wraps round and gives 8999996.
    entry.imo = 9000000u + static_cast<uint32_t>(id);
    entry.shipType = 70;
    entry.source = 2;
    return entry;
}

// One stored row of "ships", read with plain SQL.
struct StoredShip {
    int64_t rowId = 0;
    int64_t id = 0;
    int64_t mmsi = 0;
    int64_t length = 0;
    std::string name;
    std::string callSign;
    int64_t imo = 0;
};

// Reads through SqliteBase rather than ShipDatabase, so the stored rows are judged without relying
// on the class under test. An empty result means either no rows or a file that did not open, which
// is why the callers assert the row count before they index.
std::vector<StoredShip> ReadShips(const std::string& path)
{
    SqliteBase db;
    std::vector<StoredShip> rows;
    if (!db.Open(path)) {
        return rows;
    }
    // The columns must stay in the order of StoredShip's members, because each row below is filled
    // by position. Sorting by id lets the tests index rows by id order, whatever order they were
    // inserted in.
    SqlStatement select(db, "SELECT VELKOR_ID, id, mmsi, length, name, call_sign, imo_no FROM ships ORDER BY id");
    while (select.Step() == kSqlRow) {
        rows.push_back({select.ColumnInt64(0), select.ColumnInt64(1), select.ColumnInt64(2), select.ColumnInt64(3),
                        std::string(select.ColumnText(4)), std::string(select.ColumnText(5)), select.ColumnInt64(6)});
    }
    return rows;
}

// Gives -1 when the file cannot be opened or the query yields no row, so a failure cannot pass for
// an empty table, which counts 0.
int64_t CountRows(const std::string& path, const std::string& table)
{
    SqliteBase db;
    if (!db.Open(path)) {
        return -1;
    }
    // SQLite cannot bind a table name as a parameter, so the name goes into the statement text as
    // a quoted identifier.
    SqlStatement count(db, "SELECT count(*) FROM " + QuoteIdentifier(table));
    return count.Step() == kSqlRow ? count.ColumnInt64(0) : -1;
}

// GoogleTest builds a new fixture for each test, so each starts with its own folder and no
// database file. Within one test the file outlives the separate Store calls, which is how a second
// block meets the rows of the first.
class ShipDatabaseTest : public ::testing::Test {
protected:
    std::string Path() const { return dir.Join("cache.db"); }

    // Opens (creating) the file, stores the batch as the block and closes it again, as every job does.
    bool Store(const ShipBatch& batch, int32_t block)
    {
        // The local object ends with this call, so the next Store or read has to find its data in
        // the file. A false result covers a failed open as well as a failed store; nothing is
        // stored after a failed open.
        ShipDatabase db;
        return db.Open(Path(), true) && db.StoreShips(batch, block);
    }

    TempDir dir;
};

TEST_F(ShipDatabaseTest, MissingFileWithoutCreateStaysMissing)
{
    ShipDatabase db;
    EXPECT_FALSE(db.Open(Path(), false));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.Ships(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Path()));
    // Leaving out the second argument must behave like passing false: no file is created.
    EXPECT_FALSE(db.Open(Path()));
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(ShipDatabaseTest, NewFileHoldsBothLayersWithTheirFieldsAndIndexes)
{
    {
        ShipDatabase db;
        ASSERT_TRUE(db.Open(Path(), true));
        ASSERT_NE(db.Ships(), nullptr);
        ASSERT_NE(db.Versions(), nullptr);
        const FieldList* ships = db.Ships()->Fields();
        ASSERT_NE(ships, nullptr);
        std::vector<std::string> names;
        std::vector<uint8_t> kinds;
        // Names and kinds are collected in the same pass, so equal positions in the two expected
        // lists describe the same field; the two 4s belong to name and call_sign.
        for (const auto& field : ships->Fields()) {
            names.push_back(field->name);
            kinds.push_back(field->kind);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"id", "mmsi", "length", "width", "left", "trail", "name",
                                                   "call_sign", "imo_no", "ship_type", "source"}));
        EXPECT_EQ(kinds, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 4, 4, 1, 1, 1}));
        const FieldList* versions = db.Versions()->Fields();
        ASSERT_NE(versions, nullptr);
        ASSERT_EQ(versions->Size(), 2u);
        EXPECT_EQ(versions->Fields()[0]->name, "db");
        EXPECT_EQ(versions->Fields()[0]->kind, 1);
        EXPECT_EQ(versions->Fields()[1]->name, "ver");
        EXPECT_EQ(versions->Fields()[1]->kind, 2);
        EXPECT_TRUE(db.TableExists("index", "ships_mmsi"));
        EXPECT_TRUE(db.TableExists("index", "ships_id"));
    }
    // The first object is gone by now, so opening without the create flag succeeds only if both
    // layers really reached the file.
    ShipDatabase again;
    EXPECT_TRUE(again.Open(Path(), false));
}

TEST_F(ShipDatabaseTest, AFileWithoutBothLayersIsRefusedAndLeftAlone)
{
    {
        // The inner scope ends the data source before the file size is taken, so later writes by
        // this object cannot disturb the comparison.
        DataSource source;
        ASSERT_TRUE(source.Create(Path()));
        FieldList fields;
        fields.AddField("db", 1);
        ASSERT_NE(source.CreateLayer("ver", fields), nullptr);
    }
    const auto size = std::filesystem::file_size(Path());
    ShipDatabase db;
    // The create flag is for a file that does not exist yet; it must not add the absent ships
    // layer to an existing one.
    EXPECT_FALSE(db.Open(Path(), true));
    EXPECT_FALSE(db.IsOpen());
    // The file does have a "ver" layer, yet a refused open must not hand it out: the object stays
    // wholly closed.
    EXPECT_EQ(db.Versions(), nullptr);
    EXPECT_EQ(std::filesystem::file_size(Path()), size);

    dir.WriteFile("junk.db", "this is no database at all");
    // The same object is used again after its failed open. The full content is compared here,
    // since a rewrite could keep the length.
    EXPECT_FALSE(db.Open(dir.Join("junk.db"), true));
    EXPECT_EQ(TestSupport::ReadWholeFile(dir.Join("junk.db")), "this is no database at all");
}

TEST_F(ShipDatabaseTest, AFileThatCannotBeCreatedLeavesNothing)
{
    ShipDatabase db;
    // Creating the database covers the file only, not the folder above it.
    EXPECT_FALSE(db.Open(dir.Join("no-such-folder/cache.db"), true));
    EXPECT_FALSE(std::filesystem::exists(dir.Join("no-such-folder")));
}

TEST_F(ShipDatabaseTest, IdsOneToFiveIntoAnEmptyDatabaseGetTheirOwnRowIds)
{
    ShipBatch batch{3, {}};
    for (int32_t id = 1; id <= 5; ++id) {
        batch.entries.push_back(Ship(id, 412000000u + static_cast<uint32_t>(id), "SHIP " + std::to_string(id)));
    }
    ASSERT_TRUE(Store(batch, 0));
    const std::vector<StoredShip> rows = ReadShips(Path());
    ASSERT_EQ(rows.size(), 5u);
    // Each expected value is worked out again from the row's own id: row 3 must hold MMSI
    // 412000003, length 1003, "SHIP 3" and IMO 9000003.
    for (const StoredShip& row : rows) {
        EXPECT_EQ(row.rowId, row.id);
        EXPECT_EQ(row.mmsi, 412000000 + row.id);
        EXPECT_EQ(row.length, 1000 + row.id);
        EXPECT_EQ(row.name, "SHIP " + std::to_string(row.id));
        EXPECT_EQ(row.imo, 9000000 + row.id);
    }
}

// Ids with gaps each keep their own row: a later block that updates id 5 edits ship 5, not the ship in the third
// row, and a new id in the gap gets a row of its own.
TEST_F(ShipDatabaseTest, IdsWithGapsAreStoredAndUpdatedByTheirOwnId)
{
    ASSERT_TRUE(Store({1, {Ship(1, 100000001, "ONE"), Ship(2, 100000002, "TWO"), Ship(5, 100000005, "FIVE")}}, 0));
    std::vector<StoredShip> rows = ReadShips(Path());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].id, 5);
    EXPECT_EQ(rows[2].name, "FIVE");

    // Ship 5 sits in the third row, so treating its id as a row number would miss it. Sorted by id
    // afterwards, the new ship 3 is at index 2 and the updated ship 5 at index 3.
    ASSERT_TRUE(Store({2, {Ship(5, 100000055, "FIVE NEW"), Ship(3, 100000003, "THREE")}}, 0));
    rows = ReadShips(Path());
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::pair<int64_t, std::string>> expected = {
        {1, "ONE"}, {2, "TWO"}, {3, "THREE"}, {5, "FIVE NEW"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[i].id, expected[i].first);
        EXPECT_EQ(rows[i].name, expected[i].second);
    }
    EXPECT_EQ(rows[3].mmsi, 100000055);
    EXPECT_EQ(rows[1].mmsi, 100000002);
}

// Ids out of order, zero and negative ones are found by their id too.
TEST_F(ShipDatabaseTest, UnorderedZeroAndNegativeIdsKeepTheirRows)
{
    ASSERT_TRUE(Store({1, {Ship(9, 1, "NINE"), Ship(0, 2, "ZERO"), Ship(-4, 3, "MINUS FOUR"), Ship(2, 4, "TWO")}}, 7));
    // The second batch comes in a different order and leaves out ship 2, whose row must survive
    // unchanged: storing a block updates the ships it names and does not delete the others.
    ASSERT_TRUE(Store({2, {Ship(-4, 33, "MINUS FOUR B"), Ship(0, 22, "ZERO B"), Ship(9, 11, "NINE B")}}, 7));
    const std::vector<StoredShip> rows = ReadShips(Path());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].id, -4);
    EXPECT_EQ(rows[0].name, "MINUS FOUR B");
    EXPECT_EQ(rows[0].mmsi, 33);
    EXPECT_EQ(rows[1].id, 0);
    EXPECT_EQ(rows[1].name, "ZERO B");
    EXPECT_EQ(rows[2].id, 2);
    EXPECT_EQ(rows[2].name, "TWO");
    EXPECT_EQ(rows[3].id, 9);
    EXPECT_EQ(rows[3].name, "NINE B");
}

TEST_F(ShipDatabaseTest, StoringABlockAgainUpdatesItsOneVersionRow)
{
    // The first member of the batch is its version and the last argument the block number, so
    // block 4 goes from version 5 to 6. The row counts then rule out a second row beside the
    // updated one.
    ASSERT_TRUE(Store({5, {Ship(1, 1, "A")}}, 4));
    ASSERT_TRUE(Store({6, {Ship(1, 1, "B")}}, 4));
    EXPECT_EQ(CountRows(Path(), "ver"), 1);
    EXPECT_EQ(CountRows(Path(), "ships"), 1);
    ShipDatabase db;
    ASSERT_TRUE(db.Open(Path(), false));
    BlockVersionMap versions;
    ASSERT_TRUE(db.ReadBlockVersions(versions));
    EXPECT_EQ(versions, (BlockVersionMap{{4, 6}}));
}

// Versions are read by block number, whatever order the rows were written in.
TEST_F(ShipDatabaseTest, BlockVersionsAreMappedByBlockNumber)
{
    // A batch without ships still records its version.
    ASSERT_TRUE(Store({70, {}}, 3));
    ASSERT_TRUE(Store({50, {}}, 0));
    ASSERT_TRUE(Store({-9, {}}, 1));
    // The largest 64-bit value must come back exactly, so the version may not pass through a
    // narrower integer or a double.
    ASSERT_TRUE(Store({INT64_MAX, {}}, 9));
    ShipDatabase db;
    ASSERT_TRUE(db.Open(Path(), false));
    BlockVersionMap versions;
    ASSERT_TRUE(db.ReadBlockVersions(versions));
    EXPECT_EQ(versions, (BlockVersionMap{{0, 50}, {1, -9}, {3, 70}, {9, INT64_MAX}}));
}

// A row that cannot be written rolls back the whole block: its version row and every ship before it.
TEST_F(ShipDatabaseTest, AFailedRowRollsTheWholeBlockBack)
{
    ASSERT_TRUE(Store({1, {Ship(1, 10, "OLD")}}, 2));
    {
        SqliteBase raw;
        ASSERT_TRUE(raw.Open(Path()));
        // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction
        // open with its earlier changes. Undoing the rest of the block is therefore up to
        // StoreShips.
        ASSERT_TRUE(raw.Exec("CREATE TRIGGER refuse BEFORE INSERT ON ships WHEN NEW.mmsi=666 "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    ShipDatabase db;
    ASSERT_TRUE(db.Open(Path(), false));
    // The refused ship comes last, so the update of ship 1 and the insert of ship 2 are already
    // made when the failure strikes; both must vanish, and block 2 must stay at version 1.
    EXPECT_FALSE(db.StoreShips({2, {Ship(1, 10, "NEW"), Ship(2, 20, "ALSO NEW"), Ship(3, 666, "REFUSED")}}, 2));
    // Block 5 has no earlier version, so here the rollback must leave no version row at all.
    EXPECT_FALSE(db.StoreShips({9, {Ship(4, 666, "REFUSED")}}, 5));
    BlockVersionMap versions;
    ASSERT_TRUE(db.ReadBlockVersions(versions));
    db.Close();
    EXPECT_EQ(versions, (BlockVersionMap{{2, 1}}));
    const std::vector<StoredShip> rows = ReadShips(Path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "OLD");
}

TEST_F(ShipDatabaseTest, ClosedDatabaseStoresNothing)
{
    ShipDatabase db;
    EXPECT_FALSE(db.StoreShips({1, {Ship(1, 1, "A")}}, 0));
    // Both strings start filled, so the checks show that even a lookup on a closed database clears
    // its outputs.
    std::string name = "x";
    std::string callSign = "y";
    EXPECT_FALSE(db.Lookup(1, name, callSign));
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(callSign.empty());
}

TEST_F(ShipDatabaseTest, LookupGivesTheFirstRowsNameAndCallSign)
{
    ASSERT_TRUE(Store({1,
                       {Ship(1, 413000001, "", "BXYZ"), Ship(2, 413000002, "NAMED", "B123"), Ship(3, 413000003, "", ""),
                        Ship(4, 3000000000u, "BIG MMSI", "BBIG")}},
                      0));
    ShipDatabase db;
    ASSERT_TRUE(db.Open(Path(), false));
    struct Case {
        uint32_t mmsi;
        bool found;
        std::string name;
        std::string callSign;
    };
    const Case cases[] = {
        {413000001, true, "", "BXYZ"},            // a call sign without a name is enough
        {413000002, true, "NAMED", "B123"},       //
        {413000003, false, "", ""},               // a row with neither
        {413000009, false, "", ""},               // no row
        {3000000000u, true, "BIG MMSI", "BBIG"},  // all 32 bits of the MMSI are kept
    };
    for (const Case& c : cases) {
        // Refilled for each case, so a lookup that finds nothing must clear both strings instead
        // of leaving the previous ship's text.
        std::string name = "stale";
        std::string callSign = "stale";
        EXPECT_EQ(db.Lookup(c.mmsi, name, callSign), c.found) << c.mmsi;
        EXPECT_EQ(name, c.name) << c.mmsi;
        EXPECT_EQ(callSign, c.callSign) << c.mmsi;
    }
}

TEST_F(ShipDatabaseTest, ThePathLiesInTheCacheFolderOfTheWorkingFolder)
{
    // The working folder is shared by the whole process, so it is put back at the end. The checks
    // between use EXPECT rather than ASSERT, because a failed ASSERT would return before the
    // restore.
    const std::string saved = WorkingFolder();
    SetWorkingFolder(dir.Path());
    // The folder is joined without a separator, so the working folder has to end in one.
    EXPECT_EQ(ShipDatabasePath(), dir.Path() + "cacheDb/cache.db");
    SetWorkingFolder("");
    EXPECT_EQ(ShipDatabasePath(), "");
    ShipDatabase db;
    EXPECT_FALSE(db.Open(ShipDatabasePath(), true));
    SetWorkingFolder(saved);
}

}  // namespace
}  // namespace Velkor
