// Feeds arbitrary bytes to the ship block reader (the msgpack value a "/getblock" answer inflates to). A read that
// fails leaves the batch empty and names a reason; a read that succeeds gives a batch that the test support's block
// writer packs into bytes the reader reads back as the same batch.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/ShipBlockReader.h"
#include "tests/support/net/ShipBlockWriter.h"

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
    Velkor::ShipBatch batch;
    Velkor::ShipBlockError error = Velkor::ShipBlockError::None;
    const bool read = Velkor::ReadShipBlock(data, size, batch, &error);
    Check(read == (error == Velkor::ShipBlockError::None));
    if (!read) {
        Check(batch == Velkor::ShipBatch{});
        return 0;
    }
    const std::vector<uint8_t> packed = Velkor::TestSupport::PackShipBlock(batch);
    Velkor::ShipBatch again;
    Check(Velkor::ReadShipBlock(packed.data(), packed.size(), again, &error));
    Check(again == batch);
    return 0;
}
