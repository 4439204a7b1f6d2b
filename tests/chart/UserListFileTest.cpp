// User list files: the layout check of Open, Create, and the change registry with its chart download notifier.
#include "chart/UserListFile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "base/SqlCursor.h"
#include "chart/ByteReader.h"
#include "chart/ChartSet.h"
#include "chart/DataSourceLayer.h"
#include "chart/EngineServices.h"
#include "tests/chart/ChartSetFakes.h"
#include "tests/support/DataSourceWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;
using TestSupport::WriterField;

// Each pair is a field name and its kind number. The order matters: after Create the lookup of
// entry i must give i, and the layout test picks entries by position (0 is OrderNumber, 5 is Json,
// 7 is Reserved2), so a reordering here must be carried over there.
const std::vector<WriterField> kLayout = {{"OrderNumber", 1}, {"Name", 4}, {"PRIM", 1},      {"GEOM", 5},
                                          {"Last", 2},        {"Json", 4}, {"Reserved1", 4}, {"Reserved2", 5}};

// Writes a data source whose first layer has the kind and fields.
void WriteList(const std::string& path, uint8_t kind, const std::vector<WriterField>& fields)
{
    TestSupport::WriterDataSource source;
    TestSupport::WriterLayer layer;
    layer.name = "Default";
    layer.kind = kind;
    layer.fields = fields;
    source.layers.push_back(layer);
    // A failed ASSERT leaves this helper alone and not the test that called it, so the test goes
    // on and fails again at its own checks.
    ASSERT_TRUE(TestSupport::WriteDataSource(path, source));
}

// Adds a record with an order number and a name to an open list.
void AddRecord(UserListFile& list, int32_t order, const std::string& name)
{
    DataSourceLayer* layer = list.DefaultLayer();
    ASSERT_NE(layer, nullptr);
    const FieldList* fields = layer->Fields();
    ASSERT_NE(fields, nullptr);
    // The feature is started first, then filled, then saved. SaveFeature reports failure as 0,
    // which is why its result is compared with 0 rather than taken as a bool.
    ASSERT_TRUE(layer->NewFeature());
    ASSERT_TRUE(layer->SetInt(fields->IndexOf("OrderNumber"), order));
    // The field is spelled "Name" in the layout, so this lookup works because IndexOf takes no
    // notice of letter case.
    ASSERT_TRUE(layer->SetText(fields->IndexOf("name"), name));
    ASSERT_NE(layer->SaveFeature(), 0);
}

// Counts through an object of its own, so the number comes from the file and not from the list
// that wrote it. A list that does not open gives -1, which keeps a refused file apart from an
// empty list with 0 records.
int32_t RecordCount(const std::string& path)
{
    UserListFile list;
    if (!list.Open(path)) {
        return -1;
    }
    list.DefaultLayer()->UpdateStats();
    return list.DefaultLayer()->Count();
}

TEST(UserListFileTest, CreateMakesTheLayoutThatOpenAccepts)
{
    TempDir dir;
    const std::string path = dir.Join("route.lst");
    {
        // The inner block ends the life of this list before the file is opened again below, so the
        // second open sees what was left on disk.
        UserListFile list;
        // Before a successful Create or Open there is no default layer, and callers get null.
        EXPECT_EQ(list.DefaultLayer(), nullptr);
        ASSERT_TRUE(list.Create(path));
        DataSourceLayer* layer = list.DefaultLayer();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Name(), "Default");
        EXPECT_EQ(layer->Kind(), LayerKind::AttributesOnly);
        const FieldList* fields = layer->Fields();
        ASSERT_NE(fields, nullptr);
        ASSERT_EQ(fields->Size(), kLayout.size());
        for (size_t i = 0; i < kLayout.size(); ++i) {
            EXPECT_EQ(fields->Fields()[i]->kind, kLayout[i].kind) << kLayout[i].name;
            // Checks the position as well as the presence of the field: a created list has the
            // fields in exactly the order of kLayout.
            EXPECT_EQ(fields->IndexOf(kLayout[i].name), static_cast<int32_t>(i));
        }
        AddRecord(list, 1, "first");
    }
    UserListFile reopened;
    ASSERT_TRUE(reopened.Open(path));
    ASSERT_NE(reopened.DefaultLayer(), nullptr);
    // The default layer is the first layer of the data source, not a separate object.
    EXPECT_EQ(reopened.DefaultLayer(), reopened.Layer(0));
    reopened.Close();
    EXPECT_EQ(reopened.DefaultLayer(), nullptr);
    EXPECT_EQ(RecordCount(path), 1);
}

TEST(UserListFileTest, CreateReplacesAnExistingListWithAnEmptyOne)
{
    TempDir dir;
    const std::string path = dir.Join("announce.lst");
    UserListFile list;
    ASSERT_TRUE(list.Create(path));
    AddRecord(list, 1, "a");
    AddRecord(list, 2, "b");
    // Closed before the count, which opens the same path through a second object.
    list.Close();
    EXPECT_EQ(RecordCount(path), 2);
    // The same object is used again on the path that now holds two records. It stays open during
    // the next count, so 0 rather than -1 also shows that the new list can be opened a second time
    // meanwhile.
    ASSERT_TRUE(list.Create(path));
    EXPECT_EQ(RecordCount(path), 0);
}

TEST(UserListFileTest, OpenChecksTheLayoutAndChangesNoFile)
{
    TempDir dir;
    // Leaves out the last entry, Reserved2, so exactly one required field is absent.
    std::vector<WriterField> withoutReserved2(kLayout.begin(), kLayout.end() - 1);
    std::vector<WriterField> otherCase = kLayout;
    otherCase[5].name = "JSON";
    otherCase[0].name = "ordernumber";
    // Reserved2 moves to the front and Extra, which is not in the layout, comes second. Open must
    // look fields up by name, since no field keeps its position here.
    std::vector<WriterField> shuffledAndMore = {kLayout[7], {"Extra", 3}, kLayout[0], kLayout[1], kLayout[2],
                                                kLayout[3], kLayout[4],   kLayout[5], kLayout[6]};
    std::vector<WriterField> wrongKinds = kLayout;
    for (WriterField& field : wrongKinds) {
        // No field of kLayout has kind 3, so after this loop every kind differs from the layout
        // and the case still has to open.
        field.kind = 3;
    }
    struct Case {
        const char* what;
        // The kind of the first layer. It is 100 in all cases but one, where kind 1 must be
        // refused although all the fields are there.
        uint8_t kind;
        std::vector<WriterField> fields;
        bool opens;
    };
    const Case cases[] = {
        {"the layout", 100, kLayout, true},
        {"no Reserved2", 100, withoutReserved2, false},
        {"other letter cases", 100, otherCase, true},
        {"other order, kinds and a further field", 100, shuffledAndMore, true},
        {"other field kinds", 100, wrongKinds, true},
        {"a geometric first layer", 1, kLayout, false},
        {"no fields", 100, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes to the same path, so the list has to be closed at the end of each
        // round before the next file is written.
        const std::string path = dir.Join("case.lst");
        WriteList(path, c.kind, c.fields);
        // Taken before Open and compared after Close. Open may neither add a missing field to a
        // refused file nor touch an accepted one.
        const std::string before = TestSupport::ReadWholeFile(path);
        UserListFile list;
        EXPECT_EQ(list.Open(path), c.opens);
        EXPECT_EQ(list.DefaultLayer() != nullptr, c.opens);
        EXPECT_EQ(list.IsOpen(), c.opens);
        // Close is also called after a refused Open, where nothing is open.
        list.Close();
        EXPECT_EQ(TestSupport::ReadWholeFile(path), before);
    }

    // A data source without layers, a file that is not one, and no file.
    UserListFile list;
    DataSource empty;
    ASSERT_TRUE(empty.Create(dir.Join("empty.lst")));
    empty.Close();
    EXPECT_FALSE(list.Open(dir.Join("empty.lst")));
    dir.WriteFile("text.lst", "not a database");
    EXPECT_FALSE(list.Open(dir.Join("text.lst")));
    EXPECT_EQ(TestSupport::ReadWholeFile(dir.Join("text.lst")), "not a database");
    EXPECT_FALSE(list.Open(dir.Join("none.lst")));
    // An open that creates missing files would leave an empty one here and would turn a wrong path
    // into a new list.
    EXPECT_FALSE(FileExists(dir.Join("none.lst")));
}

TEST(UserListFileTest, AFailedCreateLeavesNoFile)
{
    TempDir dir;
    UserListFile list;
    // The folder "missing" was not made, so the file cannot be created in it, and Create does not
    // make the folder either.
    EXPECT_FALSE(list.Create(dir.Join("missing/route.lst")));
    EXPECT_FALSE(FileExists(dir.Join("missing/route.lst")));
    EXPECT_EQ(list.DefaultLayer(), nullptr);
    // A reused object that was open is closed by a failed create.
    ASSERT_TRUE(list.Create(dir.Join("route.lst")));
    EXPECT_FALSE(list.Create(""));
    EXPECT_FALSE(list.IsOpen());
    EXPECT_EQ(list.DefaultLayer(), nullptr);
}

// Brings the registry and the chart set back to where they were for the next test.
class UserListRegistryTest : public testing::Test {
protected:
    ~UserListRegistryTest() override
    {
        // The registry outlives the fixture, and the callbacks hold references to the fixture or
        // to locals of the test body. Registering a name with two empty callbacks drops them
        // before they can be called on dead objects. A test that registers another name has to add
        // it here.
        for (const char* name : {"route.lst", "announce.lst", "correct.lst"}) {
            RegisterUserListFile(name, {}, {});
        }
        // The notifier also captures locals by reference, which are already gone when this
        // destructor runs, so it is replaced and not called.
        SetChartDownloadNotifier({});
        ChartSet::Instance().SetDownloadMode(ChartDownloadMode::Off);
        ChartSet::Instance().Reset();
    }

    // The log of the callbacks, in the order in which they ran.
    std::vector<std::string> calls;
};

TEST_F(UserListRegistryTest, RegisteredNamesGetTheirCallbacksInNameOrder)
{
    // The lambdas copy the pointer and not the text. That holds because the names are string
    // literals, which live as long as the program.
    for (const char* name : {"route.lst", "announce.lst", "correct.lst"}) {
        RegisterUserListFile(
            name, [this, name] { calls.push_back(std::string("removed ") + name); },
            [this, name] { calls.push_back(std::string("updated ") + name); });
    }
    // A later registration replaces the pair; an empty callback is skipped.
    RegisterUserListFile("correct.lst", {}, [this] { calls.push_back("updated correct.lst again"); });
    int notified = 0;
    SetChartDownloadNotifier([&](int32_t, int32_t) { ++notified; });

    // False announces removed files, true updated ones. "Route.lst" must not count as "route.lst":
    // names are matched with their letter case, and names without a registration are passed over.
    UserListFilesChanged({"route.lst", "unknown.lst", "correct.lst", "Route.lst", "announce.lst"}, false);
    // The order is that of the names and not that of the argument, which began with route.lst. The
    // name correct.lst is absent because its second registration has no removal callback.
    EXPECT_EQ(calls, (std::vector<std::string>{"removed announce.lst", "removed route.lst"}));
    calls.clear();
    ChartSet::Instance().SetDownloadMode(ChartDownloadMode::CurrentViews);
    UserListFilesChanged({"route.lst", "correct.lst"}, true);
    EXPECT_EQ(calls, (std::vector<std::string>{"updated correct.lst again", "updated route.lst"}));
    // Neither call reaches the notifier, not even the update made in CurrentViews mode.
    EXPECT_EQ(notified, 0);
}

TEST_F(UserListRegistryTest, ModeTwoReportsTheChartDownloadProgress)
{
    ChartSetTesting::FakeTasks tasks;
    // The space is built over the tasks, so they are declared first and destroyed last.
    ChartSetTesting::FakeSpace space(tasks);
    Writers::CatalogFile catalogue;
    for (const char* name : {"C1", "C2", "C3"}) {
        Writers::CatalogRecord record;
        record.name = name;
        record.x2 = 10.0;
        record.y2 = 10.0;
        catalogue.records.push_back(record);
    }
    // Kind 1 makes the third record a data source, whose file ends in .zde where the other two end
    // in .znc.
    catalogue.records[2].kind = 1;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Writers::WriteCatalogBytes(catalogue, bytes));
    MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(ChartSet::Instance().LoadCatalog(reader));
    // The number is the state of the file in the space. The result below shows how it counts: 1
    // and 3 are present, 0 is not.
    space.List("C1.znc", 1);
    space.List("C2.znc", 0);
    space.List("C3.zde", 3);
    space.List("C3.znc", 1);  // not the file of a data source

    std::vector<std::pair<int32_t, int32_t>> progress;
    SetChartDownloadNotifier([&](int32_t present, int32_t total) { progress.emplace_back(present, total); });
    ChartSet::Instance().SetDownloadMode(ChartDownloadMode::AllFiles);
    UserListFilesChanged({"C2.znc"}, false);
    // A removal reports no progress, even in AllFiles mode.
    EXPECT_TRUE(progress.empty());
    UserListFilesChanged({"C1.znc"}, true);
    // The total is the three catalogue records. C1.znc and C3.zde are present and C2.znc is not,
    // which gives 2 of 3. Counting C3.znc, or every listed file, would give other numbers.
    EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{2, 3}}));
    SetChartDownloadNotifier({});
    UserListFilesChanged({"C1.znc"}, true);
    // With an empty notifier the update must pass without a call, so the size stays at 1.
    EXPECT_EQ(progress.size(), 1u);
}

TEST_F(UserListRegistryTest, AListIsReloadedWhenTheSpaceReplacesIt)
{
    TempDir dir;
    const std::string path = dir.Join("route.lst");
    {
        UserListFile list;
        ASSERT_TRUE(list.Create(path));
        AddRecord(list, 1, "old");
    }
    // A store that keeps its records in memory, emptied on removal and reloaded on update.
    std::vector<std::string> records;
    auto reload = [&] {
        // Cleared before the open, so a list that cannot be opened leaves an empty store and not
        // the old records.
        records.clear();
        UserListFile list;
        if (!list.Open(path)) {
            return;
        }
        DataSourceLayer* layer = list.DefaultLayer();
        // Declared after the list, so the cursor is destroyed before the list it reads from.
        SqlCursor cursor;
        ASSERT_TRUE(layer->OpenQuery(DataSourceFilter{}, cursor, layer->Fields(), false, false));
        while (cursor.Next()) {
            records.push_back(cursor.GetText("Name"));
        }
    };
    RegisterUserListFile(
        "route.lst", [&] { records.clear(); }, reload);
    reload();
    EXPECT_EQ(records, (std::vector<std::string>{"old"}));

    // The synchronisation writes a new version of the file, then tells the registry.
    {
        // The block closes the new file before the registry is told, because the update callback
        // opens the same path at once.
        UserListFile list;
        ASSERT_TRUE(list.Create(path));
        AddRecord(list, 1, "new 1");
        AddRecord(list, 2, "new 2");
    }
    UserListFilesChanged({"route.lst"}, true);
    EXPECT_EQ(records, (std::vector<std::string>{"new 1", "new 2"}));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // The removal callback empties the store without opening the file, which no longer exists at
    // this point.
    UserListFilesChanged({"route.lst"}, false);
    EXPECT_TRUE(records.empty());
}

TEST(ChartSetInstanceTest, OneChartSetOverTheDataFolder)
{
    ChartSet& instance = ChartSet::Instance();
    EXPECT_EQ(&instance, &ChartSet::Instance());
    const std::string& directory = instance.Directory();
    // Without this check a shorter path would make size() - 5 wrap around, and substr would throw.
    ASSERT_GE(directory.size(), 5u);
    EXPECT_EQ(directory.substr(directory.size() - 5), "data/");
}

}  // namespace
}  // namespace Velkor
