#include "traffic/SentenceDispatch.h"

#include <cmath>
#include <mutex>
#include <optional>

#include "base/Clock.h"
#include "traffic/AisDecoder.h"
#include "traffic/NmeaParser.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr int64_t kRotSentenceMaxAge = 30;     // seconds a ROT sentence serves as the rate of turn
constexpr double kPredictorGapSeconds = 30.0;  // a fix after a longer gap starts the predictor again
constexpr int32_t kRotLimit = 1200;            // hundredths of a degree per second
constexpr double kDimensionTolerance = 1e-6;   // metres

int64_t Now()
{
    return CurrentClock().CalendarSeconds();
}

// The source tag with its kind replaced by AIS, keeping the channel.
uint8_t AsAisSource(uint8_t source)
{
    return static_cast<uint8_t>((source & kSourceChannelMask) | 0x10);
}

// One decoded position message (1, 2, 3, 18 or 19) as the dispatch applies it.
class PositionMessage {
public:
    PositionMessage(const AisDecoder& decoder, AisResult kind) : decoder_(decoder), kind_(kind) {}

    uint32_t Mmsi() const { return Fields().mmsi; }
    bool FromOtherVessel() const { return Fields().vdm != 0; }
    // Whether the message carries a position (a transponder whose own GNSS has no fix sends latitude 91 and
    // longitude 181).
    bool HasValidPosition() const
    {
        if (kind_ == AisResult::PositionReport) {
            return IsValidPosition(decoder_.position.latitude, decoder_.position.longitude);
        }
        return IsValidPosition(ClassB().latitude, ClassB().longitude);
    }

    // The whole message applied to a target (or to the own ship while it has no MMSI of its own), message 19 with
    // its static data.
    void ApplyWhole(ShipRecord& record, bool isOwn, const MercatorProjection& projection) const
    {
        ApplyPosition(record, isOwn, projection);
        if (kind_ == AisResult::ClassBExtended) {
            record.ApplyExtendedStatic(isOwn, decoder_.classBExtended);
        }
    }

    // The position part only.
    void ApplyPosition(ShipRecord& record, bool isOwn, const MercatorProjection& projection) const
    {
        if (kind_ == AisResult::PositionReport) {
            record.ApplyPositionReport(isOwn, decoder_.position, projection);
        } else {
            record.ApplyShortPosition(isOwn, ClassB(), projection);
        }
    }

    // The heading, and for a class A report the rate of turn: what a boarded ship whose position comes from the
    // own GPS takes from its AIS.
    void TakeHeading(ShipRecord& record) const
    {
        if (kind_ == AisResult::PositionReport) {
            record.heading = decoder_.position.heading;
            record.rot = decoder_.position.rot;
        } else {
            record.heading = ClassB().heading;
        }
        record.source = AsAisSource(record.source);
    }

private:
    struct Common {
        uint32_t mmsi;
        uint8_t vdm;
    };

    Common Fields() const
    {
        if (kind_ == AisResult::PositionReport) {
            return {decoder_.position.mmsi, decoder_.position.vdm};
        }
        return {ClassB().mmsi, ClassB().vdm};
    }

    const AisClassBPosition& ClassB() const
    {
        if (kind_ == AisResult::ClassBExtended) {
            return decoder_.classBExtended;
        }
        return decoder_.classBPosition;
    }

    const AisDecoder& decoder_;
    AisResult kind_;
};

// The own ship follows a position message that carries the own MMSI (caller holds the own-ship mutex): a boarded
// ship whose position comes from the own GPS takes its heading, any other its position with its motion, which hold by
// the transponder's rules (no GPS hold ends them). A message without a position gives the latter nothing.
void FollowOwnMessage(OwnShipState& own, const PositionMessage& message, const MercatorProjection& projection)
{
    if (BoardedWithOwnGps().load() != 0) {
        message.TakeHeading(own.ownShip);
        own.HoldHeadingFrom(Now());
    } else if (message.HasValidPosition()) {
        message.ApplyPosition(own.ownShip, true, projection);
        own.ReleaseMotionHold();
        own.HoldHeadingFrom(own.ownShip.time);
    }
    RefreshOwnShipDerived();
}

// Whether a position message of the own transponder, or one carrying the own MMSI, makes her AIS her source and
// keeps the GPS from taking over: only one with a position, or, for a boarded ship whose position comes from the own
// GPS, any (it gives her heading). A transponder whose own GNSS has no fix sends reports without a position, and
// while it does the GPS's fixes are hers.
bool HoldsOwnShip(const PositionMessage& message)
{
    return message.HasValidPosition() || BoardedWithOwnGps().load() != 0;
}

void DispatchPosition(const AisDecoder& decoder, AisResult kind, StoreOwner writer)
{
    const PositionMessage message(decoder, kind);
    const uint32_t mmsi = message.Mmsi();
    const MercatorProjection projection = CurrentTrafficProjection();
    TargetTable& table = TargetTable::Instance();
    OwnShipState& own = OwnShipState::Instance();
    const uint32_t ownMmsi = OwnMmsi().load();
    const bool ownMmsiSet = ownMmsi != kNoMmsi;

    if (message.FromOtherVessel() || ownMmsiSet) {
        {
            std::lock_guard lock(table.Mutex());
            if (!table.Takes(writer)) {
                return;
            }
            if (ShipRecord* target = table.FindOrAdd(mmsi)) {
                message.ApplyWhole(*target, false, projection);
            }
        }
        if (mmsi == ownMmsi && HoldsOwnShip(message)) {
            std::lock_guard lock(own.Mutex());
            if (!own.Takes(writer)) {
                return;
            }
            own.sourceMode.store(SourceMode::OwnAis);
            if (message.FromOtherVessel()) {
                own.ownShip.mmsi = mmsi;
            }
            FollowOwnMessage(own, message, projection);
        }
        if (message.FromOtherVessel()) {
            if (mmsi == ownMmsi && HoldsOwnShip(message)) {
                LastOwnAisTime().store(Now());
            }
            return;
        }
    } else {
        // The own transponder while no own MMSI is set: its messages are the own ship, those with a position her
        // place and her source.
        std::lock_guard lock(own.Mutex());
        if (!own.Takes(writer)) {
            return;
        }
        own.ownShip.mmsi = mmsi;
        if (message.HasValidPosition()) {
            own.sourceMode.store(SourceMode::OwnAis);
            message.ApplyPosition(own.ownShip, true, projection);
            own.ReleaseMotionHold();
            own.HoldHeadingFrom(own.ownShip.time);
            RefreshOwnShipDerived();
        }
        if (kind == AisResult::ClassBExtended) {
            own.ownShip.ApplyExtendedStatic(true, decoder.classBExtended);
        }
    }
    if (HoldsOwnShip(message)) {
        LastOwnAisTime().store(Now());
    }
}

// Applies one static message to a record.
void ApplyStatic(ShipRecord& record, bool isOwn, const AisDecoder& decoder, AisResult kind)
{
    switch (kind) {
    case AisResult::StaticVoyagePartial: record.ApplyStaticVoyage(isOwn, decoder.staticVoyage, false); break;
    case AisResult::StaticVoyage: record.ApplyStaticVoyage(isOwn, decoder.staticVoyage, true); break;
    case AisResult::StaticPartA: record.ApplyStaticName(isOwn, decoder.staticPartA); break;
    case AisResult::StaticPartB: record.ApplyStaticPartB(isOwn, decoder.staticPartB); break;
    default: break;
    }
}

void DispatchStatic(const AisDecoder& decoder, AisResult kind, StoreOwner writer)
{
    uint32_t mmsi = 0;
    uint8_t vdm = 0;
    switch (kind) {
    case AisResult::StaticVoyagePartial:
    case AisResult::StaticVoyage:
        mmsi = decoder.staticVoyage.mmsi;
        vdm = decoder.staticVoyage.vdm;
        break;
    case AisResult::StaticPartA:
        mmsi = decoder.staticPartA.mmsi;
        vdm = decoder.staticPartA.vdm;
        break;
    default:
        mmsi = decoder.staticPartB.mmsi;
        vdm = decoder.staticPartB.vdm;
        break;
    }
    if (vdm != 0 || OwnMmsiIsSet()) {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        if (!table.Takes(writer)) {
            return;
        }
        if (ShipRecord* target = table.FindOrAdd(mmsi)) {
            ApplyStatic(*target, false, decoder, kind);
        }
        return;
    }
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    if (!own.Takes(writer)) {
        return;
    }
    own.ownShip.mmsi = mmsi;
    ApplyStatic(own.ownShip, true, decoder, kind);
}

void DispatchAid(const AisDecoder& decoder, AisResult kind, StoreOwner writer)
{
    const MercatorProjection projection = CurrentTrafficProjection();
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    if (!table.Takes(writer)) {
        return;
    }
    if (AtoNRecord* aid = table.FindOrAddAtoN(decoder.aton.mmsi)) {
        aid->FromAisReport(decoder.aton, kind == AisResult::AtoN, projection);
    }
}

// Whether a server record of the own MMSI brings a position newer than the own ship's. The record is the target
// table's copy, so its time is that of its last position, however old, also when the record itself brought static
// data only. A time ahead of the clock is no time a position was given at (the clock has been set back since): such
// a record brings none. An own time ahead of the clock cannot be compared, and any record not ahead of it is newer.
// Times are whole seconds: of two positions of one second the later one to arrive (the server's detail after its
// batch) is taken, and the own place at her own second again is nothing new.
bool BringsNewerPosition(const ShipRecord& record, const ShipRecord& ship, int64_t now)
{
    if (!record.HasValidPosition() || record.time <= 0 || record.time > now) {
        return false;
    }
    if (record.time == ship.time) {
        return record.latitude != ship.latitude || record.longitude != ship.longitude;
    }
    return record.time > ship.time || ship.time > now;
}

void DispatchNmea(std::string_view text, StoreOwner writer)
{
    NmeaParser& parser = NmeaParser::Instance();
    const NmeaSentence kind = parser.Parse(text);
    const GpsFix& fix = parser.fix;
    OwnShipState& own = OwnShipState::Instance();
    const int64_t now = Now();

    if (kind == NmeaSentence::Rot) {
        if (fix.rotStatus == 'A') {
            std::lock_guard lock(own.Mutex());
            if (!own.Takes(writer)) {
                return;
            }
            own.rotFromSentence = fix.rot;
            own.rotSentenceTime = now;
        }
        return;
    }
    const bool ownMmsiSet = OwnMmsiIsSet();
    const bool boardedWithOwnGps = ownMmsiSet && BoardedWithOwnGps().load() != 0;
    if (kind == NmeaSentence::None && parser.FixLost() &&
        (parser.lastError == NmeaParseError::Status || parser.lastError == NmeaParseError::NoFix)) {
        // The receiver says it has no fix: the course and speed it gave end now. Her position stays, with its time.
        std::lock_guard lock(own.Mutex());
        if (own.Takes(writer) && (boardedWithOwnGps || (!ownMmsiSet && own.sourceMode.load() == SourceMode::OwnGps))) {
            own.ownShip.cog = kCogLimit;
            own.ownShip.sog = kSogNotAvailable;
            own.ReleaseMotionHold();
        }
        return;
    }
    if (kind != NmeaSentence::Rmc && kind != NmeaSentence::Gga && kind != NmeaSentence::Vtg) {
        return;
    }

    // Only a sentence with a position makes the GPS the source of hers once the own transponder has fallen silent.
    if (kind != NmeaSentence::Vtg && own.sourceMode.load() != SourceMode::OwnGps &&
        now - LastOwnAisTime().load() > kOwnAisHoldSeconds && !ownMmsiSet) {
        own.SetSourceMode(writer, SourceMode::OwnGps);
    }
    const MercatorProjection projection = CurrentTrafficProjection();
    std::lock_guard lock(own.Mutex());
    if (!own.Takes(writer)) {
        return;
    }
    if (kind == NmeaSentence::Gga) {
        own.satellites = fix.satellites;
        own.satellitesTime = now;
    }
    if (boardedWithOwnGps || (!ownMmsiSet && own.sourceMode.load() == SourceMode::OwnGps)) {
        if (fix.status == 'A' && IsValidPosition(fix.latitude, fix.longitude)) {
            // The course and speed stand by the clock for their hold, whether or not a sentence comes.
            own.motionHold.courseUntil = parser.CourseStandsUntil();
            own.motionHold.speedUntil = parser.SpeedStandsUntil();
        }
        if (kind == NmeaSentence::Vtg) {
            // No position: the own ship keeps hers with its time, and no row is noted for it.
            own.ownShip.ApplyGpsMotion(fix);
        } else {
            own.ownShip.ApplyGpsFix(fix, projection);
            if (boardedWithOwnGps) {
                own.ownShip.source = AsAisSource(own.ownShip.source);
                RefreshOwnShipDerived();
            }
        }
    }
    own.talker.assign(fix.talker);
}

}  // namespace

void DispatchSentence(std::string_view text, StoreOwner writer)
{
    // The process-wide decoders keep state between sentences (a pending first fragment, the last fix): one sentence
    // at a time is decoded and dispatched, also while a source being switched off still hands on its last lines on
    // its own thread and the next source has begun on another. Taken before either store's mutex, never under one.
    static std::mutex dispatchMutex;
    // The generation of the position input whose sentences the decoders last took (guarded by dispatchMutex).
    static uint64_t decodingGeneration = 0;
    std::lock_guard dispatching(dispatchMutex);
    AisDecoder& decoder = AisDecoder::Instance();
    if (const std::optional<uint64_t> generation = writer.GenerationOf(LiveInput::Position)) {
        if (*generation < LiveGenerations::Counter(LiveInput::Position).load()) {
            // A source switched off still handing on its last lines: they would mix with the next source's fix and
            // fragments, and the own ship refuses them anyway.
            return;
        }
        if (*generation != decodingGeneration) {
            // A new generation of the input: its source starts with no fix, no standing course or speed, no rates
            // and no fragment of the old one's.
            decodingGeneration = *generation;
            NmeaParser::Instance().Reset();
            decoder.pending.Clear();
        }
    }
    const AisResult result = DecodeAisSentence(decoder, text);
    switch (result) {
    case AisResult::None: DispatchNmea(text, writer); break;
    case AisResult::PositionReport:
    case AisResult::ClassBPosition:
    case AisResult::ClassBExtended: DispatchPosition(decoder, result, writer); break;
    case AisResult::StaticVoyagePartial:
    case AisResult::StaticVoyage:
    case AisResult::StaticPartA:
    case AisResult::StaticPartB: DispatchStatic(decoder, result, writer); break;
    case AisResult::AtoNFirstFragment:
    case AisResult::AtoN: DispatchAid(decoder, result, writer); break;
    }
}

void RefreshOwnShipDerived()
{
    OwnShipState& own = OwnShipState::Instance();
    ShipRecord& ship = own.ownShip;
    ShipPredictor& predictor = own.predictor;

    const OwnDimensions dimensions = own.DimensionsInForce();
    const double length = dimensions.length / 10.0;
    const double beam = dimensions.beam / 10.0;
    const double fromPort = dimensions.portOffset / 10.0;
    const double fromStern = dimensions.sternOffset / 10.0;
    if (std::fabs(length - predictor.length) > kDimensionTolerance ||
        std::fabs(beam - predictor.beam) > kDimensionTolerance ||
        std::fabs(fromPort - predictor.fromPort) > kDimensionTolerance ||
        std::fabs(fromStern - predictor.fromStern) > kDimensionTolerance) {
        predictor.Init(length, beam, fromPort, fromStern, OwnShipState::kPredictorNoise,
                       OwnShipState::kPredictorPositionNoise);
        own.predictorFed.reset();
    }

    // A position is fed once, at the refresh that follows its arrival: a later refresh without a new one (the own
    // AIS giving her heading while the own GPS gives her position) would feed it as one given now.
    const OwnShipState::PredictorPosition position{ship.time, ship.latitude, ship.longitude};
    const double headingDegrees = ship.heading / 100.0;
    if (ship.latitude >= -90000000 && ship.latitude <= 90000000 && ship.longitude >= -180000000 &&
        ship.longitude <= 180000000 && headingDegrees >= 0.0 && headingDegrees <= 359.0 &&
        own.predictorFed != position) {
        own.predictorFed = position;
        const double time = static_cast<double>(CurrentClock().TickMilliseconds()) / 1000.0;
        if (predictor.lastFixTime > 0.0 && time - predictor.lastFixTime > kPredictorGapSeconds) {
            predictor.Init(predictor.length, predictor.beam, predictor.fromPort, predictor.fromStern,
                           OwnShipState::kPredictorNoise, OwnShipState::kPredictorPositionNoise);
        }
        predictor.AddFix(time, ship.longitude / 1e6, ship.latitude / 1e6, headingDegrees);
    }

    float rate = 0.0f;
    switch (own.rotSource) {
    case RotSource::Sentence:
        rate = Now() - own.rotSentenceTime <= kRotSentenceMaxAge ? own.rotFromSentence : 0.0f;
        break;
    case RotSource::Predictor: rate = static_cast<float>(predictor.rateOfTurn); break;
    default: return;
    }
    const float hundredths = rate * 100.0f / 60.0f;
    int32_t rounded = 0;
    if (std::isfinite(hundredths) && std::fabs(hundredths) <= static_cast<float>(kRotLimit) + 1.0f) {
        rounded = static_cast<int32_t>(std::lround(hundredths));
    }
    if (rounded < -kRotLimit || rounded > kRotLimit) {
        rounded = 0;
    }
    ship.rot = static_cast<int16_t>(rounded);
}

void ApplyOwnShipFromServer(const ShipRecord& record, StoreOwner writer)
{
    const uint32_t ownMmsi = OwnMmsi().load();
    if (ownMmsi == kNoMmsi || record.mmsi != ownMmsi) {
        return;
    }
    const MercatorProjection projection = CurrentTrafficProjection();
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    if (!own.Takes(writer)) {
        return;
    }
    own.sourceMode.store(SourceMode::OwnAis);
    ShipRecord& ship = own.ownShip;
    ship.mmsi = ownMmsi;
    const int64_t now = Now();
    if (BoardedWithOwnGps().load() != 0) {
        // Her position is the GPS's: the record gives her heading and rate of turn only when it brings a heading
        // newer than the report that last gave hers (the record's time is that of its position, however old).
        if (IsValidHeading(record.heading) && record.time > 0 && record.time <= now &&
            record.time > own.motionHold.headingTime) {
            ship.rot = record.rot;
            ship.heading = record.heading;
            own.HoldHeadingFrom(record.time);
        }
        ship.source = AsAisSource(ship.source);
    } else if (BringsNewerPosition(record, ship, now)) {
        ship.navigationStatus = record.navigationStatus;
        ship.rot = record.rot;
        ship.sog = record.sog;
        ship.accuracy = record.accuracy;
        ship.cog = record.cog;
        ship.heading = record.heading;
        ship.source = kSourceAisSentence;
        ship.MoveTo(true, record.time, record.longitude, record.latitude, projection);
        own.ReleaseMotionHold();
        own.HoldHeadingFrom(record.time);
    }
}

BoardResult BoardTarget(bool board, bool withOwnGps)
{
    OwnShipState& own = OwnShipState::Instance();
    if (!board) {
        OwnMmsi().store(kNoMmsi);
        BoardedWithOwnGps().store(0);
        {
            std::lock_guard lock(own.Mutex());
            own.Reset();
        }
        own.sourceMode.store(SavedSourceMode().load());
        return BoardResult::Done;
    }

    TargetTable& table = TargetTable::Instance();
    uint32_t picked = kNoMmsi;
    {
        std::lock_guard lock(table.Mutex());
        picked = table.pickedMmsi;
    }
    ShipRecord copy;
    {
        std::lock_guard lock(table.Mutex());
        const ShipRecord* target = table.FindOrAdd(picked);
        if (target == nullptr) {
            return BoardResult::NoPickedTarget;
        }
        if (ProgramNowSeconds() - target->time > kBoardingMaxAgeSeconds) {
            return BoardResult::StaleTarget;
        }
        copy.CopyFrom(*target);
    }
    BoardedWithOwnGps().store(withOwnGps ? 1 : 0);
    SavedSourceMode().store(own.sourceMode.load());
    {
        std::lock_guard lock(own.Mutex());
        if (withOwnGps) {
            own.ownShip.heading = copy.heading;
            own.ownShip.rot = copy.rot;
        } else {
            own.ownShip.CopyFrom(copy);
            own.ReleaseMotionHold();
        }
        own.HoldHeadingFrom(copy.time);
    }
    own.sourceMode.store(SourceMode::OwnAis);
    OwnMmsi().store(picked);
    return BoardResult::Done;
}

}  // namespace Velkor
