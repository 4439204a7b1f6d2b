// Feeds arbitrary bytes as a "/storage/2" answer through the storage frame reader, split at pseudo-random points,
// and checks it against the same answer fed whole: the same header, the same frames and the same written bytes.
// The same bytes also go through the "/storage/1" answer decoder.
//
// Input: one byte seeding the split points, then the answer's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/StorageClient.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

struct Outcome {
    std::string header;
    bool hasHeader = false;
    bool failed = false;
    size_t frames = 0;
    std::string written;
};

Outcome Read(const uint8_t* data, size_t size, uint32_t seed)
{
    Outcome outcome;
    Velkor::StorageFrameReader reader([&](const uint8_t* bytes, size_t length) {
        outcome.written.append(reinterpret_cast<const char*>(bytes), length);
    });
    size_t offset = 0;
    while (offset < size) {
        size_t piece = size - offset;
        if (seed != 0) {
            seed = seed * 1103515245u + 12345u;
            piece = std::min<size_t>(piece, 1 + (seed >> 16) % 97);
        }
        if (!reader.Feed(data + offset, piece)) {
            break;
        }
        offset += piece;
    }
    outcome.header = reader.Header();
    outcome.hasHeader = reader.HasHeader();
    outcome.failed = reader.Failed();
    outcome.frames = reader.Frames();
    Check(outcome.failed || reader.Buffered() <= size);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint32_t seed = data[0] | 1u;
    const Outcome whole = Read(data + 1, size - 1, 0);
    const Outcome split = Read(data + 1, size - 1, seed);
    Check(whole.failed == split.failed);
    if (!whole.failed) {
        Check(whole.hasHeader == split.hasHeader && whole.header == split.header);
        Check(whole.frames == split.frames && whole.written == split.written);
    }

    std::vector<Velkor::SpaceFile> entries;
    const int32_t result = Velkor::DecodeStorageListAnswer(data + 1, size - 1, entries);
    // Every decoded entry took at least its 24 fixed bytes of the answer.
    Check(entries.size() * 24 <= size);
    (void)result;
    return 0;
}
