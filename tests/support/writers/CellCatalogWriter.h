// A writer of the cell catalogue file "cells.cat": the header (letters C, A, T, the projection kind, four unread
// bytes, the record count) and the length-prefixed records. Tests build their catalogues with it, and build tools
// that compile a chart directory link it too, so it depends on nothing but the C++ library; its byte packing is its
// own, shared with no reader.
//
// Record body (little-endian), 54 bytes plus the name:
//   0 kind, 1 usage band, 2 hidden, 3 transparent; 4 x1, 12 y1, 20 x2, 28 y2 (doubles); 36 name length n
//   (unsigned 16-bit); 38 name; 38+n compilation scale (unsigned 32-bit); 42+n minimum scale, 46+n maximum scale,
//   50+n order (signed 32-bit).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Velkor::Writers {

struct CatalogRecord {
    uint8_t kind = 0;  // 0 chart cell, 1 data source
    uint8_t usageBand = 0;
    uint8_t hidden = 0;
    uint8_t transparent = 0;
    double x1 = 0.0;  // world metres: west, south, east, north
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    std::string name;
    uint32_t compilationScale = 0;
    int32_t minimumScale = 0;
    int32_t maximumScale = 0;
    int32_t order = -1;
};

struct CatalogFile {
    uint8_t projectionKind = 0;       // 0 WGS-84, other values a sphere
    std::array<uint8_t, 4> unread{};  // bytes 4 to 7
    std::vector<CatalogRecord> records;
};

constexpr size_t kCatalogHeaderSize = 12;
constexpr size_t kCatalogRecordFixedSize = 54;
constexpr size_t kCatalogMaxRecordSize = 256;
// The longest name a record can hold: 256 - 54 bytes.
constexpr size_t kCatalogMaxNameLength = kCatalogMaxRecordSize - kCatalogRecordFixedSize;

// The 12 header bytes with a record count.
std::vector<uint8_t> CatalogHeader(uint8_t projectionKind, uint32_t count, const std::array<uint8_t, 4>& unread = {});
// One record body without its length word. Names longer than 65535 bytes are cut to that.
std::vector<uint8_t> CatalogRecordBody(const CatalogRecord& record);
// Appends a length word (any value, so that tests can declare a wrong one) and the body.
void AppendLengthPrefixed(std::vector<uint8_t>& out, uint32_t declaredLength, const std::vector<uint8_t>& body);

// The whole file. False, with out emptied, when a name is longer than kCatalogMaxNameLength.
bool WriteCatalogBytes(const CatalogFile& file, std::vector<uint8_t>& out);
// Writes the file to a path (replacing it). False when a name is too long or the file cannot be written.
bool WriteCatalogFile(const std::string& path, const CatalogFile& file);
// Writes bytes to a path (replacing it); false when they cannot be written.
bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace Velkor::Writers
