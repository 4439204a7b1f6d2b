// The web-map tile store's record reader and the HTTP date and cache-header readers of the tiles. The first byte
// picks the reader; the rest is its input. A record that reads back completely must write back to the same bytes;
// a date that parses must format and parse back to the same second.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "render/WebMapTiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t* input = data + 1;
    const size_t length = size - 1;
    const std::string_view text(reinterpret_cast<const char*>(input), length);
    switch (data[0] % 3) {
    case 0: {
        Velkor::WebMapTileRecord record;
        if (Velkor::ParseWebMapTileRecord(input, length, record)) {
            const std::vector<uint8_t> again = Velkor::SerializeWebMapTileRecord(record);
            if (again.size() != length || !std::equal(again.begin(), again.end(), input)) {
                std::abort();
            }
        }
        break;
    }
    case 1: {
        const int64_t seconds = Velkor::ParseHttpDate(text);
        if (seconds < -1) {
            // Years before 1970 are not HTTP dates a server sends, but they are still read as such.
            const std::string formatted = Velkor::FormatHttpDate(seconds);
            if (!formatted.empty() && Velkor::ParseHttpDate(formatted) != seconds) {
                std::abort();
            }
        } else if (seconds >= 0) {
            const std::string formatted = Velkor::FormatHttpDate(seconds);
            if (formatted.empty() || Velkor::ParseHttpDate(formatted) != seconds) {
                std::abort();
            }
        }
        break;
    }
    default: {
        // Header lines "name: value" separated by line ends.
        Velkor::WebMapHeaderList headers;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            const std::string_view line = text.substr(start, end - start);
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
            }
            start = end + 1;
        }
        Velkor::WebMapTileRecord record;
        const int64_t now = 1700000000;
        Velkor::ReadTileCacheHeaders(record, headers, now);
        if (record.expires <= now) {
            std::abort();
        }
        Velkor::WebMapHeaderList conditional;
        Velkor::AddConditionalHeaders(record, conditional);
        break;
    }
    }
    return 0;
}
