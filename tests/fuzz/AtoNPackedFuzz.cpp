// Reads arbitrary bytes as the packed aid records of a server batch, one after another as the batch reader does,
// until one is truncated. Nothing may be read past the end; each read either moves on or reports the truncation
// without moving; a skipped record changes nothing.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "traffic/AtoNRecord.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    if (size == 0 || size > (size_t{1} << 16)) {
        return 0;
    }
    // The first byte sets the record's state before the batch: how old its last fill is and where it came from.
    FakeClock clock;
    ScopedClock installed(clock);
    AtoNRecord record(1);
    record.source = static_cast<AtoNSource>(data[0] % 3);
    record.updated = clock.CalendarSeconds() - (data[0] >> 2);
    std::span<const uint8_t> buffer(data + 1, size - 1);

    size_t position = 0;
    while (position < buffer.size()) {
        size_t before = position;
        AtoNRecord previous = record;
        PackedAidStatus status = PackedAidStatus::Applied;
        bool applied = record.ReadPacked(buffer, position, DefaultProjection(), &status);
        Check(applied == (status == PackedAidStatus::Applied));
        if (status == PackedAidStatus::Truncated) {
            Check(position == before);
            Check(record.name == previous.name && record.latitude == previous.latitude);
            break;
        }
        Check(position > before && position <= buffer.size());
        Check(record.name.size() <= 255);
        if (status == PackedAidStatus::KeptFresher) {
            Check(record.name == previous.name && record.updated == previous.updated);
        } else {
            Check(record.source == AtoNSource::Server);
        }
    }
    return 0;
}
