// The byte blocks in which the history files keep a ship record (little-endian, fields back to back).
#include <cstring>
#include <string_view>

#include "base/ByteCursor.h"
#include "traffic/ShipRecord.h"
#include "traffic/TargetTableLink.h"

namespace Velkor {

namespace {

// Copies exactly count bytes, whatever the text holds, and adds no terminator, so each text field
// keeps a fixed width and the fields behind it keep their offsets. The text array must have at
// least count characters.
void AppendChars(std::vector<uint8_t>& bytes, const char* text, size_t count)
{
    bytes.insert(bytes.end(), text, text + count);
}

// Counterpart of AppendChars. The text array must hold count + 1 characters, because the
// terminator goes behind the last one read. When too few bytes are left it returns false and
// leaves text untouched.
bool ReadChars(ByteCursor& cursor, char* text, size_t count)
{
    const uint8_t* bytes = nullptr;
    if (!cursor.ReadBytes(count, bytes)) {
        return false;
    }
    std::memcpy(text, bytes, count);
    text[count] = '\0';
    return true;
}

}  // namespace

// 0 length, 2 beam, 4 port offset, 6 stern offset, 8 draught, 10 IMO (4), 14 call sign (7), 21 name (20),
// 41 ship type, 42 EPFD, 43 destination (20), 63 ETA month, day, hour, minute.
void ShipRecord::WriteStaticBlock(std::vector<uint8_t>& bytes) const
{
    // The order must stay the same as in ReadStaticBlock, since the block carries no tags. The
    // widths add up to 5 * 2 + 4 + 7 + 20 + 1 + 1 + 20 + 4 = 67 bytes.
    AppendU16(bytes, length);
    AppendU16(bytes, beam);
    AppendU16(bytes, portOffset);
    AppendU16(bytes, sternOffset);
    AppendU16(bytes, draught);
    AppendI32(bytes, imo);
    AppendChars(bytes, callSign, 7);
    AppendChars(bytes, name, 20);
    AppendU8(bytes, shipType);
    AppendU8(bytes, epfd);
    AppendChars(bytes, destination, 20);
    bytes.insert(bytes.end(), std::begin(eta), std::end(eta));
}

// Modes 1 and 2: 0 mode, 1 latitude, 5 longitude, 9 SOG, 11 COG, 13 accuracy, 14 source tag.
// Mode 3: 0 mode, 1 MMSI, 5 latitude, 9 longitude, 13 SOG, 15 COG, 17 accuracy, 18 source tag, 19 heading,
// 21 ROT, 23 navigation status. Any other mode: the single byte 0.
void ShipRecord::WriteOwnBlock(SourceMode mode, std::vector<uint8_t>& bytes) const
{
    switch (mode) {
    case SourceMode::OwnGps:
    case SourceMode::Recorded:
        // The mode byte comes first because it decides the layout behind it: 15 bytes here, 24 for
        // OwnAis, 1 for the default case.
        AppendU8(bytes, static_cast<uint8_t>(mode));
        AppendI32(bytes, latitude);
        AppendI32(bytes, longitude);
        AppendU16(bytes, sog);
        AppendU16(bytes, cog);
        AppendU8(bytes, accuracy);
        AppendU8(bytes, source);
        return;
    case SourceMode::OwnAis:
        AppendU8(bytes, static_cast<uint8_t>(mode));
        // The cast changes the type but not the 32 bits, so an MMSI comes back whole when read as
        // unsigned.
        AppendI32(bytes, static_cast<int32_t>(mmsi));
        AppendI32(bytes, latitude);
        AppendI32(bytes, longitude);
        AppendU16(bytes, sog);
        AppendU16(bytes, cog);
        AppendU8(bytes, accuracy);
        AppendU8(bytes, source);
        AppendU16(bytes, heading);
        AppendI16(bytes, rot);
        AppendU8(bytes, navigationStatus);
        return;
    default: AppendU8(bytes, 0); return;
    }
}

// 0 latitude, 4 longitude, 8 SOG, 10 COG, 12 accuracy, 13 source tag, 14 heading, 16 ROT, 18 navigation status.
void ShipRecord::WriteTargetBlock(std::vector<uint8_t>& bytes) const
{
    // 19 bytes in the same order as the OwnAis block from its latitude on, but without mode and
    // MMSI, so whoever stores the block must keep the MMSI elsewhere.
    AppendI32(bytes, latitude);
    AppendI32(bytes, longitude);
    AppendU16(bytes, sog);
    AppendU16(bytes, cog);
    AppendU8(bytes, accuracy);
    AppendU8(bytes, source);
    AppendU16(bytes, heading);
    AppendI16(bytes, rot);
    AppendU8(bytes, navigationStatus);
}

// Reads the whole block into locals and assigns the members afterwards, so a block that is refused
// leaves the record and the name index as they were.
bool ShipRecord::ReadStaticBlock(const uint8_t* block, size_t size)
{
    if (block == nullptr || size != kStaticBlockSize) {
        return false;
    }
    ByteCursor cursor(block, size);
    uint16_t newLength = 0;
    uint16_t newBeam = 0;
    uint16_t newPort = 0;
    uint16_t newStern = 0;
    uint16_t newDraught = 0;
    int32_t newImo = 0;
    // Sized like the members, which leaves room for the terminator that ReadChars puts at index 7,
    // and at index 20 for name and destination.
    char newCallSign[sizeof(callSign)] = {};
    char newName[sizeof(name)] = {};
    uint8_t newShipType = 0;
    uint8_t newEpfd = 0;
    char newDestination[sizeof(destination)] = {};
    const uint8_t* newEta = nullptr;
    if (!cursor.ReadU16(newLength) || !cursor.ReadU16(newBeam) || !cursor.ReadU16(newPort) ||
        !cursor.ReadU16(newStern) || !cursor.ReadU16(newDraught) || !cursor.ReadI32(newImo) ||
        !ReadChars(cursor, newCallSign, 7) || !ReadChars(cursor, newName, 20) || !cursor.ReadU8(newShipType) ||
        !cursor.ReadU8(newEpfd) || !ReadChars(cursor, newDestination, 20) || !cursor.ReadBytes(4, newEta)) {
        return false;
    }
    length = newLength;
    beam = newBeam;
    portOffset = newPort;
    sternOffset = newStern;
    draught = newDraught;
    imo = newImo;
    std::memcpy(callSign, newCallSign, sizeof(callSign));
    // The views end at the first NUL, so a difference in the bytes behind it does not count as a
    // new name. This has to be worked out before name is overwritten.
    bool renamed = std::string_view(name) != std::string_view(newName);
    if (renamed && name[0] != '\0') {
        // The old name must leave the index while the member still holds it. From "ALFA" to
        // "BRAVO" this removes ALFA, the copy follows, and then BRAVO is added under the same
        // MMSI. An empty name is not indexed on either side.
        CurrentTargetTableLink().RemoveName(std::string_view(name), mmsi);
    }
    std::memcpy(name, newName, sizeof(name));
    if (renamed && name[0] != '\0') {
        CurrentTargetTableLink().AddName(std::string_view(name), mmsi);
    }
    shipType = newShipType;
    epfd = newEpfd;
    std::memcpy(destination, newDestination, sizeof(destination));
    std::memcpy(eta, newEta, sizeof(eta));
    return true;
}

}  // namespace Velkor
