// The notice and correction stores on list files written by the fixture writer: anchors (the 64-bit middle east of
// 96.5 degrees E), the correction's text record and scale limit, clearing, the load from the cloud space and damaged
// files, lists longer than the stores take.
#include "overlays/CorrectionStore.h"
#include "overlays/NoticeStore.h"

#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/ShellState.h"
#include "chart/EngineServices.h"
#include "overlays/ListFileRows.h"
#include "overlays/OverlayServices.h"
#include "tests/chart/ChartSetFakes.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/RouteListWriter.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;
using Writers::PackCorrectionText;
using Writers::PackRouteGeometry;
using Writers::RouteListRow;
using Writers::WriteRouteList;

using Points = std::vector<std::pair<int32_t, int32_t>>;

// Writes small route list files into a temporary folder, loads them into notice and correction
// stores and compares what the stores then hold with the rows that went in. Row packs points and
// text into a writer's row, the fixture's Write turns rows into a file and hands back its path,
// and the stores' Load reads that path. The calls ending in Locked are made with the store's Mutex
// held, taken after the load has returned. Tests that go through the cloud space or the hooks also
// set process-wide state and put it back at the end.
RouteListRow Row(int32_t order, int32_t prim, const Points& points, std::string json = {})
{
    RouteListRow row;
    row.order = order;
    // prim is set apart from the geometry, so a row can call itself a line and still carry one
    // point or none.
    row.prim = prim;
    row.geometry = PackRouteGeometry(points);
    row.json = std::move(json);
    return row;
}

class NoticeStoreTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<RouteListRow>& rows)
    {
        const std::string path = dir_.Join(name);
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failed write the path is returned all the same and the test
        // runs on.
        EXPECT_TRUE(WriteRouteList(path, rows, &error)) << error;
        return path;
    }

    TempDir dir_;
};

TEST_F(NoticeStoreTest, AnchorsStandAtThePointTheLineMiddleAndTheMiddleFarEast)
{
    // About 122 degrees E: x near 1,358,000,000 cm, where an int32 sum of two x values overflows.
    constexpr int32_t kFarEast = 1358000000;
    // The points are whole centimetres, while x and y are the expected anchor divided by 100:
    // 123456 becomes 1234.56. what serves both as the notice's text and as the name in failure
    // messages.
    struct Case {
        const char* what;
        int32_t prim;
        Points points;
        double x;
        double y;
    };
    // The closed square repeats its first corner, so a plain mean of its five x values would be
    // 4000 / 5 = 20 / 2.5 = 8 after scaling, not the expected 10. The far area is left open with
    // four points and must give its middle just the same.
    const std::vector<Case> cases = {
        {"one-point line", 2, {{123456, -7890}}, 1234.56, -78.90},
        {"point", 1, {{500, 700}}, 5.0, 7.0},
        {"line along x", 2, {{0, 0}, {1000, 0}}, 5.0, 0.0},
        {"line far east", 2, {{kFarEast, 300000000}, {kFarEast + 2000, 300000000}}, (kFarEast + 1000) / 100.0,
         3000000.0},
        {"area square", 3, {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}, {0, 0}}, 10.0, 10.0},
        {"area far east", 3, {{kFarEast, 0}, {kFarEast + 2000, 0}, {kFarEast + 2000, 2000}, {kFarEast, 2000}},
         (kFarEast + 1000) / 100.0, 10.0},
        {"no points", 2, {}, 0.0, 0.0},
    };
    std::vector<RouteListRow> rows;
    for (size_t k = 0; k < cases.size(); ++k) {
        // The order number is the case's index, so after the load notice k belongs to case k.
        rows.push_back(Row(static_cast<int32_t>(k), cases[k].prim, cases[k].points, cases[k].what));
    }
    NoticeStore store;
    store.Load(Write("announce.lst", rows));
    std::lock_guard lock(store.Mutex());
    // Fatal on purpose: the loop below indexes the store by case and must not run past a shorter
    // list.
    ASSERT_EQ(store.CountLocked(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        // Fresh variables on each turn keep one case's result from passing as the next one's.
        double x = 0.0;
        double y = 0.0;
        std::string text;
        store.NoticeLocked(k, x, y, text);
        EXPECT_EQ(text, cases[k].what);
        EXPECT_DOUBLE_EQ(x, cases[k].x) << cases[k].what;
        EXPECT_DOUBLE_EQ(y, cases[k].y) << cases[k].what;
        EXPECT_EQ(store.AtLocked(k)->prim, cases[k].prim);
    }
}

TEST_F(NoticeStoreTest, RowsComeInOrderNumberOrderWithTheirBoxes)
{
    NoticeStore store;
    // The rows are written as 2, 1 and must come out as 1, 2. The box of (5, -4) and (-3, 9) takes
    // the least and greatest of each axis on its own, giving -3, -4, 5, 9, although neither point
    // has both least values.
    store.Load(Write("announce.lst", {Row(2, 1, {{1, 2}}, "second"), Row(1, 3, {{5, -4}, {-3, 9}}, "first")}));
    std::lock_guard lock(store.Mutex());
    ASSERT_EQ(store.CountLocked(), 2u);
    EXPECT_EQ(store.AtLocked(0)->text, "first");
    EXPECT_EQ(store.AtLocked(0)->box, (IntRect{-3, -4, 5, 9}));
    EXPECT_EQ(store.AtLocked(1)->text, "second");
    // An index equal to the count gives a null pointer, not a failure.
    EXPECT_EQ(store.AtLocked(2), nullptr);
}

TEST_F(NoticeStoreTest, ClearingEmptiesTheStoreAndForgetsTheCurrentNotice)
{
    NoticeStore store;
    store.Load(Write("announce.lst", {Row(1, 1, {{1, 2}})}));
    // Index 0 is a real notice, so the -1 read after Clear can come from nothing but the clearing.
    store.SetCurrentIndex(0);
    EXPECT_TRUE(store.Loaded());
    store.Clear();
    EXPECT_EQ(store.CurrentIndex(), -1);
    EXPECT_FALSE(store.Loaded());
    std::lock_guard lock(store.Mutex());
    EXPECT_EQ(store.CountLocked(), 0u);
}

TEST(CorrectionTextTest, TheRecordNeedsTwelveBytesMoreThanItsTextAndATextThatIsNotEmpty)
{
    // The text is five bytes and ends in a lone 0xE2, which is not complete UTF-8. It must come
    // back byte for byte, so the decoder may neither check nor convert the encoding.
    const std::vector<uint8_t> whole = PackCorrectionText("Buoy\xe2", 12.5f, true, false, 1, 2, -3, 4);
    ASSERT_EQ(whole.size(), 17u);  // L = 5
    struct Case {
        size_t size;
        bool label;
    };
    // The pointer leads to the full 17 bytes each time and just the stated size shrinks. 16 is one
    // byte short of 5 + 12, and 17 is the smallest size that yields a label.
    for (const Case c : {Case{0, false}, Case{2, false}, Case{16, false}, Case{17, true}}) {
        EXPECT_EQ(DecodeCorrectionText(whole.data(), c.size).has_value(), c.label) << c.size;
    }
    std::vector<uint8_t> longer = whole;
    // An 18th byte is accepted and does not end up in the text: the size is a lower bound, not an
    // exact match.
    longer.push_back(0x55);
    const auto label = DecodeCorrectionText(longer.data(), longer.size());
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->text, "Buoy\xe2");
    // 12.5 has an exact binary form, so an exact comparison holds after packing and decoding.
    EXPECT_EQ(label->size, 12.5f);
    EXPECT_TRUE(label->italic);
    EXPECT_FALSE(label->bold);
    EXPECT_EQ(label->horizontal, 1);
    EXPECT_EQ(label->vertical, 2);
    EXPECT_EQ(label->xOffset, -3);
    EXPECT_EQ(label->yOffset, 4);

    const std::vector<uint8_t> empty = PackCorrectionText("", 10.0f, false, false, 0, 0, 0, 0);
    EXPECT_FALSE(DecodeCorrectionText(empty.data(), empty.size()).has_value());
    EXPECT_FALSE(DecodeCorrectionText(nullptr, 0).has_value());
    // A size that is no number is kept as 0.
    const std::vector<uint8_t> nan = PackCorrectionText("x", std::numeric_limits<float>::quiet_NaN(), false, false, 0,
                                                        0, 0, 0);
    EXPECT_EQ(DecodeCorrectionText(nan.data(), nan.size())->size, 0.0f);
}

TEST(CorrectionScaleLimitTest, TheJsonTextReadsAsAnIntegerOrZero)
{
    struct Case {
        const char* json;
        int32_t limit;
    };
    // White space around the digits is allowed, but trailing letters or a fraction spoil the whole
    // text instead of giving the leading 12 or 1. 99999999999 is above the int32 maximum of
    // 2147483647 and gives 0, not a clamped value.
    for (const Case c : {Case{"25000", 25000}, Case{" 8000\n", 8000}, Case{"", 0}, Case{"abc", 0},
                         Case{"12abc", 0}, Case{"1.5", 0}, Case{"99999999999", 0}, Case{"{\"a\":1}", 0}}) {
        EXPECT_EQ(CorrectionScaleLimit(c.json), c.limit) << c.json;
    }
}

TEST_F(NoticeStoreTest, CorrectionsReadEveryColumnAndLabelOnlyPoints)
{
    RouteListRow point = Row(1, 1, {{100, 200}}, "25000");
    point.name = "Buoy";
    // Too large for 32 bits, so a column narrowed on its way through the file or the store would
    // show.
    point.last = 1234567890123;
    point.reserved2 = PackCorrectionText("New", 10.0f, false, true, 2, 1, 0, 0);
    RouteListRow line = Row(2, 2, {{0, 0}, {50, 60}}, "not a number");
    line.name = "Line";
    // The line carries the same valid record as the point. That it ends up with no label therefore
    // depends on its prim, not on missing data.
    line.reserved2 = point.reserved2;
    RouteListRow bare;  // no GEOM, no Json, no name: zeros and empty texts
    bare.order = 3;
    bare.prim = 0;
    CorrectionStore store;
    store.Load(Write("correct.lst", {line, point, bare}));
    std::lock_guard lock(store.Mutex());
    ASSERT_EQ(store.CountLocked(), 3u);
    // These references point into the store, so the lock has to stay held until the last of them
    // is read.
    const Correction& first = *store.AtLocked(0);
    EXPECT_EQ(first.order, 1);
    EXPECT_EQ(first.prim, 1);
    EXPECT_EQ(first.style, "Buoy");
    EXPECT_EQ(first.last, 1234567890123);
    EXPECT_EQ(first.scaleLimit, 25000);
    EXPECT_EQ(first.points, (std::vector<IntPoint>{{100, 200}}));
    ASSERT_TRUE(first.label.has_value());
    EXPECT_EQ(first.label->text, "New");
    EXPECT_TRUE(first.label->bold);
    const Correction& second = *store.AtLocked(1);
    EXPECT_EQ(second.scaleLimit, 0);
    EXPECT_EQ(second.box, (IntRect{0, 0, 50, 60}));
    EXPECT_FALSE(second.label.has_value());  // lines have no label
    EXPECT_NE(first.id, second.id);
    const Correction& third = *store.AtLocked(2);
    EXPECT_TRUE(third.points.empty());
    EXPECT_TRUE(third.style.empty());
    EXPECT_EQ(third.scaleLimit, 0);
}

TEST_F(NoticeStoreTest, GarbageAndMissingFilesGiveEmptyLoadedStores)
{
    const std::string garbage = dir_.Join("garbage.lst");
    {
        // The text resembles the opening of an SQLite database file, but has a space where the
        // real header has a zero byte. The inner block closes the stream, so the bytes are on disk
        // before a store opens the file.
        std::ofstream out(garbage, std::ios::binary);
        out << "SQLite format 3 but not really\x01\x02\x03";
    }
    for (const std::string& path : {garbage, dir_.Join("missing.lst")}) {
        NoticeStore notices;
        notices.Load(path);
        CorrectionStore corrections;
        corrections.Load(path);
        // Loaded tells that a load has been carried out, not that it found rows: an unreadable or
        // absent file still sets it.
        EXPECT_TRUE(notices.Loaded());
        EXPECT_TRUE(corrections.Loaded());
        std::scoped_lock lock(notices.Mutex(), corrections.Mutex());
        EXPECT_EQ(notices.CountLocked(), 0u);
        EXPECT_EQ(corrections.CountLocked(), 0u);
    }
}

// The same steps for both stores: not listed, listed but not fetched (the download asked on every call), present
// (loaded once until cleared).
TEST_F(NoticeStoreTest, BothStoresLoadFromTheSpaceOnceTheirCopyIsThere)
{
    NoticeStore notices;
    CorrectionStore corrections;
    // The steps are held as functions, so one loop can drive both stores. They capture the stores
    // by reference, and count takes the lock itself, so it must not be called with that lock held.
    struct Case {
        std::string file;
        std::function<bool()> load;
        std::function<void()> clear;
        std::function<size_t()> count;
    };
    const std::vector<Case> cases = {
        {"announce.lst", [&] { return notices.LoadFromSpace(); }, [&] { notices.Clear(); },
         [&] {
             std::lock_guard lock(notices.Mutex());
             return notices.CountLocked();
         }},
        {"correct.lst", [&] { return corrections.LoadFromSpace(); }, [&] { corrections.Clear(); },
         [&] {
             std::lock_guard lock(corrections.Mutex());
             return corrections.CountLocked();
         }},
    };
    dir_.MakeDir("data");
    SetWorkingFolder(dir_.Path());
    for (const Case& c : cases) {
        // New fakes for each store, so the list of requests starts empty and the counts below
        // belong to this store alone.
        ChartSetTesting::FakeTasks tasks;
        ChartSetTesting::FakeSpace space(tasks);
        EXPECT_FALSE(c.load()) << c.file;  // not listed
        EXPECT_TRUE(space.requests.empty());
        space.List(c.file, 0);
        EXPECT_FALSE(c.load());
        EXPECT_FALSE(c.load());
        // Each call on a listed file that has not arrived asks again; the store does not remember
        // having asked.
        EXPECT_EQ(space.requests, (std::vector<std::pair<std::string, int32_t>>{{c.file, 0}, {c.file, 0}}));
        Write("data/" + c.file, {Row(1, 1, {{1, 1}}), Row(2, 2, {{1, 1}, {2, 2}})});
        space.Finish(c.file);
        EXPECT_TRUE(c.load());
        EXPECT_EQ(c.count(), 2u);
        // False here means that nothing new was loaded. The same result also stands for a file not
        // listed or not fetched, so it is not an error sign.
        EXPECT_FALSE(c.load());
        EXPECT_EQ(space.requests.size(), 2u);
        c.clear();
        EXPECT_EQ(c.count(), 0u);
        // Clear drops the rows but leaves the fetched copy in place, so the next call can load
        // from it again.
        EXPECT_TRUE(c.load());
        EXPECT_EQ(c.count(), 2u);
        c.clear();
    }
    SetWorkingFolder({});
}

// A list longer than the stores take: the first kSpaceListRowLimit rows, in order, and the store says that rows
// were left out; a list of exactly the limit is whole.
TEST_F(NoticeStoreTest, BothStoresTakeAtMostTheRowLimitAndSaySoWhenRowsAreLeft)
{
    std::vector<RouteListRow> rows;
    // The bound is inclusive, which makes one row more than the limit, with order numbers 0 to
    // kSpaceListRowLimit. pop_back then leaves exactly the limit for the second file.
    for (size_t i = 0; i <= kSpaceListRowLimit; ++i) {
        const auto order = static_cast<int32_t>(i);
        rows.push_back(Row(order, 1, {{order, -order}}, std::to_string(order)));
    }
    const std::string longer = Write("longer.lst", rows);
    rows.pop_back();
    const std::string whole = Write("whole.lst", rows);

    NoticeStore notices;
    CorrectionStore corrections;
    // Both stores are reused without a Clear, the long list first. The second Load must therefore
    // replace the rows and also take back the flag set by the first.
    for (const auto& [path, leftOut] : {std::pair{longer, true}, std::pair{whole, false}}) {
        SCOPED_TRACE(path);
        notices.Load(path);
        corrections.Load(path);
        EXPECT_EQ(notices.RowsLeftOut(), leftOut);
        EXPECT_EQ(corrections.RowsLeftOut(), leftOut);
        {
            // The inner block releases the notices' lock before the corrections' lock is taken.
            std::lock_guard lock(notices.Mutex());
            ASSERT_EQ(notices.CountLocked(), kSpaceListRowLimit);
            EXPECT_EQ(notices.AtLocked(kSpaceListRowLimit - 1)->text, std::to_string(kSpaceListRowLimit - 1));
        }
        std::lock_guard lock(corrections.Mutex());
        ASSERT_EQ(corrections.CountLocked(), kSpaceListRowLimit);
        EXPECT_EQ(corrections.AtLocked(kSpaceListRowLimit - 1)->order, static_cast<int32_t>(kSpaceListRowLimit - 1));
    }
    // The last file loaded was the whole one, so the flag is raised again first; otherwise the
    // check after Clear would prove nothing.
    notices.Load(longer);
    notices.Clear();
    EXPECT_FALSE(notices.RowsLeftOut());
}

// The application core's load of the notices through the overlays' hooks: a list that was too long is reported once
// for the load (a line on standard error and a toast), not on every later tick.
TEST_F(NoticeStoreTest, TheHookSaysOnceForALoadThatLeftRowsOut)
{
    std::vector<RouteListRow> rows;
    for (size_t i = 0; i <= kSpaceListRowLimit; ++i) {
        rows.push_back(Row(static_cast<int32_t>(i), 1, {{1, 1}}));
    }
    dir_.MakeDir("data");
    Write("data/announce.lst", rows);
    SetWorkingFolder(dir_.Path());
    ChartSetTesting::FakeTasks tasks;
    ChartSetTesting::FakeSpace space(tasks);
    // Listed with 1, the file loads without a Finish from the space, unlike the files listed with
    // 0 above.
    space.List("announce.lst", 1);
    uiRootPack root;
    std::vector<std::string> toasts;
    // The view is copied into a string, since it need not outlive the call. The function refers to
    // a local vector, so it has to be taken out before the test returns.
    SetToastFunction([&](uiRootPack*, std::string_view text) { toasts.emplace_back(text); });
    SetRootPack(&root);
    AppCoreHooks hooks;
    AddOverlayHooks(hooks);
    // The hooks work on the process-wide store. If another test had left it loaded, the first
    // loadNotices would return false.
    TheNoticeStore().Clear();

    testing::internal::CaptureStderr();
    EXPECT_TRUE(hooks.overlays.loadNotices());
    EXPECT_FALSE(hooks.overlays.loadNotices());
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string limit = std::to_string(kSpaceListRowLimit);
    // Comparing the whole captured text, not searching in it, is what proves that the second call
    // added no line.
    EXPECT_EQ(said, "Helmward - Corvane: announce.lst holds more than " + limit + " rows; only the first " + limit +
                        " are shown\n");
    EXPECT_EQ(toasts, (std::vector<std::string>{"航行通告超过" + limit + "条，只显示前" + limit + "条"}));

    TheNoticeStore().Clear();
    // The root pack is a local object, so its address must not stay registered after the test.
    SetRootPack(nullptr);
    SetToastFunction({});
    SetWorkingFolder({});
}

}  // namespace
}  // namespace Velkor
