// Feeds arbitrary bytes to the tide answer's reader as the service's JSON text, then picks the first station's
// curve with its extremes merged in, and splits the same bytes as a tide service address. Checks that the reading
// keeps only what it read, that merging adds at most the four extremes and keeps the curve ordered where it was,
// that an address split into a host names a port, and that an address the program would take from its environment
// splits into a host.
//
// Input: the bytes as the service would send them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/TideConfig.h"
#include "net/TideStations.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<PPU::TideStation> records;
    const PPU::TideParseStop stop = PPU::ParseTideStations(text, records);
    if (stop == PPU::TideParseStop::NotJson || stop == PPU::TideParseStop::NotArray) {
        Check(records.empty());
    }
    // Again, into a list that held something: the same records.
    std::vector<PPU::TideStation> again(3);
    Check(PPU::ParseTideStations(text, again) == stop);
    Check(again.size() == records.size());

    if (!records.empty()) {
        const PPU::TideStation& first = records.front();
        const PPU::TideStation found = PPU::FindTideStation(records, first.station);
        Check(found.station == first.station);
        Check(found.points.size() >= first.points.size());
        Check(found.points.size() <= first.points.size() + 4);
        // A curve that rose in unsigned time order still does after the merge.
        bool ordered = true;
        for (size_t i = 1; i < first.points.size(); ++i) {
            ordered = ordered &&
                      static_cast<uint32_t>(first.points[i - 1].time) <= static_cast<uint32_t>(first.points[i].time);
        }
        if (ordered) {
            for (size_t i = 1; i < found.points.size(); ++i) {
                Check(static_cast<uint32_t>(found.points[i - 1].time) <= static_cast<uint32_t>(found.points[i].time));
            }
        }
    }

    const PPU::TideAddress address = PPU::SplitTideServiceUrl(std::string_view(text));
    if (address.valid) {
        Check(!address.host.empty());
        Check(address.port != 0);
        Check(address.path.find('?') == std::string::npos);
        Check(PPU::TideRequestTarget(address.path, "2023111506").size() == address.path.size() + 27);
    }
    // An address the program's start takes from its environment is one the request can use, with TLS exactly for
    // "https".
    if (PPU::IsUsableTideServiceUrl(text)) {
        Check(address.valid);
        Check(address.tls == (text.rfind("https:", 0) == 0));
    }
    return 0;
}
