// The draw list that the depth, hazard and sounding procedures make for a small harbour cell whose value blocks are
// filled as the cell compiler fills them (neighbour depths per depth-area edge, the least depths around each
// hazard), built feature by feature the way the tile pass runs the procedures, with the sounding and point symbols
// drawn through the recording painter; compared with data/cs-depth-golden.txt.
//
// The answers the cell is made for: the safety contour (10 m) runs along the edge between the 5-10 m and 10-20 m
// areas, over the 10 m contour line that shares it, and along the 10-20 m area's side to water of unknown depth
// (an unknown neighbour reads as drying); nowhere else. The rock of 3 m in the 10-20 m area is an isolated danger,
// the obstruction of 3 m in the 5-10 m area is not; the wreck area without a sounding in 10 m water is one.
//
// After a deliberate change, rewrite the golden text with
//   HELMWARD_UPDATE_GOLDEN=1 build-test/tests/portrayal/test_portrayal --gtest_filter='CsGolden*'
// and read the difference before committing it. The same run rewrites the cell as a seed of the procedures' fuzz
// target (tests/fuzz/corpus/cs_depth/harbour.znc).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "portrayal/CsContext.h"
#include "portrayal/CsDepth.h"
#include "portrayal/CsHazards.h"
#include "portrayal/CsSoundings.h"
#include "portrayal/DrawItems.h"
#include "portrayal/PassGlobals.h"
#include "tests/portrayal/DepthFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using namespace DepthFixture;

constexpr double kUnknown = 1.7e308;

class CsGoldenTest : public DepthProcedureTest {
protected:
    // Edges: e0..e3 the outer sides of the 0-5 m area, e4 between 0-5 and 5-10, e5 and e6 the 5-10 m area's top and
    // bottom, e7 between 5-10 and 10-20, e8..e10 the 10-20 m area's other sides, e11..e14 a wreck's square.
    ZncCell Harbour() const
    {
        ZncCell cell;
        cell.soundingDivisor = 10;
        cell.edges = {
            {{{0, 0}, {0, 100}}},       {{{0, 100}, {100, 100}}},   {{{100, 0}, {0, 0}}},     {{{-10, 0}, {-10, 100}}},
            {{{100, 100}, {100, 0}}},   {{{100, 100}, {200, 100}}}, {{{200, 0}, {100, 0}}},   {{{200, 100}, {200, 0}}},
            {{{200, 100}, {300, 100}}}, {{{300, 100}, {300, 0}}},   {{{300, 0}, {200, 0}}},   {{{240, 40}, {260, 40}}},
            {{{260, 40}, {260, 60}}},   {{{260, 60}, {240, 60}}},   {{{240, 60}, {240, 40}}},
        };
        ZncGroup depths;
        depths.objectClass = Fixture::kDEPARE;
        depths.geometry = 3;
        depths.primaryRecord = depths.alternateRecord = 1;
        auto area = [](const char* drval1, const char* drval2, std::vector<ZncEdgeUse> edges,
                       std::vector<uint8_t> groups, std::vector<double> values) {
            ZncFeature feature;
            feature.attributes = {{kDRVAL1, drval1}, {kDRVAL2, drval2}};
            feature.edges = std::move(edges);
            feature.valueBlock = PackedBlock(groups, std::move(values));
            return feature;
        };
        // Outer sides lead to unknown water (no value); shared sides carry the neighbour's DRVAL1.
        depths.features = {
            area("0", "5", {{0, 0}, {1, 0}, {4, 0}, {2, 0}}, {0, 0, 2, 0}, {5}),
            area("5", "10", {{5, 0}, {7, 0}, {6, 0x05}, {4, 0x20}}, {0, 2, 0, 2}, {10, 0}),
            area("10", "20", {{8, 0}, {9, 0}, {10, 0}, {7, 0x20}}, {2, 0, 0, 2}, {kUnknown, 5}),
        };
        ZncGroup contours;
        contours.objectClass = Fixture::kDEPCNT;
        contours.geometry = 2;
        contours.primaryRecord = contours.alternateRecord = 2;
        ZncFeature contour;
        contour.attributes = {{kVALDCO, "10"}};
        contour.edges = {{7, 0}};
        ZncFeature five;
        five.attributes = {{kVALDCO, "5"}};
        five.edges = {{4, 0}};
        contours.features = {contour, five};

        ZncGroup rocks;
        rocks.objectClass = Fixture::kUWTROC;
        rocks.geometry = 1;
        rocks.primaryRecord = rocks.alternateRecord = 3;
        ZncFeature rock;
        rock.x = 250;
        rock.y = 20;
        rock.attributes = {{kVALSOU, "3"}, {kWATLEV, "3"}};
        rock.valueBlock = DoublesBlock(0, {10});
        rocks.features = {rock};
        ZncGroup obstructions = rocks;
        obstructions.objectClass = Fixture::kOBSTRN;
        ZncFeature obstruction = rock;
        obstruction.x = 150;
        obstruction.valueBlock = DoublesBlock(0, {5});
        obstructions.features = {obstruction};

        ZncGroup wrecks;
        wrecks.objectClass = kWRECKS;
        wrecks.geometry = 3;
        wrecks.primaryRecord = wrecks.alternateRecord = 4;
        ZncFeature wreck;
        wreck.attributes = {{kWATLEV, "3"}};
        wreck.edges = {{11, 0}, {12, 0}, {13, 0}, {14, 0x06}};
        wreck.valueBlock = DoublesBlock(0, {10});
        wrecks.features = {wreck};

        ZncGroup soundings;
        soundings.objectClass = Fixture::kSOUNDG;
        soundings.geometry = 1;
        soundings.primaryRecord = soundings.alternateRecord = 5;
        auto sounding = [](int32_t x, int32_t depth, uint8_t flags) {
            ZncFeature feature;
            feature.x = x;
            feature.y = 80;
            feature.depth = depth;
            feature.entryFlags = flags;
            return feature;
        };
        soundings.features = {sounding(50, 45, 0), sounding(150, 78, 0x40), sounding(250, 123, 0x80),
                              sounding(280, -12, 0)};

        cell.groups = {depths, contours, rocks, obstructions, wrecks, soundings};
        cell.portrayalRecords = {
            {1, 0, 1, 13030, Bytes("CS(DEPARE02)")}, {2, 0, 2, 33020, Bytes("CS(DEPCNT03)")},
            {4, 0, 2, 34050, Bytes("CS(OBSTRN04)")}, {4, 0, 2, 34050, Bytes("CS(WRECKS02)")},
            {6, 0, 2, 33010, Bytes("CS(SOUNDG02)")},
        };
        return cell;
    }

    // Runs the procedures of every feature into the tile pass's builder, as that pass does.
    void Build(S57DrawT& builder, TestCell& cell)
    {
        const ZNCFile& file = cell.File();
        CellReadState& state = cell.State();
        builder.SetCurrentCell(&file, &state);
        ASSERT_TRUE(const_cast<ZNCFile&>(file).LoadPortrayalRecords(Library()));
        const IntRect everywhere{-100000, -100000, 100000, 100000};
        for (int32_t i = 0; i < file.GroupCount(); ++i) {
            const ZNCFile::FeatureGroup& group = file.Group(i);
            const PortrayalRecord* record = file.PortrayalRecordAt(group.primaryRecord);
            ASSERT_NE(record, nullptr);
            const InstCS* cs =
                FindFirstCs(record->instructions, {CsProcedure::DEPARE, CsProcedure::DEPCNT, CsProcedure::OBSTRN,
                                                   CsProcedure::WRECKS, CsProcedure::SOUNDG});
            ASSERT_NE(cs, nullptr);
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(file, group, everywhere);
            while (cursor.Next()) {
                if (group.geometry == 1) {
                    if (cs->procedure == CsProcedure::SOUNDG) {
                        const ZNCFile::SoundingEntry entry = cursor.CurrentSounding();
                        std::vector<uint16_t> symbols;
                        SoundingSymbols(static_cast<double>(entry.depth) / file.SoundingDivisor(),
                                        (entry.flags & 0x40) != 0, (entry.flags & 0x80) != 0, symbols);
                        builder.PointItems().emplace_back(
                            new S57Draw::DrawItemSYS(entry.x, entry.y, symbols, record->displayPriority));
                        continue;
                    }
                    CurrentPointEntry() = cursor.CurrentPoint();
                    ASSERT_TRUE(file.ReadFeatureRecord(CurrentPointEntry().recordOffset, state.currentFeature));
                    auto out = std::make_unique<InstList>();
                    HazardRequest request{record->displayPriority, record->displayCategory, record->viewingGroup,
                                          group.scale, out.get()};
                    const bool drawn = cs->procedure == CsProcedure::WRECKS
                                           ? CsWrecks(builder, 1, request)
                                           : CsObstrn(builder, group.objectClass, 1, request);
                    if (drawn) {
                        builder.PointItems().emplace_back(new S57Draw::DrawItemP(
                            CurrentPointEntry().x, CurrentPointEntry().y, std::move(out), request.priority));
                    }
                    continue;
                }
                const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
                ZNCFile::LineData& data = group.geometry == 3 ? state.currentAreaGeometry : state.currentLineGeometry;
                ASSERT_TRUE(data.Read(file, entry.geometryOffset, entry.geometrySize));
                ASSERT_TRUE(file.ReadFeatureRecord(entry.RecordOffset(), state.currentFeature));
                auto out = std::make_unique<InstList>();
                uint8_t priority = record->displayPriority;
                if (cs->procedure == CsProcedure::DEPCNT) {
                    CsDepcnt(builder, priority);
                    continue;
                }
                if (cs->procedure == CsProcedure::DEPARE) {
                    CsDepare(true, priority, true, builder, group.objectClass, *out);
                } else {
                    HazardRequest request{priority, record->displayCategory, record->viewingGroup, group.scale,
                                          out.get()};
                    if (!CsWrecks(builder, 3, request)) {
                        continue;
                    }
                    priority = request.priority;
                }
                builder.AreaItems().emplace_back(
                    new S57Draw::DrawItemA(entry.geometryOffset, entry.geometrySize, std::move(out), priority));
            }
        }
        OrderDrawItems(builder.AreaItems());
        OrderDrawItems(builder.PointItems());
    }

    // The point items' symbols through the painter: symbol rows with DrawSymbolItem, the SY and SYS instructions
    // of procedure points at their position.
    void DrawPoints(const S57Draw& builder)
    {
        ChartPainter* painter = TheChartPainter();
        for (const auto& item : builder.PointItems()) {
            if (item->Kind() == DrawItemKind::Symbols) {
                DrawSymbolItem(static_cast<const S57Draw::DrawItemSYS&>(*item));
                continue;
            }
            const auto& point = static_cast<const S57Draw::DrawItemP&>(*item);
            for (const auto& instruction : *point.Instructions()) {
                if (instruction->Kind() == InstKind::SY) {
                    const auto index = static_cast<uint16_t>(static_cast<const InstSY&>(*instruction).symbol);
                    painter->DrawSymbol(index, point.X(), point.Y(), 0);
                } else if (instruction->Kind() == InstKind::SYS) {
                    for (uint16_t index : static_cast<const InstSYS&>(*instruction).symbols) {
                        painter->DrawSymbol(index, point.X(), point.Y(), 0);
                    }
                }
            }
        }
    }
};

TEST_F(CsGoldenTest, HarbourDrawListMatchesTheGoldenText)
{
    CurrentPortrayalSettings().SafetyContour = 10.0;
    CurrentPortrayalSettings().SafetyDepth = 10.0;
    TestCell& cell = cell_.emplace(Harbour());
    S57DrawT& builder = SecondPassDrawList();
    Build(builder, cell);
    Log().Clear();
    DrawPoints(builder);

    std::string text = "settings: safety contour 10, safety depth 10, four shades\n";
    text += DrawList(builder);
    text += "painter:\n";
    for (const std::string& line : Log().Lines()) {
        text += "  " + line + "\n";
    }

    const std::string path = std::string(HELMWARD_TEST_DATA_DIR) + "/cs-depth-golden.txt";
    if (std::getenv("HELMWARD_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << text;
        const std::vector<uint8_t> bytes = WriteZncCell(Harbour());
        std::ofstream(std::string(HELMWARD_SOURCE_DIR) + "/tests/fuzz/corpus/cs_depth/harbour.znc", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << path;
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(text, golden.str());
}

}  // namespace
}  // namespace Velkor
