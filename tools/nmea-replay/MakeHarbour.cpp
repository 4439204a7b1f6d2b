// helmward_nmea_harbour OUTPUT [--ships N] [--minutes M] [--seed S] [--at LONGITUDE,LATITUDE]: writes a recording of
// a busy harbour for the replay tool: N ships (500 when not given) of the harbour traffic reporting over M minutes
// (60 when not given) as AIS sentences, and the own ship's GPS (RMC and GGA) once a second, steaming round a circle
// among them (tests/support/traffic/HarbourRecording.h). The harbour lies about 122 E 31 N unless --at names its
// centre in degrees. The same arguments give the same file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/traffic/HarbourRecording.h"

using namespace Velkor::TestSupport;

namespace {

// A whole number argument in [low, high]; false for anything else.
bool WholeArgument(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

int Usage()
{
    std::fprintf(
        stderr, "usage: helmward_nmea_harbour OUTPUT [--ships N] [--minutes M] [--seed S] [--at LONGITUDE,LATITUDE]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    HarbourRecordingOptions options;
    options.traffic.seconds = 3600;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        long value = 0;
        if (std::strcmp(argv[i], "--ships") == 0 && i + 1 < argc) {
            if (!WholeArgument(argv[++i], 1, 100000, value)) {
                return Usage();
            }
            options.traffic.ships = static_cast<size_t>(value);
        } else if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            if (!WholeArgument(argv[++i], 1, 24 * 60, value)) {
                return Usage();
            }
            options.traffic.seconds = static_cast<int32_t>(value * 60);
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            if (!WholeArgument(argv[++i], 0, 0x7FFFFFFF, value)) {
                return Usage();
            }
            options.traffic.seed = static_cast<uint32_t>(value);
        } else if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
            double longitude = 0.0;
            double latitude = 0.0;
            char end = 0;
            if (std::sscanf(argv[++i], "%lf,%lf%c", &longitude, &latitude, &end) != 2 ||
                !(std::abs(longitude) < 180.0) || !(std::abs(latitude) < 80.0)) {
                return Usage();
            }
            options.traffic.longitude = longitude;
            options.traffic.latitude = latitude;
        } else if (argv[i][0] != '-' && output == nullptr) {
            output = argv[i];
        } else {
            return Usage();
        }
    }
    if (output == nullptr) {
        return Usage();
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "helmward_nmea_harbour: cannot write %s\n", output);
        return 2;
    }
    size_t count = 0;
    for (const TimedSentence& sentence : HarbourRecording(options)) {
        out << sentence.text << "\r\n";
        ++count;
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "helmward_nmea_harbour: cannot write %s\n", output);
        return 2;
    }
    std::printf("%zu sentences of %zu ships over %d minutes written to %s\n", count, options.traffic.ships,
                options.traffic.seconds / 60, output);
    return 0;
}
