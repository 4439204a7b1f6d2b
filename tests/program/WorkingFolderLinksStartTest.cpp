// Links in the working folder, with the program's real wiring: a colleague whom the pilot lets write his folder puts a
// symbolic link at the settings store, a day file, a list, the ship database or one of the folders that hold them,
// to a file or folder of the pilot's that the colleague cannot reach (a private folder, 0700), or to a name where
// nothing stands. The pilot's next start opens, makes and writes nothing through it: each link is said with where it
// leads and whose it is; the store's ends the start with its message and the command that removes it, every other
// is moved aside (the link itself) and the program makes what it needs anew. Nothing outside the working folder
// changes. The link the pilot may put at the working folder's own place, to a folder on a data disk, stays allowed:
// through it the store, the day files, the lists and the ship database open and record.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/FileReports.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "chart/SpaceServices.h"
#include "program/InstallServices.h"
#include "render/ChartEngine.h"
#include "render/WebMapTiles.h"
#include "tests/program/ListStores.h"
#include "tests/program/ProgramProcessObjects.h"
#include "tests/support/LinkedEntries.h"
#include "tests/support/TempDir.h"
#include "traffic/HistoryDb.h"
#include "traffic/HistoryEntryPoints.h"

namespace Velkor {
namespace {

// The program's services in the core while it lives, the lines it says caught, its process objects put back at the
// end.
class LinksStartCore {
public:
    explicit LinksStartCore(const std::string& programFolder) : core_(programFolder)
    {
        TestSupport::ClearProgramListStores();
        ForgetKeptFileReports();
        ForgetToldUnwritableEntries();
        SetFileReportWriter([this](std::string_view line) { lines_.emplace_back(line); });
        AppCoreHooks hooks;
        InstallServices(hooks);
        SetAppCoreHooks(hooks);
    }
    ~LinksStartCore()
    {
        core_.Shutdown();
        SetFileReportWriter({});
        ForgetKeptFileReports();
        SetAppCoreHooks({});
        SetEngineHooks(DefaultEngineHooks());
        InstallTaskService(nullptr);
        InstallSpaceService(nullptr);
        InstallWebMapFetchService(nullptr);
        EXPECT_TRUE(TestSupport::ResetProgramProcessObjects());
        TestSupport::ClearProgramListStores();
    }
    LinksStartCore(const LinksStartCore&) = delete;
    LinksStartCore& operator=(const LinksStartCore&) = delete;

    AppCoreShell& Core() { return core_; }
    // The lines said so far (only the test's thread reads them once the recorder has stopped).
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    AppCoreShell core_;
    std::vector<std::string> lines_;
};

// Today's day-file name, by the local calendar.
std::string TodaysDayFile()
{
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return DayFileName(LocalMidnightOfDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

using TestSupport::ContentsBelow;
using TestSupport::PutColleaguesLink;

// The entry beside the path that a link at it was moved to ("<path>.link-<yyyymmddhhmmss>"); empty where there is
// none.
std::string MovedAside(const std::string& path)
{
    const std::filesystem::path at(path);
    for (const auto& entry : std::filesystem::directory_iterator(at.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(at.filename().string() + ".link-", 0) == 0) {
            return entry.path().string();
        }
    }
    return {};
}

// Runs the core on the program folder: a start, then (where it started) the history recorder's start and the end,
// which waits for the recorder. True where the core started.
bool RunOnce(const std::string& program, std::vector<std::string>& lines, std::string& failure,
             std::string& failureLine)
{
    LinksStartCore run(program);
    const bool started = run.Core().Startup();
    if (started) {
        AppCore::StartHistoryRecorder();
    } else {
        failure = run.Core().StartFailureText();
        failureLine = run.Core().StartFailureLine();
    }
    run.Core().Shutdown();
    lines = run.Lines();
    return started;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& start)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

TEST(WorkingFolderLinksStartTest, ALinkAtEachNameIsSaidAndNothingItLeadsToChanges)
{
    const std::string today = TodaysDayFile();
    ASSERT_FALSE(today.empty());
    const std::string prefix = "Helmward - Corvane: ";
    struct Case {
        const char* what;
        // Where the link stands, relative to the working folder, and where it leads, relative to the private folder.
        std::string link;
        std::string target;
        // The start ends, at the store.
        bool storeFails;
        // How the line names the entry ("the list file"), where the start goes on.
        const char* entry;
        // What the start makes anew at the link's place, where it goes on.
        bool madeAgainAsFolder;
    };
    const Case cases[] = {
        {"the store, a link to the pilot's store of another install", ".velkor.cfg", "other.cfg", true, "", false},
        {"the store, a link to any SQLite database of the pilot's", ".velkor.cfg", "any.db", true, "", false},
        {"the store, a link to a name where nothing stands", ".velkor.cfg", "new.cfg", true, "", false},
        {"today's day file, a link to a day file of the pilot's", "hisdb/" + today + ".hdb", "day.hdb", false,
         "the history day file", false},
        {"a list, a link to a list of the pilot's", "userdb/usermark.lst", "usermark.lst", false, "the list file",
         false},
        {"a list, a link to a name where nothing stands", "userdb/usermark.lst", "new.lst", false, "the list file",
         false},
        {"the ship database, a link to a database of the pilot's", "cacheDb/cache.db", "cache.db", false,
         "the ship database", false},
        {"the history folder, a link to a folder of the pilot's", "hisdb", "hisdb", false, "the history folder", true},
        {"the user folder, a link to a folder of the pilot's", "userdb", "userdb", false, "the user folder", true},
        {"the ship database's folder, a link to a folder of the pilot's", "cacheDb", "cacheDb", false,
         "the ship database's folder", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::TempDir temp;
        const std::string program = temp.MakeDir("program");
        const std::string working = program + "/Velkor.Pilot";
        std::vector<std::string> lines;
        std::string failure;
        std::string failureLine;
        // The pilot's first start makes what the program keeps; the day's file gets a row.
        {
            LinksStartCore first(program);
            ASSERT_TRUE(first.Core().Startup());
            HistoryDb day;
            ASSERT_TRUE(day.Create(HistoryFilePath(today), true));
            ASSERT_TRUE(day.AppendOwn(1797400000, std::vector<uint8_t>(15, 1)));
        }
        // His private folder, out of the colleague's reach, with files of his: copies of what the first start made,
        // a database of his own, and a folder of them.
        const std::string hidden = temp.MakeDir("private");
        std::filesystem::permissions(hidden, std::filesystem::perms::owner_all);
        namespace fs = std::filesystem;
        fs::copy_file(working + "/.velkor.cfg", hidden + "/other.cfg");
        fs::copy_file(working + "/hisdb/" + today + ".hdb", hidden + "/day.hdb");
        fs::copy_file(working + "/userdb/usermark.lst", hidden + "/usermark.lst");
        fs::copy_file(working + "/cacheDb/cache.db", hidden + "/cache.db");
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((hidden + "/any.db").c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text)", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        fs::create_directory(hidden + "/hisdb");
        fs::copy_file(hidden + "/day.hdb", hidden + "/hisdb/" + today + ".hdb");
        fs::create_directory(hidden + "/userdb");
        fs::copy_file(hidden + "/usermark.lst", hidden + "/userdb/usermark.lst");
        fs::create_directory(hidden + "/cacheDb");
        fs::copy_file(hidden + "/cache.db", hidden + "/cacheDb/cache.db");
        // The colleague's link in place of the entry.
        const std::string link = working + "/" + c.link;
        const std::string target = hidden + "/" + c.target;
        fs::remove_all(link);
        const std::string owner = PutColleaguesLink(target, link);
        const std::vector<std::string> before = ContentsBelow(hidden);

        const bool started = RunOnce(program, lines, failure, failureLine);

        EXPECT_EQ(ContentsBelow(hidden), before) << "nothing outside the working folder changes";
        const std::string said = link + " is a symbolic link to " + target + ", owned by " + owner +
                                 ": nothing is read or written through it";
        if (c.storeFails) {
            EXPECT_FALSE(started);
            EXPECT_TRUE(fs::is_symlink(link)) << "the store's link stays for the pilot to remove";
            EXPECT_TRUE(HasLine(lines, prefix + "the settings store " + said +
                                           "; to remove the link (what it leads to stays as it is): rm " + link +
                                           "; the program cannot start"))
                << ::testing::PrintToString(lines);
            EXPECT_EQ(failureLine, "the settings store " + said);
            EXPECT_NE(failure.find("设置文件是符号链接：\n" + link + "\n该链接指向 " + target + "，属于" +
                                   TestSupport::LinkOwnerScreenWords(link) + "\n"),
                      std::string::npos)
                << failure;
            EXPECT_EQ(failure.substr(failure.rfind('\n') + 1), "rm " + link);
            continue;
        }
        ASSERT_TRUE(started) << failure;
        const std::string aside = MovedAside(link);
        ASSERT_FALSE(aside.empty()) << "the link is moved aside";
        EXPECT_EQ(fs::read_symlink(aside).string(), target);
        const std::string movedWords = " it was moved to " + aside + " (what it leads to is left as it is)";
        EXPECT_TRUE(HasLine(lines, prefix + c.entry + " " + said + ";" + movedWords))
            << ::testing::PrintToString(lines);
        // Made anew where the program needs it.
        if (c.madeAgainAsFolder) {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(link))) << link;
        } else if (c.link != "hisdb/" + today + ".hdb") {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link))) << link;
        }
    }
}

// A link put inside the working folder while the program runs (the history folder's place, to a private folder of the
// pilot's): no day file is opened or made through it, as the working folder was resolved at the start.
TEST(WorkingFolderLinksStartTest, ALinkPutInsideWhileTheProgramRunsIsNeverFollowed)
{
    TestSupport::TempDir temp;
    const std::string program = temp.MakeDir("program");
    const std::string hidden = temp.MakeDir("private");
    std::filesystem::permissions(hidden, std::filesystem::perms::owner_all);
    temp.WriteFile("private/notes", "the pilot's own");
    LinksStartCore core(program);
    ASSERT_TRUE(core.Core().Startup());
    const std::string history = program + "/Velkor.Pilot/hisdb";
    std::filesystem::remove_all(history);
    PutColleaguesLink(hidden, history);
    const std::vector<std::string> before = ContentsBelow(hidden);
    HistoryDb day;
    EXPECT_FALSE(day.Create(HistoryFilePath(TodaysDayFile()), true));
    EXPECT_EQ(day.LastFault(), DayFileFault::InLinkedFolder);
    EXPECT_EQ(ContentsBelow(hidden), before);
    core.Core().Shutdown();
    std::filesystem::remove(history);
}

// The chart data folder a link (to a folder of charts elsewhere): it stays in its place, as its charts are read through
// it, and the start says that nothing is downloaded or written into it, naming where it leads and whose it is; nothing
// it leads to changes.
TEST(WorkingFolderLinksStartTest, AChartDataFolderThatIsALinkStaysAndIsSaid)
{
    TestSupport::TempDir temp;
    const std::string program = temp.MakeDir("program");
    const std::string charts = temp.MakeDir("charts");
    temp.WriteFile("charts/cells.cat", "");
    {
        LinksStartCore first(program);
        ASSERT_TRUE(first.Core().Startup());
    }
    const std::string data = program + "/Velkor.Pilot/data";
    std::filesystem::remove_all(data);
    const std::string owner = PutColleaguesLink(charts, data);
    const std::vector<std::string> before = ContentsBelow(charts);
    std::vector<std::string> lines;
    std::string failure;
    std::string failureLine;

    ASSERT_TRUE(RunOnce(program, lines, failure, failureLine)) << failure;

    EXPECT_TRUE(std::filesystem::is_symlink(data)) << "the data folder's link stays where it is";
    EXPECT_EQ(ContentsBelow(charts), before);
    EXPECT_TRUE(HasLine(lines, "Helmward - Corvane: the chart data folder " + data + " is a symbolic link to " +
                                   charts + ", owned by " + owner +
                                   ": the charts in it are read through it, but nothing is downloaded or written "
                                   "into it"))
        << ::testing::PrintToString(lines);
}

// The working folder's own place a link to a folder on a data disk, as the pilot may put it: every store, day file,
// list and the ship database open and record through it, in the folder it leads to, and nothing is said of a link.
TEST(WorkingFolderLinksStartTest, ThroughTheLinkAtTheWorkingFoldersOwnPlaceEverythingOpensAndRecords)
{
    TestSupport::TempDir temp;
    const std::string program = temp.MakeDir("program");
    const std::string disk = temp.MakeDir("disk/helmward");
    std::filesystem::create_symlink(disk, program + "/Velkor.Pilot");
    const std::string today = TodaysDayFile();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first start" : "the next start");
        LinksStartCore core(program);
        ASSERT_TRUE(core.Core().Startup());
        AppCore::StartHistoryRecorder();
        HistoryDb day;
        ASSERT_TRUE(day.Create(HistoryFilePath(today), true));
        EXPECT_TRUE(day.AppendOwn(1797400000 + run, std::vector<uint8_t>(15, 1)));
        EXPECT_TRUE(AddCompanionEntry(day.Companion(), 413000001 + static_cast<uint32_t>(run), "HAI XUN"));
        day.Close();
        EXPECT_TRUE(KeyValueTable::Settings().Set("LinkTestRun", std::to_string(run)));
        if (run == 1) {
            EXPECT_EQ(KeyValueTable::Settings().Get("LinkTestRun"), "1");
        }
        core.Core().Shutdown();
        for (const std::string& line : core.Lines()) {
            EXPECT_EQ(line.find("symbolic link"), std::string::npos) << line;
        }
    }
    for (const std::string& file : std::vector<std::string>{
             "/.velkor.cfg", "/hisdb/" + today + ".hdb", "/hisdb/" + today + ".hdb.txt", "/userdb/usermark.lst",
             "/userdb/UserTool.lst", "/userdb/localRoute.lst", "/cacheDb/cache.db"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(disk + file))) << file;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((disk + "/hisdb/" + today + ".hdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM own", -1, &rows, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(rows, 0), 2);
    sqlite3_finalize(rows);
    sqlite3_close_v2(db);
}

}  // namespace
}  // namespace Velkor
