// The chart exclusion list: geographic rectangles inside which the web-map coordinate shift is not applied. Read
// once per engine start from the file "outofchina.json":
//
//   {"exclude": [[west, south, east, north], ...]}   (degrees; other members are ignored)
//
// One malformed entry empties the whole list; text that is not such an object leaves it empty. Written only by the
// engine start on the UI thread, before any web-map work; read afterwards without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

struct ExcludeRect {
    double west = 0.0;   // smallest longitude, degrees
    double south = 0.0;  // smallest latitude
    double east = 0.0;   // largest longitude
    double north = 0.0;  // largest latitude
};

// Why the last load left the list as it did.
enum class ExcludeListResult : uint8_t {
    Loaded,       // every entry was read (an empty "exclude" array included)
    NotJson,      // the text is not JSON
    NotAnObject,  // the top level is not an object
    NoArray,      // "exclude" is missing or not an array
    BadEntry,     // an entry is not an array of exactly four numbers: the list was emptied
};

const std::vector<ExcludeRect>& ChartExcludeList();

// Empties the list, then fills it from the text.
ExcludeListResult LoadChartExcludeList(std::string_view text);

// The largest exclusion file read; the real one holds a handful of rectangles.
constexpr size_t kMaxExcludeListBytes = size_t{1} << 20;

// Reads the file whole, in pieces of 1024 bytes, and loads the list from it when at least one byte was read. A
// missing or empty file, one that is not a regular file or one larger than the limit leaves the list as it was;
// false then.
bool ReadChartExcludeListFile(const std::string& path);

// True when the position lies in a rectangle of the list (bounds included).
bool IsInChartExcludeList(double longitude, double latitude);

}  // namespace Velkor
