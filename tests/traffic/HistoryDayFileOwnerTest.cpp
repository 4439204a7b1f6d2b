// Today's day file, or the history folder, of another account's that this user may not write is named with its owner,
// its mode and the command that gives it back, once: today's file as the recorder starts, the folder when the day
// file cannot be made in it; once the command is run (where the working folder's place is a link, it names the folder
// the link leads to), the day's rows kept meanwhile are written. A day file another
// account's reader holds in a transaction (its descriptor opened before the file was narrowed) is told with that
// process and its user, when its rows cannot be written and when they are lost at the stop. Another account is played
// by root giving files to uid 65534 and working without the capabilities that let it write any file, and by a forked
// reader that gives up root; elsewhere the cases skip.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/FileReports.h"
#include "chart/EngineServices.h"
#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/KilledWriter.h"
#include "tests/traffic/HistoryFixture.h"
#include "traffic/HistoryEntryPoints.h"

namespace Velkor {
namespace {

using OwnerStrings = std::vector<std::string>;
using TestSupport::kAnotherUserId;
using TestSupport::LocalTime;
using TestSupport::MoveOwn;
using TestSupport::MoveTarget;
using TestSupport::OwnTimes;
using TestSupport::UserDatabaseName;
using TestSupport::WaitRecorderIdle;

constexpr const char* kOwnerLinePrefix = "Helmward - Corvane: the history day file ";
constexpr const char* kOwnerRetryWords =
    ", and the day's traffic is kept until it can be written (tried again every 10 s; at most 120000 rows are kept, "
    "the oldest given up first)";

std::string NameOfThisProcess()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The recorder on a temporary history folder, its lines and toasts recorded, the entries told forgotten: today is
// 2024-03-09, China Standard Time.
class HistoryDayFileOwnerTest : public TestSupport::HistoryTest {
protected:
    HistoryDayFileOwnerTest()
    {
        ForgetKeptFileReports();
        ForgetToldUnwritableEntries();
        SetFileReportWriter([this](std::string_view line) {
            std::lock_guard lock(linesMutex_);
            lines_.emplace_back(line);
        });
    }

    ~HistoryDayFileOwnerTest() override
    {
        HistoryRecorder::Instance().Stop();
        SetFileReportWriter({});
        ForgetKeptFileReports();
        ForgetToldUnwritableEntries();
    }

    OwnerStrings TakeLines()
    {
        std::lock_guard lock(linesMutex_);
        OwnerStrings taken;
        taken.swap(lines_);
        return taken;
    }

    static std::string TakeToast()
    {
        std::string text = KeptFileReportText();
        ForgetKeptFileReports();
        return text;
    }

    // A sound day file of today with an own fix of an hour before noon.
    void MakeTodaysFile() const
    {
        HistoryDb db;
        ASSERT_TRUE(db.Create(HistoryFilePath(today_), true));
        ASSERT_TRUE(db.AppendOwn(noon_ - 3600, std::vector<uint8_t>(15, 1)));
        db.Close();
    }

    // One own fix and then one target fix, each written (or kept) before the next comes.
    void RecordOwnAndTarget(int64_t t)
    {
        clock_.SetCalendarSeconds(t);
        MoveOwn(t, 31.0, 122.0);
        ASSERT_TRUE(WaitRecorderIdle());
        clock_.SetCalendarSeconds(t + 1);
        MoveTarget(100, t + 1, 31.01 + static_cast<double>(t - noon_) * 1e-4, 122.0);
        ASSERT_TRUE(WaitRecorderIdle());
    }

    // Runs the command given (as root, so without its sudo), then records an own and a target fix 10 s on, at the
    // day file's next try, and stops the recorder.
    void RunCommandAndRecordAgain(const std::string& command)
    {
        ASSERT_EQ(command.rfind("sudo ", 0), 0u) << command;
        ASSERT_TRUE(TestSupport::RunTool({"/bin/sh", "-c", command.substr(5)})) << command;
        clock_.AdvanceSeconds(10);
        RecordOwnAndTarget(noon_ + 10);
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    }

    // The rows kept while today's file could not be written are in it, after its own fix of an hour before noon.
    void ExpectKeptRowsWritten(const std::string& path)
    {
        EXPECT_EQ(TakeLines(), OwnerStrings{kOwnerLinePrefix + path +
                                            " can be written again; the 3 rows of 12:00:00 to 12:00:10 kept meanwhile "
                                            "are written into it; the day's traffic is recorded from now on"});
        EXPECT_EQ(OwnTimes(today_),
                  (OwnerStrings{std::to_string(noon_ - 3600), std::to_string(noon_), std::to_string(noon_ + 10)}));
    }

    // The history folder without its trailing separator, as the command names it.
    std::string Folder() const { return folder_.substr(0, folder_.size() - 1); }

    const int64_t noon_ = LocalTime(2024, 3, 9, 12, 0, 0);
    const std::string today_ = "20240309";

private:
    std::mutex linesMutex_;
    OwnerStrings lines_;
};

TEST_F(HistoryDayFileOwnerTest, TodaysFileOfAnotherAccountIsNamedOnceWithItsOwnerAndTheCommandThatGivesItBack)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a day file to another account";
    }
    MakeTodaysFile();
    const std::string path = HistoryFilePath(today_);
    ASSERT_EQ(::chown(path.c_str(), kAnotherUserId, kAnotherUserId), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::string command = "sudo chown -R " + UserDatabaseName(0) + ": " + Folder();
    {
        TestSupport::FilePermissionsEnforced permissions(folder_);
        if (!permissions.Enforced()) {
            GTEST_SKIP() << "this process writes any file whatever its permissions";
        }
        clock_.SetCalendarSeconds(noon_);
        AppCore::StartHistoryRecorder();
        ASSERT_TRUE(WaitRecorderIdle());
        // Said as the recorder starts, before any row is kept for it.
        EXPECT_EQ(TakeLines(), OwnerStrings{kOwnerLinePrefix + path + " is user " + UserDatabaseName(kAnotherUserId) +
                                            "'s (uid 65534), mode 0644, which user " + UserDatabaseName(0) +
                                            " may not write: today's traffic cannot be recorded in it; to give the "
                                            "working folder back to user " +
                                            UserDatabaseName(0) + ": " + command});
        EXPECT_EQ(TakeToast(), today_ + ".hdb 属于用户 " + UserDatabaseName(kAnotherUserId) + "，无法写入；请运行 " + command);
        // A new start of the recorder tells nothing again.
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
        AppCore::StartHistoryRecorder();
        ASSERT_TRUE(WaitRecorderIdle());
        EXPECT_EQ(TakeLines(), OwnerStrings{});

        // Its rows cannot be written: said as before, its owner not told again.
        RecordOwnAndTarget(noon_);
        EXPECT_EQ(TakeLines(), OwnerStrings{kOwnerLinePrefix + path +
                                            " cannot be read or written for want of permission; it is left as it is" +
                                            kOwnerRetryWords});
        EXPECT_EQ(TakeToast(), today_ + ".hdb 没有读写权限，航迹暂存，稍后写入");

        // The command run (as root, without its sudo), the next try writes the day's rows kept meanwhile.
        RunCommandAndRecordAgain(command);
    }
    ExpectKeptRowsWritten(path);
}

TEST_F(HistoryDayFileOwnerTest, AHistoryFolderOfAnotherAccountIsNamedWhenTheDayFileCannotBeMadeInIt)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another account";
    }
    ASSERT_EQ(::chown(Folder().c_str(), kAnotherUserId, kAnotherUserId), 0);
    ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
    const std::string path = HistoryFilePath(today_);
    const std::string command = "sudo chown -R " + UserDatabaseName(0) + ": " + Folder();
    {
        TestSupport::FilePermissionsEnforced permissions(temp_.Path());
        if (!permissions.Enforced()) {
            GTEST_SKIP() << "this process writes any file whatever its permissions";
        }
        clock_.SetCalendarSeconds(noon_);
        AppCore::StartHistoryRecorder();
        ASSERT_TRUE(WaitRecorderIdle());
        // No day file yet: nothing to tell of at the start.
        EXPECT_EQ(TakeLines(), OwnerStrings{});
        RecordOwnAndTarget(noon_);
        EXPECT_EQ(TakeLines(), OwnerStrings{kOwnerLinePrefix + path +
                                            " cannot be read or written for want of permission; it is left as it is" +
                                            kOwnerRetryWords + "; " + Folder() + " is user " +
                                            UserDatabaseName(kAnotherUserId) + "'s (uid 65534), mode 0755, which user " +
                                            UserDatabaseName(0) + " may not write; to give the working folder back to user " +
                                            UserDatabaseName(0) + ": " + command});
        EXPECT_EQ(TakeToast(), today_ + ".hdb 没有读写权限，航迹暂存，稍后写入；属于用户 " + UserDatabaseName(kAnotherUserId) +
                                   "，无法写入；请运行 " + command);
        ASSERT_TRUE(TestSupport::RunTool({"/bin/sh", "-c", command.substr(5)}));
        clock_.AdvanceSeconds(10);
        RecordOwnAndTarget(noon_ + 10);
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    }
    EXPECT_EQ(OwnTimes(today_), (OwnerStrings{std::to_string(noon_), std::to_string(noon_ + 10)}));
}

// The working folder for the test, as the start sets it, and the one before it back at the end.
class WorkingFolderForTest {
public:
    explicit WorkingFolderForTest(const std::string& folder) : saved_(WorkingFolder()) { SetWorkingFolder(folder); }
    ~WorkingFolderForTest() { SetWorkingFolder(saved_); }
    WorkingFolderForTest(const WorkingFolderForTest&) = delete;
    WorkingFolderForTest& operator=(const WorkingFolderForTest&) = delete;

private:
    std::string saved_;
};

// The working folder's place a link to a folder on a data disk (the one link the program follows there), and today's
// day file another account's: the command names the folder the link leads to (`chown -R` given the link changes the
// link alone and ends 0, the day file left as it was), and run as given it gives the file back, so that the rows kept
// meanwhile are written.
TEST_F(HistoryDayFileOwnerTest, WhereTheWorkingFoldersPlaceIsALinkTheCommandGivesBackTheFolderItLeadsTo)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a day file to another account";
    }
    const std::string data = temp_.MakeDir("disk/Velkor.Pilot");
    ASSERT_EQ(::mkdir((data + "/hisdb").c_str(), 0700), 0);
    const std::string working = temp_.Join("Velkor.Pilot");
    ASSERT_EQ(::symlink(data.c_str(), working.c_str()), 0);
    const WorkingFolderForTest workingFolder(working + "/");
    folder_ = working + "/hisdb/";
    SetHistoryFolder(folder_);
    MakeTodaysFile();
    const std::string path = HistoryFilePath(today_);
    ASSERT_EQ(::chown(path.c_str(), kAnotherUserId, kAnotherUserId), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::string command =
        "sudo chown -R " + UserDatabaseName(0) + ": " + std::filesystem::canonical(data).string();
    {
        TestSupport::FilePermissionsEnforced permissions(folder_);
        if (!permissions.Enforced()) {
            GTEST_SKIP() << "this process writes any file whatever its permissions";
        }
        clock_.SetCalendarSeconds(noon_);
        AppCore::StartHistoryRecorder();
        ASSERT_TRUE(WaitRecorderIdle());
        const OwnerStrings told = TakeLines();
        EXPECT_EQ(told, OwnerStrings{kOwnerLinePrefix + path + " is user " + UserDatabaseName(kAnotherUserId) +
                                     "'s (uid 65534), mode 0644, which user " + UserDatabaseName(0) +
                                     " may not write: today's traffic cannot be recorded in it; to give the working "
                                     "folder back to user " +
                                     UserDatabaseName(0) + ": " + command});
        ASSERT_EQ(told.size(), 1u);
        const size_t printed = told[0].rfind(": sudo ");
        ASSERT_NE(printed, std::string::npos);
        RecordOwnAndTarget(noon_);
        TakeLines();
        TakeToast();

        // The command run as printed (as root, without its sudo): the next try writes the rows kept meanwhile.
        RunCommandAndRecordAgain(told[0].substr(printed + 2));
    }
    ExpectKeptRowsWritten(path);
}

// A colleague's copy without the journal's access (an earlier version) died inside a write to today's file, in a
// history folder the user shares with him: its journal, the colleague's, of the day file's mode and with no entry for
// the user, keeps the day's rows out. The line that says so names the journal with its owner and the command that
// gives the user access to it; once that is run, the write is rolled back and the rows kept meanwhile are written.
TEST_F(HistoryDayFileOwnerTest, AJournalOfAColleaguesWriteCutShortIsNamedWithItsOwnerAndTheCommand)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a journal to another account";
    }
    if (!TestSupport::AccessListToolsInstalled()) {
        GTEST_SKIP() << TestSupport::kNoAccessListTools;
    }
    if (!TestSupport::FileSystemKeepsAccessLists(folder_)) {
        GTEST_SKIP() << TestSupport::kNoAccessListsHere;
    }
    MakeTodaysFile();
    const std::string path = HistoryFilePath(today_);
    const std::string journal = path + "-journal";
    // The colleague may write the folder and the day file by entries of their access lists.
    ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rwx"}, Folder()));
    ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rw"}, path));
    // His write, cut short, left its journal as SQLite makes it by itself: his, of the day file's mode.
    ASSERT_TRUE(TestSupport::LeaveJournalWithoutAccess(path, "own", kAnotherUserId, 0660));
    const std::string command = "sudo setfacl -R -P -m u:" + UserDatabaseName(0) + ":rw " + journal;
    {
        TestSupport::FilePermissionsEnforced permissions(folder_);
        if (!permissions.Enforced()) {
            GTEST_SKIP() << "this process writes any file whatever its permissions";
        }
        clock_.SetCalendarSeconds(noon_);
        AppCore::StartHistoryRecorder();
        ASSERT_TRUE(WaitRecorderIdle());
        RecordOwnAndTarget(noon_);
        EXPECT_EQ(TakeLines(),
                  OwnerStrings{kOwnerLinePrefix + path +
                               " cannot be read or written for want of permission; it is left as it is" +
                               kOwnerRetryWords + "; " + journal +
                               ", the journal of a write that was cut short, which must be rolled back before the "
                               "file can be read, is user " +
                               UserDatabaseName(kAnotherUserId) + "'s (uid 65534), mode 0660, which user " +
                               UserDatabaseName(0) +
                               " may not read and write; the working folder is shared with other accounts, so to "
                               "give user " +
                               UserDatabaseName(0) + " access beside them: " + command});
        EXPECT_EQ(TakeToast(), today_ + ".hdb 没有读写权限，航迹暂存，稍后写入；其日志文件属于用户 " +
                                   UserDatabaseName(kAnotherUserId) + "，无法读写；请运行 " + command);

        // The command run (as root, without its sudo), the next try rolls the write back and writes the rows kept.
        ASSERT_TRUE(TestSupport::RunTool({"/bin/sh", "-c", command.substr(5)}));
        clock_.AdvanceSeconds(10);
        RecordOwnAndTarget(noon_ + 10);
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    }
    EXPECT_EQ(TakeLines(), OwnerStrings{kOwnerLinePrefix + path +
                                        " can be written again; the 3 rows of 12:00:00 to 12:00:10 kept meanwhile "
                                        "are written into it; the day's traffic is recorded from now on"});
    EXPECT_EQ(OwnTimes(today_),
              (OwnerStrings{std::to_string(noon_ - 3600), std::to_string(noon_), std::to_string(noon_ + 10)}));
    struct stat left {};
    EXPECT_NE(::lstat(journal.c_str(), &left), 0) << "the journal was left";
}

// A reader that opened the day file before it was narrowed (as root, then gave up root for uid 65534 where the test
// runs as root, keeping its descriptor) and holds a read transaction on it, until told to end.
class EarlierReader {
public:
    explicit EarlierReader(const std::string& path)
    {
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        const bool giveUpRoot = ::geteuid() == 0;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
                sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) !=
                    SQLITE_OK) {
                ::_exit(1);
            }
            if (giveUpRoot &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(kAnotherUserId, kAnotherUserId, kAnotherUserId) != 0 ||
                 ::setresuid(kAnotherUserId, kAnotherUserId, kAnotherUserId) != 0)) {
                ::_exit(2);
            }
            const char held = 'L';
            if (::write(ready[1], &held, 1) != 1) {
                ::_exit(3);
            }
            char word = 0;
            while (::read(release[0], &word, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        pollfd wait{ready[0], POLLIN, 0};
        char byte = 0;
        held_ = child_ > 0 && ::poll(&wait, 1, 120000) == 1 && ::read(ready[0], &byte, 1) == 1 && byte == 'L';
        ::close(ready[0]);
        user_ = giveUpRoot ? kAnotherUserId : ::geteuid();
    }
    ~EarlierReader() { End(); }
    EarlierReader(const EarlierReader&) = delete;
    EarlierReader& operator=(const EarlierReader&) = delete;

    void End()
    {
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
        }
        if (child_ > 0) {
            int status = 0;
            ::waitpid(child_, &status, 0);
            child_ = -1;
        }
    }

    bool Held() const { return held_; }
    // "it is held by process <pid> (<name>) of user <user> (uid <n>)".
    std::string HeldByWords() const
    {
        return "it is held by process " + std::to_string(child_) + " (" + NameOfThisProcess() + ") of user " +
               UserDatabaseName(user_) + " (uid " + std::to_string(user_) + ")";
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
    uid_t user_ = 0;
};

TEST_F(HistoryDayFileOwnerTest, AnotherAccountsReadTransactionOnTheDayFileIsNamedWithItsProcessAndUser)
{
    MakeTodaysFile();
    const std::string path = HistoryFilePath(today_);
    EarlierReader reader(path);
    ASSERT_TRUE(reader.Held());
    const std::string heldBy = reader.HeldByWords();

    AppCore::StartHistoryRecorder();
    RecordOwnAndTarget(noon_);
    EXPECT_EQ(TakeLines(), OwnerStrings{kOwnerLinePrefix + path + " is locked by another program; it is left as it is" +
                                        kOwnerRetryWords + "; " + heldBy});
    EXPECT_EQ(TakeToast(), today_ + ".hdb 被其他程序占用，航迹暂存，稍后写入");

    // Still held as the recorder stops: the rows lost are told with it too.
    {
        TestSupport::ClockFollowingRealTime running(clock_);
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    }
    EXPECT_EQ(TakeLines(), OwnerStrings{kOwnerLinePrefix + path +
                                        " is locked by another program: the 2 rows of 12:00:00 to 12:00:01 kept for "
                                        "it were never written and are lost; " +
                                        heldBy});
    reader.End();
    EXPECT_EQ(OwnTimes(today_), OwnerStrings{std::to_string(noon_ - 3600)});
}

}  // namespace
}  // namespace Velkor
