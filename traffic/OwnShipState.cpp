/*
 * Holds the process-wide own-ship record and settles, at each read, which of its motion values
 * still count. Writers leave a hold beside a value, and ShipNow overwrites a lapsed one in the
 * stored record itself, so even a read through it changes state and needs the mutex. The free
 * functions then choose between heading and course by source mode, without touching the record.
 */
#include "traffic/OwnShipState.h"

#include "base/Clock.h"

namespace Velkor {

namespace {

constinit std::atomic<uint32_t> g_ownMmsi{kNoMmsi};
constinit std::atomic<SourceMode> g_savedSourceMode{SourceMode::None};
constinit std::atomic<uint8_t> g_boardedWithOwnGps{0};
constinit std::atomic<int64_t> g_lastOwnAisTime{0};

// A GPS gives no heading: only an AIS record's is hers.
bool ReportsHeading(SourceMode mode, uint16_t heading)
{
    return mode == SourceMode::OwnAis && IsValidHeading(heading);
}

}  // namespace

OwnShipState& OwnShipState::Instance()
{
    static OwnShipState state;
    return state;
}

void OwnShipState::Reset()
{
    sourceMode.store(SourceMode::None);
    ownShip.Reset();
    satellites = 0;
    satellitesTime = 0;
    talker.clear();
    rotFromSentence = 0.0f;
    rotSentenceTime = 0;
    predictor.Init(predictor.length, predictor.beam, predictor.fromPort, predictor.fromStern, kPredictorNoise,
                   kPredictorPositionNoise);
    // Emptied along with the predictor: a position equal to the one remembered here would count as
    // already fed, and the fresh filter would not get it.
    predictorFed.reset();
    motionHold = {};
}

const ShipRecord& OwnShipState::ShipNow()
{
    Clock& clock = CurrentClock();
    if (motionHold.courseUntil || motionHold.speedUntil) {
        const uint64_t tick = clock.TickMilliseconds();
        // The deadline itself still counts: a hold until 5000 stands at tick 5000 and lapses at
        // 5001. Dropping the hold with the value keeps the old deadline from wiping a course
        // stored later without one.
        if (motionHold.courseUntil && tick > *motionHold.courseUntil) {
            ownShip.cog = kCogLimit;
            motionHold.courseUntil.reset();
        }
        if (motionHold.speedUntil && tick > *motionHold.speedUntil) {
            ownShip.sog = kSogNotAvailable;
            motionHold.speedUntil.reset();
        }
    }
    // Calendar time, as headingTime is a report's second: a heading of second 100 stands through
    // 130 and lapses at 131.
    if (motionHold.headingHeld && clock.CalendarSeconds() - motionHold.headingTime > kOwnHeadingHoldSeconds) {
        ownShip.heading = kOwnHeadingNotAvailable;
        motionHold.headingHeld = false;
    }
    return ownShip;
}

void OwnShipState::HoldHeadingFrom(int64_t reportTime)
{
    motionHold.headingHeld = true;
    motionHold.headingTime = reportTime;
}

void OwnShipState::ReleaseMotionHold()
{
    motionHold.courseUntil.reset();
    motionHold.speedUntil.reset();
}

void OwnShipState::ResetFor(StoreOwner owner)
{
    Reset();
    owner_.HandTo(owner);
}

bool OwnShipState::SetSourceMode(StoreOwner writer, SourceMode mode)
{
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the store, so no ResetFor can hand the state over in between.
    if (!Takes(writer)) {
        return false;
    }
    sourceMode.store(mode);
    return true;
}

OwnDimensions OwnShipState::DimensionsInForce() const
{
    // The four values come from one source as a set: a length of 1200 with a beam of 0 gives the
    // settings' dimensions, while zero offsets are accepted.
    if (sourceMode.load() == SourceMode::OwnAis && manualDimensions.load() == 0 && ownShip.length != 0 &&
        ownShip.beam != 0) {
        return {ownShip.length, ownShip.beam, ownShip.portOffset, ownShip.sternOffset};
    }
    return ownDimensions;
}

double OwnHeadingDegrees(SourceMode mode, uint16_t heading, double courseDegrees)
{
    return ReportsHeading(mode, heading) ? heading / 100.0 : courseDegrees;
}

bool OwnHeadingKnown(SourceMode mode, uint16_t heading, uint16_t cog)
{
    return ReportsHeading(mode, heading) || IsValidCog(cog);
}

double OwnCrossingCourse(SourceMode mode, uint16_t heading, uint16_t cog)
{
    return IsValidCog(cog) ? cog / 100.0 : OwnHeadingDegrees(mode, heading, 0.0);
}

std::atomic<uint32_t>& OwnMmsi()
{
    return g_ownMmsi;
}

std::atomic<SourceMode>& SavedSourceMode()
{
    return g_savedSourceMode;
}

std::atomic<uint8_t>& BoardedWithOwnGps()
{
    return g_boardedWithOwnGps;
}

std::atomic<int64_t>& LastOwnAisTime()
{
    return g_lastOwnAisTime;
}

void SetRotSource(RotSource source)
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    own.rotSource = source;
}

}  // namespace Velkor
