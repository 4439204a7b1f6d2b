// Who may open what the program keeps in its working folder, with the program's real wiring, in a program folder
// that every account may read (a home left 0755): the working folder, its folders, the settings store, the day files
// with their companions, the list files and the ship database are the pilot's alone (folders 0700, files 0600), so
// another account (uid 65534, in a forked child) can open none of them; while such an account tries to hold a read
// transaction on today's day file and on the settings store (as an sqlite3 shell left open would), the pilot loses no
// row and his view is saved, because the account's open is refused; and what an earlier version left readable by all
// (folders 0755, files 0644) is narrowed at the pilot's next start, the lock's file left to the lock. The cases run
// where the tests run as root (the other account is played by giving up root) and skip, saying so, elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/FileReports.h"
#include "app/SettingsRecord.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "chart/SpaceServices.h"
#include "program/InstallServices.h"
#include "render/ChartEngine.h"
#include "render/WebMapTiles.h"
#include "tests/program/ProgramProcessObjects.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/FolderOfAnotherUser.h"
#include "tests/support/TempDir.h"
#include "traffic/HistoryDb.h"

namespace Velkor {
namespace {

// SQLite's lock bytes: a reader's transaction holds a shared lock on these (its pending byte, 1 GiB into the file, +2,
// and 510 bytes from there), which keeps every writer out until it ends.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;

// The program's services in the core for the test's life, its process objects put back at the end.
class ProgramCore {
public:
    explicit ProgramCore(const std::string& programFolder) : core_(programFolder)
    {
        AppCoreHooks hooks;
        InstallServices(hooks);
        SetAppCoreHooks(hooks);
    }
    ~ProgramCore()
    {
        core_.Shutdown();
        SetAppCoreHooks({});
        SetEngineHooks(DefaultEngineHooks());
        InstallTaskService(nullptr);
        InstallSpaceService(nullptr);
        InstallWebMapFetchService(nullptr);
        EXPECT_TRUE(TestSupport::ResetProgramProcessObjects());
    }
    ProgramCore(const ProgramCore&) = delete;
    ProgramCore& operator=(const ProgramCore&) = delete;

    AppCoreShell& Core() { return core_; }

private:
    AppCoreShell core_;
};

// A program folder every account may read and pass, in a folder other accounts can reach; empty (with the reason)
// where there is none or this process cannot play another account.
class ReadableProgramFolder {
public:
    ReadableProgramFolder()
    {
        if (::geteuid() != 0) {
            skip_ = TestSupport::kNoAnotherUser;
            return;
        }
        const std::string reachable = TestSupport::FolderOtherUsersCanReach();
        if (reachable.empty()) {
            skip_ = TestSupport::kNoFolderOtherUsersCanReach;
            return;
        }
        temp_.emplace(reachable);
        EXPECT_EQ(::chmod(temp_->Path().c_str(), 0755), 0);
        program_ = temp_->MakeDir("program");
        EXPECT_EQ(::chmod(program_.c_str(), 0755), 0);
    }

    const std::string& Skip() const { return skip_; }
    const std::string& Program() const { return program_; }
    std::string Working() const { return program_ + "/Velkor.Pilot"; }

private:
    std::string skip_;
    std::optional<TestSupport::TempDir> temp_;
    std::string program_;
};

// Every entry below the folder, each as "<path> <mode>", the modes in octal.
std::vector<std::string> ModesBelow(const std::string& folder)
{
    std::vector<std::string> paths;
    TestSupport::ListEverythingBelow(folder, paths);
    std::vector<std::string> modes;
    for (const std::string& path : paths) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
            modes.push_back(path.substr(folder.size()) + " " + mode);
        }
    }
    std::sort(modes.begin(), modes.end());
    return modes;
}

// How many of the files another account (uid 65534, without groups) can open for reading. The paths are made before
// the child is forked: it only makes system calls.
int OpenedByAnotherAccount(const std::vector<std::string>& files)
{
    std::vector<const char*> names;
    for (const std::string& file : files) {
        names.push_back(file.c_str());
    }
    return TestSupport::RunAsAnotherUser([&names] {
        int opened = 0;
        for (const char* name : names) {
            const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ++opened;
                ::close(fd);
            }
        }
        return opened;
    });
}

std::vector<uint8_t> Block(uint8_t value)
{
    return std::vector<uint8_t>(24, value);
}

// The rows of the day file's "own" layer, read with SQLite itself.
int OwnRows(const std::string& path)
{
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM own", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            rows = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return rows;
}

TEST(WorkingFolderAccessTest, WhatTheStartMakesInAFolderReadableByAllIsThePilotsAlone)
{
    ReadableProgramFolder place;
    if (!place.Skip().empty()) {
        GTEST_SKIP() << place.Skip();
    }
    {
        ProgramCore program(place.Program());
        ASSERT_TRUE(program.Core().Startup());
        HistoryDb day;
        ASSERT_TRUE(day.Create(HistoryFilePath("20261216"), true));
        ASSERT_TRUE(day.AppendOwn(1797400000, Block(1)));
        ASSERT_TRUE(AddCompanionEntry(day.Companion(), 413000001, "HAI XUN"));
        day.Close();
        ASSERT_TRUE(KeyValueTable::Settings().SetDouble(SettingsKey::ChartCenterX, 121.5));
    }
    const std::string working = place.Working();
    struct stat info {};
    ASSERT_EQ(::lstat(working.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    std::vector<std::string> files;
    std::vector<std::string> everything;
    TestSupport::ListEverythingBelow(working, everything);
    for (const std::string& path : everything) {
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, S_ISDIR(info.st_mode) ? 0700u : 0600u) << path;
        if (S_ISREG(info.st_mode)) {
            files.push_back(path);
        }
    }
    // What the check looks for was made.
    for (const char* made : {"/.velkor.cfg", "/hisdb/20261216.hdb", "/hisdb/20261216.hdb.txt", "/cacheDb/cache.db"}) {
        EXPECT_NE(std::find(files.begin(), files.end(), working + made), files.end()) << made;
    }
    EXPECT_EQ(OpenedByAnotherAccount(files), 0);
}

TEST(WorkingFolderAccessTest, AnotherAccountsReadTransactionCostsThePilotNoRowAndNoView)
{
    ReadableProgramFolder place;
    if (!place.Skip().empty()) {
        GTEST_SKIP() << place.Skip();
    }
    ProgramCore program(place.Program());
    ASSERT_TRUE(program.Core().Startup());
    const std::string dayPath = HistoryFilePath("20261216");
    HistoryDb day;
    ASSERT_TRUE(day.Create(dayPath, true));
    ASSERT_TRUE(day.AppendOwn(1797400000, Block(1)));
    const std::string store = place.Working() + "/.velkor.cfg";

    // The other account opens both files and takes the lock a reader's transaction holds, as an sqlite3 shell left in
    // a transaction does, and keeps it until the pilot has written; it says how far it came through a pipe.
    int said[2];
    int done[2];
    ASSERT_EQ(::pipe(said), 0);
    ASSERT_EQ(::pipe(done), 0);
    const char* files[] = {dayPath.c_str(), store.c_str()};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(said[0]);
        ::close(done[1]);
        char held = 'n';
        if (::setgroups(0, nullptr) == 0 && ::setgid(TestSupport::kAnotherUserId) == 0 &&
            ::setuid(TestSupport::kAnotherUserId) == 0) {
            int holding = 0;
            for (const char* file : files) {
                const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
                struct flock lock {};
                lock.l_type = F_RDLCK;
                lock.l_whence = SEEK_SET;
                lock.l_start = kSharedFirst;
                lock.l_len = kSharedSize;
                if (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) {
                    ++holding;  // kept open, and locked, until the pilot has written
                }
            }
            held = static_cast<char>('0' + holding);
        }
        (void)::write(said[1], &held, 1);
        char ignored = 0;
        (void)::read(done[0], &ignored, 1);
        ::_exit(0);
    }
    ::close(said[1]);
    ::close(done[0]);
    char held = 0;
    ASSERT_EQ(::read(said[0], &held, 1), 1);
    ::close(said[0]);
    ASSERT_NE(held, 'n') << TestSupport::kNoAnotherUser;
    EXPECT_EQ(held, '0') << "the other account opened and locked a file of the pilot's";

    // The pilot's run meanwhile: the day's rows written, the view saved.
    int64_t written = 0;
    for (int row = 0; row < 29; ++row) {
        written += day.AppendOwn(1797400001 + row, Block(static_cast<uint8_t>(row))) ? 1 : 0;
    }
    day.Close();
    const bool saved = KeyValueTable::Settings().SetDouble(SettingsKey::ChartCenterX, 121.25) &&
                       KeyValueTable::Settings().SetDouble(SettingsKey::ChartCenterY, 31.5);
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    EXPECT_EQ(written, 29);
    EXPECT_EQ(OwnRows(dayPath), 30);
    EXPECT_TRUE(saved);
    EXPECT_EQ(KeyValueTable::Settings().Get(SettingsKey::ChartCenterX), "121.250000");
    EXPECT_EQ(KeyValueTable::Settings().Get(SettingsKey::ChartCenterY), "31.500000");
}

TEST(WorkingFolderAccessTest, AnEarlierVersionsFilesReadableByAllAreNarrowedAtThePilotsNextStart)
{
    ReadableProgramFolder place;
    if (!place.Skip().empty()) {
        GTEST_SKIP() << place.Skip();
    }
    // The first start of this version, then the folders and files as an earlier version left them.
    {
        ProgramCore program(place.Program());
        ASSERT_TRUE(program.Core().Startup());
        HistoryDb day;
        ASSERT_TRUE(day.Create(HistoryFilePath("20261215"), true));
        ASSERT_TRUE(AddCompanionEntry(day.Companion(), 413000001, "HAI XUN"));
        day.Close();
    }
    const std::string working = place.Working();
    const std::string lock = working + "/Helmward - Corvane.lock";
    const int made = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    ::close(made);
    std::vector<std::string> everything;
    TestSupport::ListEverythingBelow(working, everything);
    everything.push_back(working);
    std::vector<std::string> files;
    for (const std::string& path : everything) {
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        ASSERT_EQ(::chmod(path.c_str(), S_ISDIR(info.st_mode) ? 0755 : 0644), 0);
        if (S_ISREG(info.st_mode) && path != lock) {
            files.push_back(path);
        }
    }
    ASSERT_EQ(OpenedByAnotherAccount(files), static_cast<int>(files.size())) << "readable by all, as it was";

    {
        ProgramCore program(place.Program());
        ASSERT_TRUE(program.Core().Startup());
    }
    std::vector<std::string> expected;
    for (const std::string& line : ModesBelow(working)) {
        const std::string path = line.substr(0, line.size() - 5);
        struct stat info {};
        ASSERT_EQ(::lstat((working + path).c_str(), &info), 0);
        expected.push_back(path + (path == "/Helmward - Corvane.lock" ? " 0644"
                                   : S_ISDIR(info.st_mode)            ? " 0700"
                                                                      : " 0600"));
    }
    EXPECT_EQ(ModesBelow(working), expected);
    struct stat info {};
    ASSERT_EQ(::lstat(working.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(OpenedByAnotherAccount(files), 0);
}

// The lines the start writes on standard error, caught for the test's life.
class CaughtReportLines {
public:
    CaughtReportLines()
    {
        SetFileReportWriter([this](std::string_view line) { lines_.emplace_back(line); });
    }
    ~CaughtReportLines() { SetFileReportWriter({}); }
    CaughtReportLines(const CaughtReportLines&) = delete;
    CaughtReportLines& operator=(const CaughtReportLines&) = delete;

    // The lines of the narrowing walk, then forgotten.
    std::vector<std::string> TakeNarrowingLines()
    {
        std::vector<std::string> narrowing;
        for (const std::string& line : lines_) {
            if (line.find("readable by accounts that may not write it") != std::string::npos) {
                narrowing.push_back(line);
            }
        }
        lines_.clear();
        return narrowing;
    }

private:
    std::vector<std::string> lines_;
};

// More files than the walk looks at (20,000 entries at most), all with the mode given, in the folder.
void MakeMoreFilesThanTheWalkLooksAt(const std::string& folder, mode_t mode)
{
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0) << folder;
    for (int n = 0; n <= 20000; ++n) {
        const std::string name = "f" + std::to_string(n);
        const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(::fchmod(fd, mode), 0);
        ::close(fd);
    }
    ::close(folderFd);
}

// The start's narrowing walk, over a working folder of more entries than it looks at: where it finds an earlier
// version's files readable by all, it says what it narrowed and that it met its bound, and the next start, finding the
// folder within the rule, neither looks below it (a file there made readable by all again stays so) nor says
// anything; where it finds nothing beyond the rule (a working folder reached through a link, which the walk leaves as
// it is and goes into, holding files of the rule's alone), it says nothing though it met its bound.
TEST(WorkingFolderAccessTest, TheStartSaysOnlyWhatItsNarrowingFoundAndTheNextLooksBelowNothing)
{
    ReadableProgramFolder place;
    if (!place.Skip().empty()) {
        GTEST_SKIP() << place.Skip();
    }
    CaughtReportLines caught;
    const std::string working = place.Working();
    {
        ASSERT_EQ(::mkdir(working.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(working.c_str(), 0755), 0);
        MakeMoreFilesThanTheWalkLooksAt(working, 0644);
        ProgramCore program(place.Program());
        ASSERT_TRUE(program.Core().Startup());
    }
    std::vector<std::string> lines = caught.TakeNarrowingLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("the working folder " + working +
                            " held files or folders readable by accounts that may not write it, as an earlier "
                            "version made them: "),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(" were narrowed to its writers; only the first 20000 entries below it were looked at"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find("could not"), std::string::npos) << lines[0];
    struct stat info {};
    ASSERT_EQ(::lstat(working.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // A file the first start narrowed, readable by all again.
    std::string widened;
    for (int n = 0; n <= 20000 && widened.empty(); ++n) {
        const std::string path = working + "/f" + std::to_string(n);
        if (::lstat(path.c_str(), &info) == 0 && (info.st_mode & 07777) == 0600) {
            widened = path;
        }
    }
    ASSERT_FALSE(widened.empty()) << "the first start narrowed none of the files";
    ASSERT_EQ(::chmod(widened.c_str(), 0644), 0);
    {
        ProgramCore program(place.Program());
        ASSERT_TRUE(program.Core().Startup());
    }
    EXPECT_EQ(caught.TakeNarrowingLines(), std::vector<std::string>{});
    ASSERT_EQ(::lstat(widened.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u) << "the second start looked below the narrowed folder";

    // The working folder through a link, to a folder every account may search, of files of the rule's alone.
    const std::string elsewhere = place.Program() + "/elsewhere";
    ASSERT_EQ(::rename(working.c_str(), (place.Program() + "/narrowed before").c_str()), 0);
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
    MakeMoreFilesThanTheWalkLooksAt(elsewhere, 0600);
    ASSERT_EQ(::symlink(elsewhere.c_str(), working.c_str()), 0);
    {
        ProgramCore program(place.Program());
        ASSERT_TRUE(program.Core().Startup());
    }
    EXPECT_EQ(caught.TakeNarrowingLines(), std::vector<std::string>{});
    ASSERT_EQ(::lstat(elsewhere.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "the folder a link leads to is left as it is";
}

}  // namespace
}  // namespace Velkor
