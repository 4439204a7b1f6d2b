/*
 * Holds one process-wide list of rectangles, filled from JSON text and then asked about positions.
 * The file reader gathers all the text first and only then hands it to the parser, which clears
 * the list before it looks at the text. A failed read therefore keeps the earlier rectangles,
 * while text that was read but is unusable drops them.
 */
#include "render/ChartExcludeList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/FileSystem.h"

namespace Velkor {

namespace {

std::vector<ExcludeRect>& List()
{
    static std::vector<ExcludeRect> list;
    return list;
}

bool ReadEntry(const nlohmann::json& entry, ExcludeRect& rect)
{
    // Only shape and type are checked, not order: [170, -10, -170, 10] is accepted, yet no
    // longitude is both at least 170 and at most -170, so it matches nothing.
    if (!entry.is_array() || entry.size() != 4) {
        return false;
    }
    double values[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        if (!entry[i].is_number()) {
            return false;
        }
        values[i] = entry[i].get<double>();
    }
    rect = {values[0], values[1], values[2], values[3]};
    return true;
}

}  // namespace

const std::vector<ExcludeRect>& ChartExcludeList()
{
    return List();
}

ExcludeListResult LoadChartExcludeList(std::string_view text)
{
    std::vector<ExcludeRect>& list = List();
    list.clear();
    // The last argument turns exceptions off: malformed text comes back as a discarded value.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return ExcludeListResult::NotJson;
    }
    if (!document.is_object()) {
        return ExcludeListResult::NotAnObject;
    }
    const auto found = document.find("exclude");
    if (found == document.end() || !found->is_array()) {
        return ExcludeListResult::NoArray;
    }
    for (const nlohmann::json& entry : *found) {
        ExcludeRect rect;
        if (!ReadEntry(entry, rect)) {
            list.clear();
            return ExcludeListResult::BadEntry;
        }
        list.push_back(rect);
    }
    return ExcludeListResult::Loaded;
}

bool ReadChartExcludeListFile(const std::string& path)
{
    // Without blocking, so that a named pipe in its place is refused instead of hanging the start.
    const int file = ::open(ToNativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    struct stat info;
    std::string text;
    bool readable = fstat(file, &info) == 0 && S_ISREG(info.st_mode);
    char chunk[1024];
    while (readable) {
        const ssize_t count = ::read(file, chunk, sizeof(chunk));
        if (count < 1) {
            break;
        }
        text.append(chunk, static_cast<size_t>(count));
        // Checked after each piece, so the text held in memory exceeds the limit by at most one
        // chunk.
        if (text.size() > kMaxExcludeListBytes) {
            readable = false;
        }
    }
    ::close(file);
    if (!readable || text.empty()) {
        return false;
    }
    // The parser's result is dropped: true means that the file was read, not that its text was a
    // valid list.
    LoadChartExcludeList(text);
    return true;
}

bool IsInChartExcludeList(double longitude, double latitude)
{
    for (const ExcludeRect& rect : List()) {
        if (rect.west <= longitude && longitude <= rect.east && rect.south <= latitude && latitude <= rect.north) {
            return true;
        }
    }
    return false;
}

}  // namespace Velkor
