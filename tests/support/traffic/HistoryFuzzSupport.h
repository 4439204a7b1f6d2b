// What the day-file fuzz targets share: the history folder they work in (a temporary folder of their own for the
// whole run, removed when the process ends, with the time zone the day files' names are in), the traffic emptied
// before each input, the count of a run's inputs said when the process ends, a playback of every row of an opened
// day, the length limit a libFuzzer run is given, and how each target reads its input (fuzz_history's list of rows,
// fuzz_history_day_file's length limit and whole-file mode), which the seed tests in tests/traffic read as the
// targets do.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "base/FileSystem.h"
#include "base/SqlCursor.h"
#include "traffic/HistoryDb.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"

namespace Velkor::FuzzSupport {

inline void PrepareHistoryFolder()
{
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    setenv("TZ", "CST-8", 1);
    tzset();
    std::string pattern = (std::filesystem::temp_directory_path() / "helmward-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    SetHistoryFolder(pattern);
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(HistoryFolder(), error);
    });
}

// Empties the target table and resets the own ship, so that an input starts from no traffic.
inline void ClearTraffic()
{
    TargetTable::Instance().Clear();
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    own.Reset();
}

// What every target counts of its run: the inputs and the longest, bytes. A target's tally derives from it with
// figures of its own, and says them all on standard error with its Say().
struct InputTally {
    uint64_t inputs = 0;
    size_t longest = 0;
};

// Counts an input of `size` bytes in the run's tally, one of the target's tally type for the whole process; the
// first has the tally's Say() called when the process ends. The tally.
template <typename Tally>
Tally& CountInput(size_t size)
{
    static Tally tally;
    if (tally.inputs++ == 0) {
        std::atexit([] { tally.Say(); });
    }
    tally.longest = std::max(tally.longest, size);
    return tally;
}

// Applies every own-ship row and then every target row of the day the player has open into the emptied stores,
// taken for a playback session, as playing it through does. The number of rows applied.
inline size_t ApplyEveryRow(HistoryPlayer& player)
{
    player.TakeStores();
    size_t rows = 0;
    SqlCursor own;
    if (player.QueryOwn(0, own)) {
        while (own.Next()) {
            player.ApplyOwnRow(own.GetInt64("t"), own);
            ++rows;
        }
    }
    own.Close();
    SqlCursor others;
    if (player.QueryTargets(0, others)) {
        while (others.Next()) {
            player.ApplyTargetRow(others.GetInt64("t"), others);
            ++rows;
        }
    }
    others.Close();
    return rows;
}

// For a target's LLVMFuzzerInitialize: a libFuzzer run reads inputs up to the target's own limit unless its command
// line sets -max_len, since libFuzzer's own guess starts from the longest seed and grows it only slowly.
inline void AskForInputLimit(int* argc, char*** argv, size_t limit)
{
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) {
            return;
        }
    }
    static std::string asked;
    static std::vector<char*> arguments;
    asked = "-max_len=" + std::to_string(limit);
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, asked.data());
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
}

// The longest input fuzz_history reads; longer ones are passed over. It is the libFuzzer length limit the target
// asks for: some hundreds of rows.
constexpr size_t kHistoryInputLimit = size_t{1} << 14;

// fuzz_history's input of rows: a first byte that is odd, then the rows, each a kind byte (taken modulo 3: 0 own, 1
// target, 2 static), a length byte and that many block bytes (fewer where the input ends). A target's or a static's
// MMSI is the block's first four bytes (little-endian; fewer when it is shorter) modulo 16. Each row's time is the
// one before it plus its length byte modulo 7, from kRowsInputStart.
constexpr int64_t kRowsInputStart = 1709913600;  // 2024-03-09 00:00 in China Standard Time

inline bool IsRowsInput(const uint8_t* data, size_t size)
{
    return size > 0 && data[0] % 2 == 1;
}

enum class InputRowKind : uint8_t { Own = 0, Target = 1, Static = 2 };

struct InputRow {
    InputRowKind kind = InputRowKind::Own;
    uint32_t mmsi = 0;
    int64_t t = 0;
    std::vector<uint8_t> block;
};

// The rows of a rows input (its first byte included).
inline std::vector<InputRow> RowsOfInput(const uint8_t* data, size_t size)
{
    std::vector<InputRow> rows;
    int64_t t = kRowsInputStart;
    size_t at = 1;
    while (at + 2 <= size) {
        InputRow row;
        row.kind = static_cast<InputRowKind>(data[at] % 3);
        const size_t length = data[at + 1];
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        row.block.assign(data + at, data + at + take);
        at += take;
        if (!row.block.empty()) {
            std::memcpy(&row.mmsi, row.block.data(), row.block.size() < 4 ? row.block.size() : 4);
        }
        row.mmsi %= 16;
        t += static_cast<int64_t>(length % 7);
        row.t = t;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Appends a row to a rows input (which starts with its odd first byte): the kind, the block's length and the block,
// of at most 255 bytes.
inline void AppendInputRow(std::string& input, InputRowKind kind, const std::vector<uint8_t>& block)
{
    input.push_back(static_cast<char>(kind));
    input.push_back(static_cast<char>(static_cast<uint8_t>(block.size())));
    input.append(block.begin(), block.end());
}

// Writes the rows into the day file with its own writer, in their order.
inline void WriteInputRows(HistoryDb& db, const std::vector<InputRow>& rows)
{
    for (const InputRow& row : rows) {
        switch (row.kind) {
        case InputRowKind::Own: db.AppendOwn(row.t, row.block); break;
        case InputRowKind::Target: db.AppendTarget(row.mmsi, row.t, row.block); break;
        case InputRowKind::Static: db.WriteStatic(row.mmsi, row.block); break;
        }
    }
}

// The longest input fuzz_history_day_file reads; longer ones are passed over. It holds the seeds of whole day files
// (tests/fuzz/corpus/history_day_file/day-*), the largest of which keeps the page size the writer uses, and it is the
// libFuzzer length limit the target asks for.
constexpr size_t kDayFileInputLimit = size_t{1} << 15;

// An input of fuzz_history_day_file whose first byte is even is a whole file: the rest of its bytes.
inline bool IsWholeDayFileInput(const uint8_t* data, size_t size)
{
    return size > 0 && data[0] % 2 == 0;
}

inline std::string WholeDayFileOfInput(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data + 1), size - 1);
}

}  // namespace Velkor::FuzzSupport
