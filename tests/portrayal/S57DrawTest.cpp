/*
 * Checks the draw lists built for a chart cell: which instruction lists the first and second pass
 * accept, how edges shared between features are merged and ordered, how area rings are joined and
 * clipped, and what Clear gives back. SetCurrentCell ties a builder to a cell and its read state,
 * ReadGeometry puts one feature into that state, and the feature and area calls then work on
 * whatever was read last. Edges added directly keep a pointer to the caller's list, while
 * submitted lists are handed over and interned, so equal ones are stored once. Item, record and
 * array memory comes from a shared pool, whose counters reveal leaks.
 */
#include "portrayal/S57Draw.h"

#include <vector>

#include <gtest/gtest.h>

#include "base/PolygonClipper.h"
#include "chart/PortrayalRecords.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/DrawItems.h"
#include "tests/portrayal/PortrayalFixture.h"
#include "tests/support/portrayal/DrawListText.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// Shared by the tests in this process, so a test sets it to 0 before it counts.
int deletedInstructions = 0;
// A text instruction that makes its own deletion visible. The base destructor is virtual, so
// deletion through a base pointer is counted too.
class CountedTX : public InstTX {
public:
    ~CountedTX() override { ++deletedInstructions; }
};

// Edges: e0 (0,0)-(100,0), e1 (100,0)-(100,100), e2 (0,100)-(100,100), e3 (0,100)-(0,0), e4 (200,0)-(300,0),
// e5 a closed triangle (10,10) (20,10) (20,20) (10,10).
std::vector<ZncEdge> SquareEdges()
{
    // Taken as e0, e1, e2 backwards, e3 the edges close the square: (0,0), (100,0), (100,100),
    // (0,100), (0,0).
    return {
        {{{0, 0}, {100, 0}}}, {{{100, 0}, {100, 100}}}, {{{0, 100}, {100, 100}}},
        {{{0, 100}, {0, 0}}}, {{{200, 0}, {300, 0}}},   {{{10, 10}, {20, 10}, {20, 20}, {10, 10}}},
    };
}

// Group 0: one area over the square (e2 taken backwards) with e1 not part of its boundary and e3 not drawn, and a
// second area with the triangle as a hole. Group 1: one line along e0, e4 (flag 0x80) and e2 backwards.
ZncCell EdgeCell()
{
    ZncCell cell;
    cell.edges = SquareEdges();
    ZncGroup areas;
    areas.objectClass = Fixture::kDEPARE;
    areas.geometry = 3;
    ZncFeature square;
    // The second number holds flags: 0x20 takes the edge backwards, 0x80 marks it as outside an
    // area's boundary and 0x10 hides it. Offered as an area, this feature therefore yields e0 and
    // e2 reversed.
    square.edges = {{0, 0}, {1, 0x80}, {2, 0x20}, {3, 0x10}};
    areas.features.push_back(square);
    ZncFeature holed;
    holed.edges = {{0, 0}, {1, 0}, {2, 0x20}, {3, 0}, {5, 0}};
    // Edges per ring, in the order of the edge list: the first four form the outer ring and the
    // fifth, the triangle, the hole.
    holed.ringEdgeCounts = {4, 1};
    areas.features.push_back(holed);
    ZncFeature broken = holed;
    // Asks for 4 + 3 = 7 edges where the feature has five, which must make loading the area fail.
    broken.ringEdgeCounts = {4, 3};
    areas.features.push_back(broken);
    cell.groups.push_back(areas);
    ZncGroup lines;
    lines.objectClass = Fixture::kDEPCNT;
    lines.geometry = 2;
    ZncFeature line;
    line.edges = {{0, 0}, {4, 0x80}, {2, 0x20}, {3, 0x10}};
    lines.features.push_back(line);
    cell.groups.push_back(lines);
    return cell;
}

class S57DrawTest : public PortrayalTest {
protected:
    void SetUp() override
    {
        PortrayalTest::SetUp();
        cell_ = std::make_unique<TestCell>(EdgeCell());
        // Only builder_ gets the cell here; tests that use first_ or second_ set it on them first.
        builder_.SetCurrentCell(&cell_->File(), &cell_->State());
    }
    void TearDown() override
    {
        // The builders are members and are destroyed only after TearDown returns, so their
        // contents are released here, while the base fixture is still up.
        builder_.Clear();
        first_.Clear();
        second_.Clear();
        PortrayalTest::TearDown();
    }

    // Builders key an edge by its offset, not by its index in the cell.
    int32_t Edge(size_t index) const { return cell_->Layout().edgeOffsets[index]; }
    // The stored edges as "name priority [list]" in drawing order.
    std::vector<std::string> Stored(const S57Draw& builder) const
    {
        std::vector<EdgeRecord*> records;
        builder.EdgeRecordsInDrawingOrder(records);
        std::vector<std::string> out;
        for (const EdgeRecord* record : records) {
            out.push_back(cell_->EdgeName(record->EdgeOffset) + (record->Reversed != 0 ? " reversed" : "") + " " +
                          std::to_string(record->Priority) + " " + DescribeList(*record->Instructions, Library()));
        }
        return out;
    }

    std::unique_ptr<TestCell> cell_;
    S57Draw builder_;
    S57DrawC first_;
    S57DrawT second_;
};

// Every distinct list offered for an edge is kept, each with its own fields, and they come out in drawing order
// (priority first, then order key, then the order offered); the edge is held once. The same list offered again keeps
// one record, which takes the later fields unless the later priority is lower.
TEST_F(S57DrawTest, AnEdgeCarriesEveryDistinctListInPriorityOrder)
{
    const InstList three = List("LS(SOLD,1,CHBLK)");
    const InstList five = List("LS(DASH,2,CHMGD)");
    const InstList four = List("LS(DOTT,1,CHBLK)");
    const InstList alsoFive = List("LC(CTYARE51)");
    // The arguments are offset, size, second-pass-only flag, reversed flag, priority, list and
    // order key.
    EXPECT_TRUE(builder_.AddEdgeItem(Edge(0), 16, 0, 0, 3, three, 10));
    EXPECT_TRUE(builder_.AddEdgeItem(Edge(0), 16, 1, 1, 5, five, 20));
    EXPECT_TRUE(builder_.AddEdgeItem(Edge(0), 16, 0, 0, 4, four, 30));
    EXPECT_TRUE(builder_.AddEdgeItem(Edge(0), 16, 0, 0, 5, alsoFive, 20));
    EXPECT_EQ(builder_.Edges().Size(), 1u);
    // The two lists of priority 5 also share order key 20, so the order in which they were offered
    // decides: DASH before CTYARE51.
    EXPECT_EQ(Stored(builder_), (std::vector<std::string>{
                                    "e0 3 [LS(SOLD,1,CHBLK)]",
                                    "e0 4 [LS(DOTT,1,CHBLK)]",
                                    "e0 reversed 5 [LS(DASH,2,CHMGD)]",
                                    "e0 5 [LC(CTYARE51)]",
                                }));
    // The same list again: a lower priority changes nothing, an equal or higher one takes the later fields.
    EXPECT_TRUE(builder_.AddEdgeItem(Edge(0), 16, 0, 0, 2, five, 50));
    // Priority 6 beats the stored 3, so this list moves from first to last. The size of 99 is
    // ignored because the edge is already known with size 16.
    EXPECT_TRUE(builder_.AddEdgeItem(Edge(0), 99, 0, 0, 6, three, 60));
    std::vector<EdgeRecord*> records;
    builder_.EdgeRecordsInDrawingOrder(records);
    ASSERT_EQ(records.size(), 4u);
    const EdgeRecord& last = *records.back();
    EXPECT_EQ(last.Instructions, &three);
    EXPECT_EQ(last.Priority, 6);
    EXPECT_EQ(last.OrderKey, 60);
    EXPECT_EQ(last.EdgeSize, 16);  // the offset and size stay
    // The order is now 4, 5, 5, 6. This record was offered again at priority 2, below its 5, so it
    // kept order key 20 rather than taking 50.
    EXPECT_EQ(records[1]->Instructions, &five);
    EXPECT_EQ(records[1]->OrderKey, 20);
    EXPECT_EQ(records[1]->SecondPassOnly, 1);
}

TEST_F(S57DrawTest, FeatureEdgesSkipHiddenEdgesAndAreaEdgesOutsideTheBoundary)
{
    const InstList list = List("LS(SOLD,1,CHBLK)");
    ASSERT_TRUE(cell_->ReadGeometry(0, 0));
    ASSERT_TRUE(cell_->ReadGeometry(1, 0));
    // The line read last has edges, but only geometries 2 (line) and 3 (area) offer them; 1 and 4
    // are refused and store nothing.
    EXPECT_FALSE(builder_.AddFeatureEdges(1, 0, 3, list, 0));
    EXPECT_FALSE(builder_.AddFeatureEdges(4, 0, 3, list, 0));
    EXPECT_TRUE(builder_.Edges().Empty());

    // The read state still holds the line feature. It is the geometry argument that decides about
    // flag 0x80: as an area e4 is left out, as a line below it is kept. The hidden e3 is missing
    // both times.
    EXPECT_TRUE(builder_.AddFeatureEdges(3, 0, 3, list, 0));
    EXPECT_EQ(Stored(builder_),
              (std::vector<std::string>{"e0 3 [LS(SOLD,1,CHBLK)]", "e2 reversed 3 [LS(SOLD,1,CHBLK)]"}));
    builder_.Clear();
    // Clear also forgets the cell, so it has to be set again before edges can be added.
    builder_.SetCurrentCell(&cell_->File(), &cell_->State());
    EXPECT_TRUE(builder_.AddFeatureEdges(2, 0, 3, list, 0));
    // The feature names e4 before e2, but with equal priority and order key the lower offset is
    // drawn first.
    EXPECT_EQ(Stored(builder_), (std::vector<std::string>{"e0 3 [LS(SOLD,1,CHBLK)]", "e2 reversed 3 [LS(SOLD,1,CHBLK)]",
                                                          "e4 3 [LS(SOLD,1,CHBLK)]"}));

    // Without a read state there are no edges to offer.
    builder_.SetCurrentCell(&cell_->File(), nullptr);
    EXPECT_FALSE(builder_.AddFeatureEdges(2, 0, 9, list, 0));
}

TEST_F(S57DrawTest, EachPassTakesOnlyTheListsItDraws)
{
    ASSERT_TRUE(cell_->ReadGeometry(1, 0));
    first_.SetCurrentCell(&cell_->File(), &cell_->State());
    second_.SetCurrentCell(&cell_->File(), &cell_->State());
    // In the rows with the flag set the list goes to the second pass alone. That moves SY on a
    // line from the first pass to the second, and gets AC accepted although neither pass takes it
    // on a line without the flag.
    const struct {
        const char* list;
        uint8_t secondPassOnly;
        bool first;
        bool second;
    } cases[] = {
        {"LS(SOLD,1,CHBLK)", 0, false, true}, {"LS(SOLD,1,CHBLK)", 1, false, true},
        {"SY(BOYCAN60)", 0, true, false},     {"SY(BOYCAN60)", 1, false, true},
        {"AC(DEPVS)", 1, false, true},        {"AC(DEPVS)", 0, false, false},
        {"LC(CTYARE51)", 0, false, true},     {"TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)", 0, true, false},
        {"CS(QUAPOS01)", 0, false, true},     {"CS(SLCONS03)", 0, false, true},
        {"CS(DEPCNT02)", 0, true, true},      {"CS(RESTRN01)", 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + (c.secondPassOnly != 0 ? " second pass only" : ""));
        const InstList list = List(c.list);
        // One instruction per row, so the answer can be put down to that instruction.
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(first_.AddFeatureEdges(2, c.secondPassOnly, 1, list, 0), c.first);
        EXPECT_EQ(second_.AddFeatureEdges(2, c.secondPassOnly, 1, list, 0), c.second);
        // A single edge offered directly must be judged by the same rule as the edges of a
        // feature.
        EXPECT_EQ(first_.AddEdgeItem(Edge(1), 16, c.secondPassOnly, 0, 1, list, 0), c.first);
        EXPECT_EQ(second_.AddEdgeItem(Edge(1), 16, c.secondPassOnly, 0, 1, list, 0), c.second);
        // The records point at this row's list, which dies at the end of the loop body, so they
        // are dropped first. Unlike Clear this keeps the current cell, and the next row can add
        // edges straight away.
        first_.ReleaseEdgeRecords();
        second_.ReleaseEdgeRecords();
    }
}

TEST(PassListTests, WhatEachPassFindsInAList)
{
    auto library = MakePortrayalLibrary();
    // The first pass answers alike for lines and areas, hence one column for both; the second has
    // a column for each geometry. SY shows the split: on a point it belongs to the second pass, on
    // a line or area to the first. A list counts as soon as one instruction does: in the last row
    // AC brings the second-pass area and RESTRN01 the rest.
    const struct {
        const char* list;
        bool firstPoint, firstOther;
        bool secondPoint, secondLine, secondArea;
    } cases[] = {
        {"SY(BOYCAN60)", false, true, true, false, false},
        {"TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)", true, true, false, false, false},
        {"TE('%s','OBJNAM',1,2,2,'15110',0,0,CHBLK,26)", true, true, false, false, false},
        {"CS(LIGHTS05)", true, true, true, true, true},
        {"CS(SYMINS02)", true, true, true, true, true},
        {"CS(QUAPOS01)", false, false, true, true, true},
        {"CS(SLCONS03)", false, false, true, true, true},
        {"CS(RESTRN01)", false, true, true, true, false},
        {"CS(DEPARE02)", false, true, true, true, true},
        {"LS(SOLD,1,CHBLK)", false, false, false, true, true},
        {"LC(CTYARE51)", false, false, false, true, true},
        {"AC(DEPVS)", false, false, false, false, true},
        {"AP(DIAMOND1)", false, false, false, false, true},
        {"SY(BOYCAN60,ORIENT)", false, true, true, false, false},
        {"", false, false, false, false, false},
        {"AC(DEPVS);CS(RESTRN01)", false, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const InstList list = ParseList(c.list, *library);
        EXPECT_EQ(HasFirstPassInstructions(1, list), c.firstPoint);
        EXPECT_EQ(HasFirstPassInstructions(2, list), c.firstOther);
        EXPECT_EQ(HasFirstPassInstructions(3, list), c.firstOther);
        EXPECT_EQ(HasSecondPassInstructions(1, list), c.secondPoint);
        EXPECT_EQ(HasSecondPassInstructions(2, list), c.secondLine);
        EXPECT_EQ(HasSecondPassInstructions(3, list), c.secondArea);
        // Geometries outside 1 to 3 find nothing, even for lists that match points, lines and
        // areas.
        EXPECT_FALSE(HasSecondPassInstructions(0, list));
        EXPECT_FALSE(HasSecondPassInstructions(4, list));
    }
}

TEST_F(S57DrawTest, EqualListsInternOnceAndListsNoEdgeTookAreDeleted)
{
    second_.SetCurrentCell(&cell_->File(), &cell_->State());
    ASSERT_TRUE(cell_->ReadGeometry(1, 0));
    // The builder takes ownership of the list. Since at least one edge accepts it, the list is
    // kept and interned.
    EXPECT_TRUE(second_.SubmitFeatureEdges(2, 0, 3, NewList("LS(SOLD,1,CHBLK);LC(CTYARE51)"), 1));
    // The lookup goes by content: a separately parsed list finds the stored one, which requires
    // equal lists to have equal hashes.
    const InstList* interned = second_.FindInternedList(List("LS(SOLD,1,CHBLK);LC(CTYARE51)"));
    ASSERT_NE(interned, nullptr);
    EXPECT_EQ(HashInstructionList(*interned), HashInstructionList(List("LS(SOLD,1,CHBLK);LC(CTYARE51)")));
    // The same instructions again: the new list is dropped and the interned one used.
    ASSERT_TRUE(cell_->ReadGeometry(0, 0));
    EXPECT_TRUE(second_.SubmitFeatureEdges(3, 0, 4, NewList("LS(SOLD,1,CHBLK);LC(CTYARE51)"), 2));
    EXPECT_EQ(second_.InternedListCount(), 1u);
    // The line and the area share e2. Its record still points at the list interned for the line,
    // not at the second copy.
    EXPECT_EQ(second_.Edges().Find(Edge(2))->Instructions, interned);
    // The same instructions in another order are another list.
    EXPECT_EQ(second_.FindInternedList(List("LC(CTYARE51);LS(SOLD,1,CHBLK)")), nullptr);
    // Order counts because instructions are drawn in sequence, so swapping the two makes a second
    // interned list.
    EXPECT_TRUE(second_.SubmitFeatureEdges(3, 0, 5, NewList("LC(CTYARE51);LS(SOLD,1,CHBLK)"), 3));
    EXPECT_EQ(second_.InternedListCount(), 2u);

    // A list that no edge takes (one the pass does not draw) is deleted; one of a lower priority is taken too.
    deletedInstructions = 0;
    auto refused = std::make_unique<InstList>();
    refused->Append(std::make_unique<CountedTX>());
    // The second pass draws no text, so no edge takes the list. Ownership has passed all the same:
    // the call deletes it and the interned count stays at 2.
    EXPECT_FALSE(second_.SubmitFeatureEdges(3, 0, 9, std::move(refused), 4));
    EXPECT_EQ(deletedInstructions, 1);
    EXPECT_EQ(second_.InternedListCount(), 2u);
    auto lower = NewList("LS(DASH,1,CHBLK)");
    // Priority 1 is below the 4 and 5 that e0 and e2 already carry, but the list is new to them,
    // so it is added beside the others.
    EXPECT_TRUE(second_.SubmitFeatureEdges(3, 0, 1, std::move(lower), 5));
    EXPECT_EQ(second_.InternedListCount(), 3u);

    second_.Clear();
    EXPECT_EQ(second_.InternedListCount(), 0u);
    EXPECT_TRUE(second_.Edges().Empty());
    EXPECT_EQ(second_.CurrentCell(), nullptr);
    EXPECT_EQ(second_.ReadState(), nullptr);
}

TEST_F(S57DrawTest, EdgesAreDrawnByPriorityThenOrderKeyThenOffset)
{
    const InstList list = List("LS(SOLD,1,CHBLK)");
    // e4 is offered before e3 with the same priority and key, so that their order in the result
    // shows the offset at work and not the order of the calls.
    builder_.AddEdgeItem(Edge(4), 16, 0, 0, 2, list, 7);
    builder_.AddEdgeItem(Edge(3), 16, 0, 0, 2, list, 7);
    builder_.AddEdgeItem(Edge(0), 16, 0, 0, 2, list, 9);
    builder_.AddEdgeItem(Edge(1), 16, 0, 0, 1, list, 50);
    builder_.AddEdgeItem(Edge(2), 16, 0, 0, 2, list, 0);
    std::vector<EdgeRecord*> records;
    builder_.EdgeRecordsInDrawingOrder(records);
    std::vector<std::string> names;
    for (const EdgeRecord* record : records) {
        names.push_back(cell_->EdgeName(record->EdgeOffset));
    }
    // e1 leads with priority 1 in spite of order key 50. Among those of priority 2, e2 has key 0,
    // e3 and e4 tie at 7 and go by offset, and e0 comes last with 9.
    EXPECT_EQ(names, (std::vector<std::string>{"e1", "e2", "e3", "e4", "e0"}));
}

TEST_F(S57DrawTest, ClearEmptiesEverythingAndGivesTheBlocksBack)
{
    // Clear must also work on a builder that never had a cell or an item.
    S57DrawC empty;
    empty.Clear();
    EXPECT_TRUE(empty.AreaItems().empty());
    EXPECT_TRUE(empty.TextItems().empty());
    EXPECT_TRUE(empty.Edges().Empty());

    deletedInstructions = 0;
    // Read once for both builds: Clear makes the builder forget the cell but leaves the feature in
    // the cell's own read state.
    ASSERT_TRUE(cell_->ReadGeometry(0, 0));
    ZNCFile::FeatureGroup group;
    PortrayalRecord record;
    record.instructions = List("SY(BOYCAN60)");
    const uint16_t symbols[] = {0, 1};
    // Queued by pointer and not owned, so it is declared outside the lambda and outlives the items
    // that refer to it.
    const InstTX text;
    // Fills every kind of list and can be run again unchanged, so that pool use after the second
    // run can be compared with the first.
    auto build = [&] {
        first_.SetCurrentCell(&cell_->File(), &cell_->State());
        first_.AreaItems().emplace_back(new S57Draw::DrawItemL(group, record));
        first_.AreaItems().emplace_back(new S57Draw::DrawItemA(0, 8, NewList("AC(DEPVS)"), 1));
        first_.LineItems().emplace_back(new S57Draw::DrawItemL(group, record));
        first_.PointItems().emplace_back(new S57Draw::DrawItemSYS(1, 2, symbols, 3));
        EXPECT_TRUE(first_.SubmitFeatureEdges(3, 0, 1, NewList("SY(LOWACC01)"), 0));
        EXPECT_TRUE(first_.QueueText(1, 2, 3, text, 4));
        EXPECT_TRUE(first_.QueueOwnedText(5, 6, 7, std::make_unique<CountedTX>(), 8));
        // A null instruction is refused and queues nothing, which leaves two text items.
        EXPECT_FALSE(first_.QueueOwnedText(5, 6, 7, nullptr, 8));
    };
    build();
    ASSERT_EQ(first_.TextItems().size(), 2u);
    EXPECT_EQ(first_.TextItems()[0]->Instruction, &text);
    EXPECT_EQ(first_.TextItems()[0]->Owned, 0);
    EXPECT_EQ(first_.TextItems()[1]->Owned, 1);
    EXPECT_EQ(first_.TextItems()[1]->Priority, 8);
    // The area offers e0 and e2; e1 is outside its boundary and e3 is hidden. Both edges share the
    // one submitted list.
    EXPECT_EQ(first_.Edges().Size(), 2u);
    EXPECT_EQ(first_.InternedListCount(), 1u);

    first_.Clear();
    // The owned text was deleted exactly once; the borrowed one stays with the test.
    EXPECT_EQ(deletedInstructions, 1);
    EXPECT_TRUE(first_.AreaItems().empty());
    EXPECT_TRUE(first_.LineItems().empty());
    EXPECT_TRUE(first_.PointItems().empty());
    EXPECT_TRUE(first_.TextItems().empty());
    EXPECT_TRUE(first_.Edges().Empty());
    EXPECT_EQ(first_.InternedListCount(), 0u);
    EXPECT_EQ(first_.CurrentCell(), nullptr);

    // Every item, record and array went back to the pool: the same cell again needs no new chunk.
    const DrawItemPool& pool = *TheDrawItemPool();
    // Taken after the first build and Clear, when the pool has already grown to what this cell
    // needs. A block not returned would force new memory in the second build.
    const size_t chunkBytes = pool.TotalChunkBytes();
    const uint64_t heapCalls = pool.HeapAllocations();
    build();
    first_.Clear();
    EXPECT_EQ(pool.TotalChunkBytes(), chunkBytes);
    EXPECT_EQ(pool.HeapAllocations(), heapCalls);
    // One owned text per build.
    EXPECT_EQ(deletedInstructions, 2);
}

TEST_F(S57DrawTest, TheProcessWideBuildersAreMadeOnce)
{
    // Two calls must give the same object; separate instances would split the items of one pass
    // over several lists.
    EXPECT_EQ(&FirstPassDrawList(), &FirstPassDrawList());
    EXPECT_EQ(&SecondPassDrawList(), &SecondPassDrawList());
    EXPECT_EQ(FirstPassDrawList().CurrentCoverageMask(), nullptr);
}

TEST_F(S57DrawTest, AnAreaOnScreenJoinsItsEdgesAndRings)
{
    IntRect box;
    // SetUp has already set a cell, so it is removed to reach the case without one.
    builder_.Clear();
    EXPECT_EQ(builder_.LoadAreaOnScreen(box), nullptr);  // no cell
    builder_.SetCurrentCell(&cell_->File(), &cell_->State());

    ASSERT_TRUE(cell_->ReadGeometry(0, 1));
    const PointBuffer* points = builder_.LoadAreaOnScreen(box);
    ASSERT_NE(points, nullptr);
    // The result is the cell's own point buffer, not a copy, so it belongs to the read state.
    EXPECT_EQ(points, &cell_->State().points);
    // Where two edges meet, the shared point is written once: four edges of two points give five
    // points, not eight. The hole follows as a part of its own, with four points.
    EXPECT_EQ(std::vector<IntPoint>(points->PointSpan().begin(), points->PointSpan().end()),
              (std::vector<IntPoint>{
                  {0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 10}}));
    EXPECT_EQ(std::vector<int32_t>(points->PartSpan().begin(), points->PartSpan().end()), (std::vector<int32_t>{5, 4}));
    EXPECT_EQ(box, (IntRect{0, 0, 100, 100}));

    // Inside the clipper's rectangle the rings come back as they are; across it they are clipped to it.
    PolygonClipper::Instance().SetClipRect(-10, -10, 500, 500);
    // The rectangle encloses the whole square, so the call returns the cell's buffer and leaves
    // the clipper's output out of it.
    EXPECT_EQ(builder_.LoadAreaOnScreenClipped(box), &cell_->State().points);
    PolygonClipper::Instance().SetClipRect(0, 0, 50, 50);
    const PointBuffer* clipped = builder_.LoadAreaOnScreenClipped(box);
    ASSERT_NE(clipped, nullptr);
    // Once clipping is needed the points live in the shared clipper's output, and the box shrinks
    // with them from 100 to 50.
    EXPECT_EQ(clipped, &PolygonClipper::Instance().Output());
    EXPECT_EQ(box, (IntRect{0, 0, 50, 50}));
    for (const IntPoint& p : clipped->PointSpan()) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 50 && p.y >= 0 && p.y <= 50) << p.x << "," << p.y;
    }

    // Ring edge counts that ask for more edges than the area has fail.
    ASSERT_TRUE(cell_->ReadGeometry(0, 2));
    // Reading the feature succeeds; the bad ring counts only show when the rings are joined, and
    // both load calls answer with null.
    EXPECT_EQ(builder_.LoadAreaOnScreen(box), nullptr);
    EXPECT_EQ(builder_.LoadAreaOnScreenClipped(box), nullptr);
}

TEST_F(S57DrawTest, ASingleRingTakesAReversedEdgeBackwards)
{
    ZncCell source;
    source.edges = SquareEdges();
    ZncGroup areas;
    areas.objectClass = Fixture::kLNDARE;
    areas.geometry = 3;
    ZncFeature square;
    // Walks the square the other way round, starting with a reversed edge: e3 backwards gives
    // (0,0), (0,100), e2 adds (100,100), e1 backwards (100,0) and e0 backwards returns to (0,0).
    square.edges = {{3, 0x20}, {2, 0}, {1, 0x20}, {0, 0x20}};
    areas.features.push_back(square);
    source.groups.push_back(areas);
    TestCell cell(source);
    builder_.SetCurrentCell(&cell.File(), &cell.State());
    ASSERT_TRUE(cell.ReadGeometry(0, 0));
    IntRect box;
    const PointBuffer* points = builder_.LoadAreaOnScreen(box);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(std::vector<IntPoint>(points->PointSpan().begin(), points->PointSpan().end()),
              (std::vector<IntPoint>{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}));
    // A feature without ring counts yields no parts at all, so a part count of 0 means that the
    // points form a single ring.
    EXPECT_EQ(points->PartCount(), 0);
    EXPECT_EQ(box, (IntRect{0, 0, 100, 100}));
}

TEST_F(S57DrawTest, ManyCellsBuiltAndClearedLeaveNothingBehind)
{
    DrawItemPool& pool = *TheDrawItemPool();
    uint64_t heapCalls = 0;
    for (int round = 0; round < 200; ++round) {
        // A new cell each round, while the two builders and the pool live on across rounds.
        TestCell cell(EdgeCell());
        for (S57Draw* builder :
             {static_cast<S57Draw*>(&FirstPassDrawList()), static_cast<S57Draw*>(&SecondPassDrawList())}) {
            builder->SetCurrentCell(&cell.File(), &cell.State());
            ASSERT_TRUE(cell.ReadGeometry(0, 1));
            // The second-pass-only flag makes the first pass refuse this list and delete it, while
            // the second keeps it, so both ways of disposing of a list are run.
            builder->SubmitFeatureEdges(3, 1, 2, NewList("LS(SOLD,1,CHBLK)"), 0);
            ASSERT_TRUE(cell.ReadGeometry(1, 0));
            // LS is for the second pass and SY on a line for the first, so both builders take this
            // list.
            builder->SubmitFeatureEdges(2, 0, 3, NewList("LS(DASH,2,CHMGD);SY(BOYCAN60)"), round);
            const uint16_t symbols[] = {1, 2, 3};
            const uint32_t entries[] = {S57Draw::DrawItemSYSA::MakeEntry(1, 90)};
            builder->PointItems().emplace_back(new S57Draw::DrawItemSYS(round, 0, symbols, 4));
            builder->PointItems().emplace_back(new S57Draw::DrawItemSYSA(round, 0, entries, 4));
            builder->AreaItems().emplace_back(new S57Draw::DrawItemA(8, 16, NewList("AC(DEPVS)"), 1));
            OrderDrawItems(builder->PointItems());
        }
        FirstPassDrawList().QueueOwnedText(1, 1, 1, std::make_unique<InstTX>(), 1);
        // The builders outlive the cell of this round, so they are cleared before it is destroyed.
        FirstPassDrawList().Clear();
        SecondPassDrawList().Clear();
        if (round == 0) {
            // The first round may grow the pool. From then on its memory has to be enough, and
            // even a small leak per round would add up over the other 199 and show as further heap
            // calls.
            heapCalls = pool.HeapAllocations();
        }
    }
    EXPECT_EQ(pool.HeapAllocations(), heapCalls);
}

}  // namespace
}  // namespace Velkor
