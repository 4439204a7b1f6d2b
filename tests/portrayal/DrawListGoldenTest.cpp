// The draw list of one small writer-made cell, built with the frame's parts the way the tile pass uses them
// (record choice, the pass's list test, the display filters, the date filter, hidden features, feature-group items,
// shared edges and interned boundary lists), compared with the golden text in data/draw-list-golden.txt.
//
// After a deliberate change, rewrite the golden text with
//   HELMWARD_UPDATE_GOLDEN=1 build-test/tests/portrayal/test_portrayal --gtest_filter='DrawListGolden*'
// and read the difference before committing it.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "chart/InstructionText.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "portrayal/CsContext.h"
#include "portrayal/DisplayFilters.h"
#include "portrayal/DrawItems.h"
#include "portrayal/PassGlobals.h"
#include "tests/portrayal/PortrayalFixture.h"
#include "tests/support/portrayal/DrawListText.h"

namespace Velkor {
namespace {

using namespace TestSupport;

const char* GeometryName(uint8_t geometry)
{
    switch (geometry) {
    case 1: return "point";
    case 2: return "line";
    case 3: return "area";
    default: return "?";
    }
}

class DrawListGoldenTest : public PortrayalTest {
protected:
    // The records, 1-based in this order.
    struct Record {
        uint8_t priority;
        uint8_t category;
        int32_t viewingGroup;
        const char* instructions;
    };
    const std::vector<Record> records_ = {
        {3, 1, 12010, "AC(LANDA);LS(SOLD,1,CSTLN)"},             // 1 land
        {1, 1, 13030, "AC(DEPVS);CS(DEPARE02)"},                 // 2 depth areas, made by a procedure
        {5, 1, 12410, "LS(SOLD,2,CSTLN)"},                       // 3 coastline
        {2, 2, 33020, "LS(DASH,1,CHBLK)"},                       // 4 depth contours
        {4, 2, 26220, "SY(BOYCAN60)"},                           // 5 buoys, simplified
        {4, 2, 26220, "SY(LOWACC01)"},                           // 6 buoys, paper chart
        {4, 2, 31010, "SY(BOYCAN60)"},                           // 7 a hidden viewing group
        {6, 3, 26010, "LC(CTYARE51)"},                           // 8 restricted area, symbolized (category 3: hidden)
        {6, 2, 26010, "LS(DASH,2,CHMGD)"},                       // 9 restricted area, plain
        {7, 1, 12210, "TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)"},  // 10 a name only: nothing for the tile pass
    };

    // e0..e3 the land's square, e4 the coast beyond it, e5 and e6 a depth area's sides, e7 a restricted area's
    // side.
    ZncCell Cell() const
    {
        ZncCell cell;
        cell.edges = {
            {{{0, 0}, {1000, 0}}},        {{{1000, 0}, {1000, 1000}}},
            {{{1000, 1000}, {0, 1000}}},  {{{0, 1000}, {0, 0}}},
            {{{1000, 0}, {2000, 0}}},     {{{2000, 0}, {2000, -1000}}},
            {{{2000, -1000}, {1000, 0}}}, {{{0, 0}, {-500, -500}, {0, -1000}}},
        };
        auto group = [&](int32_t objectClass, uint8_t geometry, int32_t primary, int32_t alternate, int32_t scale) {
            ZncGroup g;
            g.objectClass = objectClass;
            g.geometry = geometry;
            g.primaryRecord = primary;
            g.alternateRecord = alternate;
            g.scale = scale;
            return g;
        };
        ZncGroup land = group(Fixture::kLNDARE, 3, 1, 1, 0);
        ZncFeature square;
        square.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
        land.features = {square};

        ZncGroup depths = group(Fixture::kDEPARE, 3, 2, 2, 0);
        ZncFeature triangle;
        triangle.edges = {{4, 0}, {5, 0}, {6, 0}};
        ZncFeature expired = triangle;
        expired.featureFlags = 0x10;
        expired.attributes = {{Fixture::kDATEND, "20190101"}};
        depths.features = {triangle, expired};

        ZncGroup coast = group(Fixture::kCOALNE, 2, 3, 0, 0);
        ZncFeature shore;
        shore.edges = {{0, 0}, {4, 0}};
        ZncFeature hiddenShore;
        hiddenShore.edges = {{2, 0}};
        coast.features = {shore, hiddenShore};

        ZncGroup contours = group(Fixture::kDEPCNT, 2, 4, 0, 10000);  // beyond its SCAMIN at 1:20000
        ZncFeature contour;
        contour.edges = {{5, 0}};
        contours.features = {contour};

        ZncGroup buoys = group(75, 1, 5, 6, 0);
        ZncFeature buoy;
        buoy.x = 500;
        buoy.y = 500;
        buoys.features = {buoy};
        ZncGroup hiddenBuoys = group(75, 1, 7, 7, 0);
        hiddenBuoys.features = {buoy};

        ZncGroup restricted = group(Fixture::kRESARE, 3, 8, 9, 0);
        ZncFeature zone;
        zone.edges = {{7, 0}, {3, 0x20}};
        restricted.features = {zone};

        ZncGroup names = group(Fixture::kLNDARE, 3, 10, 10, 0);
        names.features = {square};

        cell.groups = {land, depths, coast, contours, buoys, hiddenBuoys, restricted, names};
        // The second coastline feature is hidden by the chart set's tables.
        cell.references = {{2, 77, 0, 0, 2, 1}};
        for (const Record& record : records_) {
            cell.portrayalRecords.push_back(
                {record.priority, 0, record.category, record.viewingGroup, Bytes(record.instructions)});
        }
        return cell;
    }

    // The record a group draws with, as the passes choose it.
    static int32_t RecordNumber(const ZNCFile::FeatureGroup& group)
    {
        const PortrayalSettings& settings = CurrentPortrayalSettings();
        switch (group.geometry) {
        case 1: return settings.SimplifiedPoints ? group.primaryRecord : group.alternateRecord;
        case 2: return group.primaryRecord;
        case 3: return settings.SymbolizedBoundaries ? group.primaryRecord : group.alternateRecord;
        default: return 0;
        }
    }

    // Reads a feature of a line or area group with the filters; false when it is not drawn.
    static bool ReadFeature(S57Draw& builder, const ZNCFile::FeatureGroup& group,
                            const ZNCFile::FeatureIterator& cursor)
    {
        const ZNCFile& cell = *builder.CurrentCell();
        CellReadState& state = *builder.ReadState();
        const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
        ZNCFile::LineData& data = group.geometry == 3 ? state.currentAreaGeometry : state.currentLineGeometry;
        if (!data.Read(cell, entry.geometryOffset, entry.geometrySize)) {
            return false;
        }
        uint8_t loaded = 0;
        if (FailsDateFilter(data.FeatureFlags(), cell, entry.RecordOffset(), state.currentFeature, loaded)) {
            return false;
        }
        const SuppressedFeatures* hidden = cell.Suppressed();
        return hidden == nullptr || !hidden->Contains(group.geometry, entry.geometryOffset);
    }

    // The tile pass's build and its edge collection, without drawing.
    void Build(S57DrawT& builder, TestCell& cell)
    {
        const ZNCFile& file = cell.File();
        builder.SetCurrentCell(&file, &cell.State());
        ASSERT_TRUE(const_cast<ZNCFile&>(file).LoadPortrayalRecords(Library()));
        const IntRect everywhere{-100000, -100000, 100000, 100000};
        for (int32_t i = 0; i < file.GroupCount(); ++i) {
            const ZNCFile::FeatureGroup& group = file.Group(i);
            const PortrayalRecord* record = file.PortrayalRecordAt(RecordNumber(group));
            if (group.scale < 0 || record == nullptr ||
                !HasSecondPassInstructions(group.geometry, record->instructions)) {
                continue;
            }
            const InstCS* procedure = FindFirstCs(record->instructions, {CsProcedure::DEPARE, CsProcedure::OBSTRN,
                                                                         CsProcedure::RESARE, CsProcedure::WRECKS});
            if (procedure == nullptr) {
                if (IsFeatureGroupVisible(group, *record)) {
                    S57Draw::ItemList& items = group.geometry == 1   ? builder.PointItems()
                                               : group.geometry == 2 ? builder.LineItems()
                                                                     : builder.AreaItems();
                    items.emplace_back(new S57Draw::DrawItemL(group, *record));
                }
                continue;
            }
            // A depth area's procedure stands in here as a fill of DEPDW and a boundary of the safety contour.
            if (procedure->procedure != CsProcedure::DEPARE || group.geometry != 3) {
                continue;
            }
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(file, group, everywhere);
            while (cursor.Next()) {
                if (!ReadFeature(builder, group, cursor)) {
                    continue;
                }
                const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
                builder.SubmitFeatureEdges(3, 1, record->displayPriority, NewList("LS(SOLD,2,DEPDW)"), 0);
                builder.AreaItems().emplace_back(new S57Draw::DrawItemA(entry.geometryOffset, entry.geometrySize,
                                                                        NewList("AC(DEPDW)"), record->displayPriority));
            }
        }
        OrderDrawItems(builder.AreaItems());

        // The edges: line groups with their own lists, area groups with a boundary list of their lines.
        for (const auto* items : {&builder.AreaItems(), &builder.LineItems()}) {
            for (const auto& item : *items) {
                if (item->Kind() != DrawItemKind::FeatureGroup) {
                    continue;
                }
                const auto& groupItem = static_cast<const S57Draw::DrawItemL&>(*item);
                const ZNCFile::FeatureGroup& group = groupItem.Group();
                ZNCFile::FeatureIterator cursor;
                cursor.InitInRect(file, group, everywhere);
                while (cursor.Next()) {
                    if (!ReadFeature(builder, group, cursor)) {
                        continue;
                    }
                    if (group.geometry == 2) {
                        builder.AddFeatureEdges(2, 0, item->DisplayPriority(), *item->Instructions(),
                                                cursor.CurrentExtent().RecordOffset());
                        continue;
                    }
                    std::vector<std::unique_ptr<InstBS>> lines;
                    for (const auto& instruction : *item->Instructions()) {
                        if (instruction->Kind() == InstKind::LS || instruction->Kind() == InstKind::LC) {
                            lines.push_back(instruction->Clone());
                        }
                    }
                    if (!lines.empty()) {
                        SubmitBoundaryList(builder, MakeBoundaryList(std::move(lines)),
                                           [&](S57Draw& b, const InstList& list) {
                                               return b.AddFeatureEdges(3, 1, item->DisplayPriority(), list, 0);
                                           });
                    }
                }
            }
        }
    }

    std::string CellText(const TestCell& cell) const
    {
        std::string text = "cell: " + std::to_string(cell.File().GroupCount()) + " groups, " +
                           std::to_string(cell.Layout().edgeOffsets.size()) +
                           " edges, display scale 1:" + std::to_string(static_cast<int>(CurrentScaleDenominator())) +
                           "\n";
        for (int32_t i = 0; i < cell.File().GroupCount(); ++i) {
            const ZNCFile::FeatureGroup& group = cell.File().Group(i);
            const int32_t number = RecordNumber(group);
            const Record& record = records_[static_cast<size_t>(number - 1)];
            text += "  group " + std::to_string(i) + ": class " + std::to_string(group.objectClass) + " " +
                    GeometryName(group.geometry) + " scale " + std::to_string(group.scale) + " record " +
                    std::to_string(number) + " priority " + std::to_string(record.priority) + " category " +
                    std::to_string(record.category) + " viewing group " + std::to_string(record.viewingGroup) + " " +
                    DescribeList(List(record.instructions), Library()) + "\n";
        }
        return text;
    }
};

TEST_F(DrawListGoldenTest, TheTilePassDrawListOfASmallCell)
{
    PortrayalSettings& settings = CurrentPortrayalSettings();
    settings.SymbolizedBoundaries = false;
    settings.DisplayDate = 1592222400;  // 15 June 2020, noon UTC
    CurrentScaleDenominator() = 20000.0;
    TestCell cell(Cell());
    FeatureTables tables;
    tables.HiddenLines.insert({77, 0, 0});
    ASSERT_TRUE(const_cast<ZNCFile&>(cell.File()).LoadIndex(tables));

    S57DrawT& builder = SecondPassDrawList();
    Build(builder, cell);
    DrawListNames names;
    names.edge = [&](int32_t offset) { return cell.EdgeName(offset); };
    const std::string actual = CellText(cell) + DescribeDrawList(builder, Library(), names);
    builder.Clear();

    const std::string path = std::string(HELMWARD_TEST_DATA_DIR) + "/draw-list-golden.txt";
    const char* update = std::getenv("HELMWARD_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(actual, expected.str()) << "golden file: " << path;
}

}  // namespace
}  // namespace Velkor
