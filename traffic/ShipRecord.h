// The one record that describes a vessel everywhere in the traffic code: every target of the target table, the own
// ship, the snapshots of the history recorder and player, and the copies that panels and layers take.
//
// Units and validity limits are those of ShipUnits.h. The record has no lock: its operations run under the mutex
// of the store that owns it (the target table's or the own ship's).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/MercatorProjection.h"
#include "traffic/AisMessages.h"
#include "traffic/NmeaParser.h"
#include "traffic/ShipUnits.h"
#include "traffic/SourceMode.h"
#include "traffic/TrackPoints.h"

namespace Velkor {

// Sizes of the byte blocks in which the history files keep a record.
constexpr size_t kStaticBlockSize = 67;
constexpr size_t kTargetBlockSize = 19;
constexpr size_t kOwnGpsBlockSize = 15;
constexpr size_t kOwnAisBlockSize = 24;

// How a target record of an AIS server batch or detail frame was taken.
enum class BatchRecordStatus : uint8_t {
    Taken = 0,        // read and applied (ReadFromBatch gives true)
    KeptFresher = 1,  // the dynamic part was stepped over: the record holds a sentence position less than 30 s old
    Truncated = 2,    // the record runs past the end of the bytes: nothing read, nothing changed
};

class ShipRecord {
public:
    // A record in the reset state with this MMSI.
    explicit ShipRecord(uint32_t mmsi = 0);
    // Copies duplicate the track.
    ShipRecord(const ShipRecord& other);
    ShipRecord& operator=(const ShipRecord& other);
    ShipRecord(ShipRecord&&) noexcept = default;
    ShipRecord& operator=(ShipRecord&&) noexcept = default;
    ~ShipRecord() = default;

    uint32_t mmsi = 0;  // kNoMmsi or 0 = none
    int64_t time = 0;   // time of the last position update
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    uint16_t sog = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    int16_t rot = 0;
    uint8_t accuracy = 0;
    uint8_t navigationStatus = 15;  // 15 = not defined
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;   // antenna distance from the port side
    uint16_t sternOffset = 0;  // antenna distance from the stern
    uint16_t draught = 0;
    int32_t imo = kNoImo;
    char callSign[8] = {};
    char name[21] = {};
    char destination[21] = {};
    uint8_t shipType = 0;
    uint8_t epfd = 0;
    uint8_t eta[4] = {};  // month, day, hour, minute as AIS sends them
    double x = kNotProjected;
    double y = kNotProjected;
    std::unique_ptr<TrackPoints> track;  // null = no track
    uint8_t alarm = 0;                   // 1 while the traffic monitor rates the target dangerous
    uint8_t source = 0;                  // source tag (ShipUnits.h)
    int64_t dayStart = -1;               // local midnight of the day the last recording belonged to; -1 = none
    int64_t lastRecordedTime = 0;
    double lastRecordedX = 0.0;
    double lastRecordedY = 0.0;

    bool HasValidPosition() const { return IsValidPosition(latitude, longitude); }

    // Frees the track and zeroes every field, then sets latitude, longitude and IMO to "none", x and y to
    // kNotProjected, the navigation status to 15 and the day start to -1.
    void Reset();
    // Copies every field; the track becomes a copy of the other's (none when it has none). Self-copy does nothing.
    void CopyFrom(const ShipRecord& other);
    void FreeTrack();

    // Moves the record to a new fix: projects it, extends or drops the track, mirrors a target's position into
    // its light record, keeps the day bookkeeping and tells the history recorder what changed.
    void MoveTo(bool isOwn, int64_t newTime, int32_t newLongitude, int32_t newLatitude,
                const MercatorProjection& projection);
    // The position and track part of MoveTo (with the light mirror of a target), without the day bookkeeping and
    // the notifications: history playback moves records this way.
    void MoveToQuiet(bool isOwn, int64_t newTime, int32_t newLongitude, int32_t newLatitude,
                     const MercatorProjection& projection);

    // Decoded messages. A message with an invalid position changes nothing; the others take the current time.
    void ApplyPositionReport(bool isOwn, const AisPositionReport& message, const MercatorProjection& projection);
    // Message 18, and the position part of message 19.
    void ApplyShortPosition(bool isOwn, const AisClassBPosition& message, const MercatorProjection& projection);
    // The own GPS's position sentence (RMC, GGA): nothing unless the fix is valid ('A') with a valid position.
    void ApplyGpsFix(const GpsFix& fix, const MercatorProjection& projection);
    // The own GPS's course and speed alone (a VTG, which carries no position), under the same condition: the
    // position, its time, the track and the recorder are left alone.
    void ApplyGpsMotion(const GpsFix& fix);
    void ApplyStaticVoyage(bool isOwn, const AisStaticVoyage& message, bool withDestination);
    void ApplyExtendedStatic(bool isOwn, const AisClassBExtended& message);
    void ApplyStaticName(bool isOwn, const AisStaticPartA& message);
    void ApplyStaticPartB(bool isOwn, const AisStaticPartB& message);

    // One target record of an AIS server batch (2-byte age) or detail frame (8-byte age when shortAge is false),
    // read from position (the caller has read the MMSI); position moves past the record. Layout, little-endian:
    //   dynamic flag D (0 nothing, 1 age and position, other values the age only); age (u16, or s64 for a detail
    //   frame) when D is not 0; when D is 1: longitude, latitude (i32), a reserved byte, SOG, COG, heading (u16),
    //   ROT (i16), accuracy, navigation status;
    //   static flag S; when S is not 0: length, beam, port and stern distances (u16), call sign and name (a length
    //   byte n and n bytes each), ship type, EPFD, voyage flag V; when V is not 0: IMO (i32), ETA month, day, hour,
    //   minute, draught (u16, mm), destination (n and n bytes).
    // The time is the calendar clock's now minus the age. The dynamic part is stepped over (false, KeptFresher)
    // while the record holds a position from a sentence less than 30 s old; otherwise it is taken and the source
    // tag becomes "AIS server" (true). A static part is taken either way (the first 7 characters of the call sign
    // and 20 of the name, cleaned; 20 of the destination as sent) and the history recorder is told; the name index
    // is not changed. A record that runs past the end gives false with status Truncated and changes nothing.
    // Caller holds the table mutex.
    bool ReadFromBatch(std::span<const uint8_t> bytes, size_t& position, const MercatorProjection& projection,
                       bool shortAge, BatchRecordStatus* status = nullptr);
    // Steps over one such record; false, with position unchanged, when it runs past the end.
    static bool SkipBatchRecord(std::span<const uint8_t> bytes, size_t& position, bool shortAge);

    // History blocks, little-endian, appended to bytes.
    void WriteStaticBlock(std::vector<uint8_t>& bytes) const;
    // 15 bytes for modes 1 and 2, 24 for mode 3, the single byte 0 for any other mode.
    void WriteOwnBlock(SourceMode mode, std::vector<uint8_t>& bytes) const;
    void WriteTargetBlock(std::vector<uint8_t>& bytes) const;
    // Takes a static block back; false, changing nothing, unless it holds exactly 67 bytes. A changed name is
    // moved in the name index; the recorder is not told.
    bool ReadStaticBlock(const uint8_t* block, size_t size);

private:
    // The position, track and light-mirror steps of MoveTo.
    void MovePosition(bool isOwn, int64_t newTime, int32_t newLongitude, int32_t newLatitude,
                      const MercatorProjection& projection);
    void KeepDayAndNotify(bool isOwn, const MercatorProjection& projection);
    // Replaces the name by an upper-cased one and moves it in the name index; true when it changed.
    bool TakeName(const char* newName);
    // Replaces the call sign by an upper-cased one; true when it changed.
    bool TakeCallSign(const char* newCallSign);
    void NotifyStatic(bool isOwn) const;
};

// Local midnight (seconds) of the calendar day of a time, with daylight saving as the system decides; -1 when the
// time is not positive or cannot be converted.
int64_t LocalMidnight(int64_t time);

}  // namespace Velkor
