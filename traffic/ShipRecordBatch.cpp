// The ship record's reader of the AIS server's target records.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/ByteCursor.h"
#include "base/Clock.h"
#include "traffic/AisText.h"
#include "traffic/HistoryNotifications.h"
#include "traffic/ShipRecord.h"

namespace Velkor {

namespace {

constexpr int64_t kSentenceKeepSeconds = 30;  // a sentence position younger than this wins over the server
// The longest age taken from a detail frame's 8-byte field (about 68 years); a negative age counts as 0. Keeps
// every later "now - time" in range.
constexpr int64_t kLongestAge = 0x7FFFFFFF;

// Every field of one record, read before any of them is stored.
struct BatchFields {
    uint8_t dynamicFlag = 0;
    int64_t age = 0;
    int32_t longitude = 0;
    int32_t latitude = 0;
    uint16_t sog = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    int16_t rot = 0;
    uint8_t accuracy = 0;
    uint8_t navigationStatus = 0;
    uint8_t staticFlag = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    // The text members are views that own no characters: the record must copy them while the
    // caller's bytes are still alive.
    std::string_view callSign;
    std::string_view name;
    uint8_t shipType = 0;
    uint8_t epfd = 0;
    uint8_t voyageFlag = 0;
    int32_t imo = 0;
    uint8_t eta[4] = {};
    uint16_t draught = 0;
    std::string_view destination;
};

bool ReadShortText(ByteCursor& cursor, std::string_view& text)
{
    uint8_t length = 0;
    const uint8_t* bytes = nullptr;
    // The order matters: the length byte has to be read before it can serve as the count of the
    // bytes that follow.
    if (!cursor.ReadU8(length) || !cursor.ReadBytes(length, bytes)) {
        return false;
    }
    text = std::string_view(reinterpret_cast<const char*>(bytes), length);
    return true;
}

// Shared by skipping and reading, so both agree on where a record ends. On false the fields may be
// partly filled and the callers discard them.
bool ReadFields(ByteCursor& cursor, bool shortAge, BatchFields& out)
{
    if (!cursor.ReadU8(out.dynamicFlag)) {
        return false;
    }
    if (out.dynamicFlag != 0) {
        if (shortAge) {
            uint16_t age = 0;
            if (!cursor.ReadU16(age)) {
                return false;
            }
            out.age = age;
        } else {
            uint64_t age = 0;
            if (!cursor.ReadU64(age)) {
                return false;
            }
            // The unsigned field is taken as signed before clamping: all bits set reads as -1 and
            // becomes 0, while 10000000000 becomes 2147483647.
            out.age = std::clamp(static_cast<int64_t>(age), int64_t{0}, kLongestAge);
        }
    }
    // For flag 2, say, the static flag follows the age directly. With flag 1, a short age and no
    // static part, the record takes 1 + 2 + 19 + 1 = 23 bytes.
    if (out.dynamicFlag == 1) {
        uint8_t reserved = 0;
        if (!cursor.ReadI32(out.longitude) || !cursor.ReadI32(out.latitude) || !cursor.ReadU8(reserved) ||
            !cursor.ReadU16(out.sog) || !cursor.ReadU16(out.cog) || !cursor.ReadU16(out.heading) ||
            !cursor.ReadI16(out.rot) || !cursor.ReadU8(out.accuracy) || !cursor.ReadU8(out.navigationStatus)) {
            return false;
        }
    }
    if (!cursor.ReadU8(out.staticFlag)) {
        return false;
    }
    if (out.staticFlag == 0) {
        return true;
    }
    if (!cursor.ReadU16(out.length) || !cursor.ReadU16(out.beam) || !cursor.ReadU16(out.portOffset) ||
        !cursor.ReadU16(out.sternOffset) || !ReadShortText(cursor, out.callSign) || !ReadShortText(cursor, out.name) ||
        !cursor.ReadU8(out.shipType) || !cursor.ReadU8(out.epfd) || !cursor.ReadU8(out.voyageFlag)) {
        return false;
    }
    // The voyage fields keep their zero defaults here, so a reader must look at the voyage flag
    // before using them.
    if (out.voyageFlag == 0) {
        return true;
    }
    return cursor.ReadI32(out.imo) && cursor.ReadU8(out.eta[0]) && cursor.ReadU8(out.eta[1]) &&
           cursor.ReadU8(out.eta[2]) && cursor.ReadU8(out.eta[3]) && cursor.ReadU16(out.draught) &&
           ReadShortText(cursor, out.destination);
}

// Zeroes the field and copies at most its capacity less one characters of the text.
template <size_t N>
void CopyText(char (&field)[N], std::string_view text)
{
    // Clearing the whole field removes the tail of a longer old text and guarantees a terminator:
    // of a 25-character name, 20 are kept and byte 21 stays zero.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

bool ShipRecord::SkipBatchRecord(std::span<const uint8_t> bytes, size_t& position, bool shortAge)
{
    if (position > bytes.size()) {
        return false;
    }
    ByteCursor cursor(bytes, position);
    BatchFields fields;
    if (!ReadFields(cursor, shortAge, fields)) {
        return false;
    }
    position = cursor.Offset();
    return true;
}

bool ShipRecord::ReadFromBatch(std::span<const uint8_t> bytes, size_t& position, const MercatorProjection& projection,
                               bool shortAge, BatchRecordStatus* status)
{
    // Derives the return value and the optional status from one result, so the two always agree.
    auto finish = [status](BatchRecordStatus result) {
        if (status != nullptr) {
            *status = result;
        }
        return result == BatchRecordStatus::Taken;
    };
    if (position > bytes.size()) {
        return finish(BatchRecordStatus::Truncated);
    }
    ByteCursor cursor(bytes, position);
    BatchFields fields;
    // Parsing is complete before the first store, which is why a truncated record leaves both the
    // ship and the position unchanged.
    if (!ReadFields(cursor, shortAge, fields)) {
        return finish(BatchRecordStatus::Truncated);
    }
    // Moves on even if the dynamic part is passed over below, so the caller stands at the next
    // record.
    position = cursor.Offset();

    const int64_t now = CurrentClock().CalendarSeconds();
    // A sentence position taken at 1000 holds until 1029; at 1030 the server's is accepted. A
    // stored time ahead of the clock gives a negative difference and also holds.
    const bool sentenceFresher = (source & kSourceChannelMask) != kSourceChannelServer && time > 0 &&
                                 now - time < kSentenceKeepSeconds;
    if (!sentenceFresher) {
        // With this tag the 30-second hold no longer applies to the next server record, until a
        // sentence sets its own tag again.
        source = kSourceAisServer;
        if (fields.dynamicFlag == 1) {
            sog = fields.sog;
            cog = fields.cog;
            heading = fields.heading;
            rot = fields.rot;
            accuracy = fields.accuracy;
            navigationStatus = fields.navigationStatus;
            // The record takes the time of the fix, not of its arrival: with now at 1000 and an
            // age of 90 it becomes 910, which may lie before the stored time.
            MoveTo(false, now - fields.age, fields.longitude, fields.latitude, projection);
        } else if (fields.dynamicFlag != 0) {
            time = now - fields.age;
        }
    }

    // Independent of the hold above, because a fresh sentence position says nothing about the
    // static data.
    if (fields.staticFlag != 0) {
        length = fields.length;
        beam = fields.beam;
        portOffset = fields.portOffset;
        sternOffset = fields.sternOffset;
        CopyText(callSign, fields.callSign);
        CleanAisText(callSign);
        CopyText(name, fields.name);
        CleanAisText(name);
        shipType = fields.shipType;
        epfd = fields.epfd;
        // Without a voyage part the known IMO number, ETA, draught and destination stay, instead
        // of being overwritten by the zero defaults.
        if (fields.voyageFlag != 0) {
            imo = fields.imo;
            std::memcpy(eta, fields.eta, sizeof(eta));
            draught = fields.draught;
            CopyText(destination, fields.destination);
        }
        // Sent for every static part, even an identical one, since nothing is compared here,
        // unlike in the methods that apply decoded messages.
        RecordTargetStatic(mmsi);
    }
    // False for a kept position does not mean an unchanged record: the static part may have been
    // stored, and the status tells this case from truncation.
    return finish(sentenceFresher ? BatchRecordStatus::KeptFresher : BatchRecordStatus::Taken);
}

}  // namespace Velkor
