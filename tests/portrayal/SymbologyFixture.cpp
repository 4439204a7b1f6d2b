/*
 * Builds the small portrayal world the symbology tests draw in and turns the results into text.
 * The two Make functions supply a presentation library and a dictionary cut down to what the tests
 * need. Point and Shape each build a cell with one group holding one feature, keep it in cell_ and
 * read it back through the cell reader, so the code under test sees a read state and not
 * hand-filled structs. The Describe functions then render the instructions with the fixture's
 * library, which lets a test compare whole strings. Point or Shape has to run before State, Cell
 * or DescribeEdges, since those dereference cell_.
 */
#include "tests/portrayal/SymbologyFixture.h"

#include "chart/PresentationLibraryLoader.h"
#include "portrayal/PassGlobals.h"
#include "tests/support/portrayal/DrawListText.h"

namespace Velkor::TestSupport {

namespace {

// Colours carry no names, so their place in the row is what ties them to the tokens: ten tokens,
// ten colours, with CSTLN fifth in both. A token added here needs a colour at the same place in
// the palette.
const char kSymbologyLibraryJson[] = R"({
 "version": 20170405,
 "tokens": ["NODTA", "CHBLK", "CHMGD", "CHMGF", "CSTLN", "LITRD", "LITGN", "LITYW", "DEPMD", "LANDA"],
 "palettes": [
  {"key": 0, "colors": [[147, 174, 187], [0, 0, 0], [197, 69, 195], [211, 166, 233], [82, 90, 92],
                        [241, 84, 105], [104, 228, 86], [244, 218, 72], [167, 218, 252], [175, 150, 95]]}
 ],
 "symbols": [
  {"name": "LOWACC01", "pivot": "0,0", "strokes": [{"pen": "255,CHMGD,1", "path": "E-150,-150,150,150"}]}
 ],
 "linestyles": [
  {"name": "CTYARE51", "pivot": "0,0", "strokes": [{"pen": "255,CHMGD,1", "path": "M0,-100;L1000,-100"}]},
  {"name": "LOWACC21", "pivot": "0,0", "strokes": [{"pen": "255,CSTLN,1", "path": "M0,0;L500,0"}]}
 ],
 "patterns": []
})";

}  // namespace

// The bytes come from the value class's own serialiser, so no test has to spell out the block
// layout by hand.
std::vector<uint8_t> ByteBlock(uint8_t value)
{
    std::vector<uint8_t> bytes;
    FeatureValueByte(value).Serialise(bytes);
    return bytes;
}

std::vector<uint8_t> SectorBlock(std::vector<std::pair<double, double>> pairs)
{
    std::vector<uint8_t> bytes;
    FeatureValueItems(std::move(pairs)).Serialise(bytes);
    return bytes;
}

// Only the few entries in the JSON have strokes. The other symbols are added by name alone, which
// is enough for tests that look a symbol up and compare instruction text.
std::unique_ptr<PresentationLibrary> SymbologyTest::MakeLibrary() const
{
    auto library = std::make_unique<PresentationLibrary>();
    EXPECT_TRUE(PresentationLibraryFromJson(kSymbologyLibraryJson, *library));
    std::vector<std::string> names = {"LIGHTS11", "LIGHTS12", "LIGHTS13", "LITDEF11", "LIGHTS81", "LIGHTS82",
                                      "QUESMRK1", "TMARDEF1", "TMARDEF2", "ENTRES51", "ENTRES61", "ENTRES71",
                                      "ACHRES51", "ACHRES61", "ACHRES71", "FSHRES51", "FSHRES61", "FSHRES71",
                                      "CTYARE51", "CTYARE71", "INFARE51", "RSRDEF51"};
    // Numbers below ten get a leading zero so that each name has two digits: 2 gives TOPMAR02 and
    // 10 gives TOPMAR10.
    for (int number : {2,  4,  5,  6,  7,  8,  10, 12, 13, 14, 16, 17, 18, 22, 24,
                       25, 26, 27, 28, 30, 32, 33, 34, 36, 65, 85, 86, 87, 88, 89}) {
        names.push_back((number < 10 ? "TOPMAR0" : "TOPMAR") + std::to_string(number));
    }
    // CTYARE51 is both a line style in the JSON and a symbol here; the two live in separate
    // collections of the library. The name is streamed into the check so that a refused symbol can
    // be told from the rest.
    for (const std::string& name : names) {
        std::unique_ptr<Symbol> symbol = library->symbols.CreateDrawing();
        symbol->name = name;
        EXPECT_TRUE(library->symbols.Add(std::move(symbol))) << name;
    }
    return library;
}

std::unique_ptr<S57Dictionary> SymbologyTest::MakeDictionary() const
{
    using namespace SymbologyFixture;
    // The shared portrayal dictionary is the base and the entries below are added to it. Each
    // addition is expected to succeed, so a refused code or acronym shows up here and not as a
    // missing attribute later in a test.
    std::unique_ptr<S57Dictionary> dictionary = MakePortrayalDictionary();
    for (const auto& [code, acronym] : std::initializer_list<std::pair<int32_t, const char*>>{
             {kBOYLAT, "BOYLAT"}, {kSLCONS, "SLCONS"}, {kTOPMAR, "TOPMAR"}}) {
        auto objectClass = std::make_unique<S57ObjectClass>();
        objectClass->code = code;
        objectClass->acronym = acronym;
        objectClass->name = acronym;
        EXPECT_TRUE(dictionary->AddObjectClass(std::move(objectClass)));
    }
    for (const auto& [code, acronym] : std::initializer_list<std::pair<int32_t, const char*>>{
             {kCATLIT, "CATLIT"}, {kCATREA, "CATREA"}, {kCATSLC, "CATSLC"}, {kCOLOUR, "COLOUR"}, {kCONDTN, "CONDTN"},
             {kCONRAD, "CONRAD"}, {kHEIGHT, "HEIGHT"}, {kINFORM, "INFORM"}, {kLITCHR, "LITCHR"}, {kLITVIS, "LITVIS"},
             {kNATSUR, "NATSUR"}, {kSECTR1, "SECTR1"}, {kSECTR2, "SECTR2"}, {kSIGGRP, "SIGGRP"}, {kSIGPER, "SIGPER"},
             {kSTATUS, "STATUS"}, {kTOPSHP, "TOPSHP"}, {kVALNMR, "VALNMR"}, {kVERCLR, "VERCLR"}, {kWATLEV, "WATLEV"},
             {kNINFOM, "NINFOM"}, {kNOBJNM, "NOBJNM"}}) {
        auto attribute = std::make_unique<S57Attribute>();
        attribute->code = code;
        attribute->acronym = acronym;
        attribute->name = acronym;
        EXPECT_TRUE(dictionary->AddAttribute(std::move(attribute)));
    }
    return dictionary;
}

// The cell goes last. Shape hands a builder the addresses of the cell's file and read state, so
// the cell stays alive until the base class has finished its own teardown.
void SymbologyTest::TearDown()
{
    CurrentPointEntry() = ZNCFile::PointEntry{};
    PortrayalTest::TearDown();
    cell_.reset();
}

// The returned reference points into cell_, so it holds only until the next Point or Shape call
// replaces the cell. A test that needs values from two features has to copy the first.
const CurrentFeature& SymbologyTest::Point(const AttributeValues& attributes, std::vector<uint8_t> valueBlock,
                                           int32_t objectClass)
{
    ZncCell cell;
    ZncGroup group;
    group.objectClass = objectClass;
    group.geometry = ZNCFile::kGeometryPoint;
    ZncFeature feature;
    feature.x = 500;
    feature.y = 500;
    for (const auto& [code, value] : attributes) {
        feature.attributes.push_back({code, value});
    }
    feature.valueBlock = std::move(valueBlock);
    group.features.push_back(feature);
    cell.groups.push_back(group);
    cell_ = std::make_unique<TestCell>(cell);
    // The check is an EXPECT because an ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(cell_->ReadRecord(0, 0));
    return cell_->State().currentFeature;
}

// A second call frees the cell an earlier builder was pointed at, so such a builder must not be
// used again until it is given the new cell.
void SymbologyTest::Shape(S57Draw& builder, uint8_t geometry, int32_t objectClass, const AttributeValues& attributes,
                          const std::vector<uint8_t>& edgeFlags)
{
    ZncCell cell;
    ZncGroup group;
    group.objectClass = objectClass;
    group.geometry = geometry;
    ZncFeature feature;
    for (const auto& [code, value] : attributes) {
        feature.attributes.push_back({code, value});
    }
    // The edges form a straight chain in which each starts where the one before ended: three flags
    // give edges from x 0 to 100, 100 to 200 and 200 to 300, all at y 0. The flag's place in the
    // vector is also the edge's index. An empty vector leaves the feature without edges.
    for (size_t i = 0; i < edgeFlags.size(); ++i) {
        const int32_t x = static_cast<int32_t>(i) * 100;
        cell.edges.push_back({{{x, 0}, {x + 100, 0}}});
        feature.edges.push_back({static_cast<int32_t>(i), edgeFlags[i]});
    }
    group.features.push_back(feature);
    cell.groups.push_back(group);
    cell_ = std::make_unique<TestCell>(cell);
    EXPECT_TRUE(cell_->ReadGeometry(0, 0));
    EXPECT_TRUE(cell_->ReadRecord(0, 0));
    builder.SetCurrentCell(&cell_->File(), &cell_->State());
}

std::string SymbologyTest::Describe(const InstList& list) const
{
    std::string text;
    // The separator goes before each instruction but the first, so there is none at the end and an
    // empty list gives an empty string.
    for (size_t i = 0; i < list.Count(); ++i) {
        text += (i == 0 ? "" : ";") + DescribeInstruction(list.At(i), Library());
    }
    return text;
}

std::string SymbologyTest::Describe(const InstBS* instruction) const
{
    // A missing instruction reads "none", which keeps it apart from the empty string of an empty
    // list.
    return instruction == nullptr ? "none" : DescribeInstruction(*instruction, Library());
}

std::string SymbologyTest::DescribeEdges(const S57Draw& builder) const
{
    std::vector<EdgeRecord*> records;
    builder.EdgeRecordsInDrawingOrder(records);
    std::string text;
    // Edge names are looked up in cell_ by offset, so the builder's records must come from the
    // cell that the last Shape call made. Each record ends with a line break, the last one too,
    // and expected strings have to include it.
    for (const EdgeRecord* record : records) {
        text += cell_->EdgeName(record->EdgeOffset) + ":" + std::to_string(record->Priority) + "/" +
                std::to_string(record->SecondPassOnly) + "/" + std::to_string(record->Reversed) + "/" +
                std::to_string(record->OrderKey) + " " + Describe(*record->Instructions) + "\n";
    }
    return text;
}

}  // namespace Velkor::TestSupport
