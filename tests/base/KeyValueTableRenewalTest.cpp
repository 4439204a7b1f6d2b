// A store whose file is removed, moved elsewhere or replaced while the table has it open: SQLite writes nothing more
// into it, so the first write that finds it so (or SetTexts, or the close) makes the file anew at its path with every
// table and row the connection still reads, moving an entry put in its place aside, and makes the write there; what
// was done is told once. Where it cannot be made anew, the write fails, told once, and a later write makes it anew.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/SqliteBase.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::ReadWholeFile;
using TestSupport::TempDir;

// Every row of the query over the database file at the path, each row's columns joined by "|"; "<unreadable>" when
// the file cannot be opened or the query prepared.
std::vector<std::string> RowsIn(const std::string& path, const std::string& query)
{
    SqliteBase database;
    if (!database.OpenExisting(path)) {
        return {"<unreadable>"};
    }
    SqlStatement statement(database, query);
    if (!statement.IsValid()) {
        return {"<unreadable>"};
    }
    std::vector<std::string> rows;
    while (statement.Step() == kSqlRow) {
        std::string row;
        for (int column = 0; column < statement.ColumnCount(); ++column) {
            row += (column > 0 ? "|" : "") + std::string(statement.ColumnText(column));
        }
        rows.push_back(row);
    }
    return rows;
}

// The store's rows in key order, "key=value" (a blob's value in hex).
std::vector<std::string> StoredRows(const std::string& path)
{
    return RowsIn(path, "SELECT key || '=' || CASE typeof(val) WHEN 'blob' THEN hex(val) ELSE val END FROM config "
                        "ORDER BY key");
}

// A table whose renewals are recorded.
class RecordedRenewals {
public:
    explicit RecordedRenewals(KeyValueTable& table)
    {
        table.SetRenewalReport([this](const StoreRenewal& renewal) {
            std::lock_guard lock(mutex_);
            renewals_.push_back(renewal);
        });
    }
    std::vector<StoreRenewal> Take()
    {
        std::lock_guard lock(mutex_);
        std::vector<StoreRenewal> taken;
        taken.swap(renewals_);
        return taken;
    }

private:
    std::mutex mutex_;
    std::vector<StoreRenewal> renewals_;
};

// How the file goes from under the open table.
enum class TakenAway { Removed, MovedElsewhere, ReplacedByAnotherStore, ReplacedByAFolder };

// What first writes to the table once it is gone.
enum class FirstWrite { Set, SetBinary, Remove, RemoveByPrefix, SetTexts, Close };

TEST(KeyValueTableRenewalTest, AStoreTakenAwayWhileOpenIsMadeAnewWithEverythingItHeld)
{
    const struct {
        const char* name;
        TakenAway takenAway;
        FirstWrite write;
        std::vector<std::string> rows;  // the store's rows at the path afterwards
    } cases[] = {
        {"removed, then a setting", TakenAway::Removed, FirstWrite::Set,
         {"ChartScale=25000.000000", "Layout=01FF", "PosDev=2", "RouteName=north", "new=value"}},
        {"moved elsewhere, then bytes", TakenAway::MovedElsewhere, FirstWrite::SetBinary,
         {"ChartScale=25000.000000", "Layout=01FF", "PosDev=2", "RouteName=north", "bytes=0A0B"}},
        {"replaced by another store, then a key removed", TakenAway::ReplacedByAnotherStore, FirstWrite::Remove,
         {"ChartScale=25000.000000", "Layout=01FF", "RouteName=north"}},
        {"replaced by a folder, then keys removed by prefix", TakenAway::ReplacedByAFolder, FirstWrite::RemoveByPrefix,
         {"ChartScale=25000.000000", "Layout=01FF", "PosDev=2"}},
        {"removed, then texts at once", TakenAway::Removed, FirstWrite::SetTexts,
         {"ChartCenterX=4.500000", "ChartScale=60000.000000", "Layout=01FF", "PosDev=2", "RouteName=north"}},
        {"removed, then closed", TakenAway::Removed, FirstWrite::Close,
         {"ChartScale=25000.000000", "Layout=01FF", "PosDev=2", "RouteName=north"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string path = folder.Join(".velkor.cfg");
        KeyValueTable table;
        RecordedRenewals renewals(table);
        ASSERT_TRUE(table.OpenFile(path, "config"));
        ASSERT_TRUE(table.Set("ChartScale", "25000.000000"));
        ASSERT_TRUE(table.Set("PosDev", "2"));
        ASSERT_TRUE(table.Set("RouteName", "north"));
        const uint8_t layout[] = {0x01, 0xFF};
        ASSERT_TRUE(table.SetBinary("Layout", layout, sizeof layout));
        // A table of the caller's own in the same file goes with it.
        ASSERT_TRUE(table.GetStore()->Exec("CREATE TABLE notes(text)"));
        ASSERT_TRUE(table.GetStore()->Exec("INSERT INTO notes VALUES('kept')"));

        std::string replacement;
        switch (c.takenAway) {
        case TakenAway::Removed: ASSERT_EQ(std::remove(path.c_str()), 0); break;
        case TakenAway::MovedElsewhere: std::filesystem::rename(path, folder.Join("stick.cfg")); break;
        case TakenAway::ReplacedByAnotherStore: {
            KeyValueTable other;
            ASSERT_TRUE(other.OpenFile(folder.Join("other.cfg"), "config"));
            ASSERT_TRUE(other.Set("PosDev", "1"));
            other.Close();
            replacement = ReadWholeFile(folder.Join("other.cfg"));
            std::filesystem::rename(folder.Join("other.cfg"), path);
            break;
        }
        case TakenAway::ReplacedByAFolder:
            ASSERT_EQ(std::remove(path.c_str()), 0);
            folder.MakeDir(".velkor.cfg");
            folder.WriteFile(".velkor.cfg/inside", "folder");
            break;
        }
        // Reads still find what the table held.
        EXPECT_EQ(table.Get("RouteName"), "north");
        EXPECT_TRUE(renewals.Take().empty());

        const std::vector<KeyText> texts = {{"ChartCenterX", "4.500000"}, {"ChartScale", "60000.000000"}};
        const uint8_t bytes[] = {0x0A, 0x0B};
        switch (c.write) {
        case FirstWrite::Set: EXPECT_TRUE(table.Set("new", "value")); break;
        case FirstWrite::SetBinary: EXPECT_TRUE(table.SetBinary("bytes", bytes, sizeof bytes)); break;
        case FirstWrite::Remove: EXPECT_TRUE(table.Remove("PosDev")); break;
        case FirstWrite::RemoveByPrefix: EXPECT_TRUE(table.RemoveByPrefix("Route", 0)); break;
        case FirstWrite::SetTexts: EXPECT_EQ(table.SetTexts(texts, StoreLockWait{}), SqliteFault::None); break;
        case FirstWrite::Close: table.Close(); break;
        }

        // Told once: made anew at the path, and what was put there moved aside whole.
        const std::vector<StoreRenewal> told = renewals.Take();
        ASSERT_EQ(told.size(), 1u);
        const StoreRenewal& renewal = told.front();
        EXPECT_EQ(renewal.path, path);
        EXPECT_TRUE(renewal.madeAnew);
        EXPECT_EQ(renewal.fault, SqliteFault::None);
        const bool replaced =
            c.takenAway == TakenAway::ReplacedByAnotherStore || c.takenAway == TakenAway::ReplacedByAFolder;
        EXPECT_EQ(renewal.replaced, replaced);
        if (replaced) {
            const std::string prefix = path + ".replaced-";
            ASSERT_EQ(renewal.replacementMovedTo.compare(0, prefix.size(), prefix), 0) << renewal.replacementMovedTo;
            EXPECT_EQ(renewal.replacementMovedTo.size(), prefix.size() + 14);
            if (c.takenAway == TakenAway::ReplacedByAFolder) {
                EXPECT_EQ(ReadWholeFile(renewal.replacementMovedTo + "/inside"), "folder");
            } else {
                EXPECT_EQ(ReadWholeFile(renewal.replacementMovedTo), replacement);
            }
        } else {
            EXPECT_EQ(renewal.replacementMovedTo, "");
        }

        // The file at the path holds every row the table held, the write's change, and the caller's table.
        EXPECT_EQ(StoredRows(path), c.rows);
        EXPECT_EQ(RowsIn(path, "SELECT text FROM notes"), std::vector<std::string>{"kept"});
        if (c.write != FirstWrite::Close) {
            // The table goes on in it.
            ASSERT_TRUE(table.Set("later", "1"));
            EXPECT_EQ(RowsIn(path, "SELECT val FROM config WHERE key='later'"), std::vector<std::string>{"1"});
        }
        if (c.takenAway == TakenAway::MovedElsewhere) {
            // The file moved elsewhere holds what it held, nothing more.
            EXPECT_EQ(StoredRows(folder.Join("stick.cfg")),
                      (std::vector<std::string>{"ChartScale=25000.000000", "Layout=01FF", "PosDev=2",
                                                "RouteName=north"}));
        }
        EXPECT_TRUE(renewals.Take().empty());
        table.Close();
        EXPECT_TRUE(renewals.Take().empty());
    }
}

TEST(KeyValueTableRenewalTest, AStoreThatCannotBeMadeAnewFailsItsWritesToldOnceUntilItCanBe)
{
    TempDir folder;
    const std::string working = folder.MakeDir("working");
    const std::string path = working + "/.velkor.cfg";
    KeyValueTable table;
    RecordedRenewals renewals(table);
    ASSERT_TRUE(table.OpenFile(path, "config"));
    ASSERT_TRUE(table.Set("PosDev", "2"));
    // The whole folder goes: no new file can be made in it.
    ASSERT_GT(std::filesystem::remove_all(working), 0u);

    EXPECT_FALSE(table.Set("RouteName", "north"));
    EXPECT_FALSE(table.Remove("PosDev"));
    const std::vector<StoreRenewal> failed = renewals.Take();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.front().path, path);
    EXPECT_FALSE(failed.front().madeAnew);
    EXPECT_FALSE(failed.front().replaced);
    EXPECT_EQ(failed.front().fault, SqliteFault::CannotOpen);
    EXPECT_EQ(table.Get("PosDev"), "2");

    // The folder back, the next write makes the store anew with what it held.
    folder.MakeDir("working");
    EXPECT_TRUE(table.Set("RouteName", "north"));
    const std::vector<StoreRenewal> made = renewals.Take();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made.front().madeAnew);
    EXPECT_EQ(StoredRows(path), (std::vector<std::string>{"PosDev=2", "RouteName=north"}));
}

// An operation that took the old connection before the file was made anew may still read through it: it must never
// take the new file's journal (at the same path) for a journal of its own that a crash left, roll it back into the
// removed file and delete it while the new file commits.
TEST(KeyValueTableRenewalTest, TheOldConnectionNeverTakesTheNewFilesJournalForItsOwn)
{
    TempDir folder;
    const std::string path = folder.Join(".velkor.cfg");
    KeyValueTable table;
    ASSERT_TRUE(table.OpenFile(path, "config"));
    ASSERT_TRUE(table.Set("before", "1"));
    const std::shared_ptr<SqliteBase> old = table.GetStore();
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(table.Set("renewed", "1"));
    const std::shared_ptr<SqliteBase> renewed = table.GetStore();
    ASSERT_NE(renewed, old);

    // The new file in the middle of a transaction whose journal is written whole (as at a commit, or when the cache
    // spills): its first bytes mark it as one to roll back should the transaction not end.
    ASSERT_TRUE(renewed->Exec("PRAGMA synchronous=OFF"));
    ASSERT_TRUE(renewed->Begin());
    ASSERT_TRUE(table.Set("during", "1"));
    ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
    // The old connection reads: what it held, and the new file's journal stays.
    SqlStatement counted(*old, "SELECT count(*) FROM config");
    ASSERT_EQ(counted.Step(), kSqlRow);
    EXPECT_EQ(counted.ColumnInt64(0), 1);
    counted.Finalize();
    EXPECT_TRUE(std::filesystem::exists(path + "-journal"));
    EXPECT_TRUE(renewed->Commit());
    EXPECT_EQ(RowsIn(path, "SELECT key FROM config ORDER BY key"),
              (std::vector<std::string>{"before", "during", "renewed"}));
}

TEST(KeyValueTableRenewalTest, ThreadsWritingWhileTheFileIsRemovedLoseNothing)
{
    TempDir folder;
    const std::string path = folder.Join(".velkor.cfg");
    KeyValueTable table;
    RecordedRenewals renewals(table);
    ASSERT_TRUE(table.OpenFile(path, "config"));
    ASSERT_TRUE(table.Set("before", "1"));
    ASSERT_EQ(std::remove(path.c_str()), 0);

    // Four threads write their keys at once into the removed store: one of them makes it anew, and every write goes
    // into the new file.
    constexpr int kWriters = 4;
    constexpr int kKeysEach = 25;
    std::vector<std::thread> writers;
    std::vector<int> failures(kWriters, 0);
    for (int t = 0; t < kWriters; ++t) {
        writers.emplace_back([&table, &failures, t] {
            for (int k = 0; k < kKeysEach; ++k) {
                const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                failures[static_cast<size_t>(t)] += table.Set(key, key) ? 0 : 1;
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
    const std::vector<StoreRenewal> told = renewals.Take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told.front().madeAnew);
    EXPECT_EQ(RowsIn(path, "SELECT count(*) FROM config"),
              std::vector<std::string>{std::to_string(kWriters * kKeysEach + 1)});
    EXPECT_EQ(RowsIn(path, "SELECT val FROM config WHERE key='before'"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace Velkor
