#include "tests/portrayal/PortrayalFixture.h"

#include "base/PolygonClipper.h"
#include "base/ViewMatrix.h"
#include "chart/ChartPainter.h"
#include "chart/InstructionText.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "platform/Resources.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PortrayalGlobals.h"
#include "portrayal/S57Draw.h"

namespace Velkor::TestSupport {

namespace {

const char kLibraryJson[] = R"({
 "version": 20170405,
 "tokens": ["NODTA", "CHBLK", "CHMGD", "DEPVS", "DEPDW", "LANDA", "CSTLN"],
 "palettes": [
  {"key": 0, "colors": [[147, 174, 187], [0, 0, 0], [197, 69, 195], [151, 199, 236], [255, 255, 255],
                        [175, 150, 95], [82, 90, 92]]},
  {"key": 1, "colors": [[30, 35, 37], [7, 7, 7], [72, 24, 70], [29, 40, 47], [36, 36, 36], [35, 30, 19],
                        [16, 18, 18]]}
 ],
 "symbols": [
  {"name": "BOYCAN60", "pivot": "0,0", "strokes": [
   {"pen": "255,CHBLK,1", "brush": "255,CHMGD", "path": "M-100,-200;L100,-200;L100,200;L-100,200;Z"}]},
  {"name": "LOWACC01", "pivot": "0,0", "strokes": [
   {"pen": "255,CHMGD,1", "path": "E-150,-150,150,150"}]}
 ],
 "linestyles": [
  {"name": "CTYARE51", "pivot": "0,0", "strokes": [
   {"pen": "255,CHMGD,1", "path": "M0,-100;L1000,-100"}]},
  {"name": "LOWACC21", "pivot": "0,0", "strokes": [
   {"pen": "255,CSTLN,1", "path": "M0,0;L500,0"}]}
 ],
 "patterns": [
  {"name": "DIAMOND1", "pivot": "0,0", "fillType": 0, "spaceType": 0,
   "horzMin": 500, "horzMax": 500, "vertMin": 500, "vertMax": 500, "strokes": []}
 ]
})";

}  // namespace

std::unique_ptr<PresentationLibrary> MakePortrayalLibrary()
{
    auto library = std::make_unique<PresentationLibrary>();
    EXPECT_TRUE(PresentationLibraryFromJson(kLibraryJson, *library));
    for (const char* name :
         {"DANGER01", "SOUNDS00", "SOUNDS10", "SOUNDS20", "SOUNDS30", "SOUNDS40", "SOUNDS50", "SOUNDSA1",
          "SOUNDSB1", "SOUNDSC2", "SOUNDG00", "SOUNDG10", "SOUNDG20", "SOUNDG30", "SOUNDG40", "SOUNDG50",
          "SOUNDGB1", "SOUNDGC2", "SAFCON10", "SAFCON20", "SAFCON50", "SAFCON60", "QUESMRK1"}) {
        std::unique_ptr<Symbol> symbol = library->symbols.CreateDrawing();
        symbol->name = name;
        EXPECT_TRUE(library->symbols.Add(std::move(symbol)));
    }
    return library;
}

std::unique_ptr<S57Dictionary> MakePortrayalDictionary()
{
    using namespace Fixture;
    auto dictionary = std::make_unique<S57Dictionary>();
    dictionary->SetVersion(20170405);
    for (const auto& [code, acronym] : std::initializer_list<std::pair<int32_t, const char*>>{{kACHARE, "ACHARE"},
                                                                                              {kCOALNE, "COALNE"},
                                                                                              {kDEPARE, "DEPARE"},
                                                                                              {kDEPCNT, "DEPCNT"},
                                                                                              {kDRGARE, "DRGARE"},
                                                                                              {kGATCON, "GATCON"},
                                                                                              {kLIGHTS, "LIGHTS"},
                                                                                              {kLNDARE, "LNDARE"},
                                                                                              {kOBSTRN, "OBSTRN"},
                                                                                              {kRESARE, "RESARE"},
                                                                                              {kSOUNDG, "SOUNDG"},
                                                                                              {kUWTROC, "UWTROC"}}) {
        auto objectClass = std::make_unique<S57ObjectClass>();
        objectClass->code = code;
        objectClass->acronym = acronym;
        objectClass->name = acronym;
        EXPECT_TRUE(dictionary->AddObjectClass(std::move(objectClass)));
    }
    for (const auto& [code, acronym] : std::initializer_list<std::pair<int32_t, const char*>>{{kDATEND, "DATEND"},
                                                                                              {kDATSTA, "DATSTA"},
                                                                                              {kOBJNAM, "OBJNAM"},
                                                                                              {kORIENT, "ORIENT"},
                                                                                              {kPEREND, "PEREND"},
                                                                                              {kPERSTA, "PERSTA"},
                                                                                              {kRESTRN, "RESTRN"},
                                                                                              {kSYMINS, "SYMINS"}}) {
        auto attribute = std::make_unique<S57Attribute>();
        attribute->code = code;
        attribute->acronym = acronym;
        attribute->name = acronym;
        EXPECT_TRUE(dictionary->AddAttribute(std::move(attribute)));
    }
    return dictionary;
}

InstList ParseList(std::string_view text, const PresentationLibrary& library)
{
    InstList list;
    ParseS52Instructions(text, library, list);
    return list;
}

std::vector<uint8_t> ListBytes(std::string_view text, const PresentationLibrary& library)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ParseList(text, library).Encode(bytes, library));
    return bytes;
}

// --- PortrayalTest ------------------------------------------------------------------------------------------------

void PortrayalTest::SetUp()
{
    FreeChartEngineGlobals();
    libraryBytes_ = WritePresentationLibrary(*MakeLibrary());
    dictionaryBytes_ = WriteS57Dictionary(*MakeDictionary());
    RegisterResource(kPresentationLibraryResource, kChartResourceType, libraryBytes_);
    RegisterResource(kDictionaryResource, kChartResourceType, dictionaryBytes_);
    PresentationLibraryHooks hooks;
    hooks.createPainters = [this](const PresentationLibrary& library) {
        log_ = InstallRecordingPainters(library);
        return log_ != nullptr;
    };
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    ASSERT_TRUE(PresentationLibraryLoaded());
    ASSERT_NE(log_, nullptr);
    ASSERT_TRUE(CreateDrawItemPool());
}

void PortrayalTest::TearDown()
{
    FirstPassDrawList().Clear();
    SecondPassDrawList().Clear();
    FreeChartEngineGlobals();
    DestroyDrawItemPool();
    UnregisterResource(kPresentationLibraryResource, kChartResourceType);
    UnregisterResource(kDictionaryResource, kChartResourceType);
    InitPortrayalSettings(CurrentPortrayalSettings());
    CurrentScaleDenominator() = 0.0;
    CurrentViewRotation() = 0;
    ChartViewMatrix() = ViewMatrix{};
    PolygonClipper::Instance().SetClipRect(0, 0, 1024, 768);
}

const PresentationLibrary& PortrayalTest::Library() const
{
    return *CurrentPresentationLibrary();
}

// --- TestCell -----------------------------------------------------------------------------------------------------

TestCell::TestCell(const ZncCell& source)
{
    bytes_ = WriteZncCell(source, &layout_);
    EXPECT_TRUE(file_.OpenMemory(bytes_.data(), bytes_.size()));
}

bool TestCell::ReadGeometry(size_t group, size_t feature)
{
    const ZncLayout::Feature& placed = Feature(group, feature);
    if (file_.Group(static_cast<int32_t>(group)).geometry == ZNCFile::kGeometryArea) {
        return state_.currentAreaGeometry.Read(file_, placed.geometryOffset, placed.geometrySize);
    }
    return state_.currentLineGeometry.Read(file_, placed.geometryOffset, placed.geometrySize);
}

bool TestCell::ReadRecord(size_t group, size_t feature)
{
    return file_.ReadFeatureRecord(Feature(group, feature).recordOffset, state_.currentFeature);
}

std::string TestCell::EdgeName(int32_t edgeOffset) const
{
    for (size_t i = 0; i < layout_.edgeOffsets.size(); ++i) {
        if (layout_.edgeOffsets[i] == edgeOffset) {
            return "e" + std::to_string(i);
        }
    }
    return "@" + std::to_string(edgeOffset);
}

}  // namespace Velkor::TestSupport
