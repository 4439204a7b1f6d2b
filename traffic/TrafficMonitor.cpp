#include "traffic/TrafficMonitor.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/Clock.h"
#include "traffic/ChartViewLink.h"
#include "traffic/NavigationGeometry.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/RouteProgressLink.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetLoss.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr auto kStopWait = std::chrono::seconds(5);

constinit std::atomic<uint32_t> g_ownTargetSlot{kNoMmsi};
constinit std::atomic<uint8_t> g_stop{0};

bool Stopped(const std::atomic<uint8_t>* stop)
{
    return stop != nullptr && stop->load() != 0;
}

// What one cycle takes of the own ship.
struct OwnSnapshot {
    uint32_t hiddenMmsi = 0;  // the own AIS target to keep out of the rating; 0 for none
    int64_t time = 0;
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    double x = 0.0;
    double y = 0.0;
    uint16_t sog = 0;      // mm/s, 0 when not valid
    double cog = 0.0;      // degrees, 0 when not valid
    double heading = 0.0;  // degrees; the course unless the own ship is an AIS record with a valid heading
    // She has a heading line (OwnHeadingKnown): a heading of hers or a course. At rest with neither, heading holds the
    // 0 a course not available reads as, and no crossing is worked out along it.
    bool headingKnown = false;
    // Degrees: the course the picked target's closest point and crossing take her along: cog, and at rest without a
    // course the way her bow points (heading), along which she makes no way.
    double cpaCourse = 0.0;
    // Her speed is known, and her course too unless she is at rest (IsMotionKnown). Without it nothing is worked out
    // along the 0 that cog then holds: no collision rating, no time to go, no picked target's CPA.
    bool motionKnown = false;
    bool checkCollision = false;
    double dcpa = 0.0;
    double tcpa = 0.0;
    bool valid = false;
    bool fresh = false;
    bool centre = false;
    bool measurePointValid = false;
    uint16_t speedAlongCourse = 0;  // mm/s along cog (SpeedAlongCourse): none while her motion is not known

    double LongitudeDegrees() const { return longitude / 1e6; }
    double LatitudeDegrees() const { return latitude / 1e6; }
};

uint16_t ValidSog(uint16_t sog)
{
    return IsValidSog(sog) ? sog : 0;
}

uint16_t ValidCog(uint16_t cog)
{
    return IsValidCog(cog) ? cog : 0;
}

// The thread and its end handshake; the running thread keeps its own reference.
struct MonitorRun {
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
};

struct MonitorThread {
    std::mutex lifeMutex;  // serialises start and stop
    std::thread thread;
    std::shared_ptr<MonitorRun> run;
};

MonitorThread& Thread()
{
    static MonitorThread thread;
    return thread;
}

// The run whose pause the stop request must wake.
std::mutex& CurrentRunMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<MonitorRun>& CurrentRun()
{
    static std::shared_ptr<MonitorRun> run;
    return run;
}

}  // namespace

std::atomic<uint32_t>& OwnTargetSlot()
{
    return g_ownTargetSlot;
}

std::atomic<uint8_t>& MonitorStopFlag()
{
    return g_stop;
}

bool TrafficMonitor::RunCycle(const std::atomic<uint8_t>* stop)
{
    // 1. Projection, ellipsoid, clocks and settings of this cycle.
    const MercatorProjection projection = CurrentTrafficProjection();
    const Ellipsoid ellipsoid = CurrentTrafficEllipsoid();
    const int64_t now = ProgramNowSeconds();
    const int64_t wallNow = CurrentClock().CalendarSeconds();
    const ShipDisplaySettings& display = ShipDisplaySettings::Instance();
    const int64_t deleteTime = display.targetDeleteTime.load();
    OwnShipState& own = OwnShipState::Instance();
    TargetTable& table = TargetTable::Instance();

    // 2. The own ship.
    OwnSnapshot ship;
    {
        std::lock_guard lock(own.Mutex());
        const ShipRecord& record = own.ShipNow();
        const SourceMode mode = own.sourceMode.load();
        const bool ownAis = mode == SourceMode::OwnAis;
        ship.hiddenMmsi = ownAis && record.mmsi != 0 ? record.mmsi : 0;
        ship.time = record.time;
        ship.latitude = record.latitude;
        ship.longitude = record.longitude;
        ship.x = record.x;
        ship.y = record.y;
        ship.sog = ValidSog(record.sog);
        ship.cog = IsValidCog(record.cog) ? record.cog / 100.0 : 0.0;
        ship.heading = OwnHeadingDegrees(mode, record.heading, ship.cog);
        ship.headingKnown = OwnHeadingKnown(mode, record.heading, record.cog);
        ship.cpaCourse = OwnCrossingCourse(mode, record.heading, record.cog);
        ship.motionKnown = IsMotionKnown(record.sog, record.cog);
        ship.speedAlongCourse = SpeedAlongCourse(record.sog, record.cog);
        ship.checkCollision = own.alarms.checkCollision != 0;
        ship.dcpa = own.alarms.dcpa;
        ship.tcpa = own.alarms.tcpa;
        if (own.ownShip.track) {
            own.ownShip.track->DropOlderThan(now, display.ownTrackTime.load());
            if (own.ownShip.track->Empty()) {
                own.ownShip.FreeTrack();
            }
        }
        MeasurePoint& point = own.referencePoint;
        if (point.valid != 0 && now - point.computedAt > kMeasurePointLifetime) {
            point.valid = 0;
        }
        ship.measurePointValid = point.valid != 0;
        ship.valid = IsValidPosition(ship.latitude, ship.longitude);
        ship.fresh = ship.valid && now - ship.time < kFreshFixSeconds;
        ship.centre = ship.valid && !previousOwnValid_ && !PlaybackActive() &&
                      own.orientationMode.load() == OrientationMode::Free;
    }
    previousOwnValid_ = ship.valid;

    // 3. The own AIS target in the skip set while the own fix is fresh.
    {
        std::lock_guard lock(table.Mutex());
        const uint32_t slot = OwnTargetSlot().load();
        if (ship.fresh && slot != ship.hiddenMmsi) {
            if (slot != kNoMmsi) {
                table.skipSet.erase(slot);
            }
            OwnTargetSlot().store(ship.hiddenMmsi);
            if (ship.hiddenMmsi != kNoMmsi) {
                table.skipSet.insert(ship.hiddenMmsi);
            }
        } else if (!ship.fresh && slot != kNoMmsi) {
            table.skipSet.erase(slot);
            OwnTargetSlot().store(kNoMmsi);
        }
    }

    // 4. Centre once on the first known own position, when the main chart view exists: a fix before the view is made
    // leaves the chart where it is restored, and none may move the view while the window's first paint sets it up.
    if (ship.centre && CurrentChartViewLink().MainViewRendered()) {
        CurrentChartViewLink().CenterMainView(ship.x, ship.y);
    }

    // 5. The measure point follows the own ship, or goes with a stale fix.
    if (ship.measurePointValid) {
        if (ship.fresh) {
            MeasurePoint point;
            {
                std::lock_guard lock(own.Mutex());
                point = own.referencePoint;
            }
            if (point.valid != 0) {
                ComputeRangeBearingTimeToGo(ship.LongitudeDegrees(), ship.LatitudeDegrees(), ship.speedAlongCourse,
                                            ship.heading, ship.cog, point.result, ellipsoid);
                point.result.fixTime = ship.time;
                std::lock_guard lock(own.Mutex());
                MeasurePoint& stored = own.referencePoint;
                // Only when the user has not set another point meanwhile.
                if (stored.valid != 0 && stored.computedAt == point.computedAt && stored.x == point.x &&
                    stored.y == point.y) {
                    stored.result = point.result;
                }
            }
        } else {
            std::lock_guard lock(own.Mutex());
            own.referencePoint.valid = 0;
        }
    }

    // 6. Progress on the active route (of the local store while the local-route flag is set, else of the shared
    // one), and the deviation alarm.
    double crossTrack = 0.0;
    if (RouteProgressStore* routes = LocalRouteActive().load() != 0 ? LocalRouteProgress() : SharedRouteProgress()) {
        bool due = false;
        {
            std::lock_guard lock(routes->Mutex());
            if (routes->HasActiveRoute()) {
                RouteProgress& progress = routes->Progress();
                if (ship.fresh) {
                    due = ship.time != lastProgressFixTime_ || progress.leg == -1;
                    if (due) {
                        lastProgressFixTime_ = ship.time;
                    }
                } else {
                    progress.leg = -1;
                    progress.crossTrack = 0.0;
                    progress.distanceToNext = 0.0;
                    progress.timeToNext = 0;
                }
            }
        }
        if (due) {
            routes->UpdateProgress(ship.LongitudeDegrees(), ship.LatitudeDegrees(), ship.x, ship.y,
                                   ship.speedAlongCourse, ship.cog);
        }
        std::lock_guard lock(routes->Mutex());
        crossTrack = routes->Progress().crossTrack;
    }
    {
        std::lock_guard lock(own.Mutex());
        own.deviationAlarm = own.alarms.checkDeviation != 0 && std::fabs(crossTrack) > own.alarms.maxCrossTrack ? 1 : 0;
    }

    // 7. Targets, one per lock: age them out, pick the collision candidates, trim the tracks. Only ships whose motion
    // is known are rated: the own ship and a target under way without a course would be rated as steering 000, a
    // verdict right only when she happens to steer near it.
    candidates_.clear();
    const int64_t targetTrackTime = display.targetTrackTime.load();
    const bool ownMoving = ship.fresh && ship.motionKnown && ship.sog > kSlowestMovingSpeed;
    const double groundFactor = ship.valid ? projection.ParallelRadius(ship.LatitudeDegrees()) / projection.a : 0.0;
    for (size_t index = 0;;) {
        if (Stopped(stop)) {
            return false;
        }
        std::lock_guard lock(table.Mutex());
        const auto& targets = table.Targets();
        if (index >= targets.size()) {
            break;
        }
        ShipRecord& target = *targets[index];
        if (target.time == 0) {
            target.alarm = 0;
            target.time = now;
            ++index;
            continue;
        }
        if (now - target.time > deleteTime && target.mmsi != table.pickedMmsi) {
            table.Remove(target.mmsi);
            continue;
        }
        const uint16_t targetSog = ValidSog(target.sog);
        const bool candidate = ship.checkCollision && target.shipType != kTugShipType &&
                               target.mmsi != ship.hiddenMmsi && ownMoving && targetSog > kSlowestMovingSpeed &&
                               IsMotionKnown(target.sog, target.cog) && now - target.time < kFreshFixSeconds &&
                               !table.IsInSkipSet(target.mmsi) &&
                               std::hypot(target.x - ship.x, target.y - ship.y) * groundFactor < kCollisionRange;
        if (candidate) {
            candidates_.push_back(
                {target.mmsi, target.time, target.latitude, target.longitude, targetSog, ValidCog(target.cog)});
        } else {
            target.alarm = 0;
        }
        if (target.track) {
            target.track->DropOlderThan(now, targetTrackTime);
            if (target.track->Empty()) {
                target.FreeTrack();
            }
        }
        ++index;
    }

    // 8. Light targets not heard of for the drop time.
    if (wallNow - lastLightPurge_ >= kLightPurgeInterval) {
        std::lock_guard lock(table.Mutex());
        std::vector<uint32_t> lost;
        for (const auto& light : table.Lights()) {
            if (now - light->time > deleteTime && light->id != table.pickedMmsi) {
                lost.push_back(light->id);
            }
        }
        for (uint32_t id : lost) {
            table.RemoveLight(id);
        }
        lastLightPurge_ = wallNow;
    }

    // 9. Aids to navigation not heard of for their drop time.
    if (wallNow - lastAidPurge_ >= kAidPurgeInterval) {
        const int64_t expiry = display.atonExpiry.load();
        std::lock_guard lock(table.Mutex());
        std::vector<uint32_t> lost;
        for (const auto& aid : table.Aids()) {
            if (wallNow - aid->updated > expiry) {
                lost.push_back(aid->mmsi);
            }
        }
        for (uint32_t mmsi : lost) {
            table.RemoveAtoN(mmsi);
        }
        lastAidPurge_ = wallNow;
    }

    // 10. Collision rating, outside any lock.
    bool anyAlarm = false;
    for (const Candidate& target : candidates_) {
        if (Stopped(stop)) {
            return false;
        }
        double cpa = 0.0;
        double tcpa = 0.0;
        double crossingRange = 0.0;
        double crossingTime = 0.0;
        const bool rated = ComputeCpaTcpa(ship.LongitudeDegrees(), ship.LatitudeDegrees(), ship.sog, ship.cog,
                                          ship.heading, target.longitude / 1e6, target.latitude / 1e6, target.sog,
                                          target.cog / 100.0, cpa, tcpa, crossingRange, crossingTime, ellipsoid);
        tcpa -= static_cast<double>(now - std::min(ship.time, target.time));
        // No lower bound on TCPA: a target inside the DCPA that is already opening stays in alarm.
        const bool alarm = rated && ship.dcpa > cpa && ship.tcpa > tcpa;
        anyAlarm = anyAlarm || alarm;
        std::lock_guard lock(table.Mutex());
        if (ShipRecord* record = table.Find(target.mmsi)) {
            record->alarm = alarm ? 1 : 0;
        }
    }

    // 11. The collision alarm, and the picked target's values.
    {
        std::lock_guard lock(own.Mutex());
        own.collisionAlarm = anyAlarm ? 1 : 0;
    }
    uint32_t picked = kNoMmsi;
    bool pickedFound = false;
    bool pickedLost = false;
    bool pickedMotionKnown = false;
    bool pickedCourseKnown = false;
    Candidate pickedTarget;
    {
        std::lock_guard lock(table.Mutex());
        picked = table.pickedMmsi;
        if (const ShipRecord* target = table.Find(picked)) {
            pickedFound = target->HasValidPosition();
            pickedLost = IsTargetLost(*target, now);
            pickedMotionKnown = IsMotionKnown(target->sog, target->cog);
            pickedCourseKnown = IsValidCog(target->cog);
            pickedTarget = {target->mmsi,      target->time,          target->latitude,
                            target->longitude, ValidSog(target->sog), ValidCog(target->cog)};
        }
    }
    double results[TargetTable::kPickedResultCount] = {-1.0, -1.0, -1.0, 0.0, 0.0};
    bool computed = false;
    if (ship.fresh && pickedFound) {
        double course = 0.0;
        double range = 0.0;
        ellipsoid.RhumbInverse(pickedTarget.latitude / 1e6, pickedTarget.longitude / 1e6, ship.LatitudeDegrees(),
                               ship.LongitudeDegrees(), course, range);
        results[0] = range;
        // A target whose motion is known without a course is at rest: she makes no way, and is taken along the own
        // ship's course, so that no course of 000 decides whether she is turned towards the own heading line.
        const double targetCourse = pickedCourseKnown ? pickedTarget.cog / 100.0 : ship.cpaCourse;
        // Without the motion of either ship her closest point is not known: CPA and TCPA are none. Nor is it of a
        // target lost (TargetLoss.h): where she is now is not known, only where she was; her range is from there.
        const bool motionKnown = ship.motionKnown && pickedMotionKnown && !pickedLost;
        if (motionKnown &&
            ComputeCpaTcpa(ship.LongitudeDegrees(), ship.LatitudeDegrees(), ship.sog, ship.cpaCourse, ship.heading,
                           pickedTarget.longitude / 1e6, pickedTarget.latitude / 1e6, pickedTarget.sog, targetCourse,
                           results[1], results[2], results[3], results[4], ellipsoid)) {
            results[2] -= static_cast<double>(now - std::min(ship.time, pickedTarget.time));
        } else {
            results[1] = -1.0;
            results[2] = -1.0;
        }
        // Nor is her crossing, nor without an own heading line to cross: none, not the 0 of one that does not come
        // ahead.
        if (!motionKnown || !ship.headingKnown) {
            results[3] = -1.0;
            results[4] = -1.0;
        }
        computed = true;
    }
    {
        std::lock_guard lock(table.Mutex());
        if (table.pickedMmsi == picked) {
            const int count = computed ? TargetTable::kPickedResultCount : 3;
            for (int index = 0; index < count; ++index) {
                table.pickedResults[index] = results[index];
            }
        }
    }
    return true;
}

void MonitorThreadProc()
{
    std::shared_ptr<MonitorRun> run;
    {
        std::lock_guard lock(CurrentRunMutex());
        run = CurrentRun();
    }
    TrafficMonitor monitor;
    std::atomic<uint8_t>& stop = MonitorStopFlag();
    while (stop.load() == 0) {
        if (!monitor.RunCycle(&stop)) {
            break;
        }
        if (stop.load() != 0) {
            break;
        }
        if (run != nullptr) {
            std::unique_lock lock(run->mutex);
            run->wake.wait_for(lock, std::chrono::milliseconds(kMonitorPauseMilliseconds),
                               [&stop] { return stop.load() != 0; });
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kMonitorPauseMilliseconds));
        }
    }
    if (run != nullptr) {
        std::lock_guard lock(run->mutex);
        run->finished = true;
        run->wake.notify_all();
    }
}

bool StartMonitorThread()
{
    MonitorThread& state = Thread();
    std::lock_guard life(state.lifeMutex);
    if (state.run != nullptr) {
        return true;
    }
    MonitorStopFlag().store(0);
    auto run = std::make_shared<MonitorRun>();
    {
        std::lock_guard lock(CurrentRunMutex());
        CurrentRun() = run;
    }
    try {
        state.thread = std::thread(MonitorThreadProc);
    } catch (const std::system_error&) {
        std::lock_guard lock(CurrentRunMutex());
        CurrentRun().reset();
        return false;
    }
    state.run = std::move(run);
    return true;
}

void StopMonitorThread()
{
    MonitorThread& state = Thread();
    std::lock_guard life(state.lifeMutex);
    if (state.run == nullptr) {
        return;
    }
    std::shared_ptr<MonitorRun> run = std::move(state.run);
    bool finished = false;
    {
        std::unique_lock lock(run->mutex);
        MonitorStopFlag().store(1);
        run->wake.notify_all();
        finished = run->wake.wait_for(lock, kStopWait, [&run] { return run->finished; });
    }
    if (finished) {
        state.thread.join();
    } else {
        state.thread.detach();
    }
    std::lock_guard lock(CurrentRunMutex());
    CurrentRun().reset();
}

}  // namespace Velkor
