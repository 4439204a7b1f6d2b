// The chart set and the cloud space, with fakes of the space, the task manager and the engine: the prefetch in each
// download mode, and what the space listeners do to the catalogue, the tables and the open cells and data sources.
#include <algorithm>

#include <gtest/gtest.h>

#include "chart/CellStore.h"
#include "chart/ChartSet.h"
#include "chart/DataSource.h"
#include "chart/ZNCFile.h"
#include "tests/chart/ChartSetFakes.h"
#include "tests/chart/ZncSamples.h"
#include "tests/support/DataSourceWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/CellCatalogWriter.h"
#include "tests/support/writers/ChartSetTablesWriter.h"

namespace Velkor {
namespace {

using ChartSetTesting::FakeEngine;
using ChartSetTesting::FakeSpace;
using ChartSetTesting::FakeTasks;
using TestSupport::TempDir;
using Writers::CatalogRecord;

// The two view keys double as task keys in the current-views mode. A view's downloads are queued
// under its own key, so the tests can read tasks.Files(kViewA) and tasks.Files(kViewB) apart and
// see which view's waiting downloads were dropped.
constexpr int32_t kViewA = 10001;
constexpr int32_t kViewB = 10002;
// Requests that belong to no single view carry this key: the chart-set files in either mode, and
// every file asked for in the all-files mode.
constexpr int32_t kAllFilesKey = ChartSet::kChartSetDownloadKey;

// Regions of the test catalogue, 100 km squares far apart; a view of 1000 x 800 pixels at 1 pixel per 1024 m sees
// one of them whole.
constexpr double kRegionA = 0.0;
// The regions lie 5000 km apart while a test view is about 1024 km wide, so a view centred on one
// region ends some 4400 km before the square of the next.
constexpr double kRegionB = 5.0e6;
constexpr double kRegionC = -5.0e6;

CatalogRecord Entry(const std::string& name, double regionX, double offset = 0.0, uint8_t kind = 0,
                    uint32_t compilationScale = 50000)
{
    CatalogRecord record;
    record.kind = kind;
    record.usageBand = 3;
    record.x1 = regionX - 50000.0 + offset;
    record.y1 = -50000.0 + offset;
    record.x2 = regionX + 50000.0 - offset;
    record.y2 = 50000.0 - offset;
    record.name = name;
    record.compilationScale = compilationScale;
    // Shown at every display scale a test uses.
    record.minimumScale = 2000000000;
    return record;
}

// Takes the record by value and returns the changed copy, so it can wrap Entry() inside an
// initializer list.
CatalogRecord Hidden(CatalogRecord record)
{
    record.hidden = 1;
    return record;
}

// At 1/1024 pixel per metre the view covers 1000 * 1024 = 1,024,000 m by 800 * 1024 = 819,200 m,
// which leaves a wide margin round a 100 km square at its centre.
ViewTransform ViewAt(double x)
{
    ViewTransform view;
    view.width = 1000;
    view.height = 800;
    view.snapToWorldWidth = false;
    view.scale = 1.0 / 1024.0;
    view.SetRotationCenter(x, 0.0);
    view.SetCenter(x, 0.0);
    return view;
}

// Used where a test checks which files were queued but not in what order.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

class ChartSetSpaceTest : public testing::Test {
protected:
    // An ASSERT in a helper ends only that helper, not the test that called it, so after a failed
    // write the test runs on and may report further failures.
    void WriteCatalog(const std::vector<CatalogRecord>& records)
    {
        Writers::CatalogFile file;
        file.records = records;
        ASSERT_TRUE(Writers::WriteCatalogFile(dir.Join("cells.cat"), file));
    }
    // Loads straight from the disk without going through a space event, so this set-up leaves
    // nothing in engine.log.
    void LoadCatalog(const std::vector<CatalogRecord>& records)
    {
        WriteCatalog(records);
        ASSERT_TRUE(set.LoadCatalogFile());
    }
    // Lists every catalogue file in the space as not present locally.
    void ListMissing(const std::vector<CatalogRecord>& records)
    {
        for (const CatalogRecord& record : records) {
            // Only kind 1 gets the data source extension. An entry of an unknown kind is listed as
            // a .znc file, so when it is not fetched the reason is its kind and not a missing line
            // in the space's list.
            space.List(record.name + (record.kind == 1 ? ".zde" : ".znc"), 0);
        }
    }
    // With these three present the space refuses them and the prefetch goes on to cells and data
    // sources in the same step. If one were listed as missing, a step would stop after asking for
    // it.
    void ListChartSetFilesPresent()
    {
        for (const char* name : {"cells.cat", "global.smc", "global.ftb"}) {
            space.List(name, 1);
        }
    }
    // Every cell gets the same contents. The tests tell cells apart by name only, and writing the
    // file is what makes a later OpenCell() succeed.
    void WriteCell(const std::string& name)
    {
        ASSERT_TRUE(
            Writers::WriteBytesToFile(dir.Join(name + ".znc"), TestSupport::WriteZncCell(TestSupport::MixedCell())));
    }
    // One layer with one field is enough for the source to open.
    void WriteSource(const std::string& name)
    {
        TestSupport::WriterDataSource source;
        TestSupport::WriterLayer layer;
        layer.name = "Marks";
        layer.kind = 100;
        layer.fields = {{"Name", 4}};
        source.layers.push_back(layer);
        ASSERT_TRUE(TestSupport::WriteDataSource(dir.Join(name + ".zde"), source));
    }
    // Null means either that the catalogue has no such entry or that the file failed to open. The
    // temporary lock is gone when the function returns, so callers only compare the pointer with
    // null and do not read through it.
    ZNCFile* OpenCell(const std::string& name)
    {
        const CatalogCell* entry = set.FindCell(name);
        return entry == nullptr ? nullptr : set.LockCells().OpenCellFile(*entry);
    }
    DataSource* OpenSource(const std::string& name)
    {
        const CatalogCell* entry = set.FindCell(name);
        return entry == nullptr ? nullptr : set.LockCells().OpenDataSource(*entry);
    }
    // A store that was not made yet, or was discarded by a reset, counts as zero. The lock is held
    // while both stores are read.
    size_t OpenEntries()
    {
        ChartSet::CellLock lock = set.LockCells();
        return (set.CellStoreIfMade() ? set.CellStoreIfMade()->EntryCount() : 0) +
               (set.DataSourceStoreIfMade() ? set.DataSourceStoreIfMade()->EntryCount() : 0);
    }
    std::vector<std::string> CatalogNames() const
    {
        std::vector<std::string> names;
        for (const auto& [name, cell] : set.Cells()) {
            names.push_back(name);
        }
        return names;
    }

    // The order of the members matters. The space is built on the task manager, so tasks comes
    // before it, and the chart set comes last, so it is destroyed first, while the fakes and the
    // folder still exist.
    TempDir dir;
    FakeEngine engine;
    FakeTasks tasks;
    FakeSpace space{tasks};
    ChartSet set{dir.Path()};
};

// No mode is set here, so the test also fixes Off as the mode a new chart set starts in. A missing
// catalogue file, a missing cell and a view over that cell are all in place, so the mode alone
// holds the requests back.
TEST_F(ChartSetSpaceTest, ModeOffRequestsNothing)
{
    const std::vector<CatalogRecord> records = {Entry("A1", kRegionA)};
    LoadCatalog(records);
    ListMissing(records);
    space.List("cells.cat", 0);
    engine.views = {{kViewA, ViewAt(kRegionA)}};
    for (int i = 0; i < 3; ++i) {
        set.PrefetchStep();
    }
    EXPECT_TRUE(space.requests.empty());
}

// space.requests records each file asked for, refused or not, while space.accepted records only
// those the space took. The difference shows how far a step walked before it stopped.
TEST_F(ChartSetSpaceTest, TheChartSetFilesComeFirstOneAtATime)
{
    space.List("cells.cat", 0);
    space.List("global.smc", 1);
    space.List("global.ftb", 0);
    for (ChartDownloadMode mode : {ChartDownloadMode::CurrentViews, ChartDownloadMode::AllFiles}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // The pass for the previous mode finished these downloads, so they are listed as missing
        // again to give both modes the same start.
        space.List("cells.cat", 0);
        space.List("global.ftb", 0);
        space.requests.clear();
        space.accepted.clear();
        set.SetDownloadMode(mode);
        set.PrefetchStep();
        EXPECT_EQ(space.accepted, (std::vector<std::pair<std::string, int32_t>>{{"cells.cat", kAllFilesKey}}));
        EXPECT_EQ(space.requests.size(), 1u);
        // While that download waits or runs, nothing more is asked for.
        set.PrefetchStep();
        EXPECT_EQ(space.requests.size(), 1u);
        space.Finish("cells.cat");
        set.PrefetchStep();
        // The first entry is from the first step. The last step starts again from the top:
        // cells.cat is now present and refused, global.smc was present from the start and is
        // refused, and global.ftb is accepted and ends the step. That makes four requests for two
        // downloads.
        EXPECT_EQ(space.requests, (std::vector<std::pair<std::string, int32_t>>{{"cells.cat", kAllFilesKey},
                                                                                {"cells.cat", kAllFilesKey},
                                                                                {"global.smc", kAllFilesKey},
                                                                                {"global.ftb", kAllFilesKey}}));
        // Ends the last download under the shared key, which would otherwise hold back the first
        // step of the next mode.
        space.Finish("global.ftb");
    }
}

// Each pass tries the two blocks one after the other, first a running task under the shared key,
// then a pending list refresh. Even the chart-set files are not asked for, so requests and not
// just accepted stays empty.
TEST_F(ChartSetSpaceTest, NothingIsAskedForWhileADownloadOfTheChartSetRunsOrTheListIsRefreshed)
{
    const std::vector<CatalogRecord> records = {Entry("A1", kRegionA)};
    LoadCatalog(records);
    ListMissing(records);
    ListChartSetFilesPresent();
    engine.views = {{kViewA, ViewAt(kRegionA)}};
    for (ChartDownloadMode mode : {ChartDownloadMode::CurrentViews, ChartDownloadMode::AllFiles}) {
        SCOPED_TRACE(static_cast<int>(mode));
        set.SetDownloadMode(mode);
        // The last value marks the task as running. The file it names is not in the catalogue, so
        // only the key ties it to the prefetch.
        tasks.tasks = {{kStorageDownloadTask, kAllFilesKey, "other.znc", true}};
        set.PrefetchStep();
        tasks.tasks.clear();
        space.refreshPending = true;
        set.PrefetchStep();
        space.refreshPending = false;
        EXPECT_TRUE(space.requests.empty());
    }
    // A task of another key does not hold the prefetch back.
    tasks.tasks = {{kStorageDownloadTask, kViewB, "other.znc", false}};
    // The loop left the all-files mode set. This step shows that the empty results above came from
    // the two blocks, since the same catalogue and view now lead to a download.
    set.PrefetchStep();
    EXPECT_EQ(space.AcceptedFiles(), (std::vector<std::string>{"A1.znc"}));
}

// One chart set is taken through the life of two views: first requests, an unchanged step, a pan,
// finished downloads and views that disappear. Each stage starts from the tasks the one before it
// left behind.
TEST_F(ChartSetSpaceTest, ModeOneAsksForEachViewsFilesWithItsOwnKey)
{
    const std::vector<CatalogRecord> records = {
        Entry("A1", kRegionA),
        Entry("A2", kRegionA, 1000.0),
        Entry("AD", kRegionA, 2000.0, 1),
        Hidden(Entry("AH", kRegionA)),
        Entry("AX", kRegionA, 3000.0, 7),
        Entry("B1", kRegionB),
        Entry("B2", kRegionB, 1000.0),
        Entry("C1", kRegionC),
    };
    LoadCatalog(records);
    ListMissing(records);
    ListChartSetFilesPresent();
    // C1 lies in neither view, so it must stay out of both lists until view A is moved there.
    engine.views = {{kViewA, ViewAt(kRegionA)}, {kViewB, ViewAt(kRegionB)}};
    set.SetDownloadMode(ChartDownloadMode::CurrentViews);
    set.PrefetchStep();
    // Hidden entries and entries of other kinds are not fetched.
    EXPECT_EQ(Sorted(tasks.Files(kViewA)), (std::vector<std::string>{"A1.znc", "A2.znc", "AD.zde"}));
    // In this mode one step queues all files of all views, unlike the all-files mode, which takes
    // one file a step.
    EXPECT_EQ(Sorted(tasks.Files(kViewB)), (std::vector<std::string>{"B1.znc", "B2.znc"}));
    EXPECT_EQ(set.PrefetchViewRects().size(), 2u);

    // Unchanged views with downloads still waiting: nothing new beyond the three chart-set files.
    const size_t asked = space.requests.size();
    set.PrefetchStep();
    // The chart-set files are asked for again in every step and refused because they are present.
    // The accepted downloads stay at five: A1, A2 and AD for view A, B1 and B2 for view B.
    EXPECT_EQ(space.requests.size(), asked + 3);
    EXPECT_EQ(space.accepted.size(), 5u);
    EXPECT_TRUE(tasks.drops.empty());

    // Panning view A drops only its waiting downloads and asks for its new area.
    tasks.tasks[0].running = true;  // A1 is being downloaded already and continues
    engine.views[0].second = ViewAt(kRegionC);
    set.PrefetchStep();
    // Only view A's key is dropped, because view B did not move and still has downloads waiting.
    EXPECT_EQ(tasks.drops, (std::vector<std::pair<int32_t, int32_t>>{{kStorageDownloadTask, kViewA}}));
    // A2 and AD were still waiting and are gone, A1 was running and survives the drop, and C1
    // comes from the new area.
    EXPECT_EQ(Sorted(tasks.Files(kViewA)), (std::vector<std::string>{"A1.znc", "C1.znc"}));
    EXPECT_EQ(Sorted(tasks.Files(kViewB)), (std::vector<std::string>{"B1.znc", "B2.znc"}));

    // When a view's downloads have finished, its files are asked for again (the space refuses those present).
    space.Finish("B1.znc");
    space.Finish("B2.znc");
    tasks.drops.clear();
    set.PrefetchStep();
    // View B did not move, but no task is left under its key, so it is handled like a changed
    // view: drop, then ask again. View A still has tasks and is left alone, which is why there is
    // just one drop.
    EXPECT_EQ(tasks.drops, (std::vector<std::pair<int32_t, int32_t>>{{kStorageDownloadTask, kViewB}}));
    EXPECT_TRUE(tasks.Files(kViewB).empty());

    // A view that leaves the list (or has no size) is forgotten.
    engine.views[1].second.width = 0;
    set.PrefetchStep();
    EXPECT_EQ(set.PrefetchViewRects().count(kViewB), 0u);
    EXPECT_EQ(set.PrefetchViewRects().count(kViewA), 1u);
    engine.views.clear();
    set.PrefetchStep();
    EXPECT_TRUE(set.PrefetchViewRects().empty());
}

// The catalogue is written in an order that matches neither walk, so the expected sequence can
// come only from the sorting by scale and by name.
TEST_F(ChartSetSpaceTest, ModeTwoAsksForOneFileAStepViewsFirstThenTheWholeCatalogue)
{
    const std::vector<CatalogRecord> records = {
        Entry("Z1", kRegionB),
        Entry("A2", kRegionA, 1000.0, 0, 20000),
        Hidden(Entry("AH", kRegionA)),
        Entry("A1", kRegionA, 0.0, 0, 90000),
        Entry("A9", kRegionA, 3000.0, 9),
    };
    LoadCatalog(records);
    ListMissing(records);
    ListChartSetFilesPresent();
    engine.views = {{kViewA, ViewAt(kRegionA)}};
    set.SetDownloadMode(ChartDownloadMode::AllFiles);
    // The view's entries in drawing order (coarsest first), then the rest of the catalogue in name order; the hidden
    // entry in view is passed over by the first walk and fetched by the second.
    for (const char* expected : {"A1.znc", "A2.znc", "AH.znc", "Z1.znc"}) {
        SCOPED_TRACE(expected);
        set.PrefetchStep();
        ASSERT_EQ(space.accepted.size(), 1u);
        EXPECT_EQ(space.accepted[0], (std::pair<std::string, int32_t>{expected, kAllFilesKey}));
        set.PrefetchStep();  // the download runs: nothing happens
        EXPECT_EQ(space.accepted.size(), 1u);
        // Finishing the file lets the next step go on. The walk then starts over, is refused for
        // files already present and stops at the next missing one.
        space.Finish(expected);
        space.accepted.clear();
    }
    // The step that asked for Z1 stopped at that accepted request, so it could not know that
    // nothing was left. The flag is set by the next step, which gets to the end without an
    // accepted request.
    EXPECT_FALSE(set.AllChartFilesRequested());
    set.PrefetchStep();
    EXPECT_TRUE(space.accepted.empty());
    EXPECT_TRUE(set.AllChartFilesRequested());

    // Once everything was asked for, the steps do nothing until the list changes or the mode is set again.
    space.requests.clear();
    set.PrefetchStep();
    // False means the list did not change, so the finished state stays and the following step asks
    // for nothing, not even the chart-set files.
    set.OnSpaceListChanged(false);
    set.PrefetchStep();
    EXPECT_TRUE(space.requests.empty());
    space.List("NEW.znc", 0);
    set.OnSpaceListChanged(true);
    EXPECT_FALSE(set.AllChartFilesRequested());
    // NEW.znc is in the space but not in the catalogue. The step asks again for the files it
    // knows, is refused each time and reaches the end at once, so the flag is set again after a
    // single step.
    set.PrefetchStep();
    EXPECT_FALSE(space.requests.empty());
    EXPECT_TRUE(set.AllChartFilesRequested());
    // Setting the mode it already has still starts the walk over.
    set.SetDownloadMode(ChartDownloadMode::AllFiles);
    EXPECT_FALSE(set.AllChartFilesRequested());
}

// The rectangles are how a step tells a moved view from an unchanged one. If they outlived a
// change of mode, a view that had not moved could be taken as already handled.
TEST_F(ChartSetSpaceTest, SettingTheModeForgetsTheViewsRectangles)
{
    const std::vector<CatalogRecord> records = {Entry("A1", kRegionA)};
    LoadCatalog(records);
    ListMissing(records);
    ListChartSetFilesPresent();
    engine.views = {{kViewA, ViewAt(kRegionA)}};
    set.SetDownloadMode(ChartDownloadMode::CurrentViews);
    set.PrefetchStep();
    EXPECT_EQ(set.PrefetchViewRects().size(), 1u);
    set.SetDownloadMode(ChartDownloadMode::Off);
    EXPECT_TRUE(set.PrefetchViewRects().empty());
    EXPECT_EQ(set.DownloadMode(), ChartDownloadMode::Off);
}

TEST_F(ChartSetSpaceTest, RegisteringConnectsEveryListener)
{
    set.RegisterSpaceListeners();
    // The engine's next start registers again: the same space gets no second set of listeners.
    set.RegisterSpaceListeners();
    EXPECT_EQ(space.signalListeners.size(), 3u);
    EXPECT_EQ(space.fileListeners.size(), 1u);
    EXPECT_EQ(space.listListeners.size(), 1u);

    // Each reaches the chart set.
    LoadCatalog({Entry("A1", kRegionA)});
    // After the counts, each signal is sent through the fake and its effect is checked on the
    // chart set, so a listener connected to the wrong handler would show. The catalogue file stays
    // on the disk, and ListRestored below reads it again.
    space.Emit(SpaceSignal::ListCleared);
    EXPECT_TRUE(set.Cells().empty());
    space.List("cells.cat", 2);
    space.Emit(SpaceSignal::ListRestored);
    EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"A1"}));
    // The state first leaves active and then returns to it, since the repaint depends on the
    // change and not on the signal.
    space.state = 1;
    space.Emit(SpaceSignal::StateChanged);
    space.state = kSpaceStateActive;
    space.Emit(SpaceSignal::StateChanged);
    EXPECT_EQ(engine.Count("repaint"), 1);
    set.SetDownloadMode(ChartDownloadMode::CurrentViews);
    // In this mode any arriving chart file asks for a refresh, even x.znc, which is not in the
    // catalogue.
    space.EmitFiles({"x.znc"}, true);
    EXPECT_EQ(engine.refreshes, 1);
    set.SetDownloadMode(ChartDownloadMode::AllFiles);
    // The space accepts none of the files asked for here, so one step reaches the end and sets the
    // flag that the list event then clears.
    set.PrefetchStep();
    EXPECT_TRUE(set.AllChartFilesRequested());
    space.EmitList(true);
    EXPECT_FALSE(set.AllChartFilesRequested());
}

TEST_F(ChartSetSpaceTest, ARepaintOnlyWhenTheSpaceBecomesActive)
{
    // Of the six calls, the first 2 and the 2 after 0 repaint. The repeated 2 brings no change,
    // and 1, 0 and 3 are not the active state.
    for (int32_t state : {1, 2, 2, 0, 2, 3}) {
        space.state = state;
        set.OnSpaceStateChanged();
    }
    EXPECT_EQ(engine.log, (std::vector<std::string>{"repaint", "repaint"}));
}

// The file is on the disk from the start, so the list alone decides whether it is loaded. The
// first three calls must leave both the catalogue and the engine untouched.
TEST_F(ChartSetSpaceTest, ARestoredListLoadsTheCatalogueWhenItIsPresent)
{
    WriteCatalog({Entry("A1", kRegionA)});
    set.OnSpaceListRestored();  // an empty list
    space.List("other.znc", 1);
    set.OnSpaceListRestored();  // no catalogue listed
    space.List("CELLS.CAT", 0);
    set.OnSpaceListRestored();  // not present locally
    EXPECT_TRUE(set.Cells().empty());
    EXPECT_TRUE(engine.log.empty());
    space.List("cells.cat", 3);
    set.OnSpaceListRestored();
    EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"A1"}));
    // The load runs as a setting change between pausing and resuming the render thread.
    EXPECT_EQ(engine.log, (std::vector<std::string>{"pause", "change", "resume"}));
}

TEST_F(ChartSetSpaceTest, AClearedListResetsTheChartSetThroughASettingChange)
{
    LoadCatalog({Entry("A1", kRegionA)});
    WriteCell("A1");
    // Opening a cell creates the store, so the null check below shows that the reset discarded it.
    ASSERT_NE(OpenCell("A1"), nullptr);
    set.OnSpaceListCleared();
    EXPECT_TRUE(set.Cells().empty());
    EXPECT_EQ(set.CellStoreIfMade(), nullptr);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"pause", "change", "resume"}));
}

TEST_F(ChartSetSpaceTest, ADownloadedCatalogueReplacesTheCatalogueAndClosesEveryCellAndSource)
{
    LoadCatalog({Entry("A1", kRegionA), Entry("AD", kRegionA, 1000.0, 1)});
    WriteCell("A1");
    WriteSource("AD");
    ASSERT_NE(OpenCell("A1"), nullptr);
    ASSERT_NE(OpenSource("AD"), nullptr);
    // Overwrites the file while a cell and a source of the old catalogue are open. Nothing changes
    // until the event below reports the download.
    WriteCatalog({Entry("NEW", kRegionB)});
    set.OnSpaceFilesChanged({"cells.cat"}, true);
    EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"NEW"}));
    EXPECT_EQ(set.CellStoreIfMade(), nullptr);
    EXPECT_EQ(set.DataSourceStoreIfMade(), nullptr);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"pause", "change", "resume"}));
}

// The file on the disk is Cells.CAT and the event names cells.cat. On a file system that tells
// case apart, opening the reported name as it stands would fail.
TEST_F(ChartSetSpaceTest, TheCatalogueIsFoundWhateverTheLetterCaseOfItsName)
{
    Writers::CatalogFile file;
    file.records = {Entry("A1", kRegionA)};
    ASSERT_TRUE(Writers::WriteCatalogFile(dir.Join("Cells.CAT"), file));
    set.OnSpaceFilesChanged({"cells.cat"}, true);
    EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"A1"}));
}

// Four passes: each table with and without a render thread. Both files are rewritten but only one
// is reported, so a handler that reloaded both would put the new values into the table that must
// stay old.
TEST_F(ChartSetSpaceTest, ADownloadedTableReloadsOnlyThatTableAndClosesEveryCell)
{
    for (bool threaded : {true, false}) {
        for (const char* table : {"global.smc", "global.ftb"}) {
            SCOPED_TRACE(std::string(table) + (threaded ? " threaded" : " unthreaded"));
            engine.threaded = threaded;
            engine.log.clear();
            Writers::ScaleTableFile scales;
            scales.records = {{75, 1000, 1}};
            ASSERT_TRUE(Writers::WriteScaleTableFile(dir.Join("global.smc"), scales));
            Writers::FeatureTableFile features;
            features.lines = {{{1, 2, 3}, {}}};
            ASSERT_TRUE(Writers::WriteFeatureTableFile(dir.Join("global.ftb"), features));
            // Clears what the previous pass left, so the tables just written, with scale 1000 and
            // line key 1, 2, 3, are the ones in use when the cell is opened.
            set.Reset();
            LoadCatalog({Entry("A1", kRegionA), Entry("AD", kRegionA, 1000.0, 1)});
            WriteCell("A1");
            WriteSource("AD");
            ASSERT_NE(OpenCell("A1"), nullptr);
            ASSERT_NE(OpenSource("AD"), nullptr);
            engine.log.clear();

            scales.records = {{75, 2000, 1}};
            ASSERT_TRUE(Writers::WriteScaleTableFile(dir.Join("global.smc"), scales));
            features.lines = {{{4, 5, 6}, {}}};
            ASSERT_TRUE(Writers::WriteFeatureTableFile(dir.Join("global.ftb"), features));
            set.OnSpaceFilesChanged({table}, true);

            const bool scaleTable = std::string(table) == "global.smc";
            ChartSet::CellLock lock = set.LockCells();
            const CellStore* store = set.CellStoreIfMade();
            // Unlike a new catalogue, a new table keeps the store and only empties it, so the
            // tables can be read from it here.
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(store->EntryCount(), 0u);
            EXPECT_EQ(store->Scales().at({75, 1}), scaleTable ? 2000 : 1000);
            const FeatureKey expectedKey = scaleTable ? FeatureKey{1, 2, 3} : FeatureKey{4, 5, 6};
            EXPECT_EQ(*store->Tables().HiddenLines.begin(), expectedKey);
            // Data sources are not touched.
            EXPECT_EQ(set.DataSourceStoreIfMade()->EntryCount(), 1u);
            // Without a render thread there is nothing to pause. For an arrival the refresh
            // follows the resume, whereas a removal asks for it while still paused.
            const std::vector<std::string> expected = threaded ? std::vector<std::string>{"pause", "resume", "refresh"}
                                                               : std::vector<std::string>{"refresh"};
            EXPECT_EQ(engine.log, expected);
        }
    }
}

TEST_F(ChartSetSpaceTest, ACellOrSourceThatFailedToOpenOpensOnceItsFileArrives)
{
    LoadCatalog({Entry("LATE", kRegionA), Entry("LATESRC", kRegionA, 1000.0, 1)});
    EXPECT_EQ(OpenCell("LATE"), nullptr);
    EXPECT_EQ(OpenSource("LATESRC"), nullptr);
    WriteCell("LATE");
    WriteSource("LATESRC");
    // The failures are remembered until the files arrive.
    EXPECT_EQ(OpenCell("LATE"), nullptr);
    EXPECT_EQ(OpenSource("LATESRC"), nullptr);
    set.OnSpaceFilesChanged({"LATE.znc", "LATESRC.zde"}, true);
    // Each arriving file is handled on its own, so two files give two full sequences. The mode is
    // Off, so the refreshes come from the failed entries that were held and not from the download
    // mode.
    EXPECT_EQ(engine.log, (std::vector<std::string>{"pause", "resume", "refresh", "pause", "resume", "refresh"}));
    EXPECT_NE(OpenCell("LATE"), nullptr);
    EXPECT_NE(OpenSource("LATESRC"), nullptr);
}

// No cell or source is opened here, so no case has anything to close and the log holds at most the
// refresh that the mode asks for.
TEST_F(ChartSetSpaceTest, ArrivalsAskForARefreshInModeOneAndForFilesInViewInModeTwo)
{
    LoadCatalog({Entry("A1", kRegionA), Entry("B1", kRegionB), Entry("AH", kRegionA, 1000.0)});
    engine.views = {{kViewA, ViewAt(kRegionA)}};
    struct Case {
        ChartDownloadMode mode;
        const char* file;
        bool refresh;
    };
    // With the current views any chart file counts, in view or not, so B1.znc refreshes. With all
    // files only a name whose catalogue entry is in view counts. AH is an ordinary entry in this
    // catalogue, not a hidden one.
    const Case cases[] = {
        {ChartDownloadMode::Off, "A1.znc", false},
        {ChartDownloadMode::CurrentViews, "A1.znc", true},
        {ChartDownloadMode::CurrentViews, "B1.znc", true},
        {ChartDownloadMode::CurrentViews, "notes.txt", false},
        {ChartDownloadMode::AllFiles, "A1.znc", true},
        {ChartDownloadMode::AllFiles, "AH.znc", true},
        {ChartDownloadMode::AllFiles, "B1.znc", false},
        {ChartDownloadMode::AllFiles, "A1.zde", true},  // only the stem is compared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + c.file);
        set.SetDownloadMode(c.mode);
        engine.log.clear();
        set.OnSpaceFilesChanged({c.file}, true);
        EXPECT_EQ(engine.log, c.refresh ? std::vector<std::string>{"refresh"} : std::vector<std::string>{});
    }
}

TEST_F(ChartSetSpaceTest, RemovedFilesCloseWhatTheStoresHold)
{
    LoadCatalog({Entry("A1", kRegionA), Entry("A2", kRegionA, 1000.0), Entry("AD", kRegionA, 2000.0, 1)});
    WriteCell("A1");
    WriteCell("A2");
    WriteSource("AD");
    ASSERT_NE(OpenCell("A1"), nullptr);
    ASSERT_NE(OpenCell("A2"), nullptr);

    // A cell that is not open changes nothing and asks for no refresh.
    set.OnSpaceFilesChanged({"B7.znc", "readme.txt"}, false);
    // B7.znc has a chart extension, so the render thread is paused before the stores are searched.
    // Nothing was held under that name, so no refresh follows.
    EXPECT_EQ(engine.log, (std::vector<std::string>{"pause", "resume"}));
    EXPECT_EQ(OpenEntries(), 2u);
    // Files of no chart kind do not even pause the render thread.
    engine.log.clear();
    set.OnSpaceFilesChanged({"readme.txt"}, false);
    EXPECT_TRUE(engine.log.empty());

    // An open cell is closed, with one refresh for the whole event, asked for while the render thread is paused.
    ASSERT_NE(OpenSource("AD"), nullptr);
    // Two of the three files are held and B7 is not, yet the log shows a single pause and a single
    // refresh for the whole list.
    set.OnSpaceFilesChanged({"A1.znc", "AD.zde", "B7.zde"}, false);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"pause", "refresh", "resume"}));
    {
        ChartSet::CellLock lock = set.LockCells();
        EXPECT_FALSE(set.CellStoreIfMade()->Holds("A1"));
        EXPECT_TRUE(set.CellStoreIfMade()->Holds("A2"));
        EXPECT_FALSE(set.DataSourceStoreIfMade()->Holds("AD"));
    }

    // A removed table is reloaded.
    engine.log.clear();
    set.OnSpaceFilesChanged({"global.ftb"}, false);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"pause", "refresh", "resume"}));
    // A2 was the last open cell and goes with the reloaded table. The source AD was already closed
    // by the event before.
    EXPECT_EQ(OpenEntries(), 0u);

    // A removed catalogue resets the chart set; a refresh only when something was open.
    ASSERT_NE(OpenCell("A2"), nullptr);
    engine.log.clear();
    // The catalogue file is still on the disk, so the empty catalogue shows that a removal resets
    // the chart set and does not read the file again.
    set.OnSpaceFilesChanged({"cells.cat"}, false);
    EXPECT_TRUE(set.Cells().empty());
    EXPECT_EQ(set.CellStoreIfMade(), nullptr);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"pause", "refresh", "resume"}));
    engine.log.clear();
    set.OnSpaceFilesChanged({"cells.cat", "global.smc", "A2.znc"}, false);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"pause", "resume"}));
}

TEST_F(ChartSetSpaceTest, ApplyFileChangeReportsWhatMayHaveChanged)
{
    LoadCatalog({Entry("A1", kRegionA)});
    // No store exists yet, so there is nothing any of these five changes could affect and each
    // reports false.
    EXPECT_FALSE(set.ApplyFileChange(ChartFileKind::Cell, "A1"));
    EXPECT_FALSE(set.ApplyFileChange(ChartFileKind::ScaleTableFile, ""));
    EXPECT_FALSE(set.ApplyFileChange(ChartFileKind::FeatureTableFile, ""));
    EXPECT_FALSE(set.ApplyFileChange(ChartFileKind::DataSource, "A1"));
    EXPECT_FALSE(set.ApplyFileChange(ChartFileKind::Other, "A1"));
    EXPECT_EQ(OpenCell("A1"), nullptr);  // a failed entry counts as held
    // A table change reports true whenever the cell store exists, even when it is empty, as the
    // feature table call further down shows. The earlier call returned false because there was no
    // store.
    EXPECT_TRUE(set.ApplyFileChange(ChartFileKind::ScaleTableFile, ""));
    EXPECT_EQ(OpenCell("A1"), nullptr);
    EXPECT_TRUE(set.ApplyFileChange(ChartFileKind::Cell, "A1"));
    // The call before dropped the failed entry, so the same change now finds nothing.
    EXPECT_FALSE(set.ApplyFileChange(ChartFileKind::Cell, "A1"));
    EXPECT_TRUE(set.ApplyFileChange(ChartFileKind::FeatureTableFile, ""));
    EXPECT_EQ(OpenCell("A1"), nullptr);
    EXPECT_TRUE(set.ApplyFileChange(ChartFileKind::Catalog, ""));
    EXPECT_TRUE(set.Cells().empty());
    EXPECT_FALSE(set.ApplyFileChange(ChartFileKind::Catalog, ""));
    // None of these calls paused the render thread or asked for a refresh, so a caller that needs
    // either has to see to it.
    EXPECT_TRUE(engine.log.empty());

    // Nothing is held any more, so the whole list passes without a refresh, and no pause appears
    // either.
    set.ApplyFileChanges({{"A1", ChartFileKind::Cell}, {"", ChartFileKind::Catalog}});
    EXPECT_TRUE(engine.log.empty());
}

TEST_F(ChartSetSpaceTest, TheContentGenerationMovesOnWithEveryLoadResetAndClosedCell)
{
    uint64_t seen = set.ContentGeneration();
    // Compares with the value of the previous call and then stores the new one, so each check
    // covers just the steps since the last check. Only a difference is tested, not its size or
    // direction.
    const auto movedOn = [&] {
        const uint64_t now = set.ContentGeneration();
        const bool moved = now != seen;
        seen = now;
        return moved;
    };
    LoadCatalog({Entry("A1", kRegionA)});
    EXPECT_TRUE(movedOn());
    EXPECT_EQ(OpenCell("A1"), nullptr);  // held as a failed entry
    // The failed entry is new in the store, but no content was loaded or closed, so the generation
    // stays.
    EXPECT_FALSE(movedOn());
    EXPECT_TRUE(set.ApplyFileChange(ChartFileKind::Cell, "A1"));
    EXPECT_TRUE(movedOn());
    EXPECT_FALSE(set.ApplyFileChange(ChartFileKind::Cell, "A1"));  // nothing held: nothing changed
    EXPECT_FALSE(movedOn());
    set.Reset();
    EXPECT_TRUE(movedOn());
}

TEST_F(ChartSetSpaceTest, WithoutServicesNothingIsAskedForAndChangesRunAtOnce)
{
    // The fakes are uninstalled: no space, no task manager, no engine.
    InstallSpaceService(nullptr);
    InstallTaskService(nullptr);
    InstallEngineServices(nullptr);
    LoadCatalog({Entry("A1", kRegionA)});
    set.SetDownloadMode(ChartDownloadMode::AllFiles);
    set.PrefetchStep();
    set.RegisterSpaceListeners();
    set.OnSpaceStateChanged();
    set.OnSpaceListRestored();
    EXPECT_TRUE(space.requests.empty());
    EXPECT_TRUE(space.fileListeners.empty());
    WriteCatalog({Entry("B1", kRegionB)});
    // With no engine to carry out a setting change, the new catalogue must be in place as soon as
    // the call returns.
    set.OnSpaceFilesChanged({"cells.cat"}, true);
    EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"B1"}));
    set.OnSpaceListCleared();
    EXPECT_TRUE(set.Cells().empty());
    EXPECT_TRUE(engine.log.empty());
}

}  // namespace
}  // namespace Velkor
