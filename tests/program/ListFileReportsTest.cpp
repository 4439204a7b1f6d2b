// A start of the program over the user's list files as a crash or a disk fault may have left them: with the real
// wiring, an empty file is made anew in silence, and each damaged one (cut short, random bytes, a folder in its
// place) is named on standard error with why, and in one toast for the main window, and kept byte for byte.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/FileReports.h"
#include "chart/DataSourceLayer.h"
#include "chart/SpaceServices.h"
#include "chart/UserListFile.h"
#include "overlays/MeasuringTools.h"
#include "overlays/RouteStore.h"
#include "overlays/UserMarkListStore.h"
#include "program/InstallServices.h"
#include "render/ChartEngine.h"
#include "tests/program/ListStores.h"
#include "tests/support/ListFileRows.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::ReadWholeFile;
using TestSupport::AddLongRows;
using TestSupport::TempDir;
using Strings = std::vector<std::string>;

// The three files, in the order the start opens them.
const char* const kReportedFiles[] = {"localRoute.lst", "usermark.lst", "UserTool.lst"};

// Whole files of each kind, made by their stores, with enough rows to span a few pages.
void WriteWholeListFiles(const std::string& folder)
{
    // The route and mark stores are locals and end with this function, while the bearing lines and
    // range markers are process-wide. Those are cleared at the end and their file path emptied;
    // otherwise the next start would find them loaded and not open the file in its own folder.
    RouteStore routes;
    routes.LoadLocalRoutes(folder + "localRoute.lst");
    // The rows go in after the store has made the file, because they are added to a layer that
    // must already exist. The same order holds for the other two files.
    AddLongRows(folder + "localRoute.lst", UserListFile::kLayerName);
    UserMarkListStore marks([folder] { return folder + "usermark.lst"; });
    marks.OpenFile(true);
    AddLongRows(folder + "usermark.lst", UserListFile::kLayerName);
    SetToolFilePath(folder + "UserTool.lst");
    EBLs::Instance().OpenToolFile(true);
    AddLongRows(folder + "UserTool.lst", kBearingLineLayer);
    EBLs::Instance().Clear();
    FRMs::Instance().Clear();
    SetToolFilePath({});
}

// Sets up the real wiring with the report writer redirected into a list. The stores and kept
// reports are cleared both before and after, so neither an earlier test in the process nor this
// one leaks into the next.
class ListFileReportsTest : public ::testing::Test {
protected:
    ListFileReportsTest()
    {
        TestSupport::ClearProgramListStores();
        ForgetKeptFileReports();
        // The writer captures this fixture, so the destructor has to take it out again before the
        // list of lines is gone.
        SetFileReportWriter([this](std::string_view line) { lines.emplace_back(line); });
        AppCoreHooks hooks;
        InstallServices(hooks);
        SetAppCoreHooks(std::move(hooks));
    }
    ~ListFileReportsTest() override
    {
        SetAppCoreHooks({});
        SetEngineHooks(DefaultEngineHooks());
        InstallTaskService(nullptr);
        SetFileReportWriter({});
        ForgetKeptFileReports();
        TestSupport::ClearProgramListStores();
    }

    Strings lines;
};

TEST_F(ListFileReportsTest, EachDamagedFileIsNamedWithWhyAndKeptAndAnEmptyOneIsMadeAnew)
{
    enum class Damage { Empty, Truncated, Random, Folder };
    // A null reason marks the case in which nothing may be reported; the others hold the words
    // expected in the report line.
    const struct {
        const char* what;
        Damage damage;
        const char* why;
    } cases[] = {
        {"empty", Damage::Empty, nullptr},
        {"cut short", Damage::Truncated, "is damaged"},
        {"random bytes", Damage::Random, "is not a database"},
        {"a folder in its place", Damage::Folder, "is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string userFolder = temp.MakeDir("Velkor.Pilot/userdb") + "/";
        const std::string wholeFolder = temp.MakeDir("whole") + "/";
        // The whole files are made in a folder of their own and copied over, so the user folder
        // holds nothing but the damaged files. Only the truncated case needs them.
        if (c.damage == Damage::Truncated) {
            WriteWholeListFiles(wholeFolder);
        }
        std::vector<std::string> before;
        for (const char* name : kReportedFiles) {
            const std::string path = userFolder + name;
            switch (c.damage) {
            case Damage::Empty: temp.WriteFile(std::string("Velkor.Pilot/userdb/") + name, ""); break;
            case Damage::Truncated:
                std::filesystem::copy_file(wholeFolder + name, path);
                // Half the size is kept, rounded down, so a file of 40960 bytes ends at 20480. Its
                // beginning is intact, which is why the expected reason is damage and not that the
                // file is no database.
                ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path) / 2)), 0);
                break;
            case Damage::Random:
                temp.WriteFile(std::string("Velkor.Pilot/userdb/") + name, std::string(3000, '\x5A'));
                break;
            // Writing a file below the list's name turns that name into a folder, and the file
            // inside serves to show later that the folder was left alone.
            case Damage::Folder: temp.WriteFile(std::string("Velkor.Pilot/userdb/") + name + "/inside", "kept"); break;
            }
            // A folder has no bytes to read, but an empty entry is still added so that before[i]
            // keeps matching kReportedFiles[i].
            before.push_back(c.damage == Damage::Folder ? std::string() : ReadWholeFile(path));
        }
        // Drops whatever was reported by the case before or while the files were being made, so
        // only the start below is measured.
        lines.clear();

        {
            AppCoreShell core(temp.Path());
            ASSERT_TRUE(core.Startup());
            core.Shutdown();
        }
        // The stores let go of this case's files before they are inspected, and the next case's
        // start will open its own.
        TestSupport::ClearProgramListStores();

        // An empty file is meant to change, so this branch checks that each list can now be opened
        // and skips the byte comparison below.
        if (c.why == nullptr) {
            EXPECT_EQ(lines, Strings{});
            EXPECT_EQ(KeptFileReportText(), "");
            UserListFile list;
            EXPECT_TRUE(list.Open(userFolder + "usermark.lst"));
            EXPECT_TRUE(list.Open(userFolder + "localRoute.lst"));
            DataSource tools;
            ASSERT_TRUE(tools.Open(userFolder + "UserTool.lst"));
            EXPECT_TRUE(HasToolFileLayout(tools));
            continue;
        }
        Strings expected;
        // The comparison is of the whole list, so it also fixes the order of the reports and that
        // each file is named exactly once.
        for (const char* name : kReportedFiles) {
            expected.push_back("Helmward - Corvane: " + userFolder + name + " " + c.why +
                               "; the file is kept as it is, and nothing can be saved in it");
        }
        EXPECT_EQ(lines, expected);
        // The three reports on standard error become a single text here, with the file names
        // joined in the order of the start.
        EXPECT_EQ(KeptFileReportText(), "localRoute.lst、usermark.lst、UserTool.lst 读取失败");
        for (size_t i = 0; i < std::size(kReportedFiles); ++i) {
            const std::string path = userFolder + kReportedFiles[i];
            if (c.damage == Damage::Folder) {
                EXPECT_EQ(ReadWholeFile(path + "/inside"), "kept") << path;
            } else {
                EXPECT_EQ(ReadWholeFile(path), before[i]) << path;
            }
        }
        // Kept reports pile up until they are forgotten, and the next case compares the whole
        // text. The empty case has none to forget, so its early continue does not matter.
        ForgetKeptFileReports();
    }
}

}  // namespace
}  // namespace Velkor
