// A new data source made whole: built in one transaction beside its path and put in place with the file and the
// folder synced, never leaving a half-made file at the path; layers made inside the builder's transaction; and why a
// list file that is there cannot be used.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"
#include "chart/UserListFile.h"
#include "tests/chart/CreatorRace.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/PublishSteps.h"
#include "tests/support/FaultingFileSystem.h"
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
    std::string building;
    ASSERT_TRUE(source.CreateWhole(path, PublishMode::KeepContent, [&](DataSource& file) {
        sawTransaction = file.InTransaction();
        sawNothingAtThePath = !FileExists(path);
        building = file.Path();
        return file.CreateLayer("first", NoteFields()) != nullptr &&
               file.CreateLayer("second", NoteFields()) != nullptr;
    }));
    EXPECT_TRUE(sawTransaction);
    EXPECT_TRUE(sawNothingAtThePath);
    // Built under a name of this creator's own beside the path.
    const std::string prefix = path + std::string(kBuildingSuffix) + "-";
    ASSERT_EQ(building.substr(0, prefix.size()), prefix);
    EXPECT_EQ(building.size(), prefix.size() + kBuildingNameRandomLength);
    // Open at its path with both layers; nothing else is left in the folder.
    EXPECT_TRUE(source.IsOpen());
    EXPECT_EQ(source.Path(), path);
    ASSERT_EQ(source.LayerCount(), 2u);
    EXPECT_NE(source.FindLayer("FIRST"), nullptr);
    EXPECT_FALSE(source.InTransaction());
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"notes.zde"});
    EXPECT_EQ(steps.Steps(), PublishSteps::Whole(building, path, FolderPathOf(dir)));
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

TEST(DataSourceCreateWholeTest, WhyTheMakingFailedIsKept)
{
    // A full disk: every write SQLite makes is answered as the system answers one that finds no room.
    TestSupport::FillableDisk disk;
    ASSERT_TRUE(disk.Installed());
    TempDir dir;
    const struct {
        const char* what;
        std::string path;
        bool diskFull;
        std::function<bool(DataSource&)> build;
        bool made;
        SqliteFault fault;
    } cases[] = {
        {"made", dir.Join("made.zde"), false, {}, true, SqliteFault::None},
        {"on a full disk", dir.Join("full.zde"), true, {}, false, SqliteFault::DiskFull},
        {"in a folder that is not there", dir.Join("missing/notes.zde"), false, {}, false, SqliteFault::CannotOpen},
        {"refused by its builder", dir.Join("refused.zde"), false, [](DataSource&) { return false; }, false,
         SqliteFault::CannotOpen},
        {"kept as another's file", dir.Join("made.zde"), false, {}, false, SqliteFault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        disk.SetFull(c.diskFull);
        DataSource source;
        EXPECT_EQ(source.CreateWhole(c.path, PublishMode::KeepContent, c.build), c.made);
        EXPECT_EQ(source.LastCreateFault(), c.fault);
        source.Close();
    }
    disk.SetFull(false);
    // Nothing is left of the failed ones.
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"made.zde"});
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

// Writes one row named name into the open list file's "Default" layer.
void AddListRow(UserListFile& list, const std::string& name)
{
    DataSourceLayer* layer = list.DefaultLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->NewFeature());
    ASSERT_TRUE(layer->SetText(layer->Fields()->IndexOf("Name"), name));
    EXPECT_GT(layer->SaveFeature(), 0);
}

// The names in the list file's "Default" layer, in row order.
std::vector<std::string> ListRowNames(UserListFile& list)
{
    std::vector<std::string> names;
    SqlStatement rows(list, "SELECT Name FROM `Default` ORDER BY VELKOR_ID");
    while (rows.Step() == kSqlRow) {
        names.emplace_back(rows.ColumnText(0));
    }
    return names;
}

// Two creators of one file at once (two copies of the program on one working folder): the second runs from beginning
// to end while the first is stopped building its file, or about to put it in place. The second's file is the one
// at the path, and the first ends open on it (what the second wrote into it is there, so it was never replaced),
// never on a file of its own; the first's building file was its own, untouched by the second, and nothing but the
// file is left in the folder.
TEST(DataSourceCreateWholeTest, ACreatorThatLosesToAnotherOpensTheWinnersWholeFile)
{
    enum class Stop { Building, Publishing };
    struct Case {
        const char* what;
        bool listFile;  // a list file (UserListFile::Create), or a file of two layers made as the tool file is
        Stop stop;      // where the first creator is when the second runs
    };
    const Case cases[] = {
        {"a list file, the first about to put its file in place", true, Stop::Publishing},
        {"a file of two layers, the first about to put its file in place", false, Stop::Publishing},
        {"a file of two layers, the first building", false, Stop::Building},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Join(c.listFile ? "route.lst" : "tools.lst");
        // The tool file's two layers; the second creator marks its file with a third.
        const auto makeTools = [&](DataSource& file, bool second, const std::function<void()>& meanwhile) {
            return file.CreateWhole(path, PublishMode::KeepContent, [&](DataSource& made) {
                if (meanwhile) {
                    meanwhile();
                }
                return made.CreateLayer("lines", NoteFields()) != nullptr &&
                       made.CreateLayer("rings", NoteFields()) != nullptr &&
                       (!second || made.CreateLayer("second", NoteFields()) != nullptr);
            });
        };
        UserListFile firstList;
        DataSource firstTools;
        DataSource& first = c.listFile ? static_cast<DataSource&>(firstList) : firstTools;
        UserListFile secondList;
        DataSource secondTools;
        bool firstMade = false;
        bool secondMade = false;
        const auto runSecond = [&] {
            if (c.listFile) {
                secondMade = secondList.Create(path, PublishMode::KeepContent);
                if (secondMade) {
                    AddListRow(secondList, "written by the second");
                }
            } else {
                secondMade = makeTools(secondTools, true, {});
            }
        };
        if (c.stop == Stop::Building) {
            firstMade = makeTools(first, false, runSecond);
        } else {
            EXPECT_TRUE(TestSupport::RunSecondCreatorAtFirstPublish(
                path,
                [&] {
                    firstMade = c.listFile ? firstList.Create(path, PublishMode::KeepContent)
                                           : makeTools(first, false, {});
                },
                runSecond));
        }
        ASSERT_TRUE(secondMade);
        EXPECT_TRUE(firstMade) << "the creator that lost the race did not end on the winner's file";
        EXPECT_EQ(FolderNames(dir), std::vector<std::string>{c.listFile ? "route.lst" : "tools.lst"});
        if (!firstMade) {
            continue;
        }
        EXPECT_EQ(first.Path(), path);
        if (c.listFile) {
            ASSERT_NE(firstList.DefaultLayer(), nullptr);
            EXPECT_EQ(ListRowNames(firstList), std::vector<std::string>{"written by the second"});
        } else {
            EXPECT_EQ(first.LayerCount(), 3u);
            EXPECT_NE(first.FindLayer("second"), nullptr);
        }
        EXPECT_TRUE(first.IsIntact(true));
    }
}

// A creator killed while building leaves its building file, which the next creator of the path removes; the building
// file of a creator that lives is never touched, and an entry named like a building file that is a link is neither
// followed nor removed.
TEST(DataSourceCreateWholeTest, ADeadCreatorsBuildingFileIsRemovedAndALiveCreatorsIsKept)
{
    TempDir dir;
    const std::string path = dir.Join("tools.lst");
    const auto oneLayer = [](DataSource& file) { return file.CreateLayer("lines", NoteFields()) != nullptr; };
    const TestSupport::KilledWriterRun killed = TestSupport::RunWriterUntilKilled(
        [&](int reportFd) {
            DataSource source;
            source.CreateWhole(path, PublishMode::KeepContent, [&](DataSource& file) {
                const char built = oneLayer(file) ? 1 : 0;
                if (write(reportFd, &built, 1) != 1) {
                    _exit(91);
                }
                for (;;) {
                    pause();  // killed here, while building
                }
                return true;
            });
            _exit(92);
        },
        1, std::chrono::microseconds(0));
    ASSERT_TRUE(killed.reportedInTime);
    ASSERT_TRUE(killed.killed && killed.reaped);
    ASSERT_EQ(killed.reports, std::string(1, '\1'));
    // Its building file, under a name of its own: no file at the path.
    const std::vector<std::string> left = FolderNames(dir);
    ASSERT_EQ(left.size(), 1u);
    const std::string deadName = left[0];
    EXPECT_EQ(deadName.rfind("tools.lst.new-", 0), 0u);
    EXPECT_EQ(deadName.size(), std::string("tools.lst.new-").size() + kBuildingNameRandomLength);

    // A creator building now, and a link named like a building file to a file of the pilot's.
    BuildingFile live;
    ASSERT_TRUE(live.Make(path, kBuildingSuffix));
    const std::string liveName = std::filesystem::path(live.Path()).filename().string();
    const std::string pilotFile = dir.WriteFile("pilot.txt", "the pilot's bytes");
    const std::string linkName = "tools.lst.new-AAAAAAAAAAAA";
    ASSERT_EQ(symlink(pilotFile.c_str(), dir.Join(linkName).c_str()), 0);

    DataSource source;
    ASSERT_TRUE(source.CreateWhole(path, PublishMode::KeepContent, oneLayer));
    EXPECT_EQ(source.LayerCount(), 1u);
    source.Close();
    std::vector<std::string> expected{"pilot.txt", "tools.lst", linkName, liveName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(dir), expected);
    EXPECT_TRUE(live.StillHere());
    EXPECT_EQ(ReadWholeFile(pilotFile), "the pilot's bytes");

    // The live creator's file goes when it is done with it.
    live.Finish();
    EXPECT_FALSE(FileExists(dir.Join(liveName)));
}

// How a maker of TwoProcessesMaking... and TwoThreadsMaking... ended.
enum class ListMaking : char {
    Failed = 0,
    Made = 1,    // Create ended open on the file: its own, or the other's put in place while it built
    Opened = 2,  // Create refused, as the other's file stood there already when it began, and Open opened that
};

// Makes the list file as the stores do: Create keeping content, then Open when Create refused because a file stood
// there (RouteStore, UserMarkListStore).
ListMaking MakeListFileAsTheStoresDo(const std::string& path)
{
    UserListFile list;
    if (list.Create(path, PublishMode::KeepContent)) {
        return list.DefaultLayer() != nullptr && list.Path() == path ? ListMaking::Made : ListMaking::Failed;
    }
    return ListFilePresence(path) == ListFileError::None && list.Open(path) ? ListMaking::Opened : ListMaking::Failed;
}

// Counts the rounds of two makers of one list file started at one instant.
struct MakingRounds {
    int rounds = 0;
    int opened = 0;  // rounds where one maker found the other's file there already when it began
    std::vector<std::string> failures;

    // Checks one round: both makers ended open on the list file, which is whole, with nothing left beside it.
    void Check(const TempDir& dir, const std::string& name, const std::array<ListMaking, 2>& made)
    {
        ++rounds;
        std::string wrong;
        for (size_t maker = 0; maker < made.size(); ++maker) {
            if (made[maker] == ListMaking::Failed) {
                wrong += " maker " + std::to_string(maker + 1) + " failed;";
            }
        }
        if (made[0] == ListMaking::Opened || made[1] == ListMaking::Opened) {
            ++opened;
        }
        for (const std::string& entry : FolderNames(dir)) {
            if (entry.compare(0, name.size(), name) == 0 && entry != name) {
                wrong += " " + entry + " was left;";
            }
        }
        UserListFile list;
        if (!list.Open(dir.Join(name)) || !list.IsIntact(true)) {
            wrong += " the file is not a whole list file;";
        }
        if (!wrong.empty()) {
            failures.push_back("round " + std::to_string(rounds) + ":" + wrong);
        }
    }
    std::string Summary() const
    {
        return std::to_string(failures.size()) + " of " + std::to_string(rounds) + " rounds failed" +
               (failures.empty() ? std::string() : ", the first " + failures.front()) + "; in " +
               std::to_string(opened) + " a maker began after the other's file was in place";
    }
};

// One of two maker processes of TwoProcessesMakingOneListFileAtOnceBothEndOnTheOneWholeFile. For each round it reads
// the round's number from commands, waits for its byte of go, makes the round's list file and writes how that ended
// (ListMaking) to results; it ends when commands ends.
[[noreturn]] void RunListFileMaker(const std::string& folder, int commands, int go, int results)
{
    for (;;) {
        alarm(60);  // a maker that hangs ends, and its round fails, instead of the test hanging
        int32_t round = 0;
        if (read(commands, &round, sizeof round) != static_cast<ssize_t>(sizeof round)) {
            _exit(0);
        }
        char byte = 0;
        if (read(go, &byte, 1) != 1) {
            _exit(3);
        }
        const auto made =
            static_cast<char>(MakeListFileAsTheStoresDo(folder + "route" + std::to_string(round) + ".lst"));
        if (write(results, &made, 1) != 1) {
            _exit(4);
        }
    }
}

// Two processes (two copies of the program started at one instant on one working folder) making one list file at
// once, round after round: both end open on the one whole file, and nothing else is left beside it. Every other
// round begins with an empty file at the path (a file of 0 bytes holds nothing and is made anew), which only the
// first maker to finish may replace. Each round both makers are woken by one write to a pipe both wait on. Many more
// rounds: run it with --gtest_repeat=N.
TEST(DataSourceCreateWholeTest, TwoProcessesMakingOneListFileAtOnceBothEndOnTheOneWholeFile)
{
    constexpr int32_t kRounds = 100;
    TempDir dir;
    int go[2] = {-1, -1};
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
    struct Maker {
        pid_t pid = -1;
        int commands = -1;  // the parent's ends
        int results = -1;
    };
    std::array<Maker, 2> makers;
    for (Maker& maker : makers) {
        int commands[2] = {-1, -1};
        int results[2] = {-1, -1};
        ASSERT_EQ(pipe2(commands, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(results, O_CLOEXEC), 0);
        maker.pid = fork();
        if (maker.pid == 0) {
            // Only the parent's ends stay open there: a maker holding another's end would keep it from ending.
            close(commands[1]);
            close(results[0]);
            close(go[1]);
            for (const Maker& other : makers) {
                if (other.pid > 0) {
                    close(other.commands);
                    close(other.results);
                }
            }
            RunListFileMaker(dir.Path(), commands[0], go[0], results[1]);
        }
        close(commands[0]);
        close(results[1]);
        maker.commands = commands[1];
        maker.results = results[0];
        ASSERT_GT(maker.pid, 0) << "fork failed";
    }
    close(go[0]);
    MakingRounds rounds;
    for (int32_t round = 0; round < kRounds; ++round) {
        if (round % 2 == 1) {
            dir.WriteFile("route" + std::to_string(round) + ".lst", "");  // holds nothing: either may replace it
        }
        for (const Maker& maker : makers) {
            ASSERT_EQ(write(maker.commands, &round, sizeof round), static_cast<ssize_t>(sizeof round));
        }
        const char bytes[2] = {1, 1};
        ASSERT_EQ(write(go[1], bytes, 2), 2);
        std::array<ListMaking, 2> made{ListMaking::Failed, ListMaking::Failed};
        for (size_t i = 0; i < makers.size(); ++i) {
            char result = 0;
            if (read(makers[i].results, &result, 1) == 1) {
                made[i] = static_cast<ListMaking>(result);
            }
        }
        rounds.Check(dir, "route" + std::to_string(round) + ".lst", made);
    }
    close(go[1]);
    for (const Maker& maker : makers) {
        close(maker.commands);
        close(maker.results);
        int status = -1;
        EXPECT_EQ(waitpid(maker.pid, &status, 0), maker.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a maker ended with status " << status;
    }
    EXPECT_TRUE(rounds.failures.empty()) << rounds.Summary();
    std::printf("%s\n", rounds.Summary().c_str());
}

// Two threads of one process making one list file at once, round after round: both end open on the one whole file.
TEST(DataSourceCreateWholeThreads, TwoThreadsMakingOneListFileAtOnceBothEndOnTheOneWholeFile)
{
    constexpr int kRounds = 40;
    TempDir dir;
    MakingRounds rounds;
    for (int round = 0; round < kRounds; ++round) {
        const std::string name = "route" + std::to_string(round) + ".lst";
        std::array<ListMaking, 2> made{ListMaking::Failed, ListMaking::Failed};
        std::latch start(2);
        const auto make = [&](size_t maker) {
            start.arrive_and_wait();
            made[maker] = MakeListFileAsTheStoresDo(dir.Join(name));
        };
        std::thread other(make, 1);
        make(0);
        other.join();
        rounds.Check(dir, name, made);
    }
    EXPECT_TRUE(rounds.failures.empty()) << rounds.Summary();
}

}  // namespace
}  // namespace Velkor
