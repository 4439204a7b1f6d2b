/*
 * Resolves a file name to a path in the chart directory, trying the exact name first and scanning
 * the directory only when that fails. Both ways accept regular files only.
 */
#include "chart/ChartDirectory.h"

#include <dirent.h>
#include <sys/stat.h>

#include "base/FileSystem.h"
#include "base/Text.h"

namespace Velkor {

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat status;
    return ::stat(ToNativePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool EqualsFoldingAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(static_cast<unsigned char>(a[i])) != AsciiToLower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string FindChartFile(const std::string& directory, std::string_view fileName)
{
    // The explicit length 3 keeps the NUL in the set; a NUL in the name would cut the path short
    // at c_str().
    if (fileName.empty() || fileName.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        return {};
    }
    std::string exact = directory + std::string(fileName);
    if (IsRegularFile(exact)) {
        return exact;
    }
    // An empty directory means the current one, which opendir needs spelled out.
    DIR* folder = ::opendir(ToNativePath(directory.empty() ? std::string(".") : directory).c_str());
    if (folder == nullptr) {
        return {};
    }
    std::string best;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        // readdir gives no fixed order, so the smallest name wins: "GLOBAL.smc" before
        // "Global.smc". The stat comes last, for matching names only.
        if (EqualsFoldingAscii(name, fileName) && (best.empty() || name < best) &&
            IsRegularFile(directory + std::string(name))) {
            best = name;
        }
    }
    ::closedir(folder);
    return best.empty() ? std::string() : directory + best;
}

}  // namespace Velkor
