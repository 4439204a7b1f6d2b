// The target table: records, look-ups, removal, clearing, the name index, the cell keys and the link through
// which ship records mirror their positions and names into the program's table.
#include "traffic/TargetTable.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/AisServerWriter.h"
#include "tests/traffic/TrafficFakes.h"

namespace Velkor {
namespace {

TEST(TargetTable, FindOrAddCreatesResetRecordsInOrder)
{
    TargetTable table;
    EXPECT_EQ(table.FindOrAdd(kNoMmsi), nullptr);
    EXPECT_TRUE(table.Targets().empty());

    ShipRecord* first = table.FindOrAdd(412000001);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mmsi, 412000001u);
    EXPECT_EQ(first->navigationStatus, 15);
    EXPECT_EQ(first->latitude, INT_MAX);
    EXPECT_EQ(first->longitude, INT_MAX);
    EXPECT_EQ(first->x, kNotProjected);

    ShipRecord* zero = table.FindOrAdd(0);  // MMSI 0 is accepted
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(table.FindOrAdd(412000001), first);
    ASSERT_EQ(table.Targets().size(), 2u);
    EXPECT_EQ(table.Targets()[0].get(), first);
    EXPECT_EQ(table.Targets()[1].get(), zero);
    EXPECT_EQ(table.Find(0), zero);
    EXPECT_EQ(table.Find(5), nullptr);
    EXPECT_EQ(table.Targets().size(), 2u);  // Find creates nothing
}

TEST(TargetTable, AidsAndLightsHaveTheirOwnLists)
{
    TargetTable table;
    EXPECT_EQ(table.FindOrAddAtoN(kNoMmsi), nullptr);
    EXPECT_EQ(table.FindOrAddLight(kNoMmsi), nullptr);
    AtoNRecord* aid = table.FindOrAddAtoN(992000001);
    LightRecord* light = table.FindOrAddLight(992000001);
    ASSERT_NE(aid, nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(aid->latitude, INT_MAX);
    EXPECT_EQ(aid->x, kNotProjected);
    EXPECT_EQ(light->id, 992000001u);
    EXPECT_EQ(light->time, 0);
    EXPECT_EQ(light->latitude, INT_MAX);
    EXPECT_EQ(light->y, kNotProjected);
    EXPECT_EQ(table.FindOrAddAtoN(992000001), aid);
    EXPECT_EQ(table.FindAtoN(992000001), aid);
    EXPECT_EQ(table.FindLight(992000001), light);
    EXPECT_EQ(table.Find(992000001), nullptr);
    EXPECT_EQ(table.FindLight(1), nullptr);
    EXPECT_EQ(table.Aids().size(), 1u);
    EXPECT_EQ(table.Lights().size(), 1u);
    EXPECT_TRUE(table.Targets().empty());

    EXPECT_TRUE(table.RemoveAtoN(992000001));
    EXPECT_FALSE(table.RemoveAtoN(992000001));
    EXPECT_TRUE(table.RemoveLight(992000001));
    EXPECT_FALSE(table.RemoveLight(992000001));
    EXPECT_TRUE(table.Aids().empty());
    EXPECT_TRUE(table.Lights().empty());
    EXPECT_EQ(table.FindAtoN(992000001), nullptr);
}

TEST(TargetTable, RemoveTakesTheTargetAndItsNameOut)
{
    TargetTable table;
    for (uint32_t mmsi : {1u, 2u, 3u}) {
        table.FindOrAdd(mmsi);
    }
    ShipRecord* two = table.Find(2);
    std::strcpy(two->name, "SHARED NAME");
    table.NameIndex().Add("SHARED NAME", 2);
    table.NameIndex().Add("SHARED NAME", 3);
    EXPECT_TRUE(table.Remove(2));
    EXPECT_FALSE(table.Remove(2));
    EXPECT_EQ(table.Find(2), nullptr);
    ASSERT_EQ(table.Targets().size(), 2u);
    EXPECT_EQ(table.Targets()[0]->mmsi, 1u);
    EXPECT_EQ(table.Targets()[1]->mmsi, 3u);
    EXPECT_FALSE(table.NameIndex().Contains("SHARED NAME", 2));
    EXPECT_TRUE(table.NameIndex().Contains("SHARED NAME", 3));
}

TEST(TargetTable, TheNameIndexGivesANameHeldForAnMmsi)
{
    TargetTable table;
    TargetNameIndex& index = table.NameIndex();
    index.Add("SHARED NAME", 2);
    index.Add("SHARED NAME", 3);
    index.Add("ZULU", 4);
    index.Add("ALPHA", 4);
    struct Case {
        uint32_t mmsi;
        std::string name;
    } cases[] = {{2, "SHARED NAME"}, {3, "SHARED NAME"}, {4, "ALPHA"}, {5, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(index.NameOf(c.mmsi), c.name) << c.mmsi;
    }
    index.Remove("ALPHA", 4);
    EXPECT_EQ(index.NameOf(4), "ZULU");
}

// The names go with the ships they belong to; the skip set stays. A plain Clear is no handover; ClearFor is one.
TEST(TargetTable, ClearKeepsTheSkipSetAndEmptiesTheNameIndex)
{
    TargetTable table;
    table.FindOrAdd(7);
    table.FindOrAddAtoN(8);
    table.FindOrAddLight(9);
    table.lightCells[GridCellKey(0, 0)] = 4;
    table.fullCells[GridCellKey(0, 0)] = 5;
    table.skipSet.insert(7);
    table.NameIndex().Add("SEVEN", 7);
    table.pickedMmsi = 7;
    for (double& result : table.pickedResults) {
        result = 12.5;
    }
    table.Clear();
    EXPECT_TRUE(table.Targets().empty());
    EXPECT_TRUE(table.Aids().empty());
    EXPECT_TRUE(table.Lights().empty());
    EXPECT_EQ(table.Find(7), nullptr);
    EXPECT_EQ(table.FindAtoN(8), nullptr);
    EXPECT_EQ(table.FindLight(9), nullptr);
    EXPECT_TRUE(table.lightCells.empty());
    EXPECT_TRUE(table.fullCells.empty());
    EXPECT_EQ(table.pickedMmsi, kNoMmsi);
    EXPECT_EQ(table.pickedResults[0], -1.0);
    EXPECT_EQ(table.pickedResults[1], -1.0);
    EXPECT_EQ(table.pickedResults[2], -1.0);
    EXPECT_EQ(table.pickedResults[3], 12.5);
    EXPECT_TRUE(table.IsInSkipSet(7));
    EXPECT_FALSE(table.IsInSkipSet(8));
    EXPECT_FALSE(table.NameIndex().Contains("SEVEN", 7));
    EXPECT_EQ(table.NameIndex().Size(), 0u);
    EXPECT_EQ(table.Handovers(), 0u);
    table.NameIndex().Add("SEVEN", 7);
    table.ClearFor(StoreOwner::Playback(1));
    EXPECT_EQ(table.NameIndex().Size(), 0u);
    EXPECT_EQ(table.Handovers(), 1u);
    table.ClearFor(StoreOwner::Live());
    EXPECT_EQ(table.Handovers(), 2u);
}

// The ships a jump of the clock leaves without a fix for longer than the drop time, or with a fix after the time it
// jumped to (a seek back), go together, the picked one too, with her light record; what the table still holds a
// record of the clock's time of stays. Ages by hand: the drop time is 1200 s, and a ship goes once her last fix
// lies more than that before now, or any time after it.
TEST(TargetTable, ASweepTakesOutWhatTheClockLeftStaleThePickedShipToo)
{
    constexpr int64_t kSweptAt = 1710000000;
    constexpr int64_t kDropTime = 1200;
    const struct {
        const char* what;
        uint32_t mmsi;
        int64_t targetTime;  // -1: no target record
        int64_t lightTime;   // -1: no light record
        bool targetStays;
        bool lightStays;
        bool gone;  // given as gone: the table holds nothing of her any more
    } ships[] = {
        {"a target and her light 1201 s old", 101, kSweptAt - 1201, kSweptAt - 1201, false, false, true},
        {"a target of exactly the drop time", 102, kSweptAt - 1200, kSweptAt - 1200, true, true, false},
        {"a target not timed yet", 103, 0, -1, true, false, false},
        {"a target 10 s old", 104, kSweptAt - 10, kSweptAt - 10, true, true, false},
        {"a light record alone, a day old", 105, -1, kSweptAt - 86400, false, false, true},
        {"a stale target whose light is fresh", 106, kSweptAt - 5000, kSweptAt - 5, false, true, false},
        {"a target a day old without a light", 107, kSweptAt - 86400, -1, false, false, true},
        {"a target and her light 1 s after now", 108, kSweptAt + 1, kSweptAt + 1, false, false, true},
        {"a target and her light of now exactly", 109, kSweptAt, kSweptAt, true, true, false},
        {"a light record alone, an hour after now", 110, -1, kSweptAt + 3600, false, false, true},
        {"a target after now whose light is of now", 111, kSweptAt + 600, kSweptAt, false, true, false},
    };
    const struct {
        const char* what;
        uint32_t picked;
        uint32_t pickedAfter;
    } picks[] = {
        {"the picked ship stale", 101, kNoMmsi},
        {"the picked ship fresh", 104, 104},
        {"the picked ship after now", 108, kNoMmsi},
        {"nothing picked", kNoMmsi, kNoMmsi},
    };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.what);
        TargetTable table;
        std::vector<uint32_t> expectedGone;
        for (const auto& ship : ships) {
            if (ship.targetTime >= 0) {
                ShipRecord* target = table.FindOrAdd(ship.mmsi);
                target->time = ship.targetTime;
                table.NameIndex().Add("SHIP " + std::to_string(ship.mmsi), ship.mmsi);
            }
            if (ship.lightTime >= 0) {
                table.FindOrAddLight(ship.mmsi)->time = ship.lightTime;
            }
            if (ship.gone) {
                expectedGone.push_back(ship.mmsi);
            }
        }
        table.pickedMmsi = pick.picked;
        for (double& result : table.pickedResults) {
            result = 3.5;
        }

        EXPECT_EQ(table.SweepStale(kSweptAt, kDropTime), expectedGone);
        for (const auto& ship : ships) {
            SCOPED_TRACE(ship.what);
            EXPECT_EQ(table.Find(ship.mmsi) != nullptr, ship.targetStays);
            EXPECT_EQ(table.FindLight(ship.mmsi) != nullptr, ship.lightStays);
            EXPECT_EQ(table.NameIndex().Contains("SHIP " + std::to_string(ship.mmsi), ship.mmsi), ship.targetStays);
        }
        EXPECT_EQ(table.pickedMmsi, pick.pickedAfter);
        // The pick's results go with her: none (-1) for the first three; the two further values are left.
        const double kept = pick.pickedAfter == pick.picked ? 3.5 : -1.0;
        EXPECT_EQ(table.pickedResults[0], kept);
        EXPECT_EQ(table.pickedResults[1], kept);
        EXPECT_EQ(table.pickedResults[2], kept);
        EXPECT_EQ(table.pickedResults[3], 3.5);

        // The sweep counts once; one that finds nothing stale does not count; what went is taken once.
        EXPECT_EQ(table.ShipListChanges(), 1u);
        EXPECT_TRUE(table.SweepStale(kSweptAt, kDropTime).empty());
        EXPECT_EQ(table.ShipListChanges(), 1u);
        EXPECT_EQ(table.TakeSwept(), expectedGone);
        EXPECT_TRUE(table.TakeSwept().empty());
    }
}

// A handover counts as ships leaving together and forgets what the sweeps took out: the side that had the table
// closes every card with it.
TEST(TargetTable, AHandoverCountsAsAListChangeAndForgetsTheSweptShips)
{
    TargetTable table;
    table.FindOrAdd(201)->time = 1000;
    table.FindOrAdd(202)->time = 5000;
    EXPECT_EQ(table.SweepStale(5000, 1200), std::vector<uint32_t>{201});
    EXPECT_EQ(table.ShipListChanges(), 1u);
    table.ClearFor(StoreOwner::Playback(1));
    EXPECT_EQ(table.ShipListChanges(), 2u);
    EXPECT_TRUE(table.TakeSwept().empty());
    // A plain Clear is no handover.
    table.Clear();
    EXPECT_EQ(table.ShipListChanges(), 2u);
}

TEST(TargetTable, NewTableHasNothingPicked)
{
    TargetTable table;
    EXPECT_EQ(table.pickedMmsi, kNoMmsi);
    EXPECT_EQ(table.pickedResults[0], -1.0);
    EXPECT_EQ(table.pickedResults[2], -1.0);
}

TEST(TargetNameIndex, AddRemoveAndPrefixSearch)
{
    TargetNameIndex index;
    index.Add("", 1);
    EXPECT_EQ(index.Size(), 0u);
    index.Add("HAI FENG", 1);
    index.Add("HAI FENG", 1);  // the same pair once only
    index.Add("HAI FENG", 2);  // ships may share a name
    index.Add("HAI AN", 3);
    index.Add("HAIXING", 4);
    index.Add("HA", 5);
    index.Add("OCEAN", 6);
    EXPECT_EQ(index.Size(), 6u);

    using Hits = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(index.FindByPrefix("HAI ", 50), (Hits{{"HAI AN", 3}, {"HAI FENG", 1}, {"HAI FENG", 2}}));
    EXPECT_EQ(index.FindByPrefix("HAI", 2), (Hits{{"HAI AN", 3}, {"HAI FENG", 1}}));
    EXPECT_EQ(index.FindByPrefix("CEAN", 50), Hits{});  // a prefix, not a substring
    EXPECT_EQ(index.FindByPrefix("ZZ", 50), Hits{});

    index.Remove("", 1);
    index.Remove("HAI FENG", 9);
    EXPECT_EQ(index.Size(), 6u);
    index.Remove("HAI FENG", 1);
    EXPECT_FALSE(index.Contains("HAI FENG", 1));
    EXPECT_TRUE(index.Contains("HAI FENG", 2));
}

// The index counts each change of its pairs, and only those: the ship search fills its list again when the count
// has moved. Each step's expected count is the steps before it that changed a pair, counted by hand.
TEST(TargetNameIndex, CountsEveryChangeOfItsPairsAndNothingElse)
{
    TargetNameIndex index;
    const struct {
        const char* what;
        void (*step)(TargetNameIndex&);
        uint64_t changes;
    } steps[] = {
        {"an empty name", [](TargetNameIndex& i) { i.Add("", 1); }, 0},
        {"a ship named", [](TargetNameIndex& i) { i.Add("ABLE", 1); }, 1},
        {"the same pair again", [](TargetNameIndex& i) { i.Add("ABLE", 1); }, 1},
        {"a second ship of the same name", [](TargetNameIndex& i) { i.Add("ABLE", 2); }, 2},
        {"a pair the index does not hold", [](TargetNameIndex& i) { i.Remove("ABLE", 9); }, 2},
        {"a ship renamed", [](TargetNameIndex& i) { i.Remove("ABLE", 2); i.Add("BAKER", 2); }, 4},
        {"every name of a ship the index does not hold", [](TargetNameIndex& i) { i.RemoveMmsi(7); }, 4},
        {"every name of a ship gone", [](TargetNameIndex& i) { i.RemoveMmsi(1); }, 5},
        {"looked at", [](TargetNameIndex& i) { (void)i.FindByPrefix("B", 50); (void)i.NameOf(2); }, 5},
        {"emptied", [](TargetNameIndex& i) { i.Clear(); }, 6},
        {"emptied when empty", [](TargetNameIndex& i) { i.Clear(); }, 6},
    };
    EXPECT_EQ(index.Changes(), 0u);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.step(index);
        EXPECT_EQ(index.Changes(), step.changes);
    }
}

TEST(GridCellKey, DegreesInBothHalves)
{
    struct Case {
        int32_t longitude;
        int32_t latitude;
        int latitudeDegree;
        int longitudeDegree;
    };
    const Case cases[] = {
        {-500000, 45200000, 45, -1},
        {180000000, 90000000, 89, 179},
        {-180000000, -90000000, -90, -180},
        {0, 0, 0, 0},
        {-1, -1, -1, -1},
        {122999999, 31000000, 31, 122},
        {INT_MAX, INT_MAX, 89, 179},
        {INT_MIN, INT_MIN, -90, -180},
    };
    for (const Case& c : cases) {
        const uint32_t key = GridCellKey(c.longitude, c.latitude);
        EXPECT_EQ(static_cast<int16_t>(key >> 16), c.latitudeDegree) << c.longitude << " " << c.latitude;
        EXPECT_EQ(static_cast<int16_t>(key & 0xFFFF), c.longitudeDegree) << c.longitude << " " << c.latitude;
    }
    EXPECT_EQ(GridCellKey(-500000, 45200000), 0x002DFFFFu);
    EXPECT_EQ(GridCellKey(-1, -1), 0xFFFFFFFFu);
}

TEST(TargetTable, ProgramTableMirrorsPositionsAndNames)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    ShipRecord* target = table.FindOrAdd(412777001);
    ASSERT_NE(target, nullptr);
    target->MoveTo(false, 1700000000, 122000000, 31000000, DefaultProjection());
    const LightRecord* light = table.FindLight(412777001);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->time, 1700000000);
    EXPECT_EQ(light->latitude, 31000000);
    EXPECT_EQ(light->longitude, 122000000);
    EXPECT_EQ(light->x, target->x);
    EXPECT_EQ(light->y, target->y);

    AisStaticPartA name;
    name.mmsi = 412777001;
    std::strcpy(name.name, "Mirror Test");
    target->ApplyStaticName(false, name);
    EXPECT_TRUE(table.NameIndex().Contains("MIRROR TEST", 412777001));
    std::strcpy(name.name, "MIRROR TEST TWO");
    target->ApplyStaticName(false, name);
    EXPECT_FALSE(table.NameIndex().Contains("MIRROR TEST", 412777001));
    EXPECT_TRUE(table.Remove(412777001));
    EXPECT_FALSE(table.NameIndex().Contains("MIRROR TEST TWO", 412777001));
    EXPECT_TRUE(table.RemoveLight(412777001));
}

// A target's name goes with her also when her record was renamed meanwhile by a path that leaves the index alone (a
// server record, the online ship search): removal erases every name the index holds for her MMSI. So ships that
// come and go under two sources of names leave nothing behind, however many of them pass.
TEST(TargetTable, RemoveTakesEveryNameOfTheMmsiOut)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    const size_t before = table.NameIndex().Size();
    for (uint32_t k = 0; k < 1000; ++k) {
        const uint32_t mmsi = 412800000 + k;
        ShipRecord* target = table.FindOrAdd(mmsi);
        ASSERT_NE(target, nullptr);
        AisStaticPartA part;
        part.mmsi = mmsi;
        std::strcpy(part.name, "SENTENCE NAME");
        target->ApplyStaticName(false, part);
        // The server's record names her otherwise and leaves the index as it is.
        TestSupport::ServerTarget record;
        record.dynamicFlag = 0;
        record.staticFlag = 1;
        record.name = "SERVER NAME " + std::to_string(k % 7);
        TestSupport::Bytes bytes;
        TestSupport::AppendTargetRecord(bytes, record, true);
        size_t position = 0;
        ASSERT_TRUE(target->ReadFromBatch(bytes, position, DefaultProjection(), true));
        ASSERT_EQ(std::string(target->name), record.name);
        ASSERT_TRUE(table.NameIndex().Contains("SENTENCE NAME", mmsi));
        EXPECT_TRUE(table.Remove(mmsi));
        EXPECT_FALSE(table.NameIndex().Contains("SENTENCE NAME", mmsi));
    }
    EXPECT_EQ(table.NameIndex().Size(), before);
}

}  // namespace
}  // namespace Velkor
