// Layer schemas, statistics and the editing of features: the edit record, how values are written through their
// fields' kinds, the statements a save or delete runs, and geometric layers with their R*Tree rows.
#include "chart/DataSourceLayer.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/DataSource.h"
#include "chart/InstList.h"
#include "tests/chart/DataSourceHelpers.h"
#include "tests/chart/InstructionFixture.h"
#include "tests/support/DataSourceWriter.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using DataSourceTesting::One;
using DataSourceTesting::Rows;
using DataSourceTesting::StatementLog;
using TestSupport::PackFields;
using TestSupport::PackShape;
using TestSupport::PackStyle;
using TestSupport::TempDir;
using TestSupport::WriteDataSource;
using TestSupport::WriterDataSource;
using TestSupport::WriterLayer;
using Strings = std::vector<std::string>;

// A shape over a caller's arrays.
GeoShape ShapeOf(uint8_t type, const std::vector<IntPoint>& points, const std::vector<int32_t>& parts = {})
{
    // The shape only borrows the arrays, so both vectors must outlive its use. A braced list
    // passed straight into a call, such as the parts {2, 2} below, lasts until the end of that
    // full expression, which covers a SetShape call wrapped around it.
    GeoShape shape;
    shape.type = type;
    shape.pointCount = static_cast<int32_t>(points.size());
    shape.points = points.data();
    shape.partCount = static_cast<int32_t>(parts.size());
    // Without parts the pointer is null and the count 0, so a shape of one run of points needs no
    // part list from the caller.
    shape.partCounts = parts.empty() ? nullptr : parts.data();
    return shape;
}

// An attribute-only layer made by the program, and geometric layers of every kind made by the test writer.
class LayerTest : public ::testing::Test {
protected:
    // The file is written first and then opened, so Roads, Buoys, Areas and Mixed come from stored
    // registry rows while Notes is made through CreateLayer. A failed ASSERT here keeps the test
    // body from running, which is why the tests use the layer pointers without checking them
    // again.
    void SetUp() override
    {
        WriterDataSource written;
        WriterLayer roads;
        roads.name = "Roads";
        roads.kind = 2;
        // Field kind 4 reads back as kFieldText and 1 as kFieldInt, which the first test checks.
        roads.fields = {{"Name", 4}, {"Lanes", 1}};
        // This one road, from (0,0) to (10,10), is the feature with id 1 that later tests count
        // on: the next line saved into Roads gets id 2.
        roads.features = {{0, {2, {}, {{0, 0}, {10, 10}}}, {std::string("first"), int64_t{2}}}};
        WriterLayer buoys;
        buoys.name = "Buoys";
        buoys.kind = 1;
        buoys.fields = {{"Name", 4}};
        WriterLayer areas;
        areas.name = "Areas";
        areas.kind = 3;
        WriterLayer mixed;
        mixed.name = "Mixed";
        mixed.kind = 101;
        mixed.fields = {{"Name", 4}};
        written.layers = {roads, buoys, areas, mixed};
        ASSERT_TRUE(WriteDataSource(path, written));
        ASSERT_TRUE(source.Open(path));
        // The order a, b, c fixes the field indexes 0, 1 and 2 that the setters take, and the
        // column order seen by SELECT * after VELKOR_ID.
        FieldList fields;
        fields.AddField("a", kFieldInt);
        fields.AddField("b", kFieldText);
        fields.AddField("c", kFieldInt);
        notes = source.CreateLayer("Notes", fields);
        roadsLayer = source.FindLayer("Roads");
        buoysLayer = source.FindLayer("Buoys");
        areasLayer = source.FindLayer("Areas");
        mixedLayer = source.FindLayer("Mixed");
        ASSERT_NE(notes, nullptr);
        ASSERT_NE(roadsLayer, nullptr);
        ASSERT_NE(buoysLayer, nullptr);
        ASSERT_NE(areasLayer, nullptr);
        ASSERT_NE(mixedLayer, nullptr);
    }

    // Members are built in this order and destroyed in reverse: path needs folder to exist
    // already, and source goes away before the folder that holds its file.
    TempDir folder;
    std::string path = folder.Join("layers.zde");
    DataSource source;
    DataSourceLayer* notes = nullptr;
    DataSourceLayer* roadsLayer = nullptr;
    DataSourceLayer* buoysLayer = nullptr;
    DataSourceLayer* areasLayer = nullptr;
    DataSourceLayer* mixedLayer = nullptr;
};

// The first call to Fields() reads the registry row and keeps the list. Setting the column to NULL
// afterwards must change neither the pointer nor the contents, so callers can hold on to the list
// while the data source is open.
TEST_F(LayerTest, FieldsComeFromTheSchemaBlobAndStayCached)
{
    const FieldList* fields = roadsLayer->Fields();
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->Size(), 2u);
    EXPECT_EQ(fields->Fields()[0]->name, "Name");
    EXPECT_EQ(fields->Fields()[0]->kind, kFieldText);
    EXPECT_EQ(fields->Fields()[1]->name, "Lanes");
    EXPECT_EQ(fields->Fields()[1]->kind, kFieldInt);
    ASSERT_TRUE(source.Exec("UPDATE VELKOR_REGISTRY SET FIELDS=NULL WHERE NAME='Roads'"));
    EXPECT_EQ(roadsLayer->Fields(), fields);
    EXPECT_EQ(fields->Size(), 2u);
}

TEST(DataSourceLayerFieldsTest, DamagedSchemaBlobsGiveNoFields)
{
    // The blob is a four-byte little-endian count, then for each entry a kind byte, a two-byte
    // name length and the name. Here that makes 4 + 7 + 8 = 19 bytes. The second entry starts at
    // offset 11 and its length at 12, so a cut at 13 leaves half of that length.
    std::vector<uint8_t> good = PackFields({{"Name", 4}, {"Depth", 3}});
    // The field readable is the expected result of DecodeFieldsBlob, and names are the fields
    // expected in the list. The two are separate because a readable blob can also hold no fields.
    struct Case {
        const char* what;
        std::vector<uint8_t> blob;
        bool readable;
        Strings names;
    };
    // A blob that ends before its count is met gives no fields at all, not the ones read so far:
    // cutting the last byte of "Depth" also loses "Name". A count of zero or below is readable and
    // empty, and bytes after the last entry are ignored. Names that differ just in case clash, so
    // "NAME" after "Name" becomes "NAME_0".
    const Case cases[] = {
        {"whole", good, true, {"Name", "Depth"}},
        {"cut inside the last name", std::vector<uint8_t>(good.begin(), good.end() - 1), false, {}},
        {"cut inside a name length", std::vector<uint8_t>(good.begin(), good.begin() + 13), false, {}},
        {"cut inside the count", std::vector<uint8_t>(good.begin(), good.begin() + 3), false, {}},
        {"empty", {}, false, {}},
        {"a count far beyond the blob", {0xFF, 0xFF, 0xFF, 0x7F, 4, 1, 0, 'a'}, false, {}},
        {"a negative count", {0xFF, 0xFF, 0xFF, 0xFF, 4, 1, 0, 'a'}, true, {}},
        {"a zero count with bytes after it", {0, 0, 0, 0, 4, 1, 0, 'a'}, true, {}},
        {"a name length beyond the blob", {1, 0, 0, 0, 4, 0xFF, 0xFF, 'a'}, false, {}},
        {"bytes after the last entry", {1, 0, 0, 0, 4, 1, 0, 'a', 0xEE}, true, {"a"}},
        {"names renamed apart", PackFields({{"Name", 4}, {"NAME", 1}}), true, {"Name", "NAME_0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldList list;
        // The leftover field proves that decoding replaces the list's contents, on failure as well
        // as on success.
        list.AddField("stale", kFieldInt);
        EXPECT_EQ(DecodeFieldsBlob(c.blob, list), c.readable);
        Strings names;
        for (const auto& field : list.Fields()) {
            names.push_back(field->name);
        }
        EXPECT_EQ(names, c.names);
        // The name index has to match the list in size, so neither the stale entry nor a renamed
        // field may leave an extra or missing key.
        EXPECT_EQ(list.Index().size(), c.names.size());

        // Through a file: the layer has the fields, or none, and still answers queries.
        TempDir folder;
        WriterDataSource written;
        WriterLayer layer;
        layer.name = "Notes";
        layer.kind = 100;
        // The raw bytes go into the file as they are, in place of a blob packed from fields, so
        // the layer meets the same damage as the direct call above.
        layer.rawFields = c.blob;
        layer.features = {{}, {}};
        written.layers = {layer};
        ASSERT_TRUE(WriteDataSource(folder.Join("f.zde"), written));
        DataSource source;
        ASSERT_TRUE(source.Open(folder.Join("f.zde")));
        const FieldList* fields = source.Layer(0)->Fields();
        // An unreadable schema still gives a list, an empty one. Null is kept for a missing
        // registry row, as the next test shows.
        ASSERT_NE(fields, nullptr);
        EXPECT_EQ(fields->Size(), c.names.size());
        SqlCursor cursor;
        // The query must return the two stored features and then end, whatever the schema looked
        // like.
        ASSERT_TRUE(source.Layer(0)->OpenQuery(DataSourceFilter{}, cursor, nullptr, false, false));
        EXPECT_TRUE(cursor.Next());
        EXPECT_TRUE(cursor.Next());
        EXPECT_FALSE(cursor.Next());
    }
}

TEST_F(LayerTest, MissingSchemaGivesAnEmptyListAndAMissingRowNone)
{
    // The change must come before the first call to Fields() on this layer, because the list is
    // cached from then on.
    ASSERT_TRUE(source.Exec("UPDATE VELKOR_REGISTRY SET FIELDS=NULL WHERE NAME='Mixed'"));
    const FieldList* fields = mixedLayer->Fields();
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->Size(), 0u);

    ASSERT_TRUE(source.Exec("DELETE FROM VELKOR_REGISTRY WHERE NAME='Areas'"));
    EXPECT_EQ(areasLayer->Fields(), nullptr);
    // An edit record can be started without a schema, but no field index is in range then, so the
    // setter refuses even index 0.
    EXPECT_TRUE(areasLayer->NewFeature());
    EXPECT_FALSE(areasLayer->SetInt(0, 1));
}

// Follows one record through its life: setters fail before NewFeature or EditFeature, values
// gather in the record by field index, and SaveFeature writes them and returns the feature's id,
// or 0 when it wrote nothing.
TEST_F(LayerTest, SettersNeedAnEditRecordAndAFieldInRange)
{
    EXPECT_FALSE(notes->SetInt(0, 1));
    EXPECT_FALSE(notes->SetText(1, "x"));
    EXPECT_EQ(notes->Edit(), nullptr);
    EXPECT_EQ(notes->SaveFeature(), 0);

    ASSERT_TRUE(notes->NewFeature());
    ASSERT_NE(notes->Edit(), nullptr);
    // Notes has the indexes 0 to 2, so -1 and 3 are the nearest ones outside. The refused calls
    // must leave nothing in the record, which the count of two values below confirms.
    EXPECT_FALSE(notes->SetInt(-1, 1));
    EXPECT_FALSE(notes->SetInt(3, 1));
    EXPECT_FALSE(notes->SetDouble(3, 1.0));
    EXPECT_FALSE(notes->SetBlob(7, {1}));
    EXPECT_TRUE(notes->SetInt(2, 1));
    EXPECT_TRUE(notes->SetInt(2, 5));  // replaces the first value
    EXPECT_TRUE(notes->SetText(1, "name"));
    // Three calls succeeded but index 2 was set twice, so the map holds two values, and the later
    // 5 has replaced the 1.
    ASSERT_EQ(notes->Edit()->values.size(), 2u);
    EXPECT_EQ(notes->Edit()->values.at(2).ToInt(), 5);
    int32_t id = notes->SaveFeature();
    EXPECT_EQ(id, 1);
    // Field a was not set and is stored as NULL. The columns are the id, then a, b and c.
    EXPECT_EQ(Rows(source, "SELECT * FROM Notes"), (Strings{"1|NULL|name|5"}));

    // A new record starts empty; an edit does not read the stored feature.
    ASSERT_TRUE(notes->EditFeature(1));
    EXPECT_EQ(notes->Edit()->id, 1u);
    // The stored values are not loaded into the record. The update names just the fields that were
    // set, so writing a = 9 below leaves "name" and 5 as they were.
    EXPECT_TRUE(notes->Edit()->values.empty());
    EXPECT_TRUE(notes->SetInt(0, 9));
    EXPECT_EQ(notes->SaveFeature(), 1);
    EXPECT_EQ(Rows(source, "SELECT * FROM Notes"), (Strings{"1|9|name|5"}));
    ASSERT_TRUE(notes->NewFeature());
    // An id of 0 marks a record to be inserted; EditFeature puts the id of the feature to update
    // there.
    EXPECT_EQ(notes->Edit()->id, 0u);
    EXPECT_TRUE(notes->Edit()->values.empty());
}

// The field's kind decides the stored type, not the setter that was called. Each case stores one
// value through an insert and again through an update, and both must give the same type and
// content.
TEST(DataSourceLayerValuesTest, ValuesAreWrittenThroughTheirFieldsKinds)
{
    TempDir folder;
    DataSource source;
    ASSERT_TRUE(source.Create(folder.Join("values.zde")));
    FieldList fields;
    fields.AddField("i", kFieldInt);
    fields.AddField("l", kFieldInt64);
    fields.AddField("d", kFieldDouble);
    fields.AddField("t", kFieldText);
    fields.AddField("b", kFieldBlob);
    fields.AddField("f", kFieldBool);
    // The layer's name is an SQL keyword, so the statements built for it have to quote it, as the
    // queries below do.
    DataSourceLayer* layer = source.CreateLayer("Values", fields);
    ASSERT_NE(layer, nullptr);

    // The enumerators follow the order of the AddField calls, so each one serves as the field
    // index for the setter and as the index into the columns array below. A field added in between
    // must be added in all three places.
    enum ValueField { I, L, D, T, B, F };
    const std::vector<uint8_t> bytes = {0x0A, 0xFF};
    using Setter = std::function<bool(DataSourceLayer&, int32_t)>;
    struct Case {
        const char* what;
        ValueField field;
        Setter set;
        // Both parts are needed: typeof tells an integer from a real or a text from a blob, and
        // quote shows the exact content, so an empty blob reads blob|X'' and cannot pass for NULL.
        const char* stored;  // typeof and quote() of the column
    };
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3 and 1e10 + 0.5 gives 10000000001.
    // Text is read as far as it is a number, so "12abc" gives 12. 4294967297 is 2^32 + 1, whose
    // low 32 bits are 1. Numbers go into a blob as their little-endian bytes, so 1 becomes
    // 01000000. A null pointer or a negative length gives an empty blob, not an error.
    const Case cases[] = {
        {"2.5 into an integer field rounds away from zero", I, [](auto& l, int32_t f) { return l.SetDouble(f, 2.5); },
         "integer|3"},
        {"-2.5 into an integer field", I, [](auto& l, int32_t f) { return l.SetDouble(f, -2.5); }, "integer|-3"},
        {"a number text into an integer field", I, [](auto& l, int32_t f) { return l.SetText(f, "12abc"); },
         "integer|12"},
        {"a 64-bit value into a 32-bit field keeps its low bits", I,
         [](auto& l, int32_t f) { return l.SetInt64(f, 4294967297); }, "integer|1"},
        {"a 4-byte blob into an integer field", I,
         [](auto& l, int32_t f) {
             // The four bytes are taken as a little-endian number: 0x01 + 0x02 * 256 = 513.
             return l.SetBlob(f, {0x01, 0x02, 0x00, 0x00});
         },
         "integer|513"},
        {"an int into a 64-bit field", L, [](auto& l, int32_t f) { return l.SetInt(f, -7); }, "integer|-7"},
        {"a 64-bit value", L, [](auto& l, int32_t f) { return l.SetInt64(f, -9000000000000); },
         "integer|-9000000000000"},
        {"a double into a 64-bit field", L, [](auto& l, int32_t f) { return l.SetDouble(f, 1e10 + 0.5); },
         "integer|10000000001"},
        {"an int into a double field", D, [](auto& l, int32_t f) { return l.SetInt(f, 3); }, "real|3.0"},
        {"a text into a double field", D, [](auto& l, int32_t f) { return l.SetText(f, "2.5x"); }, "real|2.5"},
        {"an int into a text field", T, [](auto& l, int32_t f) { return l.SetInt(f, 42); }, "text|'42'"},
        {"a double into a text field", T, [](auto& l, int32_t f) { return l.SetDouble(f, 0.1); }, "text|'0.1'"},
        {"a blob into a text field", T, [&](auto& l, int32_t f) { return l.SetBlob(f, bytes); }, "text|'0X0AFF'"},
        {"an empty text", T, [](auto& l, int32_t f) { return l.SetText(f, ""); }, "text|''"},
        {"an int into a blob field is its four bytes", B, [](auto& l, int32_t f) { return l.SetInt(f, 1); },
         "blob|X'01000000'"},
        {"a 64-bit value into a blob field", B, [](auto& l, int32_t f) { return l.SetInt64(f, -2); },
         "blob|X'FEFFFFFFFFFFFFFF'"},
        {"a double into a blob field", B, [](auto& l, int32_t f) { return l.SetDouble(f, 1.0); },
         "blob|X'000000000000F03F'"},
        {"a text into a blob field", B, [](auto& l, int32_t f) { return l.SetText(f, "hi"); }, "blob|X'6869'"},
        {"a blob", B, [&](auto& l, int32_t f) { return l.SetBlob(f, bytes); }, "blob|X'0AFF'"},
        {"an empty blob is a blob, not NULL", B, [](auto& l, int32_t f) { return l.SetBlob(f, {}); }, "blob|X''"},
        {"blob bytes", B, [&](auto& l, int32_t f) { return l.SetBlobBytes(f, bytes.data(), 1); }, "blob|X'0A'"},
        {"blob bytes from null", B, [](auto& l, int32_t f) { return l.SetBlobBytes(f, nullptr, 5); }, "blob|X''"},
        {"blob bytes of a negative length", B, [&](auto& l, int32_t f) { return l.SetBlobBytes(f, bytes.data(), -1); },
         "blob|X''"},
        {"an int into a boolean field", F, [](auto& l, int32_t f) { return l.SetInt(f, 1); }, "integer|1"},
        {"a double into a boolean field", F, [](auto& l, int32_t f) { return l.SetDouble(f, 0.4); }, "integer|0"},
    };
    const char* columns[] = {"i", "l", "d", "t", "b", "f"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case leaves the other five columns NULL and gives a new id, so
        // no case reads a value stored by an earlier one.
        ASSERT_TRUE(layer->NewFeature());
        ASSERT_TRUE(c.set(*layer, c.field));
        int32_t id = layer->SaveFeature();
        ASSERT_GT(id, 0);
        std::string column = columns[c.field];
        EXPECT_EQ(One(source, "SELECT typeof(" + column + "),quote(" + column +
                                  ") FROM `Values` WHERE VELKOR_ID=" + std::to_string(id)),
                  c.stored);
        // An update writes the same way.
        ASSERT_TRUE(layer->EditFeature(static_cast<uint32_t>(id)));
        ASSERT_TRUE(c.set(*layer, c.field));
        EXPECT_EQ(layer->SaveFeature(), id);
        EXPECT_EQ(One(source, "SELECT typeof(" + column + "),quote(" + column +
                                  ") FROM `Values` WHERE VELKOR_ID=" + std::to_string(id)),
                  c.stored);
    }
}

// Pins the exact SQL text, the number of statements and their order. A save may touch the R*Tree
// just when a shape was set, and a point layer has no geometry column to write.
TEST_F(LayerTest, SavesRunTheStatementsOfTheirKind)
{
    // The shapes below point into these arrays, which therefore have to stay alive until the last
    // case has run.
    const IntPoint linePoints[] = {{1, 2}, {3, 4}};
    const IntPoint buoyPoint[] = {{7, 8}};
    GeoShape line;
    line.type = kShapeLines;
    line.pointCount = 2;
    line.points = linePoints;
    GeoShape point;
    point.type = kShapePoints;
    point.pointCount = 1;
    point.points = buoyPoint;

    struct Case {
        const char* what;
        // Each action chains its steps with &&, so a refused step ends it with false and the steps
        // after it do not run.
        std::function<bool()> act;
        Strings statements;
    };
    // The schemas are read once, before the log starts.
    for (DataSourceLayer* layer : {notes, roadsLayer, buoysLayer}) {
        // Reading a schema here keeps that work out of the recorded cases, since the lists are
        // cached after the first call.
        ASSERT_NE(layer->Fields(), nullptr);
    }
    StatementLog log(source);
    // The cases build on each other and must keep their order. Notes gets ids 1 and 2, then 2 is
    // updated and 1 deleted. Roads starts with id 1, so the new line is 2, which is updated three
    // times and then deleted. Buoys starts empty, so its first point is 1.
    const Case cases[] = {
        {"insert without values",
         [&] { return notes->NewFeature() && notes->SaveFeature() == 1; },
         {"INSERT INTO `Notes` (VELKOR_ID) VALUES (NULL)"}},
        {"insert lists the fields in index order",
         [&] { return notes->NewFeature() && notes->SetInt(2, 1) && notes->SetInt(0, 2) && notes->SaveFeature() == 2; },
         {"INSERT INTO `Notes` (VELKOR_ID,`a`,`c`) VALUES (NULL,?,?)"}},
        {"update lists the fields in index order",
         [&] {
             // The values are set in the order 2, then 0, yet the statement names a before c: the
             // field index decides the order, not the order of the calls.
             return notes->EditFeature(2) && notes->SetInt(2, 5) && notes->SetText(0, "x") && notes->SaveFeature() == 2;
         },
         {"UPDATE `Notes` SET `a`=?,`c`=? WHERE VELKOR_ID=?"}},
        {"delete of an attribute-only feature",
         [&] { return notes->DeleteFeature(1); },
         {"DELETE FROM `Notes` WHERE VELKOR_ID=?"}},
        {"count of an attribute-only layer",
         [&] { return notes->UpdateStats(); },
         {"SELECT COUNT(*) FROM `Notes`", "UPDATE VELKOR_REGISTRY SET COUNT=? WHERE NAME=?"}},
        {"insert of a line",
         [&] {
             return roadsLayer->NewFeature() && roadsLayer->SetShape(line) && roadsLayer->SetText(0, "n") &&
                    roadsLayer->SaveFeature() == 2;
         },
         {"INSERT INTO `Roads` (VELKOR_ID,VELKOR_GE,`Name`) VALUES (NULL,?,?)",
          "INSERT INTO `Roads_RTREE` VALUES (?,?,?,?,?)"}},
        {"update of a line's shape and values",
         [&] {
             // The feature row is written first and the box second. The geometry column comes
             // before the fields that were set, and Name, which was not set, is left out.
             return roadsLayer->EditFeature(2) && roadsLayer->SetShape(line) && roadsLayer->SetInt(1, 4) &&
                    roadsLayer->SaveFeature() == 2;
         },
         {"UPDATE `Roads` SET VELKOR_GE=?,`Lanes`=? WHERE VELKOR_ID=?",
          "UPDATE `Roads_RTREE` SET VELKOR_X1=?,VELKOR_X2=?,VELKOR_Y1=?,VELKOR_Y2=? WHERE VELKOR_RD=?"}},
        {"update of a line's shape alone",
         [&] { return roadsLayer->EditFeature(2) && roadsLayer->SetShape(line) && roadsLayer->SaveFeature() == 2; },
         {"UPDATE `Roads` SET VELKOR_GE=? WHERE VELKOR_ID=?",
          "UPDATE `Roads_RTREE` SET VELKOR_X1=?,VELKOR_X2=?,VELKOR_Y1=?,VELKOR_Y2=? WHERE VELKOR_RD=?"}},
        {"update of a line's values alone leaves its box",
         [&] { return roadsLayer->EditFeature(2) && roadsLayer->SetInt(1, 6) && roadsLayer->SaveFeature() == 2; },
         {"UPDATE `Roads` SET `Lanes`=? WHERE VELKOR_ID=?"}},
        {"insert of a point writes no geometry column",
         [&] { return buoysLayer->NewFeature() && buoysLayer->SetShape(point) && buoysLayer->SaveFeature() == 1; },
         {"INSERT INTO `Buoys` (VELKOR_ID) VALUES (NULL)", "INSERT INTO `Buoys_RTREE` VALUES (?,?,?,?,?)"}},
        {"a point's shape alone lives in the R*Tree",
         [&] { return buoysLayer->EditFeature(1) && buoysLayer->SetShape(point) && buoysLayer->SaveFeature() == 1; },
         {"UPDATE `Buoys_RTREE` SET VELKOR_X1=?,VELKOR_X2=?,VELKOR_Y1=?,VELKOR_Y2=? WHERE VELKOR_RD=?"}},
        {"a point's shape and values",
         [&] {
             // With a value to write as well, the layer's own table gets a statement of its own
             // before the box. The shape still goes to the R*Tree alone.
             return buoysLayer->EditFeature(1) && buoysLayer->SetShape(point) && buoysLayer->SetText(0, "B") &&
                    buoysLayer->SaveFeature() == 1;
         },
         {"UPDATE `Buoys` SET `Name`=? WHERE VELKOR_ID=?",
          "UPDATE `Buoys_RTREE` SET VELKOR_X1=?,VELKOR_X2=?,VELKOR_Y1=?,VELKOR_Y2=? WHERE VELKOR_RD=?"}},
        {"delete of a geometric feature",
         [&] { return roadsLayer->DeleteFeature(2); },
         {"DELETE FROM `Roads` WHERE VELKOR_ID=?", "DELETE FROM `Roads_RTREE` WHERE VELKOR_RD=?"}},
        {"statistics of a geometric layer",
         [&] { return roadsLayer->UpdateStats(); },
         {"SELECT COUNT(*),MIN(VELKOR_X1),MAX(VELKOR_X2),MIN(VELKOR_Y1),MAX(VELKOR_Y2) FROM `Roads_RTREE`",
          "UPDATE VELKOR_REGISTRY SET VELKOR_X1=?,VELKOR_X2=?,VELKOR_Y1=?,VELKOR_Y2=?,COUNT=? WHERE NAME=?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the log per case leaves in it just the statements of the action that follows.
        log.Clear();
        EXPECT_TRUE(c.act());
        EXPECT_EQ(log.Writes(), c.statements);
    }
}

// A save that matches no feature, or has nothing to write, must return 0, leave the tables
// unchanged and not mark the statistics stale.
TEST_F(LayerTest, UpdatesChangeExactlyOneExistingFeature)
{
    ASSERT_TRUE(notes->NewFeature());
    ASSERT_TRUE(notes->SetInt(0, 1));
    ASSERT_TRUE(notes->SetText(1, "one"));
    ASSERT_EQ(notes->SaveFeature(), 1);
    // Brings the statistics up to date after the setup's own save, so that the check at the end
    // can see staleness caused by the cases alone.
    ASSERT_TRUE(notes->UpdateStats());
    std::vector<IntPoint> points = {{5, 5}, {6, 6}};

    struct Case {
        const char* what;
        DataSourceLayer* layer;
        std::function<bool()> prepare;
    };
    // The id 0x80000000 is 2147483648, one more than a signed 32-bit result can carry. A shape on
    // Notes is ignored, which leaves that update with nothing to write. For the missing point the
    // R*Tree update is the one that finds no row, as a point layer keeps its shape there.
    const Case cases[] = {
        {"an id that does not exist", notes, [&] { return notes->EditFeature(2) && notes->SetInt(0, 3); }},
        {"an id beyond the signed 32-bit range", notes,
         [&] { return notes->EditFeature(0x80000000u) && notes->SetInt(0, 3); }},
        {"nothing set", notes, [&] { return notes->EditFeature(1); }},
        {"a shape on an attribute-only layer, nothing else", notes,
         [&] { return notes->EditFeature(1) && notes->SetShape(ShapeOf(kShapeLines, points)); }},
        {"a missing line", roadsLayer,
         [&] { return roadsLayer->EditFeature(9) && roadsLayer->SetShape(ShapeOf(kShapeLines, points)); }},
        {"a missing line's values", roadsLayer, [&] { return roadsLayer->EditFeature(9) && roadsLayer->SetInt(1, 3); }},
        {"a missing point", buoysLayer,
         [&] { return buoysLayer->EditFeature(9) && buoysLayer->SetShape(ShapeOf(kShapePoints, points)); }},
        {"a line without shape or values", roadsLayer, [&] { return roadsLayer->EditFeature(1); }},
    };
    Strings notesBefore = Rows(source, "SELECT * FROM Notes");
    Strings roadsBefore = Rows(source, "SELECT * FROM Roads");
    Strings boxesBefore = Rows(source, "SELECT * FROM Roads_RTREE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Preparing succeeds even for ids that do not exist: EditFeature does not look the feature
        // up, so the failure shows first in SaveFeature.
        ASSERT_TRUE(c.prepare());
        EXPECT_EQ(c.layer->SaveFeature(), 0);
        EXPECT_EQ(Rows(source, "SELECT * FROM Notes"), notesBefore);
        EXPECT_EQ(Rows(source, "SELECT * FROM Roads"), roadsBefore);
        EXPECT_EQ(Rows(source, "SELECT * FROM Roads_RTREE"), boxesBefore);
        // Buoys has no features in the fixture, so a single row here would mean that the failed
        // update had inserted a box.
        EXPECT_EQ(One(source, "SELECT count(*) FROM Buoys_RTREE"), "0");
    }
    EXPECT_FALSE(notes->StatisticsStale());
    EXPECT_FALSE(roadsLayer->StatisticsStale());
}

TEST_F(LayerTest, GeometricFeaturesKeepTheirShapeAndBoxTogether)
{
    // The same line in the test writer's form. Packing it gives the expected blob without going
    // through the layer's own encoding.
    const TestSupport::WriterShape written{2, {}, {{-5, 20}, {15, -30}, {40, 10}}};
    std::vector<IntPoint> points = {{-5, 20}, {15, -30}, {40, 10}};
    ASSERT_TRUE(roadsLayer->NewFeature());
    ASSERT_TRUE(roadsLayer->SetShape(ShapeOf(kShapeLines, points)));
    ASSERT_TRUE(roadsLayer->SetText(0, "second"));
    ASSERT_EQ(roadsLayer->SaveFeature(), 2);
    EXPECT_TRUE(roadsLayer->StatisticsStale());

    // Renders bytes in the form the query helper gives for a blob, x'...' with capital digits,
    // high half of the byte first: 0x2F becomes "2F".
    auto hex = [](const std::vector<uint8_t>& bytes) {
        std::string text = "x'";
        for (uint8_t b : bytes) {
            static const char kHex[] = "0123456789ABCDEF";
            text += kHex[b >> 4];
            text += kHex[b & 15];
        }
        return text + "'";
    };
    EXPECT_EQ(One(source, "SELECT VELKOR_GE,Name,Lanes FROM Roads WHERE VELKOR_ID=2"),
              hex(PackShape(written)) + "|second|NULL");
    // The box spans x from -5 to 40 and y from -30 to 20. Its columns run X1, X2, Y1, Y2, so the
    // two x values come together.
    EXPECT_EQ(One(source, "SELECT * FROM Roads_RTREE WHERE VELKOR_RD=2"), "2|-5|40|-30|20");

    // A new shape moves the box; new values alone leave it.
    points = {{100, 200}, {300, 400}};
    // Clears the stale flag left by the insert, so that the flag seen after the next save comes
    // from the new shape.
    ASSERT_TRUE(roadsLayer->UpdateStats());
    ASSERT_TRUE(roadsLayer->EditFeature(2));
    ASSERT_TRUE(roadsLayer->SetShape(ShapeOf(kShapeLines, points)));
    EXPECT_EQ(roadsLayer->SaveFeature(), 2);
    EXPECT_TRUE(roadsLayer->StatisticsStale());
    EXPECT_EQ(One(source, "SELECT * FROM Roads_RTREE WHERE VELKOR_RD=2"), "2|100|300|200|400");
    // The update carried a shape and no values, so the name stored earlier must still be there.
    EXPECT_EQ(One(source, "SELECT Name FROM Roads WHERE VELKOR_ID=2"), "second");
    ASSERT_TRUE(roadsLayer->UpdateStats());
    ASSERT_TRUE(roadsLayer->EditFeature(2));
    ASSERT_TRUE(roadsLayer->SetText(0, "renamed"));
    EXPECT_EQ(roadsLayer->SaveFeature(), 2);
    // New values change neither the number of features nor the extent, so the statistics stay
    // valid.
    EXPECT_FALSE(roadsLayer->StatisticsStale());
    EXPECT_EQ(One(source, "SELECT * FROM Roads_RTREE WHERE VELKOR_RD=2"), "2|100|300|200|400");
    EXPECT_EQ(One(source, "SELECT Name FROM Roads WHERE VELKOR_ID=2"), "renamed");

    // Statistics follow.
    ASSERT_TRUE(roadsLayer->UpdateStats());
    EXPECT_EQ(roadsLayer->Count(), 2);
    // The extent joins the fixture's road, (0,0) to (10,10), with the moved line, (100,200) to
    // (300,400). The rectangle lists both lower bounds before the upper ones, while the registry
    // columns below list x before y.
    EXPECT_EQ(roadsLayer->Extent(), (IntRect{0, 0, 300, 400}));
    EXPECT_EQ(
        One(source, "SELECT VELKOR_X1,VELKOR_X2,VELKOR_Y1,VELKOR_Y2,COUNT FROM VELKOR_REGISTRY WHERE NAME='Roads'"),
        "0|300|0|400|2");

    // Deleting removes both rows; a missing id is no failure.
    EXPECT_TRUE(roadsLayer->DeleteFeature(2));
    EXPECT_TRUE(roadsLayer->DeleteFeature(77));
    EXPECT_EQ(Rows(source, "SELECT VELKOR_ID FROM Roads"), (Strings{"1"}));
    EXPECT_EQ(Rows(source, "SELECT VELKOR_RD FROM Roads_RTREE"), (Strings{"1"}));

    // An empty geometric layer has no extent.
    EXPECT_TRUE(roadsLayer->DeleteFeature(1));
    // Over an empty table SQL's MIN and MAX give NULL, so this checks that the layer turns missing
    // bounds into a default rectangle and does not keep the old extent.
    ASSERT_TRUE(roadsLayer->UpdateStats());
    EXPECT_EQ(roadsLayer->Count(), 0);
    EXPECT_EQ(roadsLayer->Extent(), IntRect{});
}

TEST_F(LayerTest, EveryGeometricKindStoresItsShapes)
{
    // The ring is left open on purpose: the first point is not repeated at the end, so that
    // closing it is left to the layer.
    std::vector<IntPoint> triangle = {{0, 0}, {10, 0}, {10, 10}};
    // Two closed rings of four points each, one after the other. The counts below must add up to
    // these eight points, and the outer ring alone decides the box, 0 to 50 both ways.
    std::vector<IntPoint> twoRings = {{0, 0}, {50, 0}, {50, 50}, {0, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 10}};
    std::vector<int32_t> ringCounts = {4, 4};
    std::vector<IntPoint> buoy = {{-3, 9}};

    // Areas are stored with closed rings.
    ASSERT_TRUE(areasLayer->NewFeature());
    ASSERT_TRUE(areasLayer->SetShape(ShapeOf(kShapeAreas, triangle)));
    ASSERT_EQ(areasLayer->SaveFeature(), 1);
    // The blob begins with its point count, which is 4 for a triangle given as three points
    // because the closing point was added. Its last byte is the shape's type, 3 for areas.
    EXPECT_EQ(One(source, "SELECT length(VELKOR_GE),hex(substr(VELKOR_GE,1,4)),hex(substr(VELKOR_GE,-1)) FROM Areas"),
              "41|04000000|03");
    ASSERT_TRUE(areasLayer->NewFeature());
    ASSERT_TRUE(areasLayer->SetShape(ShapeOf(kShapeAreas, twoRings, ringCounts)));
    ASSERT_EQ(areasLayer->SaveFeature(), 2);
    EXPECT_EQ(One(source, "SELECT * FROM Areas_RTREE WHERE VELKOR_RD=2"), "2|0|50|0|50");

    // A mixed layer keeps each blob's own type.
    ASSERT_TRUE(mixedLayer->NewFeature());
    ASSERT_TRUE(mixedLayer->SetShape(ShapeOf(kShapePoints, buoy)));
    ASSERT_EQ(mixedLayer->SaveFeature(), 1);
    ASSERT_TRUE(mixedLayer->NewFeature());
    ASSERT_TRUE(mixedLayer->SetShape(ShapeOf(kShapeAreas, twoRings, ringCounts)));
    ASSERT_EQ(mixedLayer->SaveFeature(), 2);
    EXPECT_EQ(Rows(source, "SELECT VELKOR_ID,hex(substr(VELKOR_GE,-1)) FROM Mixed"), (Strings{"1|01", "2|03"}));
    // A point's box has no size, so x and y each appear twice: (-3,9) is stored as -3|-3|9|9.
    EXPECT_EQ(Rows(source, "SELECT * FROM Mixed_RTREE"), (Strings{"1|-3|-3|9|9", "2|0|50|0|50"}));

    // A point layer has no geometry column: the point is its R*Tree row.
    ASSERT_TRUE(buoysLayer->NewFeature());
    ASSERT_TRUE(buoysLayer->SetShape(ShapeOf(kShapePoints, buoy)));
    ASSERT_EQ(buoysLayer->SaveFeature(), 1);
    // The row holds the id and a Name that was not set; the position is found in the R*Tree alone.
    EXPECT_EQ(Rows(source, "SELECT * FROM Buoys"), (Strings{"1|NULL"}));
    EXPECT_EQ(Rows(source, "SELECT * FROM Buoys_RTREE"), (Strings{"1|-3|-3|9|9"}));
    // The assignment may move the vector's storage, so the shape is built again below instead of
    // reusing one made before.
    buoy = {{4, 4}};
    ASSERT_TRUE(buoysLayer->EditFeature(1));
    ASSERT_TRUE(buoysLayer->SetShape(ShapeOf(kShapePoints, buoy)));
    EXPECT_EQ(buoysLayer->SaveFeature(), 1);
    EXPECT_EQ(Rows(source, "SELECT * FROM Buoys_RTREE"), (Strings{"1|4|4|4|4"}));
}

// Checks happen at two points: SetShape refuses a malformed shape at once, while a missing or
// empty one is refused by SaveFeature.
TEST_F(LayerTest, GeometricFeaturesNeedAValidShape)
{
    std::vector<IntPoint> points = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_FALSE(roadsLayer->SetShape(ShapeOf(kShapeLines, points))) << "no edit record yet";
    ASSERT_TRUE(roadsLayer->NewFeature());
    // The failed save keeps the edit record, otherwise the SetShape call that succeeds further
    // down would have none to write to.
    EXPECT_EQ(roadsLayer->SaveFeature(), 0) << "no shape";
    // A type of 4 is refused, while the points, lines and areas constants are accepted elsewhere
    // in these tests.
    EXPECT_FALSE(roadsLayer->SetShape(ShapeOf(4, points)));
    // The parts claim 2 + 2 = 4 points where there are 3.
    EXPECT_FALSE(roadsLayer->SetShape(ShapeOf(kShapeLines, points, {2, 2})));
    // Here the sum is right, 3 + 0 = 3, but a part without points is refused too.
    EXPECT_FALSE(roadsLayer->SetShape(ShapeOf(kShapeLines, points, {3, 0})));
    ASSERT_TRUE(roadsLayer->SetShape(ShapeOf(kShapeLines, {})));
    EXPECT_EQ(roadsLayer->SaveFeature(), 0) << "a shape of no points";
    // A value does not make up for the empty shape still in the record, so no row appears in
    // either table.
    ASSERT_TRUE(roadsLayer->SetText(0, "kept out"));
    EXPECT_EQ(roadsLayer->SaveFeature(), 0);
    EXPECT_EQ(One(source, "SELECT count(*) FROM Roads"), "1");
    EXPECT_EQ(One(source, "SELECT count(*) FROM Roads_RTREE"), "1");
    EXPECT_FALSE(roadsLayer->StatisticsStale());

    // An attribute-only layer ignores a shape.
    ASSERT_TRUE(notes->NewFeature());
    // The call succeeds and the shape is dropped at saving, so code that handles layers of several
    // kinds need not ask first whether this one has geometry.
    ASSERT_TRUE(notes->SetShape(ShapeOf(kShapeLines, points)));
    ASSERT_TRUE(notes->SetInt(0, 1));
    EXPECT_EQ(notes->SaveFeature(), 1);
    EXPECT_EQ(Rows(source, "SELECT * FROM Notes"), (Strings{"1|1|NULL|NULL"}));
}

TEST_F(LayerTest, AFailedSaveLeavesNoPartOfTheFeature)
{
    // The R*Tree table is gone, so the second statement of each save fails after the first succeeded.
    ASSERT_TRUE(source.Exec("DROP TABLE Roads_RTREE"));
    std::vector<IntPoint> points = {{0, 0}, {5, 5}};
    // Holds the fixture's single road, which must come through the failed insert, update and
    // delete unchanged.
    Strings before = Rows(source, "SELECT * FROM Roads");

    ASSERT_TRUE(roadsLayer->NewFeature());
    ASSERT_TRUE(roadsLayer->SetShape(ShapeOf(kShapeLines, points)));
    EXPECT_EQ(roadsLayer->SaveFeature(), 0);
    ASSERT_TRUE(roadsLayer->EditFeature(1));
    ASSERT_TRUE(roadsLayer->SetShape(ShapeOf(kShapeLines, points)));
    ASSERT_TRUE(roadsLayer->SetText(0, "changed"));
    EXPECT_EQ(roadsLayer->SaveFeature(), 0);
    // A delete covers both tables as well, so the feature row must come back when its box cannot
    // be removed.
    EXPECT_FALSE(roadsLayer->DeleteFeature(1));
    EXPECT_EQ(Rows(source, "SELECT * FROM Roads"), before);
    EXPECT_FALSE(roadsLayer->StatisticsStale());

    // Inside a caller's transaction the failed save undoes only itself.
    ASSERT_TRUE(source.Begin());
    {
        // The guard takes over the transaction begun just above and ends it when the block closes,
        // even if an ASSERT leaves the test early.
        TransactionGuard guard(source);
        ASSERT_TRUE(notes->NewFeature());
        ASSERT_TRUE(notes->SetText(1, "kept"));
        // This save comes before the failing one on purpose: if the failure rolled back the whole
        // transaction, "kept" would be lost.
        EXPECT_EQ(notes->SaveFeature(), 1);
        ASSERT_TRUE(roadsLayer->NewFeature());
        ASSERT_TRUE(roadsLayer->SetShape(ShapeOf(kShapeLines, points)));
        EXPECT_EQ(roadsLayer->SaveFeature(), 0);
        // The outer transaction must still be open and fit to commit after the inner failure.
        EXPECT_TRUE(guard.Commit());
    }
    EXPECT_EQ(Rows(source, "SELECT b FROM Notes"), (Strings{"kept"}));
    EXPECT_EQ(Rows(source, "SELECT * FROM Roads"), before);
}

// The id is known only after the insert has run, so a save that cannot return it has to undo the
// row. 2147483647 is the largest signed 32-bit value, and the next id would be 2147483648.
TEST_F(LayerTest, AnIdBeyondTheResultsRangeWritesNothing)
{
    // SQLite gives the next row the largest id plus one, which a signed 32-bit id cannot carry.
    ASSERT_TRUE(source.Exec("INSERT INTO Notes(VELKOR_ID,b) VALUES(2147483647,'last')"));
    ASSERT_TRUE(source.Exec("INSERT INTO Roads(VELKOR_ID,Name) VALUES(2147483647,'last')"));
    // The box matches the road added above, keeping the two tables in step, so that the save fails
    // for its id and not for a mismatch.
    ASSERT_TRUE(source.Exec("INSERT INTO Roads_RTREE VALUES(2147483647,0,0,0,0)"));
    std::vector<IntPoint> points = {{0, 0}, {5, 5}};
    ASSERT_TRUE(notes->NewFeature());
    ASSERT_TRUE(notes->SetText(1, "beyond"));
    EXPECT_EQ(notes->SaveFeature(), 0);
    ASSERT_TRUE(roadsLayer->NewFeature());
    ASSERT_TRUE(roadsLayer->SetShape(ShapeOf(kShapeLines, points)));
    EXPECT_EQ(roadsLayer->SaveFeature(), 0);
    EXPECT_EQ(Rows(source, "SELECT VELKOR_ID,b FROM Notes"), (Strings{"2147483647|last"}));
    // The failed insert left neither a feature row nor, below, a box; the ids are the fixture's
    // road and the row added by hand.
    EXPECT_EQ(Rows(source, "SELECT VELKOR_ID FROM Roads"), (Strings{"1", "2147483647"}));
    EXPECT_EQ(Rows(source, "SELECT VELKOR_RD FROM Roads_RTREE"), (Strings{"1", "2147483647"}));
    EXPECT_FALSE(notes->StatisticsStale());
    EXPECT_FALSE(roadsLayer->StatisticsStale());
}

TEST_F(LayerTest, ReadStyleDecodesTheStyleBlob)
{
    std::unique_ptr<PresentationLibrary> library = TestSupport::MakeInstructionLibrary();
    // AC "DEPDW" alpha 255; AC "CHBLK" alpha 128; then a type code of no instruction.
    const std::vector<uint8_t> first = {0x0B, 0x05, 0x00, 0x44, 0x45, 0x50, 0x44, 0x57, 0xFF};
    // An instruction here is a type byte, a two-byte little-endian name length, the colour name
    // and an alpha byte, nine bytes in all.
    const std::vector<uint8_t> second = {0x0B, 0x05, 0x00, 0x43, 0x48, 0x42, 0x4C, 0x4B, 0x80};
    std::vector<uint8_t> two = first;
    two.insert(two.end(), second.begin(), second.end());
    std::vector<uint8_t> thirdUnknown = two;
    thirdUnknown.insert(thirdUnknown.end(), {0x00, 0x01, 0x02});
    // Dropping two of the eighteen bytes takes away the second instruction's alpha and the last
    // letter of its colour name, while the first stays whole.
    std::vector<uint8_t> secondCut(two.begin(), two.end() - 2);
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> style;  // the whole STYLE blob; none: NULL
        bool read;
        std::vector<std::pair<int16_t, uint8_t>> colours;  // each AC's colour index and alpha
    };
    // Two kinds of damage are told apart. A blob shorter than its byte count promises, such as 10
    // promised and 1 present, is not read at all. Inside a complete blob, decoding stops at the
    // first instruction it cannot read and keeps those before it, and the call still returns true.
    // The library turns DEPDW into index 1 and CHBLK into index 2.
    const Case cases[] = {
        {"NULL", std::nullopt, false, {}},
        {"shorter than its count", std::vector<uint8_t>{0x0A, 0, 0, 0, 0x0B}, false, {}},
        {"shorter than a count", std::vector<uint8_t>{0x09, 0}, false, {}},
        {"an empty list", PackStyle({}), true, {}},
        {"one instruction", PackStyle(first), true, {{1, 255}}},
        {"two instructions", PackStyle(two), true, {{1, 255}, {2, 128}}},
        {"a third type code of no instruction", PackStyle(thirdUnknown), true, {{1, 255}, {2, 128}}},
        {"a second instruction cut short", PackStyle(secondCut), true, {{1, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir files;
        WriterDataSource written;
        WriterLayer layer;
        // The apostrophe would end an SQL string early, so the style is found only if the name
        // reaches the query bound or escaped.
        layer.name = "it's styled";
        layer.kind = 2;
        layer.style = c.style;
        written.layers = {layer};
        ASSERT_TRUE(WriteDataSource(files.Join("s.zde"), written));
        DataSource styled;
        ASSERT_TRUE(styled.Open(files.Join("s.zde")));
        InstList list;
        // The list starts with an instruction of its own, which must be gone afterwards even when
        // nothing could be read.
        list.Append(std::make_unique<InstAC>());
        EXPECT_EQ(styled.Layer(0)->ReadStyle(list, *library), c.read);
        std::vector<std::pair<int16_t, uint8_t>> colours;
        for (const auto& instruction : list) {
            // The kind is checked before the cast below, which does no check at run time.
            ASSERT_EQ(instruction->Kind(), InstKind::AC);
            const auto& ac = static_cast<const InstAC&>(*instruction);
            colours.emplace_back(ac.colour, ac.alpha);
        }
        EXPECT_EQ(colours, c.colours);
    }
}

// Covers the step before decoding: the four-byte count is checked against the value's length and
// then taken off, leaving the instruction bytes alone.
TEST_F(LayerTest, StyleBytesComeFromACompleteStyleBlob)
{
    const std::vector<uint8_t> instruction = {0x0B, 0x05, 0x00, 0x44, 0x45, 0x50, 0x44, 0x57, 0xFF};
    // Four bytes of count, holding 9, followed by the nine bytes of the instruction.
    std::vector<uint8_t> whole = PackStyle(instruction);
    std::vector<uint8_t> withTail = whole;
    withTail.push_back(0x99);
    struct Case {
        const char* what;
        const char* value;  // SQL for the STYLE column
        bool read;
        std::vector<uint8_t> body;
    };
    auto literal = [](const std::vector<uint8_t>& bytes) {
        std::string text = "x'";
        for (uint8_t b : bytes) {
            static const char kHex[] = "0123456789ABCDEF";
            text += kHex[b >> 4];
            text += kHex[b & 15];
        }
        return text + "'";
    };
    // The cases keep plain pointers into these strings, so both need names and must outlive the
    // loop.
    std::string wholeText = literal(whole);
    std::string tailText = literal(withTail);
    // The count may fall short of the blob, in which case the tail is left out, but may not go
    // beyond it: 0x0A promises ten bytes where two follow. 0xFFFFFFFF checks that adding the four
    // bytes of the count does not wrap round to a small number. Joining with || gives a text, and
    // its bytes are read like a blob's.
    const Case cases[] = {
        {"NULL", "NULL", false, {}},
        {"three bytes", "x'010000'", false, {}},
        {"a count beyond the blob", "x'0A0000000B05'", false, {}},
        {"a count of 0xFFFFFFFF", "x'FFFFFFFF0B'", false, {}},
        {"an empty list", "x'00000000'", true, {}},
        {"one instruction", wholeText.c_str(), true, instruction},
        {"bytes after the count's end", tailText.c_str(), true, instruction},
        {"a text holding a count and its bytes", "x'02000000'||'le'", true, {'l', 'e'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unlike the schema, the style is read from the registry on each call: the same layer
        // object must see every value written here.
        ASSERT_TRUE(source.Exec(std::string("UPDATE VELKOR_REGISTRY SET STYLE=") + c.value + " WHERE NAME='Roads'"));
        // The filled vector shows that a failed read empties it instead of leaving old bytes
        // behind.
        std::vector<uint8_t> body = {1, 2, 3};
        EXPECT_EQ(roadsLayer->ReadStyleBytes(body), c.read);
        EXPECT_EQ(body, c.body);
    }
    // The span is a view into the blob passed in, not a copy, so it may be used only while that
    // vector lives unchanged.
    std::span<const uint8_t> body;
    EXPECT_TRUE(StyleBlobBody(whole, body));
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.end()), instruction);
}

}  // namespace
}  // namespace Velkor
