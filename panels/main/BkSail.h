// The sailing data block (panel 1 of the information shelf, kind 1, 36.5 layout units): two readout rows on a shelf
// of its own, heading with the position source and rate of turn with its source and turning arrow, then course and
// speed over ground. Each row's members are written from the readings just before the row paints.
//
// Reads on every paint: the own-ship status (traffic/TrafficInterface.h), the rate-of-turn source under the own-ship
// mutex and whether a history playback runs. Nothing is kept between paints: a value the block has not got reads
// "---" without its unit ("HDG(GPS) ---" once own AIS has handed over to GPS, "COG ---" and "SOG ---" before a fix),
// and every value it has reads with its unit.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "panels/main/BkParallel.h"
#include "panels/main/InfoBlock.h"
#include "traffic/OwnShipState.h"

namespace UI {

// Headings from this value on (hundredths of a degree) are not available: AIS headings are whole degrees, so the
// last is 359.00, which never rounds up to 360. The course takes the record's limit (SailCourseText).
constexpr int32_t kSailAngleLimit = 35901;
// Speeds from this value on (mm/s) are not available.
constexpr int32_t kSailSpeedLimit = 52577;
// Rates of turn beyond this magnitude (hundredths of a degree per second) are not shown.
constexpr int32_t kSailRotLimit = 6500;

// An angle in hundredths of a degree with one decimal and at least four characters, zero-padded ("05.3"); "---"
// from kSailAngleLimit on.
std::string SailAngleText(int32_t hundredths);
// A course over ground in hundredths of a degree, valid below the record's limit (0.00 to 359.99, kCogLimit of
// traffic/ShipUnits.h), else "---": one decimal by the bearing rule of the other panels (FormatBearingDegrees,
// never "360.0": one that rounds up to it reads as north), at least four characters, zero-padded ("05.3", "00.0").
std::string SailCourseText(int32_t hundredths);
// The speed in knots with one decimal; "---" from kSailSpeedLimit on.
std::string SailSpeedText(int32_t millimetresPerSecond);

// The own-ship status holds readings: a valid fix, or a position source has written the own record (its source
// nibble is not 0). Without readings the record's zeros are no heading, course, speed or rate of turn.
bool OwnShipHasReadings(const std::vector<int32_t>& status);
// The own-ship status holds a heading: only AIS data carry one (source nibble 1: the own transponder, the own MMSI's
// server record, a boarded ship, their recorded history), and then below kSailAngleLimit. The GPS sentences the
// program takes (RMC, GGA, VTG) carry none, so the heading of a record written by GPS fixes alone (nibble 2), or by
// no source, is the 0 of its reset and not a heading.
bool OwnShipHasHeading(const std::vector<int32_t>& status);
// Likewise the rate of turn: only a record of AIS data (nibble 1) has one, from its messages or, as the rate-of-turn
// source says, from the rate-of-turn sentence or the predictor that its reports feed; a record of GPS fixes alone
// keeps the 0 of its reset, which is no rate of turn.
bool OwnShipHasRateOfTurn(const std::vector<int32_t>& status);

// The heading row's members from the eight status values, the rate-of-turn source and the playback flag. Without
// readings the heading is "---" and the rate of turn "-.-"; a rate of turn beyond kSailRotLimit is "-.-" too, a
// heading is "---" unless OwnShipHasHeading and a rate of turn "-.-" unless OwnShipHasRateOfTurn. A heading has the
// unit "°", "---" none. The right value is marked signed (shown with its sign and turning arrow) only while it holds a
// rate of turn.
void UpdateHeadingRow(BkParallel& row, const std::vector<int32_t>& status, Velkor::RotSource rotSource, bool playback);
// The course row's members from the status values; without readings course and speed are "---", as is a course
// "not available" (kCogLimit and above). A course has the unit "°" and a speed "kn"; "---" has none.
void UpdateCourseRow(BkParallel& row, const std::vector<int32_t>& status);

class BkSail : public InfoBlock {
public:
    // Builds the shelf (view 10) with the heading and the course rows and wraps their paints.
    BkSail();

    BkParallel* HeadingRow() { return heading_; }
    BkParallel* CourseRow() { return course_; }

private:
    BkParallel* heading_ = nullptr;
    BkParallel* course_ = nullptr;
};

}  // namespace UI
