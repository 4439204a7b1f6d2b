// What the day-file fuzz targets share: the history folder they work in (a temporary folder of their own for the
// whole run, removed when the process ends, with the time zone the day files' names are in), a playback of every
// row of an opened day, and how fuzz_history_day_file reads its input (its length limit and its whole-file mode,
// which the seed test in tests/traffic reads as the target does).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "base/FileSystem.h"
#include "base/SqlCursor.h"
#include "traffic/HistoryPlayer.h"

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

// Applies every own-ship row and then every target row of the day the player has open, as playing it through does.
// The number of rows applied.
inline size_t ApplyEveryRow(HistoryPlayer& player)
{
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
