/*
 * Builds a synthetic NMEA recording as one string: an own ship steaming north through a fleet of
 * AIS targets scattered over a rectangle around a middle point. The fleet is drawn first from a
 * seeded generator, and each target's static data is written at once, ahead of the timeline. A
 * loop over seconds and quarter seconds then writes own position, clock sentences and the targets'
 * position reports. Targets don't change after the draw, so each position follows from the start
 * point, course, speed and elapsed time alone.
 */
#include "bench/app/fleet/FleetRecording.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "tests/support/AisWriter.h"

namespace Velkor {

namespace {

constexpr double kFleetMetresPerMinute = 1852.0;
constexpr double kFleetOwnKnots = 6.0;
constexpr int kFleetQuarters = 4;

struct FleetTarget {
    uint32_t mmsi = 0;
    double north = 0.0;  // metres from the middle
    double east = 0.0;
    double knots = 0.0;
    uint32_t course = 0;  // whole degrees
    bool anchored = false;
};

// Ends the sentence with CR LF, as NMEA 0183 requires.
void FleetLine(std::string& out, const std::string& sentence)
{
    out += sentence;
    out += "\r\n";
}

}  // namespace

std::string BuildFleetRecording(const FleetRecordingOptions& options)
{
    using namespace TestSupport;
    // Positions are kept in minutes of arc, so metres north divide by 1852 directly. Metres east
    // also divide by the cosine of the middle latitude, which therefore must stay clear of the
    // poles.
    const double middleLatitude = options.latitude * 60.0;
    const double middleLongitude = options.longitude * 60.0;
    const double cosine = std::cos(options.latitude * M_PI / 180.0);
    const auto latitudeAt = [&](double north) { return middleLatitude + north / kFleetMetresPerMinute; };
    const auto longitudeAt = [&](double east) { return middleLongitude + east / (kFleetMetresPerMinute * cosine); };

    // The order of draws below decides the fleet: adding, removing or swapping one changes the
    // targets for a given seed. The half extents must not be negative, as the distributions need
    // ordered bounds.
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> eastDistribution(-options.halfWidthMetres, options.halfWidthMetres);
    std::uniform_real_distribution<double> northDistribution(-options.halfHeightMetres, options.halfHeightMetres);
    std::uniform_real_distribution<double> knotsDistribution(2.0, 16.0);
    std::uniform_int_distribution<uint32_t> courseDistribution(0, 359);
    std::uniform_int_distribution<uint32_t> tenthDistribution(0, 9);
    std::vector<FleetTarget> fleet(options.targets);
    std::string out;
    for (size_t i = 0; i < fleet.size(); ++i) {
        FleetTarget& target = fleet[i];
        target.mmsi = 412000000u + static_cast<uint32_t>(i) + 1u;
        target.east = eastDistribution(random);
        target.north = northDistribution(random);
        target.anchored = tenthDistribution(random) == 0;
        // An anchored target takes no speed draw, which shifts the random numbers of those after
        // it.
        target.knots = target.anchored ? 0.0 : knotsDistribution(random);
        target.course = courseDistribution(random);

        RawStaticVoyage voyage;
        voyage.mmsi = target.mmsi;
        char name[32];  // room for any count the compiler cannot rule out
        std::snprintf(name, sizeof(name), "FLEET %03zu", i + 1);
        voyage.name = name;
        char callSign[8];
        // The remainder keeps four digits, so the text fits the buffer; call signs repeat after
        // 10000 targets.
        std::snprintf(callSign, sizeof(callSign), "BF%04zu", (i + 1) % 10000);
        voyage.callSign = callSign;
        voyage.shipType = 70 + (target.mmsi % 3) * 10;
        voyage.a = 40 + target.mmsi % 120;
        voyage.b = 10 + target.mmsi % 30;
        voyage.c = 4 + target.mmsi % 10;
        voyage.d = 4 + target.mmsi % 10;
        voyage.draught = 40 + target.mmsi % 80;
        voyage.destination = "HARBOUR";
        for (const std::string& sentence : AisSentences(EncodeStaticVoyage(voyage))) {
            FleetLine(out, sentence);
        }
    }

    for (int second = 0; second < options.seconds; ++second) {
        // Six knots is 0.1 minute of latitude per minute of time, matching the speed and course
        // written in the RMC sentence.
        const double ownLatitude = latitudeAt(kFleetOwnKnots * kFleetMetresPerMinute / 3600.0 * second);
        const std::string time = NmeaClock(second);
        const std::string latitudeText = LatitudeField(ownLatitude);
        const std::string longitudeText = LongitudeField(middleLongitude);
        FleetLine(out,
                  NmeaSentence("GPRMC," + time + ",A," + latitudeText + "," + longitudeText + ",6.0,0.0,131226,,,A"));
        FleetLine(
            out, NmeaSentence("GPGGA," + time + "," + latitudeText + "," + longitudeText + ",1,08,0.9,10.0,M,0.0,M,,"));
        for (int quarter = 0; quarter < kFleetQuarters; ++quarter) {
            FleetLine(out, NmeaSentence("GPZDA," + NmeaClock(second, quarter * 25) + ",13,12,2026,00,00"));
            for (const FleetTarget& target : fleet) {
                const int period = target.anchored ? 10 : 2;
                // Spreads the reports by MMSI over 8 slots under way or 40 at anchor. MMSI
                // 412000007 leaves 7 either way, so it reports at quarter 3 of each odd second, or
                // of second 1 in every ten.
                if (static_cast<int>(target.mmsi % static_cast<uint32_t>(period * kFleetQuarters)) !=
                    (second % period) * kFleetQuarters + quarter) {
                    continue;
                }
                // Measured from the start each time, so the rounding of reported positions never
                // accumulates.
                const double metres = target.knots * kFleetMetresPerMinute / 3600.0 * (second + quarter * 0.25);
                const double radians = target.course * M_PI / 180.0;
                RawPositionReport report;
                report.mmsi = target.mmsi;
                report.status = target.anchored ? 1u : 0u;
                report.rot = 0;
                report.sog = static_cast<uint32_t>(std::lround(target.knots * 10.0));
                // Course runs clockwise from north, hence sine for east and cosine for north; the
                // result is in 1/10000 minute.
                report.longitude =
                    static_cast<int32_t>(std::lround(longitudeAt(target.east + metres * std::sin(radians)) * 10000.0));
                report.latitude =
                    static_cast<int32_t>(std::lround(latitudeAt(target.north + metres * std::cos(radians)) * 10000.0));
                report.cog = target.course * 10;
                report.heading = target.course;
                report.second = static_cast<uint32_t>(second % 60);
                FleetLine(out, AisSentence(EncodePositionReport(report)));
            }
        }
    }
    return out;
}

}  // namespace Velkor
