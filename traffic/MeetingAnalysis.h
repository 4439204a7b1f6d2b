// Meeting analysis: which ships the own ship will meet on its active route, where, and at which own speeds the
// meeting near the waypoint of interest is avoided. Two kinds of traffic are analysed: targets sailing along the
// own route (either way) and targets on other planned routes that join or cross the own route at a waypoint (a
// junction). Positions are along-route distances and speeds the components along the legs (RouteSnapshot.h).
//
// One process-wide MeetingState (MeetingState::Instance()) holds the route snapshots, the junctions, the own ship's
// place on the route, the working table of the current cycle and the published summary, all under the meeting
// mutex. The meeting thread runs one cycle a second: it places the own ship, analyses every target, and publishes
// the summary that the meeting block and the meeting layer copy.
//
// Locks: the meeting mutex is held only while values are copied in or out, never during the geometry and never
// while another lock is taken. The thread copies what it needs from the own-ship state and from the target table
// under their own mutexes (one at a time) and releases them before it takes the meeting mutex. Only ForgetTargets is
// called with the target-table mutex held (the table's, then the meeting mutex; never the reverse).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "traffic/RouteSnapshot.h"

namespace Velkor {

class OwnShipState;
class TargetTable;

// A junction: the own waypoint it belongs to is the key of the junction map.
struct RouteJunction {
    int32_t routeIndex = 0;     // index into the kept other routes
    int32_t waypointIndex = 0;  // the junction waypoint of that route
    uint8_t side = 0;           // the side the other route comes from (see TestRouteJunction)
};

// The own ship's place on the own route.
struct OwnOnRoute {
    uint8_t valid = 0;  // 1 once the own ship has been placed
    double x = 0.0;     // Mercator metres
    double y = 0.0;
    double scale = 0.0;           // ground metres per Mercator metre at the own latitude
    double speed = 0.0;           // the own speed used, metres per second
    double relativeCourse = 0.0;  // own course minus the leg's course, in [-180, 180)
    double alongSpeed = 0.0;      // metres per second
    RoutePosition position;
    int32_t selection = -1;  // the waypoint the user chose; -1 none
};

enum class SpeedLimitCode : int32_t {
    NotSet = 0,  // no own speed avoids the zone on this side
    Clear = 1,   // no limit is needed
    Limit = 2,   // bounded by the value
};

struct ZoneSpeedLimit {
    SpeedLimitCode code = SpeedLimitCode::NotSet;
    double value = 0.0;  // metres per second
};

enum class MeetingKind : int32_t {
    None = 0,
    SameDirection = 1,
    OppositeDirection = 2,
    JoiningSideClear = 3,  // joining route without meeting point, side flag clear
    JoiningSideSet = 4,    // the same with the side flag set
};

// One analysed target of the working table.
struct MeetingEntry {
    uint32_t mmsi = 0;
    std::string name;     // display name, GBK
    double length = 0.0;  // metres
    double beam = 0.0;
    uint8_t onOwnRoute = 0;  // 1 along the own route, 0 along a joining route
    int32_t routeIndex = 0;  // the kept route it sails along when not on the own route
    double targetAlongSpeed = 0.0;
    RoutePosition targetPosition;
    uint8_t meetFound = 0;
    double meetX = 0.0;  // meeting point, Mercator metres
    double meetY = 0.0;
    ArrivalKind arrivalKind = ArrivalKind::None;
    double arrivalX = 0.0;  // where the later party is when the first reaches the waypoint
    double arrivalY = 0.0;
    ZoneSpeedLimit slowLimit;  // highest own along-route speed that reaches the zone only after the target left it
    ZoneSpeedLimit fastLimit;  // lowest own along-route speed that leaves the zone before the target enters it
    MeetingKind kind = MeetingKind::None;
    double distance = 0.0;  // Mercator distance between own ship and target (not scaled)
};

namespace ShipMeeting {

// The displayed form of an entry: what the meeting block lists and the meeting layer draws.
struct ShipInfo {
    uint32_t mmsi = 0;
    std::string name;  // GBK
    double length = 0.0;
    double beam = 0.0;
    uint8_t meetFound = 0;
    double meetX = 0.0;
    double meetY = 0.0;
    ArrivalKind arrivalKind = ArrivalKind::None;
    double arrivalX = 0.0;
    double arrivalY = 0.0;
    uint8_t conflict = 0;
    ZoneSpeedLimit slowLimit;  // speeds over ground on the own course
    ZoneSpeedLimit fastLimit;
    MeetingKind kind = MeetingKind::None;
};

}  // namespace ShipMeeting

// The published result of a cycle. A default-constructed summary is in the cleared state.
struct MeetingSummary {
    uint8_t valid = 0;
    int64_t time = 0;  // milliseconds since 1970 (UTC)
    std::string waypointName;
    double waypointX = 1.7e308;  // Mercator metres; 1.7e308 = unknown
    double waypointY = 1.7e308;
    uint8_t junction = 0;
    double radius = 1852.0;                    // metres
    double ownSpeed = 0.0;                     // metres per second
    std::vector<ShipMeeting::ShipInfo> items;  // nearest first
    std::vector<RouteSnapshot> routes;         // the joining route at the waypoint, when there is one

    void Clear();
};

// The meeting radius R = MeetingRad x 1852 at program start, metres.
constexpr double kInitialMeetingRadius = 1852.0;
// Targets farther than this (on the ground) are not analysed, metres.
constexpr double kFarthestMeetingTarget = 92600.0;

// Whether another route at a waypoint joins or crosses the own route there, from the courses of the legs into and
// out of the waypoint on both routes (kNotProjected where there is no such leg). False when the routes coincide or
// run reciprocally there, or when a route has no leg at the waypoint. side tells from which side the other route
// comes in.
bool TestRouteJunction(double ownIn, double ownOut, double otherIn, double otherOut, uint8_t& side);

// The own speed limits around waypoint waypointA of route A (own position positionA) against a target at
// positionB on route B moving at targetSpeed, with a zone of radius metres either side of the waypoint on each
// route. side is inverted when the target runs its route backwards. False when a position is out of range.
bool ZoneSpeedLimits(double radius, const RouteSnapshot& routeA, int32_t waypointA, const RoutePosition& positionA,
                     const RouteSnapshot& routeB, int32_t waypointB, const RoutePosition& positionB, double targetSpeed,
                     uint8_t& side, ZoneSpeedLimit& slowLimit, ZoneSpeedLimit& fastLimit);

// 1 when the own along-route speed leads into the zone together with the target: no limit on either side, or the
// speed lies between the limits that exist. Any Clear limit gives 0.
uint8_t MeetingConflict(double ownAlongSpeed, const ZoneSpeedLimit& slowLimit, const ZoneSpeedLimit& fastLimit);

// The display name of a target: its name; else "呼号：" and the call sign; else "MMSI:" and the MMSI in decimal.
// Converted to GBK, in which the meeting block shows it. name and callSign are UTF-8.
std::string MeetingDisplayName(std::string_view name, std::string_view callSign, uint32_t mmsi);

// The trial speed of the meeting block, knots; 0 = none. When above 0 it replaces the own speed over ground.
std::atomic<double>& TrialSpeed();
// The meeting switch: the meeting layer draws, and the meeting block lists, only while it is on. The settings load
// sets it from "MeetingPoint"; the meeting block changes it. Off until then.
std::atomic<bool>& MeetingEnabled();
// The trial manoeuvre of the meeting block is on: the meeting layer marks the chart with "TRIAL". Off at start.
std::atomic<bool>& TrialManoeuvre();
// The "MeetingRad" setting as the meeting thread reads it, nautical miles (0.5 until the settings are applied).
// The settings load and the meeting block store the setting here.
std::atomic<double>& MeetingRadiusSetting();

class MeetingState {
public:
    MeetingState() = default;
    ~MeetingState();
    MeetingState(const MeetingState&) = delete;
    MeetingState& operator=(const MeetingState&) = delete;

    static MeetingState& Instance();

    // Finds the junctions of the other routes with the active route and stores both with them; the own ship's
    // place, the selection and the working table are reset, the summary stays. False, changing nothing, when a
    // route has fewer than two waypoints or a leg of 100 m or less.
    bool FindRouteJunctions(const RouteSnapshot& active, const std::vector<RouteSnapshot>& others);
    // Places the own ship (radius R in metres, latitude, Mercator x and y, speed in m/s, course in degrees) on the
    // own route and empties the working table. When she cannot be placed (off the route, too slow, running against
    // it) her previous place is cleared too, the selection staying: no target is analysed against a place she has
    // left.
    bool UpdateOwnOnRoute(double radius, double latitude, double x, double y, double speed, double course);
    // Analyses one target against the own ship and adds its entry to the working table; false when no entry is
    // added.
    bool AnalyseTargetEncounter(uint32_t mmsi, const std::string& name, double length, double beam, double latitude,
                                double x, double y, double course, double speed);
    // Publishes the working table as the summary.
    void BuildMeetingResults();
    // Resets everything but the route snapshots and junctions.
    void ResetMeetingTable();
    // Takes the ships out of the working table and the published summary at once: ships the target table let go
    // together (those a jump of the playback clock left stale, TargetTable::SweepStale). Called with the table's
    // mutex held, in the same hold as the sweep, so that a reader who sees the table's list change (ShipListChanges)
    // finds them published no more; and a cycle whose targets were copied before the list changed publishes
    // nothing (RunCycle).
    void ForgetTargets(const std::vector<uint32_t>& mmsis);
    // -1 clears the selection; a waypoint of the own route selects it; anything else is refused.
    bool SelectMeeting(int32_t index);
    void GetMeetingSummary(MeetingSummary& summary) const;

    // Copies of the working state.
    OwnOnRoute OwnPlace() const;
    double Radius() const;
    std::vector<MeetingEntry> Table() const;
    std::map<int32_t, RouteJunction> Junctions() const;
    std::vector<RouteSnapshot> KeptRoutes() const;
    RouteSnapshot OwnRoute() const;

    // One cycle of the thread without its wait: the own ship from the own-ship state (not placed without a course,
    // as without a speed), every target of the table that is not in the skip set and whose motion is known
    // (IsMotionKnown: a ship under way without a course is left out, as one of unknown speed is) and who is not lost
    // at the program's clock (IsTargetLost, traffic/TargetLoss.h: her last report too old to say where she is now),
    // then the summary.
    // An own ship that cannot be placed has no targets analysed and a summary without items; without an own position
    // the summary is cleared. A cycle during which ships left the table together (its ShipListChanges moved after
    // the targets were copied) publishes nothing: the next one works from what the table holds then. Takes the
    // own-ship mutex, then the table mutex, one at a time.
    void RunCycle(OwnShipState& ownShip, TargetTable& targets);

    // Starts the thread (nothing when it runs): a cycle, then a wait of one period, until stopped.
    void StartThread(OwnShipState& ownShip, TargetTable& targets,
                     std::chrono::milliseconds period = std::chrono::milliseconds(1000));
    // Sets the stop flag, wakes the thread and joins it. Called from the thread itself it only sets the flag.
    void StopThread();
    bool ThreadRunning() const;
    // Cycles completed since the state was made.
    uint64_t CompletedCycles() const;
    // Waits until at least count cycles have completed; false on time-out.
    bool WaitForCycles(uint64_t count, std::chrono::milliseconds timeout) const;

private:
    friend void MeetingThreadProc(MeetingState& state);

    // RunCycle; with a stop flag, the cycle ends early once the flag is set.
    void Cycle(OwnShipState& ownShip, TargetTable& targets, const std::atomic<uint8_t>* stop);
    // The own ship is not on the route (any more): her place goes, the selection stays, the working table is
    // emptied. Caller holds the meeting mutex.
    void ClearOwnPlace();

    mutable std::mutex mutex_;  // the meeting mutex
    RouteSnapshot ownRoute_;
    std::vector<RouteSnapshot> keptRoutes_;
    std::map<int32_t, RouteJunction> junctions_;
    OwnOnRoute own_;
    double radius_ = kInitialMeetingRadius;
    std::vector<MeetingEntry> table_;
    MeetingSummary summary_;
    // Changes whenever the own route is replaced or the table reset, so that a result worked out on copies taken
    // before is not stored afterwards.
    uint64_t generation_ = 0;

    // The thread.
    std::mutex threadMutex_;  // guards thread_ and the stores (taken by Start and Stop only)
    std::thread thread_;
    OwnShipState* ownShip_ = nullptr;
    TargetTable* targets_ = nullptr;
    std::chrono::milliseconds period_{1000};
    std::atomic<uint8_t> stop_{0};
    mutable std::mutex wakeMutex_;
    mutable std::condition_variable wake_;
    bool finished_ = true;  // guarded by wakeMutex_
    uint64_t cycles_ = 0;   // guarded by wakeMutex_
};

// The meeting thread's body: cycles until the stop flag is set.
void MeetingThreadProc(MeetingState& state);

// The program's meeting state.
void StartMeetingThread();
void StopMeetingThread();
void ResetMeetingTable();
bool SelectMeeting(int32_t index);
void GetMeetingSummary(MeetingSummary& summary);

}  // namespace Velkor
