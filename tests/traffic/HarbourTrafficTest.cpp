// The harbour traffic writer that the target layer's known figures, pictures and benchmarks are drawn from: the same
// options give the same ships whichever compiler built it, down to the names and call signs their static reports
// carry (each name drawn from several random numbers), as they were when those figures were recorded.
#include "tests/support/traffic/HarbourTraffic.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

struct HarbourShipIdentity {
    uint32_t mmsi = 0;
    std::string name;
    std::string callSign;

    bool operator==(const HarbourShipIdentity&) const = default;
};

void PrintTo(const HarbourShipIdentity& ship, std::ostream* out)
{
    *out << ship.mmsi << " \"" << ship.name << "\" \"" << ship.callSign << "\"";
}

TEST(HarbourTrafficTest, SeedGivesTheRecordedNamesWhicheverCompilerBuiltIt)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    TestSupport::ResetTrafficState();
    TestSupport::HarbourTrafficOptions options;
    options.ships = 12;
    options.seed = 11;
    TestSupport::FeedHarbourTraffic(options, clock);
    std::vector<HarbourShipIdentity> ships;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        for (const std::unique_ptr<ShipRecord>& target : table.Targets()) {
            ships.push_back({target->mmsi, target->name, target->callSign});
        }
    }
    TestSupport::ResetTrafficState();
    std::sort(ships.begin(), ships.end(),
              [](const HarbourShipIdentity& a, const HarbourShipIdentity& b) { return a.mmsi < b.mmsi; });

    // Two syllables and a number or a word and a noun (class A), a syllable, YU and a number (class B); the 6th
    // sends no static report.
    const std::vector<HarbourShipIdentity> recorded = {
        {413000000, "SHUN TAI 269", "BAA11"},    {413000001, "CHANG DONG 287", "BBA90"},
        {413000002, "MIN AN 293", "BCA69"},      {413000003, "HUA YU 4009", "BDA18"},
        {413000004, "NING YU 2737", "BEA27"},    {413000005, "", ""},
        {413000006, "MIN YU 2143", "BGA95"},     {413000007, "AN HAI 386", "BHA42"},
        {413000008, "NORTHERN SPIRIT", "BIA81"}, {413000009, "NING YU 2583", "BJA69"},
        {413000010, "YU SHUN 26", "BKA61"},      {413000011, "SHUN JIN 307", "BLA53"},
    };
    EXPECT_EQ(ships, recorded);
}

}  // namespace
}  // namespace Velkor
