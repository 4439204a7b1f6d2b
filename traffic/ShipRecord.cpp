/*
 * Carries a vessel record from one fix to the next and copies it whole. A move first stores and
 * projects the new position, then measures the step from the previous one to decide whether the
 * track grows, stays as it is or is dropped, and passes a target's position on to its light
 * record. The day bookkeeping runs second, because it reads the time, position and speed the
 * record already holds by then, and it tells the history recorder. The quiet move stops after the
 * first half.
 */
#include "traffic/ShipRecord.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

#include "traffic/HistoryNotifications.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTableLink.h"

namespace Velkor {

namespace {

constexpr double kSmallestTrackStep = 0.1;  // metres on the ground: less is no move
constexpr double kTrackJump = 10000.0;      // metres: a fix this far away is a jump, and the track starts again
constexpr int64_t kRecordInterval = 60;     // seconds: a position older than this is due for recording
constexpr double kRecordDistance = 1.0;     // metres: a target that moved more than this is due for recording
constexpr int64_t kDay = 86400;

// A projected distance as metres on the ground at a latitude (millionths of a degree).
double GroundDistance(const MercatorProjection& projection, double dx, double dy, int32_t latitude)
{
    // Mercator stretches distances away from the equator, so the projected length is scaled back
    // by the parallel's radius over the equatorial one. At 60 degrees that ratio is about one
    // half: 1000 projected units are about 500 m on the ground.
    return std::hypot(dx, dy) * projection.ParallelRadius(latitude / 1e6) / projection.a;
}

}  // namespace

int64_t LocalMidnight(int64_t time)
{
    if (time <= 0) {
        return -1;
    }
    auto seconds = static_cast<time_t>(time);
    struct tm local = {};
    if (localtime_r(&seconds, &local) == nullptr) {
        return -1;
    }
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Makes mktime work out daylight saving for midnight itself. The flag copied from the given
    // time would put the result an hour off on a day when the clocks change in between.
    local.tm_isdst = -1;
    time_t midnight = mktime(&local);
    return midnight == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(midnight);
}

ShipRecord::ShipRecord(uint32_t mmsiValue) : mmsi(mmsiValue) {}

ShipRecord::ShipRecord(const ShipRecord& other)
{
    CopyFrom(other);
}

ShipRecord& ShipRecord::operator=(const ShipRecord& other)
{
    CopyFrom(other);
    return *this;
}

void ShipRecord::Reset()
{
    // The MMSI goes back to 0 as well, so a caller that wants to keep the number must set it
    // again.
    ShipRecord fresh;
    *this = std::move(fresh);
}

void ShipRecord::FreeTrack()
{
    track.reset();
}

void ShipRecord::CopyFrom(const ShipRecord& other)
{
    if (&other == this) {
        return;
    }
    mmsi = other.mmsi;
    time = other.time;
    latitude = other.latitude;
    longitude = other.longitude;
    sog = other.sog;
    cog = other.cog;
    heading = other.heading;
    rot = other.rot;
    accuracy = other.accuracy;
    navigationStatus = other.navigationStatus;
    length = other.length;
    beam = other.beam;
    portOffset = other.portOffset;
    sternOffset = other.sternOffset;
    draught = other.draught;
    imo = other.imo;
    std::copy(std::begin(other.callSign), std::end(other.callSign), std::begin(callSign));
    std::copy(std::begin(other.name), std::end(other.name), std::begin(name));
    std::copy(std::begin(other.destination), std::end(other.destination), std::begin(destination));
    shipType = other.shipType;
    epfd = other.epfd;
    std::copy(std::begin(other.eta), std::end(other.eta), std::begin(eta));
    x = other.x;
    y = other.y;
    if (other.track) {
        // A track already held is overwritten in place, otherwise a new one is allocated; either
        // way the two records never share points.
        if (track) {
            *track = *other.track;
        } else {
            track = std::make_unique<TrackPoints>(*other.track);
        }
    } else {
        track.reset();
    }
    alarm = other.alarm;
    source = other.source;
    dayStart = other.dayStart;
    lastRecordedTime = other.lastRecordedTime;
    lastRecordedX = other.lastRecordedX;
    lastRecordedY = other.lastRecordedY;
}

void ShipRecord::MovePosition(bool isOwn, int64_t newTime, int32_t newLongitude, int32_t newLatitude,
                              const MercatorProjection& projection)
{
    // Asked before the coordinates are replaced: without an earlier valid position there is
    // nothing to measure a step from.
    bool wasValid = HasValidPosition();
    int64_t previousTime = time;
    double previousX = x;
    double previousY = y;

    latitude = newLatitude;
    longitude = newLongitude;
    time = newTime;
    projection.Forward(newLongitude / 1e6, newLatitude / 1e6, x, y);

    if (wasValid) {
        double distance = GroundDistance(projection, x - previousX, y - previousY, newLatitude);
        // A step of 12 km drops the track, one of 25 m adds a point, and one of 0.05 m leaves the
        // track alone although the position has been updated.
        if (distance >= kTrackJump) {
            FreeTrack();
        } else if (distance >= kSmallestTrackStep) {
            if (!track) {
                track = std::make_unique<TrackPoints>();
            }
            const ShipDisplaySettings& display = ShipDisplaySettings::Instance();
            const size_t limit = TrackPoints::LimitFor(isOwn ? display.ownTrackTime.load() : display.targetTrackTime.load());
            // A new track starts with the position before this move, so its first segment has two
            // ends. After a jump the next step seeds it with the place jumped to.
            if (track->Empty()) {
                track->Append(previousTime, previousX, previousY, limit);
            }
            track->Append(time, x, y, limit);
        }
    }
    if (!isOwn) {
        CurrentTargetTableLink().MirrorLight(mmsi, time, latitude, longitude, x, y);
    }
}

void ShipRecord::KeepDayAndNotify(bool isOwn, const MercatorProjection& projection)
{
    // Also true while no day is set (-1) and for a time before the stored day, which an aged
    // server record can bring.
    if (dayStart < 0 || time < dayStart || time >= dayStart + kDay) {
        // A new day: the first position of the day is always recorded, with the static data.
        dayStart = LocalMidnight(time);
        lastRecordedTime = time;
        lastRecordedX = x;
        lastRecordedY = y;
        if (isOwn) {
            RecordOwnShipUpdate(*this);
            if (mmsi != 0 && mmsi != kNoMmsi) {
                RecordOwnStaticChange();
            }
        } else {
            RecordTargetUpdate(*this);
            RecordTargetStatic(mmsi);
        }
        return;
    }
    bool due = time - lastRecordedTime > kRecordInterval;
    // The own ship is reported on every move, so a distance is worked out just for targets that
    // are not yet due by time.
    if (!isOwn && !due) {
        double moved = GroundDistance(projection, x - lastRecordedX, y - lastRecordedY, latitude);
        due = moved > kRecordDistance || (sog > 0 && moved > 0.0);
    }
    lastRecordedTime = time;
    lastRecordedX = x;
    lastRecordedY = y;
    if (isOwn) {
        RecordOwnShipUpdate(*this);
    } else if (due) {
        RecordTargetUpdate(*this);
    }
}

void ShipRecord::MoveTo(bool isOwn, int64_t newTime, int32_t newLongitude, int32_t newLatitude,
                        const MercatorProjection& projection)
{
    MovePosition(isOwn, newTime, newLongitude, newLatitude, projection);
    KeepDayAndNotify(isOwn, projection);
}

void ShipRecord::MoveToQuiet(bool isOwn, int64_t newTime, int32_t newLongitude, int32_t newLatitude,
                             const MercatorProjection& projection)
{
    // The day start and the last recorded values stay as they were, so the next MoveTo judges its
    // day against the older ones.
    MovePosition(isOwn, newTime, newLongitude, newLatitude, projection);
}

}  // namespace Velkor
