// What the day-file fuzz targets share: the history folder they work in (a temporary folder of their own for the
// whole run, removed when the process ends, with the time zone the day files' names are in), and a playback of every
// row of an opened day.
#pragma once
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
inline void ApplyEveryRow(HistoryPlayer& player)
{
    SqlCursor own;
    if (player.QueryOwn(0, own)) {
        while (own.Next()) {
            player.ApplyOwnRow(own.GetInt64("t"), own);
        }
    }
    own.Close();
    SqlCursor others;
    if (player.QueryTargets(0, others)) {
        while (others.Next()) {
            player.ApplyTargetRow(others.GetInt64("t"), others);
        }
    }
    others.Close();
}

}  // namespace Velkor::FuzzSupport
