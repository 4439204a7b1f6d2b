// The RESP reply parser on a plan document reply (one large bulk string) and on a stream of channel messages.
#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/RedisValue.h"

namespace {

std::vector<uint8_t> Bytes(const Velkor::RedisValue& value, int copies)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < copies; ++i) {
        value.Serialize(bytes);
    }
    return bytes;
}

void ParseAll(benchmark::State& state, const std::vector<uint8_t>& bytes, size_t piece)
{
    Velkor::RedisReplyParser parser;
    for (auto _ : state) {
        size_t replies = 0;
        for (size_t at = 0; at < bytes.size();) {
            const size_t length = std::min(piece, bytes.size() - at);
            const Velkor::RedisParseResult result = parser.Parse(bytes.data() + at, length);
            at += result.consumed;
            if (result.code == Velkor::RedisParseCode::Complete) {
                ++replies;
                parser.Reset();
            }
        }
        benchmark::DoNotOptimize(replies);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// A 1 MiB document arriving in reads of 8192 bytes, as the I/O thread hands them over.
void BM_RespBulkDocument(benchmark::State& state)
{
    const auto bytes = Bytes(Velkor::RedisValue(std::string(1 << 20, 'x'), Velkor::RedisKind::BulkString), 1);
    ParseAll(state, bytes, 8192);
}
BENCHMARK(BM_RespBulkDocument);

// 1000 channel messages in one buffer.
void BM_RespMessages(benchmark::State& state)
{
    const auto bytes = Bytes(Velkor::RedisValue::Command({"message", "Harbour", "AddOrUpdate"}), 1000);
    ParseAll(state, bytes, bytes.size());
}
BENCHMARK(BM_RespMessages);

}  // namespace
