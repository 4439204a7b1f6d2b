/*
 * Supplies what the depth portrayal tests run on: a small presentation library, a dictionary with
 * the depth attributes, serialised value blocks and one-feature cells. A test usually builds a
 * cell with OneFeature and passes it to Load, which keeps it in cell_, reads its first feature and
 * points a draw list builder at it. The procedure under test then works on that state, and Names
 * or DrawList turns the result into text to compare. The portrayal settings and the current point
 * entry are shared by all tests, so SetUp puts them back to a known start.
 */
#include "tests/portrayal/DepthFixture.h"

#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFeature.h"
#include "portrayal/PassGlobals.h"
#include "tests/support/portrayal/DrawListText.h"

namespace Velkor::TestSupport {

namespace {

// The fourteen colours stand in the order of the fourteen tokens, so CHBLK, the second token, is
// 0,0,0. A token added here needs its colour at the same place in the palette.
const char kDepthLibraryJson[] = R"({
 "version": 20170405,
 "tokens": ["NODTA", "CHBLK", "DEPIT", "DEPVS", "DEPMS", "DEPMD", "DEPDW", "DEPSC", "DEPCN", "CHGRF", "CHGRD",
            "CHBRN", "CSTLN", "CHMGD"],
 "palettes": [
  {"key": 0, "colors": [[147, 174, 187], [0, 0, 0], [131, 178, 149], [97, 183, 255], [130, 202, 255],
                        [167, 218, 252], [201, 237, 255], [0, 0, 0], [118, 118, 118], [163, 180, 183],
                        [125, 137, 140], [163, 148, 128], [82, 90, 92], [197, 69, 195]]}
 ],
 "symbols": [
  {"name": "ISODGR01", "pivot": "0,0", "strokes": [
   {"pen": "255,CHMGD,1", "path": "E-300,-300,300,300"}]},
  {"name": "BOYCAN60", "pivot": "0,0", "strokes": [
   {"pen": "255,CHBLK,1", "brush": "255,CHMGD", "path": "M0,-400;L200,-400;L200,0;L0,0;Z"}]},
  {"name": "LOWACC01", "pivot": "0,0", "strokes": [
   {"pen": "255,CHMGD,1", "path": "E-150,-150,150,150"}]}
 ],
 "linestyles": [
  {"name": "LOWACC21", "pivot": "0,0", "strokes": [{"pen": "255,CSTLN,1", "path": "M0,0;L500,0"}]},
  {"name": "LOWACC31", "pivot": "0,0", "strokes": [{"pen": "255,CHBLK,1", "path": "M0,-100;L500,-100"}]},
  {"name": "LOWACC41", "pivot": "0,0", "strokes": [{"pen": "255,CHMGD,1", "path": "M0,-300;L500,300"}]},
  {"name": "FSHRES51", "pivot": "0,0", "strokes": [{"pen": "255,CHMGD,1", "path": "M0,-50;L500,-50"}]}
 ],
 "patterns": [
  {"name": "DIAMOND1", "pivot": "0,0", "fillType": 0, "spaceType": 0,
   "horzMin": 500, "horzMax": 500, "vertMin": 500, "vertMax": 500, "strokes": []},
  {"name": "DRGARE01", "pivot": "0,0", "fillType": 0, "spaceType": 0,
   "horzMin": 500, "horzMax": 500, "vertMin": 500, "vertMax": 500, "strokes": []},
  {"name": "FOULAR01", "pivot": "0,0", "fillType": 0, "spaceType": 0,
   "horzMin": 500, "horzMax": 500, "vertMin": 500, "vertMax": 500, "strokes": []}
 ]
})";

// Adds a symbol that has a name but no strokes, which is enough for tests that compare names and
// indexes. The library takes over ownership of the symbol.
void AddNamed(PresentationLibrary& library, const std::string& name, std::string_view omit = {})
{
    // The whole name must match, so omitting "SOUNDG30" drops that one symbol and keeps SOUNDG31
    // to SOUNDG39.
    if (name == omit) {
        return;
    }
    std::unique_ptr<Symbol> symbol = library.symbols.CreateDrawing();
    symbol->name = name;
    EXPECT_TRUE(library.symbols.Add(std::move(symbol))) << name;
}

}  // namespace

// The name in omit is left out only if AddNamed would add it; symbols, line styles and patterns
// from the JSON text are loaded regardless.
std::unique_ptr<PresentationLibrary> MakeDepthLibrary(std::string_view omit)
{
    auto library = std::make_unique<PresentationLibrary>();
    EXPECT_TRUE(PresentationLibraryFromJson(kDepthLibraryJson, *library));
    for (const char* prefix : {"SOUNDS", "SOUNDG"}) {
        for (int family = 0; family <= 5; ++family) {
            // The digits go in ascending order right behind their family's zero, because a digit's
            // symbol is found by counting on from that zero: SOUNDG34 is four places after
            // SOUNDG30. Another order would make rows name the wrong symbols.
            for (int digit = 0; digit <= 9; ++digit) {
                AddNamed(*library, prefix + std::to_string(family) + std::to_string(digit), omit);
            }
        }
    }
    // SAFCON gets only these five families, 50 names in all; there is no SAFCON30 or SAFCON40 to
    // find.
    for (int family : {0, 1, 2, 5, 6}) {
        for (int digit = 0; digit <= 9; ++digit) {
            AddNamed(*library, "SAFCON" + std::to_string(family) + std::to_string(digit), omit);
        }
    }
    for (const char* name : {"SOUNDSA1", "SOUNDSB1", "SOUNDSC2", "SOUNDGB1", "SOUNDGC2", "DANGER01", "DANGER02",
                             "DANGER03", "UWTROC03", "UWTROC04", "OBSTRN01", "OBSTRN03", "OBSTRN11", "WRECKS01",
                             "WRECKS04", "WRECKS05", "TOPMAR18", "TOPMAR32", "TOPMAR86", "QUESMRK1"}) {
        AddNamed(*library, name, omit);
    }
    return library;
}

// Extends the general portrayal dictionary with the WRECKS class and eleven attributes. The
// acronym serves as the name too, so a new attribute needs only its code and acronym in the list.
std::unique_ptr<S57Dictionary> MakeDepthDictionary()
{
    using namespace Fixture;
    using namespace DepthFixture;
    std::unique_ptr<S57Dictionary> dictionary = MakePortrayalDictionary();
    auto objectClass = std::make_unique<S57ObjectClass>();
    objectClass->code = kWRECKS;
    objectClass->acronym = "WRECKS";
    objectClass->name = "WRECKS";
    EXPECT_TRUE(dictionary->AddObjectClass(std::move(objectClass)));
    for (const auto& [code, acronym] : std::initializer_list<std::pair<int32_t, const char*>>{{kCATOBS, "CATOBS"},
                                                                                              {kCATWRK, "CATWRK"},
                                                                                              {kDRVAL1, "DRVAL1"},
                                                                                              {kDRVAL2, "DRVAL2"},
                                                                                              {kEXPSOU, "EXPSOU"},
                                                                                              {kQUASOU, "QUASOU"},
                                                                                              {kSTATUS, "STATUS"},
                                                                                              {kTECSOU, "TECSOU"},
                                                                                              {kVALDCO, "VALDCO"},
                                                                                              {kVALSOU, "VALSOU"},
                                                                                              {kWATLEV, "WATLEV"}}) {
        auto attribute = std::make_unique<S57Attribute>();
        attribute->code = code;
        attribute->acronym = acronym;
        attribute->name = acronym;
        EXPECT_TRUE(dictionary->AddAttribute(std::move(attribute)));
    }
    return dictionary;
}

// The flag and the values pass through the same class that writes such blocks, so a test need not
// spell out the byte layout.
std::vector<uint8_t> DoublesBlock(uint8_t flag, std::vector<double> values)
{
    std::vector<uint8_t> bytes;
    FeatureValueDoubles(flag, std::move(values)).Serialise(bytes);
    return bytes;
}

std::vector<uint8_t> PackedBlock(const std::vector<uint8_t>& groups, std::vector<double> values)
{
    std::vector<uint8_t> bytes;
    FeatureValuePacked(groups, std::move(values)).Serialise(bytes);
    return bytes;
}

void DepthProcedureTest::SetUp()
{
    PortrayalTest::SetUp();
    // Tests change settings such as SafetyDepth in place; without this call a change would carry
    // over into the next test.
    InitPortrayalSettings(CurrentPortrayalSettings());
    CurrentPointEntry() = ZNCFile::PointEntry{};
}

void DepthProcedureTest::TearDown()
{
    // The cell goes first, while everything the base fixture set up still exists; the base
    // TearDown comes last, the reverse of SetUp.
    cell_.reset();
    CurrentPointEntry() = ZNCFile::PointEntry{};
    PortrayalTest::TearDown();
}

// Joins the names with single spaces in list order; an empty list gives an empty text. An index
// without a drawing appears as its number, such as "#9999", so a wrong index shows in the failure
// message instead of ending the test on a null pointer.
std::string DepthProcedureTest::Names(const std::vector<uint16_t>& symbols) const
{
    std::string names;
    for (uint16_t symbol : symbols) {
        const Symbol* drawing = Library().symbols.At(symbol);
        names += (names.empty() ? "" : " ") + (drawing == nullptr ? "#" + std::to_string(symbol) : drawing->name);
    }
    return names;
}

void DepthProcedureTest::Load(S57Draw& builder, const ZncCell& cell)
{
    // Replaces the cell of an earlier Load, so a test can load several in turn. References into
    // the earlier cell's file or state end here.
    cell_.emplace(cell);
    // Reads the first feature of the first group, so the cell needs at least one of each. A failed
    // ASSERT leaves only Load, before the builder is given the cell, and the calling test runs on.
    ASSERT_TRUE(cell_->ReadRecord(0, 0));
    // A group of geometry 1 holds points, whose position lies in the feature itself, so only other
    // geometries have a further record to read.
    if (cell.groups[0].geometry != 1) {
        ASSERT_TRUE(cell_->ReadGeometry(0, 0));
    }
    // The builder receives pointers into cell_, which hold until the next Load or TearDown.
    builder.SetCurrentCell(&cell_->File(), &cell_->State());
}

ZncCell OneFeature(int32_t objectClass, uint8_t geometry, ZncFeature feature, std::vector<ZncEdge> edges)
{
    ZncCell cell;
    cell.edges = std::move(edges);
    ZncGroup group;
    group.objectClass = objectClass;
    group.geometry = geometry;
    // Records count from 1, so both numbers mean the single portrayal record added below. That
    // record has no instruction text, since the tests call the procedures themselves.
    group.primaryRecord = 1;
    group.alternateRecord = 1;
    group.features = {std::move(feature)};
    cell.groups = {group};
    cell.portrayalRecords = {{1, 0, 1, 0, {}}};
    return cell;
}

std::string DepthProcedureTest::DrawList(const S57Draw& builder) const
{
    DrawListNames names;
    // Edges are shown by the loaded cell's names; with no cell loaded the plain offset stands in,
    // so a list can be described without Load.
    names.edge = [this](int32_t offset) { return cell_ ? cell_->EdgeName(offset) : std::to_string(offset); };
    return DescribeDrawList(builder, Library(), names);
}

}  // namespace Velkor::TestSupport
