// The chart set's tables: reading "global.smc" and "global.ftb" (good files, version gating, every way a file can be
// cut or damaged) and the latitude factor that scales display scales for a cell.
#include "chart/ChartSetTables.h"

#include <sys/stat.h>

#include <cmath>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "chart/ByteReader.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/ChartSetTablesWriter.h"

namespace Velkor {
namespace {

using namespace Writers;

// Reads from memory, so a test can pass damaged bytes without writing a file. The table and the
// error are the caller's, which lets a test fill them beforehand and see that the loader
// overwrites them.
bool LoadScales(const std::vector<uint8_t>& bytes, ScaleTable& table, TableLoadError& error)
{
    MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return LoadScaleTable(reader, table, &error);
}

bool LoadFeatures(const std::vector<uint8_t>& bytes, FeatureTables& tables, TableLoadError& error)
{
    MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return LoadFeatureTables(reader, tables, &error);
}

// The number of bytes to drop must not exceed the size, because the unsigned subtraction would
// wrap round to a huge length.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

TEST(ScaleTableTest, RecordsFillTheTableAndALaterRecordReplacesAnEarlierOne)
{
    ScaleTableFile file;
    // Fills header bytes the loader must skip with 0xFF, so a loader that took them for data would
    // give a different result.
    file.unread = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The records hold code, scale and band. The two with code 42 and band 3 collapse into one
    // that keeps the later scale, 30000, while band 2 is a key of its own. The scales -1 and 0 are
    // stored as they are.
    file.records = {{42, 22000, 3}, {42, 8000, 2}, {-7, -1, 1}, {42, 30000, 3}, {5, 0, 1}};
    // The table starts with an entry and the error with a value other than None, so the checks
    // show that the loader replaces both.
    ScaleTable table{{{1, 1}, 1}};
    TableLoadError error = TableLoadError::FileMissing;
    ASSERT_TRUE(LoadScales(ScaleTableBytes(file), table, error));
    EXPECT_EQ(error, TableLoadError::None);
    const ScaleTable expected{{{-7, 1}, -1}, {{5, 1}, 0}, {{42, 2}, 8000}, {{42, 3}, 30000}};
    EXPECT_EQ(table, expected);
    // Keys order by the code as a signed number.
    EXPECT_EQ(table.begin()->first, (ScaleTableKey{-7, 1}));
}

TEST(ScaleTableTest, DamagedFilesLeaveTheTableEmpty)
{
    ScaleTableFile two;
    two.records = {{42, 22000, 3}, {43, 1000, 1}};
    const std::vector<uint8_t> good = ScaleTableBytes(two);
    std::vector<uint8_t> wrongLetters = good;
    wrongLetters[2] = 'D';
    // Declares 4,294,967,295 records and supplies one. The loader must run into the end of the
    // data and report a short record, not trust the count.
    std::vector<uint8_t> hugeCount = ScaleTableHeader(0xFFFFFFFFu);
    const std::vector<uint8_t> oneRecord = ScaleRecordBytes({1, 2, 3});
    hugeCount.insert(hugeCount.end(), oneRecord.begin(), oneRecord.end());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        TableLoadError error;
    };
    // The cuts fall one byte before a boundary: 7 bytes miss the end of the 8-byte header, 11 miss
    // the last byte of the 4-byte count, and dropping one byte shortens the second record. In that
    // last case the first record was already read and must be cleared again.
    const Case cases[] = {
        {"empty", {}, TableLoadError::BadHeader},
        {"seven bytes", std::vector<uint8_t>(good.begin(), good.begin() + 7), TableLoadError::BadHeader},
        {"other letters", wrongLetters, TableLoadError::BadHeader},
        {"count cut", std::vector<uint8_t>(good.begin(), good.begin() + 11), TableLoadError::CountUnreadable},
        {"second record cut", Cut(good, 1), TableLoadError::ShortRecord},
        {"count beyond the records", hugeCount, TableLoadError::ShortRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry put in here must be gone even when the load fails at the header, before any
        // record is read.
        ScaleTable table{{{1, 1}, 1}};
        TableLoadError error = TableLoadError::None;
        EXPECT_FALSE(LoadScales(c.bytes, table, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(table.empty());
    }
}

TEST(ScaleTableTest, FilesAreReadOnlyWhenTheyAreRegularFiles)
{
    TestSupport::TempDir dir;
    ScaleTableFile file;
    file.records = {{42, 22000, 3}};
    ASSERT_TRUE(WriteScaleTableFile(dir.Join("global.smc"), file));
    ScaleTable table;
    TableLoadError error = TableLoadError::FileMissing;
    // Leaves one entry in the table, so the first failing load below has something to clear.
    ASSERT_TRUE(LoadScaleTableFile(dir.Join("global.smc"), table, &error));
    EXPECT_EQ(table.size(), 1u);

    // A missing file, a folder and a named pipe (which would block a reader) are all missing files.
    dir.MakeDir("folder.smc");
    ASSERT_EQ(::mkfifo(dir.Join("pipe.smc").c_str(), 0600), 0);
    for (const char* name : {"none.smc", "folder.smc", "pipe.smc"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LoadScaleTableFile(dir.Join(name), table, &error));
        EXPECT_EQ(error, TableLoadError::FileMissing);
        EXPECT_TRUE(table.empty());
    }
}

// The unread bytes get 0xEE so that a loader reading them into the key would produce keys the
// tests do not expect.
FeatureKeyRecord KeyRecord(int32_t id, uint16_t part1 = 0, uint16_t part2 = 0)
{
    FeatureKeyRecord record;
    record.key = {id, part1, part2};
    record.unread.fill(0xEE);
    return record;
}

PositionRecord Positions(int32_t id, std::vector<std::pair<int32_t, int32_t>> positions)
{
    PositionRecord record;
    record.key = {id, 0, 0};
    record.positions = std::move(positions);
    return record;
}

// The repeated point key and the repeated position key 7 are deliberate, since the tests check how
// each is resolved. The two area keys share the id 9 but differ in the last part, so both must
// stay.
FeatureTableFile FullFeatureFile()
{
    FeatureTableFile file;
    file.points = {KeyRecord(1, 2, 3), KeyRecord(-1), KeyRecord(1, 2, 3)};
    file.positions = {Positions(7, {{10, 20}, {30, 40}}), Positions(8, {{-5, -6}}), Positions(7, {{50, 60}})};
    file.lines = {KeyRecord(70000, 1, 1)};
    file.areas = {KeyRecord(9), KeyRecord(9, 0, 1)};
    return file;
}

TEST(FeatureTablesTest, SectionsFillTheirMembers)
{
    FeatureTables tables;
    TableLoadError error = TableLoadError::FileMissing;
    ASSERT_TRUE(LoadFeatures(FeatureTableBytes(FullFeatureFile()), tables, error));
    EXPECT_EQ(error, TableLoadError::None);
    // Repeated keys are kept once; the key -1 orders last as the unsigned 0xFFFFFFFF.
    ASSERT_EQ(tables.HiddenPoints.size(), 2u);
    EXPECT_EQ(*tables.HiddenPoints.begin(), (FeatureKey{1, 2, 3}));
    EXPECT_EQ(*tables.HiddenPoints.rbegin(), (FeatureKey{-1, 0, 0}));
    // The second list for key 7 replaces the first.
    ASSERT_EQ(tables.HiddenPointPositions.size(), 2u);
    // The later list replaces the earlier one whole: the pairs 10, 20 and 30, 40 do not remain
    // beside 50, 60.
    EXPECT_EQ(*tables.HiddenPointPositions.at(FeatureKey{7, 0, 0}), (std::vector<IntPoint>{{50, 60}}));
    EXPECT_EQ(*tables.HiddenPointPositions.at(FeatureKey{8, 0, 0}), (std::vector<IntPoint>{{-5, -6}}));
    EXPECT_EQ(tables.HiddenLines, (std::set<FeatureKey>{{70000, 1, 1}}));
    EXPECT_EQ(tables.HiddenAreas, (std::set<FeatureKey>{{9, 0, 0}, {9, 0, 1}}));
}

TEST(FeatureTablesTest, VersionGate)
{
    // 20170819 is the first version accepted. The day before it fails with OldVersion and leaves
    // the tables empty, although the rest of the file is the same good data.
    for (int32_t version : {20170818, 20170819, 20240101}) {
        SCOPED_TRACE(version);
        FeatureTableFile file = FullFeatureFile();
        file.version = version;
        FeatureTables tables;
        TableLoadError error = TableLoadError::None;
        const bool loaded = LoadFeatures(FeatureTableBytes(file), tables, error);
        EXPECT_EQ(loaded, version >= 20170819);
        EXPECT_EQ(error, loaded ? TableLoadError::None : TableLoadError::OldVersion);
        EXPECT_EQ(tables.IsEmpty(), !loaded);
    }
}

TEST(FeatureTablesTest, NegativeCountsCountAsZero)
{
    FeatureTableFile file;
    file.areas = {KeyRecord(3)};
    // Three sections declare negative counts and have no records, so the single area record comes
    // next in the data. It is read correctly only if a negative count skips its section without
    // failing the load.
    file.declaredCounts = std::array<int32_t, 4>{-5, INT32_MIN, -1, 1};
    FeatureTables tables;
    TableLoadError error = TableLoadError::None;
    ASSERT_TRUE(LoadFeatures(FeatureTableBytes(file), tables, error));
    EXPECT_TRUE(tables.HiddenPoints.empty());
    EXPECT_EQ(tables.HiddenAreas, (std::set<FeatureKey>{{3, 0, 0}}));
}

TEST(FeatureTablesTest, DamagedFilesEmptyAllFourMembers)
{
    const std::vector<uint8_t> good = FeatureTableBytes(FullFeatureFile());
    std::vector<uint8_t> wrongLetters = good;
    wrongLetters[1] = 'X';
    FeatureTableFile zeroPairs = FullFeatureFile();
    // A record with no pairs is an error, as is a negative pair count, while a negative section
    // count is accepted as zero.
    zeroPairs.positions[1].declaredCount = 0;
    FeatureTableFile negativePairs = FullFeatureFile();
    negativePairs.positions[0].declaredCount = -3;
    FeatureTableFile pairsBeyondTheFile = FullFeatureFile();
    pairsBeyondTheFile.positions = {Positions(1, {{1, 1}})};
    // The count times the size of a pair no longer fits in 32 bits, so a size check done in 32-bit
    // arithmetic could wrap and let it through. The expected result is a short record.
    pairsBeyondTheFile.positions[0].declaredCount = 0x7FFFFFFF;
    FeatureTableFile moreAreasThanWritten = FullFeatureFile();
    // The file holds 3 points, 3 position records, 1 line and 2 areas. Declaring 3 areas makes the
    // loader look for one more after the data has ended.
    moreAreasThanWritten.declaredCounts = std::array<int32_t, 4>{3, 3, 1, 3};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        TableLoadError error;
    };
    // The header takes 8 bytes and the four counts 16, so 23 bytes cut the last count. A point
    // record takes 20 bytes, so 24 + 20 + 19 keeps the first one whole and cuts the second by one
    // byte.
    const Case cases[] = {
        {"seven header bytes", std::vector<uint8_t>(good.begin(), good.begin() + 7), TableLoadError::BadHeader},
        {"other letters", wrongLetters, TableLoadError::BadHeader},
        {"counts cut", std::vector<uint8_t>(good.begin(), good.begin() + 23), TableLoadError::CountUnreadable},
        {"pair count 0", FeatureTableBytes(zeroPairs), TableLoadError::BadPairCount},
        {"pair count -3", FeatureTableBytes(negativePairs), TableLoadError::BadPairCount},
        {"pairs beyond the file", FeatureTableBytes(pairsBeyondTheFile), TableLoadError::ShortRecord},
        {"last area record cut", Cut(good, 1), TableLoadError::ShortRecord},
        {"an area record missing", FeatureTableBytes(moreAreasThanWritten), TableLoadError::ShortRecord},
        {"a point record cut", std::vector<uint8_t>(good.begin(), good.begin() + 24 + 20 + 19),
         TableLoadError::ShortRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeatureTables tables;
        // A line key put in beforehand shows that the failures at the header clear old contents
        // too, and not just what the same load had read.
        tables.HiddenLines.insert({1, 1, 1});
        TableLoadError error = TableLoadError::None;
        EXPECT_FALSE(LoadFeatures(c.bytes, tables, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(tables.IsEmpty());
    }
}

TEST(FeatureTablesTest, LoadReadsARegularFileOnly)
{
    TestSupport::TempDir dir;
    ASSERT_TRUE(WriteFeatureTableFile(dir.Join("global.ftb"), FullFeatureFile()));
    FeatureTables tables;
    TableLoadError error = TableLoadError::FileMissing;
    ASSERT_TRUE(tables.Load(dir.Join("global.ftb"), &error));
    EXPECT_EQ(tables.HiddenAreas.size(), 2u);
    ASSERT_EQ(::mkfifo(dir.Join("pipe.ftb").c_str(), 0600), 0);
    // The tables still hold the good file from above, so this failing load must also empty them.
    EXPECT_FALSE(tables.Load(dir.Join("pipe.ftb"), &error));
    EXPECT_EQ(error, TableLoadError::FileMissing);
    EXPECT_TRUE(tables.IsEmpty());
}

// With zero eccentricity the factor is simply the cosine of the latitude, which gives exact values
// to compare with, such as 0.5 at 60 degrees.
MercatorProjection Sphere()
{
    MercatorProjection projection;
    projection.e = 0.0;
    projection.e2 = 0.0;
    return projection;
}

// The factor for an extent centred on the latitude (degrees).
double FactorAt(const MercatorProjection& projection, double latitude)
{
    double x = 0.0;
    double y = 0.0;
    projection.Forward(10.0, latitude, x, y);
    return ScaleLatitudeFactor(projection, x - 500.0, y - 300.0, x + 500.0, y + 300.0);
}

TEST(ScaleLatitudeFactorTest, ParallelRadiusOverSemiMajorAxis)
{
    const MercatorProjection wgs84;
    const double s60 = std::sin(60.0 * kDegreesToRadians);
    // The inverse projection is exact to well under a millimetre, a latitude error below 1e-10 rad; the factor's
    // slope is below 1, so 1e-9 is a safe bound.
    EXPECT_NEAR(FactorAt(Sphere(), 60.0), 0.5, 1e-9);
    // The radius of the parallel over the semi-major axis is cos(lat) / sqrt(1 - e2 * sin(lat)^2).
    // At 60 degrees that is 0.5 / sqrt(1 - 0.00669 * 0.75), about 0.50126, slightly more than on
    // the sphere.
    EXPECT_NEAR(FactorAt(wgs84, 60.0), 0.5 / std::sqrt(1.0 - kWgs84EccentricitySquared * s60 * s60), 1e-9);
    // Both hemispheres must give the same factor. The two sides share the same rounding, so the
    // bound can be tighter than above.
    EXPECT_NEAR(FactorAt(wgs84, -60.0), FactorAt(wgs84, 60.0), 1e-12);
    // On the equator, and with a middle within 1e-6 m of it, the factor is exactly 1.
    EXPECT_EQ(ScaleLatitudeFactor(wgs84, -100.0, -1.0, 100.0, 1.0), 1.0);
    EXPECT_EQ(ScaleLatitudeFactor(wgs84, 0.0, -1.0, 0.0, 1.0 + 1e-6), 1.0);
    // Beyond the latitude limit the latitude is clamped to it.
    const double limit = kLatitudeLimit * kDegreesToRadians;
    // The middle of the extent is y = 3.1e7 m, beyond the projected latitude limit, so the result
    // is the cosine of the limit and not of the latitude that y would give.
    EXPECT_NEAR(ScaleLatitudeFactor(Sphere(), 0.0, 3.0e7, 0.0, 3.2e7), std::cos(limit), 1e-12);
    // Extents that are not numbers give 1, never a NaN scale.
    EXPECT_EQ(ScaleLatitudeFactor(wgs84, 0.0, NAN, 0.0, 1.0), 1.0);
}

}  // namespace
}  // namespace Velkor
