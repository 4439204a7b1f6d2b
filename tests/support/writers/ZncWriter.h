// A writer of ZNC chart cells for tests, built from the byte tables of the format: header, descriptors with their
// CRC-32, index trees or flat entry blocks, point/sounding/extent entries, feature records, geometry blocks, point
// arrays, the portrayal-record block (records with hand-made instruction bytes, then any raw bytes) and the
// reference block. Tests break the result on purpose by patching
// bytes at the offsets that ZncLayout reports, or by truncating it.
//
// The writer depends on nothing of the reader: its CRC-32 and byte packing are its own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor::Writers {

struct ZncPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// A point array; features share it by referring to its index.
struct ZncEdge {
    std::vector<ZncPoint> points;
};

struct ZncEdgeUse {
    int32_t edge = 0;   // index into ZncCell::edges
    uint8_t flags = 0;  // 0x10 not drawn, 0x20 runs backwards, 0x80 not an area boundary
};

struct ZncAttribute {
    int32_t code = 0;
    std::string value;
};

struct ZncFeature {
    // Point and sounding features.
    int32_t x = 0;
    int32_t y = 0;
    int32_t depth = 0;       // soundings: the stored integer
    uint8_t entryFlags = 0;  // the entry's flag byte
    // Line and area features.
    uint8_t featureFlags = 0;
    std::vector<ZncEdgeUse> edges;
    // Areas: when not empty, the ring count (its size) is written after the edge references, and the list itself
    // when there are two rings or more.
    std::vector<int32_t> ringEdgeCounts;
    // Point groups: the index of an earlier feature of the same group whose record this entry shares (the fields of
    // the record below are then not written); -1 for a record of its own. The soundings of one sounding feature
    // share its record this way.
    int32_t sharedRecord = -1;
    // The record.
    std::array<uint8_t, 8> unread{};
    std::vector<ZncAttribute> attributes;
    std::vector<uint64_t> firstValues;
    std::vector<uint64_t> secondValues;
    // The kind byte and the value block, or nothing.
    std::vector<uint8_t> valueBlock;
};

enum class ZncIndex { Flat, Tree };

struct ZncGroup {
    int32_t objectClass = 0;
    uint8_t geometry = 1;  // 1 point, 2 line, 3 area
    int32_t primaryRecord = 0;
    int32_t alternateRecord = 0;
    int32_t scale = 0;
    ZncIndex index = ZncIndex::Tree;
    // Entries per entry block; 0 takes as many as a 192-byte block holds (14, 11 or 8).
    int32_t entriesPerBlock = 0;
    // Children per index node.
    int32_t fanOut = 4;
    // Added around point positions in group and node boxes, so that points on a query's edge are reached.
    int32_t boxMargin = 1;
    std::vector<ZncFeature> features;
};

// One record of the reference block.
struct ZncReference {
    int32_t section = 0;  // 0 points, 1 soundings, 2 lines, 3 areas
    int32_t id = 0;
    uint16_t part1 = 0;
    uint16_t part2 = 0;
    // The feature it names: sections 0 and 1 refer to its record, 2 and 3 to its geometry block.
    int32_t group = 0;
    int32_t feature = 0;
};

// One record of the portrayal-record block; its instruction list as bytes (ZncInstructionBytes).
struct ZncPortrayalRecord {
    uint8_t priority = 0;
    uint8_t radar = 0;
    uint8_t category = 0;
    int32_t viewingGroup = 0;
    std::vector<uint8_t> instructions;
};

// Instruction-list bytes put together field by field as the binary form lays them out: a type code byte, then the
// body's little-endian numbers and short strings (uint16 byte count, bytes).
class ZncInstructionBytes {
public:
    ZncInstructionBytes& U8(uint8_t value);
    ZncInstructionBytes& I8(int8_t value) { return U8(static_cast<uint8_t>(value)); }
    ZncInstructionBytes& U16(uint16_t value);
    ZncInstructionBytes& I16(int16_t value) { return U16(static_cast<uint16_t>(value)); }
    ZncInstructionBytes& I32(int32_t value);
    ZncInstructionBytes& F32(float value);
    ZncInstructionBytes& Text(std::string_view text);
    // Whole instructions: code 3 symbol; code 11 colour token and alpha; code 13 procedure number; code 9 pattern,
    // width and colour token.
    ZncInstructionBytes& SY(std::string_view symbol) { return U8(3).Text(symbol); }
    ZncInstructionBytes& AC(std::string_view colour, uint8_t alpha) { return U8(11).Text(colour).U8(alpha); }
    ZncInstructionBytes& CS(uint8_t procedure) { return U8(13).U8(procedure); }
    ZncInstructionBytes& LS(uint8_t pattern, uint8_t width, std::string_view colour)
    {
        return U8(9).U8(pattern).U8(width).Text(colour);
    }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    operator std::vector<uint8_t>() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The records of a portrayal-record block: per record the 11-byte head (priority, radar, category, int32 viewing
// group, int32 list length) and the list bytes.
std::vector<uint8_t> ZncPortrayalBlock(const std::vector<ZncPortrayalRecord>& records);

struct ZncCell {
    uint8_t version = 3;
    int32_t dateStamp = 20200101;
    uint32_t soundingDivisor = 10;
    std::array<double, 4> extent{0.0, 0.0, 1000.0, 1000.0};
    int32_t header52 = 0;
    int32_t header96 = 0;
    int32_t header100 = 0;
    uint8_t header106 = 0;
    uint8_t header116 = 0;
    std::vector<ZncEdge> edges;
    std::vector<ZncGroup> groups;
    // The portrayal-record block: the records, then the raw bytes.
    std::vector<ZncPortrayalRecord> portrayalRecords;
    std::vector<uint8_t> portrayalBlock;
    // Written, with its offset at header bytes 112 to 115, when there are references or writeReferenceBlock is set.
    std::vector<ZncReference> references;
    bool writeReferenceBlock = false;
    // When set the cell is enciphered: header byte 107 is 1 and bytes 112 to 119 and each descriptor (five 8-byte
    // blocks; the CRC covers the plain bytes) pass through it.
    std::function<void(uint8_t* block)> encipher;
};

// Where the writer put things.
struct ZncLayout {
    struct Feature {
        int32_t recordOffset = 0;
        int32_t recordSize = 0;  // with its 4-byte size field
        int32_t geometryOffset = 0;
        int32_t geometrySize = 0;
    };
    struct Group {
        int32_t descriptorOffset = 0;
        int32_t indexOffset = 0;
        std::vector<int32_t> blockOffsets;  // in file order
        std::vector<int32_t> nodeOffsets;   // root last
        std::vector<Feature> features;
    };
    std::vector<Group> groups;
    std::vector<int32_t> edgeOffsets;
    int32_t referenceBlockOffset = 0;
    int32_t portrayalOffset = 0;
};

std::vector<uint8_t> WriteZncCell(const ZncCell& cell, ZncLayout* layout = nullptr);

// The pieces, for tests of the writer's bytes.
// The feature record: int32 body size, then the body.
std::vector<uint8_t> ZncFeatureRecord(const ZncFeature& feature);
// The geometry block, with the edges' point-array offsets and sizes; area adds the rings.
std::vector<uint8_t> ZncGeometryBlock(const ZncFeature& feature, const std::vector<int32_t>& edgeOffsets,
                                      const std::vector<int32_t>& edgeSizes, bool area);
// CRC-32 (the reflected 0xEDB88320 polynomial), computed bit by bit.
uint32_t ZncCrc32(const uint8_t* data, size_t size);

// Patching helpers for broken cells.
void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value);
void PutUInt16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
int32_t GetInt32(const std::vector<uint8_t>& bytes, size_t offset);

}  // namespace Velkor::Writers
