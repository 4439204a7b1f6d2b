// What the tests of the restriction, light, topmark, shoreline and position-quality procedures and of the feature
// texts stand on: a library with the symbols, line styles and colours those procedures name, a dictionary with
// their attributes, and one-feature cells whose record (and geometry) is read into the test cell's read state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart/ZNCFeature.h"
#include "portrayal/S57Draw.h"
#include "tests/portrayal/PortrayalFixture.h"

namespace Velkor::TestSupport {

namespace SymbologyFixture {
constexpr int32_t kBOYLAT = 17;
constexpr int32_t kSLCONS = 122;
constexpr int32_t kTOPMAR = 144;

constexpr int32_t kCATLIT = 37;
constexpr int32_t kCATREA = 44;
constexpr int32_t kCATSLC = 61;
constexpr int32_t kCOLOUR = 75;
constexpr int32_t kCONDTN = 81;
constexpr int32_t kCONRAD = 83;
constexpr int32_t kHEIGHT = 95;
constexpr int32_t kINFORM = 102;
constexpr int32_t kLITCHR = 107;
constexpr int32_t kLITVIS = 108;
constexpr int32_t kNATSUR = 113;
constexpr int32_t kSECTR1 = 136;
constexpr int32_t kSECTR2 = 137;
constexpr int32_t kSIGGRP = 141;
constexpr int32_t kSIGPER = 142;
constexpr int32_t kSTATUS = 149;
constexpr int32_t kTOPSHP = 171;
constexpr int32_t kVALNMR = 178;
constexpr int32_t kVERCLR = 181;
constexpr int32_t kWATLEV = 187;
constexpr int32_t kNINFOM = 300;
constexpr int32_t kNOBJNM = 301;
}  // namespace SymbologyFixture

// Attribute code and value pairs.
using AttributeValues = std::vector<std::pair<int32_t, std::string>>;

// The value block bytes of a floating (kind 1) or sector-pair (kind 2) block.
std::vector<uint8_t> ByteBlock(uint8_t value);
std::vector<uint8_t> SectorBlock(std::vector<std::pair<double, double>> pairs);

class SymbologyTest : public PortrayalTest {
protected:
    std::unique_ptr<PresentationLibrary> MakeLibrary() const override;
    std::unique_ptr<S57Dictionary> MakeDictionary() const override;
    void TearDown() override;

    // A point feature of the class with the attributes and value block, read into the cell's read state.
    const CurrentFeature& Point(const AttributeValues& attributes, std::vector<uint8_t> valueBlock = {},
                                int32_t objectClass = Fixture::kLIGHTS);
    // A line (geometry 2) or area (geometry 3) feature over edges with the flag bytes, its record and geometry read
    // and the builder pointed at the cell.
    void Shape(S57Draw& builder, uint8_t geometry, int32_t objectClass, const AttributeValues& attributes,
               const std::vector<uint8_t>& edgeFlags);

    // The instructions in S-52 text form, ";"-separated.
    std::string Describe(const InstList& list) const;
    std::string Describe(const InstBS* instruction) const;
    // Each edge record of the builder in drawing order: "e<index>:<priority>/<second-pass-only>/<reversed>/<order
    // key> <list>", one per line.
    std::string DescribeEdges(const S57Draw& builder) const;

    CellReadState& State() { return cell_->State(); }
    const TestCell& Cell() const { return *cell_; }

private:
    std::unique_ptr<TestCell> cell_;
};

}  // namespace Velkor::TestSupport
