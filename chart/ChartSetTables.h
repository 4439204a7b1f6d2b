// The chart set's two tables that apply to every cell it opens: the display scales per object class and geometry
// ("global.smc", ScaleTable) and the features to hide ("global.ftb", FeatureTables in chart/FeatureTables.h).
//
// "global.smc" (little-endian): the letters S, M, C, five bytes not read, an unsigned 32-bit record count N at 8,
// then N records of 9 bytes from 12: signed 32-bit object code, signed 32-bit scale, geometry byte. A later record
// for a key replaces the earlier value.
//
// "global.ftb" (little-endian): the letters F, T, B, one byte not read, a signed 32-bit version at 4 (the file is
// used only from version 20170819 on), four signed 32-bit section counts A, B, C, D at 8 to 20 (a negative count
// counts as 0), then from 24: A records of 20 bytes (hidden points), B position records, C records of 20 bytes
// (hidden lines), D records of 20 bytes (hidden areas). A 20-byte record starts with the 8-byte feature key (signed
// 32-bit, two unsigned 16-bit) and has 12 bytes not read. A position record is the key, a signed 32-bit pair count
// n > 0 and n pairs of signed 32-bit x, y; a later record for a key replaces the earlier list.
//
// Both loaders leave their table empty on any failure: a missing, too old or malformed file is a table without
// entries, and cells are drawn without it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "chart/FeatureTables.h"
#include "chart/PortrayalSettings.h"

namespace Velkor {

class IReader;
struct MercatorProjection;

// Display scale per key (ScaleTableKey of chart/PortrayalSettings.h: object class code, then geometry kind 1 point,
// 2 line, 3 area; ordered by the code, signed, then the geometry, unsigned). A scale of 0 or less is copied into cells as it is; a negative one hides the group.
using ScaleTable = std::map<ScaleTableKey, int32_t>;

constexpr const char* kScaleTableFileName = "global.smc";
constexpr const char* kFeatureTableFileName = "global.ftb";
// Feature tables older than this are not used.
constexpr int32_t kFeatureTableMinimumVersion = 20170819;

// Why the last load of a table failed.
enum class TableLoadError : uint8_t {
    None = 0,
    FileMissing,      // no regular file of that name in the chart directory
    BadHeader,        // too short for the letters (and version), or other letters
    OldVersion,       // a feature table older than kFeatureTableMinimumVersion
    CountUnreadable,  // the record count (or the four section counts) cut off
    ShortRecord,      // a record cut off
    BadPairCount,     // a position record with a pair count of 0 or less
};

// Reads a scale table. The table is emptied first and stays empty on failure (a short record empties it again).
bool LoadScaleTable(IReader& reader, ScaleTable& table, TableLoadError* error = nullptr);
// The same from a file; only a regular file is read.
bool LoadScaleTableFile(const std::string& path, ScaleTable& table, TableLoadError* error = nullptr);

// Reads feature tables. All four members are emptied first and stay empty on failure.
bool LoadFeatureTables(IReader& reader, FeatureTables& tables, TableLoadError* error = nullptr);

// The factor by which the cell store scales a positive display scale for a cell whose extent (x1, y1, x2, y2 in
// world metres) it is: the ratio of the parallel radius to the semi-major axis at the latitude of the extent's
// middle (clamped to the latitude limit), 1 on the equator (middle y within 1e-6 of 0, or a latitude within 1e-10
// of 0).
double ScaleLatitudeFactor(const MercatorProjection& projection, double x1, double y1, double x2, double y2);

}  // namespace Velkor
