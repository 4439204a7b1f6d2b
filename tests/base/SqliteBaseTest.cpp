/*
 * Runs the SQLite connection wrapper and its statement class against real files in temporary
 * folders, from opening and transactions to closing and column reads. Tests on the fixture start
 * with an open database, while the others make their own wrapper, so they can begin closed or fail
 * to open. Many results are confirmed by a separate look, such as a second query or the mode of a
 * file on disk, rather than by the return value alone.
 */
#include "base/SqliteBase.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace std::string_view_literals;

// Names of the tables in the file, in name order, joined by ",".
std::string TableNames(const SqliteBase& database)
{
    // Each name is followed by a comma, the last one too: no tables give an empty string, and t1
    // with t3 gives "t1,t3,".
    SqlStatement statement(database, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    std::string names;
    while (statement.Step() == kSqlRow) {
        // The text is copied before the next Step, after which SQLite may reuse the memory of a
        // column.
        names += std::string(statement.ColumnText(0)) + ",";
    }
    return names;
}

class SqliteBaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(database.Open(folder.Join("test.db"))); }

    TestSupport::TempDir folder;
    SqliteBase database;
};

TEST(QuoteIdentifierTest, DoublesBackQuotes)
{
    EXPECT_EQ(QuoteIdentifier("config"), "`config`");
    EXPECT_EQ(QuoteIdentifier("a`b"), "`a``b`");
    // One back quote becomes four: the opening quote, the doubled character and the closing quote.
    // Undoubled, it would end the identifier early.
    EXPECT_EQ(QuoteIdentifier("`"), "````");
    EXPECT_EQ(QuoteIdentifier(""), "``");
}

TEST_F(SqliteBaseTest, ExecRunsTheFirstStatementOnly)
{
    struct Case {
        // A view keeps its length, so the text after an embedded NUL still reaches Exec; a plain C
        // string would drop it here.
        std::string_view text;
        bool result;
        const char* tablesAfter;
    };
    // The cases share one database and run in order. The table made by the fourth serves the two
    // inserts, and the second insert fails because the first has already stored 1. Text without a
    // statement counts as a failure, not as nothing to do.
    const Case cases[] = {
        {"", false, ""},
        {"   ", false, ""},
        {"-- only a comment", false, ""},
        {"CREATE TABLE t1(a INTEGER UNIQUE); CREATE TABLE t2(b)", true, "t1,"},
        {"SELECT 1", true, "t1,"},  // a row is stepped over
        {"INSERT INTO t1 VALUES (1)", true, "t1,"},
        {"INSERT INTO t1 VALUES (1)", false, "t1,"},  // violates the unique constraint
        {"SELEKT nonsense", false, "t1,"},
        {"CREATE TABLE t3(c)\0CREATE TABLE t4(d)"sv, true, "t1,t3,"},  // the text ends at its NUL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(database.Exec(std::string(c.text)), c.result);
        EXPECT_EQ(TableNames(database), c.tablesAfter);
    }
}

TEST_F(SqliteBaseTest, TransactionsAndCachePragma)
{
    EXPECT_TRUE(database.SetCacheSize());
    SqlStatement size(database, "PRAGMA cache_size");
    ASSERT_EQ(size.Step(), kSqlRow);
    // A positive cache_size counts pages, not kilobytes.
    EXPECT_EQ(size.ColumnInt64(0), 6000);
    // Ended before the transactions, so that no half-read statement stays on the connection.
    size.Finalize();

    ASSERT_TRUE(database.Exec("CREATE TABLE t(a)"));
    EXPECT_TRUE(database.Begin());
    EXPECT_TRUE(database.Exec("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(database.Rollback());
    EXPECT_TRUE(database.Begin());
    EXPECT_TRUE(database.Exec("INSERT INTO t VALUES (2)"));
    EXPECT_TRUE(database.Commit());
    EXPECT_FALSE(database.Commit());  // no transaction is open

    // Joins the column into one text, so a value that survived the rollback would show beside the
    // 2.
    SqlStatement rows(database, "SELECT group_concat(a) FROM t");
    ASSERT_EQ(rows.Step(), kSqlRow);
    EXPECT_EQ(rows.ColumnText(0), "2");
}

TEST_F(SqliteBaseTest, TableExistsComparesNamesWithoutCaseAndTakesAnyText)
{
    ASSERT_TRUE(database.Exec("CREATE TABLE `config`(a)"));
    ASSERT_TRUE(database.Exec("CREATE TABLE `it's`(a)"));
    ASSERT_TRUE(database.Exec("CREATE TABLE `back``quote`(a)"));
    ASSERT_TRUE(database.Exec("CREATE INDEX `idx` ON `config`(a)"));
    struct Case {
        const char* type;
        const char* name;
        bool exists;
    };
    // Types must match as well: idx is found as an index but not as a table. The name with OR in
    // it would match rows if it were pasted into the SQL, so false shows that it is compared as a
    // whole value.
    const Case cases[] = {
        {"table", "config", true},   {"table", "CONFIG", true},     {"table", "it's", true},
        {"table", "IT'S", true},     {"table", "back`quote", true}, {"table", "x' OR '1'='1", false},
        {"table", "idx", false},     {"index", "IDX", true},        {"table", "", false},
        {"table", "missing", false}, {"ta'ble", "config", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.name);
        EXPECT_EQ(database.TableExists(c.type, c.name), c.exists);
    }
}

TEST(SqliteBaseOpenTest, OpenInMissingFolderFailsAndLeavesTheWrapperClosed)
{
    TestSupport::TempDir folder;
    SqliteBase database;
    EXPECT_FALSE(database.Open(folder.Join("no/such/folder/test.db")));
    EXPECT_FALSE(database.IsOpen());
    EXPECT_EQ(database.Path(), "");
    EXPECT_EQ(database.LastOpenError(), StoreOpenError::CannotOpen);
    // The explicit length keeps the NUL inside the string. A C path would stop at "a", so the name
    // is refused instead of opening a different file.
    EXPECT_FALSE(database.Open(std::string("a\0b", 3)));
    EXPECT_EQ(database.LastOpenError(), StoreOpenError::BadArgument);
    ASSERT_TRUE(database.Open(folder.Join("test.db")));
    // A successful open clears the error left by the failed one.
    EXPECT_EQ(database.LastOpenError(), StoreOpenError::None);
}

// A new database is made with the access of its folder before SQLite opens it, and SQLite gives its journal the same
// mode: in a folder others may only read (a home left 0755), neither can be opened by another account.
TEST(SqliteBaseOpenTest, ANewDatabaseAndItsJournalHaveTheAccessOfTheirFolder)
{
    TestSupport::TempDir dir;
    // Set explicitly, so the result does not depend on the mode the temporary folder was made
    // with.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // With this mask a file created with the usual 0666 would become 0644, so 0600 below cannot
    // come from the mask alone. The mask belongs to the whole process and is put back after the
    // open.
    const mode_t umask = ::umask(022);
    SqliteBase base;
    ASSERT_TRUE(base.Open(dir.Join("new.db")));
    ::umask(umask);
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        // The mask drops the file type bits. A file that cannot be examined yields 07777, which
        // matches no expected mode, so a missing journal fails the check.
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    EXPECT_EQ(modeOf(dir.Join("new.db")), 0600u);
    ASSERT_TRUE(base.Exec("CREATE TABLE t(a)"));
    ASSERT_TRUE(base.Begin());
    ASSERT_TRUE(base.Exec("INSERT INTO t VALUES (1)"));
    // The rollback journal, made by SQLite while the transaction writes.
    EXPECT_EQ(modeOf(dir.Join("new.db-journal")), 0600u);
    // Commits only after the journal was examined, since SQLite's default journal mode deletes
    // that file at the end of the transaction.
    ASSERT_TRUE(base.Commit());
}

TEST(SqliteBaseOpenTest, SecondOpenClosesTheFirstConnection)
{
    TestSupport::TempDir folder;
    SqliteBase database;
    ASSERT_TRUE(database.Open(folder.Join("one.db")));
    ASSERT_TRUE(database.Exec("CREATE TABLE first(a)"));
    ASSERT_TRUE(database.Open(folder.Join("two.db")));
    EXPECT_EQ(database.Path(), folder.Join("two.db"));
    // The table was made in one.db, so not finding it shows that queries now go to two.db.
    EXPECT_FALSE(database.TableExists("table", "first"));
    // Reopening on its own path keeps the path.
    ASSERT_TRUE(database.Open(database.Path()));
    EXPECT_EQ(database.Path(), folder.Join("two.db"));
}

TEST(SqliteBaseOpenTest, NamesAreFileNamesNotUris)
{
    TestSupport::TempDir folder;
    SqliteBase database;
    std::string previous = std::filesystem::current_path().string();
    // The name must begin with "file:" to look like a URI, so it cannot carry a folder in front.
    // The working directory is moved instead, and restored later because the whole process shares
    // it.
    std::filesystem::current_path(folder.Path());
    EXPECT_TRUE(database.Open("file:settings.db?mode=ro"));
    EXPECT_TRUE(database.Exec("CREATE TABLE t(a)"));  // not opened read-only
    database.Close();
    std::filesystem::current_path(previous);
    // The file bears the whole text as its name. Read as a URI, it would have meant settings.db in
    // read-only mode.
    EXPECT_TRUE(std::filesystem::exists(folder.Join("file:settings.db?mode=ro")));
}

TEST(SqliteBaseOpenTest, EveryOperationOnAClosedWrapperFails)
{
    SqliteBase database;
    EXPECT_FALSE(database.IsOpen());
    EXPECT_FALSE(database.Exec("SELECT 1"));
    EXPECT_FALSE(database.SetCacheSize());
    EXPECT_FALSE(database.Begin());
    EXPECT_FALSE(database.Commit());
    EXPECT_FALSE(database.Rollback());
    EXPECT_FALSE(database.TableExists("table", "sqlite_master"));
    EXPECT_FALSE(database.IsIntact());
    // The one query here that answers true: with no connection there is nothing to write to.
    EXPECT_TRUE(database.IsReadOnly());
    SqlStatement statement(database, "SELECT 1");
    EXPECT_FALSE(statement.IsValid());
    // Fixes only that no row comes back, not which code is returned.
    EXPECT_NE(statement.Step(), kSqlRow);
    EXPECT_FALSE(statement.BindText(1, "x"));
}

TEST(SqliteBaseOpenTest, CloseWithAnOpenStatementDefersTheRealClose)
{
    TestSupport::TempDir folder;
    SqliteBase database;
    ASSERT_TRUE(database.Open(folder.Join("test.db")));
    SqlStatement statement(database, "SELECT 1");
    ASSERT_EQ(statement.Step(), kSqlRow);
    // The wrapper lets go at once, while SQLite keeps the connection's resources until its last
    // statement is finalized.
    database.Close();
    EXPECT_FALSE(database.IsOpen());
    EXPECT_EQ(statement.ColumnInt64(0), 1);  // the statement still works until finalized
    EXPECT_TRUE(statement.Finalize());
}

// Single statements from several threads on one connection rely on SQLite's serialized mode: the library must be
// built thread-safe and every connection must carry its own mutex.
TEST_F(SqliteBaseTest, ConnectionsAreSerialized)
{
    // 1 means serialized; 2 would allow threads but not on a shared connection, and 0 none at all.
    // The second check is needed because a single connection can be opened without a mutex even in
    // a serialized build.
    EXPECT_EQ(sqlite3_threadsafe(), 1);
    EXPECT_NE(sqlite3_db_mutex(database.Handle()), nullptr);
}

TEST_F(SqliteBaseTest, StatementReadsColumnsAndOutOfRangeColumnsAsEmpty)
{
    // Six columns, numbered 0 to 5, so the reads of 6 and -1 below fall just outside either end.
    SqlStatement statement(database, "SELECT 42, 2.5, 'text', x'0aff', NULL, x''");
    ASSERT_EQ(statement.Step(), kSqlRow);
    EXPECT_EQ(statement.ColumnCount(), 6);
    EXPECT_EQ(statement.ColumnInt64(0), 42);
    EXPECT_DOUBLE_EQ(statement.ColumnDouble(1), 2.5);
    EXPECT_EQ(statement.ColumnText(2), "text");
    size_t size = 0;
    const uint8_t* blob = statement.ColumnBlob(3, size);
    ASSERT_EQ(size, 2u);
    EXPECT_EQ(blob[0], 0x0A);
    EXPECT_EQ(blob[1], 0xFF);
    EXPECT_TRUE(statement.ColumnIsNull(4));
    // The size still holds 2 from the earlier blob, so the 0 that follows shows it is written even
    // when there are no bytes.
    EXPECT_EQ(statement.ColumnBlob(5, size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(statement.ColumnInt64(6), 0);
    EXPECT_EQ(statement.ColumnText(-1), "");
    // Reads outside the range do not disturb the statement: it still ends normally after its
    // single row.
    EXPECT_EQ(statement.Step(), kSqlDone);
}

}  // namespace
}  // namespace Velkor
