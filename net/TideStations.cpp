/*
 * Turns the tide answer's JSON text into station records, then picks one station and works its
 * extremes into its curve. ParseTideStations walks the array, fills a record from each element
 * through ReadTime and ReadHeight, and stops at the first element of the wrong kind.
 * FindTideStation takes such records, moves out the first with the given name and inserts its
 * extreme times and heights among the curve's points, which need to be in ascending time order for
 * the result to be ordered.
 */
#include "net/TideStations.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/JsonFields.h"

namespace PPU {

namespace {

using nlohmann::json;

// A time: any number. Integers keep their low 32 bits (as a cast would); a floating value is truncated toward zero
// and held to the 32-bit range (not a number gives 0).
bool ReadTime(const json& object, std::string_view name, int32_t& out)
{
    const json* member = Velkor::JsonFindMember(object, name);
    if (member == nullptr) {
        return false;
    }
    if (member->is_number_float()) {
        const double value = member->get<double>();
        // Tested first because comparisons with NaN are false, so it would otherwise reach the
        // cast, which is undefined for it. Between the two bounds, -3.9 becomes -3.
        if (std::isnan(value)) {
            out = 0;
        } else if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
            out = std::numeric_limits<int32_t>::max();
        } else if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
            out = std::numeric_limits<int32_t>::min();
        } else {
            out = static_cast<int32_t>(std::trunc(value));
        }
        return true;
    }
    return Velkor::JsonReadInteger(*member, out);
}

// A height: only a floating-point number. Values beyond the float range become infinite.
bool ReadHeight(const json& object, std::string_view name, float& out)
{
    const json* member = Velkor::JsonFindMember(object, name);
    // A number written as an integer is refused: 2.0 is taken, while 2 leaves out untouched.
    if (member == nullptr || !member->is_number_float()) {
        return false;
    }
    const double value = member->get<double>();
    if (value > static_cast<double>(std::numeric_limits<float>::max())) {
        out = std::numeric_limits<float>::infinity();
    } else if (value < -static_cast<double>(std::numeric_limits<float>::max())) {
        out = -std::numeric_limits<float>::infinity();
    } else {
        out = static_cast<float>(value);
    }
    return true;
}

}  // namespace

// Records finished before a stop stay in the list: when the second element is a number, the result
// is StationNotObject with one record.
TideParseStop ParseTideStations(const std::string& text, std::vector<TideStation>& records)
{
    records.clear();
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        return TideParseStop::NotJson;
    }
    if (!root.is_array()) {
        return TideParseStop::NotArray;
    }
    for (const json& element : root) {
        if (!element.is_object()) {
            return TideParseStop::StationNotObject;
        }
        TideStation record;
        Velkor::JsonGetString(element, "station", record.station);
        // The readers' results are dropped: a missing time or height keeps the record's initial
        // value and does not stop the parse.
        ReadTime(element, "date", record.date);
        ReadTime(element, "max_tide_time", record.max_tide_time);
        ReadHeight(element, "max_tide", record.max_tide);
        ReadTime(element, "min_tide_time", record.min_tide_time);
        ReadHeight(element, "min_tide", record.min_tide);
        ReadTime(element, "low_water_time", record.low_water_time);
        ReadHeight(element, "low_water", record.low_water);
        ReadTime(element, "orgasm_time", record.orgasm_time);
        ReadHeight(element, "orgasm", record.orgasm);
        if (const json* data = Velkor::JsonFindArray(element, "data")) {
            record.points.reserve(data->size());
            for (const json& entry : *data) {
                if (!entry.is_object()) {
                    // Drops the whole station, including points already read, since a record joins
                    // the list only after its last point.
                    return TideParseStop::PointNotObject;
                }
                TidePoint point;
                ReadTime(entry, "time", point.time);
                ReadHeight(entry, "tide", point.tide);
                record.points.push_back(point);
            }
        }
        records.push_back(std::move(record));
    }
    return TideParseStop::Complete;
}

TideStation FindTideStation(std::vector<TideStation> records, std::string name)
{
    TideStation found;
    bool matched = false;
    for (TideStation& record : records) {
        if (record.station == name) {
            found = std::move(record);
            matched = true;
            break;
        }
    }
    if (!matched) {
        return TideStation{};
    }
    const std::pair<int32_t, float> extremes[] = {
        {found.max_tide_time, found.max_tide},
        {found.orgasm_time, found.orgasm},
        {found.min_tide_time, found.min_tide},
        {found.low_water_time, found.low_water},
    };
    for (const auto& [time, height] : extremes) {
        if (time == 0) {
            continue;
        }
        // Compared as unsigned, so a time past the signed range still sorts late: 2147483648, held
        // as -2147483648, compares as 2147483648 again.
        const auto key = static_cast<uint32_t>(time);
        // With points at 100, 200 and 300, an extreme at 200 goes in front of the existing 200,
        // and one at 400 is not added.
        for (auto point = found.points.begin(); point != found.points.end(); ++point) {
            if (static_cast<uint32_t>(point->time) >= key) {
                found.points.insert(point, TidePoint{time, height});
                // The insertion invalidates the loop's iterator, so the search must end here.
                break;
            }
        }
    }
    return found;
}

}  // namespace PPU
