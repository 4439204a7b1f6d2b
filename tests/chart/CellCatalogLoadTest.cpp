// Loading "cells.cat": the fields of a record, the projection it names, and every check that fails a load (which
// always leaves the chart set reset).
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "chart/ByteReader.h"
#include "chart/ChartSet.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor {
namespace {

using Writers::CatalogRecord;

CatalogRecord Record(const std::string& name, double x1 = 0.0, double y1 = 0.0, double x2 = 10.0, double y2 = 10.0)
{
    CatalogRecord record;
    record.name = name;
    record.x1 = x1;
    record.y1 = y1;
    record.x2 = x2;
    record.y2 = y2;
    record.compilationScale = 50000;
    return record;
}

std::vector<uint8_t> FileBytes(const std::vector<CatalogRecord>& records, uint8_t projectionKind = 0)
{
    Writers::CatalogFile file;
    file.projectionKind = projectionKind;
    file.records = records;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(Writers::WriteCatalogBytes(file, bytes));
    return bytes;
}

bool LoadBytes(ChartSet& set, const std::vector<uint8_t>& bytes)
{
    MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return set.LoadCatalog(reader);
}

// The state every failed load leaves: WGS-84 and nothing in the catalogue.
void ExpectReset(const ChartSet& set)
{
    EXPECT_TRUE(set.Cells().empty());
    EXPECT_EQ(set.ProjectionKind(), CatalogProjection::Wgs84);
    EXPECT_EQ(set.Projection().e2, kWgs84EccentricitySquared);
    EXPECT_EQ(set.GetEllipsoid().e2, kWgs84EccentricitySquared);
    if (set.CatalogRoot() != nullptr) {
        EXPECT_TRUE(set.CatalogRoot()->Items().empty());
        EXPECT_EQ(set.CatalogRoot()->Child(0), nullptr);
    }
}

TEST(CellCatalogLoad, EmptyCatalogueLoads)
{
    TestSupport::TempDir dir;
    ASSERT_TRUE(Writers::WriteCatalogFile(dir.Join("cells.cat"), Writers::CatalogFile{}));
    ChartSet set(dir.Path());
    ASSERT_TRUE(set.LoadCatalogFile());
    EXPECT_EQ(set.LastCatalogError(), CatalogLoadError::None);
    EXPECT_TRUE(set.Cells().empty());
    ASSERT_NE(set.CatalogRoot(), nullptr);
    EXPECT_EQ(set.CatalogRoot()->Box(), DoubleRect{});
    EXPECT_TRUE(set.CatalogRoot()->Items().empty());

    ViewTransform view;
    view.width = 800;
    view.height = 600;
    std::vector<const CatalogCell*> out{nullptr};
    set.SelectCellsForView(view, 0.25f, out);
    EXPECT_TRUE(out.empty());
    set.SelectCells(view, 0.25f, {-1e9, -1e9, 1e9, 1e9}, out);
    EXPECT_TRUE(out.empty());
}

TEST(CellCatalogLoad, ReadsEveryFieldOfARecord)
{
    CatalogRecord record = Record("GB5X01SW", -1.5, -2.25, 3.5, 4.75);
    record.kind = 7;  // unknown kinds are kept
    record.usageBand = 5;
    record.hidden = 2;
    record.transparent = 1;
    record.compilationScale = 4000000000u;  // above the signed range
    record.minimumScale = 12000;
    record.maximumScale = -3;
    record.order = -5;
    ChartSet set("/nowhere");
    ASSERT_TRUE(LoadBytes(set, FileBytes({record, Record("second")})));
    ASSERT_EQ(set.Cells().size(), 2u);
    const CatalogCell* cell = set.FindCell("GB5X01SW");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(static_cast<uint8_t>(cell->Kind), 7);
    EXPECT_EQ(cell->UsageBand, 5);
    EXPECT_EQ(cell->Hidden, 2);
    EXPECT_EQ(cell->Transparent, 1);
    EXPECT_EQ(cell->Extent, (DoubleRect{-1.5, -2.25, 3.5, 4.75}));
    EXPECT_EQ(cell->Name, "GB5X01SW");
    EXPECT_EQ(cell->CompilationScale, 4000000000u);
    EXPECT_EQ(cell->MinimumScale, 12000);
    EXPECT_EQ(cell->MaximumScale, -3);
    EXPECT_EQ(cell->Order, -5);
    EXPECT_EQ(set.FindCell("gb5x01sw"), nullptr);
}

TEST(CellCatalogLoad, NamesAreCaseSensitiveBytesAndMayBeEmpty)
{
    ChartSet set("/nowhere");
    ASSERT_TRUE(LoadBytes(set, FileBytes({Record("abc"), Record("ABC"), Record(""), Record("\xC3\xA9")})));
    std::vector<std::string> names;
    for (const auto& [name, cell] : set.Cells()) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "ABC", "abc", "\xC3\xA9"}));
}

TEST(CellCatalogLoad, LongestRecordAndTrailingBytesLoad)
{
    // A 202-byte name makes a record of the largest length, 256; a record longer than its fields keeps them.
    std::vector<uint8_t> bytes = Writers::CatalogHeader(0, 2);
    const std::string longName(202, 'x');
    std::vector<uint8_t> body = Writers::CatalogRecordBody(Record(longName));
    Writers::AppendLengthPrefixed(bytes, 256, body);
    CatalogRecord padded = Record("padded", 1, 2, 3, 4);
    padded.order = 9;
    body = Writers::CatalogRecordBody(padded);
    body.insert(body.end(), {0xAA, 0xBB, 0xCC});
    Writers::AppendLengthPrefixed(bytes, static_cast<uint32_t>(body.size()), body);
    ChartSet set("/nowhere");
    ASSERT_TRUE(LoadBytes(set, bytes));
    ASSERT_NE(set.FindCell(longName), nullptr);
    const CatalogCell* cell = set.FindCell("padded");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Extent, (DoubleRect{1, 2, 3, 4}));
    EXPECT_EQ(cell->Order, 9);
}

TEST(CellCatalogLoad, ProjectionFollowsTheKindByte)
{
    struct Case {
        uint8_t kind;
        CatalogProjection expected;
        double e2;
        double ellipsoidE2;
    };
    const Case cases[] = {
        {0, CatalogProjection::Wgs84, kWgs84EccentricitySquared, 0.0066943799901413165},
        {1, CatalogProjection::Sphere, 0.0, 0.0},
        {200, static_cast<CatalogProjection>(200), 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        ChartSet set("/nowhere");
        ASSERT_TRUE(LoadBytes(set, FileBytes({Record("a")}, c.kind)));
        EXPECT_EQ(set.ProjectionKind(), c.expected);
        EXPECT_EQ(set.Projection().a, kWgs84SemiMajorAxis);
        EXPECT_EQ(set.Projection().e2, c.e2);
        EXPECT_EQ(set.Projection().e, c.e2 == 0.0 ? 0.0 : kWgs84Eccentricity);
        EXPECT_EQ(set.GetEllipsoid().e2, c.ellipsoidE2);
        EXPECT_EQ(set.GetEllipsoid().f, c.e2 == 0.0 ? 0.0 : kWgs84Flattening);
        EXPECT_EQ(set.GetEllipsoid().c[0], c.e2 == 0.0 ? 1.0 : set.GetEllipsoid().c[0]);
        if (c.e2 == 0.0) {
            EXPECT_EQ(set.GetEllipsoid().c[1], 0.0);  // the series reduce to c0 = 1 on the sphere
        } else {
            EXPECT_NE(set.GetEllipsoid().c[1], 0.0);
        }
        set.Reset();
        ExpectReset(set);
    }
}

// Bytes of a catalogue broken in one way, and the reason the load gives.
struct BrokenCase {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    CatalogLoadError error;
};

std::vector<uint8_t> WithRecords(uint32_t count, const std::function<void(std::vector<uint8_t>&)>& append,
                                 uint8_t projectionKind = 1)
{
    std::vector<uint8_t> bytes = Writers::CatalogHeader(projectionKind, count);
    append(bytes);
    return bytes;
}

std::vector<uint8_t> Body(const std::string& name)
{
    return Writers::CatalogRecordBody(Record(name));
}

TEST(CellCatalogLoad, EveryBrokenRecordFailsTheWholeLoadAndResets)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const BrokenCase cases[] = {
        {"nothing", [] { return std::vector<uint8_t>{}; }, CatalogLoadError::BadHeader},
        {"seven header bytes", [] { return std::vector<uint8_t>{'C', 'A', 'T', 1, 0, 0, 0}; },
         CatalogLoadError::BadHeader},
        {"other letters", [] { return std::vector<uint8_t>{'C', 'A', 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0}; },
         CatalogLoadError::BadHeader},
        {"lower-case letters", [] { return std::vector<uint8_t>{'c', 'a', 't', 1, 0, 0, 0, 0, 0, 0, 0, 0}; },
         CatalogLoadError::BadHeader},
        {"no record count", [] { return std::vector<uint8_t>{'C', 'A', 'T', 1, 0, 0, 0, 0}; },
         CatalogLoadError::CountUnreadable},
        {"count cut short", [] { return std::vector<uint8_t>{'C', 'A', 'T', 1, 0, 0, 0, 0, 1, 0}; },
         CatalogLoadError::CountUnreadable},
        {"length 0", [] { return WithRecords(1, [](auto& b) { Writers::AppendLengthPrefixed(b, 0, Body("a")); }); },
         CatalogLoadError::BadRecordLength},
        {"length 257",
         [] {
             return WithRecords(1, [](auto& b) {
                 std::vector<uint8_t> body = Body("a");
                 body.resize(257);
                 Writers::AppendLengthPrefixed(b, 257, body);
             });
         },
         CatalogLoadError::BadRecordLength},
        {"length 4294967295",
         [] { return WithRecords(1, [](auto& b) { Writers::AppendLengthPrefixed(b, 0xFFFFFFFFu, Body("a")); }); },
         CatalogLoadError::BadRecordLength},
        {"second record bad after a good one",
         [] {
             return WithRecords(2, [](auto& b) {
                 Writers::AppendLengthPrefixed(b, 55, Body("a"));
                 Writers::AppendLengthPrefixed(b, 300, Body("b"));
             });
         },
         CatalogLoadError::BadRecordLength},
        {"record body cut short",
         [] {
             return WithRecords(1, [](auto& b) {
                 std::vector<uint8_t> body = Body("ab");
                 body.pop_back();
                 Writers::AppendLengthPrefixed(b, 56, body);
             });
         },
         CatalogLoadError::ShortRecord},
        {"length word cut short", [] { return WithRecords(1, [](auto& b) {
                                           b.insert(b.end(), {56, 0});
                                       }); },
         CatalogLoadError::ShortRecord},
        {"fewer records than counted",
         [] { return WithRecords(2, [](auto& b) { Writers::AppendLengthPrefixed(b, 55, Body("a")); }); },
         CatalogLoadError::ShortRecord},
        {"huge count, no records", [] { return WithRecords(0xFFFFFFFFu, [](auto&) {}); },
         CatalogLoadError::ShortRecord},
        {"record ends before the name length",
         [] {
             return WithRecords(1, [](auto& b) {
                 std::vector<uint8_t> body = Body("a");
                 body.resize(37);
                 Writers::AppendLengthPrefixed(b, 37, body);
             });
         },
         CatalogLoadError::RecordTooShort},
        {"length below 54 + name length",
         [] {
             return WithRecords(1, [](auto& b) {
                 std::vector<uint8_t> body = Body("ab");
                 body.pop_back();
                 Writers::AppendLengthPrefixed(b, 55, body);
             });
         },
         CatalogLoadError::RecordTooShort},
        {"name length beyond the record",
         [] {
             return WithRecords(1, [](auto& b) {
                 std::vector<uint8_t> body = Body("ab");
                 body[36] = 0xFF;  // 255 name bytes declared in a 56-byte record
                 Writers::AppendLengthPrefixed(b, 56, body);
             });
         },
         CatalogLoadError::RecordTooShort},
        {"repeated name",
         [] {
             return WithRecords(3, [](auto& b) {
                 Writers::AppendLengthPrefixed(b, 55, Body("a"));
                 Writers::AppendLengthPrefixed(b, 55, Body("b"));
                 Writers::AppendLengthPrefixed(b, 55, Body("a"));
             });
         },
         CatalogLoadError::DuplicateName},
        {"two empty names",
         [] {
             return WithRecords(2, [](auto& b) {
                 Writers::AppendLengthPrefixed(b, 54, Body(""));
                 Writers::AppendLengthPrefixed(b, 54, Body(""));
             });
         },
         CatalogLoadError::DuplicateName},
        {"NaN in an extent",
         [nan] {
             return WithRecords(1, [nan](auto& b) {
                 std::vector<uint8_t> body = Writers::CatalogRecordBody(Record("a", nan, 0, 1, 1));
                 Writers::AppendLengthPrefixed(b, 55, body);
             });
         },
         CatalogLoadError::BadExtent},
        {"infinity in an extent",
         [inf] {
             return WithRecords(1, [inf](auto& b) {
                 std::vector<uint8_t> body = Writers::CatalogRecordBody(Record("a", 0, 0, 1, inf));
                 Writers::AppendLengthPrefixed(b, 55, body);
             });
         },
         CatalogLoadError::BadExtent},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A good sphere catalogue first, so that the failed load has something to throw away.
        ChartSet set("/nowhere");
        ASSERT_TRUE(LoadBytes(set, FileBytes({Record("old")}, 1)));
        ASSERT_EQ(set.ProjectionKind(), CatalogProjection::Sphere);
        EXPECT_FALSE(LoadBytes(set, c.bytes()));
        EXPECT_EQ(set.LastCatalogError(), c.error);
        ExpectReset(set);
        std::vector<const CatalogCell*> out;
        ViewTransform view;
        view.width = 100;
        view.height = 100;
        set.SelectCells(view, 0.25f, {-1e9, -1e9, 1e9, 1e9}, out);
        EXPECT_TRUE(out.empty());
    }
}

TEST(CellCatalogLoad, MissingOrUnreadableFileFailsAndResets)
{
    struct Case {
        const char* what;
        std::function<void(const TestSupport::TempDir&)> setup;
    };
    const Case cases[] = {
        {"no file", [](const TestSupport::TempDir&) {}},
        {"a folder of that name", [](const TestSupport::TempDir& dir) { dir.MakeDir("cells.cat"); }},
        {"a named pipe, refused rather than waited on",
         [](const TestSupport::TempDir& dir) { ASSERT_EQ(::mkfifo(dir.Join("cells.cat").c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::TempDir dir;
        ChartSet set(dir.Path());
        ASSERT_TRUE(LoadBytes(set, FileBytes({Record("a")}, 1)));
        c.setup(dir);
        EXPECT_FALSE(set.LoadCatalogFile());
        EXPECT_EQ(set.LastCatalogError(), CatalogLoadError::FileMissing);
        ExpectReset(set);
    }
    ChartSet noDirectory("");
    EXPECT_FALSE(noDirectory.LoadCatalogFile());
    EXPECT_EQ(noDirectory.LastCatalogError(), CatalogLoadError::FileMissing);
}

TEST(CellCatalogLoad, ALoadReplacesTheWholeCatalogue)
{
    TestSupport::TempDir dir;
    ChartSet set(dir.Path().substr(0, dir.Path().size() - 1));  // the separator is added
    EXPECT_EQ(set.Directory(), dir.Path());
    Writers::CatalogFile file;
    file.projectionKind = 1;
    file.records = {Record("a"), Record("b")};
    ASSERT_TRUE(Writers::WriteCatalogFile(dir.Join("cells.cat"), file));
    ASSERT_TRUE(set.LoadCatalogFile());
    EXPECT_EQ(set.Cells().size(), 2u);
    EXPECT_EQ(set.ProjectionKind(), CatalogProjection::Sphere);

    file.projectionKind = 0;
    file.records = {Record("c")};
    ASSERT_TRUE(Writers::WriteCatalogFile(dir.Join("cells.cat"), file));
    ASSERT_TRUE(set.LoadCatalogFile());
    ASSERT_EQ(set.Cells().size(), 1u);
    EXPECT_NE(set.FindCell("c"), nullptr);
    EXPECT_EQ(set.ProjectionKind(), CatalogProjection::Wgs84);
    ASSERT_NE(set.CatalogRoot(), nullptr);
    EXPECT_EQ(set.CatalogRoot()->Items(), (std::vector<const CatalogCell*>{set.FindCell("c")}));
}

}  // namespace
}  // namespace Velkor
