/*
 * Builds test records by appending to the caller's buffer, so several can follow one another; one
 * helper fixes the byte order of the wider fields whatever the host's.
 */
#include "tests/support/PackedAidWriter.h"

namespace Velkor::TestSupport {

namespace {

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        // Lowest byte first: 0x1234 in 2 bytes gives 0x34, then 0x12.
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

void AppendPackedAid(std::vector<uint8_t>& out, const PackedAid& aid)
{
    out.push_back(aid.kind);
    if (aid.kind == 0) {
        return;
    }
    PutLittleEndian(out, aid.age, 2);
    if (aid.kind != 1) {
        return;
    }
    out.push_back(aid.aidType);
    out.push_back(aid.accuracy);
    // The cast keeps the bit pattern of a negative position: -2 goes out as FE FF FF FF.
    PutLittleEndian(out, static_cast<uint32_t>(aid.latitude), 4);
    PutLittleEndian(out, static_cast<uint32_t>(aid.longitude), 4);
    PutLittleEndian(out, aid.length, 2);
    PutLittleEndian(out, aid.beam, 2);
    PutLittleEndian(out, aid.portOffset, 2);
    PutLittleEndian(out, aid.sternOffset, 2);
    out.push_back(aid.epfd);
    out.push_back(aid.offPosition);
    out.push_back(aid.virtualAid);
    out.push_back(aid.assignedMode);
    // The length has one byte, so a 300-byte name is cut to 255.
    size_t length = aid.name.size() > 255 ? 255 : aid.name.size();
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), aid.name.begin(), aid.name.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace Velkor::TestSupport
