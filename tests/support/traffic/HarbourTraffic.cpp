/*
 * Makes repeatable AIS traffic from a seed and plays it through a sentence framer under a fake
 * clock. ShipMaker draws each ship as she is at the end of the window, PathBack runs her motion
 * backwards from there, and AddPosition and AddStatic turn points of that path into sentences,
 * which HarbourSentences sorts by time. FeedHarbourTraffic sets the clock to each sentence's time
 * before framing it and regularly trims the tracks in the process-wide TargetTable. The ships
 * share one random generator, so a draw added, removed or moved changes what is drawn after it.
 */
#include "tests/support/traffic/HarbourTraffic.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <random>

#include "tests/support/AisWriter.h"
#include "traffic/SentenceFraming.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"

namespace Velkor::TestSupport {

namespace {

constexpr double kEarthRadius = 6378137.0;
constexpr double kKnot = 1852.0 / 3600.0;  // metres per second
constexpr double kRadians = std::numbers::pi / 180.0;
constexpr double kFairwayBearing = 115.0;
constexpr int64_t kTrimInterval = 10;

// The position, course and speed hold at the end of the window; earlier ones are derived by
// PathBack.
struct HarbourShip {
    uint32_t mmsi = 0;
    bool classA = true;
    bool sendsStatic = true;
    double knots = 0.0;
    double course = 0.0;       // degrees at the end
    double turn = 0.0;         // degrees per second, positive to starboard
    double headingOffset = 0;  // degrees between course and heading
    bool heading = true;       // sends a heading
    double east = 0.0;         // ground metres from the centre at the end
    double north = 0.0;
    int32_t interval = 10;
    // Seconds from the last report to the end of the window, from 0 to interval - 1.
    int32_t phase = 0;
    uint32_t a = 0, b = 0, c = 0, d = 0;  // metres from the antenna to bow, stern, port, starboard
    uint32_t shipType = 70;
    uint32_t draught = 0;  // tenths of a metre
    std::string name;
    std::string callSign;
};

// The index is a number of seconds back, so the report loop's back value picks its point directly.
struct ShipTrack {
    std::vector<double> east;  // one entry per second before the end, index 0 the end
    std::vector<double> north;
    std::vector<double> course;
};

// Names draws from these tables with literal bounds, 0 to 15 here and 0 to 7 for the next two; a
// change of length needs the bounds changed too.
const char* const kSyllables[] = {"HAI",  "ZHE",  "YU",  "JIN",  "HUA", "XIN",   "MIN", "DONG",
                                  "NING", "HONG", "TAI", "SHUN", "DA",  "CHANG", "FU",  "AN"};
const char* const kWords[] = {"ORIENT", "PACIFIC", "GOLDEN", "OCEAN", "NORTHERN", "EASTERN", "SILVER", "GREAT"};
const char* const kNouns[] = {"STAR", "GLORY", "PIONEER", "SPIRIT", "TRADER", "HARMONY", "WAY", "PEARL"};

class ShipMaker {
public:
    explicit ShipMaker(const HarbourTrafficOptions& options) : options_(options), random_(options.seed) {}

    // Ships must be made in the same order to come out the same: the number of draws differs from
    // ship to ship, so a ship depends on all those made before her.
    HarbourShip Make(uint32_t index)
    {
        HarbourShip ship;
        ship.mmsi = options_.firstMmsi + index;
        ship.classA = Uniform() < 0.65;
        ship.sendsStatic = Uniform() >= 0.08;
        const bool still = Uniform() < 0.25;
        // A still ship skips the second draw. Half of the moving ships use the fairway, about
        // 37.5% of the whole fleet.
        const bool fairway = !still && Uniform() < 0.5;
        if (still) {
            ship.knots = 0.1 * Whole(0, 3);
            ship.course = Uniform() * 360.0;
        } else {
            ship.knots = ship.classA ? 2.0 + 16.0 * Uniform() : 2.0 + 10.0 * Uniform();
            const double base = Uniform() < 0.5 ? kFairwayBearing : kFairwayBearing + 180.0;
            // Fairway ships steer within 8 degrees of the fairway in either direction, 107 to 123
            // or 287 to 303. The direction is drawn for the other moving ships too, though they
            // don't use it.
            ship.course = fairway ? base + 16.0 * (Uniform() - 0.5) : Uniform() * 360.0;
            if (Uniform() < 0.1) {
                const double perMinute = 5.0 + 25.0 * Uniform();
                // Drawn per minute but stored per second: 30 degrees a minute becomes 0.5.
                ship.turn = (Uniform() < 0.5 ? -perMinute : perMinute) / 60.0;
            }
        }
        ship.course = std::fmod(ship.course + 360.0, 360.0);
        ship.headingOffset = 6.0 * (Uniform() - 0.5);
        ship.heading = ship.classA ? Uniform() >= 0.05 : Uniform() >= 0.6;
        PlaceEnd(ship, fairway);
        if (ship.classA) {
            // The order of the tests matters: a ship turning at 16 knots reports every 4 seconds,
            // not every 6, and a still one every 180 whatever else holds.
            ship.interval = still ? 180 : ship.turn != 0.0 ? 4 : ship.knots > 14.0 ? 6 : 10;
        } else {
            ship.interval = ship.knots < 2.0 ? 180 : 30;
        }
        // Needs the interval set above. The random phase keeps ships with equal intervals from all
        // reporting in the same second.
        ship.phase = Whole(0, ship.interval - 1);
        Dimensions(ship);
        Names(ship, index);
        return ship;
    }

private:
    double Uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }
    int32_t Whole(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random_); }

    // The end position: anywhere in the area, or in the fairway, a band across the area along the fairway's
    // bearing a quarter of the area's height wide.
    void PlaceEnd(HarbourShip& ship, bool fairway)
    {
        const double halfWidth = options_.widthMetres / 2.0;
        const double halfHeight = options_.heightMetres / 2.0;
        // Draws again until the point lies inside the area. Fairway points often miss, because the
        // band is drawn as long as the area's diagonal and runs past its edges.
        for (;;) {
            if (fairway) {
                const double along = (Uniform() - 0.5) * 2.0 * std::hypot(halfWidth, halfHeight);
                const double across = (Uniform() - 0.5) * options_.heightMetres / 4.0;
                const double bearing = kFairwayBearing * kRadians;
                // Turns along and across into east and north, with across positive to the right of
                // the bearing. At 115 degrees, 1000 m along is 906 m east and 423 m south.
                ship.east = along * std::sin(bearing) + across * std::cos(bearing);
                ship.north = along * std::cos(bearing) - across * std::sin(bearing);
            } else {
                ship.east = (Uniform() - 0.5) * options_.widthMetres;
                ship.north = (Uniform() - 0.5) * options_.heightMetres;
            }
            if (std::abs(ship.east) <= halfWidth && std::abs(ship.north) <= halfHeight) {
                return;
            }
        }
    }

    void Dimensions(HarbourShip& ship)
    {
        double length = 0.0;
        double beam = 0.0;
        if (ship.classA) {
            const double u = Uniform();
            // Squaring the draw favours short ships: a draw of 0.5 gives 105 m, halfway in the
            // draws but well below the middle of the 30 to 330 m range.
            length = 30.0 + 300.0 * u * u;
            beam = std::max(6.0, length / (5.5 + 2.0 * Uniform()));
            // Repeated entries are weights: 70 comes up three times in eight, 80 twice.
            static const uint32_t kTypes[] = {70, 70, 70, 80, 80, 60, 52, 30};
            ship.shipType = kTypes[Whole(0, 7)];
            ship.draught = static_cast<uint32_t>(std::lround(10.0 * (2.0 + length / 25.0)));
        } else {
            length = 8.0 + 22.0 * Uniform();
            beam = 3.0 + 5.0 * Uniform();
            ship.shipType = Uniform() < 0.6 ? 30 : 37;
            ship.draught = 0;
        }
        beam = std::min(beam, 60.0);
        const double stern = length * (0.1 + 0.2 * Uniform());
        ship.b = static_cast<uint32_t>(std::lround(stern));
        // Taken as the remainder, so that bow and stern add up to the rounded length: 105.4 m with
        // 20.6 m astern gives 21 and 84. The stern part is at most 0.3 of the length, so the
        // unsigned difference stays positive.
        ship.a = static_cast<uint32_t>(std::lround(length)) - ship.b;
        ship.c = static_cast<uint32_t>(std::lround(beam / 2.0 + 2.0 * (Uniform() - 0.5)));
        // The remainder of the rounded beam; the min keeps the unsigned subtraction from wrapping
        // below zero.
        ship.d = static_cast<uint32_t>(std::lround(beam)) - std::min(ship.c, static_cast<uint32_t>(std::lround(beam)));
    }

    // Each draw is a statement of its own: the operands of one expression may be evaluated in any order (GCC and
    // clang take them in opposite orders), and the names must not depend on the compiler.
    void Names(HarbourShip& ship, uint32_t index)
    {
        if (ship.classA && Uniform() < 0.7) {
            const char* const first = kSyllables[Whole(0, 15)];
            const char* const second = kSyllables[Whole(0, 15)];
            const int32_t number = Whole(1, 399);
            ship.name = std::string(first) + " " + second + " " + std::to_string(number);
        } else if (ship.classA) {
            const char* const word = kWords[Whole(0, 7)];
            const char* const noun = kNouns[Whole(0, 7)];
            ship.name = std::string(word) + " " + noun;
        } else {
            const char* const syllable = kSyllables[Whole(0, 15)];
            const int32_t number = Whole(1000, 9999);
            ship.name = std::string(syllable) + " YU " + std::to_string(number);
        }
        // The letters come from the index, so their pairs repeat only after 676 ships; index 27
        // gives BBB and two drawn digits.
        ship.callSign = "B" + std::string(1, static_cast<char>('A' + index % 26)) +
                        std::string(1, static_cast<char>('A' + (index / 26) % 26)) + std::to_string(Whole(10, 99));
    }

    // A reference, not a copy: the options must outlive the maker.
    const HarbourTrafficOptions& options_;
    std::mt19937 random_;
};

// The ship's path back from the end, one point a second, its course turning back at the rate of turn.
ShipTrack PathBack(const HarbourShip& ship, int32_t seconds)
{
    ShipTrack track;
    // One more than the seconds, as both ends of the window have a point.
    const size_t count = static_cast<size_t>(seconds) + 1;
    track.east.resize(count);
    track.north.resize(count);
    track.course.resize(count);
    double east = ship.east;
    double north = ship.north;
    double course = ship.course;
    const double speed = ship.knots * kKnot;
    for (size_t s = 0; s < count; ++s) {
        track.east[s] = east;
        track.north[s] = north;
        track.course[s] = std::fmod(course + 360.0, 360.0);
        // Half a second's turn on either side of the step keeps the path on the arc.
        const double mid = (course - ship.turn / 2.0) * kRadians;
        // Subtracts one second's run, since the loop goes back in time: a ship steering 90 at 10
        // knots was 5.14 m further west a second earlier.
        east -= speed * std::sin(mid);
        north -= speed * std::cos(mid);
        course -= ship.turn;
    }
    return track;
}

// The AIS rate-of-turn indicator of a turn in degrees a minute.
int32_t RotIndicator(double degreesPerMinute)
{
    // The root is taken of the size alone and the sign put back at the end. A turn of 10 degrees a
    // minute gives 14.97, so 15; the cap of 126 is far above what ShipMaker's turns reach, 26 at
    // 30 degrees a minute.
    const double indicator = 4.733 * std::sqrt(std::abs(degreesPerMinute));
    const int32_t whole = std::min(126, static_cast<int32_t>(std::lround(indicator)));
    return degreesPerMinute < 0.0 ? -whole : whole;
}

// A message may need several sentences. They get the same time and are added in a row, and the
// stable sort in HarbourSentences then keeps them together and in order.
void AddSentences(std::vector<TimedSentence>& out, int64_t time, const AisBitWriter& bits, bool channelB)
{
    AisSentenceOptions options;
    options.channel = channelB ? "B" : "A";
    for (std::string& text : AisSentences(bits, options)) {
        out.push_back({time, std::move(text)});
    }
}

// Class A sends one message with everything; class B splits it in two, the name in part A and the
// type, call sign and dimensions in part B, both at the same time.
void AddStatic(std::vector<TimedSentence>& out, int64_t time, const HarbourShip& ship)
{
    if (ship.classA) {
        RawStaticVoyage report;
        report.mmsi = ship.mmsi;
        // Stays within seven digits, from 9000000 to 9999998, and is the same for an MMSI on each
        // run.
        report.imo = 9000000 + ship.mmsi % 999999;
        report.callSign = ship.callSign;
        report.name = ship.name;
        report.shipType = ship.shipType;
        report.a = ship.a;
        report.b = ship.b;
        report.c = ship.c;
        report.d = ship.d;
        report.epfd = 1;
        report.draught = ship.draught;
        report.destination = "CNSHA";
        AddSentences(out, time, EncodeStaticVoyage(report), ship.mmsi % 2 == 0);
        return;
    }
    RawStaticPartA partA;
    partA.mmsi = ship.mmsi;
    partA.name = ship.name;
    AddSentences(out, time, EncodeStaticPartA(partA), false);
    RawStaticPartB partB;
    partB.mmsi = ship.mmsi;
    partB.shipType = ship.shipType;
    partB.vendor = "HWD";
    partB.callSign = ship.callSign;
    partB.a = ship.a;
    partB.b = ship.b;
    partB.c = ship.c;
    partB.d = ship.d;
    AddSentences(out, time, EncodeStaticPartB(partB), true);
}

// The back value is both the index into the track and the seconds before the end, so it must agree
// with the time passed in.
void AddPosition(std::vector<TimedSentence>& out, int64_t time, const HarbourShip& ship, const ShipTrack& track,
                 size_t back, const HarbourTrafficOptions& options)
{
    const double latitude = options.latitude + track.north[back] / kEarthRadius / kRadians;
    // Metres to degrees on a flat area: a degree of longitude shrinks with the cosine of the
    // latitude, taken at the centre for all ships.
    const double longitude =
        options.longitude + track.east[back] / (kEarthRadius * std::cos(options.latitude * kRadians)) / kRadians;
    const double course = track.course[back];
    // Adding 360 keeps a negative offset from going below zero: course 1 with offset -3 gives 358.
    // The remainder after rounding turns 359.7 into 0, not 360. The value 511 stands for no
    // heading.
    const uint32_t heading =
        ship.heading ? static_cast<uint32_t>(std::lround(std::fmod(course + ship.headingOffset + 360.0, 360.0))) % 360
                     : 511;
    const uint32_t sog = static_cast<uint32_t>(std::lround(ship.knots * 10.0));
    // Tenths of a degree, wrapped after rounding: 359.96 rounds to 3600 and becomes 0.
    const uint32_t cog = static_cast<uint32_t>(std::lround(course * 10.0)) % 3600;
    const uint32_t second = static_cast<uint32_t>(time % 60);
    if (ship.classA) {
        RawPositionReport report;
        report.type = 1;
        report.mmsi = ship.mmsi;
        report.status = ship.knots < 0.5 ? 1 : 0;
        // The turn is held per second, while the indicator is defined per minute.
        report.rot = RotIndicator(ship.turn * 60.0);
        report.sog = sog;
        report.accuracy = 1;
        report.longitude = AisAngle(longitude);
        report.latitude = AisAngle(latitude);
        report.cog = cog;
        report.heading = heading;
        report.second = second;
        AddSentences(out, time, EncodePositionReport(report), back % 2 == 1);
        return;
    }
    RawClassBPosition report;
    report.mmsi = ship.mmsi;
    report.sog = sog;
    report.longitude = AisAngle(longitude);
    report.latitude = AisAngle(latitude);
    report.cog = cog;
    report.heading = heading;
    report.second = second;
    AddSentences(out, time, EncodeClassBPosition(report), back % 2 == 1);
}

// Drops track points older than the display's track time, counted from now, and frees tracks left
// empty. It takes the table's mutex for the whole walk, so the caller must not hold it.
void TrimTracks(int64_t now)
{
    const int32_t keep = ShipDisplaySettings::Instance().targetTrackTime.load();
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    for (const std::unique_ptr<ShipRecord>& target : table.Targets()) {
        if (target->track) {
            target->track->DropOlderThan(now, keep);
            if (target->track->Empty()) {
                target->FreeTrack();
            }
        }
    }
}

}  // namespace

std::vector<TimedSentence> HarbourSentences(const HarbourTrafficOptions& options)
{
    std::vector<TimedSentence> out;
    ShipMaker maker(options);
    for (uint32_t index = 0; index < options.ships; ++index) {
        const HarbourShip ship = maker.Make(index);
        const ShipTrack track = PathBack(ship, options.seconds);
        // Reports from the first one inside the window up to the last, phase seconds before the end.
        int64_t back = ship.phase;
        // With an interval of 10, a phase of 3 and 60 seconds, back climbs to 53, and the reports
        // go out at 53, 43 and so on down to 3 seconds before the end.
        while (back + ship.interval <= options.seconds) {
            back += ship.interval;
        }
        bool first = true;
        // The signed type matters: with phase 0 the last step takes back below zero, which ends
        // the loop.
        for (; back >= ship.phase; back -= ship.interval) {
            const int64_t time = options.endTime - back;
            AddPosition(out, time, ship, track, static_cast<size_t>(back), options);
            if (first && ship.sendsStatic) {
                // Static data goes out once per ship, a second after her first position, but not
                // past the end of the window.
                AddStatic(out, std::min(time + 1, options.endTime), ship);
            }
            first = false;
        }
    }
    // Stable, so that sentences of the same second stay in ship order and the result is the same
    // on each run.
    std::stable_sort(out.begin(), out.end(),
                     [](const TimedSentence& a, const TimedSentence& b) { return a.time < b.time; });
    return out;
}

void FeedHarbourTraffic(const HarbourTrafficOptions& options, FakeClock& clock)
{
    const std::vector<TimedSentence> sentences = HarbourSentences(options);
    SentenceFramer framer;
    int64_t nextTrim = options.endTime - options.seconds + kTrimInterval;
    clock.SetCalendarSeconds(options.endTime - options.seconds);
    for (const TimedSentence& sentence : sentences) {
        // A loop, not a single test: a gap between sentences longer than the interval runs each
        // trim that fell due, at its own time and before the sentence is framed.
        while (nextTrim <= sentence.time) {
            clock.SetCalendarSeconds(nextTrim);
            TrimTracks(nextTrim);
            nextTrim += kTrimInterval;
        }
        clock.SetCalendarSeconds(sentence.time);
        // Kept in a variable because Append is given a bare pointer into it; the line ending
        // closes the sentence for the framer.
        const std::string line = sentence.text + "\r\n";
        framer.Append(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    }
    // The last sentence may come before the end, so the clock is moved there and the tracks are
    // trimmed once more for that time.
    clock.SetCalendarSeconds(options.endTime);
    TrimTracks(options.endTime);
}

}  // namespace Velkor::TestSupport
