// The restriction, light and topmark procedures on compiled cells: features of the compiled ECDIS Chart 1 whose
// portrayal is known (a lateral buoy with its light and floating topmark, a beacon with a directional light and a
// rigid topmark, a restricted area without restrictions or category), and a small dataset compiled in the test for
// what Chart 1 does not hold: sector lights, one enclosing another, with an all-round light at their position.
#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsContext.h"
#include "portrayal/CsLights.h"
#include "portrayal/CsQuality.h"
#include "portrayal/CsRestrictions.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/S57Draw.h"
#include "tests/support/portrayal/DrawListText.h"
#include "tests/tools/cellcompiler/CompilerFixture.h"
#include "tools/cell-compiler/S57Source.h"

namespace Velkor::CompilerTest {
namespace {

using TestSupport::DescribeInstruction;

constexpr int32_t kBOYLAT = 17;
constexpr int32_t kLIGHTS = 75;
constexpr int32_t kRESARE = 112;
constexpr int32_t kTOPMAR = 144;

// One feature of a compiled cell: its group and the record or geometry its entry names.
struct Located {
    int32_t group = -1;
    int32_t recordOffset = 0;
    ZNCFile::ExtentEntry extent{};
};

class Chart1Symbology : public ::testing::Test {
protected:
    void SetUp() override
    {
        CompilerSetup::Get();
        library_ = CurrentPresentationLibrary();
        ASSERT_NE(library_, nullptr);
        CacheSymbolIndices(&CurrentPortrayalSettings());
        ASSERT_TRUE(CreateDrawItemPool());
    }
    void TearDown() override
    {
        SecondPassDrawList().Clear();
        DestroyDrawItemPool();
        PortrayalRecordPool::Instance().Clear();
        InitPortrayalSettings(CurrentPortrayalSettings());
    }

    // Opens the compiled Chart 1 cell with its portrayal records.
    void Open(const std::string& name)
    {
        ASSERT_TRUE(cell_.Open(Chart1Compiled(name)));
        ASSERT_TRUE(cell_.LoadPortrayalRecords(*library_));
        references_ = ReadReferences(Chart1Compiled(name));
        entries_ = ReadEntries(cell_);
    }

    // The feature with the identification number and subdivision, its record read into the read state.
    Located Read(const std::map<Key, int32_t>& section, uint32_t number, uint16_t subdivision)
    {
        Located found;
        for (const auto& [key, offset] : section) {
            if (std::get<0>(key) != number || std::get<1>(key) != subdivision) {
                continue;
            }
            if (const auto point = entries_.byRecord.find(offset); point != entries_.byRecord.end()) {
                found.group = point->second.group;
                found.recordOffset = offset;
            } else if (const auto shape = entries_.byGeometry.find(offset); shape != entries_.byGeometry.end()) {
                found.group = shape->second.group;
                found.extent = shape->second.extent;
                found.recordOffset = found.extent.RecordOffset();
            }
        }
        EXPECT_GE(found.group, 0) << number << "/" << subdivision;
        if (found.group >= 0) {
            EXPECT_TRUE(cell_.ReadFeatureRecord(found.recordOffset, state_.currentFeature));
        }
        return found;
    }

    // The group's portrayal record: the simplified one (primary) or the paper-chart one (alternate).
    const PortrayalRecord& Record(const Located& feature, bool paperChart = false) const
    {
        const ZNCFile::FeatureGroup& group = cell_.Group(feature.group);
        const PortrayalRecord* record =
            cell_.PortrayalRecordAt(paperChart ? group.alternateRecord : group.primaryRecord);
        EXPECT_NE(record, nullptr);
        static const PortrayalRecord none;
        return record != nullptr ? *record : none;
    }
    std::string Instructions(const Located& feature, bool paperChart = false) const
    {
        return Describe(Record(feature, paperChart).instructions);
    }

    std::string Describe(const InstList& list) const
    {
        std::string text;
        for (size_t i = 0; i < list.Count(); ++i) {
            text += (i == 0 ? "" : ";") + DescribeInstruction(list.At(i), *library_);
        }
        return text;
    }
    std::string Describe(const InstBS* instruction) const
    {
        return instruction == nullptr ? "none" : DescribeInstruction(*instruction, *library_);
    }

    // The area boundary edges of the area geometry in the read state.
    int32_t BoundaryEdges() const
    {
        int32_t count = 0;
        for (int32_t edge = 0; edge < state_.currentAreaGeometry.EdgeCount(); ++edge) {
            count += (state_.currentAreaGeometry.EdgeFlags(edge) & 0x90) == 0 ? 1 : 0;
        }
        return count;
    }

    // CsResareArea on the feature in the read state: "<centred symbol> edges <count> <list> <second-pass-only>/
    // <priority>", the edge records being alike (else "mixed").
    std::string ResareArea(uint8_t& priority)
    {
        S57DrawT& builder = SecondPassDrawList();
        builder.Clear();
        builder.SetCurrentCell(&cell_, &state_);
        InstList list;
        CsResareArea(builder, list, priority);
        std::vector<EdgeRecord*> records;
        builder.EdgeRecordsInDrawingOrder(records);
        std::set<std::string> kinds;
        for (const EdgeRecord* record : records) {
            kinds.insert(Describe(*record->Instructions) + " " + std::to_string(record->SecondPassOnly) + "/" +
                         std::to_string(record->Priority));
        }
        return Describe(list) + " edges " + std::to_string(records.size()) + " " +
               (kinds.size() == 1 ? *kinds.begin() : "mixed");
    }

    const PresentationLibrary* library_ = nullptr;
    ZNCFile cell_;
    References references_;
    CellEntries entries_;
    PointBuffer points_;
    CellReadState state_{points_};
};

TEST_F(Chart1Symbology, ALateralBuoyWithItsLightAndFloatingTopmark)
{
    Open("AA4C1XMS");
    // The red pillar buoy (BOYLAT, COLOUR 3, BOYSHP 4) carries a cone topmark (TOPSHP 1) and a red light
    // flashing in groups of four every 16 seconds.
    const Located buoy = Read(references_.points, 2710940768u, 281);
    EXPECT_EQ(cell_.Group(buoy.group).objectClass, kBOYLAT);

    const Located topmark = Read(references_.points, 3631296764u, 221);
    EXPECT_EQ(cell_.Group(topmark.group).objectClass, kTOPMAR);
    // Topmarks are drawn with the paper-chart symbols only.
    EXPECT_EQ(Instructions(topmark), "");
    EXPECT_EQ(Instructions(topmark, true), "CS(TOPMAR)");
    // The compiler marks a topmark on a buoy as floating: the cone of the floating table.
    EXPECT_EQ(Describe(CsTopmar(state_.currentFeature).get()), "SY(TOPMAR02)");

    const Located light = Read(references_.points, 2397745916u, 235);
    EXPECT_EQ(cell_.Group(light.group).objectClass, kLIGHTS);
    EXPECT_EQ(Instructions(light), "CS(LIGHTS)");
    InstList list;
    CsLights(state_.currentFeature, list);
    EXPECT_EQ(Describe(list), "SY(LIGHTS11,135);TX('LITDSN',3,2,10,CHBLK,group 23)");
    std::string description;
    CsLitdsn(state_.currentFeature, description);
    EXPECT_EQ(description, "Fl(4)R 16s");
}

TEST_F(Chart1Symbology, ABeaconWithADirectionalLightAndRigidTopmark)
{
    Open("AA4C1XMS");
    // The beacon's topmark (TOPSHP 2, a cone point down) is on a fixed structure: the rigid table.
    const Located topmark = Read(references_.points, 2428265305u, 238);
    EXPECT_EQ(Instructions(topmark, true), "CS(TOPMAR)");
    EXPECT_EQ(Describe(CsTopmar(state_.currentFeature).get()), "SY(TOPMAR24)");

    // Its light: directional (CATLIT 1), white, quick, oriented 265 degrees, 6 s period, nominal range 0.1 M.
    const Located light = Read(references_.points, 3645417802u, 241);
    EXPECT_EQ(Instructions(light), "CS(LIGHTS)");
    InstList list;
    CsLights(state_.currentFeature, list);
    EXPECT_EQ(Describe(list), "DIR(0.1,265);SY(LIGHTS13,ORIENT);TE('%03.0lf deg','ORIENT',3,3,10,CHBLK,group 23);"
                              "TX('LITDSN',3,2,10,CHBLK,group 23)");
    std::string description;
    CsLitdsn(state_.currentFeature, description);
    EXPECT_EQ(description, "Dir QW 6s12m0.1M");
}

TEST_F(Chart1Symbology, AnEnvironmentallySensitiveRestrictedArea)
{
    Open("AA4C1XMS");
    // The restricted area of category 27 (environmentally sensitive sea area) has a look-up row of its own, so its
    // record draws ESSARE01; the restriction procedure, run on it all the same, finds neither RESTRN nor a category
    // of its lists: RSRDEF51 with the symbolized boundary, priority unchanged.
    const Located area = Read(references_.areas, 3325905008u, 173);
    EXPECT_EQ(cell_.Group(area.group).objectClass, kRESARE);
    EXPECT_EQ(Instructions(area), "SY(ESSARE01);LC(ESSARE01)");
    ASSERT_TRUE(state_.currentAreaGeometry.Read(cell_, area.extent.geometryOffset, area.extent.geometrySize));
    uint8_t priority = Record(area).displayPriority;
    const uint8_t recordPriority = priority;
    EXPECT_EQ(ResareArea(priority), "SY(RSRDEF51) edges " + std::to_string(BoundaryEdges()) + " LC(CTYARE51) 1/" +
                                        std::to_string(recordPriority));
    EXPECT_EQ(priority, recordPriority);
}

// --- Compiled datasets ---------------------------------------------------------------------------------------------

// A dataset made in the test, compiled with the Chart 1 library and look-up rows.
class DatasetBuilder {
public:
    DatasetBuilder()
    {
        dataset_.name = "SYMBOLS";
        dataset_.intendedUsage = 5;
        dataset_.compilationScale = 10000;
        dataset_.issueDate = "20200101";
    }

    void Point(int32_t objectClass, const std::string& acronym,
               std::vector<std::pair<std::string, std::string>> attributes)
    {
        Compiler::S57Feature& feature = Add(objectClass, acronym, 1, std::move(attributes));
        feature.hasPoint = true;
        feature.point = {1.0, 1.0};
    }
    // An area over a square of two edges.
    void Area(int32_t objectClass, const std::string& acronym,
              std::vector<std::pair<std::string, std::string>> attributes)
    {
        dataset_.connectedNodes[1] = {1, {1.0, 1.0}, 0};
        dataset_.connectedNodes[2] = {2, {1.01, 1.01}, 0};
        for (const auto& [id, from, to, corner] :
             {std::tuple<int32_t, int32_t, int32_t, Compiler::GeoPoint>{1, 1, 2, {1.0, 1.01}},
              {2, 2, 1, {1.01, 1.0}}}) {
            Compiler::S57Edge edge;
            edge.id = id;
            edge.beginNode = from;
            edge.endNode = to;
            edge.points = {dataset_.connectedNodes.at(from).position, corner, dataset_.connectedNodes.at(to).position};
            dataset_.edges[id] = edge;
        }
        Compiler::S57Feature& feature = Add(objectClass, acronym, 3, std::move(attributes));
        feature.spatial = {{Compiler::kEdgeRecord, 1, 1, 1, 2}, {Compiler::kEdgeRecord, 2, 1, 1, 2}};
    }
    const Compiler::S57Dataset& Dataset() const { return dataset_; }

private:
    Compiler::S57Feature& Add(int32_t objectClass, const std::string& acronym, int32_t primitive,
                              std::vector<std::pair<std::string, std::string>> attributes)
    {
        Compiler::S57Feature feature;
        feature.recordId = static_cast<int32_t>(next_);
        feature.objectClass = objectClass;
        feature.acronym = acronym;
        feature.primitive = primitive;
        feature.group = 2;
        feature.name = {1, next_++, 1};
        std::sort(attributes.begin(), attributes.end());
        feature.attributes = std::move(attributes);
        dataset_.features.push_back(std::move(feature));
        return dataset_.features.back();
    }

    Compiler::S57Dataset dataset_;
    uint32_t next_ = 1;
};

class CompiledSymbology : public Chart1Symbology {
protected:
    void Compile(const DatasetBuilder& builder)
    {
        Compiler::CellReport report;
        ASSERT_TRUE(Compiler::CompileCell(builder.Dataset(), CompilerSetup::Get().Context(), compiled_, report));
        ASSERT_TRUE(cell_.OpenMemory(compiled_.bytes.data(), compiled_.bytes.size()));
        ASSERT_TRUE(cell_.LoadPortrayalRecords(*library_));
        entries_ = ReadEntries(cell_);
    }

    Compiler::CompiledCell compiled_;
};

TEST_F(CompiledSymbology, SectorLightsOfOnePosition)
{
    DatasetBuilder builder;
    // A red sector across north, a wider white one that encloses it, and an all-round white light.
    builder.Point(kLIGHTS, "LIGHTS", {{"COLOUR", "3"}, {"SECTR1", "300"}, {"SECTR2", "60"}, {"VALNMR", "8"}});
    builder.Point(kLIGHTS, "LIGHTS", {{"COLOUR", "1"}, {"SECTR1", "270"}, {"SECTR2", "90"}, {"VALNMR", "10"}});
    builder.Point(kLIGHTS, "LIGHTS", {{"COLOUR", "1"}, {"LITCHR", "2"}, {"SIGGRP", "(3)"}, {"SIGPER", "10"}});
    Compile(builder);
    std::map<uint32_t, std::string> byLight;
    for (const auto& [offset, entry] : entries_.byRecord) {
        ASSERT_TRUE(cell_.ReadFeatureRecord(offset, state_.currentFeature));
        InstList list;
        CsLights(state_.currentFeature, list);
        std::string description;
        CsLitdsn(state_.currentFeature, description);
        // Told apart by their nominal range.
        double range = 0.0;
        bool missing = true;
        state_.currentFeature.AttrDouble(CurrentS57Dictionary(), "VALNMR", range, missing);
        byLight[missing ? 0u : static_cast<uint32_t>(range)] = Describe(list) + " / " + description;
    }
    ASSERT_EQ(byLight.size(), 3u);
    // The red sector lies within the wider white one, so its arc moves out to 25 mm; the white one keeps 20 mm.
    EXPECT_EQ(byLight[8], "SEC(300,420,25,LITRD) / R 8M");
    EXPECT_EQ(byLight[10], "SEC(270,450,20,LITYW) / W 10M");
    // The all-round light beside sector lights: flare at 135 degrees and the description beside it.
    EXPECT_EQ(byLight[0], "SY(LIGHTS13,135);TX('LITDSN',3,2,10,CHBLK,group 23) / Fl(3)W 10s");
}

TEST_F(CompiledSymbology, AnEntryRestrictedArea)
{
    DatasetBuilder builder;
    builder.Area(kRESARE, "RESARE", {{"RESTRN", "7,1"}});
    Compile(builder);
    // The area among the cell's areas (the compiler adds the coverage).
    const auto found = std::find_if(entries_.byGeometry.begin(), entries_.byGeometry.end(), [&](const auto& entry) {
        return cell_.Group(entry.second.group).objectClass == kRESARE;
    });
    ASSERT_NE(found, entries_.byGeometry.end());
    const ZNCFile::ExtentEntry& extent = found->second.extent;
    Located area;
    area.group = found->second.group;
    ASSERT_TRUE(cell_.ReadFeatureRecord(extent.RecordOffset(), state_.currentFeature));
    ASSERT_TRUE(state_.currentAreaGeometry.Read(cell_, extent.geometryOffset, extent.geometrySize));
    EXPECT_EQ(Instructions(area), "CS(RESARE)");
    // No entry (7) wins over anchoring (1); with the other restriction the 61-member; priority 6.
    uint8_t priority = Record(area).displayPriority;
    EXPECT_NE(priority, 6);
    EXPECT_EQ(ResareArea(priority), "SY(ENTRES61) edges 2 LC(CTYARE51) 1/6");
    EXPECT_EQ(priority, 6);
    // With plain boundaries the dashed magenta line.
    CurrentPortrayalSettings().SymbolizedBoundaries = false;
    EXPECT_EQ(ResareArea(priority), "SY(ENTRES61) edges 2 LS(DASH,2,CHMGD) 1/6");
}

}  // namespace
}  // namespace Velkor::CompilerTest
