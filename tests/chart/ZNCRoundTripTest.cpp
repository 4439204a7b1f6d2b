// Writer-made cells read back through the reader: every entry kind, record and geometry kind, with tree and flat
// indexes, against the writer's own model of the cell.
#include <gtest/gtest.h>

#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "tests/chart/ZncSamples.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// The rings of an area feature assembled from the model: edges in order, reversed ones backwards, shared points
// left out.
std::vector<IntPoint> ModelRings(const ZncCell& cell, const ZncFeature& feature, std::vector<int32_t>& parts)
{
    std::vector<IntPoint> points;
    // With no count or a single one, all edges form one ring: five edges without counts become
    // {5}. Only two or more counts are taken as given, and their sum must not exceed the number of
    // edges.
    std::vector<int32_t> rings = feature.ringEdgeCounts.size() > 1
                                     ? feature.ringEdgeCounts
                                     : std::vector<int32_t>{static_cast<int32_t>(feature.edges.size())};
    // Runs on across the rings and is not reset: with counts {2, 3} the first ring takes edges 0
    // and 1, the second edges 2 to 4.
    size_t edge = 0;
    for (int32_t ringEdges : rings) {
        const size_t start = points.size();
        for (int32_t i = 0; i < ringEdges; ++i, ++edge) {
            // A copy, so that reversing it leaves the model's edge as it is for other features
            // that use it.
            std::vector<ZncPoint> edgePoints = cell.edges[static_cast<size_t>(feature.edges[edge].edge)].points;
            if (feature.edges[edge].flags & 0x20) {
                std::reverse(edgePoints.begin(), edgePoints.end());
            }
            // Skipping happens after the reversal, so the point left out is the first in walking
            // order. Edges of 4 and 3 points give 4 + 2 = 6.
            for (size_t k = i == 0 ? 0 : 1; k < edgePoints.size(); ++k) {
                points.push_back({edgePoints[k].x, edgePoints[k].y});
            }
        }
        // Matches the reader, which leaves the part list empty for a single ring.
        if (feature.ringEdgeCounts.size() > 1) {
            parts.push_back(static_cast<int32_t>(points.size() - start));
        }
    }
    return points;
}

// Walks model and file side by side, so the cursor has to yield the features of a group in the
// order they were written.
TEST(ZNCRoundTrip, EveryFeatureReadsBackAsWritten)
{
    for (ZncIndex index : {ZncIndex::Tree, ZncIndex::Flat}) {
        const ZncCell source = MixedCell(index, index);
        ZncLayout layout;
        const std::vector<uint8_t> bytes = WriteZncCell(source, &layout);
        ZNCFile cell;
        ASSERT_TRUE(cell.OpenMemory(bytes.data(), bytes.size()));
        PointBuffer buffer;
        // The state works on this buffer, so points loaded into state.points are read back from
        // buffer below.
        CellReadState state(buffer);
        // Counts the features whose geometry was compared, so that a cell which opens with no
        // groups cannot pass unnoticed.
        size_t checked = 0;
        for (int32_t g = 0; g < cell.GroupCount(); ++g) {
            const ZncGroup& group = source.groups[static_cast<size_t>(g)];
            ZNCFile::FeatureIterator cursor;
            cursor.InitAll(cell, cell.Group(g));
            for (const ZncFeature& feature : group.features) {
                // The cursor starts before the first feature; Next has to succeed before the
                // current record or extent is asked for.
                ASSERT_TRUE(cursor.Next());
                // The record.
                ASSERT_TRUE(cell.ReadFeatureRecord(cursor.CurrentRecordOffset(), state.currentFeature));
                // A map keeps one value per code, the last one written, so the count below is of
                // distinct codes.
                std::map<int32_t, std::string> attributes;
                for (const ZncAttribute& a : feature.attributes) {
                    attributes[a.code] = a.value;
                }
                EXPECT_EQ(state.currentFeature.AttributeCount(), static_cast<int32_t>(attributes.size()));
                for (const auto& [code, value] : attributes) {
                    EXPECT_EQ(state.currentFeature.FindAttribute(code), value);
                }
                // Stays empty when the record has no value block, which then equals the empty
                // block of the model.
                std::vector<uint8_t> block;
                if (const FeatureValueBlock* read = state.currentFeature.ValueBlock()) {
                    read->Serialise(block);
                }
                EXPECT_EQ(block, feature.valueBlock);
                // Kind 1 has no edge list to compare, so these features skip the rest and are not
                // counted in checked.
                if (group.geometry == 1) {
                    continue;
                }
                // The geometry.
                const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
                // For an area this refers to state.currentAreaGeometry itself, so the Read below
                // fills the object that LoadAreaPoints is given later.
                ZNCFile::LineData& data = group.geometry == 3 ? state.currentAreaGeometry : state.currentLineGeometry;
                ASSERT_TRUE(data.Read(cell, entry.geometryOffset, entry.geometrySize));
                EXPECT_EQ(data.FeatureFlags(), feature.featureFlags);
                // An ASSERT, because the loop uses the file's edge count to index the model's
                // edges; the point count below is asserted for the same reason.
                ASSERT_EQ(data.EdgeCount(), static_cast<int32_t>(feature.edges.size()));
                for (int32_t e = 0; e < data.EdgeCount(); ++e) {
                    const ZncEdgeUse& use = feature.edges[static_cast<size_t>(e)];
                    EXPECT_EQ(data.EdgeFlags(e), use.flags);
                    // The model names an edge by index and the file by offset; the layout
                    // translates between them.
                    EXPECT_EQ(data.EdgeOffset(e), layout.edgeOffsets[static_cast<size_t>(use.edge)]);
                    ASSERT_TRUE(state.edgePoints.Read(cell, data.EdgeOffset(e), data.EdgeSize(e)));
                    const auto& model = source.edges[static_cast<size_t>(use.edge)].points;
                    ASSERT_EQ(state.edgePoints.Count(), static_cast<int32_t>(model.size()));
                    for (size_t k = 0; k < model.size(); ++k) {
                        EXPECT_EQ(state.edgePoints.Points()[k], (IntPoint{model[k].x, model[k].y}));
                    }
                }
                if (group.geometry == 3) {
                    // Runs after the edge loop because it is handed the same state.edgePoints that
                    // the loop reads into.
                    ASSERT_TRUE(cell.LoadAreaPoints(state.currentAreaGeometry, state.edgePoints, state.points));
                    std::vector<int32_t> parts;
                    const std::vector<IntPoint> rings = ModelRings(source, feature, parts);
                    EXPECT_EQ(std::vector<IntPoint>(buffer.PointSpan().begin(), buffer.PointSpan().end()), rings);
                    EXPECT_EQ(std::vector<int32_t>(buffer.PartSpan().begin(), buffer.PartSpan().end()), parts);
                }
                ++checked;
            }
            // The group must end with the model's last feature, which catches entries the reader
            // would add.
            EXPECT_FALSE(cursor.Next());
        }
        // The total for one index kind, since checked starts again at 0 for the other.
        EXPECT_EQ(checked, 3u + 3u + 3u);
    }
}

}  // namespace
}  // namespace Velkor
