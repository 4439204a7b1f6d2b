// The cloud space's byte formats: the stored file list of 2000 files (encode, and decode with its checksum) and a
// 4 MiB file arriving as "/storage/2" frames of 64 KiB in reads of 8192 bytes, inflated by the frame reader.
#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/SpaceFileList.h"
#include "net/StorageClient.h"
#include "tests/support/net/CloudTestSupport.h"

namespace {

// Times the encoding and decoding of a generated file list and the reading of a framed download.
// ManyFiles supplies the same 2000 entries to both list benchmarks, and the decoder is fed what
// the encoder wrote. The download is built once in memory and handed to a new frame reader on each
// pass, so no network is involved.
std::vector<Velkor::SpaceFile> ManyFiles()
{
    std::vector<Velkor::SpaceFile> files;
    for (uint64_t i = 0; i < 2000; ++i) {
        // The multiplication wraps modulo 2^64, which is well defined for unsigned values and
        // spreads the numbers over the whole range. The names run from CN100000.znc to
        // CN101999.znc.
        files.push_back({"CN" + std::to_string(100000 + i) + ".znc", i * uint64_t{0x9E3779B97F4A7C15},
                         static_cast<uint32_t>(i), i << 20, "chart cell", static_cast<int32_t>(i % 4)});
    }
    return files;
}

void BM_WriteFileList(benchmark::State& state)
{
    const std::vector<Velkor::SpaceFile> files = ManyFiles();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        Velkor::WriteFileList(files, nullptr, {}, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_WriteFileList);

void BM_ReadFileList(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    // Encoded once before the loop, so only the decoding is timed.
    Velkor::WriteFileList(ManyFiles(), nullptr, {}, bytes);
    std::vector<Velkor::SpaceFile> files;
    Velkor::SpaceListValues values;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Velkor::ReadFileList(bytes.data(), bytes.size(), files, values));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadFileList);

void BM_StorageFrames(benchmark::State& state)
{
    std::string content;
    // Stops at the first number that reaches 4 MiB, so the content may run a few bytes over; the
    // cut below then gives 64 full pieces and a short last one.
    for (uint64_t i = 0; content.size() < (4u << 20); ++i) {
        content += std::to_string(i * 2654435761u) + ";";
    }
    std::vector<std::string> pieces;
    for (size_t at = 0; at < content.size(); at += 65536) {
        pieces.push_back(content.substr(at, 65536));
    }
    const std::string answer = Velkor::TestSupport::StorageDownloadAnswer(R"({"result":0})", pieces);
    for (auto _ : state) {
        size_t written = 0;
        // The reader keeps state between Feed calls, so each pass needs a new one to start at the
        // beginning of the answer.
        Velkor::StorageFrameReader reader([&](const uint8_t*, size_t length) { written += length; });
        for (size_t at = 0; at < answer.size(); at += 8192) {
            reader.Feed(reinterpret_cast<const uint8_t*>(answer.data()) + at,
                        std::min<size_t>(8192, answer.size() - at));
        }
        benchmark::DoNotOptimize(written);
    }
    // The rate counts the content before compression, not the bytes fed to the reader.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_StorageFrames);

}  // namespace
