// The history folder the day-file fuzz targets work in: a temporary folder of their own for the whole run, removed
// when the process ends, with the time zone the day files' names are in.
#pragma once
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "base/FileSystem.h"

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

}  // namespace Velkor::FuzzSupport
