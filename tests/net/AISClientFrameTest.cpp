// The AIS server client's handling of received frames, fed straight to OnData (no connection).
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "net/AISClient.h"
#include "tests/support/AisServerWriter.h"
#include "tests/traffic/TrafficFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// Hands frames built in memory to an AISClient as if a socket had delivered them, then checks the
// target table, the own ship state, the client's own status and the data callback. The test
// writers make the bytes, Feed passes them to OnData, and the results are read on the same thread
// as soon as OnData returns. The stores are singletons shared by the whole program, so the fixture
// resets them before and after each test. The fake clock starts at this second, which makes times
// exact: an entry of age 10 must be stored as kNow - 10.
constexpr int64_t kNow = 1700000000;

// Positions are in micro-degrees, so 121600000 is 121.6 E. The age counts seconds back from the
// clock, so the default of 5 is stored as kNow - 5. The static fields keep their defaults; a test
// that sends a name or a length also sets staticFlag.
ServerTarget Moving(int32_t longitude, int32_t latitude, uint16_t age = 5)
{
    ServerTarget target;
    target.dynamicFlag = 1;
    target.age = age;
    target.longitude = longitude;
    target.latitude = latitude;
    target.sog = 5144;
    target.cog = 9000;
    target.heading = 9100;
    target.rot = 30;
    return target;
}

PackedAid Aid(int32_t longitude, int32_t latitude)
{
    PackedAid aid;
    aid.kind = 1;
    aid.age = 60;
    aid.longitude = longitude;
    aid.latitude = latitude;
    aid.name = "BUOY";
    return aid;
}

class AISClientFrameTest : public ::testing::Test {
protected:
    AISClientFrameTest()
    {
        clock.SetCalendarSeconds(kNow);
        ResetTrafficState();
        // The callback runs inside OnData, so a plain int is enough and the count is final when
        // Feed returns.
        client.SetDataCallback([this] { ++dataChanges; });
    }
    ~AISClientFrameTest() override { ResetTrafficState(); }

    // One call stands for one read from the socket. The bytes need not begin or end at a frame
    // boundary, because the client keeps an unfinished tail for the next call.
    void Feed(const Bytes& bytes) { client.OnData(bytes.data(), static_cast<int32_t>(bytes.size())); }

    // Takes the table mutex itself, so call it only where the test does not already hold that
    // mutex.
    size_t Targets()
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        return TargetTable::Instance().Targets().size();
    }

    // Nothing of a refused frame may reach the table.
    void ExpectNothingStored()
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        EXPECT_TRUE(table.Targets().empty());
        EXPECT_TRUE(table.Aids().empty());
        EXPECT_TRUE(table.Lights().empty());
        // The cell versions matter as much as the records: area requests send them back to the
        // server, so a version left by a refused frame would announce a cell whose records were
        // never stored.
        EXPECT_TRUE(table.fullCells.empty());
        EXPECT_TRUE(table.lightCells.empty());
    }

    // Members are destroyed in reverse order, so the client goes before the manager it was given,
    // and the fake clock outlives the ScopedClock that installed it.
    FakeClock clock;
    ScopedClock installed{clock};
    ScopedTimeZone zone{"UTC0"};
    HostCache cache;
    NetManager manager{cache};
    AISClient client{manager};
    int dataChanges = 0;
};

TEST_F(AISClientFrameTest, AFrameSplitOverTwoReadsIsHandledWhenItsLastByteArrives)
{
    const Bytes frame = LightPositionsFrame(7, {LightMove(5, 10, 0, 0, 121500000, 31250000)});
    // The header has already given the full length, so with one byte short the client must hold
    // the piece and stay silent.
    Feed(Bytes(frame.begin(), frame.end() - 1));
    EXPECT_EQ(dataChanges, 0);
    Feed(Bytes(frame.end() - 1, frame.end()));
    EXPECT_EQ(dataChanges, 1);
    std::lock_guard lock(TargetTable::Instance().Mutex());
    EXPECT_NE(TargetTable::Instance().FindLight(5), nullptr);
}

TEST_F(AISClientFrameTest, EveryCompleteFrameOfAReadIsHandled)
{
    // Marks the greeting as the request in flight without a connection, so that the test can see
    // the state return to None once the stream has been handled.
    client.BeforeConnect("127.0.0.1");
    EXPECT_EQ(client.RequestInFlight(), AisRequest::Greeting);
    Bytes stream = GreetingFrame();
    const Bytes light = LightPositionsFrame(7, {LightMove(5, 10, 0, 0, 121500000, 31250000)});
    const Bytes detail = TargetDetailFrame(42, 412000001, Moving(121600000, 31300000));
    stream.insert(stream.end(), light.begin(), light.end());
    stream.insert(stream.end(), detail.begin(), detail.end());
    // Three bytes are less than the length field alone, so the client cannot yet tell how long
    // this frame is and has to keep them.
    stream.insert(stream.end(), light.begin(), light.begin() + 3);
    Feed(stream);
    // The light frame accounts for this one call. The detail stores its ship and sets
    // DetailVersion, but does not run the data callback.
    EXPECT_EQ(dataChanges, 1);
    EXPECT_EQ(client.DetailVersion(), 42);
    EXPECT_EQ(client.RequestInFlight(), AisRequest::None);
    EXPECT_EQ(Targets(), 1u);
    // The piece of the next frame waits for the rest.
    Feed(Bytes(light.begin() + 3, light.end()));
    EXPECT_EQ(dataChanges, 2);
}

TEST_F(AISClientFrameTest, ABadFrameLengthMakesTheClientStartOver)
{
    // The largest allowed length is simply waited for.
    {
        // A client of its own, because it is left waiting for the rest of a huge frame and would
        // take whatever was fed next as part of it.
        AISClient patient(manager);
        Bytes header;
        PutU32(header, static_cast<uint32_t>(AISClient::kLargestFrame));
        PutU16(header, 2);
        patient.OnData(header.data(), static_cast<int32_t>(header.size()));
        const Bytes some(1000, 0);
        patient.OnData(some.data(), static_cast<int32_t>(some.size()));
        EXPECT_EQ(patient.LastFrameError(), AisFrameError::None);
    }
    // Lengths are refused on both sides of the range: negative ones, including INT_MIN, whose
    // negation overflows, and the first one above the limit. The six header bytes are enough for
    // the error; no payload has to arrive.
    for (int32_t length : {-1, INT_MIN, AISClient::kLargestFrame + 1}) {
        SCOPED_TRACE(length);
        Bytes header;
        PutU32(header, static_cast<uint32_t>(length));
        PutU16(header, 2);
        const Bytes light = LightPositionsFrame(7, {LightMove(5, 10, 0, 0, 121500000, 31250000)});
        Feed(header);
        EXPECT_EQ(client.LastFrameError(), AisFrameError::BadFrameLength);
        ExpectNothingStored();
        // What follows starts afresh.
        Feed(light);
        EXPECT_EQ(dataChanges, 1);
        dataChanges = 0;
        ResetTrafficState();
    }
}

TEST_F(AISClientFrameTest, LightPositionsAreRunningSums)
{
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        TargetTable::Instance().FindOrAddLight(9)->time = 1;
    }
    // A move is sent as the difference from the position before it, so an entry can be placed only
    // once the earlier ones are summed. Light 6 lies at 121500000 - 1000 = 121499000 and 31250000
    // + 1000 = 31251000; light 7 then adds 601000 to the longitude and nothing to the latitude.
    Feed(LightPositionsFrame(
        7, {
               LightMove(5, 10, 0, 0, 121500000, 31250000), LightMove(6, 3, 121500000, 31250000, 121499000, 31251000),
               LightMove(7, 0, 121499000, 31251000, 122100000, 31251000), LightAge(9, 20),
               LightAge(99, 20),  // unknown: nothing is created
           }));
    EXPECT_EQ(dataChanges, 1);
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    const LightRecord* first = table.FindLight(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->longitude, 121500000);
    EXPECT_EQ(first->latitude, 31250000);
    EXPECT_EQ(first->time, kNow - 10);
    // The projected x and y have to be set along with the longitude and latitude. Forward takes
    // degrees, hence 121.5 for 121500000.
    double x = 0.0, y = 0.0;
    DefaultProjection().Forward(121.5, 31.25, x, y);
    EXPECT_DOUBLE_EQ(first->x, x);
    EXPECT_DOUBLE_EQ(first->y, y);
    const LightRecord* second = table.FindLight(6);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->longitude, 121499000);
    EXPECT_EQ(second->latitude, 31251000);
    EXPECT_EQ(second->time, kNow - 3);
    EXPECT_EQ(table.FindLight(7)->longitude, 122100000);
    // An age-only entry (bit 31 set) only sets the time.
    const LightRecord* aged = table.FindLight(9);
    EXPECT_EQ(aged->time, kNow - 20);
    EXPECT_EQ(aged->latitude, kNoPosition);
    EXPECT_EQ(table.FindLight(99), nullptr);
    EXPECT_EQ(table.Lights().size(), 4u);
    // The cells the entries fell in carry the frame's version.
    EXPECT_EQ(table.lightCells.size(), 2u);
    // Lights 5 and 6 share this cell, 121 E 31 N, while light 7 lies in 122 E 31 N. Light 9 has no
    // position and so marks no cell.
    EXPECT_EQ(table.lightCells.at(GridCellKey(121500000, 31250000)), 7);
    EXPECT_EQ(table.lightCells.at(GridCellKey(122100000, 31251000)), 7);
    EXPECT_TRUE(table.Targets().empty());
}

TEST_F(AISClientFrameTest, TargetBatch)
{
    // A target whose last position came from a sentence 10 s ago keeps it, and takes the static part.
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        ShipRecord* fresh = TargetTable::Instance().FindOrAdd(412000002);
        fresh->MoveToQuiet(false, kNow - 10, 121000000, 31000000, DefaultProjection());
        // The source decides here, not the time: the server's record for this ship is 5 s old and
        // therefore newer than the sentence's 10 s, yet the sentence position stays.
        fresh->source = kSourceAisSentence;
    }
    ServerTarget second = Moving(121700000, 31400000);
    // The static part is judged apart from the position, so the name and length are stored even
    // though the coordinates sent with them are dropped.
    second.staticFlag = 1;
    second.name = "SECOND";
    second.length = 1000;
    const Bytes batch = TargetBatch(900, {{412000001, Moving(121600000, 31300000)}, {412000002, second}},
                                    {{992000001, Aid(120500000, 30500000)}});
    Feed(TargetBatchFrame(batch));
    EXPECT_EQ(dataChanges, 1);

    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    const ShipRecord* first = table.Find(412000001);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->latitude, 31300000);
    EXPECT_EQ(first->time, kNow - 5);
    EXPECT_EQ(first->sog, 5144);
    EXPECT_EQ(first->source, kSourceAisServer);
    const ShipRecord* kept = table.Find(412000002);
    EXPECT_EQ(kept->latitude, 31000000);
    EXPECT_EQ(kept->time, kNow - 10);
    EXPECT_STREQ(kept->name, "SECOND");
    EXPECT_EQ(kept->length, 1000);
    const AtoNRecord* aid = table.FindAtoN(992000001);
    ASSERT_NE(aid, nullptr);
    EXPECT_EQ(aid->name, "BUOY");
    EXPECT_EQ(aid->source, AtoNSource::Server);
    // The cells of the records taken (not of the one kept) carry the batch version.
    EXPECT_EQ(table.fullCells.size(), 2u);
    // Ships and aids mark cells in the same map, by whole degrees: 121.6 E 31.3 N falls in cell
    // 121/31 and 120.5 E 30.5 N in cell 120/30.
    EXPECT_EQ(table.fullCells.at(GridCellKey(121600000, 31300000)), 900);
    EXPECT_EQ(table.fullCells.at(GridCellKey(120500000, 30500000)), 900);
}

TEST_F(AISClientFrameTest, ABatchRecordOfTheOwnMmsiMovesTheOwnShip)
{
    OwnMmsi().store(412000009);
    Feed(TargetBatchFrame(TargetBatch(1, {{412000009, Moving(121600000, 31300000)}}, {})));
    OwnShipState& own = OwnShipState::Instance();
    // The batch record alone switches the mode, which stands at None after a reset.
    EXPECT_EQ(own.sourceMode.load(), SourceMode::OwnAis);
    std::lock_guard lock(own.Mutex());
    EXPECT_EQ(own.ownShip.mmsi, 412000009u);
    EXPECT_EQ(own.ownShip.latitude, 31300000);
    EXPECT_EQ(own.ownShip.heading, 9100);
}

TEST_F(AISClientFrameTest, NoMmsiStopsTheBatchQuietly)
{
    OwnMmsi().store(412000001);
    // kNoMmsi ends the batch at the second record: the first ship stays in the table and the third
    // is never stored. The data callback and the move of the own ship are both skipped, although
    // the first record carries the own MMSI, so neither may happen while the records are still
    // being gone through.
    Feed(TargetBatchFrame(TargetBatch(
        1, {{412000001, Moving(121600000, 31300000)}, {kNoMmsi, Moving(0, 0)}, {412000003, Moving(0, 0)}}, {})));
    EXPECT_EQ(dataChanges, 0);
    EXPECT_EQ(Targets(), 1u);
    EXPECT_EQ(OwnShipState::Instance().sourceMode.load(), SourceMode::None);
}

TEST_F(AISClientFrameTest, NothingReachesStoresThatBelongToPlayback)
{
    // Playback has emptied the stores and holds them: what the connection still hands on is dropped, light
    // positions, a batch with a ship of the own MMSI and an aid, and that ship's detail, and nobody is told. Once the
    // stores are the live inputs' again, the same frames are taken.
    OwnMmsi().store(412000009);
    const Bytes frames[] = {
        LightPositionsFrame(7, {LightMove(5, 10, 0, 0, 121500000, 31250000)}),
        TargetBatchFrame(
            TargetBatch(900, {{412000009, Moving(121600000, 31300000)}}, {{992000001, Aid(120500000, 30500000)}})),
        TargetDetailFrame(42, 412000009, Moving(121700000, 31400000)),
    };
    OwnShipState& own = OwnShipState::Instance();
    HistoryPlayer& player = HistoryPlayer::Instance();
    for (const bool live : {false, true}) {
        if (live) {
            player.ReturnStores();
        } else {
            player.TakeStores();
        }
        for (const Bytes& frame : frames) {
            Feed(frame);
        }
        if (live) {
            break;
        }
        EXPECT_EQ(dataChanges, 0);
        ExpectNothingStored();
        EXPECT_EQ(own.sourceMode.load(), SourceMode::None);
        // This lock ends with the loop pass, so the live pass feeds its frames with the own ship's
        // mutex free.
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.ownShip.latitude, kNoPosition);
    }
    // One call for the lights and one for the batch, both from the live pass; the detail adds
    // none.
    EXPECT_EQ(dataChanges, 2);
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        EXPECT_NE(table.FindLight(5), nullptr);
        EXPECT_NE(table.FindAtoN(992000001), nullptr);
        ASSERT_NE(table.Find(412000009), nullptr);
        // The batch put the ship at 31300000. The detail, fed after it with the same age of 5,
        // replaces that, so an equal time does not count as too old.
        EXPECT_EQ(table.Find(412000009)->latitude, 31400000);
    }
    EXPECT_EQ(own.sourceMode.load(), SourceMode::OwnAis);
    std::lock_guard lock(own.Mutex());
    EXPECT_EQ(own.ownShip.latitude, 31400000);
}

TEST_F(AISClientFrameTest, MalformedFramesAreRefusedWithNothingStored)
{
    const Bytes ships = TargetBatch(1, {{412000001, Moving(121600000, 31300000)}}, {});
    // Announces two ships but holds one. The ship that is there is valid, so a client that stored
    // records while still reading would leave it behind and fail ExpectNothingStored.
    const Bytes shipsPlusOne = TargetBatch(1, {{412000001, Moving(121600000, 31300000)}}, {}, 2);
    const Bytes aidsPlusOne = TargetBatch(1, {{412000001, Moving(1, 1)}}, {{992000001, Aid(1, 1)}}, -1, 2);
    const Bytes negative = TargetBatch(1, {}, {}, -5, 0);
    Bytes hugeAnnounced;
    // One byte of block follows, which could not be unpacked to this size either. The expected
    // BatchTooLarge shows that the limit is checked before the block is looked at.
    PutU32(hugeAnnounced, AISClient::kLargestBatch + 1);
    hugeAnnounced.push_back(0x00);
    Bytes unreachable;
    // An LZ4 block grows at most about 255 times, so 16 bytes can give roughly 4080 and never the
    // 1048576 announced here.
    PutU32(unreachable, 1 << 20);
    unreachable.insert(unreachable.end(), 16, 0x1F);
    Bytes garbage;
    // The block starts with 0xF0 and 0xF1, which LZ4 reads as a run of 15 + 241 = 256 literals.
    // Only 28 bytes follow, so unpacking fails.
    PutU32(garbage, 100);
    for (int index = 0; index < 30; ++index) {
        garbage.push_back(static_cast<uint8_t>(0xF0 + index % 16));
    }
    Bytes lightPastEnd = LightPositionsFrame(7, {LightMove(5, 10, 0, 0, 121500000, 31250000)}, 2);
    Bytes varintPastEnd = LightPositionsFrame(7, {LightMove(5, 10, 0, 0, 121500000, 31250000)});
    // Drops the last byte of the latitude varint and lowers the length to match. The frame then
    // counts as complete but ends in a byte that promises another. With the old length the client
    // would simply wait and take the first byte of the next frame. The detail below is cut in the
    // same way.
    varintPastEnd.pop_back();
    varintPastEnd[0] = static_cast<uint8_t>(varintPastEnd[0] - 1);
    Bytes detail = TargetDetailFrame(42, 412000001, Moving(121600000, 31300000));
    detail.pop_back();
    detail[0] = static_cast<uint8_t>(detail[0] - 1);

    struct Case {
        const char* name;
        Bytes frame;
        AisFrameError error;
    };
    const Case cases[] = {
        {"a raw size above the limit", AisFrame(3, hugeAnnounced), AisFrameError::BatchTooLarge},
        {"a raw size that differs", TargetBatchFrame(ships, static_cast<int64_t>(ships.size()) + 1),
         AisFrameError::BatchSizeMismatch},
        {"a block that is no LZ4", AisFrame(3, garbage), AisFrameError::BatchSizeMismatch},
        {"a raw size no block this short can reach", AisFrame(3, unreachable), AisFrameError::BatchSizeMismatch},
        {"a batch without its raw size", AisFrame(3, {0x01, 0x02}), AisFrameError::Truncated},
        {"more ships than records", TargetBatchFrame(shipsPlusOne), AisFrameError::Truncated},
        {"more aids than records", TargetBatchFrame(aidsPlusOne), AisFrameError::Truncated},
        {"a negative count", TargetBatchFrame(negative), AisFrameError::Truncated},
        {"more light entries than sent", lightPastEnd, AisFrameError::Truncated},
        {"a varint past the payload", varintPastEnd, AisFrameError::Truncated},
        {"a detail record past the payload", detail, AisFrameError::Truncated},
        {"a query result with more hits than sent", QueryResultFrame(1, {{7, "A"}}, 2), AisFrameError::Truncated},
    };
    // One client takes all the cases in turn, so each refused frame has to be consumed whole, or
    // the next case would start in the middle of it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed(c.frame);
        EXPECT_EQ(client.LastFrameError(), c.error);
        EXPECT_EQ(dataChanges, 0);
        EXPECT_EQ(client.DetailVersion(), 0);
        ExpectNothingStored();
    }
    // The stream stays in step: a good frame after them all is taken.
    Feed(TargetBatchFrame(ships));
    EXPECT_EQ(Targets(), 1u);
}

TEST_F(AISClientFrameTest, DetailOfTheOwnMmsi)
{
    OwnMmsi().store(412000009);
    ServerTarget record = Moving(121600000, 31300000, 0);
    // More than an hour old, and still accepted for both the table and the own ship.
    record.age = 4000;
    Feed(TargetDetailFrame(77, 412000009, record));
    EXPECT_EQ(client.DetailVersion(), 77);
    EXPECT_EQ(dataChanges, 0);
    OwnShipState& own = OwnShipState::Instance();
    EXPECT_EQ(own.sourceMode.load(), SourceMode::OwnAis);
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.ownShip.latitude, 31300000);
    }
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        EXPECT_EQ(TargetTable::Instance().Find(412000009)->time, kNow - 4000);
        // A detail covers one ship, not an area. Marking its cell would announce the whole cell as
        // received in the next area request.
        EXPECT_TRUE(TargetTable::Instance().fullCells.empty());
    }

    // Boarded with the own GPS: only the heading and the rate of turn come from the record.
    BoardedWithOwnGps().store(1);
    record = Moving(121700000, 31400000, 0);
    record.heading = 4500;
    record.rot = -60;
    clock.AdvanceMilliseconds(31000);
    Feed(TargetDetailFrame(78, 412000009, record));
    std::lock_guard lock(own.Mutex());
    EXPECT_EQ(own.ownShip.latitude, 31300000);
    EXPECT_EQ(own.ownShip.heading, 4500);
    EXPECT_EQ(own.ownShip.rot, -60);
}

TEST_F(AISClientFrameTest, AreaRequestListsTheCellsOfItsDegrees)
{
    const MercatorProjection& projection = DefaultProjection();
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    // A view inside one degree cell: first and last degrees are equal.
    projection.Forward(121.2, 31.2, x1, y1);
    projection.Forward(121.8, 31.7, x2, y2);
    Bytes frame;
    // Both corners round down to 121 and 31. No cells are held yet, so the request carries no
    // version groups.
    AISClient::BuildAreaRequest(frame, {x1, y1, x2, y2}, {}, AisFrameType::FullArea, projection);
    EXPECT_EQ(frame, AreaRequestFrame(3, 121, 31, 121, 31, {}));

    // A view from 120 E 30 S... degree lines on its edges take only the cells inside (one micro-degree inward).
    projection.Forward(120.0, -31.0, x1, y1);
    projection.Forward(122.0, -29.0, x2, y2);
    const std::unordered_map<uint32_t, int64_t> cells = {
        {GridCellKey(120500000, -30500000), 1005}, {GridCellKey(121500000, -29500000), 1000},
        {GridCellKey(120500000, -29500000), 1000}, {GridCellKey(122500000, -29500000), 1000},
        {GridCellKey(121500000, -28500000), 1000},
    };
    // The edges move inward and are then rounded down: 121.999999 gives 121 and -29.000001 gives
    // -30, while 120.000001 and -30.999999 give 120 and -31. The cells at 122 E and at -29 fall
    // outside and are left out. The others are grouped by version in rising order, which the
    // unordered map does not supply by itself. The new request replaces what the frame held
    // before.
    AISClient::BuildAreaRequest(frame, {x1, y1, x2, y2}, cells, AisFrameType::LightArea, projection);
    EXPECT_EQ(frame, AreaRequestFrame(2, 120, -31, 121, -30,
                                      {{1000, {GridCellKey(120500000, -29500000), GridCellKey(121500000, -29500000)}},
                                       {1005, {GridCellKey(120500000, -30500000)}}}));
}

}  // namespace
}  // namespace Velkor
