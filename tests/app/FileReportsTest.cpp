// Files of the pilot's that cannot be read are told of: a line on standard error naming the file and why, and a
// toast naming it once the main window shows; a damaged settings store is moved aside whole and the program starts
// on default settings.
#include "app/FileReports.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppCore.h"
#include "app/Application.h"
#include "app/MainDialog.h"
#include "app/MessageBox.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/LinkedEntries.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/StoreLockHolder.h"
#include "tests/support/TempDir.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::ReadWholeFile;
using TestSupport::TempDir;
using Strings = std::vector<std::string>;

// Records the lines and toasts of the reports, and leaves the reports, the toast function and the root pack as it
// found them.
class FileReportsTest : public ::testing::Test {
protected:
    FileReportsTest()
    {
        ForgetKeptFileReports();
        SetFileReportWriter([this](std::string_view line) { lines.emplace_back(line); });
        SetToastFunction([this](uiRootPack*, std::string_view text) { toasts.emplace_back(text); });
    }
    ~FileReportsTest() override
    {
        SetRootPack(nullptr);
        ForgetKeptFileReports();
        SetFileReportWriter({});
        SetToastFunction({});
    }

    Strings lines;
    Strings toasts;
};

TEST_F(FileReportsTest, ReportsBeforeTheMainWindowAreKeptAndShownAsOneToast)
{
    ReportUnreadableFile("/w/userdb/localRoute.lst", "is damaged");
    ReportUnreadableFile("/w/userdb/usermark.lst", "is not a database");
    ReportUnreadableFile("/w/userdb/usermark.lst", "is not a database");
    // The lines at once, each naming its file and why.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Helmward - Corvane: /w/userdb/localRoute.lst is damaged; the file is kept as it is, and "
                        "nothing can be saved in it");
    EXPECT_NE(lines[1].find("/w/userdb/usermark.lst is not a database"), std::string::npos);
    // No toast without a main window; one toast, each file named once, when it shows.
    EXPECT_TRUE(toasts.empty());
    ShowKeptFileReports();
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(KeptFileReportText(), "localRoute.lst、usermark.lst 读取失败");
    uiRootPack root;
    SetRootPack(&root);
    ShowKeptFileReports();
    EXPECT_EQ(toasts, Strings{"localRoute.lst、usermark.lst 读取失败"});
    EXPECT_EQ(KeptFileReportText(), "");
    ShowKeptFileReports();
    EXPECT_EQ(toasts.size(), 1u);

    // While the main window shows, a report toasts at once.
    ReportUnreadableFile("/w/userdb/UserTool.lst", "is not a file");
    EXPECT_EQ(toasts, (Strings{"localRoute.lst、usermark.lst 读取失败", "UserTool.lst 读取失败"}));
}

TEST_F(FileReportsTest, TheSettingsStoreSetAsideIsToldFirst)
{
    ReportUnreadableFile("/w/userdb/usermark.lst", "is damaged");
    ReportSettingsStoreSetAside("/w/.velkor.cfg", "is damaged", "/w/.velkor.cfg.damaged-20260101200000");
    ReportSettingsStoreUnusable("/w/.velkor.cfg", "cannot be written");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Helmward - Corvane: the settings store /w/.velkor.cfg is damaged; it was moved to "
                        "/w/.velkor.cfg.damaged-20260101200000 and the program starts with default settings");
    EXPECT_EQ(lines[2], "Helmward - Corvane: the settings store /w/.velkor.cfg cannot be written; the program "
                        "cannot start");
    EXPECT_EQ(KeptFileReportText(), ".velkor.cfg 读取失败，已改用默认设置；usermark.lst 读取失败");
}

// The settings store's file removed or replaced while the program ran: said as such, never as a want of permission,
// with what was done.
TEST_F(FileReportsTest, ASettingsStoreRemovedOrReplacedWhileTheProgramRanIsSaidWithWhatWasDone)
{
    const struct {
        const char* name;
        StoreRenewal renewal;
        const char* line;
        const char* toast;
    } cases[] = {
        {"removed, made anew",
         {"/w/.velkor.cfg", false, "", true, SqliteFault::None},
         "the settings store /w/.velkor.cfg was removed while the program ran; the store was made anew with every "
         "setting it held, and the settings are saved in it from now on",
         ".velkor.cfg 在程序运行中被删除，已按原有设置重建"},
        {"replaced, made anew",
         {"/w/.velkor.cfg", true, "/w/.velkor.cfg.replaced-20260101200000", true, SqliteFault::None},
         "the settings store /w/.velkor.cfg was replaced while the program ran; what was put in its place was moved "
         "to /w/.velkor.cfg.replaced-20260101200000 (nothing deleted); the store was made anew with every setting it "
         "held, and the settings are saved in it from now on",
         ".velkor.cfg 在程序运行中被替换，已按原有设置重建，放入的文件已另存为 .velkor.cfg.replaced-20260101200000"},
        {"removed with its folder",
         {"/w/.velkor.cfg", false, "", false, SqliteFault::CannotOpen},
         "the settings store /w/.velkor.cfg was removed while the program ran; it could not be made anew: a new file "
         "cannot be opened; the program goes on with the settings it has, but a setting changed is not saved until "
         "the store can be made anew (tried again at each change and when the program ends)",
         ".velkor.cfg 在程序运行中被删除，无法重建，更改的设置暂时无法保存"},
        {"replaced by what cannot be moved",
         {"/w/.velkor.cfg", true, "", false, SqliteFault::NoPermission},
         "the settings store /w/.velkor.cfg was replaced while the program ran; it could not be made anew: what was "
         "put in its place cannot be moved aside (it cannot be read or written for want of permission); the program "
         "goes on with the settings it has, but a setting changed is not saved until the store can be made anew "
         "(tried again at each change and when the program ends)",
         ".velkor.cfg 在程序运行中被替换，无法重建，更改的设置暂时无法保存"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        ForgetKeptFileReports();
        ReportSettingsStoreRenewed(c.renewal);
        EXPECT_EQ(lines, Strings{std::string("Helmward - Corvane: ") + c.line});
        EXPECT_EQ(KeptFileReportText(), c.toast);
    }
}

TEST_F(FileReportsTest, FilesReportedInTheirOwnWordsShareAToastByTheirWords)
{
    ReportFile("the history day file /w/hisdb/20240309.hdb is locked", "/w/hisdb/20240309.hdb", "被其他程序占用");
    ReportUnreadableFile("/w/userdb/usermark.lst", "is damaged");
    ReportFile("the history day file /w/hisdb/20240310.hdb is locked", "/w/hisdb/20240310.hdb", "被其他程序占用");
    ReportSettingsStoreSetAside("/w/.velkor.cfg", "is damaged", "/w/.velkor.cfg.damaged-20260101200000");
    ReportFileLine("the history day file /w/hisdb/20240311.hdb is empty");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Helmward - Corvane: the history day file /w/hisdb/20240309.hdb is locked");
    EXPECT_EQ(lines[4], "Helmward - Corvane: the history day file /w/hisdb/20240311.hdb is empty");
    // The settings store first, then the others grouped by their words, in the order the words came.
    EXPECT_EQ(KeptFileReportText(),
              ".velkor.cfg 读取失败，已改用默认设置；20240309.hdb、20240310.hdb 被其他程序占用；usermark.lst 读取失败");
    uiRootPack root;
    SetRootPack(&root);
    ReportFile("line", "/w/hisdb/20240312.hdb", "已恢复记录");
    EXPECT_EQ(toasts, Strings{"20240312.hdb 已恢复记录"});
}

TEST_F(FileReportsTest, AReportFromAnotherThreadIsNeverLostWhileTheWindowComes)
{
    // A thread reports while the main window comes and shows the kept toasts: each report is either among the kept
    // ones or toasts by itself.
    for (int round = 0; round < 50; ++round) {
        toasts.clear();
        ForgetKeptFileReports();
        std::thread reporter([] { ReportFile("line", "/w/hisdb/20240309.hdb", "已损坏"); });
        uiRootPack root;
        SetRootPack(&root);
        ShowKeptFileReports();
        reporter.join();
        ShowKeptFileReports();
        EXPECT_EQ(toasts, Strings{"20240309.hdb 已损坏"});
        SetRootPack(nullptr);
    }
}

TEST_F(FileReportsTest, TheMainDialogShowsTheKeptReportsAMomentAfterItsWindowExists)
{
    FakeClock clock;
    const ScopedClock useClock(clock);
    ReportUnreadableFile("/w/userdb/usermark.lst", "is damaged");
    TestSupport::FakeWindowPort port;
    port.primaryScreen = ScreenRect{0, 0, 1280, 800};
    port.virtualScreen = port.primaryScreen;
    TestSupport::FakeShellCore core;
    {
        MainDialog dialog(&port, &core, nullptr, nullptr);
        dialog.Create();
        dialog.Timer();
        // Not at once: the start's own first toasts would replace it before it is seen.
        clock.AdvanceMilliseconds(kFileReportDelayMs - 1);
        dialog.Timer();
        EXPECT_TRUE(toasts.empty());
        clock.AdvanceMilliseconds(1);
        dialog.Timer();
        EXPECT_EQ(toasts, Strings{"usermark.lst 读取失败"});
        clock.AdvanceMilliseconds(kFileReportDelayMs);
        dialog.Timer();
        EXPECT_EQ(toasts.size(), 1u);
        dialog.Destroy();
    }
    MainChartView().EnableViewRendering(false);
}

// A settings store of many keys, cut to half its length.
void WriteTruncatedStore(const std::string& path)
{
    {
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(path, "config"));
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(store.Set("key" + std::to_string(i), std::string(100, 'v')));
        }
    }
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path) / 2)), 0);
}

class SettingsStoreStartTest : public FileReportsTest {
protected:
    SettingsStoreStartTest() : core(temp.Path()) { AppCore::SetScreenPixels(1920, 1080); }
    ~SettingsStoreStartTest() override { core.Shutdown(); }

    TempDir temp;
    AppCoreShell core;
};

TEST_F(SettingsStoreStartTest, ADamagedStoreIsMovedAsideWholeAndTheProgramStartsOnDefaults)
{
    const TestSupport::ScopedTimeZone zone("CST-8");
    FakeClock clock;
    clock.SetCalendarSeconds(1767268800);  // 2026-01-01 20:00:00 in the zone
    const ScopedClock useClock(clock);
    enum class Damage { Empty, Truncated, Random, Folder };
    const struct {
        const char* what;
        Damage damage;
        const char* why;
    } cases[] = {
        {"empty", Damage::Empty, nullptr},
        {"cut short", Damage::Truncated, "is damaged"},
        {"random bytes", Damage::Random, "is damaged"},
        {"a folder in its place", Damage::Folder, "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string working = temp.MakeDir("Velkor.Pilot");
        const std::string path = working + "/.velkor.cfg";
        switch (c.damage) {
        case Damage::Empty: temp.WriteFile("Velkor.Pilot/.velkor.cfg", ""); break;
        case Damage::Truncated: WriteTruncatedStore(path); break;
        case Damage::Random: temp.WriteFile("Velkor.Pilot/.velkor.cfg", std::string(4096, '\x5A')); break;
        case Damage::Folder: temp.WriteFile("Velkor.Pilot/.velkor.cfg/inside", "kept"); break;
        }
        const std::string before = c.damage == Damage::Folder ? std::string() : ReadWholeFile(path);
        lines.clear();

        ASSERT_TRUE(core.Startup());
        // A new, empty store: the program runs on its defaults.
        EXPECT_TRUE(KeyValueTable::Settings().IsOpen());
        EXPECT_EQ(KeyValueTable::Settings().Count(), 0);
        const std::string aside = path + ".damaged-20260101200000";
        if (c.why == nullptr) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(KeptFileReportText(), "");
            EXPECT_FALSE(std::filesystem::exists(aside));
        } else {
            // Moved aside whole, beside the store, under a name that says so; nothing deleted.
            EXPECT_EQ(LastSettingsStoreOpening().movedTo, aside);
            if (c.damage == Damage::Folder) {
                EXPECT_EQ(ReadWholeFile(aside + "/inside"), "kept");
            } else {
                EXPECT_EQ(ReadWholeFile(aside), before);
            }
            EXPECT_EQ(lines, Strings{"Helmward - Corvane: the settings store " + path + " " + c.why +
                                     "; it was moved to " + aside + " and the program starts with default settings"});
            EXPECT_EQ(KeptFileReportText(), ".velkor.cfg 读取失败，已改用默认设置");
        }
        core.Shutdown();
        ForgetKeptFileReports();
        std::filesystem::remove_all(working);
    }
}

TEST_F(SettingsStoreStartTest, AStoreRemovedWhileTheProgramRunsIsMadeAnewWithEverySettingAndSaid)
{
    ASSERT_TRUE(core.Startup());
    const std::string path = KeyValueTable::Settings().GetStore()->Path();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(KeyValueTable::Settings().Set("RouteName", "north"));
    const int64_t before = KeyValueTable::Settings().Count();
    bool hadPosDev = false;
    KeyValueTable::Settings().Get("PosDev", &hadPosDev);
    lines.clear();
    ForgetKeptFileReports();

    // A clean-up removes the store; the next change of a setting finds it gone.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(KeyValueTable::Settings().Set("PosDev", "1"));
    EXPECT_EQ(lines, Strings{"Helmward - Corvane: the settings store " + path +
                             " was removed while the program ran; the store was made anew with every setting it "
                             "held, and the settings are saved in it from now on"});
    EXPECT_EQ(KeptFileReportText(), ".velkor.cfg 在程序运行中被删除，已按原有设置重建");
    core.Shutdown();

    // The file at the path holds every setting it held, and the change.
    KeyValueTable reopened;
    ASSERT_TRUE(reopened.OpenFile(path, "config"));
    EXPECT_EQ(reopened.Get("RouteName"), "north");
    EXPECT_EQ(reopened.Get("PosDev"), "1");
    EXPECT_EQ(reopened.Count(), before + (hadPosDev ? 0 : 1));
}

TEST_F(SettingsStoreStartTest, AStoreThatCannotBeOpenedNamesItselfAndStopsTheStart)
{
    // A path longer than SQLite takes (512 bytes): the file system makes it, SQLite cannot open it, and nothing
    // stands there to move aside.
    const std::string base = temp.MakeLongDir("base", 600);
    AppCoreShell longCore(base);
    EXPECT_FALSE(longCore.Startup());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Helmward - Corvane: the settings store " + base +
                            "/Velkor.Pilot/.velkor.cfg cannot be opened; the program cannot start");
    EXPECT_EQ(KeptFileReportText(), "");
}

TEST_F(SettingsStoreStartTest, ALinkAtTheStoreStopsTheStartNamingItAndTheCommandThatRemovesIt)
{
    // A link to a folder that does not exist: nothing is made there, and the link stays for the user to remove.
    const std::string working = temp.MakeDir("Velkor.Pilot");
    const std::string store = working + "/.velkor.cfg";
    ASSERT_EQ(symlink(temp.Join("missing/store").c_str(), store.c_str()), 0);
    const std::string owner = "user " + TestSupport::UserDatabaseName(::geteuid()) + " (uid " +
                              std::to_string(::geteuid()) + ")";
    EXPECT_FALSE(core.Startup());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Helmward - Corvane: the settings store " + store + " is a symbolic link to " +
                            temp.Join("missing/store") + ", owned by " + owner +
                            ": nothing is read or written through it; to remove the link (what it leads to stays as "
                            "it is): rm " +
                            store + "; the program cannot start");
    EXPECT_EQ(AppCore::StartFailureText(), "设置文件是符号链接：\n" + store + "\n该链接指向 " + temp.Join("missing/store") +
                                               "，属于" + TestSupport::LinkOwnerScreenWords(store) +
                                               "\n程序不通过符号链接读写设置文件；请运行以下命令删除该链接（其指向的文件保持不变）："
                                               "\nrm " +
                                               store);
    EXPECT_TRUE(std::filesystem::is_symlink(store));
    EXPECT_FALSE(std::filesystem::exists(temp.Join("missing")));
    EXPECT_EQ(KeptFileReportText(), "");
}

// The names in the folder that were set aside as damaged.
Strings SetAsideIn(const std::string& folder)
{
    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".damaged-") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// This process's name (a forked holder of a store keeps it), read from /proc.
std::string ThisProcessesName()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::string ThisUsersName()
{
    const passwd* entry = getpwuid(geteuid());
    return entry == nullptr ? std::to_string(geteuid()) : std::string(entry->pw_name);
}

// "it is held by process <pid> (<name>) of user <user> (uid <n>)": a forked holder of the store, of this process's
// name and user.
std::string HolderOfTheStoreWords(pid_t pid)
{
    return "it is held by process " + std::to_string(pid) + " (" + ThisProcessesName() + ") of user " +
           ThisUsersName() + " (uid " + std::to_string(geteuid()) + ")";
}

// A settings store with a screen size, in the working folder the start uses.
std::string WriteStoreWithScreenSize(const TempDir& temp)
{
    const std::string path = temp.MakeDir("Velkor.Pilot") + "/.velkor.cfg";
    KeyValueTable store;
    EXPECT_TRUE(store.OpenFile(path, "config"));
    EXPECT_TRUE(store.Set("ScreenSize", "21.500000"));
    return path;
}

// Another process (a backup, an SQLite shell) holds the store in an exclusive transaction when the program starts:
// the start says it waits, and goes on with the pilot's settings once the lock goes; nothing is moved aside.
TEST_F(SettingsStoreStartTest, AStoreLockedByAnotherProcessIsWaitedForAndTheStartGoesOnWithItsSettings)
{
    const std::string path = WriteStoreWithScreenSize(temp);
    const std::string before = ReadWholeFile(path);
    TestSupport::StoreLockHolder holder(path);
    ASSERT_TRUE(holder.Held());
    // The other process ends once the start says it waits for it.
    SetFileReportWriter([this, &holder](std::string_view line) {
        lines.emplace_back(line);
        if (line.find("waiting") != std::string_view::npos) {
            EXPECT_TRUE(holder.Release());
        }
    });
    const bool started = core.Startup();
    SetFileReportWriter([this](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(started);
    EXPECT_EQ(lines, Strings{"Helmward - Corvane: the settings store " + path +
                             " is locked by another process; waiting up to 10 s for it; " +
                             HolderOfTheStoreWords(holder.Pid())});
    EXPECT_TRUE(LastSettingsStoreOpening().waitedForLock);
    EXPECT_EQ(LastSettingsStoreOpening().movedTo, "");
    EXPECT_EQ(KeyValueTable::Settings().Get("ScreenSize"), "21.500000");
    EXPECT_EQ(KeptFileReportText(), "");
    core.Shutdown();
    EXPECT_EQ(SetAsideIn(temp.Join("Velkor.Pilot")), Strings{});
    EXPECT_EQ(ReadWholeFile(path), before);
}

// A lock that outlasts the wait (10 s) stops the start: standard error and the failure message name the file and
// the reason, and the store is left where and as it is.
TEST_F(SettingsStoreStartTest, AStoreStillLockedAfterTheWaitStopsTheStartNamingIt)
{
    const std::string path = WriteStoreWithScreenSize(temp);
    const std::string before = ReadWholeFile(path);
    Strings boxes;
    const ScopedMessageBoxFunction recordBoxes(
        [&boxes](const std::string&, const std::string& text) { boxes.push_back(text); });
    pid_t holderPid = -1;
    {
        TestSupport::StoreLockHolder holder(path);
        ASSERT_TRUE(holder.Held());
        holderPid = holder.Pid();
        ApplicationParts parts;
        parts.core = &core;
        Application application(std::move(parts));
        EXPECT_EQ(application.InitInstance(), StartOutcome::StartFailed);
        EXPECT_TRUE(holder.Release());
    }
    // Both name the process that holds the store, with its user, as the system's list of file locks tells.
    EXPECT_EQ(lines, (Strings{"Helmward - Corvane: the settings store " + path +
                                  " is locked by another process; waiting up to 10 s for it; " +
                                  HolderOfTheStoreWords(holderPid),
                              "Helmward - Corvane: the settings store " + path + " is locked by another process; " +
                                  HolderOfTheStoreWords(holderPid) + "; the program cannot start"}));
    EXPECT_EQ(boxes,
              Strings{"应用初始化失败！\n设置文件正被其他程序占用：\n" + path + "\n占用进程：" +
                      std::to_string(holderPid) + "（" + ThisProcessesName() + "，用户 " + ThisUsersName() + "）"});
    EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
    EXPECT_EQ(SetAsideIn(temp.Join("Velkor.Pilot")), Strings{});
    EXPECT_EQ(ReadWholeFile(path), before);
}

// A store of mode 000 (the program run without the capabilities that let root read any file): the start stops,
// standard error and the failure message name the file and the reason, and the file is left as it is.
TEST_F(SettingsStoreStartTest, AStoreThatMayNotBeReadStopsTheStartNamingIt)
{
    const std::string path = WriteStoreWithScreenSize(temp);
    const std::string before = ReadWholeFile(path);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const std::string said = temp.Join("said.txt");
    const int code = TestSupport::RunWithoutReadOverride([&] {
        const int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (probe >= 0) {
            close(probe);
            return TestSupport::kNoReadOverrideUnavailable;
        }
        Strings boxes;
        const ScopedMessageBoxFunction recordBoxes(
            [&boxes](const std::string&, const std::string& text) { boxes.push_back(text); });
        ApplicationParts parts;
        parts.core = &core;
        Application application(std::move(parts));
        const StartOutcome outcome = application.InitInstance();
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        for (const std::string& box : boxes) {
            text += "box: " + box + "\n";
        }
        temp.WriteFile("said.txt", text);
        return outcome == StartOutcome::StartFailed ? 0 : 1;
    });
    if (code == TestSupport::kNoReadOverrideUnavailable) {
        GTEST_SKIP() << "this process cannot give up reading files of mode 000";
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadWholeFile(said), "Helmward - Corvane: the settings store " + path +
                                       " cannot be read: permission denied; the program cannot start\n"
                                       "box: 应用初始化失败！\n设置文件没有读取权限：\n" +
                                       path + "\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0u);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(SetAsideIn(temp.Join("Velkor.Pilot")), Strings{});
}

// The core's start failures as the pilot and an operator see them: the failure message names what failed, its path
// and why (the system's words where it gave a reason), standard error says the same on one line, and the lock's
// record for other starts gets that line. A folder this user may not write is played with the test's thread working
// without the capabilities that let root write any folder.
TEST_F(FileReportsTest, EachStartFailureOfTheCoreNamesWhatFailedItsPathAndWhy)
{
    struct Case {
        const char* what;
        // Prepares the base folder under the test's folder; gives the base folder.
        std::function<std::string(TempDir&)> prepare;
        std::string box;   // below "应用初始化失败！", "{}" standing for the test's folder
        std::string line;  // the same
        bool enforced = false;
    };
    const Case cases[] = {
        {"the working folder a link to a folder that is not there (a data disk not mounted)",
         [](TempDir& t) {
             EXPECT_EQ(symlink("/nonexistent/disk/Velkor.Pilot", t.Join("Velkor.Pilot").c_str()), 0);
             return t.Path();
         },
         "工作文件夹无法使用：\n{}Velkor.Pilot\nis a link to \"/nonexistent/disk/Velkor.Pilot\", which cannot be "
         "reached: No such file or directory",
         "the working folder {}Velkor.Pilot is a link to \"/nonexistent/disk/Velkor.Pilot\", which cannot be "
         "reached: No such file or directory"},
        {"the chart data folder a link to a folder that is not there",
         [](TempDir& t) {
             t.MakeDir("Velkor.Pilot");
             EXPECT_EQ(symlink("/nonexistent/charts", t.Join("Velkor.Pilot/data").c_str()), 0);
             return t.Path();
         },
         "海图数据文件夹无法使用：\n{}Velkor.Pilot/data\nis a link to \"/nonexistent/charts\", which cannot be "
         "reached: No such file or directory",
         "the chart data folder {}Velkor.Pilot/data is a link to \"/nonexistent/charts\", which cannot be reached: "
         "No such file or directory"},
        {"a read-only program folder without a working folder",
         [](TempDir& t) {
             const std::string base = t.MakeDir("program");
             EXPECT_EQ(chmod(base.c_str(), 0555), 0);
             return base;
         },
         "工作文件夹无法使用：\n{}program/Velkor.Pilot\ncannot be made: Permission denied",
         "the working folder {}program/Velkor.Pilot cannot be made: Permission denied", true},
        {"a file where the program folder should be", [](TempDir& t) { return t.WriteFile("program", "x"); },
         "程序文件夹无法使用：\n{}program\nis a file, not a folder",
         "the program folder {}program is a file, not a folder"},
        {"a pipe at the settings store's place",
         [](TempDir& t) {
             t.MakeDir("Velkor.Pilot");
             EXPECT_EQ(mkfifo(t.Join("Velkor.Pilot/.velkor.cfg").c_str(), 0600), 0);
             return t.Path();
         },
         "设置文件读取出错：\n{}Velkor.Pilot/.velkor.cfg",
         "the settings store {}Velkor.Pilot/.velkor.cfg cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const auto fill = [&temp](std::string text) {
            for (size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}")) {
                text.replace(at, 2, temp.Path());
            }
            return text;
        };
        const std::string base = c.prepare(temp);
        lines.clear();
        Strings boxes;
        const ScopedMessageBoxFunction recordBoxes(
            [&boxes](const std::string&, const std::string& text) { boxes.push_back(text); });
        TestSupport::ScriptedInstanceLock lock;
        StartOutcome outcome = StartOutcome::MainDialogClosed;
        {
            AppCoreShell core(base);
            ApplicationParts parts;
            parts.core = &core;
            parts.lock = &lock;
            std::optional<TestSupport::FilePermissionsEnforced> permissions;
            if (c.enforced) {
                permissions.emplace(temp.Path());
                if (!permissions->Enforced()) {
                    chmod(temp.Join("program").c_str(), 0755);
                    GTEST_SKIP() << "this process cannot give up writing any folder";
                }
            }
            Application application(std::move(parts));
            outcome = application.InitInstance();
            EXPECT_EQ(application.ExitInstance(), kStartFailedExitCode);
        }
        chmod(temp.Join("program").c_str(), 0755);
        EXPECT_EQ(outcome, StartOutcome::StartFailed);
        EXPECT_EQ(boxes, Strings{"应用初始化失败！\n" + fill(c.box)});
        EXPECT_EQ(lines, Strings{"Helmward - Corvane: " + fill(c.line) + "; the program cannot start"});
        EXPECT_EQ(lock.calls, (Strings{"create", "announce failed: " + fill(c.line)}));
    }
}

// A file, or a link to a file, at the working folder's place or at its data folder's is never deleted: it is moved
// aside under a name of its own, named on standard error and in a start toast, and the program starts in a new folder.
TEST_F(FileReportsTest, AFileAtAFoldersPlaceIsMovedAsideAndNamed)
{
    const TestSupport::ScopedTimeZone zone("CST-8");
    FakeClock clock;
    clock.SetCalendarSeconds(1767268800);  // 2026-01-01 20:00:00 in the zone
    const ScopedClock useClock(clock);
    struct Case {
        const char* what;
        std::function<void(TempDir&)> prepare;
        std::string folder;  // below the test's folder
        std::string line;    // after the path and " was "
        std::string toast;
    };
    const Case cases[] = {
        {"a plain file at the working folder's place", [](TempDir& t) { t.WriteFile("Velkor.Pilot", "x"); },
         "Velkor.Pilot", "a file; it was moved to {}.file-20260101200000 and a new working folder was made",
         "Velkor.Pilot 是文件，已改名为 Velkor.Pilot.file-20260101200000，并新建文件夹"},
        {"a link to a file at the working folder's place",
         [](TempDir& t) {
             const std::string file = t.WriteFile("notes.txt", "x");
             EXPECT_EQ(symlink(file.c_str(), t.Join("Velkor.Pilot").c_str()), 0);
         },
         "Velkor.Pilot", "a link to a file; it was moved to {}.file-20260101200000 and a new working folder was made",
         "Velkor.Pilot 是指向文件的符号链接，已改名为 Velkor.Pilot.file-20260101200000，并新建文件夹"},
        {"a plain file at the data folder's place", [](TempDir& t) { t.WriteFile("Velkor.Pilot/data", "x"); },
         "Velkor.Pilot/data", "a file; it was moved to {}.file-20260101200000 and a new chart data folder was made",
         "data 是文件，已改名为 data.file-20260101200000，并新建文件夹"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        c.prepare(temp);
        lines.clear();
        AppCoreShell core(temp.Path());
        AppCore::SetScreenPixels(1920, 1080);
        ASSERT_TRUE(core.Startup());
        const std::string path = temp.Path() + c.folder;
        std::string line = c.line;
        line.replace(line.find("{}"), 2, path);
        EXPECT_EQ(lines, Strings{"Helmward - Corvane: the " +
                                 std::string(c.folder == "Velkor.Pilot" ? "working folder " : "chart data folder ") +
                                 path + " was " + line});
        EXPECT_EQ(KeptFileReportText(), c.toast);
        EXPECT_EQ(ReadWholeFile(path + ".file-20260101200000"), "x");
        EXPECT_EQ(GetPathKind(Utf8ToWide(path)), PathKind::Directory);
        core.Shutdown();
        ForgetKeptFileReports();
    }
}

}  // namespace
}  // namespace Velkor
