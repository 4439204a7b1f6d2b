// Day files and their companions: the layout of a new file, reopening without re-creating, the files that do not
// open, static rows, the companion's reading and writing, history names and the folder listing.
#include "traffic/HistoryDb.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/SqliteBase.h"
#include "base/Text.h"
#include "base/WorkingFolderLinks.h"
#include "tests/support/LinkedEntries.h"
#include "tests/support/PublishSteps.h"
#include "tests/traffic/HistoryFixture.h"

namespace Velkor {
namespace {

using Strings = std::vector<std::string>;
using TestSupport::DayRows;
using TestSupport::HistoryTest;
using TestSupport::ReadWholeFile;

class HistoryDbTest : public HistoryTest {};

TEST_F(HistoryDbTest, NewFileHoldsTheThreeLayersAndTheIndex)
{
    HistoryDb db;
    ASSERT_TRUE(db.Create(HistoryFilePath("20240309"), true));
    ASSERT_NE(db.Static(), nullptr);
    ASSERT_NE(db.Own(), nullptr);
    ASSERT_NE(db.Others(), nullptr);
    EXPECT_EQ(db.Companion().path, folder_ + "20240309.hdb.txt");
    db.Close();

    // Registry order, kinds and field lists as the layers were made.
    DataSource source;
    ASSERT_TRUE(source.Open(HistoryFilePath("20240309")));
    ASSERT_EQ(source.LayerCount(), 3u);
    const struct {
        const char* name;
        std::vector<std::pair<std::string, uint8_t>> fields;
    } layers[] = {
        {"sta", {{"i", kFieldInt}, {"d", kFieldBlob}}},
        {"own", {{"t", kFieldInt64}, {"d", kFieldBlob}}},
        {"oth", {{"i", kFieldInt}, {"t", kFieldInt64}, {"d", kFieldBlob}}},
    };
    for (size_t position = 0; position < 3; ++position) {
        SCOPED_TRACE(layers[position].name);
        DataSourceLayer* layer = source.Layer(position);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Name(), layers[position].name);
        EXPECT_EQ(layer->Kind(), LayerKind::AttributesOnly);
        const FieldList* fields = layer->Fields();
        ASSERT_NE(fields, nullptr);
        std::vector<std::pair<std::string, uint8_t>> found;
        for (const auto& field : fields->Fields()) {
            found.emplace_back(field->name, field->kind);
        }
        EXPECT_EQ(found, layers[position].fields);
    }
    source.Close();
    EXPECT_EQ(DayRows("20240309", "SELECT sql FROM sqlite_master WHERE name='sta_i'"),
              Strings{"CREATE INDEX sta_i ON sta(i)"});
    // Nothing is left of the building.
    EXPECT_FALSE(FileExists(HistoryFilePath("20240309") + ".new"));
}

TEST_F(HistoryDbTest, ExistingFileIsReopenedNotMadeAgain)
{
    HistoryDb db;
    ASSERT_TRUE(db.Create(HistoryFilePath("20240309"), true));
    ASSERT_TRUE(db.AppendOwn(1710000000, {1, 2, 3}));
    ASSERT_TRUE(db.AppendTarget(413000100, 1710000001, {4, 5}));
    ASSERT_TRUE(db.Create(HistoryFilePath("20240309"), true));
    db.Close();
    EXPECT_EQ(DayRows("20240309", "SELECT t, hex(d) FROM own"), Strings{"1710000000|010203"});
    EXPECT_EQ(DayRows("20240309", "SELECT i, t, hex(d) FROM oth"), Strings{"413000100|1710000001|0405"});
}

TEST_F(HistoryDbTest, AReplacedRowTakesTheBlockOnlyWhereItIsTheShipsRowOfTheSecond)
{
    // Three rows of 12:00:00 (1710000000): the own ship's, target 100's and target 200's, each with the block 01. A
    // replacement names a row id, a second and (for a target) an MMSI; where the row is not that, a row is appended
    // and the id names it.
    constexpr int64_t kNoon = 1710000000;
    const struct {
        const char* what;
        bool own;
        const char* row;  // which row's id is given: "own", "100", "200", or "none" (id 0) or "gone" (no such row)
        uint32_t mmsi;
        int64_t time;
        bool replaced;
    } cases[] = {
        {"the own row of the second", true, "own", 0, kNoon, true},
        {"the own row, of another second", true, "own", 0, kNoon + 1, false},
        {"the target's row of the second", false, "100", 100, kNoon, true},
        {"another target's row of the second", false, "200", 100, kNoon, false},
        {"the target's row, of another second", false, "100", 100, kNoon + 1, false},
        {"no row named", false, "none", 100, kNoon, false},
        {"a row that is not there", false, "gone", 100, kNoon, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(HistoryFilePath("20240309"));
        HistoryDb db;
        ASSERT_TRUE(db.Create(HistoryFilePath("20240309"), true));
        int64_t ownId = 0;
        int64_t firstId = 0;
        int64_t secondId = 0;
        ASSERT_TRUE(db.AppendOwn(kNoon, {1}, &ownId));
        ASSERT_TRUE(db.AppendTarget(100, kNoon, {1}, &firstId));
        ASSERT_TRUE(db.AppendTarget(200, kNoon, {1}, &secondId));
        const std::string row = c.row;
        int64_t id = row == "own" ? ownId : row == "100" ? firstId : row == "200" ? secondId : row == "gone" ? 99 : 0;
        const int64_t named = id;
        ASSERT_TRUE(c.own ? db.ReplaceOwn(id, c.time, {2}) : db.ReplaceTarget(id, c.mmsi, c.time, {2}));
        db.Close();

        // Replaced: the named row has the new block and nothing was added. Else the rows are as they were, and one
        // more, of the ship and second with the new block, is the one the id now names.
        Strings own{std::to_string(kNoon) + "|01"};
        Strings targets{"100|" + std::to_string(kNoon) + "|01", "200|" + std::to_string(kNoon) + "|01"};
        if (c.replaced) {
            EXPECT_EQ(id, named);
            (c.own ? own[0] : targets[0]) = c.own ? std::to_string(kNoon) + "|02"
                                                  : "100|" + std::to_string(kNoon) + "|02";
        } else {
            EXPECT_EQ(id, c.own ? 2 : 3);
            (c.own ? own : targets)
                .push_back((c.own ? "" : std::to_string(c.mmsi) + "|") + std::to_string(c.time) + "|02");
        }
        EXPECT_EQ(DayRows("20240309", "SELECT t, hex(d) FROM own ORDER BY VELKOR_ID"), own);
        EXPECT_EQ(DayRows("20240309", "SELECT i, t, hex(d) FROM oth ORDER BY VELKOR_ID"), targets);
    }
}

TEST_F(HistoryDbTest, FilesThatDoNotOpen)
{
    // A data source without the "oth" layer is not made again: it fails and stays as it was.
    {
        DataSource source;
        ASSERT_TRUE(source.Create(HistoryFilePath("20240310")));
        FieldList fields;
        fields.AddField("i", kFieldInt);
        fields.AddField("d", kFieldBlob);
        ASSERT_NE(source.CreateLayer("sta", fields), nullptr);
        fields.RemoveFirst();
        fields.InsertFieldFirst("t", kFieldInt64);
        ASSERT_NE(source.CreateLayer("own", fields), nullptr);
    }
    const std::string text = Touch("20240311.hdb", "not a database");

    HistoryDb db;
    EXPECT_FALSE(db.Create(HistoryFilePath("20240310"), true));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.Static(), nullptr);
    EXPECT_EQ(DayRows("20240310", "SELECT NAME FROM VELKOR_REGISTRY WHERE NAME <> 'VELKOR_META' ORDER BY VELKOR_ID"),
              (Strings{"sta", "own"}));

    EXPECT_FALSE(db.Create(text, true));
    EXPECT_EQ(ReadWholeFile(text), "not a database");

    // Without create a missing file fails and none is made.
    EXPECT_FALSE(db.Create(HistoryFilePath("20240312"), false));
    EXPECT_FALSE(FileExists(HistoryFilePath("20240312")));

    // A file that cannot be built leaves nothing at the path: its name (251 bytes) leaves no room for the name of a
    // file built beside it (268, where 255 is the most).
    const std::string unbuildable(247, 'd');
    EXPECT_FALSE(db.Create(HistoryFilePath(unbuildable), true));
    EXPECT_FALSE(FileExists(HistoryFilePath(unbuildable)));
}

// A day file with a few hundred target rows, made with the day files' own writer.
void WriteDayOfTargets(const std::string& name, int rows)
{
    HistoryDb db;
    ASSERT_TRUE(db.Create(HistoryFilePath(name), true));
    ASSERT_TRUE(db.Source().Begin());
    ASSERT_TRUE(db.AppendOwn(1709960400, std::vector<uint8_t>(15, 1)));
    for (int k = 0; k < rows; ++k) {
        ASSERT_TRUE(db.AppendTarget(static_cast<uint32_t>(1000 + k % 40), 1709960400 + k, std::vector<uint8_t>(19, 7)));
    }
    ASSERT_TRUE(db.Source().Commit());
}

TEST_F(HistoryDbTest, WhyAFileDoesNotOpenWhileItIsKeptAsItIs)
{
    WriteDayOfTargets("20240301", 2000);
    const std::string sound = ReadWholeFile(HistoryFilePath("20240301"));
    const struct {
        const char* name;
        std::function<void(const std::string& path)> make;
        bool create;
        bool wholeCheck;
        DayFileFault fault;
    } cases[] = {
        {"missing", [](const std::string&) {}, false, false, DayFileFault::Missing},
        {"empty", [this](const std::string&) { Touch("20240309.hdb"); }, false, false, DayFileFault::Empty},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, true, false,
         DayFileFault::NotAFile},
        {"a link to nothing",
         [this](const std::string& path) { std::filesystem::create_symlink(folder_ + "nowhere", path); }, true, false,
         DayFileFault::Link},
        {"a link to a sound day file",
         [](const std::string& path) {
             WriteDayOfTargets("20240302", 10);
             std::filesystem::create_symlink(HistoryFilePath("20240302"), path);
         },
         true, false, DayFileFault::Link},
        {"text", [this](const std::string&) { Touch("20240309.hdb", "not a database, but long enough to read"); }, true,
         false, DayFileFault::NotADatabase},
        {"cut short", [this, &sound](const std::string&) { Touch("20240309.hdb", sound.substr(0, sound.size() / 2)); },
         true, false, DayFileFault::Damaged},
        {"cut inside its first page",
         [this, &sound](const std::string&) { Touch("20240309.hdb", sound.substr(0, 50)); }, true, false,
         DayFileFault::Damaged},
        {"a damaged page, checked whole",
         [this, &sound](const std::string&) {
             Touch("20240309.hdb", sound);
             ASSERT_TRUE(TestSupport::DamageTargetPage("20240309"));
         },
         true, true, DayFileFault::Damaged},
        {"a newer file format than is written here",
         [this, &sound](const std::string&) {
             std::string newer = sound;
             newer[18] = 3;
             Touch("20240309.hdb", newer);
         },
         true, false, DayFileFault::ReadOnly},
        {"a database of other tables",
         [](const std::string& path) {
             SqliteBase other;
             ASSERT_TRUE(other.Open(path));
             ASSERT_TRUE(other.Exec("CREATE TABLE notes(text)"));
         },
         true, false, DayFileFault::WrongLayout},
        {"a registry without the columns it must have",
         [this, &sound](const std::string& path) {
             Touch("20240309.hdb", sound);
             SqliteBase raw;
             ASSERT_TRUE(raw.Open(path));
             ASSERT_TRUE(raw.Exec("ALTER TABLE VELKOR_REGISTRY RENAME COLUMN SCAMIN TO OTHER"));
         },
         true, true, DayFileFault::WrongLayout},
        {"a layer without its time field",
         [](const std::string& path) {
             DataSource source;
             ASSERT_TRUE(source.Create(path));
             FieldList fields;
             fields.AddField("i", kFieldInt);
             fields.AddField("d", kFieldBlob);
             ASSERT_NE(source.CreateLayer("sta", fields), nullptr);
             ASSERT_NE(source.CreateLayer("oth", fields), nullptr);
             fields.RemoveFirst();
             ASSERT_NE(source.CreateLayer("own", fields), nullptr);
         },
         true, false, DayFileFault::WrongLayout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = HistoryFilePath("20240309");
        std::filesystem::remove_all(path);
        c.make(path);
        const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(path));
        const std::string before = folder ? std::string() : ReadWholeFile(path);
        HistoryDb db;
        db.Companion().path = "stale";
        EXPECT_FALSE(db.Create(path, c.create, c.wholeCheck));
        EXPECT_EQ(db.LastFault(), c.fault);
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(db.Own(), nullptr);
        EXPECT_EQ(db.Companion().path, "");
        if (!folder) {
            EXPECT_EQ(ReadWholeFile(path), before);
        }
        EXPECT_FALSE(FileExists(path + ".new"));
    }
    // Only the check of every page finds a damaged page; the light one finds the file sound.
    std::filesystem::remove_all(HistoryFilePath("20240309"));
    Touch("20240309.hdb", sound);
    ASSERT_TRUE(TestSupport::DamageTargetPage("20240309"));
    HistoryDb db;
    EXPECT_TRUE(db.Create(HistoryFilePath("20240309"), false));
    EXPECT_EQ(db.LastFault(), DayFileFault::None);
}

TEST_F(HistoryDbTest, AnEmptyFileIsMadeAnewWhenOneIsToBeMade)
{
    const std::string path = Touch("20240309.hdb");
    Touch("20240309.hdb.txt", R"([413000001,"KEPT"])");
    HistoryDb db;
    ASSERT_TRUE(db.Create(path, true, true));
    EXPECT_EQ(db.LastFault(), DayFileFault::None);
    EXPECT_NE(db.Others(), nullptr);
    ASSERT_TRUE(db.AppendTarget(413000100, 1710000001, {4, 5}));
    // The companion beside it is its own.
    EXPECT_EQ(db.Companion().entries, (std::vector<std::pair<uint32_t, std::string>>{{413000001, "KEPT"}}));
    db.Close();
    EXPECT_EQ(DayRows("20240309", "SELECT i, t FROM oth"), Strings{"413000100|1710000001"});
}

TEST_F(HistoryDbTest, AFileSetAsideTakesWhatBelongsToItAlong)
{
    const std::string path = Touch("20240309.hdb", "day");
    Touch("20240309.hdb.txt", "companion");
    Touch("20240309.hdb-journal", "journal");
    Touch("20240308.hdb", "another day");
    Touch("20240308.hdb.txt", "another companion");
    const int64_t noon = TestSupport::LocalTime(2024, 3, 9, 12, 34, 56);
    bool companionsMoved = false;
    const std::string movedTo = SetDayFileAside(path, noon, &companionsMoved);
    EXPECT_EQ(movedTo, path + ".damaged-20240309123456");
    EXPECT_TRUE(companionsMoved);
    EXPECT_EQ(ReadWholeFile(movedTo), "day");
    EXPECT_EQ(ReadWholeFile(movedTo + ".txt"), "companion");
    EXPECT_EQ(ReadWholeFile(movedTo + "-journal"), "journal");
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path + ".txt"));
    EXPECT_FALSE(FileExists(path + "-journal"));
    EXPECT_EQ(ReadWholeFile(HistoryFilePath("20240308")), "another day");
    EXPECT_EQ(ReadWholeFile(HistoryCompanionPath("20240308")), "another companion");

    // Set aside again in the same second: a name of its own, the first left as it is.
    Touch("20240309.hdb", "second");
    EXPECT_EQ(SetDayFileAside(path, noon), path + ".damaged-20240309123456-2");
    EXPECT_EQ(ReadWholeFile(movedTo), "day");
    // Nothing to move.
    EXPECT_EQ(SetDayFileAside(path, noon), "");
}

TEST_F(HistoryDbTest, StaticRowIsInsertedOnceAndThenReplaced)
{
    HistoryDb db;
    ASSERT_TRUE(db.Create(HistoryFilePath("20240309"), true));
    EXPECT_TRUE(db.WriteStatic(413000100, {1, 1}));
    EXPECT_TRUE(db.WriteStatic(413000200, {2}));
    EXPECT_TRUE(db.WriteStatic(413000100, {3, 3, 3}));
    db.Close();
    EXPECT_EQ(DayRows("20240309", "SELECT i, hex(d) FROM sta ORDER BY VELKOR_ID"),
              (Strings{"413000100|030303", "413000200|02"}));

    // A file another program holds locked takes no static row, and says so with what SQLite said (busy).
    ASSERT_TRUE(db.Create(HistoryFilePath("20240309"), true));
    {
        SqliteBase holder;
        ASSERT_TRUE(holder.Open(HistoryFilePath("20240309")));
        ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
        EXPECT_FALSE(db.WriteStatic(413000300, {4}));
        EXPECT_EQ(db.Source().LastResultCode(), 5);
    }
    db.Close();
    EXPECT_EQ(DayRows("20240309", "SELECT i FROM sta ORDER BY VELKOR_ID"), (Strings{"413000100", "413000200"}));
}

TEST_F(HistoryDbTest, CompanionLoading)
{
    const struct {
        const char* text;
        bool loaded;
        std::vector<std::pair<uint32_t, std::string>> entries;
    } cases[] = {
        {R"([413000001,"OWN",413000002,""])", true, {{413000001, "OWN"}, {413000002, ""}}},
        {R"([413000002,"B",413000001,"A"])", true, {{413000002, "B"}, {413000001, "A"}}},  // file order kept
        {R"([413000001,"OLD",413000002,"B",413000001,"NEW"])", true, {{413000001, "NEW"}, {413000002, "B"}}},
        {R"([4294967295,"MAX"])", true, {{4294967295u, "MAX"}}},
        {"[]", true, {}},
        {R"([413000001])", false, {}},                // odd count
        {R"([413000001,"A",413000002])", false, {}},  // odd count
        {R"(["413000001","A"])", false, {}},          // number as text
        {R"([413000001.5,"A"])", false, {}},          // not an integer
        {R"([-1,"A"])", false, {}},                   // below 0
        {R"([4294967296,"A"])", false, {}},           // above 32 bits
        {R"([413000001,7])", false, {}},              // name not a string
        {R"({"413000001":"A"})", false, {}},          // not an array
        {R"([413000001,"A")", false, {}},             // cut short
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = Touch("20240309.hdb.txt", c.text);
        HistoryCompanion companion;
        companion.entries = {{1, "stale"}};
        EXPECT_EQ(LoadJsonArrayFile(companion, path), c.loaded);
        EXPECT_EQ(companion.path, path);
        EXPECT_EQ(companion.entries, c.entries);
    }
    HistoryCompanion missing;
    EXPECT_FALSE(LoadJsonArrayFile(missing, folder_ + "absent.hdb.txt"));
    EXPECT_EQ(missing.path, folder_ + "absent.hdb.txt");
    EXPECT_FALSE(LoadJsonArrayFile(missing, ""));
}

TEST_F(HistoryDbTest, CompanionEntriesAddedRenamedAndUnchanged)
{
    const std::string path = folder_ + "20240309.hdb.txt";
    HistoryCompanion companion;
    EXPECT_FALSE(LoadJsonArrayFile(companion, path));

    EXPECT_TRUE(AddCompanionEntry(companion, 413000002, "BRAVO"));
    EXPECT_TRUE(AddCompanionEntry(companion, 413000001, ""));
    EXPECT_EQ(ReadWholeFile(path), R"([413000002,"BRAVO",413000001,""])");
    // A rename keeps the entry's place.
    EXPECT_TRUE(AddCompanionEntry(companion, 413000002, "CHARLIE"));
    EXPECT_EQ(ReadWholeFile(path), R"([413000002,"CHARLIE",413000001,""])");

    // Nothing to do: the file is not written again.
    const std::string marker = R"([1,"untouched"])";
    Touch("20240309.hdb.txt", marker);
    EXPECT_FALSE(AddCompanionEntry(companion, 413000002, "CHARLIE"));  // the stored name
    EXPECT_FALSE(AddCompanionEntry(companion, 413000002, ""));         // an empty name for a known MMSI
    EXPECT_FALSE(AddCompanionEntry(companion, 0, "ZERO"));
    EXPECT_FALSE(AddCompanionEntry(companion, kNoMmsi, "NONE"));
    EXPECT_EQ(ReadWholeFile(path), marker);
    EXPECT_EQ(companion.entries.size(), 2u);

    HistoryCompanion pathless;
    EXPECT_FALSE(AddCompanionEntry(pathless, 413000003, "DELTA"));
    EXPECT_TRUE(pathless.entries.empty());

    // A companion that cannot be written keeps its entries as they were.
    HistoryCompanion unwritable;
    unwritable.path = folder_ + "no-such-folder/x.hdb.txt";
    EXPECT_FALSE(AddCompanionEntry(unwritable, 413000003, "DELTA"));
    EXPECT_TRUE(unwritable.entries.empty());

    // Reloaded, the entries come back in file order.
    HistoryCompanion reloaded;
    Touch("20240309.hdb.txt", R"([413000002,"CHARLIE",413000001,""])");
    ASSERT_TRUE(LoadJsonArrayFile(reloaded, path));
    EXPECT_EQ(reloaded.entries, companion.entries);
}

TEST_F(HistoryDbTest, TheCompanionAndANewDayFileAreSyncedBeforeAndAfterTheirRename)
{
    const std::string folder = folder_.substr(0, folder_.size() - 1);
    // The companion: written beside its path, synced, renamed, and the folder synced, in that order.
    const std::string companion = folder_ + "20240309.hdb.txt";
    {
        TestSupport::PublishSteps steps;
        ASSERT_TRUE(WriteJsonFile(companion, nlohmann::json::array({413000001, "ALPHA"})));
        EXPECT_EQ(steps.Steps(), TestSupport::PublishSteps::Whole(companion + ".tmp", companion, folder));
    }
    // The day file: built beside its path, then put in place the same way.
    const std::string day = HistoryFilePath("20240310");
    TestSupport::PublishSteps steps;
    HistoryDb db;
    ASSERT_TRUE(db.Create(day, true));
    const auto published = steps.Steps();
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published[0].second.rfind(day + ".new-", 0), 0u);
    EXPECT_EQ(published, TestSupport::PublishSteps::Whole(published[0].second, day, folder));
}

TEST_F(HistoryDbTest, JsonFiles)
{
    const std::string path = folder_ + "doc.json";
    // Invalid UTF-8 in a name is written replaced, never thrown over.
    EXPECT_TRUE(WriteJsonFile(path, nlohmann::json::array({1, std::string("A\xFF")})));
    EXPECT_EQ(ReadWholeFile(path), "[1,\"A\xEF\xBF\xBD\"]");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    nlohmann::json value;
    EXPECT_TRUE(ReadJsonFile(path, value));
    EXPECT_EQ(value, nlohmann::json::array({1, "A\xEF\xBF\xBD"}));

    // Too large, not JSON, missing: false with the value emptied.
    Touch("big.json", "[" + std::string(kCompanionSizeLimit, ' ') + "]");
    EXPECT_FALSE(ReadJsonFile(folder_ + "big.json", value));
    EXPECT_TRUE(value.is_null());
    value = 5;
    EXPECT_FALSE(ReadJsonFile(Touch("bad.json", "[1,"), value));
    EXPECT_TRUE(value.is_null());
    value = 5;
    EXPECT_FALSE(ReadJsonFile(folder_ + "absent.json", value));
    EXPECT_TRUE(value.is_null());
    EXPECT_FALSE(WriteJsonFile(folder_ + "no-such-folder/doc.json", value));
}

// A history folder that a colleague replaced by a link to a folder of the pilot's: no day file is opened, made,
// read, moved or deleted through it, and what it leads to stays exactly as it was.
TEST_F(HistoryDbTest, NothingIsReadOrWrittenThroughALinkedHistoryFolder)
{
    WriteDayOfTargets("20240309", 10);
    ASSERT_TRUE(WriteJsonFile(HistoryCompanionPath("20240309"), nlohmann::json::array({413000001, "OWN"})));
    const TestSupport::ScopedWorkingFolderOnDisk working(temp_.Path());
    const std::string elsewhere = temp_.Join("private");
    std::filesystem::rename(temp_.Join("hisdb"), elsewhere);
    std::filesystem::create_symlink(elsewhere, temp_.Join("hisdb"));
    // A day file of another day there, as the link leads to one, and a file of the name a companion is written under.
    std::filesystem::create_symlink(elsewhere + "/20240309.hdb", elsewhere + "/20240308.hdb");
    temp_.WriteFile("private/20240309.hdb.txt.tmp", "the pilot's own");
    const Strings before = TestSupport::ContentsBelow(elsewhere);

    HistoryDb db;
    for (const char* name : {"20240309", "20240310"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(db.Create(HistoryFilePath(name), true));
        EXPECT_EQ(db.LastFault(), DayFileFault::InLinkedFolder);
        EXPECT_FALSE(IsDayFileDamage(db.LastFault()));
    }
    nlohmann::json value = 5;
    EXPECT_FALSE(ReadJsonFile(HistoryCompanionPath("20240309"), value));
    EXPECT_TRUE(value.is_null());
    EXPECT_FALSE(WriteJsonFile(HistoryCompanionPath("20240309"), nlohmann::json::array()));
    EXPECT_TRUE(SetDayFileLinksAside(TestSupport::LocalTime(2024, 3, 9, 12)).empty());
    DeletePath(Utf8ToWide(HistoryFilePath("20240309")));
    EXPECT_EQ(TestSupport::ContentsBelow(elsewhere), before);
}

// Links at day files' names are moved aside by their names, the link itself with what belongs to it (its companion),
// named "link"; day files that are no links, and what the links lead to, stay as they are.
TEST_F(HistoryDbTest, LinksAtDayFilesNamesAreMovedAsideThemselves)
{
    const TestSupport::ScopedWorkingFolderOnDisk working(temp_.Path());
    const std::string elsewhere = temp_.MakeDir("private");
    const std::string target = temp_.WriteFile("private/day", "the pilot's own");
    WriteDayOfTargets("20240307", 10);
    const std::string sound = ReadWholeFile(HistoryFilePath("20240307"));
    std::filesystem::create_symlink(target, HistoryFilePath("20240308"));
    Touch("20240308.hdb.txt", "companion");
    std::filesystem::create_symlink(elsewhere + "/nothing", HistoryFilePath("20240309"));
    const int64_t noon = TestSupport::LocalTime(2024, 3, 9, 12, 34, 56);

    const std::vector<DayFileSetAside> moved = SetDayFileLinksAside(noon);

    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].path, HistoryFilePath("20240308"));
    EXPECT_EQ(moved[0].movedTo, HistoryFilePath("20240308") + ".link-20240309123456");
    EXPECT_TRUE(moved[0].companionsMoved);
    EXPECT_EQ(moved[1].movedTo, HistoryFilePath("20240309") + ".link-20240309123456");
    EXPECT_EQ(std::filesystem::read_symlink(moved[0].movedTo), target);
    EXPECT_EQ(ReadWholeFile(moved[0].movedTo + ".txt"), "companion");
    EXPECT_EQ(std::filesystem::read_symlink(moved[1].movedTo), elsewhere + "/nothing");
    EXPECT_EQ(ReadWholeFile(target), "the pilot's own");
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/nothing"));
    EXPECT_EQ(ReadWholeFile(HistoryFilePath("20240307")), sound);
    EXPECT_TRUE(SetDayFileLinksAside(noon).empty());

    // A companion that is a link is not read through.
    temp_.WriteFile("private/companion", R"([413000001,"PRIVATE"])");
    std::filesystem::create_symlink(elsewhere + "/companion", HistoryCompanionPath("20240307"));
    nlohmann::json value = 5;
    EXPECT_FALSE(ReadJsonFile(HistoryCompanionPath("20240307"), value));
    EXPECT_TRUE(value.is_null());
}

TEST_F(HistoryDbTest, NameDates)
{
    const struct {
        const char* name;
        bool valid;
        int year, month, day;
    } cases[] = {
        {"20240309", true, 2024, 3, 9},
        {"ship_20240309", true, 2024, 3, 9},  // the date is the last 8 characters
        {"a_b_20241231", true, 2024, 12, 31},
        {"20240229", true, 2024, 2, 29},
        {"_19700102", true, 1970, 1, 2},
        {"2024030a", false, 0, 0, 0},   // a letter
        {"20240309x", false, 0, 0, 0},  // no "_", so only the 8 digits may stand
        {"x20240309", false, 0, 0, 0},
        {"ship_2024030", false, 0, 0, 0},
        {"2024039", false, 0, 0, 0},
        {"20230229", false, 0, 0, 0},  // no such day
        {"20240230", false, 0, 0, 0},
        {"20241301", false, 0, 0, 0},
        {"20240300", false, 0, 0, 0},
        {"19691231", false, 0, 0, 0},  // before 1970 here (UTC+8)
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int year = -1, month = -1, day = -1;
        EXPECT_EQ(HistoryNameDate(c.name, year, month, day), c.valid);
        if (c.valid) {
            EXPECT_EQ(year, c.year);
            EXPECT_EQ(month, c.month);
            EXPECT_EQ(day, c.day);
        }
    }
    EXPECT_EQ(LocalMidnightOfDate(2024, 3, 9), TestSupport::LocalTime(2024, 3, 9));
    EXPECT_EQ(LocalMidnightOfDate(2024, 3, 9), 1709913600);  // 2024-03-08 16:00 UTC
    EXPECT_EQ(DayFileName(1709913600), "20240309");
    EXPECT_EQ(DayFileName(1709913600 - 1), "20240308");
}

TEST_F(HistoryDbTest, ListingTakesEveryDayFile)
{
    // More files than a limited listing returns.
    std::set<std::string> expected;
    for (int i = 0; i < 320; ++i) {
        const std::string name = "2015" + std::to_string(1000 + i);
        Touch(name + ".hdb");
        expected.insert(name);
    }
    Touch("ship_20240309.hdb");
    expected.insert("ship_20240309");
    Touch("20240309.hdb.txt");
    Touch("20240310.hdb.new");
    Touch("20240311.HDB");
    Touch("notes.txt");
    std::set<std::string> names{"kept"};
    ListHistoryFiles(names);
    expected.insert("kept");
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace Velkor
