// Puts the program's traffic state (target table, own-ship state, own-ship atomics, decoders) back to its start
// state, reads what the ship stores hold, and builds the sentences the dispatch tests feed it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "tests/support/AisWriter.h"
#include "traffic/AisDecoder.h"
#include "traffic/NmeaParser.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/TargetTable.h"

namespace Velkor::TestSupport {

// The stores are the live inputs' again, each input at its first generation (StoreOwner.h).
inline void ResetTrafficState()
{
    TargetTable& table = TargetTable::Instance();
    OwnShipState& own = OwnShipState::Instance();
    for (const LiveInput input : {LiveInput::Position, LiveInput::AisService}) {
        LiveGenerations::Counter(input).store(0);
        table.ClearFor(StoreOwner::Live(input, 0));
        std::lock_guard lock(own.Mutex());
        own.ResetFor(StoreOwner::Live(input, 0));
    }
    table.NameIndex().Clear();
    {
        std::lock_guard lock(table.Mutex());
        table.skipSet.clear();
    }
    OwnMmsi().store(kNoMmsi);
    BoardedWithOwnGps().store(0);
    LastOwnAisTime().store(0);
    SavedSourceMode().store(SourceMode::None);
    {
        std::lock_guard lock(own.Mutex());
        own.ownDimensions = {};
        own.ownDraught = 0;
        own.rotSource = RotSource::Ais;
        own.alarms = {};
        own.Reset();
        own.predictor.Init(0.0, 0.0, 0.0, 0.0, 1.0, 1e-6);
        own.referencePoint = MeasurePoint{};
    }
    own.manualDimensions.store(0);
    own.orientationMode.store(OrientationMode::Free);
    AisDecoder::Instance().pending.Clear();
    NmeaParser::Instance().Reset();
    SetPlaybackTimeSource(nullptr);
}

// What the live inputs and the history player write into the ship stores, as one comparable value: the targets'
// and aids' MMSIs and the light records' ids in the table's order, how many cells the two cell maps hold, and the
// fields of the own-ship state they write.
struct ShipStores {
    std::vector<uint32_t> targets;
    std::vector<uint32_t> aids;
    std::vector<uint32_t> lights;
    size_t cells = 0;
    SourceMode mode = SourceMode::None;
    uint32_t ownMmsi = 0;
    int32_t ownLatitude = kNoPosition;
    int64_t ownTime = 0;
    std::string ownName;
    uint8_t satellites = 0;
    int64_t satellitesTime = 0;
    std::string talker;
    float rotFromSentence = 0.0f;
    int64_t rotSentenceTime = 0;

    bool operator==(const ShipStores&) const = default;
};

inline void PrintTo(const ShipStores& stores, std::ostream* out)
{
    *out << stores.targets.size() << " targets, " << stores.aids.size() << " aids, " << stores.lights.size()
         << " lights, " << stores.cells << " cells; own ship mode " << static_cast<int>(stores.mode) << " MMSI "
         << stores.ownMmsi << " latitude " << stores.ownLatitude << " at " << stores.ownTime << " name \""
         << stores.ownName << "\", " << static_cast<int>(stores.satellites) << " satellites at "
         << stores.satellitesTime << ", talker \"" << stores.talker << "\", ROT " << stores.rotFromSentence << " at "
         << stores.rotSentenceTime;
}

// The stores read, each under its own mutex.
inline ShipStores ReadShipStores()
{
    ShipStores stores;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        for (const auto& target : table.Targets()) {
            stores.targets.push_back(target->mmsi);
        }
        for (const auto& aid : table.Aids()) {
            stores.aids.push_back(aid->mmsi);
        }
        for (const auto& light : table.Lights()) {
            stores.lights.push_back(light->id);
        }
        stores.cells = table.lightCells.size() + table.fullCells.size();
    }
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    stores.mode = own.sourceMode.load();
    stores.ownMmsi = own.ownShip.mmsi;
    stores.ownLatitude = own.ownShip.latitude;
    stores.ownTime = own.ownShip.time;
    stores.ownName = own.ownShip.name;
    stores.satellites = own.satellites;
    stores.satellitesTime = own.satellitesTime;
    stores.talker = own.talker;
    stores.rotFromSentence = own.rotFromSentence;
    stores.rotSentenceTime = own.rotSentenceTime;
    return stores;
}

// A playback clock that runs while active is set.
class FakePlayback : public PlaybackTimeSource {
public:
    FakePlayback() { SetPlaybackTimeSource(this); }
    ~FakePlayback() override { SetPlaybackTimeSource(nullptr); }
    FakePlayback(const FakePlayback&) = delete;
    FakePlayback& operator=(const FakePlayback&) = delete;

    bool Active() const override { return active; }
    int64_t NowSeconds() const override { return now; }

    bool active = true;
    int64_t now = 0;
};

// A class A position report sentence ("VDO" when own).
inline std::string PositionSentence(uint32_t mmsi, bool own, double latitude, double longitude, uint32_t heading = 45,
                                    int32_t rot = 0, uint32_t sog = 100)
{
    RawPositionReport raw;
    raw.mmsi = mmsi;
    raw.status = 0;
    raw.rot = rot;
    raw.sog = sog;
    raw.latitude = AisAngle(latitude);
    raw.longitude = AisAngle(longitude);
    raw.cog = 440;
    raw.heading = heading;
    raw.second = 10;
    AisSentenceOptions options;
    options.own = own;
    return AisSentence(EncodePositionReport(raw), options);
}

// The sentences (two fragments) of a message 5 with the ship's name, call sign "BXYZ" and a hull of 120 by 20 m,
// "VDO" when own.
inline std::vector<std::string> StaticVoyageSentences(uint32_t mmsi, const char* name, bool own)
{
    RawStaticVoyage raw;
    raw.mmsi = mmsi;
    raw.name = name;
    raw.callSign = "BXYZ";
    raw.a = 100;
    raw.b = 20;
    raw.c = 10;
    raw.d = 10;
    AisSentenceOptions options;
    options.own = own;
    return AisSentences(EncodeStaticVoyage(raw), options);
}

// The sentences of a message 21 of an aid to navigation with its name at a position.
inline std::vector<std::string> AidSentences(uint32_t mmsi, const char* name, double latitude, double longitude)
{
    RawAtoN raw;
    raw.mmsi = mmsi;
    raw.name = name;
    raw.latitude = AisAngle(latitude);
    raw.longitude = AisAngle(longitude);
    return AisSentences(EncodeAtoN(raw));
}

// The RMC, GGA, VTG and ROT sentences of a GPS and a rate-of-turn indicator.
inline std::string Angle(double degrees, int degreeDigits)
{
    const double magnitude = std::fabs(degrees);
    const int whole = static_cast<int>(magnitude);
    char text[32];
    std::snprintf(text, sizeof(text), "%0*d%06.3f", degreeDigits, whole, (magnitude - whole) * 60.0);
    return text;
}

// The speed (knots) and course (degrees) fields as written, "" for an empty one.
inline std::string Rmc(double latitude, double longitude, char status = 'A', const std::string& speed = "010.0",
                       const std::string& course = "090.0")
{
    std::string body = "GPRMC,120000,";
    body += status;
    body += "," + Angle(latitude, 2) + (latitude < 0 ? ",S," : ",N,") + Angle(longitude, 3) +
            (longitude < 0 ? ",W" : ",E") + "," + speed + "," + course + ",010124,,";
    return NmeaSentence(body);
}

// The true course (degrees) and the speed (knots) as written, "" for an empty one, and the mode ('N': not valid).
inline std::string Vtg(const std::string& course, const std::string& speed, char mode = 'A')
{
    return NmeaSentence("GPVTG," + course + ",T,,M," + speed + ",N,,K," + std::string(1, mode));
}

inline std::string Gga(double latitude, double longitude, int satellites)
{
    char tail[64];
    std::snprintf(tail, sizeof(tail), ",1,%02d,0.9,545.4,M,46.9,M,,", satellites);
    return NmeaSentence("GNGGA,120000," + Angle(latitude, 2) + ",N," + Angle(longitude, 3) + ",E" + tail);
}

inline std::string Rot(const char* rate, char status)
{
    std::string body = "TIROT,";
    body += rate;
    body += ",";
    body += status;
    return NmeaSentence(body);
}

}  // namespace Velkor::TestSupport
