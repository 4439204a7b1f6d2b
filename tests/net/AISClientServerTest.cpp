// The AIS server client against a fake AIS server on loopback, with the network manager's cycles stepped by the
// test on a shared fake clock.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "net/AISClient.h"
#include "tests/support/AisServerWriter.h"
#include "tests/support/net/FakeAisServer.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TestClock.h"
#include "tests/traffic/TrafficFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace TestSupport;

constexpr uint32_t kDetailMmsi = 412000001;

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
    return target;
}

// The world rectangle of a view around 121.5 E 31.5 N.
DoubleRect ViewRectangle()
{
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    DefaultProjection().Forward(121.2, 31.2, x1, y1);
    DefaultProjection().Forward(121.8, 31.7, x2, y2);
    return {x1, y1, x2, y2};
}

// Answers every request as a well-behaved server would: the greeting with a greeting, a light area with one
// entry, a full area with a one-ship batch, a detail request with the detail (version 5), a query with a hit named
// after the length of the query text it got.
std::vector<std::string> WellBehaved(const AisServerRequest& request)
{
    switch (request.type) {
    case 100: return {AsString(GreetingFrame())};
    case 1: {
        const std::string text = request.payload.substr(2, static_cast<uint8_t>(request.payload[1]));
        return {AsString(QueryResultFrame(1, {{900000001, "HIT " + std::to_string(text.size())}}))};
    }
    case 2: return {AsString(LightPositionsFrame(3, {LightMove(8, 1, 0, 0, 121500000, 31500000)}))};
    case 3: return {AsString(TargetBatchFrame(TargetBatch(4, {{412000002, Moving(121400000, 31400000)}}, {})))};
    case 4: return {AsString(TargetDetailFrame(5, kDetailMmsi, Moving(121600000, 31300000)))};
    default: return {};
    }
}

class AISClientServerTest : public ::testing::Test {
protected:
    AISClientServerTest()
    {
        ResetTrafficState();
        client.SetQueryCallback([this](AISClient&, AisQueryCode code) {
            std::lock_guard lock(mutex);
            codes.push_back(code);
        });
        client.SetDataCallback([this] { ++dataChanges; });
    }
    ~AISClientServerTest() override
    {
        manager.Stop();
        names.ReleaseHung();
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(WaitForLookupThreads());
        SetServerNameQuery(nullptr);
        ResetTrafficState();
    }

    void Connect(FakeAisServer& server) { ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port())); }

    template <typename Condition>
    bool CycleUntil(Condition condition, int cycles = 200)
    {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            manager.RunCycle();
            if (condition()) {
                return true;
            }
        }
        return false;
    }

    // Cycles until the server has this many requests and the client has taken the answer to the last.
    bool UntilAnswered(FakeAisServer& server, size_t requests)
    {
        return CycleUntil(
            [&] { return server.Requests().size() >= requests && client.RequestInFlight() == AisRequest::None; });
    }

    std::vector<int16_t> Types(const FakeAisServer& server)
    {
        std::vector<int16_t> types;
        for (const AisServerRequest& request : server.Requests()) {
            types.push_back(request.type);
        }
        return types;
    }

    std::vector<AisQueryCode> Codes()
    {
        std::lock_guard lock(mutex);
        return codes;
    }

    SharedFakeClock clock;
    ScopedClock installed{clock};
    ScopedTimeZone zone{"UTC0"};
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
    AISClient client{manager};
    NetManager manager{cache};
    std::mutex mutex;
    std::vector<AisQueryCode> codes;
    int dataChanges = 0;
};

TEST_F(AISClientServerTest, GreetingThenDetailAndAreaAlternateEveryThirtySecondsAtSmallScales)
{
    FakeAisServer server(WellBehaved);
    client.SetView(2000000.0, ViewRectangle());
    client.SetDetailTarget(kDetailMmsi);
    Connect(server);

    // The greeting; then, both being due, the area first (light positions at this scale), then the detail.
    ASSERT_TRUE(UntilAnswered(server, 3));
    std::vector<AisServerRequest> requests = server.Requests();
    EXPECT_EQ(requests[0].payload, "");
    EXPECT_EQ(Types(server), (std::vector<int16_t>{100, 2, 4}));
    const int64_t start = requests[1].time;
    const Bytes firstDetail = DetailRequestFrame(kDetailMmsi, 0);
    EXPECT_EQ(requests[2].payload, AsString(Bytes(firstDetail.begin() + 6, firstDetail.end())));
    EXPECT_EQ(client.DetailVersion(), 5);

    // Nothing is due within 30 s; the connection, silent for more than 10 s, is renewed with a new greeting.
    clock.AdvanceSeconds(30);
    ASSERT_TRUE(UntilAnswered(server, 4));
    for (int cycle = 0; cycle < 5; ++cycle) {
        manager.RunCycle();
    }
    EXPECT_EQ(Types(server), (std::vector<int16_t>{100, 2, 4, 100}));
    EXPECT_EQ(server.Server().AcceptedCount(), 2u);

    // After more than 30 s both are due again: area, then detail, which sends back the version it got.
    clock.AdvanceSeconds(1);
    ASSERT_TRUE(UntilAnswered(server, 6));
    requests = server.Requests();
    EXPECT_EQ(Types(server), (std::vector<int16_t>{100, 2, 4, 100, 2, 4}));
    EXPECT_EQ(requests[4].time - start, 31);
    const Bytes detail = DetailRequestFrame(kDetailMmsi, 5);
    EXPECT_EQ(requests[5].payload, AsString(Bytes(detail.begin() + 6, detail.end())));
    // The second light request names the cell the first answer filled, with its version.
    const Bytes area = AreaRequestFrame(2, 121, 31, 121, 31, {{3, {GridCellKey(121500000, 31500000)}}});
    EXPECT_EQ(requests[4].payload, AsString(Bytes(area.begin() + 6, area.end())));
    EXPECT_EQ(dataChanges, 2);

    // At 1:50,000 the view change asks for the full area at once, and then every 3 s.
    client.SetView(50000.0, ViewRectangle());
    ASSERT_TRUE(UntilAnswered(server, 7));
    EXPECT_EQ(server.Requests()[6].type, 3);
    clock.AdvanceSeconds(3);
    for (int cycle = 0; cycle < 5; ++cycle) {
        manager.RunCycle();
    }
    EXPECT_EQ(server.Requests().size(), 7u);
    clock.AdvanceSeconds(1);
    ASSERT_TRUE(UntilAnswered(server, 9));
    EXPECT_EQ(Types(server), (std::vector<int16_t>{100, 2, 4, 100, 2, 4, 3, 4, 3}));
    std::lock_guard lock(TargetTable::Instance().Mutex());
    EXPECT_NE(TargetTable::Instance().Find(412000002), nullptr);
    EXPECT_NE(TargetTable::Instance().Find(kDetailMmsi), nullptr);
}

TEST_F(AISClientServerTest, TheFeedFillsTheStores)
{
    // A target that got a sentence position 10 s before the batch arrives; the own transponder's MMSI.
    OwnMmsi().store(412000009);
    DispatchSentence(PositionSentence(412000003, false, 31.0, 121.0));
    clock.AdvanceSeconds(10);
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        TargetTable::Instance().FindOrAddLight(77)->time = 1;
    }
    ServerTarget named = Moving(121400000, 31400000);
    named.staticFlag = 1;
    named.name = "SERVER NAME";
    const std::string batch = AsString(
        TargetBatchFrame(TargetBatch(4, {{412000003, named}, {412000009, Moving(121450000, 31450000, 2)}}, {})));
    const std::string light = AsString(LightPositionsFrame(3, {LightAge(77, 10)}));
    FakeAisServer server([&](const AisServerRequest& request) -> std::vector<std::string> {
        if (request.type == 100) {
            return {AsString(GreetingFrame())};
        }
        return {request.type == 2 ? light : batch};
    });
    client.SetView(2000000.0, ViewRectangle());
    Connect(server);
    ASSERT_TRUE(UntilAnswered(server, 2));
    client.SetView(50000.0, ViewRectangle());
    ASSERT_TRUE(UntilAnswered(server, 3));
    EXPECT_EQ(Types(server), (std::vector<int16_t>{100, 2, 3}));

    const int64_t now = clock.CalendarSeconds();
    TargetTable& table = TargetTable::Instance();
    {
        std::lock_guard lock(table.Mutex());
        const LightRecord* aged = table.FindLight(77);
        ASSERT_NE(aged, nullptr);
        EXPECT_EQ(aged->time, now - 10);
        const ShipRecord* kept = table.Find(412000003);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->latitude, 31000000);
        EXPECT_EQ(kept->source, kSourceAisSentence);
        EXPECT_STREQ(kept->name, "SERVER NAME");
    }
    OwnShipState& own = OwnShipState::Instance();
    EXPECT_EQ(own.sourceMode.load(), SourceMode::OwnAis);
    std::lock_guard lock(own.Mutex());
    EXPECT_EQ(own.ownShip.latitude, 31450000);
}

TEST_F(AISClientServerTest, MalformedAnswersAreRefusedWithNothingStored)
{
    Bytes negative;
    PutU32(negative, 0xFFFFFFF0u);
    PutU16(negative, 3);
    Bytes huge;
    PutU32(huge, AISClient::kLargestBatch + 1);
    huge.insert(huge.end(), 64, 0x11);
    const std::string pastPayload =
        AsString(TargetBatchFrame(TargetBatch(4, {{412000002, Moving(121400000, 31400000)}}, {}, 3)));
    std::atomic<int> answers{0};
    FakeAisServer server([&](const AisServerRequest& request) -> std::vector<std::string> {
        if (request.type == 100) {
            return {AsString(GreetingFrame())};
        }
        // The first connection gets a negative length; the second a batch announcing too much, then one whose
        // counts run past its bytes.
        if (request.connection == 0) {
            return {AsString(negative)};
        }
        return {++answers == 1 ? AsString(AisFrame(3, huge)) : pastPayload};
    });
    client.SetView(50000.0, ViewRectangle());
    Connect(server);

    const bool reconnected = CycleUntil([&] { return server.Server().AcceptedCount() >= 2; }, 400);
    ASSERT_TRUE(reconnected);
    EXPECT_EQ(client.LastFrameError(), AisFrameError::BadFrameLength);
    // The next area request is due 3 s after the last one.
    clock.AdvanceSeconds(4);
    ASSERT_TRUE(UntilAnswered(server, 4));
    EXPECT_EQ(Types(server), (std::vector<int16_t>{100, 3, 100, 3}));
    EXPECT_EQ(client.LastFrameError(), AisFrameError::BatchTooLarge);
    clock.AdvanceSeconds(4);
    ASSERT_TRUE(UntilAnswered(server, 5));
    EXPECT_EQ(client.LastFrameError(), AisFrameError::Truncated);
    EXPECT_EQ(server.Server().AcceptedCount(), 2u);
    EXPECT_EQ(dataChanges, 0);
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    EXPECT_TRUE(table.Targets().empty());
    EXPECT_TRUE(table.fullCells.empty());
}

TEST_F(AISClientServerTest, NameSearchMergesTheAnswerToTheCurrentQuery)
{
    SetServerNameQuery(&client);
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        std::snprintf(TargetTable::Instance().FindOrAdd(5)->name, 21, "%s", "ABLE");
        TargetTable::Instance().NameIndex().Add("ABLE", 5);
    }
    FakeAisServer server(WellBehaved);
    Connect(server);
    ASSERT_TRUE(UntilAnswered(server, 1));

    std::vector<std::string> hits;
    SearchTargets("ab", hits);
    EXPECT_EQ(hits, std::vector<std::string>{"5;ABLE"});
    ASSERT_TRUE(UntilAnswered(server, 2));
    const Bytes query = QueryRequestFrame(1, "AB", 50);
    EXPECT_EQ(server.Requests()[1].payload, AsString(Bytes(query.begin() + 6, query.end())));
    EXPECT_EQ(Codes(), std::vector<AisQueryCode>{AisQueryCode::Answered});
    GetTargetSearchResults(hits);
    EXPECT_EQ(hits, (std::vector<std::string>{"5;ABLE", "900000001;HIT 2"}));

    // A new search: until its own answer arrives the answer to the old one is ignored.
    SearchTargets("abl", hits);
    GetTargetSearchResults(hits);
    EXPECT_EQ(hits, std::vector<std::string>{"5;ABLE"});
    ASSERT_TRUE(UntilAnswered(server, 3));
    GetTargetSearchResults(hits);
    EXPECT_EQ(hits, (std::vector<std::string>{"5;ABLE", "900000001;HIT 3"}));

    // A query longer than 255 bytes is cut before a character that would not fit whole; its answer still counts.
    std::string longQuery = "A";
    for (int index = 0; index < 150; ++index) {
        longQuery += "\xE8\x88\xB9";  // a three-byte character
    }
    SearchTargets(longQuery, hits);
    ASSERT_TRUE(UntilAnswered(server, 4));
    const std::string payload = server.Requests()[3].payload;
    ASSERT_GE(payload.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(payload[1]), 253);
    EXPECT_EQ(payload.substr(2, 253), longQuery.substr(0, 253));
    EXPECT_EQ(payload.size(), 2u + 253 + 4);
    GetTargetSearchResults(hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], "900000001;HIT 253");
}

TEST_F(AISClientServerTest, QueryCompletionCodes)
{
    SetServerNameQuery(&client);
    Bytes negative;
    PutU32(negative, 0xFFFFFFFFu);
    PutU16(negative, 1);
    FakeAisServer server([&](const AisServerRequest& request) -> std::vector<std::string> {
        if (request.type == 100) {
            return {AsString(GreetingFrame())};
        }
        const std::string text = request.payload.substr(2, static_cast<uint8_t>(request.payload[1]));
        if (text == "OTHER") {
            return {AsString(LightPositionsFrame(1, {}))};
        }
        return {AsString(negative)};  // the connection goes before an answer
    });
    Connect(server);
    ASSERT_TRUE(UntilAnswered(server, 1));
    std::vector<std::string> hits;
    SearchTargets("other", hits);
    ASSERT_TRUE(UntilAnswered(server, 2));
    SearchTargets("drop", hits);
    ASSERT_TRUE(CycleUntil([&] { return Codes().size() >= 2; }, 400));
    EXPECT_EQ(Codes(), (std::vector<AisQueryCode>{AisQueryCode::OtherAnswer, AisQueryCode::ConnectionLost}));
}

}  // namespace
}  // namespace Velkor
