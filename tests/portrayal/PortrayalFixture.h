// What the portrayal tests stand on: a small presentation library and S-57 dictionary loaded as the process-wide
// ones (through the program's own load, with the portrayal's hooks and the recording painters), the process-wide
// draw-item pool, and cells made by the test-support writer with their own read state.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "chart/InstList.h"
#include "chart/PresentationLibrary.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFile.h"
#include "tests/support/ZncWriter.h"
#include "tests/support/portrayal/RecordingPainters.h"

namespace Velkor::TestSupport {

// Object-class and attribute codes of the fixture dictionary.
namespace Fixture {
constexpr int32_t kACHARE = 4;
constexpr int32_t kCOALNE = 30;
constexpr int32_t kDEPARE = 42;
constexpr int32_t kDEPCNT = 43;
constexpr int32_t kDRGARE = 46;
constexpr int32_t kGATCON = 61;
constexpr int32_t kLIGHTS = 75;
constexpr int32_t kLNDARE = 71;
constexpr int32_t kOBSTRN = 86;
constexpr int32_t kRESARE = 112;
constexpr int32_t kSOUNDG = 129;
constexpr int32_t kUWTROC = 153;

constexpr int32_t kDATEND = 67;
constexpr int32_t kDATSTA = 68;
constexpr int32_t kOBJNAM = 116;
constexpr int32_t kORIENT = 117;
constexpr int32_t kPEREND = 118;
constexpr int32_t kPERSTA = 119;
constexpr int32_t kRESTRN = 131;
constexpr int32_t kSYMINS = 400;
}  // namespace Fixture

// Tokens NODTA CHBLK CHMGD DEPVS DEPDW LANDA CSTLN, palettes 0 and 1; drawn symbols BOYCAN60 (a 2 x 4 mm box around
// its pivot) and LOWACC01, name-only symbols for the sounding and safety-contour families (SAFCON00 left out) and
// DANGER01, and the question mark QUESMRK1; line styles CTYARE51 and LOWACC21; pattern DIAMOND1.
std::unique_ptr<PresentationLibrary> MakePortrayalLibrary();
// The object classes and attributes of Fixture.
std::unique_ptr<S57Dictionary> MakePortrayalDictionary();

// The instructions of an S-52 text, made against a library.
InstList ParseList(std::string_view text, const PresentationLibrary& library);
// Their binary form, for a cell's portrayal records.
std::vector<uint8_t> ListBytes(std::string_view text, const PresentationLibrary& library);

// Loads the fixture library and dictionary as the process-wide ones through LoadPresentationLibrary with the
// portrayal's hooks and the recording painters, and makes the process-wide draw-item pool; everything is freed and
// the settings and pass values reset afterwards.
class PortrayalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const PresentationLibrary& Library() const;
    PainterCallLog& Log() { return *log_; }
    // The library and dictionary SetUp loads; a suite that needs more names overrides them.
    virtual std::unique_ptr<PresentationLibrary> MakeLibrary() const { return MakePortrayalLibrary(); }
    virtual std::unique_ptr<S57Dictionary> MakeDictionary() const { return MakePortrayalDictionary(); }
    // The list of an S-52 text against the loaded library.
    InstList List(std::string_view text) const { return ParseList(text, Library()); }
    std::unique_ptr<InstList> NewList(std::string_view text) const
    {
        return std::make_unique<InstList>(ParseList(text, Library()));
    }
    std::vector<uint8_t> Bytes(std::string_view text) const { return ListBytes(text, Library()); }

    std::shared_ptr<PainterCallLog> log_;
    std::vector<uint8_t> libraryBytes_;
    std::vector<uint8_t> dictionaryBytes_;
};

// A writer-made cell opened from memory, with the read state its features and geometry are read into.
class TestCell {
public:
    explicit TestCell(const ZncCell& source);

    const ZNCFile& File() const { return file_; }
    CellReadState& State() { return state_; }
    const ZncLayout& Layout() const { return layout_; }
    const ZncLayout::Feature& Feature(size_t group, size_t feature) const
    {
        return layout_.groups[group].features[feature];
    }
    // Reads the feature's geometry block into the read state's line or area geometry (by the group's geometry).
    bool ReadGeometry(size_t group, size_t feature);
    // Reads the feature's record into the read state's current feature.
    bool ReadRecord(size_t group, size_t feature);
    // The index of the edge whose point array lies at the offset, as "e<index>"; the offset otherwise.
    std::string EdgeName(int32_t edgeOffset) const;

private:
    std::vector<uint8_t> bytes_;
    ZncLayout layout_;
    ZNCFile file_;
    PointBuffer points_;
    CellReadState state_{points_};
};

}  // namespace Velkor::TestSupport
