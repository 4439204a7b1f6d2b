// Writer-made cells shared by the chart tests: a mixed cell with every entry and geometry kind, and a cell with a
// block of portrayal records.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ZncWriter.h"

namespace Velkor::TestSupport {

// Feature group numbers of MixedCell.
enum MixedGroup { kMixedPoints = 0, kMixedSoundings, kMixedLines, kMixedAreas, kMixedCoverage, kMixedGroupCount };

// Builds sample cells in memory that tests turn into bytes with WriteZncCell. Each cell builder
// fills an edge list first, then groups whose line and area features point into that list by
// position, so reordering edges changes every shape that uses them. MixedCell pushes its groups in
// MixedGroup order because its references name groups by those constants; PortrayalCell pairs its
// groups with numbered records from SamplePortrayalRecords. The cells are returned by value, so a
// caller may alter one, as the corpus test does. That test compares the written bytes with
// committed seeds, so changing a value here means writing the seeds afresh.
inline std::vector<uint8_t> KindByteBlock(uint8_t value)
{
    return {1, value};
}

// A cell with point (tree index), sounding (tree), line (flat), area (tree) and coverage (flat) groups, shared and
// reversed edges, a two-ring area, value blocks and a reference block.
inline ZncCell MixedCell(ZncIndex pointIndex = ZncIndex::Tree, ZncIndex lineIndex = ZncIndex::Flat)
{
    ZncCell cell;
    cell.dateStamp = 20190301;
    cell.soundingDivisor = 10;
    // The extent is in units a hundred times larger than the edge and point coordinates: the
    // square's x from 100000 to 150000 is 1000 to 1500 here. Move both together.
    cell.extent = {1000.0, 2000.0, 1500.0, 2600.0};
    cell.header52 = 52;
    cell.header96 = 96;
    cell.header100 = 100;
    cell.header106 = 6;
    cell.header116 = 16;
    cell.portrayalBlock = {1, 2, 3, 4, 5};

    // Edges 0..3 make a square ring; 4 and 5 a second ring inside it; 6 a lone line.
    cell.edges = {
        {{{100000, 200000}, {150000, 200000}}},
        {{{150000, 200000}, {150000, 260000}}},
        {{{150000, 260000}, {100000, 260000}}},
        {{{100000, 260000}, {100000, 200000}}},
        {{{110000, 210000}, {120000, 210000}, {120000, 220000}}},
        {{{110000, 210000}, {110000, 220000}, {120000, 220000}}},
        {{{105000, 205000}, {106000, 206000}, {107000, 205000}, {108000, 206000}}},
    };

    ZncGroup points;
    points.objectClass = 75;
    points.geometry = 1;
    points.primaryRecord = 1;
    points.alternateRecord = 2;
    points.scale = 50000;
    points.index = pointIndex;
    // The small fan-out and block size make the tree branch: 20 points at four to a block fill
    // five blocks, more than one node with a fan-out of 2 can name.
    points.fanOut = 2;
    points.entriesPerBlock = 4;
    // A flat index holds one block: at most 14 point entries.
    const int pointCount = pointIndex == ZncIndex::Flat ? 14 : 20;
    // Positions climb diagonally and stay inside the square; the last of 20 is at 138000, 228500.
    // The flag comes every third point and the value block every second, so any six in a row cover
    // all four combinations: 0 has both, 1 neither, 2 only the block, 3 only the flag.
    for (int i = 0; i < pointCount; ++i) {
        ZncFeature f;
        f.x = 100000 + 2000 * i;
        f.y = 200000 + 1500 * i;
        f.entryFlags = static_cast<uint8_t>(i % 3 == 0 ? 0x10 : 0);
        f.attributes = {{116, "LIGHT " + std::to_string(i)}, {6, std::to_string(i)}};
        if (i % 2 == 0) {
            f.valueBlock = KindByteBlock(static_cast<uint8_t>(i));
        }
        points.features.push_back(f);
    }
    cell.groups.push_back(points);

    ZncGroup soundings;
    soundings.objectClass = 129;
    soundings.geometry = 1;
    soundings.index = ZncIndex::Tree;
    soundings.fanOut = 3;
    soundings.entriesPerBlock = 5;
    // These run down the other diagonal, from 101000, 259000 to 144500, 206800. Stored depths go
    // from -20 to 415, and the first two, -20 and -5, are negative. Each entry carries flag 0x40,
    // and every fourth adds 0x80.
    for (int i = 0; i < 30; ++i) {
        ZncFeature f;
        f.x = 101000 + 1500 * i;
        f.y = 259000 - 1800 * i;
        f.depth = 15 * i - 20;
        f.entryFlags = static_cast<uint8_t>(i % 4 == 0 ? 0xC0 : 0x40);
        f.attributes = {{179, "1"}};
        soundings.features.push_back(f);
    }
    cell.groups.push_back(soundings);

    ZncGroup lines;
    lines.objectClass = 30;
    lines.geometry = 2;
    lines.index = lineIndex;
    lines.fanOut = 2;
    // Two entries to a block split the three lines over two blocks when the caller asks for a
    // tree.
    lines.entriesPerBlock = 2;
    {
        ZncFeature a;
        a.edges = {{6, 0}};
        a.attributes = {{116, "line a"}};
        ZncFeature b;
        b.featureFlags = 0x10;
        // Each pair is a position in cell.edges and that use's own flags, so one edge can be used
        // differently by several features.
        b.edges = {{0, 0}, {1, 0x10}, {2, 0x20}};
        b.attributes = {{116, "line b"}};
        b.firstValues = {1, 2};
        b.secondValues = {3};
        ZncFeature c;
        c.edges = {{3, 0x80}, {4, 0}, {5, 0x20}, {6, 0}};
        lines.features = {a, b, c};
    }
    cell.groups.push_back(lines);

    ZncGroup areas;
    areas.objectClass = 42;
    areas.geometry = 3;
    areas.index = ZncIndex::Tree;
    {
        ZncFeature outer;
        // The four edges join end to end and close the square. No ring counts are given, unlike in
        // the two features below.
        outer.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
        outer.attributes = {{87, "0"}, {88, "10"}};
        outer.valueBlock = {4, 4, 0, 0, 0, 0x31, 0x00, 0, 0, 0, 0, 0, 0, 0x24, 0x40, 0,
                            0, 0, 0, 0, 0, 0x14, 0x40, 0, 0, 0, 0, 0, 0, 0x34, 0x40};
        ZncFeature holed;
        holed.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0x20}};
        // The counts split the edge list in order and must add up to its length: four edges for
        // the square, then two for the inner ring. Edges 4 and 5 both start at 110000, 210000 and
        // end at 120000, 220000, so 5 is flagged 0x20 to be run backwards and close the ring.
        holed.ringEdgeCounts = {4, 2};
        holed.attributes = {{87, "5"}};
        ZncFeature single;
        single.edges = {{4, 0}, {5, 0x20}};
        single.ringEdgeCounts = {2};
        areas.features = {outer, holed, single};
    }
    cell.groups.push_back(areas);

    ZncGroup coverage;
    coverage.objectClass = 302;
    coverage.geometry = 3;
    coverage.index = ZncIndex::Flat;
    {
        // The three features differ in attribute 18: "1", "2" and absent. The last two share the
        // inner ring, so only the attribute tells them apart.
        ZncFeature covered;
        covered.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
        covered.attributes = {{18, "1"}};
        ZncFeature uncovered;
        uncovered.edges = {{4, 0}, {5, 0x20}};
        uncovered.attributes = {{18, "2"}};
        ZncFeature none;
        none.edges = {{4, 0}, {5, 0x20}};
        coverage.features = {covered, uncovered, none};
    }
    cell.groups.push_back(coverage);

    // The fifth number is the group's place in cell.groups, and the last stays below that group's
    // feature count, even with only 14 points. The second to fourth form keys that CellFileFuzz
    // puts in its feature tables, such as 7, 1, 2 for points and 12, 5, 5 for areas; changed here
    // alone, they would no longer match.
    cell.references = {
        {0, 7, 1, 2, kMixedPoints, 3}, {0, 8, 1, 2, kMixedPoints, 4}, {1, 9, 0, 0, kMixedSoundings, 5},
        {2, 10, 0, 1, kMixedLines, 1}, {3, 11, 0, 1, kMixedAreas, 2}, {3, 12, 5, 5, kMixedAreas, 0},
    };
    return cell;
}

// Portrayal records of PortrayalCell, by number, and the groups that name them:
//   1 SY(ACHARE51)                     anchorage points, field 8 only
//   2 AC(DEPDW);LS(DASH,2,CHMGD)       depth areas, field 4
//   3 SY(ACHARE51);TE('Nr %s',OBJNAM)  anchorage areas, field 4
//   4 as 2 with radar byte 1           depth areas, field 8
//   5 SY(ACHARE51)                     anchorage lines, field 4
//   6 AP(DIAMOND1);LC(ACHARE51)        anchorage areas, field 8
//   7 SY(BOYCAN60), then an unknown code and bytes that are never read
inline std::vector<ZncPortrayalRecord> SamplePortrayalRecords()
{
    const std::vector<uint8_t> anchorage = ZncInstructionBytes().SY("ACHARE51");
    const std::vector<uint8_t> depth = ZncInstructionBytes().AC("DEPDW", 255).LS(1, 2, "CHMGD");
    // The text instruction is spelled out value by value, so the order and width of these calls
    // fix its bytes.
    const std::vector<uint8_t> named = ZncInstructionBytes()
                                           .SY("ACHARE51")
                                           .U8(2)
                                           .Text("'Nr %s'")
                                           .I16(10)
                                           .U8(3)
                                           .U8(1)
                                           .U8(1)
                                           .U8(0)
                                           .U8(0)
                                           .I8(1)
                                           .I8(0)
                                           .U8(0)
                                           .Text("CHBLK")
                                           .I32(29)
                                           .U16(1)
                                           .Text("OBJNAM");
    // Groups name records by place in this list, counted from 1, so inserting one shifts all later
    // numbers. Records 2 and 4 share their instructions and differ only in the second field.
    return {
        {5, 0, 2, 26220, anchorage},
        {1, 0, 1, 13030, depth},
        {5, 0, 2, 26220, named},
        {1, 1, 1, 13030, depth},
        {5, 0, 2, 26220, anchorage},
        {5, 0, 2, 26220, ZncInstructionBytes().U8(12).Text("DIAMOND1").U8(10).Text("ACHARE51")},
        {4, 0, 3, 27010, ZncInstructionBytes().SY("BOYCAN60").U8(99).U8(1).U8(2)},
    };
}

// Anchorage point, area and line groups and a depth-area group that name the sample records.
inline ZncCell PortrayalCell()
{
    ZncCell cell;
    cell.dateStamp = 20190301;
    cell.edges = {
        {{{100000, 200000}, {150000, 200000}}},
        {{{150000, 200000}, {150000, 260000}}},
        {{{150000, 260000}, {100000, 260000}}},
        {{{100000, 260000}, {100000, 200000}}},
    };
    ZncFeature area;
    area.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    area.attributes = {{116, "Outer anchorage"}};
    ZncFeature line;
    line.edges = {{0, 0}};
    ZncFeature point;
    point.x = 120000;
    point.y = 230000;
    point.attributes = {{116, "Inner anchorage"}};

    ZncGroup points;
    points.objectClass = 4;
    points.geometry = 1;
    // In the record table above, field 4 is primaryRecord and field 8 is alternateRecord. This
    // group sets only the latter.
    points.alternateRecord = 1;
    points.features = {point};
    ZncGroup areas;
    areas.objectClass = 4;
    areas.geometry = 3;
    areas.primaryRecord = 3;
    areas.alternateRecord = 6;
    areas.features = {area};
    ZncGroup lines;
    lines.objectClass = 4;
    lines.geometry = 2;
    lines.primaryRecord = 5;
    lines.features = {line};
    ZncGroup depths;
    depths.objectClass = 42;
    depths.geometry = 3;
    depths.primaryRecord = 2;
    depths.alternateRecord = 4;
    depths.features = {area};
    // The same area feature is copied into both area groups, so one shape is drawn from different
    // records. No group names record 7.
    cell.groups = {points, areas, lines, depths};
    cell.portrayalRecords = SamplePortrayalRecords();
    return cell;
}

}  // namespace Velkor::TestSupport
