// A file or folder of the working folder that is another account's and that the user may not write is told with its
// owner, its mode and the command that gives it back: the settings store in the start's failure message and on
// standard error (the start cannot go on without it). A link inside the working folder is told as the link, with no
// command, which would act through it. And a file that another process holds locked is told with that
// process and its user, as the system's list of file locks names them. The owner's start is played by a forked child
// that gives up root for uid 65534, where the tests run as root; elsewhere those cases skip.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppCore.h"
#include "app/Application.h"
#include "app/FileReports.h"
#include "app/MessageBox.h"
#include "base/KeyValueTable.h"
#include "chart/EngineServices.h"
#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::kAnotherUserId;
using TestSupport::TempDir;
using TestSupport::UserDatabaseName;
using ReportStrings = std::vector<std::string>;

UnwritableEntry EntryOf(std::string path, bool folder, uid_t owner, std::string name, mode_t mode)
{
    return UnwritableEntry{std::move(path), folder, owner, std::move(name), mode};
}

TEST(UnwritableReportsTest, TheEntriesAreToldWithTheirOwnersModesAndWhatGivesThemBack)
{
    const std::string working = "/home/pilot/helmward/Velkor.Pilot";
    const std::string store = working + "/.velkor.cfg";
    const std::string day = working + "/hisdb/20250101.hdb";
    const std::string list = working + "/userdb/usermark.lst";
    const std::string ships = working + "/cacheDb/cache.db";
    const std::string chown = "sudo chown -R pilot: " + working;
    const std::string data = "/data/Velkor.Pilot";
    const std::string chownData = "sudo chown -R pilot: " + data;
    const std::string thirdsFile = "/home/third/20250101.hdb";
    const std::string thirdsFolder = "/home/third/private";
    const auto linkOf = [](std::string path, bool folder, std::string target, mode_t mode) {
        UnwritableEntry link = EntryOf(std::move(path), folder, 1002, "third", mode);
        link.link = true;
        link.linkTarget = std::move(target);
        link.linkOwner = 1001;
        link.linkOwnerName = "mate";
        return link;
    };
    const std::string linkWords =
        "no command is given for what a link inside the working folder leads to, as it would act through the link: "
        "put the file or folder itself in the link's place";
    const std::string linkScreen = "不为工作文件夹内的符号链接所指之处给出命令：请以文件或文件夹本身替换该链接";
    const auto mend = [](MendKind kind, std::string command, std::string folderOwner) {
        EntryMend made;
        made.kind = kind;
        made.command = std::move(command);
        made.user = "pilot";
        made.folderOwner = std::move(folderOwner);
        return made;
    };
    struct Case {
        const char* what;
        std::string subject;
        UnwritableFinding finding;
        std::string line;
        std::string screen;
        std::string toast;
    };
    const Case cases[] = {
        {"the store, root's, in a folder nobody else writes: the start stops",
         store,
         {{EntryOf(store, false, 0, "root", 0644)}, mend(MendKind::GiveFolderBack, chown, "")},
         "it is user root's (uid 0), mode 0644, which user pilot may not write; to give the working folder back to "
         "user pilot: " +
             chown,
         "该文件属于用户 root（uid 0），权限 0644\n当前用户 pilot 无法写入，请运行以下命令交还工作文件夹：\n" + chown,
         "属于用户 root，无法写入；请运行 " + chown},
        {"the store and the working folder, both root's",
         store,
         {{EntryOf(store, false, 0, "root", 0600), EntryOf(working, true, 0, "root", 0755)},
          mend(MendKind::GiveFolderBack, chown, "")},
         "it is user root's (uid 0), mode 0600, and " + working +
             " is user root's (uid 0), mode 0755, which user pilot may not write; to give the working folder back to "
             "user pilot: " +
             chown,
         "该文件属于用户 root（uid 0），权限 0600\n" + working +
             " 属于用户 root（uid 0），权限 0755\n当前用户 pilot 无法写入，请运行以下命令交还工作文件夹：\n" + chown,
         "属于用户 root，无法写入；请运行 " + chown},
        {"a day file a colleague's copy made, in a folder shared with him",
         day,
         {{EntryOf(day, false, 1001, "mate", 0660)},
          mend(MendKind::GiveUserAccess, "sudo setfacl -R -P -m u:pilot:rw " + day, "")},
         "it is user mate's (uid 1001), mode 0660, which user pilot may not write; the working folder is shared with "
         "other accounts, so to give user pilot access beside them: sudo setfacl -R -P -m u:pilot:rw " +
             day,
         "该文件属于用户 mate（uid 1001），权限 0660\n当前用户 pilot "
         "无法写入；工作文件夹与其他用户共用，请运行以下命令为其添加权限：\nsudo setfacl -R -P -m u:pilot:rw " +
             day,
         "属于用户 mate，无法写入；请运行 sudo setfacl -R -P -m u:pilot:rw " + day},
        {"a list and its folder of an account without a name, shared",
         list,
         {{EntryOf(list, false, 4321, "", 0640), EntryOf(working + "/userdb", true, 4321, "", 02770)},
          mend(MendKind::GiveUserAccess,
               "sudo setfacl -R -P -m u:pilot:rw " + list + " && sudo setfacl -R -P -m u:pilot:rwX " + working +
                   "/userdb",
               "")},
         "it is uid 4321's, mode 0640, and " + working +
             "/userdb is uid 4321's, mode 2770, which user pilot may not write; the working folder is shared with "
             "other accounts, so to give user pilot access beside them: sudo setfacl -R -P -m u:pilot:rw " +
             list + " && sudo setfacl -R -P -m u:pilot:rwX " + working + "/userdb",
         "该文件属于uid 4321，权限 0640\n" + working +
             "/userdb 属于uid 4321，权限 2770\n当前用户 pilot "
             "无法写入；工作文件夹与其他用户共用，请运行以下命令为其添加权限：\n"
             "sudo setfacl -R -P -m u:pilot:rw " +
             list + " && sudo setfacl -R -P -m u:pilot:rwX " + working + "/userdb",
         "属于uid 4321，无法写入；请运行 sudo setfacl -R -P -m u:pilot:rw " + list +
             " && sudo setfacl -R -P -m u:pilot:rwX " + working + "/userdb"},
        {"the store's journal, another account's, beside the store and the working folder, both root's",
         store,
         {{EntryOf(store, false, 0, "root", 0600), EntryOf(store + "-journal", false, 1001, "mate", 0600),
           EntryOf(working, true, 0, "root", 0755)},
          mend(MendKind::GiveFolderBack, chown, "")},
         "it is user root's (uid 0), mode 0600, and " + store +
             "-journal, the journal of a write that was cut short, which must be rolled back before the file can be "
             "read, is user mate's (uid 1001), mode 0600, and " +
             working +
             " is user root's (uid 0), mode 0755, which user pilot may not read and write; to give the working folder "
             "back to user pilot: " +
             chown,
         "该文件属于用户 root（uid 0），权限 0600\n" + store +
             "-journal（写入中断时留下的日志文件，须回滚后才能读取该文件）属于用户 mate（uid 1001），权限 0600\n" +
             working + " 属于用户 root（uid 0），权限 0755\n当前用户 pilot 无法读写，请运行以下命令交还工作文件夹：\n" +
             chown,
         "属于用户 root，无法读写；请运行 " + chown},
        {"a day file's write-ahead log alone, a colleague's, in a folder shared with him",
         day,
         {{EntryOf(day + "-wal", false, 1001, "mate", 0660)},
          mend(MendKind::GiveUserAccess, "sudo setfacl -R -P -m u:pilot:rw " + day + "-wal", "")},
         day +
             "-wal, the write-ahead log of writes not yet in the file, which must be read with it, is user mate's "
             "(uid 1001), mode 0660, which user pilot may not read and write; the working folder is shared with "
             "other accounts, so to give user pilot access beside them: sudo setfacl -R -P -m u:pilot:rw " +
             day + "-wal",
         day +
             "-wal（预写日志文件，其中的写入尚未并入该文件，须与该文件一起读取）属于用户 mate（uid 1001），权限 "
             "0660\n当前用户 pilot 无法读写；工作文件夹与其他用户共用，请运行以下命令为其添加权限：\nsudo setfacl "
             "-R -P -m u:pilot:rw " +
             day + "-wal",
         "其日志文件属于用户 mate，无法读写；请运行 sudo setfacl -R -P -m u:pilot:rw " + day + "-wal"},
        {"the ship database in another user's own working folder",
         ships,
         {{EntryOf(ships, false, 1001, "mate", 0600)}, mend(MendKind::StartAsOwner, "", "user mate (uid 1001)")},
         "it is user mate's (uid 1001), mode 0600, which user pilot may not write: the working folder belongs to user "
         "mate (uid 1001), not to this user; start the program as that user",
         "该文件属于用户 mate（uid 1001），权限 0600\n当前用户 pilot "
         "无法写入：工作文件夹不属于该用户，请以其所属用户身份启动程序",
         "属于用户 mate，无法写入；请以工作文件夹所属用户身份启动程序"},
        {"today's day file a colleague's link to a third account's file: no command",
         day,
         {{linkOf(day, false, thirdsFile, 0600)}, mend(MendKind::ReplaceLinks, "", "")},
         "it is user mate's (uid 1001) link to " + thirdsFile +
             ", which is user third's (uid 1002), mode 0600, which user pilot may not write; " + linkWords,
         "该文件是用户 mate（uid 1001）的符号链接，指向 " + thirdsFile +
             "，其属于用户 third（uid 1002），权限 0600\n当前用户 pilot 无法写入；" + linkScreen,
         "是指向 " + thirdsFile + " 的符号链接，属于用户 third，无法写入；请以文件或文件夹本身替换该链接"},
        {"the history folder a colleague's link, in a working folder of root's whose place leads to a data folder",
         day,
         {{linkOf(working + "/hisdb", true, thirdsFolder, 0700), EntryOf(working, true, 0, "root", 0755)},
          mend(MendKind::GiveFolderBack, chownData, "")},
         working + "/hisdb is user mate's (uid 1001) link to " + thirdsFolder +
             ", which is user third's (uid 1002), mode 0700, and " + working +
             " is user root's (uid 0), mode 0755, which user pilot may not write; to give the working folder back to "
             "user pilot: " +
             chownData + "; " + linkWords,
         working + "/hisdb 是用户 mate（uid 1001）的符号链接，指向 " + thirdsFolder +
             "，其属于用户 third（uid 1002），权限 0700\n" + working + " 属于用户 root（uid 0），权限 0755\n" +
             linkScreen + "\n当前用户 pilot 无法写入，请运行以下命令交还工作文件夹：\n" + chownData,
         "是指向 " + thirdsFolder + " 的符号链接，属于用户 third，无法写入；请运行 " + chownData +
             "，并以文件或文件夹本身替换符号链接"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UnwritableLine(c.subject, c.finding), c.line);
        EXPECT_EQ(UnwritableScreenText(c.subject, c.finding), c.screen);
        EXPECT_EQ(UnwritableToastWords(c.finding), c.toast);
    }
    // Named by its path where it is not the subject, with what it costs where that is given.
    const UnwritableFinding folder{{EntryOf(working + "/hisdb", true, 0, "root", 0755)},
                                   {MendKind::GiveFolderBack, chown, "pilot", ""}};
    EXPECT_EQ(UnwritableLine("", folder, "no day file can be made in it"),
              working +
                  "/hisdb is user root's (uid 0), mode 0755, which user pilot may not write: no day file can be "
                  "made in it; to give the working folder back to user pilot: " +
                  chown);
}

// The working folder for the reports while it lives, the entries told and the toasts kept forgotten, the lines
// recorded.
class ReportsOfWorkingFolder {
public:
    explicit ReportsOfWorkingFolder(const std::string& working) : saved_(WorkingFolder())
    {
        SetWorkingFolder(working);
        ForgetToldUnwritableEntries();
        ForgetKeptFileReports();
        SetFileReportWriter([this](std::string_view line) { lines_.emplace_back(line); });
    }
    ~ReportsOfWorkingFolder()
    {
        SetFileReportWriter({});
        ForgetKeptFileReports();
        ForgetToldUnwritableEntries();
        SetWorkingFolder(saved_);
    }
    ReportsOfWorkingFolder(const ReportsOfWorkingFolder&) = delete;
    ReportsOfWorkingFolder& operator=(const ReportsOfWorkingFolder&) = delete;

    ReportStrings TakeLines() { return std::exchange(lines_, {}); }
    static std::string TakeToast()
    {
        std::string text = KeptFileReportText();
        ForgetKeptFileReports();
        return text;
    }

private:
    std::string saved_;
    ReportStrings lines_;
};

// "user nobody's (uid 65534)", "uid 4321's" where the user database names nobody of that number.
std::string OwnersInUserDatabase(uid_t uid)
{
    const passwd* entry = ::getpwuid(uid);
    const std::string number = "uid " + std::to_string(uid);
    return entry == nullptr ? number + "'s" : "user " + std::string(entry->pw_name) + "'s (" + number + ")";
}

// A colleague replaced the history folder of a working folder he shares with the pilot by a link to a third
// account's private folder: the start names the link, whose it is, where it leads and what stands there, and gives
// no command, which would act through the link (as `setfacl -R` would, giving the pilot the third account's folder);
// so does the day file reached through it.
TEST(UnwritableReportsTest, ALinkInTheWorkingFolderIsToldAsTheLinkWithNoCommand)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to other accounts";
    }
    if (!TestSupport::AccessListToolsInstalled()) {
        GTEST_SKIP() << TestSupport::kNoAccessListTools;
    }
    TempDir temp;
    if (!TestSupport::FileSystemKeepsAccessLists(temp.Path())) {
        GTEST_SKIP() << TestSupport::kNoAccessListsHere;
    }
    const std::string working = temp.MakeDir("program/Velkor.Pilot");
    ASSERT_EQ(::chmod(working.c_str(), 0700), 0);
    ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rwx"}, working));
    constexpr uid_t kThird = 4321;
    const std::string third = temp.MakeDir("third");
    ASSERT_EQ(::chown(third.c_str(), kThird, kThird), 0);
    ASSERT_EQ(::chmod(third.c_str(), 0700), 0);
    const std::string history = working + "/hisdb";
    ASSERT_EQ(::symlink(third.c_str(), history.c_str()), 0);
    ASSERT_EQ(::lchown(history.c_str(), kAnotherUserId, kAnotherUserId), 0);
    const std::string told = history + " is " + OwnersInUserDatabase(kAnotherUserId) + " link to " + third +
                             ", which is " + OwnersInUserDatabase(kThird) + ", mode 0700, which user " +
                             UserDatabaseName(0) + " may not write: ";
    const std::string mend =
        "; no command is given for what a link inside the working folder leads to, as it would act through the "
        "link: put the file or folder itself in the link's place";

    ReportsOfWorkingFolder reports(working + "/");
    TestSupport::FilePermissionsEnforced permissions(temp.Path());
    if (!permissions.Enforced()) {
        GTEST_SKIP() << "this process writes any file whatever its permissions";
    }
    EXPECT_TRUE(ReportUnwritableEntry(history + "/", "the history folder", "no day file can be made in it"));
    EXPECT_EQ(reports.TakeLines(),
              ReportStrings{"Helmward - Corvane: the history folder " + told + "no day file can be made in it" + mend});
    const passwd* thirdsEntry = ::getpwuid(kThird);
    const std::string thirdsScreen = thirdsEntry == nullptr ? "uid 4321" : "用户 " + std::string(thirdsEntry->pw_name);
    EXPECT_EQ(reports.TakeToast(), "hisdb 是指向 " + third + " 的符号链接，属于" + thirdsScreen +
                                       "，无法写入；请以文件或文件夹本身替换该链接");

    // The day file behind it: named, then the link; nothing behind the link is looked at.
    ForgetToldUnwritableEntries();
    const std::string day = history + "/20250101.hdb";
    EXPECT_TRUE(ReportUnwritableEntry(day, "the history day file", "today's traffic cannot be recorded in it"));
    EXPECT_EQ(reports.TakeLines(), ReportStrings{"Helmward - Corvane: the history day file " + day + ": " + told +
                                                 "today's traffic cannot be recorded in it" + mend});
}

// The file's device and inode as the system's list of file locks writes them ("fe:00:10953842").
std::string ListedFile(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return "00:00:0";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long>(info.st_ino));
    return text;
}

std::string CommandNameOf(int pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(UnwritableReportsTest, ALockedFileIsToldWithTheProcessesThatHoldIt)
{
    TempDir temp;
    const std::string file = temp.WriteFile("20250101.hdb", "x");
    const std::string at = " " + ListedFile(file) + " 1073741826 1073742335\n";
    const int self = static_cast<int>(::getpid());
    // A process of this test's user that is not this process: this process's parent.
    const int other = static_cast<int>(::getppid());
    struct stat parent {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(other)).c_str(), &parent), 0);
    const std::string otherWords = "process " + std::to_string(other) + " (" + CommandNameOf(other) + ") of user " +
                                   UserDatabaseName(parent.st_uid) + " (uid " + std::to_string(parent.st_uid) + ")";
    const std::string otherScreen =
        std::to_string(other) + "（" + CommandNameOf(other) + "，用户 " + UserDatabaseName(parent.st_uid) + "）";
    const struct {
        const char* what;
        std::string list;
        std::string words;
        std::string screen;
    } cases[] = {
        {"another process's read transaction", "1: POSIX  ADVISORY  READ " + std::to_string(other) + at,
         "it is held by " + otherWords, "占用进程：" + otherScreen},
        {"this process's own connection alone", "1: POSIX  ADVISORY  WRITE " + std::to_string(self) + at, "", ""},
        {"this process and another",
         "1: POSIX  ADVISORY  WRITE " + std::to_string(self) + at + "2: POSIX  ADVISORY  READ " +
             std::to_string(other) + at,
         "it is held by " + otherWords, "占用进程：" + otherScreen},
        {"an open file description's lock, and another process's",
         "1: POSIX  ADVISORY  READ " + std::to_string(other) + at + "2: OFDLCK ADVISORY  READ -1" + at,
         "it is held by " + otherWords +
             " and a process the program cannot name (the lock is an open file description's, which the system's "
             "list of file locks ties to no process)",
         "占用进程：" + otherScreen + "、系统未指明的进程"},
        {"a holder of another process namespace and an open file description's lock",
         "1: OFDLCK ADVISORY  WRITE -1" + at + "2: POSIX  ADVISORY  READ 0" + at,
         "it is held by a process of another process namespace, which the system's list of file locks does not name "
         "and a process the program cannot name (the lock is an open file description's, which the system's list of "
         "file locks ties to no process)",
         "占用进程：系统未指明的进程"},
        {"a flock lock whose taker's number process 1 has now, beside SQLite's lock of another process",
         "1: FLOCK  ADVISORY  READ 1" + at + "2: POSIX  ADVISORY  READ " + std::to_string(other) + at,
         "it is held by " + otherWords, "占用进程：" + otherScreen},
        {"a flock lock alone", "1: FLOCK  ADVISORY  WRITE " + std::to_string(other) + at,
         "the system's list of file locks names no process holding it now", "系统的文件锁列表中现已没有占用进程"},
        {"nobody any more", "1: POSIX  ADVISORY  READ 77" + std::string(" 00:00:1 0 EOF\n"),
         "the system's list of file locks names no process holding it now", "系统的文件锁列表中现已没有占用进程"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string list = temp.WriteFile("locks", c.list);
        EXPECT_EQ(LockHoldersWords(file, list), c.words);
        EXPECT_EQ(LockHoldersScreenText(file, list), c.screen);
    }
    // Where the system does not tell.
    EXPECT_EQ(LockHoldersWords(file, temp.Join("no-list")), "which process holds it the system does not tell (" +
                                                                temp.Join("no-list") + ": No such file or directory)");
    EXPECT_EQ(LockHoldersScreenText(file, temp.Join("no-list")),
              "无法得知占用进程（" + temp.Join("no-list") + "：No such file or directory）");
}

// Runs the body in a forked child as uid 65534 and gives back the text it wrote; nothing where the child could not
// become that user or did not end as it should.
std::optional<std::string> TextOfAnotherUsersRun(const std::function<std::string()>& body)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const int status = TestSupport::RunAsAnotherUser([&body, &ends] {
        const std::string text = body();
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t wrote = ::write(ends[1], text.data() + written, text.size() - written);
            if (wrote <= 0) {
                return 1;
            }
            written += static_cast<size_t>(wrote);
        }
        return 0;
    });
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(ends[0]);
    if (status != 0) {
        return std::nullopt;
    }
    return text;
}

// The start as uid 65534, through the application object: the lines on standard error and the failure message.
std::string StartAsAnotherUser(const std::string& programFolder)
{
    ReportStrings lines;
    SetFileReportWriter([&lines](std::string_view line) { lines.emplace_back(line); });
    ReportStrings boxes;
    const ScopedMessageBoxFunction recordBoxes(
        [&boxes](const std::string&, const std::string& text) { boxes.push_back(text); });
    AppCoreShell core(programFolder);
    ApplicationParts parts;
    parts.core = &core;
    Application application(std::move(parts));
    const StartOutcome outcome = application.InitInstance();
    std::string text = outcome == StartOutcome::StartFailed ? "failed\n" : "started\n";
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    for (const std::string& box : boxes) {
        text += "box: " + box + "\n";
    }
    SetFileReportWriter({});
    return text;
}

// The start as uid 65534 once more, through the core alone: "started " or "failed " and the screen size of its
// settings; "no run" where the child could not be that user or did not end as it should.
std::string StartAgainAsAnotherUser(const std::string& programFolder)
{
    const std::optional<std::string> again = TextOfAnotherUsersRun([&programFolder] {
        AppCoreShell core(programFolder);
        const bool started = core.Startup();
        const std::string size = KeyValueTable::Settings().Get("ScreenSize");
        core.Shutdown();
        return (started ? "started " : "failed ") + size;
    });
    return again.value_or("no run");
}

// A store root's left in a program folder of the user's own (uid 65534): the start stops, and the failure message and
// standard error name the store (and the working folder where that is root's too), whose they are, their modes and
// the command that gives them back; once that command is run, the start goes on. In a working folder shared with
// another account, the command gives the user an entry of the store's access list instead.
TEST(UnwritableReportsTest, AStoreTheUserMayNotWriteStopsTheStartNamingItsOwnerAndTheMend)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    const std::string user = UserDatabaseName(kAnotherUserId);
    struct Case {
        const char* what;
        mode_t storeMode;
        bool workingRoots;
        bool dataFolder;
        bool shared;
        // Below "应用初始化失败！\n", and after "Helmward - Corvane: ", "{s}" standing for the store, "{w}" for the
        // working folder, "{u}" for the user; the command follows both.
        std::string box;
        std::string line;
        std::string command;
    };
    const Case cases[] = {
        {"a store of root's that the user may read", 0644, false, true, false,
         "设置文件无法写入：\n{s}\n该文件属于用户 root（uid 0），权限 0644\n当前用户 {u} "
         "无法写入，请运行以下命令交还工作文件夹：\n",
         "the settings store {s} cannot be written; it is user root's (uid 0), mode 0644, which user {u} may not "
         "write; to give the working folder back to user {u}: ",
         "sudo chown -R {u}: {w}"},
        {"a store of root's that the user may not read", 0600, false, true, false,
         "设置文件没有读取权限：\n{s}\n该文件属于用户 root（uid 0），权限 0600\n当前用户 {u} "
         "无法写入，请运行以下命令交还工作文件夹：\n",
         "the settings store {s} cannot be read: permission denied; it is user root's (uid 0), mode 0600, which user "
         "{u} may not write; to give the working folder back to user {u}: ",
         "sudo chown -R {u}: {w}"},
        {"a working folder of root's with its store", 0644, true, true, false,
         "设置文件无法写入：\n{s}\n该文件属于用户 root（uid 0），权限 0644\n{w} 属于用户 root（uid 0），权限 "
         "0755\n当前用户 {u} 无法写入，请运行以下命令交还工作文件夹：\n",
         "the settings store {s} cannot be written; it is user root's (uid 0), mode 0644, and {w} is user root's "
         "(uid 0), mode 0755, which user {u} may not write; to give the working folder back to user {u}: ",
         "sudo chown -R {u}: {w}"},
        {"a working folder of root's without its data folder", 0644, true, false, false,
         "海图数据文件夹无法使用：\n{w}/data\ncannot be made: Permission denied\n{w} 属于用户 root（uid 0），权限 "
         "0755\n当前用户 {u} 无法写入，请运行以下命令交还工作文件夹：\n",
         "the chart data folder {w}/data cannot be made: Permission denied; {w} is user root's (uid 0), mode 0755, "
         "which user {u} may not write; to give the working folder back to user {u}: ",
         "sudo chown -R {u}: {w}"},
        {"a store of root's in a working folder shared with another account", 0600, false, true, true,
         "设置文件没有读取权限：\n{s}\n该文件属于用户 root（uid 0），权限 0600\n当前用户 {u} "
         "无法写入；工作文件夹与其他用户共用，请运行以下命令为其添加权限：\n",
         "the settings store {s} cannot be read: permission denied; it is user root's (uid 0), mode 0600, which user "
         "{u} may not write; the working folder is shared with other accounts, so to give user {u} access beside "
         "them: ",
         "sudo setfacl -R -P -m u:{u}:rw {s}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.shared && !TestSupport::AccessListToolsInstalled()) {
            GTEST_SKIP() << TestSupport::kNoAccessListTools;
        }
        TempDir temp(reachable);
        ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
        const std::string program = temp.MakeDir("program");
        ASSERT_EQ(::chown(program.c_str(), kAnotherUserId, kAnotherUserId), 0);
        const std::string working = program + "/Velkor.Pilot";
        const std::string store = working + "/.velkor.cfg";
        ASSERT_EQ(::mkdir(working.c_str(), 0755), 0);
        {
            KeyValueTable made;
            ASSERT_TRUE(made.OpenFile(store, "config"));
            ASSERT_TRUE(made.Set("ScreenSize", "21.500000"));
        }
        ASSERT_EQ(::chmod(store.c_str(), c.storeMode), 0);
        if (c.dataFolder) {
            // As the earlier version's start made it: the working folder's owner's.
            ASSERT_EQ(::mkdir((working + "/data").c_str(), 0755), 0);
            if (!c.workingRoots) {
                ASSERT_EQ(::chown((working + "/data").c_str(), kAnotherUserId, kAnotherUserId), 0);
            }
        }
        if (!c.workingRoots) {
            ASSERT_EQ(::chown(working.c_str(), kAnotherUserId, kAnotherUserId), 0);
            ASSERT_EQ(::chmod(working.c_str(), 0700), 0);
        }
        if (c.shared) {
            if (!TestSupport::FileSystemKeepsAccessLists(temp.Path())) {
                GTEST_SKIP() << TestSupport::kNoAccessListsHere;
            }
            ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:4321:rwx"}, working));
        }
        const auto fill = [&](std::string text) {
            const std::pair<const char*, std::string> marks[] = {{"{s}", store}, {"{w}", working}, {"{u}", user}};
            for (const auto& [mark, value] : marks) {
                for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                    text.replace(at, 3, value);
                }
            }
            return text;
        };
        const std::string command = fill(c.command);
        const std::optional<std::string> said =
            TextOfAnotherUsersRun([&program] { return StartAsAnotherUser(program); });
        ASSERT_TRUE(said.has_value());
        EXPECT_EQ(*said, "failed\nHelmward - Corvane: " + fill(c.line) + command +
                             "; the program cannot start\nbox: 应用初始化失败！\n" + fill(c.box) + command + "\n");

        // The command given (as root, so without its sudo), the user's start goes on with his settings.
        std::string run = command;
        for (size_t at = run.find("sudo "); at != std::string::npos; at = run.find("sudo ")) {
            run.erase(at, 5);
        }
        ASSERT_TRUE(TestSupport::RunTool({"/bin/sh", "-c", run})) << run;
        EXPECT_EQ(StartAgainAsAnotherUser(program), "started 21.500000");
    }
}

// A colleague's copy without the journal's access (an earlier version) died inside a write to the settings store of a
// working folder the user shares with him: its journal, the colleague's, of the store's mode and with no entry for
// the user, keeps the user's start out. The failure message and standard error say so, naming the journal, its owner
// and the command that gives the user access to it; once that is run, the write is rolled back and the start goes on
// with the settings saved before it.
TEST(UnwritableReportsTest, AJournalOfAColleaguesWriteCutShortStopsTheStartNamingItsOwnerAndTheMend)
{
    const TestSupport::TempDirForSharing sharing;
    if (sharing.Why() != nullptr) {
        GTEST_SKIP() << sharing.Why();
    }
    const std::string user = UserDatabaseName(kAnotherUserId);
    const std::string program = sharing.Dir().MakeDir("program");
    ASSERT_EQ(::chown(program.c_str(), kAnotherUserId, kAnotherUserId), 0);
    const std::string working = program + "/Velkor.Pilot";
    const std::string store = working + "/.velkor.cfg";
    const std::string journal = store + "-journal";
    ASSERT_EQ(::mkdir(working.c_str(), 0700), 0);
    {
        KeyValueTable made;
        ASSERT_TRUE(made.OpenFile(store, "config"));
        ASSERT_TRUE(made.Set("ScreenSize", "21.500000"));
    }
    ASSERT_EQ(::mkdir((working + "/data").c_str(), 0700), 0);
    for (const std::string& path : {working, working + "/data", store}) {
        ASSERT_EQ(::chown(path.c_str(), kAnotherUserId, kAnotherUserId), 0);
    }
    // The colleague (uid 4321) may write the working folder and the store by entries of their access lists.
    ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:4321:rwx"}, working));
    ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:4321:rw"}, store));
    // His write, cut short, left its journal as SQLite makes it by itself: his, of the store's mode.
    ASSERT_TRUE(TestSupport::LeaveJournalWithoutAccess(store, "`config`", 4321, 0660));

    const std::string command = "sudo setfacl -R -P -m u:" + user + ":rw " + journal;
    const std::optional<std::string> said = TextOfAnotherUsersRun([&program] { return StartAsAnotherUser(program); });
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(*said,
              "failed\nHelmward - Corvane: the settings store " + store +
                  " cannot be read: the journal SQLite left beside it may not be read and written; " + journal +
                  ", the journal of a write that was cut short, which must be rolled back before the file can "
                  "be read, is uid 4321's, mode 0660, which user " +
                  user + " may not read and write; the working folder is shared with other accounts, so to give user " +
                  user + " access beside them: " + command +
                  "; the program cannot start\nbox: 应用初始化失败！\n设置文件旁的日志文件无法读写：\n" + store + "\n" +
                  journal + "（写入中断时留下的日志文件，须回滚后才能读取该文件）属于uid 4321，权限 0660\n当前用户 " +
                  user + " 无法读写；工作文件夹与其他用户共用，请运行以下命令为其添加权限：\n" + command + "\n");

    // The command given (as root, so without its sudo), the user's start rolls the write back and goes on with his
    // settings.
    ASSERT_TRUE(TestSupport::RunTool({"/bin/sh", "-c", command.substr(5)}));
    EXPECT_EQ(StartAgainAsAnotherUser(program), "started 21.500000");
    struct stat left {};
    EXPECT_NE(::lstat(journal.c_str(), &left), 0) << "the journal was left";
}

}  // namespace
}  // namespace Velkor
