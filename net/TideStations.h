// The tide service's answer read into station records, and one station's curve with its extremes merged in.
//
// The answer is a JSON array of station objects: "station" (text), "date", "max_tide_time", "min_tide_time",
// "low_water_time", "orgasm_time" (times: any JSON number, a floating one truncated toward zero), "max_tide",
// "min_tide", "low_water", "orgasm" (heights: taken only when written as floating-point numbers, with a fraction or
// an exponent; an integer literal such as 3 leaves the height 0) and "data", an array of points with "time" (any
// number) and "tide" (floating only). A key that is missing, null or of another kind leaves its field 0 (or empty).
// Times and heights are carried in the service's own units.
//
// The reading never fails as a whole: it keeps the stations completed before the first element that is not an
// object (or the first station whose point list holds one that is not an object, which is lost), and says why it
// stopped.
//
// Thread safety: plain functions on the caller's data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PPU {

struct TidePoint {
    int32_t time = 0;
    float tide = 0.0f;
};

struct TideStation {
    std::string station;
    int32_t date = 0;
    int32_t max_tide_time = 0;
    float max_tide = 0.0f;
    int32_t min_tide_time = 0;
    float min_tide = 0.0f;
    int32_t low_water_time = 0;
    float low_water = 0.0f;
    int32_t orgasm_time = 0;
    float orgasm = 0.0f;
    std::vector<TidePoint> points;  // "data", in the order received
};

// Where the reading of an answer stopped.
enum class TideParseStop : int32_t {
    Complete = 0,          // every element was read
    NotJson = 1,           // the text does not parse as JSON: no records
    NotArray = 2,          // the root is not an array: no records
    StationNotObject = 3,  // an element of the root is not an object: the records before it are kept
    PointNotObject = 4,    // a point of a station is not an object: that station is lost, those before it kept
};

// Clears the records and fills them from the text; says where the reading stopped.
TideParseStop ParseTideStations(const std::string& text, std::vector<TideStation>& records);

// The first record named exactly `name` (same bytes), with the four extremes merged into its points in the order
// max_tide, orgasm, min_tide, low_water: an extreme whose time is 0 is skipped; another goes directly before the
// first point whose time is at or after it (times compared as unsigned 32-bit numbers), and is left out when every
// point is earlier. Each insertion counts for the following ones. A name no record has gives an empty record.
TideStation FindTideStation(std::vector<TideStation> records, std::string name);

}  // namespace PPU
