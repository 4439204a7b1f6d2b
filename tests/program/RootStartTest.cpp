// A start as root (sudo) beside another user's program, with the program's real wiring: what the start makes in his
// program folder (the working folder, its "data", the settings store, "hisdb/", "userdb/" with the list files, the
// ship particulars' "cacheDb/cache.db") and a day file of the history with its companion, made there as the
// recorder makes them, are all his, so that his own next start can write them. The test runs where the tests run as
// root and skips, saying so, where they do not.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "base/FileSystem.h"
#include "chart/SpaceServices.h"
#include "program/InstallServices.h"
#include "render/ChartEngine.h"
#include "render/WebMapTiles.h"
#include "tests/program/ProgramProcessObjects.h"
#include "tests/support/FolderOfAnotherUser.h"
#include "tests/support/TempDir.h"
#include "traffic/HistoryDb.h"

namespace Velkor {
namespace {

using TestSupport::AnotherUsersOwner;
using TestSupport::FolderOfAnotherUser;
using TestSupport::OwnerOf;

TEST(RootStartTest, AStartAsRootBesideAnotherUsersProgramMakesHisWorkingFolderHis)
{
    TestSupport::TempDir temp;
    const FolderOfAnotherUser program(temp.Join("pilot-program"));
    if (!program.Made()) {
        GTEST_SKIP() << TestSupport::kNoFolderOfAnotherUser;
    }
    std::vector<std::string> said;
    SetOwnerHandoverReporter([&said](std::string_view line) { said.emplace_back(line); });
    AppCoreHooks hooks;
    InstallServices(hooks);
    SetAppCoreHooks(hooks);
    {
        AppCoreShell core(program.Path());
        ASSERT_TRUE(core.Startup());
        // The day's file of the history and its companion, as the recorder makes them.
        HistoryDb day;
        ASSERT_TRUE(day.Create(HistoryFilePath("20261216"), true));
        ASSERT_TRUE(AddCompanionEntry(day.Companion(), 413000001, "HAI XUN"));
        day.Close();
        core.Shutdown();
    }
    SetAppCoreHooks({});
    SetEngineHooks(DefaultEngineHooks());
    InstallTaskService(nullptr);
    InstallSpaceService(nullptr);
    InstallWebMapFetchService(nullptr);
    SetOwnerHandoverReporter({});
    EXPECT_TRUE(TestSupport::ResetProgramProcessObjects());

    // (The list files of "userdb/" are made by the first start of a process only, which another test may have been.)
    for (const char* made : {"Velkor.Pilot", "Velkor.Pilot/data", "Velkor.Pilot/.velkor.cfg", "Velkor.Pilot/hisdb",
                             "Velkor.Pilot/hisdb/20261216.hdb", "Velkor.Pilot/hisdb/20261216.hdb.txt",
                             "Velkor.Pilot/userdb", "Velkor.Pilot/cacheDb", "Velkor.Pilot/cacheDb/cache.db"}) {
        EXPECT_EQ(OwnerOf(program.Join(made)), AnotherUsersOwner()) << made;
    }
    // Nothing else the start made stays root's.
    EXPECT_EQ(TestSupport::EntriesNotOfAnotherUser(program.Path()), std::vector<std::string>());
    EXPECT_EQ(said, std::vector<std::string>());
}

}  // namespace
}  // namespace Velkor
