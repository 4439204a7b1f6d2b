// The AIS messages the program uses, decoded into the units of ShipUnits.h, and one decoder per message type.
//
// Each decoder takes the payload bits of one whole message (one fragment, or two joined), checks the message type
// and the bit count it accepts, and fills its record; it returns false, leaving the record as it was, for any other
// type or length. The sentence decoder (AisDecoder.h) decides which decoder a sentence goes to.
//
// The vdm flag of the ship messages records which sentence carried them: 1 for "VDM" (another vessel), 0 for "VDO"
// (the vessel's own transponder). The decoders leave it alone; the sentence decoder sets it.
#pragma once

#include <cstdint>

#include "traffic/AisBits.h"

namespace Velkor {

// Messages 1, 2 and 3: position report of a class A transponder.
struct AisPositionReport {
    uint8_t vdm = 0;
    uint32_t mmsi = 0;
    uint8_t navigationStatus = 0;
    int16_t rot = 0;
    uint16_t sog = 0;
    uint8_t accuracy = 0;
    int32_t longitude = 0;
    int32_t latitude = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    uint8_t second = 0;
};

// Message 5: static and voyage related data.
struct AisStaticVoyage {
    uint8_t vdm = 0;
    uint32_t mmsi = 0;
    int32_t imo = 0;
    char callSign[8] = {};
    char name[21] = {};
    uint8_t shipType = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    uint8_t epfd = 0;
    uint8_t eta[4] = {};  // month, day, hour, minute as sent
    uint16_t draught = 0;
    char destination[21] = {};
    uint8_t dte = 0;
};

// Message 18: standard class B position report.
struct AisClassBPosition {
    uint8_t vdm = 0;
    uint32_t mmsi = 0;
    uint16_t sog = 0;
    uint8_t accuracy = 0;
    int32_t longitude = 0;
    int32_t latitude = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    uint8_t second = 0;
};

// Message 19: extended class B position report, the position part followed by static data.
struct AisClassBExtended : AisClassBPosition {
    char name[21] = {};
    uint8_t shipType = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    uint8_t epfd = 0;
    uint8_t dte = 0;
};

// Message 24 part A: the name.
struct AisStaticPartA {
    uint8_t vdm = 0;
    uint32_t mmsi = 0;
    char name[21] = {};
};

// Message 24 part B: ship type, call sign and dimensions.
struct AisStaticPartB {
    uint8_t vdm = 0;
    uint32_t mmsi = 0;
    uint8_t shipType = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    char callSign[8] = {};
};

// Message 21: aid-to-navigation report.
struct AisAtoNReport {
    uint32_t mmsi = 0;
    uint8_t aidType = 0;
    char name[21] = {};
    uint8_t accuracy = 0;
    int32_t longitude = 0;
    int32_t latitude = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    uint8_t epfd = 0;
    uint8_t second = 0;
    uint8_t offPosition = 0;
    uint8_t virtualAid = 0;
    uint8_t assignedMode = 0;
    char nameExtension[15] = {};
    // The 20 characters of the name and the extension joined as sent, then cleaned once: the aid's whole name. (The
    // name's padding may run into the extension, and a name ended by '@' ends the whole.)
    char fullName[35] = {};
};

// Messages 1, 2, 3 of exactly 168 bits.
bool DecodePositionReport(const AisBits& bits, AisPositionReport& out);

// Message 5. Complete: exactly 424 bits (two fragments joined). Otherwise the first fragment alone, of more than 301
// bits: every field up to and including the draught; the destination is emptied and DTE set to 1.
bool DecodeStaticVoyage(const AisBits& bits, bool complete, AisStaticVoyage& out);

// Message 18 of exactly 168 bits.
bool DecodeClassBPosition(const AisBits& bits, AisClassBPosition& out);

// The position fields that messages 18 and 19 share, at the same offsets (no check of type or length).
void DecodeClassBPositionFields(const AisBits& bits, AisClassBPosition& out);

// Message 19 of exactly 312 bits, from one fragment or two joined.
bool DecodeClassBExtended(const AisBits& bits, AisClassBExtended& out);

// Message 24 part A (part number 0) of 160 to 168 bits: many transponders send the 8 spare bits, some do not.
bool DecodeStaticPartA(const AisBits& bits, AisStaticPartA& out);

// Message 24 part B (part number 1) of exactly 168 bits.
bool DecodeStaticPartB(const AisBits& bits, AisStaticPartB& out);

// Message 21. A whole message (one fragment or two joined) needs 259 bits, every field up to the UTC second; the
// off-position, virtual-aid and assigned-mode flags that a short message leaves off read as 0. The first of two
// fragments is decoded on its own only from 271 bits, when every flag is present. The name extension takes
// (bits - 272) / 6 characters, at most 14.
constexpr int kAtoNMinimumBits = 259;
constexpr int kAtoNFirstFragmentMinimumBits = 271;
bool DecodeAtoNReport(const AisBits& bits, int minimumBits, AisAtoNReport& out);

}  // namespace Velkor
