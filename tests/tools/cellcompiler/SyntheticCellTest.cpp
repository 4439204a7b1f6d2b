// Cells compiled from small S-57 datasets made in the test, for what Chart 1 does not hold: lights sharing a
// position, masked and truncated edges, rings given out of order, dates on lines, dangers between depth areas, and
// a surface whose edges do not close.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "chart/PortrayalRecords.h"
#include "chart/PresentationLibrary.h"
#include "tests/tools/cellcompiler/CompilerFixture.h"
#include "tools/cell-compiler/ChartFolder.h"
#include "tools/cell-compiler/S57Source.h"

namespace Velkor::CompilerTest {
namespace {

using Compiler::GeoPoint;
using Compiler::S57Feature;
using Compiler::S57SpatialLink;

// Builds an S-57 dataset in memory, one record per call. Nodes must be added before the edges that
// use them, because an edge copies the positions of its end nodes. Features are numbered from 1 in
// the order they are added, and the tests find a feature in the compiled cell by that number.
class DatasetBuilder {
public:
    // The same usage, scale and issue date serve each test, so the cells differ only in the nodes,
    // edges and features added.
    DatasetBuilder()
    {
        dataset_.name = "SYNTH";
        dataset_.intendedUsage = 5;
        dataset_.compilationScale = 10000;
        dataset_.issueDate = "20200101";
    }

    // Longitude comes first, as in GeoPoint. Giving an id again replaces the node, but edges
    // already built keep the old position.
    void Node(int32_t id, double lon, double lat) { dataset_.connectedNodes[id] = {id, {lon, lat}, 0}; }

    // An edge from node to node through the given points.
    void Edge(int32_t id, int32_t begin, int32_t end, std::vector<GeoPoint> inner = {}, int32_t quapos = 0)
    {
        Compiler::S57Edge edge;
        edge.id = id;
        edge.beginNode = begin;
        edge.endNode = end;
        edge.quapos = quapos;
        // The node positions become the first and last points, so an edge with n inner points
        // holds n + 2. The call to at() throws if a node has not been added yet.
        edge.points.push_back(dataset_.connectedNodes.at(begin).position);
        edge.points.insert(edge.points.end(), inner.begin(), inner.end());
        edge.points.push_back(dataset_.connectedNodes.at(end).position);
        dataset_.edges[id] = edge;
    }

    // A feature with the next identification number (the number is returned).
    uint32_t Feature(const std::string& acronym, int32_t code, int32_t primitive, int32_t group,
                     std::vector<std::pair<std::string, std::string>> attributes,
                     std::vector<S57SpatialLink> spatial = {}, GeoPoint point = {})
    {
        // The number goes into both the record id and the middle of the name. The reader looks
        // features up by it, and the compiler's problem texts show it, as in "COALNE 3".
        S57Feature feature;
        feature.recordId = static_cast<int32_t>(next_);
        feature.objectClass = code;
        feature.acronym = acronym;
        feature.primitive = primitive;
        feature.group = group;
        feature.name = {1, next_, 1};
        // Sorted by acronym, so a test may list the attributes in any order.
        std::sort(attributes.begin(), attributes.end());
        feature.attributes = std::move(attributes);
        feature.spatial = std::move(spatial);
        // Only primitive 1 takes the point. For lines, areas and features without a geometry the
        // argument is ignored and hasPoint keeps its default.
        if (primitive == 1) {
            feature.hasPoint = true;
            feature.point = point;
        }
        dataset_.features.push_back(std::move(feature));
        // Returns the number just used and moves on to the next one.
        return next_++;
    }

    // A reference into the builder, so the builder must still exist while it is being compiled.
    const Compiler::S57Dataset& Dataset() const { return dataset_; }

private:
    Compiler::S57Dataset dataset_;
    uint32_t next_ = 1;
};

// The defaults describe a plain link: forwards, on the outer boundary, not masked. Orientation 2
// runs the edge backwards, usage 2 puts it on an inner ring, usage 3 marks it as truncated by the
// data limit, and mask 1 hides it.
S57SpatialLink EdgeLink(int32_t edge, int32_t orientation = 1, int32_t usage = 1, int32_t mask = 2)
{
    return {Compiler::kEdgeRecord, edge, orientation, usage, mask};
}

// A compiled dataset, open through the cell reader.
class Compiled {
public:
    // Compiles the dataset, opens the resulting bytes as a file, and then builds the two look-ups
    // that the other methods use: number to offset, and offset to geometry entry.
    explicit Compiled(const Compiler::S57Dataset& dataset) : state_(buffer_)
    {
        ok_ = Compiler::CompileCell(dataset, CompilerSetup::Get().Context(), cell_, report_);
        // Non-fatal checks, because GoogleTest's ASSERT macros cannot be used in a constructor.
        // After a failure the constructor carries on, and later errors in the same test may only
        // follow from this one.
        EXPECT_TRUE(ok_);
        // The file is opened on the bytes in cell_, which is declared before file_ and so is
        // destroyed after it.
        EXPECT_TRUE(file_.OpenMemory(cell_.bytes.data(), cell_.bytes.size()));
        // The reference block, read by hand: section counts at +8, then 12-byte records.
        const auto u32 = [&](size_t at) {
            // Joins four bytes with the lowest first: 10 27 00 00 gives 0x2710, or 10000.
            uint32_t value = 0;
            for (size_t i = 0; i < 4; ++i) {
                value |= static_cast<uint32_t>(cell_.bytes[at + i]) << (8 * i);
            }
            return value;
        };
        // The word at 112 in the cell's header holds the offset of the reference block.
        const size_t block = u32(112);
        // The records start after the 8 leading bytes and the four section counts: 8 + 4 * 4 = 24.
        size_t at = block + 24;
        for (size_t section = 0; section < 4; ++section) {
            // The sections follow each other without gaps, so the position runs on from one to the
            // next and is not reset. An empty section moves it by nothing.
            for (uint32_t i = 0; i < u32(block + 8 + 4 * section); ++i, at += 12) {
                // The first word of a record is the feature's number and the third its offset; the
                // middle word is not needed here.
                offsets_[u32(at)] = static_cast<int32_t>(u32(at + 8));
            }
        }
        entries_ = ReadEntries(file_);
    }

    // The record of a feature by its identification number.
    int32_t Record(uint32_t number) const
    {
        // Throws for a number that is not in the reference block, such as that of a feature the
        // compiler left out.
        const int32_t offset = offsets_.at(number);
        // The offset in the reference block may be that of a geometry entry, which in turn names
        // the record. When no entry has that offset, it is taken as the record's own.
        const auto geometry = entries_.byGeometry.find(offset);
        return geometry != entries_.byGeometry.end() ? geometry->second.extent.RecordOffset() : offset;
    }
    // Returns null for a feature without a value block. The record is read into the one current
    // feature in state_, so use the result before asking for another block.
    const FeatureValueBlock* Block(uint32_t number)
    {
        EXPECT_TRUE(file_.ReadFeatureRecord(Record(number), state_.currentFeature));
        return state_.currentFeature.ValueBlock();
    }
    // Finds the extent entry, then reads the area's geometry from the place and size it gives. The
    // result is the shared current area, which the next call reads over. A feature without a
    // geometry entry makes at() throw.
    const ZNCFile::AreaData& Area(uint32_t number)
    {
        const ZNCFile::ExtentEntry& entry = entries_.byGeometry.at(offsets_.at(number)).extent;
        EXPECT_TRUE(state_.currentAreaGeometry.Read(file_, entry.geometryOffset, entry.geometrySize));
        return state_.currentAreaGeometry;
    }
    // Works like Area but fills a separate object in state_, so a line and an area can be held and
    // compared at the same time.
    const ZNCFile::LineData& Line(uint32_t number)
    {
        const ZNCFile::ExtentEntry& entry = entries_.byGeometry.at(offsets_.at(number)).extent;
        EXPECT_TRUE(state_.currentLineGeometry.Read(file_, entry.geometryOffset, entry.geometrySize));
        return state_.currentLineGeometry;
    }
    // The coverage rings (mask 1), one list of parts per area.
    std::vector<std::vector<std::vector<IntPoint>>> Coverage()
    {
        std::vector<std::vector<std::vector<IntPoint>>> areas;
        file_.ForEachCoverage(state_, 1,
                              [&](const PointBuffer& points, uint8_t) {
                                  std::vector<std::vector<IntPoint>> rings;
                                  // Start of the current ring in the point array, where the rings
                                  // lie one after another.
                                  int32_t at = 0;
                                  // A part count of zero means that all the points form a single
                                  // ring, so the loop still has to run once.
                                  const int32_t parts = std::max(points.PartCount(), 1);
                                  for (int32_t p = 0; p < parts; ++p) {
                                      const int32_t n = points.PartCount() > 0 ? points.PartLengths()[p]
                                                                               : points.PointCount();
                                      // The ring is copied out, so the result does not depend on
                                      // the point buffer once the callback returns.
                                      rings.emplace_back(points.Points() + at, points.Points() + at + n);
                                      at += n;
                                  }
                                  areas.push_back(std::move(rings));
                                  return true;
                              },
                              {});
        return areas;
    }

    const Compiler::CellReport& Report() const { return report_; }
    const Compiler::CompiledCell& Cell() const { return cell_; }
    ZNCFile& File() { return file_; }

private:
    bool ok_ = false;
    Compiler::CompiledCell cell_;
    Compiler::CellReport report_;
    ZNCFile file_;
    // Feature number to the offset given by the reference block, which Record resolves further.
    std::map<uint32_t, int32_t> offsets_;
    CellEntries entries_;
    // Must stay above state_: members are constructed in the order they are declared, and state_
    // is constructed from this buffer.
    PointBuffer buffer_;
    CellReadState state_;
};

// Two lights share position p and two share q, while the last stands alone. Each light of a pair
// must list the other's sector, not its own.
TEST(SyntheticCell, LightsListTheSectorsOfTheOtherLightsAtTheirPosition)
{
    DatasetBuilder builder;
    const GeoPoint p{1.0, 1.0}, q{1.01, 1.0};
    const uint32_t sector = builder.Feature("LIGHTS", 75, 1, 2, {{"SECTR1", "300"}, {"SECTR2", "60"}}, {}, p);
    const uint32_t allRound = builder.Feature("LIGHTS", 75, 1, 2, {{"COLOUR", "1"}}, {}, p);
    const uint32_t second = builder.Feature("LIGHTS", 75, 1, 2, {{"SECTR1", "10"}, {"SECTR2", "20"}}, {}, q);
    // Limits outside 0 to 360 are brought into range: -90 + 360 = 270 and 370 - 360 = 10, which is
    // what the other light at q must list.
    const uint32_t negative = builder.Feature("LIGHTS", 75, 1, 2, {{"SECTR1", "-90"}, {"SECTR2", "370"}}, {}, q);
    const uint32_t alone = builder.Feature("LIGHTS", 75, 1, 2, {}, {}, {1.02, 1.0});
    Compiled compiled(builder.Dataset());

    const auto items = [&](uint32_t light) {
        const auto* block = dynamic_cast<const FeatureValueItems*>(compiled.Block(light));
        // The pair of -1 stands for a missing block or one of another type, so the comparison
        // fails instead of dereferencing null.
        return block != nullptr ? block->Items() : std::vector<std::pair<double, double>>{{-1, -1}};
    };
    // The other light here has no sector limits. It still gets an entry, with 1.7e308 standing for
    // each absent value.
    EXPECT_EQ(items(sector), (std::vector<std::pair<double, double>>{{1.7e308, 1.7e308}}));
    EXPECT_EQ(items(allRound), (std::vector<std::pair<double, double>>{{300, 60}}));
    EXPECT_EQ(items(second), (std::vector<std::pair<double, double>>{{270, 10}}));
    EXPECT_EQ(items(negative), (std::vector<std::pair<double, double>>{{10, 20}}));
    // With no other light at its position, the record carries no block at all.
    EXPECT_EQ(compiled.Block(alone), nullptr);
}

TEST(SyntheticCell, AreaEdgesAreChainedIntoRingsWithTheirFlags)
{
    DatasetBuilder builder;
    builder.Node(1, 1.0, 1.0);
    builder.Node(2, 1.1, 1.1);
    builder.Node(3, 1.04, 1.05);
    // Runs from node 1 north to (1.0, 1.1) and then east to node 2. Edge 2 returns by the other
    // two sides, so together they close the square.
    builder.Edge(1, 1, 2, {{1.0, 1.1}}, 3);               // west and north side, QUAPOS 3
    builder.Edge(2, 2, 1, {{1.1, 1.0}});                  // east and south side
    // Begins and ends at the same node, so this one edge is a closed ring by itself.
    builder.Edge(3, 3, 3, {{1.06, 1.05}, {1.05, 1.06}});  // a small loop inside
    // The links out of ring order: outer, inner (backwards, masked), outer (truncated by the data limit).
    const uint32_t land =
        builder.Feature("LNDARE", 71, 3, 1, {}, {EdgeLink(1), EdgeLink(3, 2, 2, 1), EdgeLink(2, 1, 3, 2)});
    // A coastline along the first edge, with a date and an edge marked as truncated (lines ignore the usage).
    const uint32_t coast = builder.Feature("COALNE", 30, 2, 2, {{"DATSTA", "20200101"}}, {EdgeLink(1, 1, 3, 2)});
    Compiled compiled(builder.Dataset());

    // The links were given as edges 1, 3, 2. The rings must come out as edges 1 and 2, then edge
    // 3, so the flag checks below use the ring order and not the link order.
    const ZNCFile::AreaData& area = compiled.Area(land);
    // Fatal checks, since the lines below index the edges and rings by these counts.
    ASSERT_EQ(area.EdgeCount(), 3);
    ASSERT_EQ(area.RingCount(), 2);
    EXPECT_EQ(area.RingEdgeCount(0), 2);
    EXPECT_EQ(area.RingEdgeCount(1), 1);
    EXPECT_EQ(area.EdgeFlags(0), 0x03);  // QUAPOS 3
    EXPECT_EQ(area.EdgeFlags(1), 0x80);  // truncated by the data limit
    EXPECT_EQ(area.EdgeFlags(2), 0x30);  // masked, backwards
    EXPECT_EQ(area.EdgeOffset(0), compiled.Line(coast).EdgeOffset(0)) << "the shared edge is one point array";
    const ZNCFile::LineData& line = compiled.Line(coast);
    EXPECT_EQ(line.FeatureFlags(), 0x10);
    // Only the QUAPOS bits are set. The link has usage 3, which gives an area's edge the flag
    // 0x80, but on a line it has no effect.
    EXPECT_EQ(line.EdgeFlags(0), 0x03);
    EXPECT_TRUE(compiled.Report().problems.empty());

    // The coverage follows the land's outer and inner rings.
    const auto coverage = compiled.Coverage();
    ASSERT_EQ(coverage.size(), 1u);
    ASSERT_EQ(coverage[0].size(), 2u);
    EXPECT_EQ(coverage[0][0].size(), 5u);  // 3 points + 3 points, the shared node once
    // The loop's start node, its two inner points and the start node again.
    EXPECT_EQ(coverage[0][1].size(), 4u);
}

// Two depth areas meet along x = 1.0. The test looks at both directions: which areas a danger
// touches, and what each area finds across its shared edge.
TEST(SyntheticCell, DangersListTheDepthAreasTheyLieInAndDepthAreasTheirNeighbours)
{
    DatasetBuilder builder;
    builder.Node(1, 1.0, 1.0);
    builder.Node(2, 1.0, 1.1);
    // Runs north. The east area takes it forwards and the west area backwards, so each area lies
    // to the right of its ring and both rings run clockwise.
    builder.Edge(1, 1, 2);                            // shared by the two areas: the line x = 1.0
    builder.Edge(2, 2, 1, {{0.9, 1.1}, {0.9, 1.0}});  // the west area's other sides
    builder.Edge(3, 2, 1, {{1.1, 1.1}, {1.1, 1.0}});  // the east area's other sides
    const uint32_t west =
        builder.Feature("DEPARE", 42, 3, 1, {{"DRVAL1", "5"}, {"DRVAL2", "10"}}, {EdgeLink(1, 2), EdgeLink(2, 2)});
    const uint32_t east =
        builder.Feature("DEPARE", 42, 3, 1, {{"DRVAL1", "10"}, {"DRVAL2", "20"}}, {EdgeLink(1), EdgeLink(3)});
    // A contour along the shared edge with an empty VALDCO, so its value is unknown and appears as
    // 1.7e308 in both areas' blocks.
    builder.Feature("DEPCNT", 43, 2, 2, {{"VALDCO", ""}}, {EdgeLink(1)});
    // Lies exactly on the shared edge, so it belongs to both areas.
    const uint32_t onEdge = builder.Feature("UWTROC", 153, 1, 2, {{"VALSOU", "3"}}, {}, {1.0, 1.05});
    const uint32_t inEast = builder.Feature("WRECKS", 159, 1, 2, {}, {}, {1.05, 1.05});
    const uint32_t outside = builder.Feature("OBSTRN", 86, 1, 2, {}, {}, {1.5, 1.5});
    Compiled compiled(builder.Dataset());

    const auto depths = [&](uint32_t danger) {
        const auto* block = dynamic_cast<const FeatureValueDoubles*>(compiled.Block(danger));
        return block != nullptr ? block->Values() : std::vector<double>{-999};
    };
    // One DRVAL1 for each area touched: 5 from the west and 10 from the east. DRVAL2 and the
    // rock's own VALSOU do not appear.
    EXPECT_EQ(depths(onEdge), (std::vector<double>{5, 10}));
    EXPECT_EQ(depths(inEast), (std::vector<double>{10}));
    // A danger outside all depth areas gets no block, rather than an empty one.
    EXPECT_EQ(compiled.Block(outside), nullptr);

    // The west area: across the shared edge a contour of unknown value and the 10 m area; its other edge bounds the
    // cell's surface.
    const auto* packed = dynamic_cast<const FeatureValuePacked*>(compiled.Block(west));
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(packed->Count(), 2);
    EXPECT_EQ(packed->Group(0), 0x03);
    EXPECT_EQ(packed->Group(1), 0x0C);
    EXPECT_EQ(packed->Values(), (std::vector<double>{1.7e308, 10}));
    // Reading this block replaces the current feature in state_, so the checks on the west area's
    // block must all come before it.
    const auto* other = dynamic_cast<const FeatureValuePacked*>(compiled.Block(east));
    ASSERT_NE(other, nullptr);
    // The same contour, and now the west area's 5 instead of the east area's 10.
    EXPECT_EQ(other->Values(), (std::vector<double>{1.7e308, 5}));
}

TEST(SyntheticCell, ASurfaceThatDoesNotCloseIsReportedAndCoveredByTheDataRectangle)
{
    DatasetBuilder builder;
    builder.Node(1, 1.0, 1.0);
    builder.Node(2, 1.1, 1.1);
    // The only edge starts at node 1 and ends at node 2, so no ring can be closed from it.
    builder.Edge(1, 1, 2, {{1.0, 1.1}});
    builder.Feature("LNDARE", 71, 3, 1, {}, {EdgeLink(1)});
    // Lies south-east of the open edge, so the extent of the data is wider than that of the land
    // alone.
    builder.Feature("BUISGL", 12, 1, 2, {}, {}, {1.2, 0.9});
    Compiled compiled(builder.Dataset());

    ASSERT_EQ(compiled.Report().problems.size(), 1u);
    EXPECT_NE(compiled.Report().problems[0].find("do not close"), std::string::npos);
    const auto coverage = compiled.Coverage();
    ASSERT_EQ(coverage.size(), 1u);
    ASSERT_EQ(coverage[0].size(), 1u);
    const auto& ring = coverage[0][0];
    ASSERT_EQ(ring.size(), 5u);
    // Points 0 and 2 are opposite corners of the rectangle, which together give its whole extent.
    const IntRect extent{ring[0].x, ring[0].y, ring[2].x, ring[2].y};
    const auto& metres = compiled.Cell().catalog;
    // The catalogue's bounds are a hundredth of the size of the cell's integer coordinates:
    // 111319.49 becomes 11131949.
    EXPECT_EQ(extent, (IntRect{RoundToInt32(metres.x1 * 100), RoundToInt32(metres.y1 * 100),
                               RoundToInt32(metres.x2 * 100), RoundToInt32(metres.y2 * 100)}));
    // Four corners and the first one repeated make up the five points.
    EXPECT_EQ(ring.front(), ring.back());
}

TEST(SyntheticCell, FeaturesWithoutAGeometryAreReportedNotDropped)
{
    DatasetBuilder builder;
    builder.Node(1, 1.0, 1.0);
    builder.Feature("BUISGL", 12, 1, 2, {}, {}, {1.0, 1.0});
    // Primitive 255 has no geometry, so the builder sets no point and there are no links.
    builder.Feature("C_AGGR", 400, 255, 2, {});
    // Edge 99 is never added. The builder does not check links, so the compiler is the one to find
    // it missing.
    builder.Feature("COALNE", 30, 2, 2, {}, {EdgeLink(99)});
    Compiled compiled(builder.Dataset());
    // Only the building is written. The two problems follow in the order of the features, with the
    // builder's numbers 2 and 3.
    EXPECT_EQ(compiled.Report().featuresWritten, 1);
    ASSERT_EQ(compiled.Report().problems.size(), 2u);
    EXPECT_NE(compiled.Report().problems[0].find("C_AGGR 2 left out: it has no geometry"), std::string::npos);
    EXPECT_NE(compiled.Report().problems[1].find("COALNE 3 left out: it links to a missing edge"), std::string::npos);
}

// A look-up row that names a symbol the library lacks (the windmill's WIMCOM01): the compiler reports the name once
// with the classes of the rows, and the cell's record holds QUESMRK1 in its place so the landmark still shows.
TEST(SyntheticCell, ARowNamingAMissingSymbolIsReportedAndDrawsTheQuestionMark)
{
    DatasetBuilder builder;
    builder.Node(1, 1.0, 1.0);
    // Two landmarks need the same missing symbol, which shows that the name is reported once and
    // not once per feature.
    builder.Feature("LNDMRK", 74, 1, 2, {{"CATLMK", "19"}}, {}, {1.0, 1.0});
    builder.Feature("LNDMRK", 74, 1, 2, {{"CATLMK", "19"}}, {}, {1.001, 1.001});
    Compiled compiled(builder.Dataset());
    EXPECT_EQ(compiled.Report().missingDrawings,
              (Compiler::MissingDrawings{{"symbol WIMCOM01", std::set<std::string>{"LNDMRK"}}}));
    EXPECT_EQ(Compiler::MissingDrawingLines(compiled.Report().missingDrawings),
              (std::vector<std::string>{"the look-up tables name symbol WIMCOM01 (LNDMRK), which the presentation "
                                        "library lacks; QUESMRK1 is drawn in its place"}));

    // The same library the cell was compiled with, so the symbol index in the record can be
    // compared with IndexOf below.
    const PresentationLibrary& library = *CompilerSetup::Get().Context().library;
    ZNCFile& file = compiled.File();
    ASSERT_TRUE(file.LoadPortrayalRecords(library));
    // The landmarks' group (the compiler adds a coverage area as well).
    int32_t landmarks = -1;
    // Leaves -1 when no group has the landmark class, which the check after the loop catches
    // before it is used as an index.
    for (int32_t g = 0; g < file.GroupCount(); ++g) {
        landmarks = file.Group(g).objectClass == 74 ? g : landmarks;
    }
    ASSERT_GE(landmarks, 0);
    const PortrayalRecord* record = file.PortrayalRecordAt(file.Group(landmarks).primaryRecord);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->instructions.Count(), 1u);
    ASSERT_EQ(record->instructions.At(0).Kind(), InstKind::SY);
    // The cast relies on the check of Kind just above, which is fatal and so stops the test for
    // another kind of instruction.
    EXPECT_EQ(static_cast<const InstSY&>(record->instructions.At(0)).symbol, library.symbols.IndexOf("QUESMRK1"));
}

}  // namespace
}  // namespace Velkor::CompilerTest
