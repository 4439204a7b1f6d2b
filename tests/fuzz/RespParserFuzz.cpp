// Feeds arbitrary bytes to the RESP reply parser, once whole and once cut at pseudo-random points, and checks that
// both give the same replies and the same outcome, and that every reply read back from its own serialisation is
// itself. The parser's cap is kept small so that large announcements are reached.
//
// Input: one byte seeding the split points, then the bytes as a server would send them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/RedisValue.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

struct Outcome {
    std::vector<Velkor::RedisValue> replies;
    bool error = false;
};

Outcome Run(const uint8_t* data, size_t size, uint8_t seed)
{
    Velkor::RedisReplyParser parser(4096);
    Outcome outcome;
    size_t at = 0;
    uint32_t state = seed;
    while (at < size) {
        size_t piece = size - at;
        if (seed != 0) {
            state = state * 1103515245u + 12345u;
            piece = std::min<size_t>(piece, 1 + (state >> 16) % 7);
        }
        size_t used = 0;
        while (used < piece) {
            const Velkor::RedisParseResult result = parser.Parse(data + at + used, piece - used);
            Check(result.consumed <= piece - used);
            if (result.code == Velkor::RedisParseCode::ProtocolError) {
                Check(result.consumed >= 1);
                outcome.error = true;
                return outcome;
            }
            used += result.consumed;
            if (result.code == Velkor::RedisParseCode::Complete) {
                Check(result.consumed >= 1);
                outcome.replies.push_back(parser.Result());
                parser.Reset();
            } else {
                Check(used == piece);
            }
        }
        at += piece;
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t seed = data[0];
    const Outcome whole = Run(data + 1, size - 1, 0);
    const Outcome split = Run(data + 1, size - 1, static_cast<uint8_t>(seed | 1));
    Check(whole.error == split.error);
    Check(whole.replies == split.replies);
    for (const Velkor::RedisValue& reply : whole.replies) {
        std::vector<uint8_t> bytes;
        reply.Serialize(bytes);
        const Outcome again = Run(bytes.data(), bytes.size(), 0);
        Check(!again.error && again.replies.size() == 1 && again.replies[0] == reply);
    }
    return 0;
}
