// What SQLite's failures say of a database file: damage (corrupt, not a database, cut short, a failed check of its
// pages) told from a lock, a permission, the system failing or no memory, by result code and by checking files.
#include "base/SqliteFault.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/FileSystem.h"
#include "base/SqliteBase.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

// A sound database of several pages, and its bytes.
std::string MakeSoundDatabase(const std::string& path)
{
    {
        SqliteBase database;
        EXPECT_TRUE(database.Open(path));
        EXPECT_TRUE(database.Exec("CREATE TABLE rows(value)"));
        EXPECT_TRUE(database.Begin());
        for (int k = 0; k < 2000; ++k) {
            EXPECT_TRUE(database.Exec("INSERT INTO rows VALUES(randomblob(40))"));
        }
        EXPECT_TRUE(database.Commit());
    }
    return TestSupport::ReadWholeFile(path);
}

TEST(SqliteFaultTest, ResultCodes)
{
    const struct {
        int result;
        int systemError;
        SqliteFault fault;
    } cases[] = {
        {SQLITE_OK, 0, SqliteFault::None},
        {SQLITE_ROW, 0, SqliteFault::None},
        {SQLITE_DONE, 0, SqliteFault::None},
        {SQLITE_CORRUPT, 0, SqliteFault::Damaged},
        {SQLITE_CORRUPT_INDEX, 0, SqliteFault::Damaged},  // extended codes count by their primary code
        {SQLITE_NOTADB, 0, SqliteFault::NotADatabase},
        {SQLITE_BUSY, 0, SqliteFault::Busy},
        {SQLITE_BUSY_SNAPSHOT, 0, SqliteFault::Busy},
        {SQLITE_LOCKED, 0, SqliteFault::Busy},
        {SQLITE_PERM, 0, SqliteFault::NoPermission},
        {SQLITE_READONLY, 0, SqliteFault::NoPermission},
        {SQLITE_READONLY_DBMOVED, 0, SqliteFault::Moved},  // removed or replaced under the connection: no permission
                                                          // of anybody's changed
        {SQLITE_READONLY_DIRECTORY, 0, SqliteFault::NoPermission},
        {SQLITE_CANTOPEN, EACCES, SqliteFault::NoPermission},
        {SQLITE_CANTOPEN, ENOENT, SqliteFault::CannotOpen},
        {SQLITE_CANTOPEN, EIO, SqliteFault::IoError},
        {SQLITE_CANTOPEN, ENOSPC, SqliteFault::DiskFull},  // a journal that cannot be made on a full disk
        {SQLITE_CANTOPEN, EDQUOT, SqliteFault::DiskFull},
        {SQLITE_IOERR, 0, SqliteFault::IoError},
        {SQLITE_IOERR_SHORT_READ, 0, SqliteFault::IoError},
        {SQLITE_IOERR_FSYNC, ENOSPC, SqliteFault::DiskFull},  // a sync that finds no room for delayed writes
        {SQLITE_IOERR_WRITE, EDQUOT, SqliteFault::DiskFull},  // SQLite calls only ENOSPC on a write SQLITE_FULL
        {SQLITE_FULL, 0, SqliteFault::DiskFull},
        {SQLITE_NOMEM, 0, SqliteFault::NoMemory},
        {SQLITE_ERROR, 0, SqliteFault::Refused},
        {SQLITE_MISUSE, 0, SqliteFault::CannotOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(SqliteFaultOfResult(c.result, c.systemError), c.fault);
    }
    EXPECT_TRUE(IsSqliteDamage(SqliteFault::Damaged));
    EXPECT_TRUE(IsSqliteDamage(SqliteFault::NotADatabase));
    for (SqliteFault fault :
         {SqliteFault::None, SqliteFault::Busy, SqliteFault::NoPermission, SqliteFault::IoError, SqliteFault::DiskFull,
          SqliteFault::NoMemory, SqliteFault::CannotOpen, SqliteFault::ReadOnly, SqliteFault::Refused,
          SqliteFault::Moved}) {
        EXPECT_FALSE(IsSqliteDamage(fault));
    }
    EXPECT_EQ(SqliteFaultText(SqliteFault::Busy), "is locked by another program");
    EXPECT_EQ(SqliteFaultText(SqliteFault::Moved), "was removed or replaced while the program ran");
}

// A database file removed, or replaced by another, under an open connection: the connection still reads what it
// opened, but every write fails, and its last fault tells why (not a want of permission).
TEST(SqliteFaultTest, AFileRemovedOrReplacedUnderItsConnection)
{
    TestSupport::TempDir folder;
    const struct {
        const char* name;
        void (*takeAway)(const std::string& path, const std::string& other);
    } cases[] = {
        {"removed", [](const std::string& path, const std::string&) { ASSERT_EQ(std::remove(path.c_str()), 0); }},
        {"replaced", [](const std::string& path, const std::string& other) {
             ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Join(std::string(c.name) + ".db");
        const std::string other = folder.WriteFile(std::string(c.name) + ".other", "");
        SqliteBase database;
        ASSERT_TRUE(database.Open(path));
        ASSERT_TRUE(database.Exec("CREATE TABLE rows(value)"));
        ASSERT_TRUE(database.Exec("INSERT INTO rows VALUES(1)"));
        EXPECT_FALSE(SqliteFileHasMoved(database.Handle()));
        EXPECT_EQ(LastSqliteFault(database.Handle()), SqliteFault::None);

        c.takeAway(path, other);
        EXPECT_TRUE(SqliteFileHasMoved(database.Handle()));
        EXPECT_TRUE(database.Exec("SELECT value FROM rows"));
        EXPECT_FALSE(database.Exec("INSERT INTO rows VALUES(2)"));
        EXPECT_EQ(LastSqliteFault(database.Handle()), SqliteFault::Moved);
    }
    EXPECT_EQ(LastSqliteFault(nullptr), SqliteFault::CannotOpen);
    EXPECT_FALSE(SqliteFileHasMoved(nullptr));
}

TEST(SqliteFaultTest, FilesChecked)
{
    TestSupport::TempDir folder;
    const std::string soundPath = folder.Join("sound.db");
    const std::string sound = MakeSoundDatabase(soundPath);
    // A page in the middle overwritten with bytes that are no page: length and schema stay sound.
    std::string overwritten = sound;
    const size_t middle = (sound.size() / 4096 / 2) * 4096;
    overwritten.replace(middle, 4096, std::string(4096, '\x5A'));
    const struct {
        const char* name;
        std::string bytes;
        bool wholeCheck;
        SqliteFault fault;
    } cases[] = {
        {"sound", sound, true, SqliteFault::None},
        {"empty", "", true, SqliteFault::None},  // SQLite's empty database
        {"text", "plain text, no database", false, SqliteFault::NotADatabase},
        {"cut short", sound.substr(0, sound.size() / 2), false, SqliteFault::Damaged},
        {"cut inside its first page", sound.substr(0, 60), false, SqliteFault::Damaged},
        {"a page overwritten, schema and length checked", overwritten, false, SqliteFault::None},
        {"a page overwritten, every page checked", overwritten, true, SqliteFault::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.WriteFile("case.db", c.bytes);
        EXPECT_EQ(CheckSqliteFile(path, true, c.wholeCheck), c.fault);
        EXPECT_EQ(TestSupport::ReadWholeFile(path), c.bytes);
    }
    // A header naming a file format newer than SQLite writes: sound for a reader, not for a writer, and not damage.
    std::string newer = sound;
    newer[18] = 3;
    const std::string newerPath = folder.WriteFile("newer.db", newer);
    EXPECT_EQ(CheckSqliteFile(newerPath, false, true), SqliteFault::None);
    EXPECT_EQ(CheckSqliteFile(newerPath, true, true), SqliteFault::ReadOnly);
    EXPECT_FALSE(IsSqliteDamage(SqliteFault::ReadOnly));
    EXPECT_EQ(TestSupport::ReadWholeFile(newerPath), newer);
    // Nothing at the path: not made.
    EXPECT_EQ(CheckSqliteFile(folder.Join("absent.db"), false, false), SqliteFault::CannotOpen);
    EXPECT_FALSE(FileExists(folder.Join("absent.db")));
    EXPECT_EQ(CheckSqliteFile("", false, false), SqliteFault::CannotOpen);
}

TEST(SqliteFaultTest, ALockedFileIsBusyNotDamaged)
{
    TestSupport::TempDir folder;
    const std::string path = folder.Join("locked.db");
    MakeSoundDatabase(path);
    SqliteBase holder;
    ASSERT_TRUE(holder.Open(path));
    ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
    EXPECT_EQ(CheckSqliteFile(path, false, false), SqliteFault::Busy);
    EXPECT_EQ(CheckSqliteFile(path, true, true), SqliteFault::Busy);
    ASSERT_TRUE(holder.Exec("COMMIT"));
    EXPECT_EQ(CheckSqliteFile(path, true, true), SqliteFault::None);
}

TEST(SqliteFaultTest, AFileWithoutPermissionIsNotDamaged)
{
    TestSupport::TempDir folder;
    const std::string path = folder.Join("closed.db");
    MakeSoundDatabase(path);
    TestSupport::FilePermissionsEnforced permissions(folder.Path());
    if (!permissions.Enforced()) {
        GTEST_SKIP() << "this process reads files of mode 000 whatever their permissions (it runs as root and cannot "
                        "give up CAP_DAC_OVERRIDE)";
    }
    ASSERT_EQ(chmod(path.c_str(), 0000), 0);
    EXPECT_EQ(CheckSqliteFile(path, false, false), SqliteFault::NoPermission);
    // Readable but not writable: sound for a reader, not for a writer.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(CheckSqliteFile(path, false, true), SqliteFault::None);
    EXPECT_EQ(CheckSqliteFile(path, true, false), SqliteFault::NoPermission);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
}

}  // namespace
}  // namespace Velkor
