/*
 * Checks how GeoShape is written to bytes, read back and hit-tested, and how PointBuffer grows and
 * refuses bad input. A GeoShape only points at its points and part lengths, so the vectors, the
 * storage or the buffer behind it have to outlive its use. Serialize appends a blob to a byte
 * vector, and Parse turns such bytes back into a shape with the help of a GeoShapeStorage.
 * Expected blobs are built by hand with BlobBytes, so a matching mistake in writing and reading
 * cannot hide. The last test goes through the shared point buffer and empties it when done.
 */
#include "base/GeoShape.h"

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/PointBuffer.h"

namespace Velkor {
namespace {

// Little-endian bytes of the stored layout, written by hand.
struct BlobBytes {
    std::vector<uint8_t> bytes;
    // Writes the lowest byte first whatever the host's byte order. The value is shifted as
    // unsigned, so -2 becomes FE FF FF FF.
    BlobBytes& Int(int32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        }
        return *this;
    }
    // Like Int, it returns the object itself, so a whole blob can be written as one chain that
    // ends in .bytes.
    BlobBytes& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
};

// Copies nothing: the shape points into the vectors passed in. A braced list lives only until the
// end of the full expression, so such a shape may be used at once but not kept in a variable.
GeoShape MakeShape(uint8_t type, const std::vector<IntPoint>& points, const std::vector<int32_t>& parts = {})
{
    GeoShape shape;
    shape.type = type;
    shape.pointCount = static_cast<int32_t>(points.size());
    shape.points = points.data();
    shape.partCount = static_cast<int32_t>(parts.size());
    // Without part lengths the shape has part count 0 and a null pointer, which stands for a
    // single part.
    shape.partCounts = parts.empty() ? nullptr : parts.data();
    return shape;
}

// Copies the points out, so that they can be compared as a vector.
std::vector<IntPoint> PointsOf(const GeoShape& shape)
{
    return {shape.points, shape.points + shape.pointCount};
}

TEST(PointBuffer, GrowthSteps)
{
    PointBuffer buffer;
    EXPECT_EQ(buffer.PointCapacity(), 0);
    ASSERT_TRUE(buffer.AppendPoint(1, 2));
    EXPECT_EQ(buffer.PointCapacity(), 10);  // an empty buffer makes room for 10
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(buffer.AppendPoint(i, i));
    }
    EXPECT_EQ(buffer.PointCapacity(), 10);
    ASSERT_TRUE(buffer.AppendPoint(3, 4));
    EXPECT_EQ(buffer.PointCapacity(), 20);  // count 10 + 10
    const IntPoint more[5] = {{9, 9}, {8, 8}, {7, 7}, {6, 6}, {5, 5}};
    ASSERT_TRUE(buffer.AppendPoints(more, 5));
    // 11 + 5 = 16 points still fit into 20.
    EXPECT_EQ(buffer.PointCapacity(), 20);
    // Five more make 21, which no longer fits, so the growth happens here: the 21 needed plus 9
    // spare gives 30. The single append that follows finds room.
    ASSERT_TRUE(buffer.AppendPoints(more, 5));
    ASSERT_TRUE(buffer.AppendPoints(more, 1));
    EXPECT_EQ(buffer.PointCount(), 22);
    EXPECT_EQ(buffer.PointCapacity(), 30);  // count 21 + 1 + 9
    EXPECT_EQ(buffer.Points()[0], (IntPoint{1, 2}));
    EXPECT_EQ(buffer.Points()[21], (IntPoint{9, 9}));

    ASSERT_TRUE(buffer.AppendPartLength(4));
    // Part lengths grow in smaller steps, by what is needed plus 2: the first makes room for 3,
    // and the fourth for 4 + 2 = 6.
    EXPECT_EQ(buffer.PartCapacity(), 3);
    ASSERT_TRUE(buffer.AppendPartLength(5));
    ASSERT_TRUE(buffer.AppendPartLength(6));
    ASSERT_TRUE(buffer.AppendPartLength(7));
    EXPECT_EQ(buffer.PartCapacity(), 6);
    EXPECT_EQ(buffer.PartSpan()[3], 7);

    // Reserve takes totals, not additions: with 22 points present the capacity becomes 100, not
    // 122. It does not shrink, so asking for 0 later changes nothing.
    ASSERT_TRUE(buffer.Reserve(100, 2));  // parts already have room
    EXPECT_EQ(buffer.PointCapacity(), 100);
    EXPECT_EQ(buffer.PartCapacity(), 6);
    ASSERT_TRUE(buffer.Reserve(0, 0));
    EXPECT_EQ(buffer.PointCount(), 22);
    EXPECT_EQ(buffer.PartCount(), 4);

    // Clear forgets the points but keeps the memory for reuse.
    buffer.Clear();
    EXPECT_EQ(buffer.PointCount(), 0);
    EXPECT_EQ(buffer.PointCapacity(), 100);
    // SetPointCount moves the count within the existing capacity and does not grow the buffer, so
    // 101 is refused at a capacity of 100.
    EXPECT_FALSE(buffer.SetPointCount(101));
    EXPECT_TRUE(buffer.SetPointCount(100));
}

TEST(PointBuffer, RefusalsLeaveTheBufferAsItWas)
{
    PointBuffer buffer;
    ASSERT_TRUE(buffer.AppendPoint(1, 1));
    // A null source is refused only when points are asked for; the same pointer with a count of 0
    // succeeds at the end of the test.
    EXPECT_FALSE(buffer.AppendPoints(nullptr, 3));
    EXPECT_FALSE(buffer.AppendPoints(buffer.Points(), -1));
    EXPECT_FALSE(buffer.Reserve(kMaxPointBufferItems + 1, 0));
    EXPECT_EQ(buffer.PointCount(), 1);
    // The capacity is checked too: a refused request must not have grown the buffer first.
    EXPECT_EQ(buffer.PointCapacity(), 10);
    EXPECT_TRUE(buffer.AppendPoints(nullptr, 0));
}

TEST(PointBuffer, AppendsItsOwnPointsAcrossAGrowth)
{
    PointBuffer buffer;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(buffer.AppendPoint(i, -i));
    }
    // The buffer has to be exactly full here, otherwise the append would fit and the storage would
    // not move.
    ASSERT_EQ(buffer.PointCapacity(), 10);
    ASSERT_TRUE(buffer.AppendPoints(buffer.Points(), 10));  // the storage moves while copying
    ASSERT_EQ(buffer.PointCount(), 20);
    for (int i = 0; i < 20; ++i) {
        // The second half repeats the first: index 13 holds {3, -3}. Opposite signs for x and y
        // would reveal swapped coordinates.
        EXPECT_EQ(buffer.Points()[i], (IntPoint{i % 10, -(i % 10)}));
    }
}

TEST(GeoShape, ThreePointLineIs33Bytes)
{
    const std::vector<IntPoint> points = {{1, -2}, {300, 400}, {-70000, 5}};
    std::vector<uint8_t> out = {0xAA};  // appended to, not replaced
    // Two counts of 4 bytes, three points of 8 bytes and one type byte: 8 + 24 + 1 = 33. The
    // returned size leaves out the byte that was already in the vector.
    ASSERT_EQ(MakeShape(kShapeLines, points).Serialize(out), 33u);
    BlobBytes expected;
    expected.Byte(0xAA).Int(3).Int(0).Int(1).Int(-2).Int(300).Int(400).Int(-70000).Int(5).Byte(2);
    EXPECT_EQ(out, expected.bytes);

    GeoShapeStorage storage;
    GeoShape shape;
    // Skips the 0xAA in front, as Parse expects the blob to begin at the first byte it is given.
    ASSERT_TRUE(GeoShape::Parse(std::span<const uint8_t>(out).subspan(1), storage, shape));
    EXPECT_EQ(shape.type, kShapeLines);
    EXPECT_EQ(shape.partCount, 0);
    EXPECT_EQ(PointsOf(shape), points);
}

TEST(GeoShape, AreasAreWrittenWithClosedRings)
{
    // A triangle without its closing point gains one.
    const std::vector<IntPoint> triangle = {{0, 0}, {10, 0}, {0, 10}};
    std::vector<uint8_t> out;
    // 9 bytes are fixed, the two counts and the type; the fourth point is the added closing one.
    ASSERT_EQ(MakeShape(kShapeAreas, triangle).Serialize(out), 9u + 4u * 8u);
    GeoShapeStorage storage;
    GeoShape shape;
    ASSERT_TRUE(GeoShape::Parse(out, storage, shape));
    EXPECT_EQ(PointsOf(shape), (std::vector<IntPoint>{{0, 0}, {10, 0}, {0, 10}, {0, 0}}));

    // A closed ring stays as it is; a one-point area becomes three copies; two points gain the first again.
    const std::vector<IntPoint> closed = {{0, 0}, {10, 0}, {0, 10}, {0, 0}};
    // Serialize appends, so without clearing, Parse would read the earlier blob at the front
    // again.
    out.clear();
    EXPECT_EQ(MakeShape(kShapeAreas, closed).Serialize(out), 9u + 4u * 8u);
    out.clear();
    ASSERT_EQ(MakeShape(kShapeAreas, {{7, 8}}).Serialize(out), 9u + 3u * 8u);
    ASSERT_TRUE(GeoShape::Parse(out, storage, shape));
    EXPECT_EQ(PointsOf(shape), (std::vector<IntPoint>{{7, 8}, {7, 8}, {7, 8}}));
    out.clear();
    ASSERT_EQ(MakeShape(kShapeAreas, {{7, 8}, {9, 9}}).Serialize(out), 9u + 3u * 8u);
    ASSERT_TRUE(GeoShape::Parse(out, storage, shape));
    EXPECT_EQ(PointsOf(shape), (std::vector<IntPoint>{{7, 8}, {9, 9}, {7, 8}}));
}

TEST(GeoShape, PartsRoundTrip)
{
    // Two rings, the second open and the first closed: counts adjusted per ring.
    const std::vector<IntPoint> points = {{0, 0}, {40, 0}, {40, 40}, {0, 0}, {10, 10}, {20, 10}, {20, 20}};
    const std::vector<int32_t> parts = {4, 3};
    std::vector<uint8_t> out;
    // The open second ring grows from 3 points to 4, which makes 8 points in all: 9 + 8 + 64 = 81
    // bytes.
    ASSERT_EQ(MakeShape(kShapeAreas, points, parts).Serialize(out), 9u + 2u * 4u + 8u * 8u);
    BlobBytes head;
    // The header carries the counts after closing, 8 points with parts of 4 and 4, not the 7
    // points and {4, 3} passed in.
    head.Int(8).Int(2).Int(4).Int(4);
    EXPECT_TRUE(std::equal(head.bytes.begin(), head.bytes.end(), out.begin()));
    GeoShapeStorage storage;
    GeoShape shape;
    ASSERT_TRUE(GeoShape::Parse(out, storage, shape));
    EXPECT_EQ(shape.partCount, 2);
    EXPECT_EQ(std::vector<int32_t>(shape.partCounts, shape.partCounts + 2), (std::vector<int32_t>{4, 4}));
    // Index 7 is the last point of the second ring, the copy of its first point added on writing.
    EXPECT_EQ(shape.points[7], (IntPoint{10, 10}));

    // Lines keep their parts as they are.
    out.clear();
    ASSERT_EQ(MakeShape(kShapeLines, points, parts).Serialize(out), 9u + 8u + 7u * 8u);
    ASSERT_TRUE(GeoShape::Parse(out, storage, shape));
    EXPECT_EQ(PointsOf(shape), points);
    EXPECT_EQ(shape.type, kShapeLines);
}

TEST(GeoShape, SerializeWritesNothingForEmptyOrInconsistentShapes)
{
    std::vector<uint8_t> out;
    EXPECT_EQ(MakeShape(kShapePoints, {}).Serialize(out), 0u);
    const std::vector<IntPoint> points = {{1, 1}, {2, 2}, {3, 3}};
    // The parts add up to 4 while the shape has 3 points.
    EXPECT_EQ(MakeShape(kShapeLines, points, {2, 2}).Serialize(out), 0u);
    // 4 + -1 matches the 3 points, so a check of the sum alone would let this through; each part
    // length has to be looked at.
    EXPECT_EQ(MakeShape(kShapeLines, points, {4, -1}).Serialize(out), 0u);
    GeoShape missing = MakeShape(kShapeLines, points);
    // Two parts are claimed while the pointer to their lengths is null.
    missing.partCount = 2;
    EXPECT_EQ(missing.Serialize(out), 0u);
    EXPECT_TRUE(out.empty());
}

TEST(GeoShape, ParseRejectsDamagedBlobs)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The smallest possible blob has 9 bytes, so eight are too few. A count of 0x7FFFFFFF times 8
    // does not fit into 32 bits, so the size check must not wrap around. In "empty part" the sum 0
    // + 2 matches the 2 points, and the blob is refused for the zero alone.
    const Case cases[] = {
        {"empty", {}},
        {"eight bytes", BlobBytes().Int(0).Int(0).bytes},
        {"negative point count", BlobBytes().Int(-1).Int(0).Byte(1).bytes},
        {"points past the end", BlobBytes().Int(2).Int(0).Int(1).Int(2).Byte(1).bytes},
        {"huge point count", BlobBytes().Int(0x7FFFFFFF).Int(0).Int(1).Int(2).Byte(1).bytes},
        {"huge part count", BlobBytes().Int(1).Int(0x7FFFFFFF).Int(1).Int(1).Int(2).Byte(2).bytes},
        {"parts that do not add up", BlobBytes().Int(2).Int(2).Int(1).Int(2).Int(0).Int(0).Int(1).Int(1).Byte(1).bytes},
        {"empty part", BlobBytes().Int(2).Int(2).Int(0).Int(2).Int(0).Int(0).Int(1).Int(1).Byte(1).bytes},
        {"unknown type", BlobBytes().Int(1).Int(0).Int(5).Int(6).Byte(4).bytes},
    };
    for (const Case& c : cases) {
        GeoShapeStorage storage;
        GeoShape shape;
        // A leftover value: a failed Parse has to reset the shape, so that a caller who ignores
        // the result does not see an old count or pointer.
        shape.pointCount = 99;
        EXPECT_FALSE(GeoShape::Parse(c.bytes, storage, shape)) << c.what;
        EXPECT_EQ(shape.pointCount, 0) << c.what;
        EXPECT_EQ(shape.points, nullptr) << c.what;
    }
    // A part count of 1 (or below) is one part; bytes after the type are not read.
    GeoShapeStorage storage;
    GeoShape shape;
    // With a part count of 1 no part length is stored; the points follow the two counts directly.
    const std::vector<uint8_t> single = BlobBytes().Int(2).Int(1).Int(1).Int(2).Int(3).Int(4).Byte(2).Byte(0xEE).bytes;
    ASSERT_TRUE(GeoShape::Parse(single, storage, shape));
    EXPECT_EQ(shape.partCount, 1);
    // {2, 3} lies on the segment from {1, 2} to {3, 4}.
    EXPECT_TRUE(shape.HitTest({2, 3}, 0.5));
    // A blob without points is valid, but the shape it gives is not hit even with a huge radius.
    const std::vector<uint8_t> none = BlobBytes().Int(0).Int(0).Byte(3).bytes;
    ASSERT_TRUE(GeoShape::Parse(none, storage, shape));
    EXPECT_EQ(shape.pointCount, 0);
    EXPECT_FALSE(shape.HitTest({0, 0}, 1e9));
}

// Every truncation and many random corruptions of valid blobs parse or fail cleanly (the sanitizers watch the
// reads), and whatever parses is internally consistent.
TEST(GeoShape, TruncatedAndGarbledBlobsNeverReadPastTheEnd)
{
    const std::vector<IntPoint> points = {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {10, 10}, {20, 10}, {20, 20}};
    std::vector<std::vector<uint8_t>> blobs(3);
    MakeShape(kShapeAreas, points, {4, 3}).Serialize(blobs[0]);
    MakeShape(kShapeLines, points).Serialize(blobs[1]);
    MakeShape(kShapePoints, points, {1, 6}).Serialize(blobs[2]);
    // A fixed seed gives the same corruptions in every run, so a failure can be repeated.
    std::mt19937 random(9);
    for (const std::vector<uint8_t>& blob : blobs) {
        // Stops one byte short of the full blob. The type byte comes last, so every shorter copy
        // has to be refused.
        for (size_t length = 0; length < blob.size(); ++length) {
            // Each truncated copy lives in a buffer of exactly its length.
            const std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(length));
            GeoShapeStorage storage;
            GeoShape shape;
            EXPECT_FALSE(GeoShape::Parse(cut, storage, shape)) << length;
        }
        for (int round = 0; round < 2000; ++round) {
            std::vector<uint8_t> garbled = blob;
            // One to four bytes are overwritten, possibly with the value they already had or twice
            // in one place. A garbled blob may therefore still be valid, which is why success is
            // allowed below.
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                garbled[random() % garbled.size()] = static_cast<uint8_t>(random());
            }
            GeoShapeStorage storage;
            GeoShape shape;
            if (GeoShape::Parse(garbled, storage, shape)) {
                ASSERT_GE(shape.pointCount, 0);
                // The points claimed must fit into the bytes given. The check for a negative count
                // comes first, since the cast would turn one into a huge number.
                ASSERT_LE(9u + 8u * static_cast<size_t>(shape.pointCount), garbled.size());
                // The answers do not matter here; these calls make the code read through the
                // shape's pointers.
                shape.HitTest({5, 5}, 3.0);
                std::vector<uint8_t> again;
                shape.Serialize(again);
            }
        }
    }
}

TEST(GeoShape, HitTestPointsAndLines)
{
    const std::vector<IntPoint> points = {{0, 0}, {10, 10}};
    const GeoShape dots = MakeShape(kShapePoints, points);
    EXPECT_TRUE(dots.HitTest({10, 10}, 0.0));
    EXPECT_FALSE(dots.HitTest({10, 11}, 0.0));
    EXPECT_TRUE(dots.HitTest({13, 14}, 5.0));  // exactly 5 away
    // {13, 14} is 3 and 4 away from {10, 10}, so the distance is 5. The limit itself still counts
    // as a hit, and anything below it does not.
    EXPECT_FALSE(dots.HitTest({13, 14}, 4.999));

    const std::vector<IntPoint> polyline = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}};
    const std::vector<int32_t> parts = {3, 2};
    const GeoShape line = MakeShape(kShapeLines, polyline, parts);
    EXPECT_TRUE(line.HitTest({5, 2}, 2.0));
    EXPECT_FALSE(line.HitTest({5, 2}, 1.9));
    // {15, 10} lies exactly on the line from {10, 10} to {20, 10}, where one part ends and the
    // next begins. Joined parts would give distance 0; kept apart, the nearest point is 5 away.
    EXPECT_FALSE(line.HitTest({15, 10}, 1.0));  // between the parts: no segment joins them
    EXPECT_TRUE(line.HitTest({21, 15}, 1.0));

    // Part counts that do not add up, or parts too short, make every test fail.
    EXPECT_FALSE(MakeShape(kShapeLines, polyline, {3, 3}).HitTest({0, 0}, 100.0));
    // 4 + 1 adds up to the 5 points, but a line part needs two. The short part spoils the whole
    // shape, although {0, 0} lies on the first part.
    EXPECT_FALSE(MakeShape(kShapeLines, polyline, {4, 1}).HitTest({0, 0}, 100.0));
    EXPECT_FALSE(MakeShape(kShapeLines, {{1, 1}}).HitTest({1, 1}, 100.0));
    EXPECT_FALSE(MakeShape(4, polyline).HitTest({0, 0}, 100.0));
    EXPECT_FALSE(MakeShape(kShapeNone, polyline).HitTest({0, 0}, 100.0));
}

TEST(GeoShape, HitTestAreasWithHoles)
{
    // A square with a square hole, rings not closed.
    const std::vector<IntPoint> points = {{0, 0},   {100, 0}, {100, 100}, {0, 100},
                                          {40, 40}, {60, 40}, {60, 60},   {40, 60}};
    const std::vector<int32_t> parts = {4, 4};
    const GeoShape area = MakeShape(kShapeAreas, points, parts);
    // The hole runs from 40 to 60, so its centre is 10 away from each side: a radius of 5 misses
    // and 10 just reaches.
    EXPECT_FALSE(area.HitTest({50, 50}, 5.0));  // in the hole, far from both rings
    EXPECT_TRUE(area.HitTest({50, 50}, 10.0));  // in the hole, within reach of its edge
    EXPECT_TRUE(area.HitTest({20, 20}, 1.0));   // between the rings
    // The edge from {0, 100} back to {0, 0} is not stored; the hit test closes the ring itself.
    EXPECT_TRUE(area.HitTest({-3, 50}, 3.0));   // near the closing edge of the outer ring
    EXPECT_FALSE(area.HitTest({-3, 50}, 2.0));
    EXPECT_FALSE(area.HitTest({150, 50}, 10.0));

    const std::vector<IntPoint> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const GeoShape single = MakeShape(kShapeAreas, square);
    // The centre is 50 away from the nearest edge, so this hit comes from lying inside and not
    // from the distance.
    EXPECT_TRUE(single.HitTest({50, 50}, 0.0));
}

TEST(GeoShape, PointSegmentDistance)
{
    // Both ends are the same point, so the segment has length 0 and the projection would divide by
    // it. The distance to that point is expected.
    EXPECT_DOUBLE_EQ(PointSegmentDistance({3, 4}, {0, 0}, {0, 0}), 5.0);
    EXPECT_DOUBLE_EQ(PointSegmentDistance({5, 3}, {0, 0}, {10, 0}), 3.0);
    // The foot of the perpendicular falls before the start, so the distance is taken to the end
    // point {0, 0}: 3 and 4 give 5. Measured to the endless line it would be 4. The next check
    // does the same beyond the other end.
    EXPECT_DOUBLE_EQ(PointSegmentDistance({-3, 4}, {0, 0}, {10, 0}), 5.0);
    EXPECT_DOUBLE_EQ(PointSegmentDistance({13, 4}, {0, 0}, {10, 0}), 5.0);
    EXPECT_DOUBLE_EQ(PointSegmentDistance({0, 7}, {0, 0}, {10, 0}), 7.0);
}

TEST(GeoShape, CopyToPointBuffer)
{
    const std::vector<IntPoint> points = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    const std::vector<int32_t> parts = {2, 3};
    // CopyToPointBuffer takes no target; it writes into this shared buffer.
    PointBuffer& shared = SharedPointBuffer();
    ASSERT_TRUE(MakeShape(kShapeLines, points, parts).CopyToPointBuffer());
    EXPECT_EQ(std::vector<IntPoint>(shared.PointSpan().begin(), shared.PointSpan().end()), points);
    EXPECT_EQ(std::vector<int32_t>(shared.PartSpan().begin(), shared.PartSpan().end()), parts);

    // A single part leaves the part count at 0.
    ASSERT_TRUE(MakeShape(kShapeLines, {{1, 1}, {2, 2}}).CopyToPointBuffer());
    // The copy replaces the earlier content: 2 points, not 5 + 2.
    EXPECT_EQ(shared.PointCount(), 2);
    EXPECT_EQ(shared.PartCount(), 0);

    // A shape made from the buffer itself is refused and the buffer stays as it was.
    const GeoShape own = GeoShape::FromPointBuffer(shared, kShapeLines);
    EXPECT_FALSE(own.CopyToPointBuffer());
    EXPECT_EQ(shared.PointCount(), 2);
    EXPECT_EQ(shared.Points()[1], (IntPoint{2, 2}));
    // Other code in the process uses the same buffer, so it is left empty.
    shared.Clear();
}

}  // namespace
}  // namespace Velkor
