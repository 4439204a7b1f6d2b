// The flat set of functions through which the panels, the settings pages and the main window read and change the
// traffic state without touching its stores: picking and centring targets, own-ship readings, route-progress texts,
// the alarm and own-ship settings, the docking modes, the depth alarms and the target name search.
//
// Called on the UI thread. Each function takes the lock of the one store it touches, copies what it needs and
// releases it before it redraws or centres the chart (ChartViewLink.h), so no two store locks are ever held
// together. "Now" is the playback clock while a history playback runs (ProgramTime.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// The most hits a target search gives, locally and from the server.
constexpr size_t kSearchHitLimit = 50;

// The target under a point of the main chart view (window pixels), or kNoMmsi: where an end of a bearing line or
// the centre of a range marker is anchored. The user's picked target stays as it is. A hit asks for a redraw.
uint32_t PickTargetAt(int32_t x, int32_t y);
// The same test while the pointer moves, without the redraw.
uint32_t HoverTargetAt(int32_t x, int32_t y);

// Makes the MMSI the picked target and centres the main chart view on it when it is a full target with a valid
// position (true); asks for a redraw in every case. A missing MMSI creates nothing and gives false.
bool CenterOnTarget(uint32_t mmsi);
// Centres on the picked target, a full target or else a light (server position-only) one; false when nothing is
// picked, it is in neither list or its position is invalid.
bool CenterOnPickedTarget();

// The target's name (up to the first zero); empty when the MMSI is not in the table.
std::string GetTargetName(uint32_t mmsi);

// The alarm settings of the own-ship state.
void SetAlarmSettings(bool checkDeviation, bool checkCollision, float maxCrossTrack, float dcpa, int32_t tcpa);

// Eight values: fix age in seconds (-1 without a valid fix), longitude, latitude, SOG, COG, heading, ROT and the
// source kind (the high four bits of the source tag) of the own record.
void GetOwnShipStatus(std::vector<int32_t>& out);
// The oldest own fix, in seconds, that what is shown from the own ship's motion may come from: the speed block's
// readouts (GetRecentOwnShipPrediction, by the predictor's last fix) and the target card's values from the own ship
// (by the fix age of GetOwnShipStatus, the age the connection block shows). An older fix shows no such value.
constexpr int32_t kOwnFixShownSeconds = 30;
// A fix age of GetOwnShipStatus that is of a valid fix no older than kOwnFixShownSeconds.
constexpr bool OwnFixShown(int32_t fixAge)
{
    return fixAge >= 0 && fixAge <= kOwnFixShownSeconds;
}
// Three speeds in metres per second from the own predictor: the sideways speeds of the bow and the stern centre
// (positive to starboard; 0 when its last fix is more than 30 s old) and the speed ahead.
void GetOwnShipPrediction(std::vector<double>& out);
// The same three speeds while the predictor has taken a fix at most 30 s ago (true); false, with out emptied, before
// its first fix and once its last fix is older. The predictor is fed only with a heading and the own dimensions, so
// an own ship known from GPS fixes alone (no heading) or without dimensions has no such speeds, however it moves.
bool GetRecentOwnShipPrediction(std::vector<double>& out);
// Two values: the satellites in use of the last GGA sentence when it came at most 10 s ago, else -1; then -1.
void GetGpsSatelliteCount(std::vector<int32_t>& out);
// The progress on the active route as six texts (cross-track distance, distance to the next waypoint, time to
// it, its name, distance to the end, the last waypoint time); empty while no leg is being steered. The last one is
// written so that it reads back exactly ("-1" where the last waypoint has no time). Both times read "-1" while the
// own motion they were worked from has lapsed (RouteTimesStandNow, traffic/RouteProgressLink.h).
void GetRouteProgressTexts(std::vector<std::string>& out);

// The own dimensions in decimetres, taken only while the manual-dimensions flag is on; a value at or above its
// limit (length 10220, beam 1260, port distance 630, stern distance 5110) is stored as 0. Asks for a redraw.
void SetOwnShipDimensions(uint32_t length, uint32_t beam, uint32_t portDistance, uint32_t sternDistance);
// Five values in decimetres: length, beam, port distance, stern distance (the own record's AIS values while the own
// ship is an AIS record with a length and a beam and the manual flag is off, else the settings' values), 0.
void GetOwnShipDimensions(std::vector<int32_t>& out);
// The picked target's length, beam, port and stern distances; zeros when nothing is picked or it is not in the
// table.
void GetPickedTargetDimensions(std::vector<uint16_t>& out);

// Range and bearing from the own ship to the chart point under a window point; false when there is no main chart
// view or no fresh own fix.
bool SetMeasurePointAt(int32_t x, int32_t y);
void ClearMeasurePoint();

// Docking display modes of the targets and the own ship; the render thread is woken to draw with them.
void SetAisDockMode(bool on);
void SetOwnDockMode(bool on);
// Depth alarms (depth margin in centimetres, range in metres).
void SetAisSoundingAlert(bool on, float depthMargin, float range);
void SetOwnSoundingAlert(bool on, float depthMargin, float range);

// Starts a name search: the query, upper-cased, becomes the current one and goes to the AIS server (unless a
// playback runs); out receives the local hits ("MMSI;NAME", names beginning with the query, at most 50). An empty
// query ends the search.
void SearchTargets(std::string_view query, std::vector<std::string>& out);
// The hits of the current search in name order: the local ones and those of the server's answer to this very
// query (an answer to an older query is ignored), each pair once.
void GetTargetSearchResults(std::vector<std::string>& out);
// The local hits of the current search taken again from the target table's names (ships that came in, were renamed
// or left since), without asking the server again; out then receives the hits as GetTargetSearchResults gives them,
// the server's answer left out during playback (the online search is not asked then, and an answer from before
// belongs to the live traffic). False, with out empty, while no search runs.
bool RenewTargetSearchHits(std::vector<std::string>& out);
// The query of the current search (upper case); empty while none runs.
std::string TargetSearchQuery();

}  // namespace Velkor
