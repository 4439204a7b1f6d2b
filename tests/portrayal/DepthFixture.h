// What the tests of the depth, hazard and sounding procedures stand on: a presentation library with every colour,
// symbol, line style and pattern those procedures name (the digit families with their ten members in digit
// order), a dictionary with the attributes they read, and cells of one feature whose record and geometry are read
// into the cell's read state, as a pass does before it runs a procedure.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "portrayal/S57Draw.h"
#include "tests/portrayal/PortrayalFixture.h"
#include "tests/support/portrayal/DrawListText.h"

namespace Velkor::TestSupport {

namespace DepthFixture {
constexpr int32_t kWRECKS = 159;

constexpr int32_t kCATOBS = 42;
constexpr int32_t kCATWRK = 71;
constexpr int32_t kDRVAL1 = 87;
constexpr int32_t kDRVAL2 = 88;
constexpr int32_t kEXPSOU = 93;
constexpr int32_t kQUASOU = 125;
constexpr int32_t kSTATUS = 149;
constexpr int32_t kTECSOU = 156;
constexpr int32_t kVALDCO = 174;
constexpr int32_t kVALSOU = 179;
constexpr int32_t kWATLEV = 187;
// SYMINS is the portrayal fixture's (Fixture::kSYMINS).
}  // namespace DepthFixture

// omit: the name of one symbol to leave out.
std::unique_ptr<PresentationLibrary> MakeDepthLibrary(std::string_view omit = {});
std::unique_ptr<S57Dictionary> MakeDepthDictionary();

// The value-block bytes (kind byte first) of a doubles block and of a packed per-edge block.
std::vector<uint8_t> DoublesBlock(uint8_t flag, std::vector<double> values);
std::vector<uint8_t> PackedBlock(const std::vector<uint8_t>& groups, std::vector<double> values);

// A cell of one feature in one group, with the edges e0.. given.
ZncCell OneFeature(int32_t objectClass, uint8_t geometry, ZncFeature feature, std::vector<ZncEdge> edges = {});

class DepthProcedureTest : public PortrayalTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<PresentationLibrary> MakeLibrary() const override { return MakeDepthLibrary(); }
    std::unique_ptr<S57Dictionary> MakeDictionary() const override { return MakeDepthDictionary(); }

    // The names of symbols, separated by blanks.
    std::string Names(const std::vector<uint16_t>& symbols) const;
    std::string Describe(const InstList& list) const { return DescribeList(list, Library()); }
    // A cell of one feature of the class and geometry; for lines and areas its edges refer to cell.edges (which
    // the caller fills). Its record and geometry are read and the cell set on the builder.
    void Load(S57Draw& builder, const ZncCell& cell);
    // The builder's draw list with edges named by index.
    std::string DrawList(const S57Draw& builder) const;

    std::optional<TestCell> cell_;
};

}  // namespace Velkor::TestSupport
