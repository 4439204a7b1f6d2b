// The stores of open cells and data sources: the limits of their use lists, the memory of failed opens, the tables
// the cell store applies to each cell it opens, and the look-up of files whose names differ in letter case.
#include "chart/CellStore.h"

#include <unistd.h>

#include <cmath>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "chart/ChartDirectory.h"
#include "chart/DataSource.h"
#include "chart/PortrayalSettings.h"
#include "chart/ZNCFile.h"
#include "tests/chart/ZncSamples.h"
#include "tests/support/DataSourceWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/CellCatalogWriter.h"
#include "tests/support/writers/ChartSetTablesWriter.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

// The number always has three digits for the indexes used here, so the names sort in index order:
// index 0 gives C100 and index 20 gives C120.
std::string CellName(int index)
{
    return "C" + std::to_string(100 + index);
}

// Writes a cell file of the mixed sample cell under the name.
void WriteCell(const TempDir& dir, const std::string& fileName, const TestSupport::ZncCell& cell)
{
    // A fatal assertion in a helper returns from the helper only. The calling test goes on after a
    // failed write and then fails again at the open that needs the file.
    ASSERT_TRUE(Writers::WriteBytesToFile(dir.Join(fileName), TestSupport::WriteZncCell(cell)));
}

// The files share one content and differ only in name, so a test can tell its cells apart by the
// names the store reports and by their pointers.
void WriteCells(const TempDir& dir, int count)
{
    const TestSupport::ZncCell cell = TestSupport::MixedCell();
    for (int i = 0; i < count; ++i) {
        WriteCell(dir, CellName(i) + ".znc", cell);
    }
}

// Both ends belong to the range: Names(0, 19) holds twenty names, C100 to C119. A first index
// above the last gives an empty list.
std::vector<std::string> Names(int first, int last)
{
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) {
        names.push_back(CellName(i));
    }
    return names;
}

TEST(CellStoreTest, TheTwentyFirstCellClosesTheLeastRecentlyUsedOne)
{
    TempDir dir;
    WriteCells(dir, 21);
    const MercatorProjection projection;
    CellStore store(projection);
    store.SetDirectory(dir.Path());
    // Opening in index order fills the store to its limit and leaves C100 as the least recently
    // used cell. The index is streamed so that a failure tells which open went wrong.
    for (int i = 0; i < 20; ++i) {
        ASSERT_NE(store.OpenCell(CellName(i)), nullptr) << i;
    }
    // The used names run from the least to the most recently used, so the next cell to go stands
    // at the front.
    EXPECT_EQ(store.UsedNames(), Names(0, 19));
    ASSERT_NE(store.OpenCell(CellName(20)), nullptr);
    EXPECT_EQ(store.UsedNames(), Names(1, 20));
    EXPECT_FALSE(store.Holds(CellName(0)));
    // The count stays at the limit because the evicted cell loses its whole entry. Nothing is
    // remembered for it, unlike for a failed open.
    EXPECT_EQ(store.EntryCount(), 20u);

    // The first cell opens again from its file and the least recently used of the others goes.
    ASSERT_NE(store.OpenCell(CellName(0)), nullptr);
    // C102 to C120 make nineteen names, and the reopened C100 at the end makes twenty again.
    std::vector<std::string> expected = Names(2, 20);
    expected.push_back(CellName(0));
    EXPECT_EQ(store.UsedNames(), expected);
    EXPECT_FALSE(store.Holds(CellName(1)));
}

TEST(CellStoreTest, ReopeningAnOpenCellMakesItTheMostRecentWithoutItsFile)
{
    TempDir dir;
    WriteCells(dir, 3);
    const MercatorProjection projection;
    CellStore store(projection);
    store.SetDirectory(dir.Path());
    // The pointer is kept to prove later that the second open hands out the same object and not an
    // equal cell read anew.
    ZNCFile* first = store.OpenCell(CellName(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(store.OpenCell(CellName(1)), nullptr);
    ASSERT_NE(store.OpenCell(CellName(2)), nullptr);
    // With the file gone, only a cell still held by the store can satisfy the next open of this
    // name.
    ASSERT_EQ(::unlink(dir.Join(CellName(0) + ".znc").c_str()), 0);
    EXPECT_EQ(store.OpenCell(CellName(0)), first);
    // C100 moves from the front to the back, while C101 and C102 keep their order.
    EXPECT_EQ(store.UsedNames(), (std::vector<std::string>{CellName(1), CellName(2), CellName(0)}));
}

TEST(CellStoreTest, AFailedOpenIsRememberedUntilItsEntryIsClosedOrTheStoreReloads)
{
    TempDir dir;
    const MercatorProjection projection;
    CellStore store(projection);
    store.SetDirectory(dir.Path());
    EXPECT_EQ(store.OpenCell("LATE"), nullptr);
    // A failed open leaves an entry that Holds reports, but the name does not join the use list,
    // so the two queries differ for it.
    EXPECT_TRUE(store.Holds("LATE"));
    EXPECT_TRUE(store.UsedNames().empty());

    WriteCell(dir, "LATE.znc", TestSupport::MixedCell());
    // The file exists by now, yet the answer is still null: the remembered failure is returned
    // until the entry is closed.
    EXPECT_EQ(store.OpenCell("LATE"), nullptr);
    store.CloseCell("LATE");
    EXPECT_FALSE(store.Holds("LATE"));
    EXPECT_NE(store.OpenCell("LATE"), nullptr);

    // A reload forgets failed entries too; unknown names are ignored by CloseCell.
    EXPECT_EQ(store.OpenCell("NEVER"), nullptr);
    store.CloseCell("UNKNOWN");
    // Both flags are false, so no table is asked for, but the entries go all the same. At this
    // point they are the open LATE and the failed NEVER.
    store.Reload(false, false);
    EXPECT_EQ(store.EntryCount(), 0u);
    EXPECT_TRUE(store.UsedNames().empty());
    // A file that is not a cell fails the same way.
    ASSERT_TRUE(Writers::WriteBytesToFile(dir.Join("JUNK.znc"), {'Z', 'N', 'X'}));
    // The look-up finds this file, so the failure comes from its content. It leaves the same kind
    // of entry as a missing file.
    EXPECT_EQ(store.OpenCell("JUNK"), nullptr);
    EXPECT_TRUE(store.Holds("JUNK"));
}

TEST(CellStoreTest, FilesAreFoundWhateverTheLetterCaseOfTheirNames)
{
    TempDir dir;
    // This test needs a file system that tells letter case apart; elsewhere the exact name would
    // find the file without the store's own look-up.
    WriteCell(dir, "Harbour.ZNC", TestSupport::MixedCell());
    const MercatorProjection projection;
    CellStore store(projection);
    store.SetDirectory(dir.Path());
    EXPECT_NE(store.OpenCell("HARBOUR"), nullptr);
    // The use list holds the name as the caller gave it, not the spelling of the file on disk.
    EXPECT_EQ(store.UsedNames(), (std::vector<std::string>{"HARBOUR"}));

    // The tables too.
    Writers::ScaleTableFile scales;
    scales.records = {{75, 1000, 1}};
    ASSERT_TRUE(Writers::WriteScaleTableFile(dir.Join("GLOBAL.SMC"), scales));
    Writers::FeatureTableFile features;
    features.lines = {{{1, 2, 3}, {}}};
    ASSERT_TRUE(Writers::WriteFeatureTableFile(dir.Join("Global.Ftb"), features));
    // SetDirectory ran before these files were written, so both tables have to be asked for again.
    store.Reload(true, true);
    EXPECT_EQ(store.Scales().size(), 1u);
    EXPECT_EQ(store.Tables().HiddenLines.size(), 1u);
}

TEST(ChartDirectoryTest, FindChartFile)
{
    TempDir dir;
    dir.WriteFile("abc.znc", "x");
    // This name differs from the one above only in case, so both files can exist side by side only
    // where file names are case-sensitive.
    dir.WriteFile("AbC.ZNC", "x");
    dir.WriteFile("Only.Zde", "x");
    dir.MakeDir("folder.znc");
    // The folder sorts before the file folder2.ZNC, because upper case comes first in byte order.
    // The search for Folder2.znc therefore has to skip a matching folder and go on to the file.
    dir.MakeDir("FOLDER2.znc");
    dir.WriteFile("folder2.ZNC", "x");
    struct Case {
        const char* name;
        const char* found;  // empty: none
    };
    const Case cases[] = {
        {"abc.znc", "abc.znc"},                              // the exact name first
        {"ABC.ZNC", "AbC.ZNC"},                              // else the first match in byte order
        {"only.zde", "Only.Zde"},       {"folder.znc", ""},  // folders are not files
        {"Folder2.znc", "folder2.ZNC"}, {"missing.znc", ""}, {"", ""}, {"../abc.znc", ""}, {"sub\\abc.znc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without a match expects an empty string, so it must not be joined to the
        // directory.
        const std::string expected = *c.found ? dir.Join(c.found) : std::string();
        EXPECT_EQ(FindChartFile(dir.Path(), c.name), expected);
    }
    // A directory that does not exist gives the same empty result as a missing file.
    EXPECT_EQ(FindChartFile(dir.Join("none/"), "abc.znc"), "");
}

// A mixed cell centred on the latitude (degrees) of the projection, with the group scales given.
TestSupport::ZncCell CellAt(const MercatorProjection& projection, double latitude)
{
    TestSupport::ZncCell cell = TestSupport::MixedCell();
    double x = 0.0;
    double y = 0.0;
    projection.Forward(20.0, latitude, x, y);
    // The extent reaches equally far to both sides of the projected point, so its middle lies on
    // the wanted latitude. The scale factors expected by the tests depend on that latitude.
    cell.extent = {x - 1000.0, y - 800.0, x + 1000.0, y + 800.0};
    // Each group gets a scale of its own, so a value left alone by the table shows which group it
    // belongs to.
    cell.groups[TestSupport::kMixedPoints].scale = 50000;
    cell.groups[TestSupport::kMixedSoundings].scale = 40000;
    cell.groups[TestSupport::kMixedLines].scale = 30000;
    cell.groups[TestSupport::kMixedAreas].scale = 20000;
    cell.groups[TestSupport::kMixedCoverage].scale = 10000;
    return cell;
}

// The scales come in group order, which for the mixed cell is points, soundings, lines, areas,
// coverage. The expected lists below follow that order.
std::vector<int32_t> GroupScales(const ZNCFile& cell)
{
    std::vector<int32_t> scales;
    for (int32_t i = 0; i < cell.GroupCount(); ++i) {
        scales.push_back(cell.Group(i).scale);
    }
    return scales;
}

// Restores the portrayal settings' scale overrides when it ends.
struct ScaleOverridesGuard {
    // The settings outlive a single test, so the overrides are copied here and put back by the
    // destructor, which also runs when a fatal assertion leaves the test early.
    ScaleOverridesGuard() : saved(CurrentPortrayalSettings().ScaleOverrides) {}
    ~ScaleOverridesGuard() { CurrentPortrayalSettings().ScaleOverrides = saved; }
    std::map<ScaleTableKey, int32_t> saved;
};

TEST(CellStoreTest, TheScaleTableScalesPositiveEntriesByTheLatitudeFactor)
{
    // Groups of the mixed cell: points 75/1, soundings 129/1, lines 30/2, areas 42/3, coverage 302/3.
    Writers::ScaleTableFile scales;
    // The first and third numbers of a record form the key and the middle one is the scale. {42,
    // 999, 2} shares only its first number with the areas, so they take 10 from {42, 10, 3}.
    // Coverage has no record and keeps its own 10000.
    scales.records = {{75, 22002, 1}, {129, 0, 1}, {30, -1, 2}, {42, 10, 3}, {42, 999, 2}};
    MercatorProjection sphere;
    // With the eccentricity and its square both zero, the factor is the plain cosine of the
    // latitude. At 60 degrees that is 0.5, so 22002 becomes 11001 and 10 becomes 5, while 0 and -1
    // pass unchanged.
    sphere.e = 0.0;
    sphere.e2 = 0.0;
    const MercatorProjection wgs84;
    const double s = std::sin(60.0 * kDegreesToRadians);
    // The ellipsoid divides the cosine, 0.5, by the square root of 1 - e2 * sin2. At 60 degrees
    // the factor is about 0.50126, so 22002 gives 11029 instead of the sphere's 11001. The large
    // entry makes the difference visible; 10 rounds to 5 either way.
    const double wgs84Factor = 0.5 / std::sqrt(1.0 - kWgs84EccentricitySquared * s * s);
    struct Case {
        const char* what;
        MercatorProjection projection;
        double latitude;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        // Halved on the sphere.
        {"sphere, 60 degrees", sphere, 60.0, {11001, 0, -1, 5, 10000}},
        {"sphere, -60 degrees", sphere, -60.0, {11001, 0, -1, 5, 10000}},
        {"WGS-84, 60 degrees",
         wgs84,
         60.0,
         {static_cast<int32_t>(std::round(22002 * wgs84Factor)), 0, -1,
          static_cast<int32_t>(std::round(10 * wgs84Factor)), 10000}},
        {"WGS-84, equator", wgs84, 0.0, {22002, 0, -1, 10, 10000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(Writers::WriteScaleTableFile(dir.Join("global.smc"), scales));
        WriteCell(dir, "A.znc", CellAt(c.projection, c.latitude));
        // The store gets the projection that placed the cell, since the latitude has to be
        // recovered from the projected extent.
        CellStore store(c.projection);
        store.SetDirectory(dir.Path());
        EXPECT_EQ(store.ScaleTableError(), TableLoadError::None);
        ZNCFile* cell = store.OpenCell("A");
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(GroupScales(*cell), c.expected);
    }
}

TEST(CellStoreTest, ScaleOverridesReplaceTheFileAndSurviveADamagedFile)
{
    // The guard must be made before the overrides are changed, or it would save the test's values
    // instead of the earlier ones.
    ScaleOverridesGuard guard;
    // The key {75, 1} is also in the file and {30, 2} is not, so one override replaces a record
    // and the other adds one.
    CurrentPortrayalSettings().ScaleOverrides = {{{75, 1}, 123}, {{30, 2}, 5000}};
    const MercatorProjection projection;
    TempDir dir;
    // At the equator the latitude factor is 1, so the table's scales reach the groups unchanged.
    WriteCell(dir, "A.znc", CellAt(projection, 0.0));
    Writers::ScaleTableFile scales;
    scales.records = {{75, 22000, 1}, {42, 7, 3}};
    ASSERT_TRUE(Writers::WriteScaleTableFile(dir.Join("global.smc"), scales));
    CellStore store(projection);
    store.SetDirectory(dir.Path());
    EXPECT_EQ(store.Scales(), (ScaleTable{{{30, 2}, 5000}, {{42, 3}, 7}, {{75, 1}, 123}}));
    ASSERT_NE(store.OpenCell("A"), nullptr);
    // Soundings and coverage have neither a record nor an override and keep 40000 and 10000.
    EXPECT_EQ(GroupScales(*store.OpenCell("A")), (std::vector<int32_t>{123, 40000, 5000, 7, 10000}));

    // Two records, the second cut short: only the overrides are left.
    std::vector<uint8_t> bytes = Writers::ScaleTableBytes(scales);
    bytes.pop_back();
    ASSERT_TRUE(Writers::WriteBytesToFile(dir.Join("global.smc"), bytes));
    store.Reload(true, false);
    EXPECT_EQ(store.ScaleTableError(), TableLoadError::ShortRecord);
    // The key {42, 3} came from the file alone. Its absence shows that a failed load also drops
    // what an earlier load had read.
    EXPECT_EQ(store.Scales(), (ScaleTable{{{30, 2}, 5000}, {{75, 1}, 123}}));
    // Without a file the overrides stay as well.
    ASSERT_EQ(::unlink(dir.Join("global.smc").c_str()), 0);
    store.Reload(true, false);
    EXPECT_EQ(store.ScaleTableError(), TableLoadError::FileMissing);
    EXPECT_EQ(store.Scales().size(), 2u);
}

TEST(CellStoreTest, ReloadsCloseEveryCellAndLoadOnlyTheTablesAskedFor)
{
    const MercatorProjection projection;
    TempDir dir;
    WriteCells(dir, 2);
    Writers::FeatureTableFile features;
    features.points = {{{7, 1, 2}, {}}};
    features.areas = {{{12, 5, 5}, {}}, {{11, 0, 1}, {}}};
    ASSERT_TRUE(Writers::WriteFeatureTableFile(dir.Join("global.ftb"), features));
    Writers::ScaleTableFile scales;
    scales.records = {{75, 1000, 1}};
    ASSERT_TRUE(Writers::WriteScaleTableFile(dir.Join("global.smc"), scales));

    CellStore store(projection);
    store.SetDirectory(dir.Path());
    ZNCFile* cell = store.OpenCell(CellName(0));
    ASSERT_NE(cell, nullptr);
    // The reference block was matched against the feature tables.
    ASSERT_NE(cell->Suppressed(), nullptr);
    // The counts equal the records in the file: one point and two areas.
    EXPECT_EQ(cell->Suppressed()->points.size(), 1u);
    EXPECT_EQ(cell->Suppressed()->areas.size(), 2u);

    // New files on disk; a reload of the scale table alone keeps the old feature tables.
    features.areas.clear();
    ASSERT_TRUE(Writers::WriteFeatureTableFile(dir.Join("global.ftb"), features));
    scales.records = {{75, 2000, 1}};
    ASSERT_TRUE(Writers::WriteScaleTableFile(dir.Join("global.smc"), scales));
    // The reload closes the cell opened above, so its pointer must not be used again until it is
    // assigned from a new open.
    store.Reload(true, false);
    EXPECT_EQ(store.EntryCount(), 0u);
    EXPECT_EQ(store.Scales(), (ScaleTable{{{75, 1}, 2000}}));
    // The file on disk has no areas any more; the two found here are those of the first load.
    EXPECT_EQ(store.Tables().HiddenAreas.size(), 2u);
    store.Reload(false, true);
    EXPECT_TRUE(store.Tables().HiddenAreas.empty());
    cell = store.OpenCell(CellName(1));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->Suppressed(), nullptr);
    // The cell is matched when it is opened, so it sees the tables of the last reload. The point
    // record is still in the file, and only the areas are gone.
    EXPECT_TRUE(cell->Suppressed()->areas.empty());

    // An old feature table is not used.
    features.version = 20170818;
    ASSERT_TRUE(Writers::WriteFeatureTableFile(dir.Join("global.ftb"), features));
    store.Reload(false, true);
    EXPECT_EQ(store.FeatureTableError(), TableLoadError::OldVersion);
    // The rejected file still holds a point record, so empty tables mean that neither its content
    // nor that of the previous load is kept.
    EXPECT_TRUE(store.Tables().IsEmpty());
}

void WriteSource(const TempDir& dir, const std::string& fileName)
{
    TestSupport::WriterDataSource source;
    TestSupport::WriterLayer layer;
    layer.name = "Marks";
    layer.kind = 100;
    layer.fields = {{"Name", 4}};
    source.layers.push_back(layer);
    ASSERT_TRUE(TestSupport::WriteDataSource(dir.Join(fileName), source));
}

TEST(DataSourceStoreTest, TheEleventhSourceClosesTheLeastRecentlyUsedOne)
{
    TempDir dir;
    for (int i = 0; i < 11; ++i) {
        WriteSource(dir, CellName(i) + ".zde");
    }
    DataSourceStore store;
    store.SetDirectory(dir.Path());
    for (int i = 0; i < 10; ++i) {
        DataSource* source = store.Open(CellName(i));
        ASSERT_NE(source, nullptr) << i;
        // The layer was written as "Marks", so this look-up also checks that letter case does not
        // matter for layer names.
        EXPECT_NE(source->FindLayer("marks"), nullptr);
    }
    // Opening C104 again moves it behind C109. The next new source then pushes out C100, which is
    // still the oldest.
    DataSource* fifth = store.Open(CellName(4));
    ASSERT_NE(store.Open(CellName(10)), nullptr);
    std::vector<std::string> expected = Names(1, 3);
    for (const std::string& name : Names(5, 10)) {
        // C110 is left out here because it was opened after C104 and has to follow it. The result
        // is C101 to C103, C105 to C109, C104, C110: ten names.
        if (name != CellName(10)) {
            expected.push_back(name);
        }
    }
    expected.push_back(CellName(4));
    expected.push_back(CellName(10));
    EXPECT_EQ(store.UsedNames(), expected);
    EXPECT_FALSE(store.Holds(CellName(0)));
    EXPECT_EQ(store.Open(CellName(4)), fifth);
}

TEST(DataSourceStoreTest, FailedOpensAreRememberedAndDirectoryChangesCloseEverything)
{
    TempDir dir;
    DataSourceStore store;
    store.SetDirectory(dir.Path());
    EXPECT_EQ(store.Directory(), dir.Path());
    EXPECT_EQ(store.Open("LATE"), nullptr);
    WriteSource(dir, "late.ZDE");
    EXPECT_EQ(store.Open("LATE"), nullptr);
    // As with cells, only closing the entry lets the store look at the disk again; the new file
    // alone changes nothing.
    store.CloseSource("LATE");
    ASSERT_NE(store.Open("LATE"), nullptr);
    EXPECT_EQ(store.UsedNames(), (std::vector<std::string>{"LATE"}));

    TempDir other;
    // The last character of the path, its closing separator, is cut off. The store has to put it
    // back, as the next check compares with the full path.
    store.SetDirectory(other.Path().substr(0, other.Path().size() - 1));
    EXPECT_EQ(store.Directory(), other.Path());
    EXPECT_EQ(store.EntryCount(), 0u);
    EXPECT_EQ(store.Open("LATE"), nullptr);
    // The open just above failed in the empty directory and left an entry, so this checks that
    // CloseAll forgets failures too.
    store.CloseAll();
    EXPECT_EQ(store.EntryCount(), 0u);
}

}  // namespace
}  // namespace Velkor
