// Throughput of the position input: a large mixed stream of AIS position and static reports and GPS sentences is
// cut into frames and decoded, and in the second benchmark also applied to ship records as the dispatch does.
// items_per_second is sentences per second.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "base/MercatorProjection.h"
#include "tests/support/AisWriter.h"
#include "traffic/AisDecoder.h"
#include "traffic/AtoNRecord.h"
#include "traffic/NmeaParser.h"
#include "traffic/SentenceCutter.h"
#include "traffic/ShipRecord.h"

namespace {

using namespace Velkor;

constexpr size_t kSentences = 200000;

const std::string& Stream()
{
    static const std::string stream = TestSupport::BuildTrafficStream(kSentences, 20240611);
    return stream;
}

// Cuts every frame out of the stream and hands it to the handler; returns the number of frames.
template <typename Handler>
size_t CutFrames(const std::string& stream, Handler&& handle)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    size_t offset = 0;
    size_t frames = 0;
    while (stream.size() - offset >= 11) {
        ptrdiff_t start = 0;
        size_t length = 0;
        if (!FindSentence(bytes + offset, stream.size() - offset, start, length) || length == 0) {
            break;
        }
        handle(std::string_view(stream.data() + offset + static_cast<size_t>(start), length));
        offset += static_cast<size_t>(start) + length;
        ++frames;
    }
    return frames;
}

void BM_CutAndDecode(benchmark::State& state)
{
    const std::string& stream = Stream();
    AisDecoder decoder;
    NmeaParser parser;
    size_t frames = 0;
    for (auto _ : state) {
        int decoded = 0;
        frames = CutFrames(stream, [&](std::string_view frame) {
            if (DecodeAisSentence(decoder, frame) != AisResult::None || parser.Parse(frame) != NmeaSentence::None) {
                ++decoded;
            }
        });
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_CutAndDecode)->Unit(benchmark::kMillisecond);

void BM_CutDecodeAndApply(benchmark::State& state)
{
    const std::string& stream = Stream();
    const MercatorProjection& projection = DefaultProjection();
    AisDecoder decoder;
    NmeaParser parser;
    std::unordered_map<uint32_t, ShipRecord> targets;
    std::unordered_map<uint32_t, AtoNRecord> aids;
    ShipRecord own;
    size_t frames = 0;
    for (auto _ : state) {
        frames = CutFrames(stream, [&](std::string_view frame) {
            switch (DecodeAisSentence(decoder, frame)) {
            case AisResult::PositionReport:
                targets.try_emplace(decoder.position.mmsi, decoder.position.mmsi)
                    .first->second.ApplyPositionReport(false, decoder.position, projection);
                break;
            case AisResult::StaticVoyagePartial:
            case AisResult::StaticVoyage:
                targets.try_emplace(decoder.staticVoyage.mmsi, decoder.staticVoyage.mmsi)
                    .first->second.ApplyStaticVoyage(false, decoder.staticVoyage, true);
                break;
            case AisResult::ClassBPosition:
                targets.try_emplace(decoder.classBPosition.mmsi, decoder.classBPosition.mmsi)
                    .first->second.ApplyShortPosition(false, decoder.classBPosition, projection);
                break;
            case AisResult::ClassBExtended: {
                ShipRecord& record =
                    targets.try_emplace(decoder.classBExtended.mmsi, decoder.classBExtended.mmsi).first->second;
                record.ApplyShortPosition(false, decoder.classBExtended, projection);
                record.ApplyExtendedStatic(false, decoder.classBExtended);
                break;
            }
            case AisResult::StaticPartA:
                targets.try_emplace(decoder.staticPartA.mmsi, decoder.staticPartA.mmsi)
                    .first->second.ApplyStaticName(false, decoder.staticPartA);
                break;
            case AisResult::StaticPartB:
                targets.try_emplace(decoder.staticPartB.mmsi, decoder.staticPartB.mmsi)
                    .first->second.ApplyStaticPartB(false, decoder.staticPartB);
                break;
            case AisResult::AtoNFirstFragment:
            case AisResult::AtoN:
                aids.try_emplace(decoder.aton.mmsi, decoder.aton.mmsi)
                    .first->second.FromAisReport(decoder.aton, true, projection);
                break;
            case AisResult::None:
                if (parser.Parse(frame) != NmeaSentence::None) {
                    own.ApplyGpsFix(parser.fix, projection);
                }
                break;
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
    state.counters["targets"] = static_cast<double>(targets.size());
}
BENCHMARK(BM_CutDecodeAndApply)->Unit(benchmark::kMillisecond);

}  // namespace
