// A new data source made whole: built in one transaction beside its path and put in place with the file and the
// folder synced, never leaving a half-made file at the path; layers made inside the builder's transaction; and why a
// list file that is there cannot be used.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"
#include "chart/UserListFile.h"
#include "tests/support/PublishSteps.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::PublishSteps;
using TestSupport::ReadWholeFile;
using TestSupport::TempDir;

FieldList NoteFields()
{
    FieldList fields;
    fields.AddField("Name", kFieldText);
    fields.AddField("Size", kFieldDouble);
    return fields;
}

// The names in the folder, sorted.
std::vector<std::string> FolderNames(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FolderPathOf(const TempDir& dir)
{
    return dir.Path().substr(0, dir.Path().size() - 1);
}

TEST(DataSourceCreateWholeTest, TheFileIsBuiltInOneTransactionBesideThePathAndThenPutInPlace)
{
    TempDir dir;
    const std::string path = dir.Join("notes.zde");
    PublishSteps steps;
    DataSource source;
    bool sawTransaction = false;
    bool sawNothingAtThePath = false;
    ASSERT_TRUE(source.CreateWhole(path, PublishMode::KeepContent, [&](DataSource& file) {
        sawTransaction = file.InTransaction();
        sawNothingAtThePath = !FileExists(path) && file.Path() == path + std::string(kBuildingSuffix);
        return file.CreateLayer("first", NoteFields()) != nullptr &&
               file.CreateLayer("second", NoteFields()) != nullptr;
    }));
    EXPECT_TRUE(sawTransaction);
    EXPECT_TRUE(sawNothingAtThePath);
    // Open at its path with both layers; nothing else is left in the folder.
    EXPECT_TRUE(source.IsOpen());
    EXPECT_EQ(source.Path(), path);
    ASSERT_EQ(source.LayerCount(), 2u);
    EXPECT_NE(source.FindLayer("FIRST"), nullptr);
    EXPECT_FALSE(source.InTransaction());
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"notes.zde"});
    EXPECT_EQ(steps.Steps(), PublishSteps::Whole(path + ".new", path, FolderPathOf(dir)));
    source.Close();
    ASSERT_TRUE(source.Open(path));
    EXPECT_EQ(source.LayerCount(), 2u);
    EXPECT_TRUE(source.IsIntact(true));
}

TEST(DataSourceCreateWholeTest, AFailedBuildLeavesNothingBehind)
{
    TempDir dir;
    const std::string path = dir.Join("notes.zde");
    DataSource source;
    EXPECT_FALSE(source.CreateWhole(path, PublishMode::Replace, [](DataSource& file) {
        return file.CreateLayer("first", NoteFields()) != nullptr && false;
    }));
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(source.LayerCount(), 0u);
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{});
    // Paths it cannot use.
    EXPECT_FALSE(source.CreateWhole("", PublishMode::Replace, {}));
    EXPECT_FALSE(source.CreateWhole(dir.Join("missing/notes.zde"), PublishMode::Replace, {}));
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{});
}

TEST(DataSourceCreateWholeTest, WhatStandsAtThePathIsReplacedOrKeptByTheMode)
{
    struct Case {
        const char* what;
        const char* standing;  // null: a folder
        PublishMode mode;
        bool made;
    };
    const Case cases[] = {
        {"an empty file is made anew", "", PublishMode::KeepContent, true},
        {"a file with content is kept", "the pilot's bytes", PublishMode::KeepContent, false},
        {"a folder is kept", nullptr, PublishMode::KeepContent, false},
        {"a file with content is replaced", "the pilot's bytes", PublishMode::Replace, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Join("notes.zde");
        if (c.standing != nullptr) {
            dir.WriteFile("notes.zde", c.standing);
        } else {
            dir.WriteFile("notes.zde/inside", "kept");
        }
        DataSource source;
        EXPECT_EQ(source.CreateWhole(path, c.mode, {}), c.made);
        EXPECT_EQ(source.IsOpen(), c.made);
        if (c.made) {
            EXPECT_EQ(source.LayerCount(), 0u);
            EXPECT_TRUE(source.TableExists("table", "VELKOR_REGISTRY"));
        } else if (c.standing != nullptr) {
            EXPECT_EQ(ReadWholeFile(path), c.standing);
        } else {
            EXPECT_EQ(ReadWholeFile(path + "/inside"), "kept");
        }
        EXPECT_FALSE(FileExists(path + ".new"));
    }
}

TEST(DataSourceCreateWholeTest, LeftoversOfAnEarlierAttemptAndAStrayJournalAreRemoved)
{
    TempDir dir;
    const std::string path = dir.Join("notes.zde");
    dir.WriteFile("notes.zde.new", "half a file from a killed attempt");
    dir.WriteFile("notes.zde.new-journal", "its journal");
    // A journal beside a path where no file stands would be rolled back into the new file.
    dir.WriteFile("notes.zde-journal", "a journal of a file deleted since");
    DataSource source;
    ASSERT_TRUE(source.CreateWhole(path, PublishMode::KeepContent, [](DataSource& file) {
        return file.CreateLayer("first", NoteFields()) != nullptr;
    }));
    EXPECT_EQ(source.LayerCount(), 1u);
    source.Close();
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"notes.zde"});
}

TEST(DataSourceCreateWholeTest, ALayerThatFailsInsideTheCallersTransactionIsUndoneAlone)
{
    TempDir dir;
    DataSource source;
    ASSERT_TRUE(source.Create(dir.Join("notes.zde")));
    ASSERT_TRUE(source.Begin());
    ASSERT_NE(source.CreateLayer("first", NoteFields()), nullptr);
    EXPECT_TRUE(source.InTransaction()) << "the layer joined the caller's transaction";
    // A table of that name exists already (not a layer): the create fails, and only its own statements go.
    ASSERT_TRUE(source.Exec("CREATE TABLE taken(x)"));
    EXPECT_EQ(source.CreateLayer("taken", NoteFields()), nullptr);
    EXPECT_TRUE(source.InTransaction());
    ASSERT_TRUE(source.Commit());
    source.Close();
    ASSERT_TRUE(source.Open(dir.Join("notes.zde")));
    ASSERT_EQ(source.LayerCount(), 1u);
    EXPECT_EQ(source.Layer(0)->Name(), "first");
    EXPECT_TRUE(source.TableExists("table", "taken"));
}

// A list file of many rows, so that it spans many pages.
std::string WriteLongListFile(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.Join(name);
    UserListFile list;
    EXPECT_TRUE(list.Create(path));
    DataSourceLayer* layer = list.DefaultLayer();
    EXPECT_NE(layer, nullptr);
    if (layer == nullptr) {
        return path;
    }
    const int32_t nameField = layer->Fields()->IndexOf("Name");
    EXPECT_TRUE(list.Begin());
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(layer->NewFeature());
        EXPECT_TRUE(layer->SetText(nameField, std::string(200, static_cast<char>('a' + i % 26))));
        EXPECT_GT(layer->SaveFeature(), 0);
    }
    EXPECT_TRUE(list.Commit());
    return path;
}

TEST(DataSourceCreateWholeTest, AListFileThatCannotBeUsedSaysWhyAndStaysAsItIs)
{
    TempDir dir;
    const std::string whole = WriteLongListFile(dir, "whole.lst");
    const std::string truncated = dir.Join("truncated.lst");
    std::filesystem::copy_file(whole, truncated);
    ASSERT_EQ(truncate(truncated.c_str(), static_cast<off_t>(std::filesystem::file_size(whole) / 2)), 0);
    {
        SqliteBase other;
        ASSERT_TRUE(other.Open(dir.Join("other.lst")));
        ASSERT_TRUE(other.Exec("CREATE TABLE pilot(x)"));
        DataSource noLayers;
        ASSERT_TRUE(noLayers.Create(dir.Join("registry.lst")));
    }
    dir.WriteFile("empty.lst", "");
    dir.WriteFile("random.lst", "\x13\x37 random bytes, no database \xFE\xFF");
    dir.WriteFile("folder.lst/inside", "kept");
    const struct {
        const char* name;
        ListFileError error;
    } cases[] = {
        {"whole.lst", ListFileError::None},          {"missing.lst", ListFileError::Missing},
        {"empty.lst", ListFileError::Empty},         {"folder.lst", ListFileError::NotAFile},
        {"random.lst", ListFileError::NotADatabase}, {"truncated.lst", ListFileError::Damaged},
        {"other.lst", ListFileError::WrongLayout},   {"registry.lst", ListFileError::WrongLayout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Join(c.name);
        const bool isFile = std::filesystem::is_regular_file(path);
        const std::string before = isFile ? ReadWholeFile(path) : std::string();
        UserListFile list;
        EXPECT_EQ(OpenCheckedDataSource(list, path), c.error) << ListFileErrorText(c.error);
        EXPECT_EQ(list.IsOpen(), c.error == ListFileError::None);
        list.Close();
        if (isFile) {
            EXPECT_EQ(ReadWholeFile(path), before);
        }
        EXPECT_FALSE(ListFileErrorText(c.error).empty());
    }
    EXPECT_EQ(ReadWholeFile(dir.Join("folder.lst/inside")), "kept");
    EXPECT_FALSE(FileExists(dir.Join("missing.lst")));

    // A list file's own open says which of these kept it from opening.
    UserListFile list;
    EXPECT_FALSE(list.Open(dir.Join("other.lst")));
    EXPECT_EQ(list.LastListError(), ListFileError::WrongLayout);
    EXPECT_FALSE(list.Open(dir.Join("random.lst")));
    EXPECT_EQ(list.LastListError(), ListFileError::NotADatabase);
    ASSERT_TRUE(list.Open(whole));
    EXPECT_EQ(list.LastListError(), ListFileError::None);
    // A layout check of the caller's own.
    list.Close();
    EXPECT_EQ(
        OpenCheckedDataSource(list, whole, [](const DataSource& file) { return file.FindLayer("Absent") != nullptr; }),
        ListFileError::WrongLayout);
    EXPECT_FALSE(list.IsOpen());
}

TEST(DataSourceCreateWholeTest, AListFileMadeForAStoreNeverReplacesOneWithContent)
{
    TempDir dir;
    const std::string path = WriteLongListFile(dir, "usermark.lst");
    const std::string before = ReadWholeFile(path);
    UserListFile list;
    EXPECT_FALSE(list.Create(path, PublishMode::KeepContent));
    EXPECT_EQ(list.DefaultLayer(), nullptr);
    EXPECT_EQ(ReadWholeFile(path), before);
    // An empty one holds nothing and is made anew, whole.
    dir.WriteFile("empty.lst", "");
    ASSERT_TRUE(list.Create(dir.Join("empty.lst"), PublishMode::KeepContent));
    ASSERT_NE(list.DefaultLayer(), nullptr);
    EXPECT_EQ(list.DefaultLayer()->Fields()->Size(), 8u);
}

}  // namespace
}  // namespace Velkor
