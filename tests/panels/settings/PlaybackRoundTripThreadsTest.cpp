// History playback entered and left from the settings' screen, with or without a source form opened meanwhile: the
// position input starts afresh at the leave whatever the settings did. The source before playback leaves the course
// and speed of an RMC sent every tenth second, and ship A's two-part voyage message half read; the source started at
// the leave sends ship B's second part within the 2 s a second part may take, then a GGA. Each side of playback counts
// a new generation of the input: the entry's drops what the source before still hands on before it is decoded, the
// leave's keeps a source that began in playback's generation apart from the one started then. Leaving starts the
// history recorder's thread again, so the test runs under ThreadSanitizer too.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SettingsRecord.h"
#include "base/FileSystem.h"
#include "panels/route/PlaybackMode.h"
#include "panels/settings/SourceForms.h"
#include "tests/panels/settings/SettingsScreen.h"
#include "tests/support/TempDir.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/HistoryRecorder.h"
#include "traffic/NmeaParser.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/StoreOwner.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

using SettingsTesting::SettingsScreen;
namespace Row = UI::MainMenuRow;

constexpr uint32_t kRoundTripShipA = 413000010;
constexpr uint32_t kRoundTripShipB = 413000011;

// A ship's voyage message split after 30 characters, the name cut after 11 letters: joined to another ship's second
// part, ship A's first part would name her "ABCDEFGHIJK" and B's tail.
std::vector<std::string> RoundTripVoyage(uint32_t mmsi, const char* name)
{
    TestSupport::RawStaticVoyage voyage;
    voyage.mmsi = mmsi;
    voyage.name = name;
    TestSupport::AisSentenceOptions options;
    options.firstPayloadChars = 30;
    options.sequenceId = "1";
    return TestSupport::AisSentences(TestSupport::EncodeStaticVoyage(voyage), options);
}

// The own ship as her readers take her now, with the holds of her course and speed.
struct RoundTripOwn {
    ShipRecord ship;
    OwnShipState::MotionHold hold;
};

RoundTripOwn RoundTripOwnNow()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    return {own.ShipNow(), own.motionHold};
}

bool RoundTripShipKnown(uint32_t mmsi, std::string* name)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    const ShipRecord* ship = table.Find(mmsi);
    if (ship != nullptr && name != nullptr) {
        *name = ship->name;
    }
    return ship != nullptr;
}

class PlaybackRoundTripThreadsTest : public testing::Test {
protected:
    PlaybackRoundTripThreadsTest()
    {
        SetHistoryFolder(temp_.MakeDir("hisdb") + "/");
        HistoryPlayer::Instance().ReloadNames();
        TestSupport::ResetTrafficState();
    }

    ~PlaybackRoundTripThreadsTest() override
    {
        if (CurrentSettings().PlaybackActive) {
            UI::PlaybackMode::Leave();
        }
        HistoryRecorder::Instance().Stop();
        SetHistoryFolder("");
        HistoryPlayer::Instance().ReloadNames();
        TestSupport::ResetTrafficState();
    }

    TestSupport::TempDir temp_;
};

TEST_F(PlaybackRoundTripThreadsTest, EveryLeaveStartsThePositionInputAfreshWhateverTheSettingsDid)
{
    const std::vector<std::string> a = RoundTripVoyage(kRoundTripShipA, "ABCDEFGHIJKLMNOPQRST");
    const std::vector<std::string> b = RoundTripVoyage(kRoundTripShipB, "YYYYYYYYYYYYYYYYYYYY");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    // 090.0 degrees, 10 kn (by hand: 9000 hundredths; 10 * 1852 m / 3600 s = 5144.4 mm/s).
    const std::string rmc = TestSupport::Rmc(31.0, 122.0);
    const std::string gga = TestSupport::Gga(31.01, 122.0, 8);
    constexpr uint16_t kCourse = 9000;
    constexpr uint16_t kSpeed = 5144;

    // What happens while playback runs: nothing, a source form cancelled, or a source chosen in the settings; the
    // source before playback still handing on a line; a source that began in the generation in force then.
    const auto openAndClick = [](SettingsScreen& s, int row, uiViewId formId, uiViewId button) {
        s.ClickRow(row);
        uiView* form = s.host->root.FindView(formId);
        ASSERT_NE(form, nullptr);
        s.Click(dynamic_cast<UI::SourceForm*>(form)->pack.FindView(button));
        EXPECT_EQ(s.host->root.FindView(formId), nullptr);
    };
    const struct {
        const char* what;
        std::function<void(SettingsScreen&, const LiveSourceWriter& before)> during;
        int32_t posDevAfter;
    } cases[] = {
        {"nothing touched", [](SettingsScreen&, const LiveSourceWriter&) {}, 1},
        {"the serial form cancelled",
         [&](SettingsScreen& s, const LiveSourceWriter&) {
             openAndClick(s, Row::kSerial, UI::COMSettingForm::kFormId, UI::SourceForm::kCancelId);
         },
         1},
        {"the network form cancelled",
         [&](SettingsScreen& s, const LiveSourceWriter&) {
             openAndClick(s, Row::kWifi, UI::ServerForm::kFormId, UI::SourceForm::kCancelId);
         },
         1},
        {"the serial port chosen",
         [&](SettingsScreen& s, const LiveSourceWriter&) {
             openAndClick(s, Row::kSerial, UI::COMSettingForm::kFormId, UI::SourceForm::kOkId);
         },
         2},
        {"the source before playback still handing on a GGA",
         [&gga](SettingsScreen&, const LiveSourceWriter& before) {
             const int32_t latitude = NmeaParser::Instance().fix.latitude;
             DispatchSentence(gga, before.Writer());
             // Dropped before it is decoded: the decoders keep the fix of before playback.
             EXPECT_EQ(NmeaParser::Instance().fix.latitude, latitude);
         },
         1},
        {"a source that began in the generation in force sending ship A's first part",
         [&a](SettingsScreen&, const LiveSourceWriter&) {
             LiveSourceWriter meanwhile(LiveInput::Position);
             meanwhile.Start();
             meanwhile.TakeUp();
             DispatchSentence(a[0], meanwhile.Writer());
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsScreen s;
        CurrentSettings().PosDev = 1;
        s.Open();
        s.Relayout();
        TestSupport::ResetTrafficState();

        // Before playback: an RMC every tenth second (its course and speed stand three intervals, 30 s), and ship
        // A's first part.
        LiveSourceWriter before(LiveInput::Position);
        before.Start();
        before.TakeUp();
        DispatchSentence(rmc, before.Writer());
        s.clock.AdvanceMilliseconds(10000);
        DispatchSentence(rmc, before.Writer());
        const uint64_t firstPartAt = s.clock.TickMilliseconds();
        DispatchSentence(a[0], before.Writer());
        RoundTripOwn own = RoundTripOwnNow();
        ASSERT_EQ(own.ship.cog, kCourse);
        ASSERT_EQ(own.ship.sog, kSpeed);

        UI::PlaybackMode::Enter();
        ASSERT_TRUE(CurrentSettings().PlaybackActive);
        s.playback = true;
        c.during(s, before);
        UI::PlaybackMode::Leave();
        s.playback = false;
        EXPECT_EQ(CurrentSettings().PosDev, c.posDevAfter);

        // The source the leave started: ship B's second part, within the wait of A's first (the premise that only
        // a fresh start keeps them apart), then a GGA.
        LiveSourceWriter after(LiveInput::Position);
        after.Start();
        after.TakeUp();
        ASSERT_LE(s.clock.TickMilliseconds() - firstPartAt, 1900u);
        DispatchSentence(b[1], after.Writer());
        std::string name;
        EXPECT_FALSE(RoundTripShipKnown(kRoundTripShipA, &name)) << name;
        DispatchSentence(gga, after.Writer());
        own = RoundTripOwnNow();
        EXPECT_EQ(own.ship.latitude, 31010000);
        EXPECT_EQ(own.ship.cog, kCogLimit);
        EXPECT_EQ(own.ship.sog, kSogNotAvailable);
        EXPECT_FALSE(own.hold.courseUntil.has_value());
        EXPECT_FALSE(own.hold.speedUntil.has_value());

        // The new source works as before: its first RMC gives its course and speed, which stand the 2 s of a
        // sentence whose rate is not known yet (none of before playback's counts), and its own message is whole.
        s.clock.AdvanceMilliseconds(5000);
        const uint64_t rmcAt = s.clock.TickMilliseconds();
        DispatchSentence(rmc, after.Writer());
        own = RoundTripOwnNow();
        EXPECT_EQ(own.ship.cog, kCourse);
        EXPECT_EQ(own.ship.sog, kSpeed);
        EXPECT_EQ(own.hold.courseUntil, std::optional<uint64_t>(rmcAt + 2000));
        EXPECT_EQ(own.hold.speedUntil, std::optional<uint64_t>(rmcAt + 2000));
        DispatchSentence(b[0], after.Writer());
        DispatchSentence(b[1], after.Writer());
        ASSERT_TRUE(RoundTripShipKnown(kRoundTripShipB, &name));
        EXPECT_EQ(name, "YYYYYYYYYYYYYYYYYYYY");
        EXPECT_FALSE(RoundTripShipKnown(kRoundTripShipA, nullptr));

        HistoryRecorder::Instance().Stop();
        TestSupport::ResetTrafficState();
    }
}

}  // namespace
}  // namespace Velkor
