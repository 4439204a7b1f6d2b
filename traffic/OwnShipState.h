// The own-ship state: the own ship's record, where its position comes from (the source mode), its motion
// predictor and the own-ship settings that the traffic code needs. One process-wide instance
// (OwnShipState::Instance()).
//
// The own-ship mutex guards every field that is not atomic. It is never held together with the target-table
// mutex: code that needs both copies what it needs under one lock, releases it, then takes the other. The source
// mode, the orientation modes and the manual-dimensions flag are atomics read without a lock, as are the
// process-wide own MMSI, saved source mode, boarded-with-own-GPS flag and last own AIS time below.
//
// The state belongs to the live inputs or to a playback session (StoreOwner.h): a writer of either checks Takes
// under the mutex before it changes anything, the source mode included.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "traffic/NavigationGeometry.h"
#include "traffic/ShipPredictor.h"
#include "traffic/ShipRecord.h"
#include "traffic/SourceMode.h"
#include "traffic/StoreOwner.h"

namespace Velkor {

// Chart orientation chosen in the chart tools.
enum class OrientationMode : uint8_t {
    Free = 0,
    NorthUp = 1,
    HeadUp = 2,
    RouteUp = 3,
};

// Where the own ship's rate of turn comes from (the "ROTSetting").
enum class RotSource : uint8_t {
    Ais = 0,        // keep the rate of turn of the AIS messages
    Sentence = 1,   // the ROT sentence of an external device
    Predictor = 2,  // the predictor's estimate
};

// The alarm settings the traffic monitor applies. Until the settings are applied these are the store's own values,
// and they stay so when the settings store cannot be opened.
struct AlarmSettings {
    double maxCrossTrack = 100.0;  // metres
    double dcpa = 500.0;           // metres
    double tcpa = 120.0;           // seconds
    uint8_t checkDeviation = 1;
    uint8_t checkCollision = 1;
};

// Dimensions in decimetres.
struct OwnDimensions {
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;   // antenna distance from the port side
    uint16_t sternOffset = 0;  // antenna distance from the stern
};

// How long a reported heading of the own ship stands without a report renewing it, seconds: the age at which her
// last position is no longer taken as fresh.
constexpr int64_t kOwnHeadingHoldSeconds = 30;
// A heading not available (AIS's 511, as the records keep it).
constexpr uint16_t kOwnHeadingNotAvailable = 51100;

class OwnShipState {
public:
    // Noise factor and position noise of the predictor's filters while it tracks the own ship.
    static constexpr double kPredictorNoise = 600.0;
    static constexpr double kPredictorPositionNoise = 1e-6;

    OwnShipState() = default;
    OwnShipState(const OwnShipState&) = delete;
    OwnShipState& operator=(const OwnShipState&) = delete;

    static OwnShipState& Instance();

    std::mutex& Mutex() { return mutex_; }

    // Caller holds the mutex. Source mode 0, the own record reset, no satellites, no talker, no ROT sentence, and
    // the predictor re-initialised with its current dimensions: every fix is forgotten. Called when the position
    // input changes, around history playback and when boarding ends.
    void Reset();
    // Caller holds the mutex. Reset, and the state handed to owner: from then on it takes owner's writes only
    // (StoreHold::HandTo; for a new generation of the position input, NewLiveGeneration, the position sources'
    // writers of an older one are refused).
    void ResetFor(StoreOwner owner);
    // Caller holds the mutex. Whether the state takes the writes of writer (the live inputs, or a playback
    // session). Every writer of those asks before it changes anything and drops its write when not.
    bool Takes(StoreOwner writer) const { return owner_.Takes(writer); }
    // For a writer that does not hold the mutex: takes it, and sets the source mode when the state takes writer's
    // writes. False, changing nothing, when not.
    bool SetSourceMode(StoreOwner writer, SourceMode mode);

    std::atomic<SourceMode> sourceMode{SourceMode::None};
    std::atomic<OrientationMode> orientationMode{OrientationMode::Free};
    std::atomic<OrientationMode> previousOrientationMode{OrientationMode::Free};

    // Guarded by the mutex. Readers take her motion as of now through ShipNow; ownShip is written by the dispatch,
    // the AIS server feed, boarding and the history player, and read as it stands only by them.
    ShipRecord ownShip;
    // How long the values in ownShip that do not hold for good stand:
    // - the course and speed a GPS gave, until the steady-clock milliseconds of their hold (NmeaParser's
    //   CourseStandsUntil and SpeedStandsUntil; none for a course or speed from her transponder, from the AIS server,
    //   from boarding or from a replayed row, which keep their own rules);
    // - a heading a report gave (her transponder's, the server's, a boarded ship's), from the calendar second of the
    //   report that gave it (headingTime, kept after the heading lapses) for kOwnHeadingHoldSeconds; none for a
    //   replayed row.
    struct MotionHold {
        std::optional<uint64_t> courseUntil;
        std::optional<uint64_t> speedUntil;
        bool headingHeld = false;
        int64_t headingTime = 0;
    };
    MotionHold motionHold;
    // Caller holds the mutex. The own record as of now: a course, speed or heading whose hold has passed by the
    // clock reads as not available (kCogLimit, kSogNotAvailable, kOwnHeadingNotAvailable) and is so from then on,
    // whether or not a sentence or report came since. Every reader of her motion (the blocks beside the chart, her
    // vector and the constructions drawn from it, the cards, the alarm, the meeting analysis, the day file) takes her
    // through here.
    const ShipRecord& ShipNow();
    // Caller holds the mutex. The heading in ownShip given by a report of that calendar second: it stands
    // kOwnHeadingHoldSeconds from then.
    void HoldHeadingFrom(int64_t reportTime);
    // Caller holds the mutex. The course and speed in ownShip come from elsewhere than a GPS: no hold ends them.
    void ReleaseMotionHold();
    uint8_t satellites = 0;        // satellites in use of the last GGA sentence
    int64_t satellitesTime = 0;    // calendar seconds that value arrived
    std::string talker;            // talker of the last accepted RMC, GGA or VTG
    ShipPredictor predictor;       // invalid until real dimensions arrive
    // The own position last fed to the predictor, with its time: a refresh that brings no new position (a heading
    // from the own AIS while the position comes from the own GPS) feeds none, so that a position no longer sent is
    // never taken as one given at the present time.
    struct PredictorPosition {
        int64_t time = 0;
        int32_t latitude = 0;
        int32_t longitude = 0;
        bool operator==(const PredictorPosition&) const = default;
    };
    std::optional<PredictorPosition> predictorFed;
    float rotFromSentence = 0.0f;  // degrees per minute of the last valid ROT sentence
    int64_t rotSentenceTime = 0;   // calendar seconds of that sentence
    RotSource rotSource = RotSource::Ais;
    AlarmSettings alarms;
    uint8_t deviationAlarm = 0;  // raised by the traffic monitor
    uint8_t collisionAlarm = 0;
    MeasurePoint referencePoint;  // the measure point (NavigationGeometry.h)
    OwnDimensions ownDimensions;  // from the settings
    uint16_t ownDraught = 0;      // millimetres, from the settings

    // 1 = use ownDimensions even while the own ship is an AIS record (source mode 3).
    std::atomic<uint8_t> manualDimensions{0};

    // Caller holds the mutex. The dimensions in force: the own record's AIS values while the own ship is an AIS
    // record with a length and a beam and the manual flag is off, else the settings' values.
    OwnDimensions DimensionsInForce() const;

private:
    std::mutex mutex_;
    StoreHold owner_;  // guarded by the mutex
};

// The own ship's heading in degrees, by the one rule every reader of the own ship applies: her reported heading while
// she is an AIS record (source mode 3) that gives a valid one, else her course (degrees, as the caller takes it). A
// GPS gives no heading: a record of GPS fixes holds the 0 of its reset, or the last heading of a transponder that
// fell silent before the GPS took over, and neither is where she heads.
double OwnHeadingDegrees(SourceMode mode, uint16_t heading, double courseDegrees);
// Whether that rule finds a heading of hers: a reported one, or else her course over ground (hundredths of a degree)
// when it is valid. Without one the heading above is the 0 a course not available is read as, no direction of hers.
bool OwnHeadingKnown(SourceMode mode, uint16_t heading, uint16_t cog);
// The course in degrees her bow crossings are worked along: her course over ground when valid, else (at rest without
// one) her heading by the rule above, else 0, along which nothing is laid (she makes no way and has no heading line).
double OwnCrossingCourse(SourceMode mode, uint16_t heading, uint16_t cog);

// The own MMSI; kNoMmsi while not set (also before any code runs).
std::atomic<uint32_t>& OwnMmsi();
// The source mode in force before virtual boarding began.
std::atomic<SourceMode>& SavedSourceMode();
// 1 while a boarded ship's position comes from the own GPS and only its heading and rate of turn from its AIS.
std::atomic<uint8_t>& BoardedWithOwnGps();
// Calendar seconds of the last message of the own transponder (or carrying the own MMSI).
std::atomic<int64_t>& LastOwnAisTime();

inline bool OwnMmsiIsSet()
{
    return OwnMmsi().load() != kNoMmsi;
}

// Chooses where the own ship's rate of turn comes from; takes the own-ship mutex. The application core calls it
// with the stored "ROTSetting" when it applies the settings at start-up, and the settings page when the choice
// changes.
void SetRotSource(RotSource source);

}  // namespace Velkor
