// Data-source files: creating, opening and closing them, their layers, the coverage shape, transactions, and files
// that are read-only, damaged, or not data sources at all.
#include "chart/DataSource.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/PointBuffer.h"
#include "tests/chart/DataSourceHelpers.h"
#include "tests/support/DataSourceWriter.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using DataSourceTesting::One;
using DataSourceTesting::Rows;
using TestSupport::PackFields;
using TestSupport::PackShape;
using TestSupport::TempDir;
using TestSupport::WriteDataSource;
using TestSupport::WriterDataSource;
using TestSupport::WriterLayer;

// Spelled out in full, tabs included, because SQLite keeps the text of a CREATE TABLE statement
// and the tests compare it character by character. The raw INSERT statements below rely on the
// same fifteen columns in this order.
const char* const kRegistryText =
    "CREATE TABLE VELKOR_REGISTRY(VELKOR_ID INTEGER PRIMARY KEY,\t\t\t\t\t\t\t"
    "VELKOR_X1 INTEGER,VELKOR_X2 INTEGER,VELKOR_Y1 INTEGER,VELKOR_Y2 INTEGER,\t\t\t\t\t\t\t"
    "NAME TEXT,TYPE INTEGER,COUNT INTEGER,FIELDS BLOB,STYLE BLOB,HIDE INTEGER,\t\t\t\t\t\t\t"
    "SCAMIN INTEGER,SCAMAX INTEGER,RESERVED1 TEXT,RESERVED2 BLOB)";

// Keeps the fields in the order given, which is also the order of the table's columns and of the
// indices that SetText and SetInt take.
FieldList MakeFields(std::initializer_list<std::pair<const char*, uint8_t>> fields)
{
    FieldList list;
    for (const auto& [name, kind] : fields) {
        list.AddField(name, kind);
    }
    return list;
}

// The whole schema of a file, one "type|name|sql" per object.
std::vector<std::string> Schema(const SqliteBase& database)
{
    // Sorting by name makes the list independent of the order in which objects were made, so two
    // snapshots can be compared directly.
    return Rows(database, "SELECT type,name,sql FROM sqlite_master ORDER BY name");
}

// A file with layers of every kind, the meta row first.
WriterDataSource SampleSource()
{
    WriterDataSource source;
    // Two closed rings of four points each; the part lengths 4 and 4 have to add up to the eight
    // points that follow.
    source.coverage =
        PackShape({3, {4, 4}, {{0, 0}, {90, 0}, {90, 90}, {0, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 10}}});
    WriterLayer roads;
    roads.name = "Roads";
    roads.kind = 2;
    roads.fields = {{"Name", 4}};
    // Roads alone has hidden and scale values other than the defaults, so a loader that mixed up
    // rows or columns would give itself away.
    roads.hidden = true;
    roads.scaleMinimum = 1000;
    roads.scaleMaximum = 2000000;
    // The two lines together span x from -7 to 30 and y from -5 to 40, with each limit coming from
    // a different point. The tests of extents and rectangles use these numbers.
    roads.features = {{0, {2, {}, {{10, 20}, {30, -5}}}, {std::string("A1")}},
                      {0, {2, {}, {{-7, 3}, {8, 40}}}, {std::string("B2")}}};
    WriterLayer buoys;
    buoys.name = "Buoys";
    buoys.kind = 1;
    buoys.features = {{0, {1, {}, {{5, 6}}}, {}}};
    WriterLayer notes;
    notes.name = "Notes";
    notes.kind = 100;
    notes.fields = {{"Text", 4}};
    notes.features = {{0, {}, {std::string("one")}}};
    WriterLayer odd;
    odd.name = "Odd";
    // Kind 7 is none of the known kinds. Such a layer must still load and be listed, as a layer
    // without geometry.
    odd.kind = 7;
    source.layers = {roads, buoys, notes, odd};
    return source;
}

TEST(DataSourceTest, CreateMakesTheRegistryAlone)
{
    TempDir folder;
    DataSource source;
    ASSERT_TRUE(source.Create(folder.Join("new.zde")));
    EXPECT_TRUE(source.IsOpen());
    EXPECT_EQ(source.Path(), folder.Join("new.zde"));
    // A new file holds one object only: INTEGER PRIMARY KEY needs no index of its own, so none is
    // listed.
    EXPECT_EQ(Schema(source), (std::vector<std::string>{std::string("table|VELKOR_REGISTRY|") + kRegistryText}));
    // Ties the constant that the program uses to the text written out here, so a change to either
    // one alone fails.
    EXPECT_EQ(std::string(kRegistryCreateStatement), kRegistryText);
    EXPECT_EQ(One(source, "SELECT count(*) FROM VELKOR_REGISTRY"), "0");
    EXPECT_EQ(One(source, "PRAGMA cache_size"), "6000");
    EXPECT_EQ(source.LayerCount(), 0u);

    source.Close();
    EXPECT_FALSE(source.IsOpen());
    ASSERT_TRUE(source.Open(folder.Join("new.zde")));
    EXPECT_EQ(source.LayerCount(), 0u);
    // SQLite does not store this setting in the file; it belongs to the connection. It therefore
    // has to be set by Open as well as by Create.
    EXPECT_EQ(One(source, "PRAGMA cache_size"), "6000");
    // Opening again by its own path works, since the path is taken before the close clears it.
    ASSERT_TRUE(source.Open(source.Path()));
    EXPECT_EQ(source.Path(), folder.Join("new.zde"));
}

TEST(DataSourceTest, CreateReplacesWhateverFileIsThere)
{
    TempDir folder;
    std::string withLayers = folder.Join("layers.zde");
    ASSERT_TRUE(WriteDataSource(withLayers, SampleSource()));
    std::string text = folder.WriteFile("text.zde", "not a database at all, but long enough to look like something");

    // One file is a valid data source whose layers must vanish, the other is no database at all.
    // Both must end as an empty registry, also after a reopen.
    for (const std::string& path : {withLayers, text}) {
        SCOPED_TRACE(path);
        DataSource source;
        ASSERT_TRUE(source.Create(path));
        EXPECT_EQ(source.LayerCount(), 0u);
        EXPECT_EQ(Schema(source), (std::vector<std::string>{std::string("table|VELKOR_REGISTRY|") + kRegistryText}));
        source.Close();
        ASSERT_TRUE(source.Open(path));
        EXPECT_EQ(source.LayerCount(), 0u);
    }
}

TEST(DataSourceTest, CreateRefusesPathsItCannotUse)
{
    TempDir folder;
    std::string directory = folder.MakeDir("folder.zde");
    // An empty path, a path whose parent folder does not exist, and a path that is itself a
    // folder. Each must leave the object closed and without a path.
    for (const std::string& path : {std::string(), folder.Join("missing/dir/new.zde"), directory}) {
        SCOPED_TRACE(path);
        DataSource source;
        EXPECT_FALSE(source.Create(path));
        EXPECT_FALSE(source.IsOpen());
        EXPECT_EQ(source.Path(), "");
    }
}

// Makes one file for each way of failing and checks that Open names the reason and leaves nothing
// half loaded. Files are altered through a plain SQLite connection in a block of its own, so that
// it is closed before Open is tried.
TEST(DataSourceTest, OpenRefusesFilesThatAreNotDataSources)
{
    TempDir folder;
    {
        SqliteBase plain;
        ASSERT_TRUE(plain.Open(folder.Join("plain.db")));
        ASSERT_TRUE(plain.Exec("CREATE TABLE config(key TEXT, val TEXT)"));
    }
    // Writes attribute-only layers with the given names and returns the path. Names are not
    // checked here, so an empty one can be written on purpose.
    auto writeLayers = [&](const char* file, std::vector<std::string> names) {
        WriterDataSource source;
        for (const auto& name : names) {
            WriterLayer layer;
            layer.name = name;
            layer.kind = 100;
            source.layers.push_back(layer);
        }
        EXPECT_TRUE(WriteDataSource(folder.Join(file), source));
        return folder.Join(file);
    };
    std::string twoRoads = writeLayers("roads.zde", {"Roads", "Rivers"});
    {
        // SQLite cannot hold both tables, but a registry can name both.
        SqliteBase raw;
        ASSERT_TRUE(raw.Open(twoRoads));
        // The registry has no rule that names be unique, so SQLite takes the row ROADS beside
        // Roads. Only the loader can notice the clash.
        ASSERT_TRUE(
            raw.Exec("INSERT INTO VELKOR_REGISTRY VALUES(NULL,0,0,0,0,'ROADS',100,0,NULL,NULL,0,0,0,NULL,NULL)"));
    }
    std::string unnamed = writeLayers("unnamed.zde", {"Roads", ""});
    std::string nullName = writeLayers("nullname.zde", {"Roads", "Rivers"});
    {
        SqliteBase raw;
        ASSERT_TRUE(raw.Open(nullName));
        // NULL and empty names are treated differently: a row with NULL is skipped and the file
        // opens, while an empty name refuses the whole file.
        ASSERT_TRUE(raw.Exec("UPDATE VELKOR_REGISTRY SET NAME=NULL WHERE NAME='Rivers'"));
    }
    std::string text = folder.WriteFile("text.zde", std::string(4096, 'x'));
    std::string truncated = writeLayers("truncated.zde", {"Roads"});
    // SQLite's file header is 100 bytes long, so the header stays whole and the rest of the first
    // page is gone.
    ASSERT_EQ(truncate(truncated.c_str(), 100), 0);

    std::string directory = folder.MakeDir("folder.zde");
    std::string damaged = writeLayers("damaged.zde", {});
    {
        // A registry of many pages whose last page is damaged: its rows break off with an error.
        SqliteBase raw;
        ASSERT_TRUE(raw.Open(damaged));
        // 200 rows with 300 characters of padding take at least 60,000 bytes, about fifteen pages
        // of 4096. The rows must spread over several pages so that reading starts well and fails
        // only later.
        ASSERT_TRUE(raw.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200) "
                             "INSERT INTO VELKOR_REGISTRY(NAME,TYPE,RESERVED1) SELECT 'L'||i,100,printf('%.300c','x') "
                             "FROM n"));
    }
    {
        std::string bytes = TestSupport::ReadWholeFile(damaged);
        ASSERT_EQ(bytes.size() % 4096, 0u);
        // The first byte of a b-tree page gives its type, and 0x0D marks a leaf of a table.
        // Checking it first makes sure that the byte changed next belongs to a page with registry
        // rows on it.
        ASSERT_EQ(bytes[bytes.size() - 4096], '\x0D') << "the last page is a table leaf";
        // 0x7F is no valid page type, so SQLite reports corruption when it reaches this page,
        // after the rows on the earlier pages were already read.
        bytes[bytes.size() - 4096] = '\x7F';
        folder.WriteFile("damaged.zde", bytes);
    }

    struct Case {
        const char* what;
        std::string path;
        DataSourceOpenError reason;
    };
    const Case cases[] = {
        {"empty path", "", DataSourceOpenError::NoFile},
        {"missing file", folder.Join("missing.zde"), DataSourceOpenError::NoFile},
        {"a folder", directory, DataSourceOpenError::CannotOpen},
        {"database without a registry", folder.Join("plain.db"), DataSourceOpenError::NoRegistry},
        {"two layers named apart only by letter case", twoRoads, DataSourceOpenError::DuplicateLayer},
        {"a layer with an empty name", unnamed, DataSourceOpenError::UnnamedLayer},
        {"a file of text", text, DataSourceOpenError::NotADatabase},
        {"a database cut short", truncated, DataSourceOpenError::NotADatabase},
        {"a registry that cannot be read to its end", damaged, DataSourceOpenError::RegistryUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataSource source;
        EXPECT_FALSE(source.Open(c.path));
        EXPECT_EQ(source.LastOpenError(), c.reason);
        EXPECT_FALSE(source.IsOpen());
        EXPECT_EQ(source.Path(), "");
        // For the damaged registry this matters most: layers from the readable rows must be
        // dropped again and not be offered as if the list were complete.
        EXPECT_EQ(source.LayerCount(), 0u);
    }
    // Opening never creates a file.
    EXPECT_NE(access(folder.Join("missing.zde").c_str(), F_OK), 0);

    // A registry row whose name is NULL is no layer; the others load.
    DataSource source;
    ASSERT_TRUE(source.Open(nullName));
    EXPECT_EQ(source.LastOpenError(), DataSourceOpenError::None);
    ASSERT_EQ(source.LayerCount(), 1u);
    EXPECT_EQ(source.Layer(0)->Name(), "Roads");
}

// Several failures share one reason, so the SQLite result has to tell them apart. A text file and
// a locked database both give NotADatabase, but one carries SQLITE_NOTADB and the other
// SQLITE_BUSY.
TEST(DataSourceTest, OpenTellsWhatSqliteSaidOfTheStatementThatFailed)
{
    TempDir folder;
    WriterDataSource layout;
    WriterLayer layer;
    layer.name = "Roads";
    layer.kind = 100;
    layout.layers.push_back(layer);
    const std::string renamed = folder.Join("renamed.zde");
    ASSERT_TRUE(WriteDataSource(renamed, layout));
    {
        SqliteBase raw;
        ASSERT_TRUE(raw.Open(renamed));
        // The registry still exists under its own name, so the check for it passes; the statement
        // that reads its columns then fails to compile, which SQLite reports as SQLITE_ERROR.
        ASSERT_TRUE(raw.Exec("ALTER TABLE VELKOR_REGISTRY RENAME COLUMN SCAMIN TO OTHER"));
    }
    const std::string locked = folder.Join("locked.zde");
    ASSERT_TRUE(WriteDataSource(locked, layout));
    // Declared outside any inner block so that its lock lasts through the whole loop below.
    SqliteBase holder;
    ASSERT_TRUE(holder.Open(locked));
    // An exclusive transaction keeps other connections from reading as well, so already the first
    // read by Open fails.
    ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
    // The last case is an empty file, which SQLite takes for a valid database without tables.
    // Nothing failed in SQLite itself, so the result is 0 even though Open refuses the file.
    const struct {
        const char* what;
        std::string path;
        DataSourceOpenError reason;
        int result;
    } cases[] = {
        {"a file of text", folder.WriteFile("text.zde", std::string(4096, 'x')), DataSourceOpenError::NotADatabase,
         SQLITE_NOTADB},
        {"a registry without a column it must have", renamed, DataSourceOpenError::RegistryUnreadable, SQLITE_ERROR},
        {"a file another connection holds locked", locked, DataSourceOpenError::NotADatabase, SQLITE_BUSY},
        {"a database without a registry", folder.WriteFile("none.zde", ""), DataSourceOpenError::NoRegistry, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataSource source;
        EXPECT_FALSE(source.Open(c.path));
        EXPECT_EQ(source.LastOpenError(), c.reason);
        // Extended result codes keep the primary code in their low byte. A code such as 261, which
        // is 256 + 5, becomes 5, SQLITE_BUSY.
        EXPECT_EQ(source.LastOpenResult() & 0xFF, c.result);
    }
    // With the lock released the same file opens, which shows that the refusal was about the lock
    // and not the content.
    ASSERT_TRUE(holder.Exec("COMMIT"));
    DataSource source;
    EXPECT_TRUE(source.Open(locked));
    EXPECT_EQ(source.LastOpenResult(), 0);
}

TEST(DataSourceTest, OpenLoadsTheLayersInRegistryOrderWithTheirFacts)
{
    TempDir folder;
    std::string path = folder.Join("sample.zde");
    ASSERT_TRUE(WriteDataSource(path, SampleSource()));
    {
        // A kind beyond one byte must not pass for the byte it ends in (357 = 256 + 101).
        SqliteBase raw;
        ASSERT_TRUE(raw.Open(path));
        // The four box values go in as X1, X2, Y1, Y2, so 1, 2, 3, 4 must be read as an IntRect of
        // {1, 3, 2, 4}. Four different numbers make any mix-up of the two orders visible.
        ASSERT_TRUE(
            raw.Exec("INSERT INTO VELKOR_REGISTRY VALUES(NULL,1,2,3,4,'Wide',357,5,NULL,NULL,0,0,0,NULL,NULL)"));
        // Added after the row with the odd kind to show that loading goes on past it.
        ASSERT_TRUE(
            raw.Exec("INSERT INTO VELKOR_REGISTRY VALUES(NULL,0,0,0,0,'Late',100,0,NULL,NULL,0,0,0,NULL,NULL)"));
    }
    DataSource source;
    ASSERT_TRUE(source.Open(path));
    EXPECT_EQ(One(source, "PRAGMA cache_size"), "6000");

    struct Expected {
        const char* name;
        LayerKind kind;
        bool geometric;
        int32_t count;
        IntRect extent;
        bool hidden;
        int32_t scaleMinimum;
        int32_t scaleMaximum;
    };
    // The kind 357 is expected as 0, a kind without geometry, while 7 fits in a byte and is kept
    // as it is. Count and extent come from the registry row: Wide reports 5 features although it
    // has no table.
    const Expected expected[] = {
        {"Roads", LayerKind::Lines, true, 2, {-7, -5, 30, 40}, true, 1000, 2000000},
        {"Buoys", LayerKind::Points, true, 1, {5, 6, 5, 6}, false, 0, 0},
        {"Notes", LayerKind::AttributesOnly, false, 1, {0, 0, 0, 0}, false, 0, 0},
        {"Odd", static_cast<LayerKind>(7), false, 0, {0, 0, 0, 0}, false, 0, 0},
        {"Wide", static_cast<LayerKind>(0), false, 5, {1, 3, 2, 4}, false, 0, 0},
        {"Late", LayerKind::AttributesOnly, false, 0, {0, 0, 0, 0}, false, 0, 0},
    };
    ASSERT_EQ(source.LayerCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        DataSourceLayer* layer = source.Layer(i);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Owner(), &source);
        EXPECT_EQ(layer->Name(), e.name);
        EXPECT_EQ(layer->Kind(), e.kind);
        EXPECT_EQ(layer->IsGeometric(), e.geometric);
        EXPECT_EQ(layer->Count(), e.count);
        EXPECT_EQ(layer->Extent(), e.extent);
        EXPECT_EQ(layer->IsHidden(), e.hidden);
        EXPECT_EQ(layer->ScaleMinimum(), e.scaleMinimum);
        EXPECT_EQ(layer->ScaleMaximum(), e.scaleMaximum);
        EXPECT_FALSE(layer->StatisticsStale());
    }
    // An index just past the end gives null and not an access beyond the list.
    EXPECT_EQ(source.Layer(std::size(expected)), nullptr);
    EXPECT_EQ(source.FindLayer("roads"), source.Layer(0));
    EXPECT_EQ(source.FindLayer("BUOYS"), source.Layer(1));
    // The meta row is in the registry but is not a layer: it counts neither here nor in
    // LayerCount.
    EXPECT_EQ(source.FindLayer("VELKOR_META"), nullptr);
    // Names must match as a whole; the start of a name is not enough.
    EXPECT_EQ(source.FindLayer("Road"), nullptr);

    source.Close();
    EXPECT_EQ(source.LayerCount(), 0u);
    EXPECT_EQ(source.FindLayer("Roads"), nullptr);
}

TEST(DataSourceTest, CreateLayerMakesTheTableAndTheRegistryRow)
{
    TempDir folder;
    std::string path = folder.Join("new.zde");
    DataSource source;
    ASSERT_TRUE(source.Create(path));
    // One field for each known kind, and one with the unknown kind 9, which must be stored and
    // read back unchanged.
    FieldList fields = MakeFields({{"Name", kFieldText},
                                   {"Size", kFieldDouble},
                                   {"Data", kFieldBlob},
                                   {"Flag", kFieldBool},
                                   {"Count", kFieldInt},
                                   {"Big", kFieldInt64},
                                   {"Other", 9}});
    DataSourceLayer* layer = source.CreateLayer("L", fields);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Name(), "L");
    EXPECT_EQ(layer->Kind(), LayerKind::AttributesOnly);
    EXPECT_EQ(layer->Count(), 0);
    EXPECT_EQ(layer->Extent(), IntRect{});
    EXPECT_FALSE(layer->IsHidden());
    EXPECT_EQ(source.FindLayer("l"), layer);
    ASSERT_EQ(source.LayerCount(), 1u);

    // Bool, Int and Int64 all become INTEGER columns and the unknown kind falls back to TEXT. The
    // exact kind is therefore lost in the table and survives only in the registry's FIELDS blob.
    EXPECT_EQ(One(source, "SELECT sql FROM sqlite_master WHERE name='L'"),
              "CREATE TABLE `L`(VELKOR_ID INTEGER PRIMARY KEY,`Name` TEXT,`Size` REAL,`Data` BLOB,`Flag` INTEGER,"
              "`Count` INTEGER,`Big` INTEGER,`Other` TEXT)");
    EXPECT_EQ(Rows(source, "SELECT * FROM VELKOR_REGISTRY"),
              (std::vector<std::string>{"1|0|0|0|0|L|100|0|x'07000000"
                                        "0404004E616D65"    // 4 Name
                                        "03040053697A65"    // 3 Size
                                        "05040044617461"    // 5 Data
                                        "060400466C6167"    // 6 Flag
                                        "010500436F756E74"  // 1 Count
                                        "020300426967"      // 2 Big
                                        "0905004F74686572"  // 9 Other
                                        "'|NULL|0|0|0|NULL|NULL"}));

    // The layer is there after a reopen, with the same schema.
    source.Close();
    // Close drops the layer objects, so the old pointer must not be used any more and the layer is
    // looked up again.
    ASSERT_TRUE(source.Open(path));
    layer = source.FindLayer("L");
    ASSERT_NE(layer, nullptr);
    const FieldList* read = layer->Fields();
    ASSERT_NE(read, nullptr);
    // This list was read back from the blob, and order, names and kinds must all survive, kind 9
    // included.
    ASSERT_EQ(read->Size(), fields.Size());
    for (size_t i = 0; i < fields.Size(); ++i) {
        EXPECT_EQ(read->Fields()[i]->name, fields.Fields()[i]->name);
        EXPECT_EQ(read->Fields()[i]->kind, fields.Fields()[i]->kind);
    }
}

TEST(DataSourceTest, CreateLayerRefusalsLeaveTheFileUnchanged)
{
    TempDir folder;
    DataSource source;
    ASSERT_TRUE(source.Create(folder.Join("new.zde")));
    ASSERT_NE(source.CreateLayer("Roads", MakeFields({{"Name", kFieldText}})), nullptr);
    // A table without a registry row. CreateLayer cannot rely on its own list of layers alone,
    // since this name is taken in the database only.
    ASSERT_TRUE(source.Exec("CREATE TABLE Leftover(a)"));
    FieldList longName;
    // One character more than a 16-bit length can count, as 65535 is the largest such value.
    // Storing the length cut to 16 bits would give 0.
    longName.AddField(std::string(65536, 'n'), kFieldText);
    FieldList clashing;
    // VELKOR_ID is already the key column of every layer table, so the CREATE TABLE statement
    // would name the same column twice.
    clashing.AddFieldInfo(std::make_shared<FieldInfo>(FieldInfo{"VELKOR_ID", kFieldInt}));

    struct Case {
        const char* what;
        std::string name;
        const FieldList* fields;
    };
    FieldList none;
    const Case cases[] = {
        {"empty name", "", &none},
        {"the meta row's name", "Velkor_Meta", &none},
        {"an existing layer in another letter case", "ROADS", &none},
        {"a table that is not a layer", "Leftover", &none},
        {"the registry", "velkor_registry", &none},
        {"a name SQLite keeps for itself", "sqlite_mine", &none},
        {"a field name too long for the schema blob", "Long", &longName},
        {"a field named like the key column", "Clash", &clashing},
    };
    // A layer lives both in a table and in a registry row. Both are recorded, so that a refusal
    // coming after one of the two was written would show.
    std::vector<std::string> before = Schema(source);
    std::vector<std::string> registry = Rows(source, "SELECT * FROM VELKOR_REGISTRY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(source.CreateLayer(c.name, *c.fields), nullptr);
        EXPECT_EQ(Schema(source), before);
        EXPECT_EQ(Rows(source, "SELECT * FROM VELKOR_REGISTRY"), registry);
        EXPECT_EQ(source.LayerCount(), 1u);
        // No transaction is left open.
        EXPECT_TRUE(source.Begin());
        EXPECT_TRUE(source.Rollback());
    }

    // A source that was never opened has to refuse as well, and not reach for a database it does
    // not have.
    DataSource closed;
    EXPECT_EQ(closed.CreateLayer("Roads", none), nullptr);
}

TEST(DataSourceTest, NamesWithQuotesAndOddCharactersWork)
{
    TempDir folder;
    std::string path = folder.Join("odd.zde");
    // Names end up in statements both as identifiers in backticks and as text to look up in the
    // registry. Backticks test the first use, single quotes the second, and the last name mixes
    // all the quote characters. The name with a semicolon would end a statement early if it were
    // pasted in unquoted.
    const std::vector<std::string> names = {
        "a`b", "it's", "say \"hi\"", "x; DROP TABLE VELKOR_REGISTRY; --", "航线 list", "[bracket]", "``", "a'`\"b",
    };
    {
        DataSource source;
        ASSERT_TRUE(source.Create(path));
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            FieldList fields = MakeFields({{"va`lue", kFieldText}, {"it's", kFieldInt}, {"名称", kFieldText}});
            DataSourceLayer* layer = source.CreateLayer(name, fields);
            ASSERT_NE(layer, nullptr);
            ASSERT_TRUE(layer->NewFeature());
            ASSERT_TRUE(layer->SetText(0, "text of " + name));
            ASSERT_TRUE(layer->SetInt(1, 7));
            ASSERT_TRUE(layer->SetText(2, "中文"));
            // Each layer has a table of its own, so the first feature gets id 1 every time.
            EXPECT_EQ(layer->SaveFeature(), 1);
            // Inserting and updating use different statements, so both have to cope with the
            // names. Saving an edited feature gives back the same id, and the 8 read later proves
            // that the update arrived.
            ASSERT_TRUE(layer->EditFeature(1));
            ASSERT_TRUE(layer->SetInt(1, 8));
            EXPECT_EQ(layer->SaveFeature(), 1);
            EXPECT_TRUE(layer->UpdateStats());
            EXPECT_EQ(layer->Count(), 1);
        }
    }
    DataSource source;
    ASSERT_TRUE(source.Open(path));
    ASSERT_EQ(source.LayerCount(), names.size());
    // Layers come back in the order in which they were made, so index i belongs to names[i].
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        DataSourceLayer* layer = source.Layer(i);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Name(), names[i]);
        EXPECT_EQ(layer->Count(), 1);
        const FieldList* fields = layer->Fields();
        ASSERT_NE(fields, nullptr);
        SqlCursor cursor;
        ASSERT_TRUE(layer->OpenQuery(DataSourceFilter{}, cursor, fields, false, false));
        ASSERT_TRUE(cursor.Next());
        EXPECT_EQ(cursor.GetText("VA`LUE"), "text of " + names[i]);
        EXPECT_EQ(cursor.GetInt64("it's"), 8);
        EXPECT_EQ(cursor.GetText("名称"), "中文");
        EXPECT_FALSE(cursor.Next());
        std::vector<uint8_t> style;
        // These layers were never given a style, so the call must report that there is none.
        EXPECT_FALSE(layer->ReadStyleBytes(style));
        EXPECT_TRUE(layer->DeleteFeature(1));
    }
    // One row per name is still there, which also shows that the name containing DROP TABLE was
    // taken as plain text.
    EXPECT_EQ(One(source, "SELECT count(*) FROM VELKOR_REGISTRY"), std::to_string(names.size()));
}

TEST(DataSourceTest, LoadMetaShapeFillsTheSharedPointBuffer)
{
    TempDir folder;
    std::string path = folder.Join("meta.zde");
    ASSERT_TRUE(WriteDataSource(path, SampleSource()));
    DataSource source;
    ASSERT_TRUE(source.Open(path));
    PointBuffer& buffer = SharedPointBuffer();
    buffer.Clear();
    // Leaves an old point in the buffer. Loading must replace it, so eight points are expected
    // below and not nine.
    ASSERT_TRUE(buffer.AppendPoint(-1, -1));
    ASSERT_TRUE(source.LoadMetaShape());
    ASSERT_EQ(buffer.PointCount(), 8);
    ASSERT_EQ(buffer.PartCount(), 2);
    EXPECT_EQ(buffer.PartLengths()[0], 4);
    EXPECT_EQ(buffer.PartLengths()[1], 4);
    // Index 2 is the third point of the first ring. Index 5 is the second point of the second
    // ring, since that ring starts at 4, after the first ring's four points.
    EXPECT_EQ(buffer.Points()[2], (IntPoint{90, 90}));
    EXPECT_EQ(buffer.Points()[5], (IntPoint{20, 10}));
    // The buffer is shared by the whole process, so it is emptied for the tests that run after
    // this one.
    buffer.Clear();
}

TEST(DataSourceTest, LoadMetaShapeWithoutAReadableShapeLeavesTheBufferEmpty)
{
    TempDir folder;
    std::vector<uint8_t> good = PackShape({3, {}, {{0, 0}, {9, 0}, {9, 9}, {0, 0}}});
    struct Case {
        const char* what;
        std::string update;  // applied to a file whose meta row holds a good shape
    };
    // Every update leaves a file that still opens; only the shape is missing, damaged or not
    // found. The last case shows that the meta row is looked up by its exact spelling, although
    // CreateLayer refuses that name in any letter case.
    const Case cases[] = {
        {"no meta row", "DELETE FROM VELKOR_REGISTRY WHERE NAME='VELKOR_META'"},
        {"a meta row without a shape", "UPDATE VELKOR_REGISTRY SET RESERVED2=NULL WHERE NAME='VELKOR_META'"},
        {"a shape cut short", "UPDATE VELKOR_REGISTRY SET RESERVED2=substr(RESERVED2,1,20) WHERE NAME='VELKOR_META'"},
        {"a point count beyond the blob",
         "UPDATE VELKOR_REGISTRY SET RESERVED2=x'FFFFFF7F0000000000000000' WHERE NAME='VELKOR_META'"},
        {"a meta row named in another letter case",
         "UPDATE VELKOR_REGISTRY SET NAME='velkor_meta' WHERE NAME='VELKOR_META'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder.Join("meta.zde");
        WriterDataSource written;
        written.coverage = good;
        ASSERT_TRUE(WriteDataSource(path, written));
        {
            SqliteBase raw;
            ASSERT_TRUE(raw.Open(path));
            ASSERT_TRUE(raw.Exec(c.update));
        }
        DataSource source;
        ASSERT_TRUE(source.Open(path));
        PointBuffer& buffer = SharedPointBuffer();
        // Without a point put in beforehand, an empty buffer after the call would prove nothing.
        ASSERT_TRUE(buffer.AppendPoint(1, 2));
        EXPECT_FALSE(source.LoadMetaShape());
        EXPECT_EQ(buffer.PointCount(), 0);
        EXPECT_EQ(buffer.PartCount(), 0);
    }
    DataSource closed;
    EXPECT_FALSE(closed.LoadMetaShape());
}

TEST(DataSourceTest, TransactionGuardRollsBackUnlessCommitted)
{
    TempDir folder;
    DataSource source;
    ASSERT_TRUE(source.Create(folder.Join("guard.zde")));
    DataSourceLayer* layer = source.CreateLayer("Marks", MakeFields({{"Name", kFieldText}}));
    ASSERT_NE(layer, nullptr);
    // Returns the new id, or 0 when the save failed. The results of the first two calls are not
    // checked, because a failure there would show in the saved rows.
    auto save = [&](const char* name) {
        layer->NewFeature();
        layer->SetText(0, name);
        return layer->SaveFeature();
    };
    {
        // The guard does not begin the transaction itself; the caller does so first. The guard
        // only settles how it ends.
        ASSERT_TRUE(source.Begin());
        TransactionGuard guard(source);
        EXPECT_GT(save("dropped 1"), 0);
        EXPECT_GT(save("dropped 2"), 0);
        // The block ends without a commit, so the guard's destructor rolls back and both rows
        // disappear, although each save had succeeded.
        EXPECT_FALSE(guard.IsCommitted());
    }
    {
        ASSERT_TRUE(source.Begin());
        TransactionGuard guard(source);
        EXPECT_GT(save("kept 1"), 0);
        EXPECT_GT(save("kept 2"), 0);
        EXPECT_TRUE(guard.Commit());
        EXPECT_TRUE(guard.IsCommitted());
    }
    {
        ASSERT_TRUE(source.Begin());
        TransactionGuard guard(source);
        EXPECT_GT(save("kept 3"), 0);
        ASSERT_TRUE(source.Commit());
        // The commit went past the guard, which therefore has to be told. Otherwise its destructor
        // would try to roll back a transaction that has already ended.
        guard.MarkCommitted();
    }
    EXPECT_EQ(Rows(source, "SELECT Name FROM Marks ORDER BY VELKOR_ID"),
              (std::vector<std::string>{"kept 1", "kept 2", "kept 3"}));
    // No transaction is left open.
    EXPECT_TRUE(source.Begin());
    EXPECT_TRUE(source.Rollback());
}

TEST(DataSourceTest, CloseRecountsOnlyTheLayersThatChanged)
{
    TempDir folder;
    std::string path = folder.Join("stats.zde");
    ASSERT_TRUE(WriteDataSource(path, SampleSource()));
    {
        // Counts that are wrong on purpose: only a changed layer gets its count rewritten.
        SqliteBase raw;
        ASSERT_TRUE(raw.Open(path));
        // This reaches every registry row, the meta row included. Any 99 that is still there at
        // the end marks a row that closing left alone.
        ASSERT_TRUE(raw.Exec("UPDATE VELKOR_REGISTRY SET COUNT=99"));
    }
    {
        DataSource source;
        ASSERT_TRUE(source.Open(path));
        DataSourceLayer* roads = source.FindLayer("Roads");
        DataSourceLayer* notes = source.FindLayer("Notes");
        ASSERT_NE(roads, nullptr);
        ASSERT_NE(notes, nullptr);
        // Roads gains a feature and Notes loses one, so both ways of becoming stale are covered.
        // Buoys and Odd are not touched.
        roads->NewFeature();
        GeoShape line;
        const IntPoint points[] = {{-100, 0}, {0, 500}};
        line.type = kShapeLines;
        line.pointCount = 2;
        // The shape only points at this array, so the array has to stay alive until the feature is
        // saved.
        line.points = points;
        ASSERT_TRUE(roads->SetShape(line));
        EXPECT_EQ(roads->SaveFeature(), 3);
        EXPECT_TRUE(roads->StatisticsStale());
        EXPECT_TRUE(notes->DeleteFeature(1));
        // There is no call to Close: the statistics are written when source is destroyed at the
        // end of this block.
        EXPECT_TRUE(notes->StatisticsStale());
    }
    DataSource source;
    ASSERT_TRUE(source.Open(path));
    // Roads had x from -7 to 30 and y from -5 to 40; with the new line from (-100, 0) to (0, 500)
    // it becomes -100 to 30 and -5 to 500, with 3 features. Notes is empty now and counts 0.
    // Buoys, Odd and the meta row keep the wrong 99.
    EXPECT_EQ(Rows(source, "SELECT NAME,COUNT,VELKOR_X1,VELKOR_X2,VELKOR_Y1,VELKOR_Y2 FROM VELKOR_REGISTRY "
                           "ORDER BY VELKOR_ID"),
              (std::vector<std::string>{"VELKOR_META|99|0|0|0|0", "Roads|3|-100|30|-5|500", "Buoys|99|5|5|6|6",
                                        "Notes|0|0|0|0|0", "Odd|99|0|0|0|0"}));
    EXPECT_EQ(source.FindLayer("Roads")->Count(), 3);
    EXPECT_EQ(source.FindLayer("Roads")->Extent(), (IntRect{-100, -5, 30, 500}));
}

// Runs the checks in a child process that cannot write the file (as the user nobody when the tests run as root,
// where the file's permissions alone would not stop a write) and returns the child's exit status.
template <typename Checks>
int RunWithoutWriteAccess(const std::string& folder, const std::string& path, Checks checks)
{
    // Other users may enter and read the folder but not write in it, so SQLite cannot create a
    // journal file beside the database either.
    chmod(folder.c_str(), 0755);
    chmod(path.c_str(), 0444);
    pid_t child = fork();
    if (child == 0) {
        // The group has to change first: once the user id is given up, the process no longer has
        // the right to change its group. Exit code 100 keeps a failure here apart from a failed
        // check, which gives 1.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        checks();
        // _exit skips destructors and exit handlers, so the child does not remove the temporary
        // folder that the parent still needs. Failures recorded in the child are not seen by the
        // parent, so the exit status has to carry them.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // 200 stands for a child that did not exit by itself, for example one stopped by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(DataSourceTest, ReadOnlyFileIsReadAndRefusesEveryWrite)
{
    // The child may run as another user, who must be able to reach the file through every folder
    // above it. Where no such place exists the test is skipped, since it could not even open the
    // file.
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TempDir folder(reachable);
    std::string path = folder.Join("readonly.zde");
    ASSERT_TRUE(WriteDataSource(path, SampleSource()));
    {
        // Stale statistics would be written at close; the refusal must not disturb the close either.
        SqliteBase raw;
        ASSERT_TRUE(raw.Open(path));
        ASSERT_TRUE(raw.Exec("UPDATE VELKOR_REGISTRY SET COUNT=99 WHERE NAME='Notes'"));
    }
    std::string bytesBefore = TestSupport::ReadWholeFile(path);
    ASSERT_FALSE(bytesBefore.empty());

    // A fatal check inside leaves only this lambda; the child then still ends with a status that
    // reports the failure.
    int status = RunWithoutWriteAccess(folder.Path(), path, [&] {
        DataSource source;
        ASSERT_TRUE(source.Open(path));
        EXPECT_TRUE(source.IsReadOnly());
        ASSERT_EQ(source.LayerCount(), 4u);
        DataSourceLayer* roads = source.FindLayer("Roads");
        DataSourceLayer* notes = source.FindLayer("Notes");
        ASSERT_NE(roads, nullptr);
        ASSERT_NE(notes, nullptr);
        EXPECT_TRUE(source.LoadMetaShape());
        SharedPointBuffer().Clear();

        SqlCursor cursor;
        DataSourceFilter filter;
        filter.filterKind = SpatialFilter::Rectangle;
        filter.rect = {0, 0, 100, 100};
        ASSERT_TRUE(roads->OpenQuery(filter, cursor, roads->Fields(), true, true));
        ASSERT_TRUE(cursor.Next());
        EXPECT_EQ(cursor.GetText("Name"), "A1");
        // The cursor is closed before the writes are tried, so that a refusal cannot be put down
        // to a statement still being read.
        cursor.Close();

        EXPECT_EQ(source.CreateLayer("New", FieldList()), nullptr);
        // Starting a feature and setting its values only works in memory and succeeds. The refusal
        // comes from SaveFeature, which has to write and returns 0.
        EXPECT_TRUE(notes->NewFeature());
        EXPECT_TRUE(notes->SetText(0, "refused"));
        EXPECT_EQ(notes->SaveFeature(), 0);
        EXPECT_TRUE(notes->EditFeature(1));
        EXPECT_TRUE(notes->SetText(0, "refused"));
        EXPECT_EQ(notes->SaveFeature(), 0);
        EXPECT_FALSE(notes->DeleteFeature(1));
        EXPECT_FALSE(roads->DeleteFeature(1));
        EXPECT_FALSE(notes->UpdateStats());
        // The true number of notes is 1. The failed update must not leave a count in memory that
        // the file does not have.
        EXPECT_EQ(notes->Count(), 99);
        // A refused write changes nothing, so it must not mark the layer as stale; Close would
        // otherwise try to write statistics.
        EXPECT_FALSE(notes->StatisticsStale());
        source.Close();
        // A second connection still sees everything as it was.
        ASSERT_TRUE(source.Open(path));
        EXPECT_EQ(Rows(source, "SELECT Text FROM Notes"), (std::vector<std::string>{"one"}));
    });
    EXPECT_EQ(status, 0);
    chmod(path.c_str(), 0644);
    // Compared in the parent, after the child is gone, so anything it wrote up to its very end
    // would be noticed.
    EXPECT_EQ(TestSupport::ReadWholeFile(path), bytesBefore);
}

TEST(DataSourceTest, FloatingPointRtreeFilesAreReadAndEdited)
{
    TempDir folder;
    std::string path = folder.Join("float.zde");
    WriterDataSource written = SampleSource();
    written.rtree = TestSupport::WriterRtree::Float;
    // Coordinates that a 32-bit float cannot hold exactly: the R*Tree keeps the box widened outwards.
    written.layers[0].features.push_back(
        {0, {2, {}, {{2000000001, 16777217}, {2000000003, 16777219}}}, {std::string("far")}});
    ASSERT_TRUE(WriteDataSource(path, written));

    DataSource source;
    ASSERT_TRUE(source.Open(path));
    // Makes sure that the file really uses the floating-point module; with the integer one the
    // rest of the test would prove little.
    EXPECT_EQ(One(source, "SELECT sql FROM sqlite_master WHERE name='Roads_RTREE'"),
              "CREATE VIRTUAL TABLE `Roads_RTREE` USING rtree(VELKOR_RD,VELKOR_X1,VELKOR_X2,VELKOR_Y1,VELKOR_Y2)");
    DataSourceLayer* roads = source.FindLayer("Roads");
    DataSourceLayer* buoys = source.FindLayer("Buoys");
    ASSERT_NE(roads, nullptr);
    ASSERT_NE(buoys, nullptr);

    // Gives the names of the roads whose boxes meet the rectangle, sorted, because the query
    // itself promises no order.
    auto names = [&](const IntRect& rect) {
        SqlCursor cursor;
        DataSourceFilter filter;
        filter.filterKind = SpatialFilter::Rectangle;
        filter.rect = rect;
        std::vector<std::string> found;
        EXPECT_TRUE(roads->OpenQuery(filter, cursor, roads->Fields(), false, false));
        while (cursor.Next()) {
            found.push_back(cursor.GetText("Name"));
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(names({0, 0, 100, 100}), (std::vector<std::string>{"A1", "B2"}));
    // The box of A1 ends at y = 20 and that of B2 at 40, so raising the lower edge to 21 leaves
    // only B2.
    EXPECT_EQ(names({0, 21, 100, 100}), (std::vector<std::string>{"B2"}));
    // Near 2,000,000,000 neighbouring 32-bit floats are 128 apart, and just above 16,777,216 they
    // are 2 apart. The box is rounded outwards, so it still holds the middle of the line; rounding
    // to the nearest value could shrink x to a single number that misses it.
    EXPECT_EQ(names({2000000002, 16777218, 2000000002, 16777218}), (std::vector<std::string>{"far"}));

    // The extent taken from the floating-point boxes holds every feature.
    ASSERT_TRUE(roads->UpdateStats());
    EXPECT_EQ(roads->Count(), 3);
    // The limits are compared with <= and >= because a widened box can reach past the real
    // coordinates; 2000000003, for one, has no exact 32-bit float and the next one above is
    // 2000000128.
    EXPECT_LE(roads->Extent().x1, -7);
    EXPECT_LE(roads->Extent().y1, -5);
    EXPECT_GE(roads->Extent().x2, 2000000003);
    EXPECT_GE(roads->Extent().y2, 16777219);

    // Edits go through the same statements.
    GeoShape line;
    const IntPoint points[] = {{500, 500}, {600, 700}};
    line.type = kShapeLines;
    line.pointCount = 2;
    line.points = points;
    ASSERT_TRUE(roads->EditFeature(1));
    ASSERT_TRUE(roads->SetShape(line));
    EXPECT_EQ(roads->SaveFeature(), 1);
    // The line passes x = 550 at y = 600, so it never enters this rectangle. It is found by its
    // box alone, 500 to 600 by 500 to 700, which is how rectangle queries work.
    EXPECT_EQ(names({550, 550, 560, 560}), (std::vector<std::string>{"A1"}));
    EXPECT_TRUE(roads->DeleteFeature(2));
    // A1 has moved away and B2 is deleted, so an answer here would mean that an old entry was left
    // in the R*Tree.
    EXPECT_EQ(names({-100, -100, 100, 100}), (std::vector<std::string>{}));

    SqlCursor cursor;
    ASSERT_TRUE(buoys->OpenQuery(DataSourceFilter{}, cursor, nullptr, true, false));
    ASSERT_TRUE(cursor.Next());
    // The coordinates come from the floating-point tree but must read as the whole numbers that
    // were written.
    EXPECT_EQ(cursor.ColumnInt(cursor.geometryColumn), 5);
    EXPECT_EQ(cursor.ColumnInt(cursor.geometryColumn + 1), 6);
}

}  // namespace
}  // namespace Velkor
