// The user's list files as their stores meet them at a start: an empty file is made anew and takes a save; a
// damaged one (cut short, a damaged page inside, random bytes, a folder in its place) is found, said why (LastFileError), and kept exactly
// as it is, also when a save is tried afterwards.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/WorkingFolderLinks.h"
#include "chart/DataSourceLayer.h"
#include "chart/UserListFile.h"
#include "overlays/MeasuringTools.h"
#include "overlays/RouteStore.h"
#include "overlays/UserMarkListStore.h"
#include "tests/support/LinkedEntries.h"
#include "tests/support/ListFileRows.h"
#include "tests/support/MemoryTempFolder.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::AddLongRows;
using TestSupport::ReadWholeFile;
using TestSupport::TempDir;

// One store over its file: its start-up load (why the file cannot be used, as the store says), a save, and a whole
// file of many rows made through the store.
struct DamageStore {
    const char* fileName;
    std::function<ListFileError(const std::string& path)> load;
    std::function<bool(const std::string& path)> save;
    std::function<void(const std::string& path)> fill;
};

void ResetToolLists(const std::string& path)
{
    EBLs::Instance().Clear();
    FRMs::Instance().Clear();
    SetToolFilePath(path);
}

UserMark DamageTestMark(int32_t i)
{
    UserMark mark;
    mark.prim = 2;
    mark.markName = std::string(150, static_cast<char>('a' + i % 26));
    mark.points = {{i, i}, {i + 100, i + 50}};
    return mark;
}

std::vector<DamageStore> DamageStores()
{
    return {
        {"usermark.lst",
         [](const std::string& path) {
             UserMarkListStore store([path] { return path; });
             store.OpenFile(true);
             return store.LastFileError();
         },
         [](const std::string& path) {
             UserMarkListStore store([path] { return path; });
             return store.AddMark(DamageTestMark(1), "实线") > 0;
         },
         [](const std::string& path) {
             UserMarkListStore store([path] { return path; });
             store.OpenFile(true);
             AddLongRows(path, UserListFile::kLayerName);
         }},
        {"localRoute.lst",
         [](const std::string& path) {
             RouteStore store;
             store.LoadLocalRoutes(path);
             return store.LastFileError();
         },
         [](const std::string& path) {
             RouteStore store;
             return store.LoadLocalRoutes(path) && store.CreateRoute("saved") > 0;
         },
         [](const std::string& path) {
             RouteStore store;
             store.LoadLocalRoutes(path);
             AddLongRows(path, UserListFile::kLayerName);
         }},
        {"UserTool.lst",
         [](const std::string& path) {
             ResetToolLists(path);
             EBLs::Instance().OpenToolFile(true);
             return EBLs::Instance().fileError.load();
         },
         [](const std::string& path) {
             ResetToolLists(path);
             EBLs::Instance().OpenToolFile(true);
             return EBLs::Instance().AddEbl() > 0;
         },
         [](const std::string& path) {
             ResetToolLists(path);
             EBLs::Instance().OpenToolFile(true);
             AddLongRows(path, kBearingLineLayer);
         }},
    };
}

enum class Damage { Empty, Truncated, DamagedPage, Random, Folder };

class ListFileDamageTest : public ::testing::Test {
protected:
    ~ListFileDamageTest() override
    {
        EBLs::Instance().Clear();
        FRMs::Instance().Clear();
        SetToolFilePath({});
    }

    // What is found in the files matters here, not whether they would survive a power cut.
    TestSupport::ScopedMemoryTempFolder memory;
};

TEST_F(ListFileDamageTest, AnEmptyFileIsMadeAnewAndADamagedOneIsReportedAndKeptAsItIs)
{
    const struct {
        const char* what;
        Damage damage;
        ListFileError error;
    } cases[] = {
        {"empty", Damage::Empty, ListFileError::None},
        {"cut short", Damage::Truncated, ListFileError::Damaged},
        {"a damaged page inside", Damage::DamagedPage, ListFileError::Damaged},
        {"random bytes", Damage::Random, ListFileError::NotADatabase},
        {"a folder in its place", Damage::Folder, ListFileError::NotAFile},
    };
    for (const DamageStore& store : DamageStores()) {
        SCOPED_TRACE(store.fileName);
        TempDir dir;
        const std::string whole = dir.Join(std::string("whole-") + store.fileName);
        store.fill(whole);
        ASSERT_GT(std::filesystem::file_size(whole), 16384u) << "the whole file spans a few pages";
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string path = dir.MakeDir(c.what) + "/" + store.fileName;
            switch (c.damage) {
            case Damage::Empty: dir.WriteFile(std::string(c.what) + "/" + store.fileName, ""); break;
            case Damage::Truncated:
                std::filesystem::copy_file(whole, path);
                ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(whole) / 2)), 0);
                break;
            case Damage::DamagedPage: {
                // The header of a page in the middle overwritten; the pages new rows go to stay sound.
                std::string bytes = ReadWholeFile(whole);
                const size_t page = (bytes.size() / 4096 / 2) * 4096;
                for (size_t i = page; i < page + 12; ++i) {
                    bytes[i] = static_cast<char>(0xA5);
                }
                dir.WriteFile(std::string(c.what) + "/" + store.fileName, bytes);
                break;
            }
            case Damage::Random: {
                std::string bytes;
                for (int i = 0; i < 3000; ++i) {
                    bytes += static_cast<char>((i * 7919 + 13) % 251);
                }
                dir.WriteFile(std::string(c.what) + "/" + store.fileName, bytes);
                break;
            }
            case Damage::Folder: dir.WriteFile(std::string(c.what) + "/" + store.fileName + "/inside", "kept"); break;
            }
            const std::string before = c.damage == Damage::Folder ? std::string() : ReadWholeFile(path);

            const ListFileError found = store.load(path);
            EXPECT_EQ(found, c.error) << "the file " << ListFileErrorText(found);
            if (c.error == ListFileError::None) {
                // Made anew, whole, and it takes a save.
                UserListFile list;
                EXPECT_TRUE(store.fileName == std::string("UserTool.lst") || list.Open(path));
                EXPECT_TRUE(store.save(path));
                continue;
            }
            // Reported and kept: the save that follows is refused, and not a byte changes.
            EXPECT_FALSE(store.save(path));
            if (c.damage == Damage::Folder) {
                EXPECT_EQ(ReadWholeFile(path + "/inside"), "kept");
                EXPECT_TRUE(std::filesystem::is_directory(path));
            } else {
                EXPECT_EQ(ReadWholeFile(path), before);
            }
            EXPECT_FALSE(FileExists(path + ".new"));
            EXPECT_FALSE(FileExists(path + "-journal"));
        }
    }
}

// A colleague who may write the pilot's user folder puts a link at a list's name, or the user folder itself, to a
// file or folder of the pilot's: each store finds the link (LastFileError), refuses a save, and nothing the link
// leads to is read, changed or made.
TEST_F(ListFileDamageTest, ALinkAtAListsNameOrFolderIsNeverReadOrWrittenThrough)
{
    const struct {
        const char* what;
        // The link's target, relative to the private folder, and where the link stands, relative to the working
        // folder ("{file}" stands for the list's name).
        const char* target;
        const char* link;
        ListFileError error;
    } cases[] = {
        {"a link to a whole list of the pilot's", "{file}", "userdb/{file}", ListFileError::Link},
        {"a link to a name where nothing stands", "new.lst", "userdb/{file}", ListFileError::Link},
        {"the user folder a link to a folder of the pilot's", "", "userdb", ListFileError::InLinkedFolder},
    };
    for (const DamageStore& store : DamageStores()) {
        SCOPED_TRACE(store.fileName);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const auto named = [&store](std::string text) {
                const size_t at = text.find("{file}");
                return at == std::string::npos ? text : text.replace(at, 6, store.fileName);
            };
            TempDir dir;
            const std::string working = dir.MakeDir("Velkor.Pilot");
            const std::string hidden = dir.MakeDir("private");
            store.fill(hidden + "/" + store.fileName);
            if (std::string(c.link) != "userdb") {
                dir.MakeDir("Velkor.Pilot/userdb");
            }
            std::filesystem::create_symlink(hidden + "/" + named(c.target), working + "/" + named(c.link));
            SetWorkingFolderOnDisk(working);
            const std::vector<std::string> before = TestSupport::ContentsBelow(hidden);
            const std::string path = working + "/userdb/" + store.fileName;

            EXPECT_EQ(store.load(path), c.error);
            EXPECT_FALSE(store.save(path));
            EXPECT_EQ(TestSupport::ContentsBelow(hidden), before);
            EXPECT_TRUE(std::filesystem::is_symlink(working + "/" + named(c.link)));
            SetWorkingFolderOnDisk({});
        }
    }
}

}  // namespace
}  // namespace Velkor
