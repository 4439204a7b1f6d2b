// Writers of the chart set's two table files, "global.smc" (display scales per object class and geometry) and
// "global.ftb" (features to hide). Tests build their fixtures with them and the cell compiler writes through them,
// so they depend on nothing but the C++ library; the byte packing is their own, shared with no reader.
//
// "global.smc" (little-endian):
//   0 the letters S, M, C; 3 five bytes not read; 8 unsigned 32-bit record count N; 12 N records of 9 bytes:
//   0 signed 32-bit object code, 4 signed 32-bit scale, 8 geometry byte (1 point, 2 line, 3 area).
//
// "global.ftb" (little-endian):
//   0 the letters F, T, B; 3 one byte not read; 4 signed 32-bit version; 8, 12, 16, 20 signed 32-bit counts A, B,
//   C, D; 24 A records of 20 bytes (hidden points), B position records, C records of 20 bytes (hidden lines), D
//   records of 20 bytes (hidden areas).
//   20-byte record: 0 signed 32-bit id, 4 and 6 unsigned 16-bit parts (the feature key), 8 twelve bytes not read.
//   Position record: the 8-byte key, 8 signed 32-bit pair count n, then n pairs of signed 32-bit x, y.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Velkor::Writers {

// ---- global.smc ----

struct ScaleRecord {
    int32_t objectCode = 0;
    int32_t scale = 0;
    uint8_t geometry = 1;
};

struct ScaleTableFile {
    std::array<uint8_t, 5> unread{};  // bytes 3 to 7
    std::vector<ScaleRecord> records;
};

constexpr size_t kScaleTableHeaderSize = 12;
constexpr size_t kScaleRecordSize = 9;

// The 12 header bytes with a record count (any value, so that tests can declare a wrong one).
std::vector<uint8_t> ScaleTableHeader(uint32_t count, const std::array<uint8_t, 5>& unread = {});
// One 9-byte record.
std::vector<uint8_t> ScaleRecordBytes(const ScaleRecord& record);
// The whole file.
std::vector<uint8_t> ScaleTableBytes(const ScaleTableFile& file);
bool WriteScaleTableFile(const std::string& path, const ScaleTableFile& file);

// ---- global.ftb ----

// The oldest version that readers use.
constexpr int32_t kFeatureTableMinimumVersion = 20170819;
constexpr size_t kFeatureTableHeaderSize = 24;
constexpr size_t kFeatureKeyRecordSize = 20;
constexpr size_t kPositionRecordHeadSize = 12;

struct FeatureKeyBytes {
    int32_t id = 0;
    uint16_t part1 = 0;
    uint16_t part2 = 0;
};

// A record of the point, line and area sections.
struct FeatureKeyRecord {
    FeatureKeyBytes key;
    std::array<uint8_t, 12> unread{};  // bytes 8 to 19
};

// A record of the position section.
struct PositionRecord {
    FeatureKeyBytes key;
    std::vector<std::pair<int32_t, int32_t>> positions;
    // Written in place of the number of positions when set (the positions are written all the same).
    std::optional<int32_t> declaredCount;
};

struct FeatureTableFile {
    uint8_t unread = 0;  // byte 3
    int32_t version = kFeatureTableMinimumVersion;
    std::vector<FeatureKeyRecord> points;
    std::vector<PositionRecord> positions;
    std::vector<FeatureKeyRecord> lines;
    std::vector<FeatureKeyRecord> areas;
    // Written in place of the four section counts when set (the records are written all the same).
    std::optional<std::array<int32_t, 4>> declaredCounts;
};

// The 24 header bytes.
std::vector<uint8_t> FeatureTableHeader(int32_t version, const std::array<int32_t, 4>& counts, uint8_t unread = 0);
std::vector<uint8_t> FeatureKeyRecordBytes(const FeatureKeyRecord& record);
std::vector<uint8_t> PositionRecordBytes(const PositionRecord& record);
// The whole file.
std::vector<uint8_t> FeatureTableBytes(const FeatureTableFile& file);
bool WriteFeatureTableFile(const std::string& path, const FeatureTableFile& file);

}  // namespace Velkor::Writers
