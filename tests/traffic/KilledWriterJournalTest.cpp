// A colleague's copy that dies inside a write (a crash, an out-of-memory kill, a power cut) leaves SQLite's journal
// beside the day file or the settings store, in a folder the pilot shares with him. The pilot's copy must read and
// write that journal to roll the write back before it may use the file: the journal has the access of what the
// program makes in the folder, so the pilot's copy opens the file, finds what was committed before the crash, and the
// journal is gone; an account that may not write the folder still cannot read it. The colleague, the pilot and the
// stranger are forked children that give up root for users of their own (the colleague uid 65534); the cases run where
// the tests run as root, the access-list tools are installed and the file system keeps access lists, and skip, saying
// so, elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/KeyValueTable.h"
#include "base/SqliteBase.h"
#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempDir.h"
#include "traffic/HistoryDb.h"

namespace Velkor {
namespace {

// The pilot who owns the folder, his colleague whom he lets write it, and an account that may not write it.
constexpr uid_t kPilot = TestSupport::kPilotOfTheFolder;
constexpr uid_t kColleague = TestSupport::kAnotherUserId;
constexpr uid_t kStranger = TestSupport::kStrangerToTheFolder;
using TestSupport::kColleaguesGroup;

// The child's statuses.
constexpr int kKeptRowsWrong = 30;
constexpr int kJournalLeft = 31;
constexpr int kNotMade = 61;
// The pilot's store could not be opened: this plus its StoreOpenError; his day file: kDayFileFault plus its fault.
constexpr int kStoreError = 10;
constexpr int kDayFileFault = 40;

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The settings store and a day file, as the colleague's copy makes and writes them and the pilot's opens them.
struct Kind {
    const char* name;
    const char* file;
    // Makes the file with one committed row and dies inside a write (in the colleague's child).
    int (*makeAndDie)(const std::string& path);
    // Opens the file as the program does and finds the committed row: 0, or why not (in the pilot's child).
    int (*openAndRead)(const std::string& path);
};

int MakeStoreAndDie(const std::string& path)
{
    KeyValueTable store;
    if (!store.OpenFile(path, "config") || !store.Set("kept", "1")) {
        return kNotMade;
    }
    TestSupport::DieInsideAWrite(store.GetStore()->Handle(), "`config`");
}

int OpenStore(const std::string& path)
{
    KeyValueTable store;
    if (!store.OpenFile(path, "config")) {
        return kStoreError + static_cast<int>(store.LastOpenError());
    }
    return store.Get("kept") == "1" ? 0 : kKeptRowsWrong;
}

int MakeDayFileAndDie(const std::string& path)
{
    HistoryDb day;
    if (!day.Create(path, true) || !day.AppendOwn(1710129600, std::vector<uint8_t>(24, 3))) {
        return kNotMade;
    }
    TestSupport::DieInsideAWrite(day.Source().Handle(), "own");
}

int OpenDayFile(const std::string& path)
{
    {
        HistoryDb day;
        if (!day.Create(path, false)) {
            return kDayFileFault + static_cast<int>(day.LastFault());
        }
    }
    SqliteBase database;
    if (!database.OpenExisting(path)) {
        return kKeptRowsWrong;
    }
    SqlStatement rows(database, "SELECT count(*) FROM own");
    return rows.Step() == kSqlRow && rows.ColumnInt64(0) == 1 ? 0 : kKeptRowsWrong;
}

TEST(KilledWriterJournalTest, TheJournalOfAColleaguesWriteCutShortIsRolledBackByThePilotsCopy)
{
    const TestSupport::TempDirForSharing sharing;
    if (sharing.Why() != nullptr) {
        GTEST_SKIP() << sharing.Why();
    }
    const TestSupport::TempDir& temp = sharing.Dir();
    struct Layout {
        const char* name;
        mode_t mode;
        gid_t group;
        // setfacl's entries for the folder (empty: none).
        const char* list;
        std::vector<gid_t> colleagueGroups;
        std::vector<gid_t> pilotGroups;
    };
    const Layout layouts[] = {
        {"the colleague let write it by an entry of its access list", 0750, kPilot, "u:65534:rwX", {}, {}},
        {"a shared install (2770) whose group holds the colleague, not the pilot",
         02770,
         kColleaguesGroup,
         "",
         {kColleaguesGroup},
         {}},
        // Control: a group that holds both.
        {"a shared install (2770) whose group holds both",
         02770,
         kColleaguesGroup,
         "",
         {kColleaguesGroup},
         {kColleaguesGroup}},
    };
    const Kind kinds[] = {
        {"the settings store", ".velkor.cfg", MakeStoreAndDie, OpenStore},
        {"a day file", "20240311.hdb", MakeDayFileAndDie, OpenDayFile},
    };
    int index = 0;
    for (const Layout& layout : layouts) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(layout.name) + ": " + kind.name);
            const std::string folder = temp.MakeDir("pilot" + std::to_string(index++));
            ASSERT_EQ(::chown(folder.c_str(), kPilot, layout.group), 0);
            ASSERT_EQ(::chmod(folder.c_str(), layout.mode), 0);
            if (std::string(layout.list).size() > 0) {
                ASSERT_TRUE(TestSupport::Setfacl({"-m", layout.list}, folder));
            }
            const std::string path = folder + "/" + kind.file;
            const std::string journal = path + "-journal";
            ASSERT_EQ(TestSupport::RunAsUser(kColleague, kColleague, layout.colleagueGroups,
                                             [&path, &kind] { return kind.makeAndDie(path); }),
                      0)
                << kNotMade << ": the file could not be made; " << TestSupport::kWriteNotMade << ": the write failed";
            ASSERT_TRUE(TestSupport::IsHotJournal(journal)) << "the colleague's write left no hot journal to roll back";

            const int stranger = TestSupport::RunAsUser(kStranger, kStranger, {}, [&journal] {
                const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
                return fd >= 0 ? 0 : 1;
            });
            EXPECT_EQ(stranger, 1) << "an account that may not write the folder reads the journal";

            const int pilot = TestSupport::RunAsUser(kPilot, kPilot, layout.pilotGroups, [&path, &journal, &kind] {
                const int opened = kind.openAndRead(path);
                return opened != 0 ? opened : Exists(journal) ? kJournalLeft : 0;
            });
            EXPECT_EQ(pilot, 0) << kStoreError << "+: the store did not open (its StoreOpenError); " << kDayFileFault
                                << "+: the day file did not open (its DayFileFault); " << kKeptRowsWrong
                                << ": the committed row was not found; " << kJournalLeft << ": the journal was left";
        }
    }
}

}  // namespace
}  // namespace Velkor
