#include "portrayal/DrawItems.h"

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "chart/ChartPainter.h"
#include "chart/PortrayalRecords.h"
#include "portrayal/DrawItemPool.h"
#include "tests/portrayal/PortrayalFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// An SY instruction that counts its deletions.
int deletedInstructions = 0;
class CountedSY : public InstSY {
public:
    ~CountedSY() override { ++deletedInstructions; }
};

std::unique_ptr<InstList> CountedList(int count)
{
    auto list = std::make_unique<InstList>();
    for (int i = 0; i < count; ++i) {
        list->Append(std::make_unique<CountedSY>());
    }
    return list;
}

using DrawItemsTest = PortrayalTest;

TEST_F(DrawItemsTest, EachClassAnswersItsKindGeometryPriorityAndList)
{
    ZNCFile::FeatureGroup group;
    group.geometry = 2;
    PortrayalRecord record;
    record.displayPriority = 6;
    record.instructions = List("LS(SOLD,1,CHBLK)");
    const uint16_t symbols[] = {1, 2};
    const uint32_t entries[] = {S57Draw::DrawItemSYSA::MakeEntry(3, 270)};

    std::unique_ptr<S57Draw::DrawItem> items[] = {
        std::unique_ptr<S57Draw::DrawItem>(new S57Draw::DrawItemL(group, record)),
        std::unique_ptr<S57Draw::DrawItem>(new S57Draw::DrawItemA(100, 40, NewList("AC(DEPVS)"), 4)),
        std::unique_ptr<S57Draw::DrawItem>(new S57Draw::DrawItemP(10, 20, NewList("SY(BOYCAN60)"), 5)),
        std::unique_ptr<S57Draw::DrawItem>(new S57Draw::DrawItemSYS(30, 40, symbols, 7)),
        std::unique_ptr<S57Draw::DrawItem>(new S57Draw::DrawItemSYSA(50, 60, entries, 8)),
    };
    const struct {
        DrawItemKind kind;
        uint8_t geometry;
        uint8_t priority;
        bool hasList;
    } expected[] = {
        {DrawItemKind::FeatureGroup, 2, 6, true},    {DrawItemKind::AreaFeature, 3, 4, true},
        {DrawItemKind::PointFeature, 1, 5, true},    {DrawItemKind::Symbols, 1, 7, false},
        {DrawItemKind::RotatedSymbols, 1, 8, false},
    };
    for (size_t i = 0; i < std::size(items); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(items[i], nullptr);
        EXPECT_EQ(items[i]->Kind(), expected[i].kind);
        EXPECT_EQ(items[i]->GeometryType(), expected[i].geometry);
        EXPECT_EQ(items[i]->DisplayPriority(), expected[i].priority);
        EXPECT_EQ(items[i]->Instructions() != nullptr, expected[i].hasList);
    }
    EXPECT_EQ(items[0]->Instructions(), &record.instructions);
    EXPECT_EQ(static_cast<const S57Draw::DrawItemA&>(*items[1]).RecordOffset(), 140);
    const auto& sys = static_cast<const S57Draw::DrawItemSYS&>(*items[3]);
    EXPECT_EQ(std::vector<uint16_t>(sys.SymbolIndices().begin(), sys.SymbolIndices().end()),
              (std::vector<uint16_t>{1, 2}));
    const auto& sysa = static_cast<const S57Draw::DrawItemSYSA&>(*items[4]);
    ASSERT_EQ(sysa.Entries().size(), 1u);
    EXPECT_EQ(S57Draw::DrawItemSYSA::EntrySymbol(sysa.Entries()[0]), 3);
    EXPECT_EQ(S57Draw::DrawItemSYSA::EntryRotation(sysa.Entries()[0]), 270);
}

TEST_F(DrawItemsTest, ItemsAndShortSymbolArraysComeFromThePoolLongOnesFromTheHeap)
{
    DrawItemPool& pool = *TheDrawItemPool();
    std::vector<uint16_t> symbols(65);
    std::iota(symbols.begin(), symbols.end(), uint16_t{0});
    std::vector<uint32_t> entries(33, 0x00030000u);
    const struct {
        size_t count;
        bool rotated;
        uint64_t heapCalls;  // beyond the pool's chunks
    } cases[] = {{64, false, 0}, {65, false, 1}, {32, true, 0}, {33, true, 1}, {0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Warm the pool for the item and the array sizes, so that only heap blocks above 128 bytes count.
        for (int warm = 0; warm < 2; ++warm) {
            const uint64_t before = pool.HeapAllocations();
            std::unique_ptr<S57Draw::DrawItem> item;
            if (c.rotated) {
                item.reset(new S57Draw::DrawItemSYSA(0, 0, std::span(entries).first(c.count), 1));
                EXPECT_EQ(static_cast<S57Draw::DrawItemSYSA&>(*item).Entries().size(), c.count);
            } else {
                item.reset(new S57Draw::DrawItemSYS(0, 0, std::span(symbols).first(c.count), 1));
                EXPECT_EQ(static_cast<S57Draw::DrawItemSYS&>(*item).SymbolIndices().size(), c.count);
            }
            if (warm == 1) {
                EXPECT_EQ(pool.HeapAllocations() - before, c.heapCalls);
            }
        }
    }
}

TEST_F(DrawItemsTest, OrderIsByPriorityThenKindAndStableForEqualKeys)
{
    const uint16_t symbol[] = {0};
    ZNCFile::FeatureGroup group;
    PortrayalRecord low;
    low.displayPriority = 3;
    PortrayalRecord high;
    high.displayPriority = 5;
    S57Draw::ItemList items;
    items.emplace_back(new S57Draw::DrawItemSYS(1, 0, symbol, 5));
    items.emplace_back(new S57Draw::DrawItemL(group, low));
    items.emplace_back(new S57Draw::DrawItemL(group, high));
    items.emplace_back(new S57Draw::DrawItemSYS(2, 0, symbol, 5));
    items.emplace_back(new S57Draw::DrawItemP(3, 0, nullptr, 5));
    OrderDrawItems(items);
    std::vector<std::pair<int, int>> order;
    for (const auto& item : items) {
        order.emplace_back(item->DisplayPriority(), static_cast<int>(item->Kind()));
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{3, 0}, {5, 0}, {5, 2}, {5, 3}, {5, 3}}));
    EXPECT_EQ(static_cast<const S57Draw::DrawItemSYS&>(*items[3]).X(), 1);
    EXPECT_EQ(static_cast<const S57Draw::DrawItemSYS&>(*items[4]).X(), 2);
}

TEST_F(DrawItemsTest, DeletingAnAreaItemDeletesItsListAGroupItemLeavesTheRecord)
{
    deletedInstructions = 0;
    {
        std::unique_ptr<S57Draw::DrawItem> area(new S57Draw::DrawItemA(0, 8, CountedList(3), 1));
        std::unique_ptr<S57Draw::DrawItem> point(new S57Draw::DrawItemP(0, 0, CountedList(2), 1));
    }
    EXPECT_EQ(deletedInstructions, 5);

    ZNCFile::FeatureGroup group;
    PortrayalRecord record;
    record.instructions = std::move(*CountedList(2));
    delete new S57Draw::DrawItemL(group, record);
    EXPECT_EQ(deletedInstructions, 5);
    EXPECT_EQ(record.instructions.Count(), 2u);
}

// A point group whose features carry ORIENT values (the last one none).
ZncCell OrientedPoints(const std::vector<const char*>& values)
{
    ZncCell cell;
    ZncGroup group;
    group.objectClass = Fixture::kLIGHTS;
    group.geometry = 1;
    for (const char* value : values) {
        ZncFeature feature;
        if (value != nullptr) {
            feature.attributes.push_back({Fixture::kORIENT, value});
        }
        group.features.push_back(feature);
    }
    cell.groups.push_back(group);
    return cell;
}

TEST_F(DrawItemsTest, SymbolRotationTurnsTheBearingLessTheViewIntoCounterClockwiseDegrees)
{
    TestCell cell(OrientedPoints({"90", "5", "359.6", "0", "", nullptr, "270", "-90", "nan"}));
    auto sya = std::make_unique<InstSYA>();
    sya->symbol = 0;
    sya->attribute = "ORIENT";
    const struct {
        size_t feature;
        double view;
        bool found;
        uint16_t rotation;
    } cases[] = {
        {0, 0.0, true, 270}, {1, 10.0, true, 5},   {2, 0.0, true, 0},  {3, 0.0, true, 0},   {4, 0.0, false, 0},
        {5, 0.0, false, 0},  {6, 90.0, true, 180}, {7, 0.0, true, 90}, {0, 450.0, true, 0}, {8, 0.0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        ASSERT_TRUE(cell.ReadRecord(0, c.feature));
        uint16_t rotation = 99;
        EXPECT_EQ(SymbolRotation(cell.State().currentFeature, c.view, *sya, rotation), c.found);
        EXPECT_EQ(rotation, c.rotation);
    }
    sya->attribute = "NOSUCH";
    uint16_t rotation = 99;
    EXPECT_FALSE(SymbolRotation(cell.State().currentFeature, 0.0, *sya, rotation));
    EXPECT_EQ(rotation, 0);
}

TEST_F(DrawItemsTest, SymbolItemsAndRotatedSymbolsDrawThroughTheChartPainter)
{
    TestCell cell(OrientedPoints({"30", nullptr}));
    const int16_t boycan = static_cast<int16_t>(Library().symbols.IndexOf("BOYCAN60"));
    const int16_t lowacc = static_cast<int16_t>(Library().symbols.IndexOf("LOWACC01"));
    const uint16_t symbols[] = {static_cast<uint16_t>(lowacc), static_cast<uint16_t>(boycan)};
    S57Draw::DrawItemSYS item(12, 34, symbols, 3);
    InstSYA sya;
    sya.symbol = boycan;
    sya.attribute = "ORIENT";

    Log().Clear();
    DrawSymbolItem(item);
    ASSERT_TRUE(cell.ReadRecord(0, 0));
    DrawRotatedSymbol(cell.State().currentFeature, 45.0, 5, 6, sya);
    ASSERT_TRUE(cell.ReadRecord(0, 1));
    DrawRotatedSymbol(cell.State().currentFeature, 45.0, 5, 6, sya);
    EXPECT_EQ(Log().Lines(), (std::vector<std::string>{
                                 "DrawSymbol LOWACC01 at 12,34 rotation 0",
                                 "DrawSymbol BOYCAN60 at 12,34 rotation 0",
                                 "DrawSymbolAtBearing BOYCAN60 at 5,6 bearing -15",
                             }));

    // Without the painters nothing is drawn (and nothing breaks).
    FreeChartPainters();
    DrawSymbolItem(item);
    ASSERT_TRUE(cell.ReadRecord(0, 0));
    DrawRotatedSymbol(cell.State().currentFeature, 0.0, 5, 6, sya);
    EXPECT_EQ(Log().Lines().size(), 4u);  // the painter's own Reset
}

}  // namespace
}  // namespace Velkor
