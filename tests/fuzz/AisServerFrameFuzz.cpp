// Feeds arbitrary bytes to the AIS server client as if they came from the server, in pieces: frame headers, light
// positions with their varints, LZ4 target batches, details and query results. Nothing may be read past a payload
// or a batch, no allocation may follow an unchecked size, and whatever the input stored must leave the table in a
// state the next connection can build on: a well-formed frame on a new stream is taken, the stored texts stay
// terminated, and an area request can be built from the cell map the input filled.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Clock.h"
#include "net/AISClient.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// A light-position frame with one entry for id 1 at 1e-6 degree from the origin.
std::vector<uint8_t> ProbeFrame()
{
    return {0x14, 0x00, 0x00, 0x00, 0x02, 0x00,              // 20 bytes, light positions
            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // version 1
            0x01, 0x00, 0x00, 0x00,                          // one entry
            0x01, 0x00, 0x00, 0x00, 0x00, 0x00,              // id 1, age 0
            0x01, 0x01};                                     // +1, +1
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    if (size < 2 || size > (size_t{1} << 20)) {
        return 0;
    }
    FakeClock clock;
    ScopedClock installed(clock);
    TargetTable& table = TargetTable::Instance();
    table.Clear();
    table.NameIndex().Clear();
    // The first byte chooses the piece size, the second whether a batch record may carry the own MMSI.
    const size_t piece = 1 + data[0] % 64;
    OwnMmsi().store((data[1] & 1) != 0 ? 1u : kNoMmsi);

    static NetManager manager;
    AISClient client(manager);
    for (size_t offset = 2; offset < size; offset += piece) {
        const size_t count = std::min(piece, size - offset);
        client.OnData(data + offset, static_cast<int32_t>(count));
    }

    // A new connection's client after the input.
    AISClient fresh(manager);
    const std::vector<uint8_t> probe = ProbeFrame();
    fresh.OnData(probe.data(), static_cast<int32_t>(probe.size()));
    {
        std::lock_guard lock(table.Mutex());
        const LightRecord* light = table.FindLight(1);
        Check(light != nullptr && light->latitude == 1 && light->longitude == 1);
        for (const auto& target : table.Targets()) {
            Check(target->name[sizeof(target->name) - 1] == '\0');
            Check(target->callSign[sizeof(target->callSign) - 1] == '\0');
        }
    }
    std::vector<uint8_t> frame;
    AISClient::BuildAreaRequest(frame, {-1e6, -1e6, 1e6, 1e6}, table.fullCells, AisFrameType::FullArea,
                                DefaultProjection());
    Check(frame.size() >= 15);
    table.Clear();
    OwnMmsi().store(kNoMmsi);
    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard lock(own.Mutex());
        own.Reset();
    }
    return 0;
}
