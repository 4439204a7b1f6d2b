// The ship record's operations that take a decoded message or fix.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/Clock.h"
#include "base/Text.h"
#include "traffic/HistoryNotifications.h"
#include "traffic/ShipRecord.h"
#include "traffic/TargetTableLink.h"

namespace Velkor {

namespace {

constexpr uint16_t kAccurateHdop = 100;  // tenths: HDOP up to 10.0 counts as an accurate fix

// The result says whether the stored value changed, which lets callers notify the recorder once,
// after all fields are in, and not for a repeated message.
template <typename T>
bool Take(T& field, T value)
{
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

// Copies count characters, upper-cased; true when any differed.
bool TakeUpper(char* field, const char* value, size_t count)
{
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        auto upper = static_cast<char>(AsciiToUpper(static_cast<unsigned char>(value[i])));
        // The call stands left of the || on purpose: with the flag first, short-circuiting would
        // stop storing characters after the first difference. The static messages below chain
        // their fields in the same order for the same reason.
        changed = Take(field[i], upper) || changed;
    }
    return changed;
}

int64_t Now()
{
    return CurrentClock().CalendarSeconds();
}

// A fix the receiver marks valid, with a valid position.
bool IsValidGpsFix(const GpsFix& fix)
{
    return fix.status == 'A' && IsValidPosition(fix.latitude, fix.longitude);
}

}  // namespace

bool ShipRecord::TakeName(const char* newName)
{
    // Starts zeroed and receives at most 20 characters, so the last byte remains the terminator.
    char upper[sizeof(name)] = {};
    TakeUpper(upper, newName, sizeof(name) - 1);
    // The comparison uses the upper-cased form: "Aurora" arriving over a stored "AURORA" is no
    // change and leaves the index untouched.
    if (std::memcmp(upper, name, sizeof(name) - 1) == 0) {
        return false;
    }
    TargetTableLink& link = CurrentTargetTableLink();
    // The old entry must go before the name is overwritten, since it is removed by the old name
    // together with the MMSI. Empty names are neither added nor removed.
    if (name[0] != '\0') {
        link.RemoveName(std::string_view(name), mmsi);
    }
    std::memcpy(name, upper, sizeof(name));
    if (name[0] != '\0') {
        link.AddName(std::string_view(name), mmsi);
    }
    return true;
}

bool ShipRecord::TakeCallSign(const char* newCallSign)
{
    // Writes the first 7 characters; the eighth byte is not touched and keeps its terminating
    // zero.
    return TakeUpper(callSign, newCallSign, sizeof(callSign) - 1);
}

void ShipRecord::NotifyStatic(bool isOwn) const
{
    if (isOwn) {
        RecordOwnStaticChange();
    } else {
        RecordTargetStatic(mmsi);
    }
}

void ShipRecord::ApplyPositionReport(bool isOwn, const AisPositionReport& message, const MercatorProjection& projection)
{
    // Tested before any field is stored, so a report without a usable position cannot leave new
    // speed or course beside an old position.
    if (!IsValidPosition(message.latitude, message.longitude)) {
        return;
    }
    navigationStatus = message.navigationStatus;
    rot = message.rot;
    sog = message.sog;
    accuracy = message.accuracy;
    cog = message.cog;
    heading = message.heading;
    source = kSourceAisSentence;
    // Comes last because the move hands the whole record to the recorder and reads the speed to
    // decide whether a target is due; fields set afterwards would miss that recording.
    MoveTo(isOwn, Now(), message.longitude, message.latitude, projection);
}

void ShipRecord::ApplyShortPosition(bool isOwn, const AisClassBPosition& message, const MercatorProjection& projection)
{
    if (!IsValidPosition(message.latitude, message.longitude)) {
        return;
    }
    // Rate of turn and navigation status are not set here and keep whatever an earlier message
    // gave them.
    sog = message.sog;
    accuracy = message.accuracy;
    cog = message.cog;
    heading = message.heading;
    source = kSourceAisSentence;
    MoveTo(isOwn, Now(), message.longitude, message.latitude, projection);
}

void ShipRecord::ApplyGpsFix(const GpsFix& fix, const MercatorProjection& projection)
{
    if (!IsValidGpsFix(fix)) {
        return;
    }
    ApplyGpsMotion(fix);
    // With HDOP in tenths, 100 still gives accuracy 1 and 101 gives 0.
    accuracy = fix.hdop <= kAccurateHdop ? 1 : 0;
    epfd = 1;
    source = kSourceGpsSentence;
    // Passes true for the own ship, so this must be called on the own-ship record: it reports to
    // the own-ship side of the recorder and skips the target mirror.
    MoveTo(true, Now(), fix.longitude, fix.latitude, projection);
}

void ShipRecord::ApplyGpsMotion(const GpsFix& fix)
{
    if (!IsValidGpsFix(fix)) {
        return;
    }
    sog = fix.sog;
    cog = fix.cog;
}

void ShipRecord::ApplyStaticVoyage(bool isOwn, const AisStaticVoyage& message, bool withDestination)
{
    bool changed = false;
    // A message without an IMO number does not erase one already known.
    if (message.imo != 0 && message.imo != kNoImo) {
        changed = Take(imo, message.imo) || changed;
    }
    changed = TakeCallSign(message.callSign) || changed;
    changed = TakeName(message.name) || changed;
    changed = Take(shipType, message.shipType) || changed;
    changed = Take(length, message.length) || changed;
    changed = Take(beam, message.beam) || changed;
    changed = Take(portOffset, message.portOffset) || changed;
    changed = Take(sternOffset, message.sternOffset) || changed;
    changed = Take(epfd, message.epfd) || changed;
    // An array cannot go through Take, so the four bytes are compared and copied as a block; the
    // destination below is handled the same way.
    if (std::memcmp(eta, message.eta, sizeof(eta)) != 0) {
        std::memcpy(eta, message.eta, sizeof(eta));
        changed = true;
    }
    changed = Take(draught, message.draught) || changed;
    // When the caller declines the destination, the stored one stays and a difference in it does
    // not count as a change.
    if (withDestination && std::memcmp(destination, message.destination, sizeof(destination)) != 0) {
        std::memcpy(destination, message.destination, sizeof(destination));
        changed = true;
    }
    if (changed) {
        NotifyStatic(isOwn);
    }
}

void ShipRecord::ApplyExtendedStatic(bool isOwn, const AisClassBExtended& message)
{
    // Call sign, IMO number, ETA, draught and destination are left as they are. The position in
    // the same message is applied separately, through ApplyShortPosition.
    bool changed = TakeName(message.name);
    changed = Take(shipType, message.shipType) || changed;
    changed = Take(length, message.length) || changed;
    changed = Take(beam, message.beam) || changed;
    changed = Take(portOffset, message.portOffset) || changed;
    changed = Take(sternOffset, message.sternOffset) || changed;
    changed = Take(epfd, message.epfd) || changed;
    if (changed) {
        NotifyStatic(isOwn);
    }
}

void ShipRecord::ApplyStaticName(bool isOwn, const AisStaticPartA& message)
{
    if (TakeName(message.name)) {
        NotifyStatic(isOwn);
    }
}

void ShipRecord::ApplyStaticPartB(bool isOwn, const AisStaticPartB& message)
{
    // The name and the position-fixing type are not touched, so what other static messages
    // supplied for them survives.
    bool changed = Take(shipType, message.shipType);
    changed = Take(length, message.length) || changed;
    changed = Take(beam, message.beam) || changed;
    changed = Take(portOffset, message.portOffset) || changed;
    changed = Take(sternOffset, message.sternOffset) || changed;
    changed = TakeCallSign(message.callSign) || changed;
    if (changed) {
        NotifyStatic(isOwn);
    }
}

}  // namespace Velkor
