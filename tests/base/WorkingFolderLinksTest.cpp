// Symbolic links inside the working folder: a colleague who may write the pilot's folder puts a link at an entry's
// name, or at a folder inside it, to a file or folder of the pilot's that the colleague cannot reach himself. Nothing
// the program opens, makes, writes or deletes goes through it (SQLite's connections, the makers, the deletions), and
// what it leads to stays exactly as it was; the link at the working folder's own place (to a folder on a data disk)
// stays allowed, and through it everything opens and records.
#include "base/WorkingFolderLinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/SqliteBase.h"
#include "base/SqliteFault.h"
#include "base/Text.h"
#include "tests/support/LinkedEntries.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

// An SQLite database with one table and one row, made with SQLite itself.
void MakeLinkTestDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE pilots(x);INSERT INTO pilots VALUES(1)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(db);
}

// A working folder beside a private folder of the pilot's (0700) holding an SQLite database, a plain file and a
// database in a folder of its own.
struct LinkTestPlace {
    TempDir temp;
    std::string working = temp.MakeDir("Velkor.Pilot");
    std::string hidden = temp.MakeDir("private");

    LinkTestPlace()
    {
        EXPECT_EQ(::chmod(hidden.c_str(), 0700), 0);
        MakeLinkTestDatabase(hidden + "/pilot.db");
        temp.WriteFile("private/notes", "the pilot's own notes");
        temp.MakeDir("private/hisdb");
        MakeLinkTestDatabase(hidden + "/hisdb/20250101.hdb");
    }
};

TEST(WorkingFolderLinksTest, NothingIsOpenedMadeOrWrittenThroughALinkInsideTheWorkingFolder)
{
    struct Case {
        const char* what;
        // Makes the link; the path the program uses, relative to the working folder.
        std::function<void(const LinkTestPlace& place)> link;
        const char* path;
        // The entry that is the link, relative to the working folder.
        const char* linkedEntry;
    };
    const auto symlinkTo = [](const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
    };
    const Case cases[] = {
        {"a link at the name to an SQLite database of the pilot's",
         [&](const LinkTestPlace& p) { symlinkTo(p.hidden + "/pilot.db", p.working + "/.velkor.cfg"); }, ".velkor.cfg",
         ".velkor.cfg"},
        {"a link at the name to a file of the pilot's that is no database",
         [&](const LinkTestPlace& p) { symlinkTo(p.hidden + "/notes", p.working + "/.velkor.cfg"); }, ".velkor.cfg",
         ".velkor.cfg"},
        {"a link at the name to a name where nothing stands yet",
         [&](const LinkTestPlace& p) { symlinkTo(p.hidden + "/new.db", p.working + "/.velkor.cfg"); }, ".velkor.cfg",
         ".velkor.cfg"},
        {"a relative link at the name",
         [&](const LinkTestPlace& p) { symlinkTo("../private/pilot.db", p.working + "/a.db"); }, "a.db", "a.db"},
        {"a link at a folder to a folder of the pilot's, to a database there",
         [&](const LinkTestPlace& p) { symlinkTo(p.hidden + "/hisdb", p.working + "/hisdb"); }, "hisdb/20250101.hdb",
         "hisdb"},
        {"a link at a folder to a folder of the pilot's, to a name where nothing stands",
         [&](const LinkTestPlace& p) { symlinkTo(p.hidden + "/hisdb", p.working + "/hisdb"); }, "hisdb/20250102.hdb",
         "hisdb"},
        {"a link at a folder two levels down",
         [&](const LinkTestPlace& p) {
             ASSERT_EQ(::mkdir((p.working + "/cacheDb").c_str(), 0700), 0);
             symlinkTo(p.hidden, p.working + "/cacheDb/inner");
         },
         "cacheDb/inner/pilot.db", "cacheDb/inner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkTestPlace place;
        c.link(place);
        const TestSupport::ScopedWorkingFolderOnDisk scope(place.working);
        const std::string before = ::testing::PrintToString(TestSupport::ContentsBelow(place.hidden));
        const std::string path = place.working + "/" + c.path;
        const std::string link = place.working + "/" + c.linkedEntry;

        EXPECT_EQ(LinkOnTheWay(path), link);
        EXPECT_EQ(InLinkedFolder(path), link != path);
        SqliteBase database;
        EXPECT_FALSE(database.Open(path));
        EXPECT_FALSE(database.OpenExisting(path));
        KeyValueTable table;
        EXPECT_FALSE(table.OpenFile(path, "config"));
        EXPECT_EQ(table.LastOpenError(), StoreOpenError::Link);
        EXPECT_NE(CheckSqliteFile(path, true, false), SqliteFault::None);
        errno = 0;
        const int made = MakeNewFile(path, O_WRONLY);
        EXPECT_EQ(made, -1);
        if (made >= 0) {
            ::close(made);
        }
        if (link != path) {
            EXPECT_EQ(errno, ELOOP);
            EXPECT_EQ(OpenFileRefusingLinks(path, O_RDONLY), -1);
            EXPECT_FALSE(MakeNewFolder(place.working + "/" + c.linkedEntry + "/made"));
        }
        EXPECT_EQ(::testing::PrintToString(TestSupport::ContentsBelow(place.hidden)), before);
        // The link itself is still there, untouched.
        struct stat info {};
        ASSERT_EQ(::lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
}

// SQLite makes "<database>-journal" beside a database for each write; a link put at that name is never written
// through (SQLite opens its journals without following a link): the write fails, the database keeps its rows, and
// what the link leads to is neither made nor changed.
TEST(WorkingFolderLinksTest, ALinkAtAJournalsNameIsNeverWrittenThrough)
{
    for (const bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "a link to a file of the pilot's" : "a link to a name where nothing stands");
        LinkTestPlace place;
        const TestSupport::ScopedWorkingFolderOnDisk scope(place.working);
        const std::string path = place.working + "/a.db";
        {
            SqliteBase database;
            ASSERT_TRUE(database.Open(path));
            ASSERT_TRUE(database.Exec("CREATE TABLE t(x)"));
        }
        ASSERT_EQ(
            ::symlink((place.hidden + (targetExists ? "/notes" : "/journal")).c_str(), (path + "-journal").c_str()), 0);
        const std::string before = ::testing::PrintToString(TestSupport::ContentsBelow(place.hidden));
        const std::string bytes = TestSupport::ReadWholeFile(path);
        SqliteBase database;
        ASSERT_TRUE(database.Open(path));
        EXPECT_FALSE(database.Exec("INSERT INTO t VALUES(1)"));
        database.Close();
        EXPECT_EQ(::testing::PrintToString(TestSupport::ContentsBelow(place.hidden)), before);
        EXPECT_EQ(TestSupport::ReadWholeFile(path), bytes);
        // Where the link is a store's journal's, the store is refused as a link.
        KeyValueTable store;
        EXPECT_FALSE(store.OpenFile(path, "config"));
        EXPECT_EQ(store.LastOpenError(), StoreOpenError::Link);
        EXPECT_EQ(::testing::PrintToString(TestSupport::ContentsBelow(place.hidden)), before);
    }
}

// What is deleted or cleaned up below the working folder is never deleted through a folder that is a link; a link at
// a path's own name is removed itself.
TEST(WorkingFolderLinksTest, NothingIsDeletedThroughALinkedFolder)
{
    LinkTestPlace place;
    place.temp.WriteFile("private/hisdb/20250101.hdb.new-AAAAAAAAAAAA", "");
    ASSERT_EQ(::symlink((place.hidden + "/hisdb").c_str(), (place.working + "/hisdb").c_str()), 0);
    ASSERT_EQ(::symlink((place.hidden + "/notes").c_str(), (place.working + "/notes").c_str()), 0);
    const TestSupport::ScopedWorkingFolderOnDisk scope(place.working);
    const std::string before = ::testing::PrintToString(TestSupport::ContentsBelow(place.hidden));

    DeletePath(Utf8ToWide(place.working + "/hisdb/20250101.hdb"));
    DeleteDirectoryContents(Utf8ToWide(place.working + "/hisdb"));
    RemoveDeadBuildingFiles(place.working + "/hisdb/20250101.hdb", ".new", {"-journal"});
    DeletePath(Utf8ToWide(place.working + "/notes"));

    EXPECT_EQ(::testing::PrintToString(TestSupport::ContentsBelow(place.hidden)), before);
    struct stat info {};
    EXPECT_NE(::lstat((place.working + "/notes").c_str(), &info), 0) << "the link itself goes";
    EXPECT_EQ(::lstat((place.working + "/hisdb").c_str(), &info), 0);
}

// The one link the program follows: the working folder's own place, a link to a folder on a data disk. Through it every
// database opens and records, and the makers make what they make, all of it in the folder the link leads to.
TEST(WorkingFolderLinksTest, ThroughTheLinkAtTheWorkingFoldersOwnPlaceEverythingOpensAndRecords)
{
    TempDir temp;
    const std::string disk = temp.MakeDir("disk/helmward");
    const std::string place = temp.Join("Velkor.Pilot");
    ASSERT_EQ(::symlink(disk.c_str(), place.c_str()), 0);
    const TestSupport::ScopedWorkingFolderOnDisk scope(place);
    EXPECT_EQ(WorkingFolderNamed(), place + "/");
    char* resolved = ::realpath(disk.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(WorkingFolderResolved(), std::string(resolved) + "/");
    std::free(resolved);

    EXPECT_EQ(LinkOnTheWay(place + "/.velkor.cfg"), "");
    KeyValueTable store;
    ASSERT_TRUE(store.OpenFile(place + "/.velkor.cfg", "config"));
    EXPECT_TRUE(store.Set("ChartScale", "50000"));
    EXPECT_EQ(store.Get("ChartScale"), "50000");
    store.Close();
    ASSERT_TRUE(MakeNewFolder(place + "/hisdb"));
    SqliteBase day;
    ASSERT_TRUE(day.Open(place + "/hisdb/20250101.hdb"));
    EXPECT_TRUE(day.Exec("CREATE TABLE own(t, d)"));
    EXPECT_TRUE(day.Exec("INSERT INTO own VALUES(1, 2)"));
    day.Close();
    EXPECT_EQ(CheckSqliteFile(place + "/hisdb/20250101.hdb", true, true), SqliteFault::None);
    const int made = MakeNewFile(place + "/hisdb/20250101.hdb.txt", O_WRONLY);
    EXPECT_GE(made, 0);
    if (made >= 0) {
        ::close(made);
    }
    for (const char* file : {"/.velkor.cfg", "/hisdb/20250101.hdb", "/hisdb/20250101.hdb.txt"}) {
        struct stat info {};
        EXPECT_EQ(::lstat((disk + file).c_str(), &info), 0) << file;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << file;
    }
}

// Outside the working folder (or while none is set) only a link at a path's own name is refused: a link at a folder
// on its way (a temporary folder reached through a link) is followed, as the system follows it.
TEST(WorkingFolderLinksTest, OutsideTheWorkingFolderOnlyALinkAtTheNameIsRefused)
{
    TempDir temp;
    const std::string real = temp.MakeDir("real");
    ASSERT_EQ(::symlink(real.c_str(), temp.Join("up").c_str()), 0);
    SetWorkingFolderOnDisk({});
    SqliteBase database;
    EXPECT_TRUE(database.Open(temp.Join("up/a.db")));
    database.Close();
    struct stat info {};
    EXPECT_EQ(::lstat((real + "/a.db").c_str(), &info), 0);
    ASSERT_EQ(::symlink((real + "/a.db").c_str(), temp.Join("b.db").c_str()), 0);
    EXPECT_EQ(LinkOnTheWay(temp.Join("b.db")), temp.Join("b.db"));
    EXPECT_FALSE(database.Open(temp.Join("b.db")));
    KeyValueTable table;
    EXPECT_FALSE(table.OpenFile(temp.Join("b.db"), "config"));
    EXPECT_EQ(table.LastOpenError(), StoreOpenError::Link);
}

}  // namespace
}  // namespace Velkor
