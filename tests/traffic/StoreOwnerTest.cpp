// The ship stores' owner: every writer of the live inputs (each kind of sentence the dispatch applies, and the own
// ship's server record) leaves the stores alone while the player holds them for a playback session, and writes them
// once they are the live inputs' again; a playback session's writes go only to stores of that session; a store
// emptied for a new generation of a live input refuses that input's writers of older generations.
#include "traffic/StoreOwner.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/traffic/TrafficFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::AidSentences;
using TestSupport::PositionSentence;
using TestSupport::StaticVoyageSentences;

constexpr int64_t kStoreOwnerNow = 1700000000;
constexpr uint32_t kLiveOwnMmsi = 413000001;
constexpr uint32_t kLiveOtherMmsi = 413000002;

class StoreOwnerTest : public testing::Test {
protected:
    StoreOwnerTest()
    {
        clock_.AdvanceMilliseconds(3600000);
        clock_.SetCalendarSeconds(kStoreOwnerNow);
        TestSupport::ResetTrafficState();
    }
    ~StoreOwnerTest() override { TestSupport::ResetTrafficState(); }

    FakeClock clock_;
    ScopedClock scoped_{clock_};
    TestSupport::ScopedTimeZone zone_{"UTC0"};
};

TEST_F(StoreOwnerTest, NoLiveWriterReachesStoresThatBelongToPlayback)
{
    ShipRecord serverRecord(kLiveOwnMmsi);
    serverRecord.MoveToQuiet(false, kStoreOwnerNow - 2, 122000000, 31000000, CurrentTrafficProjection());
    const struct {
        const char* name;
        bool ownMmsiSet;
        std::vector<std::string> sentences;  // handed to the dispatch in turn
        bool serverRecord;                   // the own ship's server record after them
    } cases[] = {
        {"a target's position report", false, {PositionSentence(kLiveOtherMmsi, false, 31.0, 122.0)}, false},
        {"the own transponder's report", false, {PositionSentence(kLiveOwnMmsi, true, 31.0, 122.0)}, false},
        {"a report of the own MMSI", true, {PositionSentence(kLiveOwnMmsi, false, 31.0, 122.0)}, false},
        {"the own transponder's report, MMSI set", true, {PositionSentence(kLiveOwnMmsi, true, 31.0, 122.0)}, false},
        {"a target's static data", false, StaticVoyageSentences(kLiveOtherMmsi, "LIVE SHIP", false), false},
        {"the own transponder's static data", false, StaticVoyageSentences(kLiveOwnMmsi, "LIVE SHIP", true), false},
        {"an aid to navigation", false, AidSentences(994130001, "BUOY", 31.1, 122.1), false},
        {"RMC", false, {TestSupport::Rmc(31.0, 122.0)}, false},
        {"GGA", false, {TestSupport::Gga(31.0, 122.0, 9)}, false},
        {"VTG", false, {TestSupport::Vtg("090.0", "010.0")}, false},
        {"ROT", false, {TestSupport::Rot("12.5", 'A')}, false},
        {"the own ship's server record", true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool live : {false, true}) {
            SCOPED_TRACE(live ? "live stores" : "stores of a playback session");
            TestSupport::ResetTrafficState();
            OwnMmsi().store(c.ownMmsiSet ? kLiveOwnMmsi : kNoMmsi);
            HistoryPlayer& player = HistoryPlayer::Instance();
            if (live) {
                player.ReturnStores();
            } else {
                player.TakeStores();
            }
            const TestSupport::ShipStores before = TestSupport::ReadShipStores();
            for (const std::string& sentence : c.sentences) {
                DispatchSentence(sentence);
            }
            if (c.serverRecord) {
                ApplyOwnShipFromServer(serverRecord);
            }
            // Refused while playback holds the stores; written once they are the live inputs'.
            EXPECT_EQ(TestSupport::ReadShipStores() == before, !live);
        }
    }
}

TEST_F(StoreOwnerTest, APlaybackSessionWritesOnlyItsOwnStores)
{
    const StoreOwner first = StoreOwner::Playback(1);
    const StoreOwner second = StoreOwner::Playback(2);
    EXPECT_FALSE(first == second);
    EXPECT_FALSE(first == StoreOwner::Live());

    TargetTable& table = TargetTable::Instance();
    OwnShipState& own = OwnShipState::Instance();
    table.ClearFor(second);
    {
        std::lock_guard lock(own.Mutex());
        own.ResetFor(second);
    }
    {
        std::lock_guard lock(table.Mutex());
        EXPECT_TRUE(table.Takes(second));
        EXPECT_FALSE(table.Takes(first));
        EXPECT_FALSE(table.Takes(StoreOwner::Live()));
    }
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_TRUE(own.Takes(second));
        EXPECT_FALSE(own.Takes(first));
        EXPECT_FALSE(own.Takes(StoreOwner::Live()));
    }
    // The source mode, which readers take without the mutex, is set only for the session the state belongs to.
    EXPECT_FALSE(own.SetSourceMode(first, SourceMode::OwnGps));
    EXPECT_EQ(own.sourceMode.load(), SourceMode::None);
    EXPECT_TRUE(own.SetSourceMode(second, SourceMode::OwnGps));
    EXPECT_EQ(own.sourceMode.load(), SourceMode::OwnGps);

    // Emptying keeps the owner: a plain Clear and Reset are no handover.
    table.Clear();
    {
        std::lock_guard lock(own.Mutex());
        own.Reset();
        EXPECT_TRUE(own.Takes(second));
    }
    std::lock_guard lock(table.Mutex());
    EXPECT_TRUE(table.Takes(second));
}

TEST_F(StoreOwnerTest, AStoreRefusesALiveInputsWritersOfOlderGenerations)
{
    // A store's owner, handed over step by step; each step asks whether a writer is taken. The answers follow the
    // rule worked by hand: a session's writer only while the store is that session's; while the store is the live
    // inputs', the generationless writer always, an input's writer when its generation is at least the last one the
    // store was handed for that input (0 until then), the other input's generations untouched.
    const StoreOwner position2 = StoreOwner::Live(LiveInput::Position, 2);
    const StoreOwner position3 = StoreOwner::Live(LiveInput::Position, 3);
    const StoreOwner position4 = StoreOwner::Live(LiveInput::Position, 4);
    const StoreOwner service0 = StoreOwner::Live(LiveInput::AisService, 0);
    const StoreOwner service1 = StoreOwner::Live(LiveInput::AisService, 1);
    const struct {
        std::optional<StoreOwner> handTo;  // handed before the question
        StoreOwner writer;
        bool taken;
    } steps[] = {
        {position3, position2, false},
        {std::nullopt, position3, true},
        {std::nullopt, position4, true},
        {std::nullopt, service0, true},
        {std::nullopt, StoreOwner::Live(), true},
        {std::nullopt, StoreOwner::Playback(1), false},
        {StoreOwner::Playback(5), position3, false},
        {std::nullopt, StoreOwner::Live(), false},
        {std::nullopt, StoreOwner::Playback(5), true},
        {std::nullopt, StoreOwner::Playback(4), false},
        // Given back to the live inputs with no generation named: the generations stay as they were.
        {StoreOwner::Live(), position2, false},
        {std::nullopt, position3, true},
        {std::nullopt, StoreOwner::Playback(5), false},
        {service1, service0, false},
        {std::nullopt, service1, true},
        {std::nullopt, position3, true},
    };
    TargetTable& table = TargetTable::Instance();
    OwnShipState& own = OwnShipState::Instance();
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        if (step.handTo) {
            table.ClearFor(*step.handTo);
            std::lock_guard lock(own.Mutex());
            own.ResetFor(*step.handTo);
        }
        {
            std::lock_guard lock(table.Mutex());
            EXPECT_EQ(table.Takes(step.writer), step.taken);
        }
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.Takes(step.writer), step.taken);
    }
}

TEST_F(StoreOwnerTest, ASourceWritesInTheGenerationItTookUpAtItsStart)
{
    // A position source started and taken up in generation 0; the input changes (the own ship emptied for generation
    // 1): its lines are refused, also once it is started again until it takes that up (a new connection), and the
    // other input's writes go on. Generation numbers by hand: the counter starts at 0 and counts one per change.
    LiveSourceWriter source(LiveInput::Position);
    source.Start();
    source.TakeUp();
    EXPECT_EQ(source.Writer(), StoreOwner::Live(LiveInput::Position, 0));
    const StoreOwner changed = NewLiveGeneration(LiveInput::Position);
    EXPECT_EQ(changed, StoreOwner::Live(LiveInput::Position, 1));
    EXPECT_EQ(LiveGenerationInForce(LiveInput::Position), changed);
    EXPECT_EQ(LiveGenerationInForce(LiveInput::AisService), StoreOwner::Live(LiveInput::AisService, 0));
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ResetFor(changed);
    }
    const TestSupport::ShipStores empty = TestSupport::ReadShipStores();
    const std::string fix = TestSupport::Rmc(31.0, 122.0);
    DispatchSentence(fix, source.Writer());
    EXPECT_EQ(TestSupport::ReadShipStores(), empty);
    source.Start();
    DispatchSentence(fix, source.Writer());
    EXPECT_EQ(TestSupport::ReadShipStores(), empty);
    // The AIS service's record of the own MMSI, of a feed started before the position input changed, still moves
    // her.
    OwnMmsi().store(kLiveOwnMmsi);
    ShipRecord serverRecord(kLiveOwnMmsi);
    serverRecord.MoveToQuiet(false, kStoreOwnerNow - 2, 122000000, 31000000, CurrentTrafficProjection());
    ApplyOwnShipFromServer(serverRecord, StoreOwner::Live(LiveInput::AisService, 0));
    EXPECT_EQ(TestSupport::ReadShipStores().ownLatitude, 31000000);
    OwnMmsi().store(kNoMmsi);
    source.TakeUp();
    EXPECT_EQ(source.Writer(), changed);
    DispatchSentence(fix, source.Writer());
    EXPECT_EQ(TestSupport::ReadShipStores().talker, "GP");
}

}  // namespace
}  // namespace Velkor
