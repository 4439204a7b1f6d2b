// The user mark store on a temporary "userdb/usermark.lst": a new installation, the rows a load takes and skips, the
// values of the Json keys and of GEOM and Reserved1, adding, deleting and reshaping marks, and damaged files that
// must be left exactly as they were.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/SettingsRecord.h"
#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/PixelSize.h"
#include "base/SqlCursor.h"
#include "chart/DataSourceLayer.h"
#include "chart/UserListFile.h"
#include "overlays/ListPointBlob.h"
#include "overlays/OverlayServices.h"
#include "overlays/UserMarkListStore.h"
#include "tests/overlays/support/OverlayListStores.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/UserListWriter.h"

namespace Velkor {
namespace {

using Writers::UserListRow;
using Writers::WriterPoint;
using Writers::WriterValue;

// Checks the mark store from both sides: a test writes a list file with the Writers helpers or
// through the store, lets the store load or change it, then compares the marks in memory with the
// rows read straight from disk. The fixture gives each test its own temporary folder, a store
// bound to a path in it, and a fake clock that fixes the time stamped on saved rows. Reload reads
// an existing file, while OpenFile(true) also makes a missing one, which takes a second call to
// load. The last tests leave the fixture: one runs the application core against the process-wide
// store, so it sets and restores global state, and two check the text conversions of a row.
constexpr int64_t kNow = 1800000000;

// A row of the file as a test reads it back.
struct StoredRow {
    int64_t id = 0;
    std::string name;
    int64_t prim = 0;
    std::string json;
    std::vector<IntPoint> points;
    bool hasGeometry = false;
    // Text of the radius for a circle (prim 4); the tests expect it empty for a line, so it is
    // compared through ReadRadiusText only where a radius is due.
    std::string reserved1;
    int64_t last = 0;
};

class UserMarkStoreTest : public ::testing::Test {
protected:
    // The store gets a function and not a fixed path; the lambda reads path_ when the store calls
    // it, so the fixture must outlive the store's use of it.
    UserMarkStoreTest() : path_(temp_.MakeDir("userdb") + "/usermark.lst"), store_([this] { return path_; })
    {
        // Saves take their "Last" value from this clock, which lets the tests compare it with kNow
        // exactly.
        clock_.SetCalendarSeconds(kNow);
        SetClock(&clock_);
    }
    // The global clock pointer is reset here because clock_ is a member and dies right after this
    // body; a later test would otherwise read a destroyed clock.
    ~UserMarkStoreTest() override { SetClock(nullptr); }

    void Write(const std::vector<UserListRow>& rows)
    {
        std::string error;
        // ASSERT_TRUE leaves only this helper, not the test that called it, so a failed write
        // shows up as a failure here while the test runs on.
        ASSERT_TRUE(Writers::WriteUserList(path_, rows, &error)) << error;
    }

    // Every row of the file, by id.
    std::vector<StoredRow> Rows() const
    {
        std::vector<StoredRow> rows;
        // The file is opened by a reader of its own, apart from store_, so the rows show what
        // really reached the disk and not what the store remembers.
        UserListFile file;
        if (!file.Open(path_)) {
            // A function that returns a value cannot use ASSERT macros, so the failure is recorded
            // by hand and an empty list goes back; callers check the size before they index.
            ADD_FAILURE() << "the file does not open";
            return rows;
        }
        DataSourceLayer* layer = file.DefaultLayer();
        DataSourceFilter filter;
        // Sorting by id makes rows[i] predictable: a mark added last has the highest id and comes
        // last, whatever its order number.
        filter.tail = "ORDER BY VELKOR_ID";
        SqlCursor cursor;
        EXPECT_TRUE(layer->OpenQuery(filter, cursor, layer->Fields(), false, false));
        while (cursor.Next()) {
            StoredRow row;
            row.id = cursor.ColumnInt64(0);
            row.name = cursor.GetText("Name");
            row.prim = cursor.GetInt64("PRIM");
            row.json = cursor.GetText("Json");
            size_t size = 0;
            const uint8_t* blob = cursor.GetBlob("GEOM", size);
            // Kept apart from the points, since an empty point list alone does not tell a row
            // without a blob from one whose blob is too short to hold a point.
            row.hasGeometry = blob != nullptr && size > 0;
            UnpackListPoints(blob, size, row.points);
            row.reserved1 = cursor.GetText("Reserved1");
            row.last = cursor.GetInt64("Last");
            rows.push_back(row);
        }
        return rows;
    }

    // The ids come in the order of Marks(), which follows the order numbers of the file and not
    // the ids, so expected lists must be written in that order.
    std::vector<int32_t> Ids()
    {
        std::vector<int32_t> ids;
        for (const UserMark* mark : store_.Marks()) {
            ids.push_back(mark->id);
        }
        return ids;
    }

    // The order number equals the id unless a test changes it, so rows load in id order. An empty
    // json argument gives an empty text, not a null; a test that needs a null sets the field
    // itself.
    static UserListRow Row(int64_t id, const std::string& json, int64_t prim = 1, WriterValue geometry = {},
                           WriterValue reserved1 = {})
    {
        UserListRow row;
        row.id = id;
        row.orderNumber = id;
        row.name = std::string("默认符号");
        row.prim = prim;
        row.geometry = std::move(geometry);
        // Lies before kNow, so a row stamped by a save can be told from one left as it was
        // written.
        row.last = int64_t{1700000000};
        row.json = json;
        row.reserved1 = std::move(reserved1);
        return row;
    }

    // A line (prim 2) whose fields differ from what a row without Json keys loads, so a value lost
    // on the way to the file shows up after a reload.
    static UserMark LineMark(std::vector<IntPoint> points)
    {
        UserMark mark;
        mark.prim = 2;
        mark.markName = "fairway";
        mark.markType = 3;
        mark.toDistance = 120.5;
        mark.active = true;
        mark.minScale = 50000;
        mark.points = std::move(points);
        return mark;
    }

    // The order of these members matters: path_ is built from temp_, so temp_ must be constructed
    // first, and it is destroyed last, after the store.
    TestSupport::TempDir temp_;
    std::string path_;
    UserMarkListStore store_;
    FakeClock clock_;
};

TEST_F(UserMarkStoreTest, ANewInstallationCreatesTheFileAndLoadsItOnlyAtTheNextOpen)
{
    ASSERT_FALSE(FileExists(path_));
    EXPECT_TRUE(store_.OpenFile(true));
    EXPECT_TRUE(FileExists(path_));
    // Making the file counts as success but not as a load; only the next OpenFile finds an
    // existing file and loads it, even though it holds no marks.
    EXPECT_FALSE(store_.Loaded());
    EXPECT_TRUE(store_.Marks().empty());
    UserListFile made;
    EXPECT_TRUE(made.Open(path_));
    // Closed before the store opens the same file again, so that no second handle is held on it.
    made.Close();

    EXPECT_TRUE(store_.OpenFile(true));
    EXPECT_TRUE(store_.Loaded());
    EXPECT_TRUE(store_.Marks().empty());
}

TEST_F(UserMarkStoreTest, WithoutCreateAMissingFileIsNotMadeAndNothingLoads)
{
    EXPECT_FALSE(store_.OpenFile(false));
    EXPECT_FALSE(FileExists(path_));
    EXPECT_FALSE(store_.Loaded());
}

TEST_F(UserMarkStoreTest, AGeometrySaveOnAnUnloadedStoreLoadsTheFileFirst)
{
    Write({Row(4, R"({"markType":1})", 2, Writers::PackListGeometry({{1, 2}, {3, 4}}))});
    ASSERT_FALSE(store_.Loaded());
    // The store has not been opened here, so the save itself must load the file to find mark 4
    // before it can replace the two points with three.
    EXPECT_TRUE(store_.SaveMarkGeometry(4, {{10, 20}, {30, 40}, {50, 5}}, 0.0));
    EXPECT_TRUE(store_.Loaded());
    const UserMark* mark = store_.Find(4);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->points, (std::vector<IntPoint>{{10, 20}, {30, 40}, {50, 5}}));
    // The box is worked out anew from the saved points: x runs from 10 to 50 and y from 5 to 40,
    // giving left 10, top 5, right 50, bottom 40.
    EXPECT_EQ(mark->bbox, (IntRect{10, 5, 50, 40}));
    EXPECT_EQ(mark->last, kNow);
    const std::vector<StoredRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].points, mark->points);
    EXPECT_EQ(rows[0].last, kNow);
}

// What a load makes of a row's Json text.
TEST_F(UserMarkStoreTest, JsonKeysTakeTheirValueOnlyWithTheirType)
{
    struct Case {
        const char* json;
        int32_t markType;
        double toDistance;
        std::string markName;
        bool active;
        uint32_t minScale;
        double rad;
    };
    // A key with the wrong type is ignored and its default stays (-1 for markType, 500 for
    // toDistance) while the row still loads, even if the text is an array or a bare number. For
    // markType 3.0 is no integer, for active 1 is no boolean, and for minScale 1.5 is no whole
    // number; toDistance takes the integer 12 as well as 0.25.
    const std::vector<Case> cases = {
        {"[]", -1, 500.0, "", false, 0, 0.0},
        {"42", -1, 500.0, "", false, 0, 0.0},
        {R"({"markType":"3"})", -1, 500.0, "", false, 0, 0.0},
        {R"({"markType":3.0,"toDistance":"9"})", -1, 500.0, "", false, 0, 0.0},
        {R"({"markType":7,"toDistance":12,"markName":"dredger","active":true,"minScale":50000,"rad":2.5,)"
         R"("centertX":9,"centertY":8})",
         7, 12.0, "dredger", true, 50000, 2.5},
        {R"({"markName":5,"active":1,"minScale":1.5,"rad":"1","toDistance":0.25})", -1, 0.25, "", false, 0, 0.0},
    };
    std::vector<UserListRow> rows;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Prim 2 matters: a circle (prim 4) would take its radius from Reserved1, and the "rad"
        // key could not be checked.
        rows.push_back(Row(static_cast<int64_t>(i) + 1, cases[i].json, 2, Writers::PackListGeometry({{1, 1}})));
    }
    Write(rows);
    ASSERT_TRUE(store_.Reload());
    // Stops the test on a wrong count, because the loop below indexes Marks() by case number.
    ASSERT_EQ(store_.Marks().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].json);
        const UserMark& mark = *store_.Marks()[i];
        EXPECT_EQ(mark.id, static_cast<int32_t>(i) + 1);
        EXPECT_EQ(mark.markType, cases[i].markType);
        EXPECT_DOUBLE_EQ(mark.toDistance, cases[i].toDistance);
        EXPECT_EQ(mark.markName, cases[i].markName);
        EXPECT_EQ(mark.active, cases[i].active);
        EXPECT_EQ(mark.minScale, cases[i].minScale);
        EXPECT_DOUBLE_EQ(mark.rad, cases[i].rad);
        // A load does not take the centre from Json: the fifth case holds 9 and 8, yet both fields
        // stay 0.
        EXPECT_EQ(mark.centertX, 0);
        EXPECT_EQ(mark.centertY, 0);
        EXPECT_EQ(mark.name, "默认符号");
        EXPECT_EQ(mark.last, 1700000000);
        EXPECT_FALSE(mark.groupHeader);
    }
}

TEST_F(UserMarkStoreTest, RowsWithEmptyOrInvalidJsonOrAnImpossibleIdAreSkippedWhileTheOthersLoadInOrder)
{
    UserListRow missing = Row(3, "");
    // A null in the column, as against the empty text of row 1; both must be skipped.
    missing.json = std::monostate{};
    // 1 << 32 is 4294967296, which does not fit the 32-bit id of a mark. Order number 0 puts the
    // row after row 7 (-5) and before row 4, so the load has to step over it and carry on.
    UserListRow outOfRange = Row(int64_t{1} << 32, "{}");
    outOfRange.orderNumber = int64_t{0};
    UserListRow first = Row(7, R"({"markType":1})");
    first.orderNumber = int64_t{-5};
    // Row 5 lacks its closing brace, so its Json is invalid although it begins like a good one; of
    // the seven rows only 7 and 4 remain.
    Write({Row(1, ""), Row(2, "{not json"), missing, Row(4, R"({"markType":2})"), first, outOfRange,
           Row(5, R"({"markType":0)")});
    ASSERT_TRUE(store_.Reload());
    EXPECT_TRUE(store_.Loaded());
    // "ORDER BY OrderNumber": row 7 carries the lowest order number.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{7, 4}));
    EXPECT_EQ(store_.Find(4)->markType, 2);
    EXPECT_EQ(store_.Find(1), nullptr);
}

TEST_F(UserMarkStoreTest, GeometryIsReadInEightByteStepsAndACirclesRadiusComesFromReserved1)
{
    // Two points take 16 bytes; the four added bytes make 20, which is two whole steps of eight
    // and a rest that must be dropped without losing the points before it.
    std::vector<uint8_t> twenty = Writers::PackListGeometry({{100, -200}, {-300, 400}});
    twenty.insert(twenty.end(), {1, 2, 3, 4});
    // Each row has "rad":10 in its Json, so the result shows which source was used. Circles (prim
    // 4) ignore it: row 2 gives 1234.9, row 6 gives 250.25 from a number in place of a text, and
    // rows 3 and 4 give 0, as Reserved1 is missing or holds no number. Row 1 (line) and row 5
    // (area) keep 10, row 5 in spite of its "99".
    Write({
        Row(1, R"({"rad":10})", 2, twenty),
        Row(2, R"({"rad":10})", 4, Writers::PackListGeometry({{5, 6}}), std::string("1234.9")),
        Row(3, R"({"rad":10})", 4, Writers::PackListGeometry({{5, 6}})),
        Row(4, R"({"rad":10})", 4, Writers::PackListGeometry({{5, 6}}), std::string("wide")),
        Row(5, R"({"rad":10})", 3, std::vector<uint8_t>{1, 2, 3}, std::string("99")),
        Row(6, R"({"rad":10})", 4, Writers::PackListGeometry({{5, 6}}), 250.25),
    });
    ASSERT_TRUE(store_.Reload());
    const UserMark* line = store_.Find(1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->points, (std::vector<IntPoint>{{100, -200}, {-300, 400}}));
    EXPECT_EQ(line->bbox, (IntRect{-300, -200, 100, 400}));
    EXPECT_DOUBLE_EQ(line->rad, 10.0);
    EXPECT_DOUBLE_EQ(store_.Find(2)->rad, 1234.9);
    EXPECT_DOUBLE_EQ(store_.Find(3)->rad, 0.0);
    EXPECT_DOUBLE_EQ(store_.Find(4)->rad, 0.0);
    EXPECT_DOUBLE_EQ(store_.Find(6)->rad, 250.25);
    const UserMark* area = store_.Find(5);
    EXPECT_TRUE(area->points.empty());
    // Three bytes hold no whole point, so the box stays a default one.
    EXPECT_EQ(area->bbox, IntRect{});
    EXPECT_DOUBLE_EQ(area->rad, 10.0);
}

TEST_F(UserMarkStoreTest, AddMarkWritesOneRowWithCompactJsonAndReturnsTheNewId)
{
    Write({Row(3, R"({"markType":1})")});
    ASSERT_TRUE(store_.OpenFile(true));
    UserMark given;
    given.prim = 1;
    given.markName = "浮标";
    given.markType = 2;
    given.toDistance = 750.0;
    given.active = true;
    given.centertX = 11;
    given.centertY = -12;
    given.rad = 3.5;
    given.minScale = 25000;
    const int32_t id = store_.AddMark(given, "红色灯标");
    // The highest id in the file is 3, so the new row gets 4.
    EXPECT_EQ(id, 4);

    const std::vector<StoredRow> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    const StoredRow& row = rows[1];
    EXPECT_EQ(row.id, 4);
    EXPECT_EQ(row.name, "红色灯标");
    EXPECT_EQ(row.prim, 1);
    EXPECT_EQ(row.last, kNow);
    // The mark was given without points, so the row is written without a geometry blob.
    EXPECT_FALSE(row.hasGeometry);
    EXPECT_EQ(row.json.find_first_of(" \n"), std::string::npos) << row.json;
    const nlohmann::json json = nlohmann::json::parse(row.json);
    EXPECT_EQ(json, nlohmann::json::parse(R"({"markName":"浮标","markType":2,"toDistance":750.0,"active":true,)"
                                          R"("centertX":11,"centertY":-12,"rad":3.5,"minScale":25000})"));
    // The comparison above cannot see this, since nlohmann::json treats 750 and 750.0 as equal;
    // the types need checks of their own.
    EXPECT_TRUE(json["toDistance"].is_number_float());
    EXPECT_TRUE(json["rad"].is_number_float());
    EXPECT_TRUE(json["minScale"].is_number_unsigned());

    // The record in memory: the given values, no points until its geometry is saved.
    ASSERT_EQ(Ids(), (std::vector<int32_t>{3, 4}));
    const UserMark* mark = store_.Find(4);
    EXPECT_EQ(mark->name, "红色灯标");
    EXPECT_EQ(mark->markName, "浮标");
    EXPECT_EQ(mark->markType, 2);
    EXPECT_DOUBLE_EQ(mark->toDistance, 750.0);
    EXPECT_TRUE(mark->active);
    EXPECT_EQ(mark->last, kNow);
    EXPECT_TRUE(mark->points.empty());
    // The centre went into the file as 11 and -12, but the record in memory keeps 0, just as a
    // load of that row would give.
    EXPECT_EQ(mark->centertX, 0);
}

TEST_F(UserMarkStoreTest, AMarkAddedWithItsPointsHasThemInTheFileAndInMemory)
{
    ASSERT_TRUE(store_.OpenFile(true));
    // The first open makes the file and the second loads it; both are needed for a loaded store.
    ASSERT_TRUE(store_.OpenFile(true));
    UserMark circle;
    circle.prim = 4;
    circle.rad = 1500.5;
    circle.points = {{1000, 2000}};
    const int32_t circleId = store_.AddMark(circle, "实线");
    const int32_t lineId = store_.AddMark(LineMark({{0, 0}, {500, 700}, {900, -100}}), "虚线");
    ASSERT_GT(circleId, 0);
    ASSERT_GT(lineId, circleId);

    const std::vector<StoredRow> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].points, (std::vector<IntPoint>{{1000, 2000}}));
    EXPECT_DOUBLE_EQ(ReadRadiusText(rows[0].reserved1), 1500.5);
    EXPECT_EQ(rows[1].points, (std::vector<IntPoint>{{0, 0}, {500, 700}, {900, -100}}));
    EXPECT_TRUE(rows[1].reserved1.empty());

    // Memory holds what a reload of the file gives.
    std::vector<UserMark> added;
    // The marks are copied by value, so the comparison below still has the state from before
    // Reload.
    for (const UserMark* mark : store_.Marks()) {
        added.push_back(*mark);
    }
    ASSERT_TRUE(store_.Reload());
    ASSERT_EQ(store_.Marks().size(), added.size());
    for (size_t i = 0; i < added.size(); ++i) {
        const UserMark& reloaded = *store_.Marks()[i];
        EXPECT_EQ(added[i].points, reloaded.points);
        EXPECT_EQ(added[i].bbox, reloaded.bbox);
        EXPECT_DOUBLE_EQ(added[i].rad, reloaded.rad);
        EXPECT_EQ(added[i].minScale, reloaded.minScale);
        EXPECT_EQ(added[i].markType, reloaded.markType);
    }
    // The smallest and largest values over the three points: x from 0 to 900, y from -100 to 700.
    EXPECT_EQ(store_.Find(lineId)->bbox, (IntRect{0, -100, 900, 700}));
}

TEST_F(UserMarkStoreTest, ADeleteSetWithAnUnknownIdDeletesNothing)
{
    Write({Row(1, "{}"), Row(2, "{}"), Row(3, "{}")});
    ASSERT_TRUE(store_.Reload());
    // Marks 1 and 3 exist and 9 does not; the whole set is refused, so neither the file nor the
    // memory may lose the two known ones.
    EXPECT_FALSE(store_.DeleteMarks({1, 3, 9}));
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));

    EXPECT_TRUE(store_.DeleteMarks({3, 1}));
    const std::vector<StoredRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 2);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2}));
    EXPECT_EQ(store_.Find(1), nullptr);
    // An empty set has nothing to fail on and counts as success.
    EXPECT_TRUE(store_.DeleteMarks({}));
}

TEST_F(UserMarkStoreTest, SavingACirclesGeometryWritesItsRadiusAndAnUnknownIdWritesNothing)
{
    Write({Row(1, R"({"rad":5})", 4, Writers::PackListGeometry({{0, 0}}), std::string("5")),
           Row(2, "{}", 2, Writers::PackListGeometry({{0, 0}, {1, 1}}))});
    ASSERT_TRUE(store_.Reload());
    EXPECT_TRUE(store_.SaveMarkGeometry(1, {{70, 80}}, 640.0));
    EXPECT_DOUBLE_EQ(store_.Find(1)->rad, 640.0);
    EXPECT_EQ(store_.Find(1)->points, (std::vector<IntPoint>{{70, 80}}));
    // Mark 2 is a line, so the radius 99 passed along is ignored: it reaches neither the record
    // nor Reserved1.
    EXPECT_TRUE(store_.SaveMarkGeometry(2, {{3, 4}, {5, 6}}, 99.0));
    EXPECT_DOUBLE_EQ(store_.Find(2)->rad, 0.0);

    EXPECT_FALSE(store_.SaveMarkGeometry(9, {{1, 1}}, 0.0));
    // Mark 1 exists, so it is the NaN radius that is refused; the rows read below still hold the
    // point and the 640 of the earlier save.
    EXPECT_FALSE(store_.SaveMarkGeometry(1, {{1, 1}}, std::nan("")));
    const std::vector<StoredRow> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].points, (std::vector<IntPoint>{{70, 80}}));
    EXPECT_DOUBLE_EQ(ReadRadiusText(rows[0].reserved1), 640.0);
    EXPECT_EQ(rows[1].points, (std::vector<IntPoint>{{3, 4}, {5, 6}}));
    EXPECT_TRUE(rows[1].reserved1.empty());
}

TEST_F(UserMarkStoreTest, AMarkDeletedFromTheFileBehindTheStoresBackIsNotSaved)
{
    Write({Row(1, "{}", 2, Writers::PackListGeometry({{0, 0}, {1, 1}}))});
    ASSERT_TRUE(store_.Reload());
    // Replaces the file with one that has no rows while the store still holds mark 1 in memory.
    Write({});
    EXPECT_FALSE(store_.SaveMarkGeometry(1, {{5, 5}, {6, 6}}, 0.0));
    // The failed save must leave the record as it was, or memory would show points that no file
    // holds.
    EXPECT_EQ(store_.Find(1)->points, (std::vector<IntPoint>{{0, 0}, {1, 1}}));
    EXPECT_TRUE(Rows().empty());
}

TEST_F(UserMarkStoreTest, ClearEmptiesTheStore)
{
    Write({Row(1, "{}"), Row(2, "{}")});
    ASSERT_TRUE(store_.Reload());
    store_.Clear();
    // The flag matters beside the empty list, because a file without rows also gives an empty list
    // but leaves the store loaded.
    EXPECT_FALSE(store_.Loaded());
    EXPECT_TRUE(store_.Marks().empty());
    EXPECT_EQ(store_.Find(1), nullptr);
}

// A file that is not a sound list file is never written: the store stays empty and unloaded.
TEST_F(UserMarkStoreTest, ADamagedFileLeavesTheStoreEmptyAndTheFileAsItWas)
{
    Write({Row(1, "{}", 2, Writers::PackListGeometry({{0, 0}, {1, 1}})), Row(2, "{}")});
    std::string sound = TestSupport::ReadWholeFile(path_);
    // Also keeps the cuts below valid: with a smaller file, size() - 1024 could wrap around, as
    // the type is unsigned.
    ASSERT_GT(sound.size(), 4096u);
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"truncated", sound.substr(0, sound.size() - 1024)},
        {"half a page", sound.substr(0, 1500)},
        {"garbage", std::string(3000, '\x5a')},
        {"garbage after a valid header", sound.substr(0, 100) + std::string(sound.size() - 100, '\x01')},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        temp_.WriteFile("userdb/usermark.lst", bytes);
        EXPECT_FALSE(store_.Reload());
        EXPECT_NE(store_.LastFileError(), ListFileError::None);
        // Even with leave to create, an existing damaged file is not replaced by a new one.
        EXPECT_FALSE(store_.OpenFile(true));
        EXPECT_FALSE(store_.Loaded());
        EXPECT_TRUE(store_.Marks().empty());
        UserMark mark = LineMark({{1, 2}, {3, 4}});
        // Each kind of change is tried in turn, since a save on an unloaded store first tries to
        // load the file; each has to fail there, with -1 as AddMark's failure value.
        EXPECT_EQ(store_.AddMark(mark, "实线"), -1);
        EXPECT_FALSE(store_.DeleteMarks({1}));
        EXPECT_FALSE(store_.SaveMarkGeometry(1, {{1, 1}}, 0.0));
        EXPECT_TRUE(store_.Marks().empty());
        // Compared inside EXPECT_TRUE, so a mismatch prints the message and not the whole binary
        // content.
        EXPECT_TRUE(TestSupport::ReadWholeFile(path_) == bytes) << "the file was changed";
    }

    // A file of 0 bytes holds nothing: it cannot be loaded, but the start's open makes it anew, whole, and it takes
    // a save.
    temp_.WriteFile("userdb/usermark.lst", "");
    EXPECT_FALSE(store_.Reload());
    EXPECT_EQ(store_.LastFileError(), ListFileError::Empty);
    EXPECT_TRUE(store_.OpenFile(true));
    EXPECT_EQ(store_.LastFileError(), ListFileError::None);
    UserMark mark = LineMark({{1, 2}, {3, 4}});
    // A single open is enough here before the mark is added.
    EXPECT_GT(store_.AddMark(mark, "实线"), 0);
}

TEST_F(UserMarkStoreTest, FieldsAreFoundWithoutRegardToLetterCase)
{
    Writers::WriterLayer layer;
    layer.name = "Default";
    layer.kind = 100;
    // Written through the general writer, because the names must differ in letter case from the
    // ones the store and Rows() ask for.
    layer.fields = {{"ordernumber", 1}, {"NAME", 4}, {"prim", 1},      {"Geom", 5},
                    {"LAST", 2},        {"json", 4}, {"RESERVED1", 4}, {"reserved2", 5}};
    Writers::WriterFeature feature;
    // The values pair with the fields by position, so the two lists must be changed together; the
    // last one, for "reserved2", is left empty.
    feature.values = {int64_t{1},          std::string("实线"),
                      int64_t{4},          Writers::PackListGeometry({{5, 6}}),
                      int64_t{42},         std::string(R"({"markType":2})"),
                      std::string("75.5"), {}};
    layer.features.push_back(feature);
    Writers::WriterDataSource source;
    source.layers.push_back(layer);
    ASSERT_TRUE(Writers::WriteDataSource(path_, source));

    ASSERT_TRUE(store_.Reload());
    const UserMark* circle = store_.Find(1);
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->name, "实线");
    EXPECT_EQ(circle->prim, 4);
    EXPECT_EQ(circle->last, 42);
    EXPECT_EQ(circle->markType, 2);
    EXPECT_EQ(circle->points, (std::vector<IntPoint>{{5, 6}}));
    EXPECT_DOUBLE_EQ(circle->rad, 75.5);
    // Writing has to find the oddly cased fields too, not just reading; the row is then read back
    // under the usual names.
    const int32_t id = store_.AddMark(LineMark({{1, 1}, {2, 2}}), "虚线");
    ASSERT_EQ(id, 2);
    const std::vector<StoredRow> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "虚线");
    EXPECT_EQ(rows[1].prim, 2);
    EXPECT_EQ(rows[1].last, kNow);
    EXPECT_EQ(rows[1].points, (std::vector<IntPoint>{{1, 1}, {2, 2}}));
}

// The program's wiring: the start installs the store and makes or loads "userdb/usermark.lst" of the working folder;
// the shutdown empties the store.
TEST(UserMarkStoreStartTest, TheStartOpensTheUserFoldersMarkFileAndTheShutdownClearsTheStore)
{
    TestSupport::TempDir temp;
    // Settings, hooks and the list stores are process-wide, so they are set to a known state
    // before the start and reset at the end for the tests that follow.
    CurrentSettings() = SettingsRecord{};
    StorePixelSizeMm(kDefaultPixelSizeMm);
    AppCore::SetScreenPixels(1920, 1080);
    AppCoreHooks hooks;
    AddOverlayHooks(hooks);
    SetAppCoreHooks(hooks);
    TestSupport::ClearOverlayListStores();
    // The one instance lives longer than either core below, which is why it can still be examined
    // after a shutdown.
    UserMarkListStore& store = UserMarkListStore::Instance();
    std::string path;
    {
        AppCoreShell core(temp.Path());
        ASSERT_TRUE(core.Startup());
        EXPECT_EQ(InstalledUserMarkStore(), &store);
        path = store.Path();
        EXPECT_EQ(path, AppCore::UserFolder() + "usermark.lst");
        // A search from the back limited to position 0 finds the text only at the very start, so
        // this checks that the path begins with the temporary folder.
        EXPECT_EQ(path.rfind(temp.Path(), 0), 0u) << path;
        EXPECT_TRUE(path.ends_with("/userdb/usermark.lst")) << path;
        EXPECT_TRUE(FileExists(path));
        // This start had to make the file, so nothing is loaded yet; the second start finds it and
        // loads.
        EXPECT_FALSE(store.Loaded());
        core.Shutdown();
    }
    UserListRow row;
    row.orderNumber = int64_t{1};
    row.prim = int64_t{1};
    row.json = std::string("{}");
    row.geometry = Writers::PackListGeometry({{3, 4}});
    // Written between the two runs, after the first core is gone, so the second start meets a file
    // with one mark.
    ASSERT_TRUE(Writers::WriteUserList(path, {row}));
    {
        AppCoreShell core(temp.Path());
        ASSERT_TRUE(core.Startup());
        EXPECT_TRUE(store.Loaded());
        EXPECT_EQ(store.Marks().size(), 1u);
        core.Shutdown();
        EXPECT_FALSE(store.Loaded());
        EXPECT_TRUE(store.Marks().empty());
    }
    // The starts loaded the local routes of the temporary folder; the shutdowns keep them.
    TestSupport::ClearOverlayListStores();
    SetAppCoreHooks({});
    CurrentSettings() = SettingsRecord{};
}

TEST(UserMarkRowTest, RadiusTextsReadTheirLeadingNumber)
{
    // Leading blanks, a sign, an exponent and trailing text are accepted: "+3e2" gives 300 and
    // "8.25cm" gives 8.25. Text without a leading number gives 0, and so do "inf", "nan" and the
    // overflowing "1e999", so none of them yields a radius that is not finite.
    const std::vector<std::pair<std::string, double>> cases = {
        {"12.5", 12.5}, {"  7", 7.0}, {"+3e2", 300.0}, {"-4", -4.0}, {"8.25cm", 8.25},
        {"", 0.0},      {"x1", 0.0},  {"inf", 0.0},    {"nan", 0.0}, {"1e999", 0.0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_DOUBLE_EQ(ReadRadiusText(text), value) << text;
    }
}

TEST(UserMarkRowTest, AMarkNameThatIsNotUtf8IsWrittenWithReplacementCharacters)
{
    UserMark mark;
    // The literal is split because a hex escape takes every hex digit after it, and "b" is one:
    // "\xffb" would be read as a single escape.
    mark.markName = std::string("a\xff"
                                "b");
    const std::string json = UserMarkJson(mark);
    // With exceptions turned off, a bad text gives a discarded value, which the next line reports
    // together with the text.
    const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json;
    // The byte 0xFF is replaced by U+FFFD, which is EF BF BD in UTF-8, and the letters on both
    // sides survive. By default nlohmann::json throws when it writes text that is not UTF-8.
    EXPECT_EQ(parsed["markName"], "a\xEF\xBF\xBD"
                                  "b");
}

}  // namespace
}  // namespace Velkor
