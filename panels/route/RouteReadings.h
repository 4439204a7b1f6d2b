// What the route blocks read at each paint: the own-ship status and the route-progress texts of the traffic state
// (traffic/TrafficInterface.h), each provider asked once, and the numbers read back from those texts as the traffic
// side writes them (default stream formatting: leading decimal characters, exponent included).
//
// UI thread only; each provider takes and releases its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace UI {

// The places of the route-progress texts.
enum class RouteProgressText : size_t {
    CrossTrack = 0,
    DistanceToNext = 1,
    TimeToNext = 2,
    NextName = 3,
    DistanceToEnd = 4,
    TimeToEnd = 5,
};

struct RouteReadings {
    // Both providers, the status first.
    static RouteReadings Read();

    // The status has its eight values and a fix age of 0 or more.
    bool FixValid() const;
    // The progress came as its six texts.
    bool HasProgress() const;
    // The number of a text: its leading decimal number, 0 when it has none or without the six texts.
    double Number(RouteProgressText which) const;
    // The next waypoint's name (UTF-8), empty without the six texts.
    std::string NextName() const;

    std::vector<int32_t> status;
    std::vector<std::string> progress;
};

}  // namespace UI
