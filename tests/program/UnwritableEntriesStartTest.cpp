// With the program's real wiring, a start that meets entries of its working folder that are another account's and
// that the user may not write (the history folder, list files, the ship database, left root's by a start as root of
// an earlier version or a restore) goes on without them and tells of each once: on standard error with its owner, its
// mode and the command that gives it back (a list its store cannot open, in the store's own line), and in one toast.
// In a working folder nobody else writes the command hands the whole folder back; in one shared with another account
// it gives the user an entry of each one's access list.
// Once the command is run, the next start tells of nothing. The user is played by a forked child that gives up root
// for uid 65534; elsewhere the cases skip.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/FileReports.h"
#include "chart/SpaceServices.h"
#include "program/InstallServices.h"
#include "render/ChartEngine.h"
#include "render/WebMapTiles.h"
#include "tests/program/ListStores.h"
#include "tests/program/ProgramProcessObjects.h"
#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::kAnotherUserId;
using TestSupport::UserDatabaseName;

// The program's services in the core while it lives, its process objects put back at the end.
class UnwritableStartCore {
public:
    explicit UnwritableStartCore(const std::string& programFolder) : core_(programFolder)
    {
        TestSupport::ClearProgramListStores();
        AppCoreHooks hooks;
        InstallServices(hooks);
        SetAppCoreHooks(hooks);
    }
    ~UnwritableStartCore()
    {
        core_.Shutdown();
        SetAppCoreHooks({});
        SetEngineHooks(DefaultEngineHooks());
        InstallTaskService(nullptr);
        InstallSpaceService(nullptr);
        InstallWebMapFetchService(nullptr);
        TestSupport::ResetProgramProcessObjects();
        TestSupport::ClearProgramListStores();
    }
    UnwritableStartCore(const UnwritableStartCore&) = delete;
    UnwritableStartCore& operator=(const UnwritableStartCore&) = delete;

    AppCoreShell& Core() { return core_; }

private:
    AppCoreShell core_;
};

// A start as uid 65534 in a forked child: "started" or "failed", the lines on standard error and the toast kept for
// the main window, each on a line; nothing where the child could not be that user.
std::optional<std::string> StartAsTheOtherAccount(const std::string& programFolder)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const int status = TestSupport::RunAsAnotherUser([&programFolder, &ends] {
        std::vector<std::string> lines;
        SetFileReportWriter([&lines](std::string_view line) { lines.emplace_back(line); });
        std::string text;
        {
            UnwritableStartCore program(programFolder);
            text = program.Core().Startup() ? "started\n" : "failed\n";
        }
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        text += "toast: " + KeptFileReportText() + "\n";
        return ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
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

TEST(UnwritableEntriesStartTest, TheStartGoesOnAndTellsOfEachEntryItMayNotWriteOnceWithTheMend)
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
        bool shared;
        // The toast, "{w}" standing for the working folder and "{u}" for the user.
        std::string toast;
        // The command for the list that cannot be opened, the history folder, the list that can only be read and
        // the ship database.
        std::string unopenedCommand;
        std::string historyCommand;
        std::string listCommand;
        std::string shipsCommand;
    };
    const Case cases[] = {
        {"a working folder nobody else writes", false,
         "localRoute.lst 读取失败；属于用户 root，无法写入；请运行 sudo chown -R {u}: "
         "{w}；hisdb、usermark.lst、cache.db "
         "属于用户 root，无法写入；请运行 sudo chown -R {u}: {w}",
         "sudo chown -R {u}: {w}", "sudo chown -R {u}: {w}", "sudo chown -R {u}: {w}", "sudo chown -R {u}: {w}"},
        {"a working folder shared with another account through its access list", true,
         "localRoute.lst 读取失败；属于用户 root，无法写入；请运行 sudo setfacl -R -P -m u:{u}:rw "
         "{w}/userdb/localRoute.lst；hisdb 属于用户 root，无法写入；请运行 sudo setfacl -R -P -m u:{u}:rwX "
         "{w}/hisdb；usermark.lst 属于用户 root，无法写入；请运行 sudo setfacl -R -P -m u:{u}:rw "
         "{w}/userdb/usermark.lst；cache.db 属于用户 root，无法写入；请运行 sudo setfacl -R -P -m u:{u}:rw "
         "{w}/cacheDb/cache.db",
         "sudo setfacl -R -P -m u:{u}:rw {w}/userdb/localRoute.lst", "sudo setfacl -R -P -m u:{u}:rwX {w}/hisdb",
         "sudo setfacl -R -P -m u:{u}:rw {w}/userdb/usermark.lst",
         "sudo setfacl -R -P -m u:{u}:rw {w}/cacheDb/cache.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.shared && !TestSupport::AccessListToolsInstalled()) {
            GTEST_SKIP() << TestSupport::kNoAccessListTools;
        }
        TestSupport::TempDir temp(reachable);
        ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
        const std::string program = temp.MakeDir("program");
        ASSERT_EQ(::chown(program.c_str(), kAnotherUserId, kAnotherUserId), 0);
        const std::string working = program + "/Velkor.Pilot";
        if (c.shared) {
            if (!TestSupport::FileSystemKeepsAccessLists(temp.Path())) {
                GTEST_SKIP() << TestSupport::kNoAccessListsHere;
            }
            ASSERT_EQ(::mkdir(working.c_str(), 0700), 0);
            ASSERT_EQ(::chown(working.c_str(), kAnotherUserId, kAnotherUserId), 0);
            ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:4321:rwx"}, working));
        }
        // The user's first start makes what the program keeps; then root takes three of its entries (as a start
        // as root of an earlier version, or a restore, leaves them).
        const std::optional<std::string> first = StartAsTheOtherAccount(program);
        ASSERT_TRUE(first.has_value());
        ASSERT_EQ(first->substr(0, 8), "started\n") << *first;
        const std::string unopened = working + "/userdb/localRoute.lst";
        const std::string history = working + "/hisdb";
        const std::string list = working + "/userdb/usermark.lst";
        const std::string ships = working + "/cacheDb/cache.db";
        for (const auto& [path, mode] :
             {std::pair{unopened, 0600}, std::pair{history, 0755}, std::pair{list, 0644}, std::pair{ships, 0644}}) {
            ASSERT_EQ(::chown(path.c_str(), 0, 0), 0) << path;
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0) << path;
        }
        const auto fill = [&](std::string text) {
            for (const auto& [mark, value] : {std::pair{"{w}", working}, std::pair{"{u}", user}}) {
                for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                    text.replace(at, 3, value);
                }
            }
            return text;
        };
        const std::string mend = c.shared ? "; the working folder is shared with other accounts, so to give user " +
                                                user + " access beside them: "
                                          : "; to give the working folder back to user " + user + ": ";
        const std::string owned = " is user root's (uid 0), mode ";
        const std::string mayNot = ", which user " + user + " may not write: ";
        const std::optional<std::string> second = StartAsTheOtherAccount(program);
        ASSERT_TRUE(second.has_value());
        // The list its store cannot open is told by the store, the others as the start meets them; each once.
        EXPECT_EQ(*second, "started\nHelmward - Corvane: " + unopened +
                               " cannot be opened; the file is kept as it is, and nothing can be saved in it; it" +
                               owned + "0600, which user " + user + " may not write" + mend + fill(c.unopenedCommand) +
                               "\nHelmward - Corvane: the history folder " + history + owned + "0755" + mayNot +
                               "no day file can be made in it" + mend + fill(c.historyCommand) +
                               "\nHelmward - Corvane: the list file " + list + owned + "0644" + mayNot +
                               "nothing can be saved in it" + mend + fill(c.listCommand) +
                               "\nHelmward - Corvane: the ship database " + ships + owned + "0644" + mayNot +
                               "ship particulars cannot be saved in it" + mend + fill(c.shipsCommand) +
                               "\ntoast: " + fill(c.toast) + "\n");

        // The commands run (as root, without their sudo): the next start tells of nothing.
        for (const std::string& command : {c.unopenedCommand, c.historyCommand, c.listCommand, c.shipsCommand}) {
            std::string run = fill(command);
            run.erase(0, 5);
            ASSERT_TRUE(TestSupport::RunTool({"/bin/sh", "-c", run})) << run;
        }
        const std::optional<std::string> third = StartAsTheOtherAccount(program);
        ASSERT_TRUE(third.has_value());
        EXPECT_EQ(*third, "started\ntoast: \n");
    }
}

}  // namespace
}  // namespace Velkor
