/*
 * Fills an aid record from two sources and decides which of them wins. FromAisReport stores a
 * report with a valid position at once, while ReadPacked first parses a whole server record into
 * locals, then moves the caller's position past it and only then decides whether to store it. The
 * decision rests on source and updated, which both methods maintain: a recent sentence fill keeps
 * server data out. Both refresh x and y through Project whenever they store a position.
 */
#include "traffic/AtoNRecord.h"

#include <cstring>

#include "base/ByteCursor.h"
#include "base/Clock.h"

namespace Velkor {

namespace {

constexpr int64_t kSentenceKeepSeconds = 30;  // a sentence fill younger than this wins over the server
constexpr size_t kFullNameChars = 34;         // 20 of the name and 14 of its extension

// The fields of a full packed record, read before any of them is stored.
struct PackedFields {
    uint8_t aidType = 0;
    uint8_t accuracy = 0;
    int32_t latitude = 0;
    int32_t longitude = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    uint8_t epfdType = 0;
    uint8_t offPosition = 0;
    uint8_t virtualAid = 0;
    uint8_t assignedMode = 0;
    std::string name;
};

bool ReadFull(ByteCursor& cursor, PackedFields& out)
{
    uint8_t nameLength = 0;
    const uint8_t* nameBytes = nullptr;
    // The chain stops at the first failed read and may leave out partly filled, so the caller must
    // drop it on false. The length byte has to be read before the name bytes it counts.
    if (!cursor.ReadU8(out.aidType) || !cursor.ReadU8(out.accuracy) || !cursor.ReadI32(out.latitude) ||
        !cursor.ReadI32(out.longitude) || !cursor.ReadU16(out.length) || !cursor.ReadU16(out.beam) ||
        !cursor.ReadU16(out.portOffset) || !cursor.ReadU16(out.sternOffset) || !cursor.ReadU8(out.epfdType) ||
        !cursor.ReadU8(out.offPosition) || !cursor.ReadU8(out.virtualAid) || !cursor.ReadU8(out.assignedMode) ||
        !cursor.ReadU8(nameLength) || !cursor.ReadBytes(nameLength, nameBytes)) {
        return false;
    }
    // The name is a zero-terminated text: it ends at the first zero byte.
    const char* text = reinterpret_cast<const char*>(nameBytes);
    // The length bound covers a name without a zero byte, which is taken whole; five bytes "AB",
    // zero, "CD" give "AB".
    out.name.assign(text, strnlen(text, nameLength));
    return true;
}

// Positions are in millionths of a degree, so 121500000 becomes 121.5. Forward takes the longitude
// first.
void Project(const MercatorProjection& projection, int32_t latitude, int32_t longitude, double& x, double& y)
{
    if (IsValidPosition(latitude, longitude)) {
        projection.Forward(longitude / 1e6, latitude / 1e6, x, y);
    } else {
        x = kNotProjected;
        y = kNotProjected;
    }
}

}  // namespace

void AtoNRecord::FromAisReport(const AisAtoNReport& report, bool withName, const MercatorProjection& projection)
{
    // Leaving before updated and source are set means that a report without a position cannot hold
    // off server data.
    if (!IsValidPosition(report.latitude, report.longitude)) {
        return;
    }
    updated = CurrentClock().CalendarSeconds();
    aidType = report.aidType;
    accuracy = report.accuracy;
    latitude = report.latitude;
    longitude = report.longitude;
    Project(projection, latitude, longitude, x, y);
    length = report.length;
    beam = report.beam;
    portOffset = report.portOffset;
    sternOffset = report.sternOffset;
    epfdType = report.epfd;
    offPosition = report.offPosition;
    virtualAid = report.virtualAid;
    assignedMode = report.assignedMode;
    if (withName) {
        name.assign(report.fullName, strnlen(report.fullName, kFullNameChars));
    }
    source = AtoNSource::Sentence;
}

bool AtoNRecord::ReadPacked(std::span<const uint8_t> buffer, size_t& position, const MercatorProjection& projection,
                            PackedAidStatus* status)
{
    // Derives the return value from the status, so the two cannot disagree, and lets callers pass
    // no status.
    auto finish = [status](PackedAidStatus result) {
        if (status != nullptr) {
            *status = result;
        }
        return result == PackedAidStatus::Applied;
    };
    // A position equal to the size passes here and is left to the read of the kind below.
    if (position > buffer.size()) {
        return finish(PackedAidStatus::Truncated);
    }
    ByteCursor cursor(buffer.data(), buffer.size(), position);
    uint8_t kind = 0;
    uint16_t age = 0;
    PackedFields fields;
    // The && guards fit the reads to the kind: kind 0 takes 1 byte, kind 1 takes 26 plus the name,
    // other kinds take 3.
    if (!cursor.ReadU8(kind) || (kind != 0 && !cursor.ReadU16(age)) || (kind == 1 && !ReadFull(cursor, fields))) {
        return finish(PackedAidStatus::Truncated);
    }
    // Moved before the freshness check, so that a skipped record is still stepped over and the
    // batch can go on.
    position = cursor.Offset();

    int64_t now = CurrentClock().CalendarSeconds();
    // With a sentence fill at 1000, a record read at 1029 is skipped and one read at 1030 is
    // applied.
    if (source != AtoNSource::Server && updated > 0 && now - updated < kSentenceKeepSeconds) {
        return finish(PackedAidStatus::KeptFresher);
    }
    source = AtoNSource::Server;
    // Kind 0 carries no age, so the old time stays although the source changes.
    if (kind != 0) {
        updated = now - age;
    }
    if (kind == 1) {
        aidType = fields.aidType;
        accuracy = fields.accuracy;
        latitude = fields.latitude;
        longitude = fields.longitude;
        Project(projection, latitude, longitude, x, y);
        length = fields.length;
        beam = fields.beam;
        portOffset = fields.portOffset;
        sternOffset = fields.sternOffset;
        epfdType = fields.epfdType;
        offPosition = fields.offPosition;
        virtualAid = fields.virtualAid;
        assignedMode = fields.assignedMode;
        name = std::move(fields.name);
    }
    return finish(PackedAidStatus::Applied);
}

}  // namespace Velkor
