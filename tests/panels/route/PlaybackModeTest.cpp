// Playback mode over a temporary history folder with two recorded days: what entering stops and chooses, the
// refusals of play, pause and resume of the playback thread, and what leaving restarts, in order; the cards, the
// meetings and the ship search where the stores change hands, where a day plays on into the next and at a seek; the
// ship search's list following the ships of the side on screen across the switches; and playback entered and left
// again and again while the live inputs send on the network manager's thread.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/AppCore.h"
#include "app/FileReports.h"
#include "base/SqliteBase.h"
#include "base/SqliteFault.h"
#include "overlays/MapTipsPopup.h"
#include "panels/main/BkAIS.h"
#include "panels/main/ItemView.h"
#include "panels/main/MapTips.h"
#include "panels/main/MapTipsHost.h"
#include "tests/panels/route/LoopbackSender.h"
#include "tests/panels/route/PlaybackFixture.h"
#include "tests/traffic/MeetingFixtures.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/ProgramTime.h"
#include "traffic/ShipDisplaySettings.h"
#include "ui/SelectionForm.h"
#include "ui/uiEditView.h"

namespace Velkor::PlaybackTesting {
namespace {

using Calls = std::vector<std::string>;

size_t TargetCount()
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    return table.Targets().size();
}

class PlaybackModeTest : public PlaybackScreen {
protected:
    PlaybackModeTest()
    {
        // A plain view of the window, for the toasts of PlayPause.
        anchor_ = new uiView;
        anchor_->id = 4242;
        uiView::FillPack(anchor_);
        host_->root.AddToRoot(anchor_);
        host_->root.Layout();
    }

    ~PlaybackModeTest() override
    {
        holder_.reset();
        if (lastTry_) {
            lastTry_->Release();
        }
        if (CurrentSettings().PlaybackActive) {
            UI::PlaybackMode::Leave();
        }
        HistoryRecorder::Instance().Stop();
        SetDayFileCheck({});
        HistoryRecorder::SetStaticReadingHook({});
        // The day file check may pass the hold until here, when the recorder's stop ended early in a failed test.
        lastTry_.reset();
        SetFileReportWriter({});
        ForgetKeptFileReports();
    }

    // The recorder records an own fix every second for the given seconds, today's day file held by another program
    // (an exclusive lock, in holder_) from the second heldFrom on until freeAt (-1: still held after). The lines said
    // go to Lines(). The times of the fixes, as the day file is to hold them.
    std::vector<std::string> RecordWithTodaysFileHeld(int seconds, int heldFrom, int freeAt)
    {
        CollectLines();
        const int64_t start = clock_.CalendarSeconds();
        AppCore::StartHistoryRecorder();
        std::vector<std::string> times;
        for (int second = 0; second < seconds; ++second) {
            if (second == heldFrom) {
                holder_ = std::make_unique<SqliteBase>();
                EXPECT_TRUE(holder_->Open(HistoryFilePath(kToday)));
                EXPECT_TRUE(holder_->Exec("BEGIN EXCLUSIVE"));
            }
            if (second == freeAt) {
                holder_.reset();
            }
            clock_.SetCalendarSeconds(start + second);
            TestSupport::MoveOwn(start + second, 31.0, 122.0 + second * 1e-4);
            EXPECT_TRUE(TestSupport::WaitRecorderIdle());
            times.push_back(std::to_string(start + second));
            clock_.AdvanceSeconds(1);
        }
        return times;
    }

    // The lines said from now on go to Lines().
    void CollectLines()
    {
        SetFileReportWriter([this](std::string_view line) {
            std::lock_guard lock(linesMutex_);
            lines_.emplace_back(line);
        });
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard lock(linesMutex_);
        return lines_;
    }

    static constexpr const char* kToday = "20240312";
    const std::string linePrefix_ = "Helmward - Corvane: the history day file " + HistoryFilePath(kToday);
    uiView* anchor_ = nullptr;
    std::unique_ptr<SqliteBase> holder_;
    // Where a test holds the recorder's thread; it outlives every day file check that passes it.
    std::optional<TestSupport::ThreadHold> lastTry_;

private:
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};

TEST_F(PlaybackModeTest, EnteringStopsTheLiveInputsAndTheRecorderAndChoosesTheNewestDay)
{
    AppCore::StartHistoryRecorder();
    ASSERT_TRUE(HistoryRecorder::Instance().IsRunning());
    const int64_t now = clock_.CalendarSeconds();

    UI::PlaybackMode::Enter();
    EXPECT_EQ(inputs_.calls, (Calls{"ais stop", "nmea stop", "serial close"}));
    EXPECT_FALSE(HistoryRecorder::Instance().IsRunning());
    const SettingsRecord& record = CurrentSettings();
    EXPECT_TRUE(record.PlaybackActive);
    EXPECT_EQ(record.PlaybackNames, (std::vector<std::string>{"20240309", "20240310"}));
    EXPECT_EQ(record.PlaybackFile, "20240310");
    EXPECT_EQ(record.PlaybackStartHour, 0);
    EXPECT_EQ(record.PlaybackStartMinute, 0);
    // The program's time stands at the moment of entering.
    EXPECT_TRUE(PlaybackActive());
    clock_.AdvanceSeconds(5);
    EXPECT_EQ(ProgramNowSeconds(), now);

    // Entered a second time, nothing changes: the day chosen meanwhile stays.
    CurrentSettings().PlaybackFile = "20240309";
    UI::PlaybackMode::Enter();
    EXPECT_EQ(inputs_.calls.size(), 3u);
    EXPECT_EQ(CurrentSettings().PlaybackFile, "20240309");
    EXPECT_EQ(ProgramNowSeconds(), now);
}

TEST_F(PlaybackModeTest, EnteringWritesTheTrackKeptForADayFileThatHasComeFree)
{
    // Today's day file is held by another program from the fifth second of the recording to the eighteenth: the own
    // fixes meanwhile are kept and the file is tried every 10 s (at 5 and 15 s, next at 25 s). The pilot enters
    // playback at 20 s: the recorder's stop writes them, and the file holds every second of the track.
    const std::vector<std::string> expected = RecordWithTodaysFileHeld(20, 5, 18);
    UI::PlaybackMode::Enter();
    EXPECT_FALSE(HistoryRecorder::Instance().IsRunning());
    // The stop ends on the recorder's thread.
    ASSERT_TRUE(TestSupport::WaitFor([] { return HistoryRecorder::LiveThreads() == 0; }));
    // The toast of the lock, and the stop's, which says nothing of recording on.
    EXPECT_EQ(KeptFileReportText(),
              std::string(kToday) + ".hdb 被其他程序占用，航迹暂存，稍后写入；" + kToday + ".hdb 暂存航迹已写入");
    EXPECT_EQ(TestSupport::OwnTimes(kToday), expected);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(linePrefix_ + " is locked by another program;", 0), 0u) << lines[0];
    // Nothing of recording on: nothing live is recorded in playback.
    EXPECT_EQ(lines[1], linePrefix_ + " could be written at the recorder's stop; the 15 rows of 09:00:05 to 09:00:19 "
                                      "kept meanwhile are written into it");
}

TEST_F(PlaybackModeTest, EnteringWhileTodaysDayFileIsHeldAnswersAtOnceAndTheRecordersStopFollows)
{
    // Another program holds today's day file from the fifth second of the recording on: the own fixes are kept. The
    // pilot enters playback at 10 s. The recorder's last tries of the file wait for the lock, for seconds in all, on
    // the recorder's thread: entering returns while the first of them is held here (at most 3 s), before it has even
    // begun. While the file is held it cannot be played ("被其他程序占用，无法回放"); once the lock goes, the last
    // tries write the rows kept, the line says so and nothing of recording on, and the day plays.
    const std::vector<std::string> expected = RecordWithTodaysFileHeld(10, 5, -1);
    TestSupport::ThreadHold& lastTry = lastTry_.emplace(std::chrono::seconds(3));
    SetDayFileCheck([&lastTry](const std::string& path, bool forWriting, bool wholeCheck) {
        lastTry.Pass();
        return CheckSqliteFile(path, forWriting, wholeCheck);
    });

    UI::PlaybackMode::Enter();
    ASSERT_TRUE(lastTry.WaitHeld());
    EXPECT_FALSE(lastTry.WaitedOut()) << "entering waited for the recorder's stop";
    lastTry.Release();
    EXPECT_TRUE(CurrentSettings().PlaybackActive);
    EXPECT_FALSE(HistoryRecorder::Instance().IsRunning());
    ASSERT_EQ(CurrentSettings().PlaybackFile, kToday);
    EXPECT_FALSE(UI::PlaybackMode::PlayPause(anchor_));
    EXPECT_EQ(Toasts(), (std::vector<std::string>{std::string(kToday) + ".hdb 被其他程序占用，无法回放"}));

    holder_.reset();
    ASSERT_TRUE(TestSupport::WaitFor([] { return HistoryRecorder::LiveThreads() == 0; }));
    SetDayFileCheck({});
    EXPECT_EQ(TestSupport::OwnTimes(kToday), expected);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind(linePrefix_ + " is locked by another program;", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], linePrefix_ + " is locked by another program; it cannot be played back");
    EXPECT_EQ(lines[2], linePrefix_ + " could be written at the recorder's stop; the 5 rows of 09:00:05 to 09:00:09 "
                                      "kept meanwhile are written into it");
    EXPECT_TRUE(UI::PlaybackMode::PlayPause(anchor_));
    EXPECT_EQ(HistoryPlayer::Instance().running.load(), 1);
    EXPECT_TRUE(Toasts().empty());
}

TEST_F(PlaybackModeTest, EnteringWaitsForTheRecordersReadingOfTheStoresBeforeItEmptiesThem)
{
    // A target's name ("LIVE") is noted: the recorder's thread begins to read the target table for her static data
    // and is held there for 1 s, as another thread holding the table's mutex would hold it. The pilot enters playback
    // meanwhile. Entering waits for that reading before it empties the stores, so that a replay that fills them
    // afterwards (a ship of the same MMSI, "REPLAYED") never reaches today's live day file: the file holds the live
    // name, and nothing is said.
    CollectLines();
    const int64_t now = clock_.CalendarSeconds();
    AppCore::StartHistoryRecorder();
    TestSupport::ThreadHold& reading = lastTry_.emplace(std::chrono::seconds(1));
    ASSERT_NO_FATAL_FAILURE(TestSupport::HoldRecorderReadingANamedTarget(reading, 100, now, "LIVE"));

    UI::PlaybackMode::Enter();
    EXPECT_TRUE(reading.WaitedOut()) << "entering emptied the stores while the recorder was reading them";
    EXPECT_EQ(TargetCount(), 0u);
    ASSERT_NO_FATAL_FAILURE(TestSupport::PutReplayedShip(100, "REPLAYED"));
    reading.Release();
    ASSERT_TRUE(TestSupport::WaitFor([] { return HistoryRecorder::LiveThreads() == 0; }));
    HistoryRecorder::SetStaticReadingHook({});
    // The name, after 21 bytes of dimensions, IMO and call sign: "LIVE".
    EXPECT_EQ(TestSupport::DayRows(kToday, "SELECT i, hex(substr(d, 22, 4)) FROM sta"),
              std::vector<std::string>{"100|4C495645"});
    EXPECT_TRUE(Lines().empty());
}

// Where the ship stores change hands (playback entered, begun anew, left), every card of a ship closes, pinned ones
// too, and shows no ship any more; a card of a chart point stays. A ship that leaves the table otherwise (by age)
// keeps her card with its last values.
TEST_F(PlaybackModeTest, TheShipsCardsCloseWhereTheStoresChangeHands)
{
    AppCoreHooks hooks = CurrentAppCoreHooks();
    hooks.panels.closeShipTips = [this] { UI::CloseShipTipsOn(host_->root); };
    SetAppCoreHooks(hooks);
    // The ships have no names: no online search is made for them.
    UI::CurrentMapTipsServices().startShipSearch = [](uint32_t) {};
    struct Services {
        ~Services() { UI::ResetMapTipsServices(); }
    } services;
    uiRootPack& root = host_->root;
    const auto popups = [&root] {
        std::vector<UI::MapTips*> found;
        for (uiView* child : root.rootGroup.children) {
            if (auto* tips = dynamic_cast<UI::MapTips*>(AsMapTipsPopup(child))) {
                found.push_back(tips);
            }
        }
        return found;
    };
    // A pinned card of a chart point, then a pinned ship's card and an unpinned one.
    UI::ShowPointTipsOn(root, 600.0, 300.0);
    ASSERT_EQ(popups().size(), 1u);
    UI::MapTips* point = popups()[0];
    point->pinned = 1;
    const auto showShips = [&](int32_t pinnedMmsi, int32_t mmsi) {
        UI::ShowMapTipsOn(root, pinnedMmsi, 400.0, 300.0);
        for (UI::MapTips* tips : popups()) {
            if (tips->targetMmsi == pinnedMmsi) {
                tips->pinned = 1;
            }
        }
        UI::ShowMapTipsOn(root, mmsi, 500.0, 400.0);
        int shown = 0;
        for (UI::MapTips* tips : popups()) {
            shown += tips->PopupShown() && (tips->targetMmsi == pinnedMmsi || tips->targetMmsi == mmsi) ? 1 : 0;
        }
        EXPECT_EQ(shown, 2);
    };

    const struct {
        const char* what;
        void (*step)();
    } steps[] = {
        {"playback entered", [] { UI::PlaybackMode::Enter(); }},
        {"playback begun anew", [] { UI::PlaybackMode::Stop(); }},
        {"playback left", [] { UI::PlaybackMode::Leave(); }},
    };
    int32_t mmsi = 413000101;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        showShips(mmsi, mmsi + 1);
        step.step();
        int ships = 0;
        for (UI::MapTips* tips : popups()) {
            if (tips == point) {
                EXPECT_TRUE(tips->PopupShown());
                EXPECT_EQ(tips->pinned, 1);
                continue;
            }
            ++ships;
            EXPECT_FALSE(tips->PopupShown());
            EXPECT_EQ(tips->pinned, 0);
            EXPECT_EQ(tips->targetMmsi, INT_MAX);
            ASSERT_NE(tips->card, nullptr);
            EXPECT_EQ(tips->card->targetMmsi, INT_MAX);
        }
        EXPECT_EQ(ships, 2);
        mmsi += 2;
    }

    // A ship gone from the table by age keeps her card.
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.FindOrAdd(413000200);
    }
    UI::ShowMapTipsOn(root, 413000200, 400.0, 300.0);
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        ASSERT_TRUE(table.Remove(413000200));
    }
    int kept = 0;
    for (UI::MapTips* tips : popups()) {
        kept += tips->PopupShown() && tips->targetMmsi == 413000200 && tips->card->targetMmsi == 413000200 ? 1 : 0;
    }
    EXPECT_EQ(kept, 1);
}

// The popups among the root group's children.
std::vector<UI::MapTips*> PopupsOf(uiRootPack& root)
{
    std::vector<UI::MapTips*> found;
    for (uiView* child : root.rootGroup.children) {
        if (auto* tips = dynamic_cast<UI::MapTips*>(AsMapTipsPopup(child))) {
            found.push_back(tips);
        }
    }
    return found;
}

// The MMSIs the ship search block lists.
std::vector<int32_t> Listed(UI::BkAIS& search)
{
    std::vector<int32_t> mmsis;
    for (const PPU::SearchItem& item : search.list->Model().items) {
        mmsis.push_back(item.mmsi);
    }
    return mmsis;
}

// The search block's field given the text, as typed.
void TypeInto(UI::BkAIS& search, const std::wstring& text)
{
    search.searchBox->field->text = text;
    UI::SearchEdit::OnTextChanged(search.searchBox->field);
}

// A tick of the search block's box.
void Tick(UI::BkAIS& search)
{
    search.searchBox->OnTick(search.searchBox);
}

// The MMSIs the meeting analysis publishes, ascending.
std::vector<uint32_t> Meetings()
{
    MeetingSummary summary;
    GetMeetingSummary(summary);
    std::vector<uint32_t> mmsis;
    for (const ShipMeeting::ShipInfo& item : summary.items) {
        mmsis.push_back(item.mmsi);
    }
    std::sort(mmsis.begin(), mmsis.end());
    return mmsis;
}

// Where the ship stores change hands (playback entered, begun anew, left), the meetings worked out for the other
// side's ships go at once, and the ship search's list, shown at the switch, shows only ships of the side on screen
// from its next tick on: a ship of the other side picked from it would no longer be found.
TEST_F(PlaybackModeTest, TheMeetingsAndTheSearchListOfTheOtherSideGoWhereTheStoresChangeHands)
{
    const RouteSnapshot east =
        TestSupport::RouteFromLegs("east", 31.0, 122.0, {{90.0, 5000.0}, {90.0, 5000.0}, {90.0, 5000.0}});
    MeetingState& meetings = MeetingState::Instance();
    MeetingRadiusSetting().store(0.5);
    TrialSpeed().store(0.0);
    ASSERT_TRUE(meetings.FindRouteJunctions(east, {}));
    struct Reset {
        ~Reset() { ResetMeetingTable(); }
    } reset;
    UI::BkAIS search;
    const struct {
        const char* what;
        void (*step)();
    } steps[] = {
        {"playback entered", [] { UI::PlaybackMode::Enter(); }},
        {"playback begun anew", [] { UI::PlaybackMode::Stop(); }},
        {"playback left", [] { UI::PlaybackMode::Leave(); }},
    };
    uint32_t mmsi = 413000301;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The own ship 1000 m along the route at 4 m/s, and a ship 800 m behind her at 6 m/s coming up on her.
        {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(east, 1000.0), 4000, 9000);
        }
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            ShipRecord* ship = table.FindOrAdd(mmsi);
            TestSupport::PlaceShipAt(*ship, TestSupport::ShipAlong(east, 200.0), 6000, 9000);
            std::snprintf(ship->name, sizeof ship->name, "SHIP %u", mmsi);
            table.NameIndex().Add(ship->name, mmsi);
        }
        meetings.RunCycle(OwnShipState::Instance(), TargetTable::Instance());
        ASSERT_EQ(Meetings(), std::vector<uint32_t>{mmsi});
        TypeInto(search, L"ship");
        ASSERT_EQ(Listed(search), std::vector<int32_t>{static_cast<int32_t>(mmsi)});

        step.step();
        EXPECT_TRUE(Meetings().empty());
        Tick(search);
        EXPECT_TRUE(Listed(search).empty());
        ++mmsi;
    }
}

// Yesterday is played on into today, the next listed day, through the strip. Yesterday ends at 23:59:50 with two
// ships on the chart, both in the ship search's list: one last heard of at 23:30 ("SHIP STALE") and one reporting
// every 10 s up to midnight and on into today ("SHIP GOING ON"), as the recorder writes a ship that sails across
// midnight into both days. Both have cards, one pinned and the other not, and one is picked. Once today's first
// window has played and the strip has painted, SHIP STALE's card is closed, pinned or not, her pick is gone and the
// search no longer lists her; SHIP GOING ON keeps her card and her pick.
TEST_F(PlaybackModeTest, TheNextListedDayClosesTheCardsOfTheShipsItLeavesBehindAndKeepsThoseOfTheShipsGoingOn)
{
    constexpr int32_t kStale = 413000401;
    constexpr int32_t kGoingOn = 413000402;
    AppCoreHooks hooks = CurrentAppCoreHooks();
    hooks.panels.closeShipTips = [this] { UI::CloseShipTipsOn(host_->root); };
    hooks.panels.closeShipTipsOf = [this](const std::vector<uint32_t>& mmsis) {
        UI::CloseShipTipsOn(host_->root, mmsis);
    };
    SetAppCoreHooks(hooks);
    UI::CurrentMapTipsServices().startShipSearch = [](uint32_t) {};
    struct Services {
        ~Services() { UI::ResetMapTipsServices(); }
    } services;
    ShipDisplaySettings::Instance().targetDeleteTime.store(1200);

    std::filesystem::remove(HistoryFilePath("20240309"));
    std::filesystem::remove(HistoryFilePath("20240310"));
    const int64_t evening = TestSupport::LocalTime(2024, 3, 9, 23, 59, 30);
    const int64_t midnight = TestSupport::LocalTime(2024, 3, 10);
    {
        HistoryDb db;
        ASSERT_TRUE(db.Create(HistoryFilePath("20240309"), true));
        ASSERT_TRUE(db.Source().Begin());
        ASSERT_TRUE(db.AppendTarget(kStale, TestSupport::LocalTime(2024, 3, 9, 23, 30, 0), TargetBlock(31.1, 122.1)));
        for (int64_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(db.AppendOwn(evening + 10 * k, OwnBlock(31.0, 122.0 + 0.001 * static_cast<double>(k))));
            ASSERT_TRUE(db.AppendTarget(kGoingOn, evening + 10 * k,
                                        TargetBlock(31.05, 122.05 - 0.001 * static_cast<double>(k))));
        }
        db.WriteStatic(kStale, TestSupport::StaticBlock("SHIP STALE"));
        db.WriteStatic(kGoingOn, TestSupport::StaticBlock("SHIP GOING ON"));
        ASSERT_TRUE(db.Source().Commit());
    }
    {
        HistoryDb db;
        ASSERT_TRUE(db.Create(HistoryFilePath("20240310"), true));
        ASSERT_TRUE(db.Source().Begin());
        for (int64_t k = 0; k < 2; ++k) {
            ASSERT_TRUE(db.AppendOwn(midnight + 10 * k, OwnBlock(31.0, 122.003 + 0.001 * static_cast<double>(k))));
            ASSERT_TRUE(db.AppendTarget(kGoingOn, midnight + 10 * k,
                                        TargetBlock(31.05, 122.047 - 0.001 * static_cast<double>(k))));
        }
        db.WriteStatic(kGoingOn, TestSupport::StaticBlock("SHIP GOING ON"));
        ASSERT_TRUE(db.Source().Commit());
    }

    UI::Playback* s = Open();
    ASSERT_NE(s, nullptr);
    HistoryPlayer& player = HistoryPlayer::Instance();
    uiRootPack& root = host_->root;
    UI::BkAIS search;
    const struct {
        const char* what;
        int32_t pinned;
        int32_t unpinned;
        int32_t picked;
    } cases[] = {
        {"her card pinned and picked", kStale, kGoingOn, kStale},
        {"her card not pinned, the other ship's pinned and picked", kGoingOn, kStale, kGoingOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s->OnFileChosen("20240309");
        s->OnSpeedChosen({L"32x", 32.0f});
        s->OnPlay();
        ASSERT_TRUE(TestSupport::WaitFor([&] { return player.WindowsPlayed() >= 1; }));
        ASSERT_TRUE(PlayUntil([] { return ProgramNowSeconds() == TestSupport::LocalTime(2024, 3, 9, 23, 59, 50); }));

        UI::ShowMapTipsOn(root, c.pinned, 400.0, 300.0);
        for (UI::MapTips* tips : PopupsOf(root)) {
            if (tips->targetMmsi == c.pinned) {
                tips->pinned = 1;
            }
        }
        UI::ShowMapTipsOn(root, c.unpinned, 500.0, 400.0);
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            table.pickedMmsi = static_cast<uint32_t>(c.picked);
        }
        TypeInto(search, L"ship");
        ASSERT_EQ(Listed(search), (std::vector<int32_t>{kGoingOn, kStale}));

        // Today's first window, then a paint.
        ASSERT_TRUE(PlayUntil([&player] { return player.FileName() == "20240310"; }));
        Paint();
        ASSERT_EQ(player.ended.load(), 0);
        int staleCards = 0;
        int goingOnCards = 0;
        for (UI::MapTips* tips : PopupsOf(root)) {
            if (tips->targetMmsi == kGoingOn) {
                ++goingOnCards;
                EXPECT_TRUE(tips->PopupShown());
                EXPECT_EQ(tips->pinned, c.pinned == kGoingOn ? 1 : 0);
                ASSERT_NE(tips->card, nullptr);
                EXPECT_EQ(tips->card->targetMmsi, kGoingOn);
                continue;
            }
            staleCards += tips->targetMmsi == kStale ? 1 : 0;
            staleCards += tips->card != nullptr && tips->card->targetMmsi == kStale ? 1 : 0;
            EXPECT_FALSE(tips->PopupShown());
            EXPECT_EQ(tips->pinned, 0);
        }
        EXPECT_EQ(staleCards, 0);
        EXPECT_EQ(goingOnCards, 1);
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            EXPECT_EQ(table.Find(kStale), nullptr);
            EXPECT_NE(table.Find(kGoingOn), nullptr);
            EXPECT_EQ(table.pickedMmsi, c.picked == kGoingOn ? static_cast<uint32_t>(kGoingOn) : kNoMmsi);
        }
        Tick(search);
        EXPECT_EQ(Listed(search), std::vector<int32_t>{kGoingOn});

        // Begun anew for the next case: every card closes.
        s->OnStop();
        Toasts();
    }
}

// A day with ships of the morning and of the afternoon, played through the strip at 32x and sought on its slider,
// which spans midnight to the last own record at 16:40, 10 minutes a per cent: 48 is 08:00 and 83 is 13:50.
// "SHIP MORNING" is heard of at 08:00:00 and 08:00:10 only, "SHIP NEAR" at 13:50:00, "SHIP AFTERNOON" at 14:00:00
// and 14:00:10. At each seek the cards of the ships of the other time close at the next paint, pinned or not, their
// pick goes and the search no longer lists them; a ship heard of within the drop time before the time sought keeps
// her card and her pick.
TEST_F(PlaybackModeTest, ASeekEitherWayClosesTheCardsOfTheShipsOfTheOtherTimeAndTakesThemOutOfTheSearch)
{
    constexpr int32_t kMorning = 413000501;
    constexpr int32_t kNear = 413000502;
    constexpr int32_t kAfternoon = 413000503;
    AppCoreHooks hooks = CurrentAppCoreHooks();
    hooks.panels.closeShipTips = [this] { UI::CloseShipTipsOn(host_->root); };
    hooks.panels.closeShipTipsOf = [this](const std::vector<uint32_t>& mmsis) {
        UI::CloseShipTipsOn(host_->root, mmsis);
    };
    SetAppCoreHooks(hooks);
    UI::CurrentMapTipsServices().startShipSearch = [](uint32_t) {};
    struct Services {
        ~Services() { UI::ResetMapTipsServices(); }
    } services;
    ShipDisplaySettings::Instance().targetDeleteTime.store(1200);
    const auto at = [](int hour, int minute, int second) {
        return TestSupport::LocalTime(2024, 3, 5, hour, minute, second);
    };
    {
        HistoryDb db;
        ASSERT_TRUE(db.Create(HistoryFilePath("20240305"), true));
        ASSERT_TRUE(db.Source().Begin());
        const int64_t own[] = {at(8, 0, 0),  at(8, 0, 10), at(13, 50, 0), at(13, 55, 0),
                               at(14, 0, 0), at(14, 0, 10), at(16, 40, 0)};
        for (int64_t t : own) {
            ASSERT_TRUE(db.AppendOwn(t, OwnBlock(31.0, 122.0)));
        }
        ASSERT_TRUE(db.AppendTarget(kMorning, at(8, 0, 0), TargetBlock(31.1, 122.1)));
        ASSERT_TRUE(db.AppendTarget(kMorning, at(8, 0, 10), TargetBlock(31.1, 122.099)));
        ASSERT_TRUE(db.AppendTarget(kNear, at(13, 50, 0), TargetBlock(31.05, 122.05)));
        ASSERT_TRUE(db.AppendTarget(kAfternoon, at(14, 0, 0), TargetBlock(31.02, 122.02)));
        ASSERT_TRUE(db.AppendTarget(kAfternoon, at(14, 0, 10), TargetBlock(31.02, 122.019)));
        db.WriteStatic(kMorning, TestSupport::StaticBlock("SHIP MORNING"));
        db.WriteStatic(kNear, TestSupport::StaticBlock("SHIP NEAR"));
        db.WriteStatic(kAfternoon, TestSupport::StaticBlock("SHIP AFTERNOON"));
        ASSERT_TRUE(db.Source().Commit());
    }

    UI::Playback* s = Open();
    ASSERT_NE(s, nullptr);
    HistoryPlayer& player = HistoryPlayer::Instance();
    uiRootPack& root = host_->root;
    UI::BkAIS search;
    s->OnFileChosen("20240305");
    s->OnSpeedChosen({L"32x", 32.0f});
    s->OnPlay();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return player.WindowsPlayed() >= 1; }));
    ASSERT_EQ(ProgramNowSeconds(), at(8, 0, 10));

    // The cards open (the first one pinned), the ship picked, and the search's list shown before each seek.
    const auto showCards = [&](const std::vector<int32_t>& mmsis, int32_t picked) {
        for (size_t index = 0; index < mmsis.size(); ++index) {
            UI::ShowMapTipsOn(root, mmsis[index], 400.0 + 100.0 * static_cast<double>(index), 300.0);
            for (UI::MapTips* tips : PopupsOf(root)) {
                if (tips->targetMmsi == mmsis[index]) {
                    tips->pinned = index == 0 ? 1 : 0;
                }
            }
        }
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.pickedMmsi = static_cast<uint32_t>(picked);
    };
    // The MMSIs whose cards are shown, ascending.
    const auto shownCards = [&root] {
        std::vector<int32_t> shown;
        for (UI::MapTips* tips : PopupsOf(root)) {
            if (tips->PopupShown() && tips->card != nullptr && tips->card->targetMmsi == tips->targetMmsi) {
                shown.push_back(tips->targetMmsi);
            }
        }
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    const auto picked = [] {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        return table.pickedMmsi;
    };
    // Sought, its first window played, then a paint and a tick of the search.
    const auto seek = [&](float value) {
        const uint64_t windows = player.WindowsPlayed();
        s->OnSeek(value);
        const bool played = TestSupport::WaitFor([&] { return player.WindowsPlayed() > windows; });
        Paint();
        Tick(search);
        return played;
    };

    {
        SCOPED_TRACE("forward from the morning to 13:50");
        showCards({kMorning}, kMorning);
        TypeInto(search, L"ship");
        ASSERT_EQ(Listed(search), std::vector<int32_t>{kMorning});
        ASSERT_TRUE(seek(83.0f));
        EXPECT_EQ(ProgramNowSeconds(), at(13, 50, 0));
        EXPECT_EQ(shownCards(), std::vector<int32_t>{});
        EXPECT_EQ(picked(), kNoMmsi);
        EXPECT_EQ(Listed(search), std::vector<int32_t>{kNear});
    }
    ASSERT_TRUE(PlayUntil([&] { return ProgramNowSeconds() == at(14, 0, 10); }));
    {
        SCOPED_TRACE("back from 14:00:10 to 13:50, the ship of 13:50 pinned and picked");
        showCards({kNear, kAfternoon}, kNear);
        TypeInto(search, L"ship");
        ASSERT_EQ(Listed(search), (std::vector<int32_t>{kAfternoon, kNear}));
        ASSERT_EQ(shownCards(), (std::vector<int32_t>{kNear, kAfternoon}));
        ASSERT_TRUE(seek(83.0f));
        EXPECT_EQ(shownCards(), std::vector<int32_t>{kNear});
        EXPECT_EQ(picked(), static_cast<uint32_t>(kNear));
        EXPECT_EQ(Listed(search), std::vector<int32_t>{kNear});
    }
    {
        SCOPED_TRACE("back from 13:50 to the morning");
        ASSERT_TRUE(seek(48.0f));
        EXPECT_EQ(ProgramNowSeconds(), at(8, 0, 10));
        EXPECT_EQ(shownCards(), std::vector<int32_t>{});
        EXPECT_EQ(picked(), kNoMmsi);
        EXPECT_EQ(Listed(search), std::vector<int32_t>{kMorning});
    }
}

// With "ship" typed and the list open, the search lists the matching ships of the side on screen as they come in,
// across every switch, without typing again: the live ship before playback, the replayed one once played (after
// playback is entered, and again after a stop and play), the live one after leaving. Each switch empties the list
// at its next tick; a second later it lists what the side on screen has brought in.
TEST_F(PlaybackModeTest, TheSearchListFollowsTheShipsOfTheSideOnScreenAcrossTheSwitches)
{
    constexpr int32_t kLive = 413000601;
    constexpr int32_t kReplayed = 413000602;
    {
        HistoryDb db;
        ASSERT_TRUE(db.Create(HistoryFilePath("20240306"), true));
        ASSERT_TRUE(db.Source().Begin());
        const int64_t start = TestSupport::LocalTime(2024, 3, 6, 9, 0, 0);
        for (int64_t t = 0; t <= 60; t += 10) {
            ASSERT_TRUE(db.AppendOwn(start + t, OwnBlock(31.0, 122.0)));
            ASSERT_TRUE(db.AppendTarget(kReplayed, start + t, TargetBlock(31.1, 122.1)));
        }
        db.WriteStatic(kReplayed, TestSupport::StaticBlock("SHIP REPLAYED"));
        ASSERT_TRUE(db.Source().Commit());
    }
    // A live ship heard of with her name.
    const auto liveShipComes = [] {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        ShipRecord* ship = table.FindOrAdd(kLive);
        std::snprintf(ship->name, sizeof ship->name, "SHIP LIVE");
        table.NameIndex().Add(ship->name, kLive);
    };
    UI::BkAIS search;
    // A tick at once (the switch), then one a second later (what came in meanwhile).
    const auto listedNowAndASecondLater = [&] {
        Tick(search);
        const std::vector<int32_t> now = Listed(search);
        clock_.AdvanceMilliseconds(1000);
        Tick(search);
        return std::make_pair(now, Listed(search));
    };
    using Listing = std::pair<std::vector<int32_t>, std::vector<int32_t>>;
    TypeInto(search, L"ship");
    liveShipComes();
    EXPECT_EQ(listedNowAndASecondLater().second, std::vector<int32_t>{kLive});

    UI::Playback* s = Open();
    ASSERT_NE(s, nullptr);
    HistoryPlayer& player = HistoryPlayer::Instance();
    s->OnFileChosen("20240306");
    EXPECT_EQ(listedNowAndASecondLater(), (Listing{{}, {}}));
    for (const char* what : {"played", "played again after a stop"}) {
        SCOPED_TRACE(what);
        s->OnPlay();
        ASSERT_TRUE(TestSupport::WaitFor([&] { return player.WindowsPlayed() >= 1; }));
        EXPECT_EQ(listedNowAndASecondLater().second, std::vector<int32_t>{kReplayed});
        s->OnStop();
        Toasts();
        EXPECT_EQ(listedNowAndASecondLater(), (Listing{{}, {}}));
    }

    s->Close();
    ASSERT_FALSE(CurrentSettings().PlaybackActive);
    EXPECT_EQ(listedNowAndASecondLater(), (Listing{{}, {}}));
    liveShipComes();
    EXPECT_EQ(listedNowAndASecondLater().second, std::vector<int32_t>{kLive});
}

TEST_F(PlaybackModeTest, PlayReportsAMissingOrUnknownDay)
{
    const struct {
        const char* file;
        const char* toast;
    } cases[] = {
        {"", "请选择要回放的历史轨迹文件"},
        {"20249999", "打开历史回放文件失败"},
        {"20240308", "打开历史回放文件失败"},  // not recorded
        {"day", "打开历史回放文件失败"},
    };
    UI::PlaybackMode::Enter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CurrentSettings().PlaybackFile = c.file;
        EXPECT_FALSE(UI::PlaybackMode::PlayPause(anchor_));
        EXPECT_EQ(Toasts(), (std::vector<std::string>{c.toast}));
        EXPECT_EQ(HistoryPlayer::Instance().running.load(), 0);
    }
    // Without a root pack nothing is tried.
    uiView loose;
    CurrentSettings().PlaybackFile = "20240309";
    EXPECT_FALSE(UI::PlaybackMode::PlayPause(&loose));
    EXPECT_EQ(HistoryPlayer::Instance().running.load(), 0);
}

TEST_F(PlaybackModeTest, PlayNamesADayFileThatCannotBeOpenedWithWhy)
{
    const std::string sound = TestSupport::ReadWholeFile(HistoryFilePath("20240309"));
    const struct {
        const char* bytes;
        bool cut;
        const char* toast;
        const char* why;
    } cases[] = {
        {"", false, "20240310.hdb 是空文件，无法回放", "is empty"},
        {"no database at all, only text", false, "20240310.hdb 不是数据库文件，无法回放", "is not a database"},
        {nullptr, true, "20240310.hdb 已损坏，无法回放", "is damaged"},
    };
    std::vector<std::string> lines;
    SetFileReportWriter([&lines](std::string_view line) { lines.emplace_back(line); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        const std::string bytes = c.cut ? sound.substr(0, sound.size() / 2) : std::string(c.bytes);
        Touch("20240310.hdb", bytes);
        UI::PlaybackMode::Enter();
        CurrentSettings().PlaybackFile = "20240310";
        EXPECT_FALSE(UI::PlaybackMode::PlayPause(anchor_));
        EXPECT_EQ(Toasts(), (std::vector<std::string>{c.toast}));
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"Helmward - Corvane: the history day file " + HistoryFilePath("20240310") +
                                            " " + c.why + "; it cannot be played back"}));
        lines.clear();
        EXPECT_EQ(HistoryPlayer::Instance().running.load(), 0);
        EXPECT_EQ(TestSupport::ReadWholeFile(HistoryFilePath("20240310")), bytes);
        UI::PlaybackMode::Leave();
    }
    SetFileReportWriter({});
}

TEST_F(PlaybackModeTest, WithoutRecordedDaysNoDayIsChosen)
{
    std::filesystem::remove(HistoryFilePath("20240309"));
    std::filesystem::remove(HistoryFilePath("20240310"));
    UI::PlaybackMode::Enter();
    EXPECT_TRUE(CurrentSettings().PlaybackNames.empty());
    EXPECT_EQ(CurrentSettings().PlaybackFile, "");
    EXPECT_FALSE(UI::PlaybackMode::PlayPause(anchor_));
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"请选择要回放的历史轨迹文件"}));
}

TEST_F(PlaybackModeTest, PauseAndResumeWakeTheThreadAtOnceAndStopKeepsTheDay)
{
    UI::PlaybackMode::Enter();
    CurrentSettings().PlaybackFile = "20240309";
    HistoryPlayer& player = HistoryPlayer::Instance();
    ASSERT_TRUE(UI::PlaybackMode::PlayPause(anchor_));
    EXPECT_EQ(player.running.load(), 1);
    // Opened at its midnight: the first window starts at the first row.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return player.WindowsPlayed() >= 1; }));
    EXPECT_EQ(ProgramNowSeconds(), dayOne_);
    EXPECT_EQ(player.FileName(), "20240309");

    // Paused: the wall clock moves on, the thread does not.
    ASSERT_TRUE(UI::PlaybackMode::PlayPause(anchor_));
    EXPECT_EQ(player.paused.load(), 1);
    clock_.AdvanceSeconds(1);
    WakePlayback();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(player.WindowsPlayed(), 1u);
    // Resumed without advancing the clock again: the waiting thread is woken and plays its next window.
    ASSERT_TRUE(UI::PlaybackMode::PlayPause(anchor_));
    EXPECT_EQ(player.paused.load(), 0);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return player.WindowsPlayed() >= 2; }));
    EXPECT_TRUE(Toasts().empty());
    EXPECT_EQ(ProgramNowSeconds(), dayOne_ + 10);
    EXPECT_NE(TargetCount(), 0u);

    // Stop joins the thread and empties the stores; the chosen day stays and plays again from its midnight.
    UI::PlaybackMode::Stop();
    EXPECT_EQ(player.running.load(), 0);
    EXPECT_EQ(TargetCount(), 0u);
    EXPECT_EQ(CurrentSettings().PlaybackFile, "20240309");
    EXPECT_TRUE(CurrentSettings().PlaybackActive);
    ASSERT_TRUE(UI::PlaybackMode::PlayPause(anchor_));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return player.WindowsPlayed() >= 1; }));
    EXPECT_EQ(ProgramNowSeconds(), dayOne_);
}

TEST_F(PlaybackModeTest, LeavingWhilePausedJoinsTheThreadBeforeTheInputsRestart)
{
    AppCore::StartHistoryRecorder();
    UI::PlaybackMode::Enter();
    CurrentSettings().PlaybackFile = "20240309";
    HistoryPlayer& player = HistoryPlayer::Instance();
    ASSERT_TRUE(UI::PlaybackMode::PlayPause(anchor_));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return player.WindowsPlayed() >= 1; }));
    ASSERT_TRUE(UI::PlaybackMode::PlayPause(anchor_));
    ASSERT_EQ(player.paused.load(), 1);
    // Every restart the leave makes finds the thread joined already.
    inputs_.calls.clear();
    struct JoinCheck : InputLog {
        void SetAisClientStopped(bool stopped) override
        {
            joinedFirst = joinedFirst && HistoryPlayer::Instance().running.load() == 0 && !PlaybackActive();
            InputLog::SetAisClientStopped(stopped);
        }
        bool joinedFirst = true;
    } check;
    AppCoreHooks hooks;
    hooks.settings.push_back(&check);
    SetAppCoreHooks(hooks);

    UI::PlaybackMode::Leave();
    EXPECT_TRUE(check.joinedFirst);
    EXPECT_EQ(player.running.load(), 0);
    EXPECT_FALSE(PlaybackActive());
    EXPECT_EQ(ProgramNowSeconds(), clock_.CalendarSeconds());
    EXPECT_TRUE(HistoryRecorder::Instance().IsRunning());
    EXPECT_EQ(check.calls,
              (Calls{"ais at 127.0.0.1:17001", "ais go", "nmea at 127.0.0.1:2000", "nmea go", "serial close"}));
    const SettingsRecord& record = CurrentSettings();
    EXPECT_FALSE(record.PlaybackActive);
    EXPECT_TRUE(record.PlaybackNames.empty());
    EXPECT_EQ(record.PlaybackFile, "");

    // With the serial port as position input, leaving opens it again.
    UI::PlaybackMode::Enter();
    CurrentSettings().PosDev = 2;
    CurrentSettings().ComPort = 3;
    check.calls.clear();
    UI::PlaybackMode::Leave();
    EXPECT_EQ(check.calls, (Calls{"ais at 127.0.0.1:17001", "ais go", "nmea remove", "serial open 3 38400"}));
}

using TestSupport::kLiveShip;
using TestSupport::kServerLight;
using TestSupport::kServerShip;
// Recorded: the target of the day files.
constexpr uint32_t kRecordedShip = 413000099;

bool Holds(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The own ship at a place of the day files' own rows: 31.0 to 31.03 degrees north.
bool AtARecordedPlace(int32_t latitude)
{
    return latitude >= TestSupport::Micro(31.0) && latitude <= TestSupport::Micro(31.03);
}

class PlaybackLiveThreadsTest : public PlaybackModeTest {
protected:
    PlaybackLiveThreadsTest()
    {
        AppCoreHooks hooks;
        hooks.settings.push_back(&live_);
        SetAppCoreHooks(hooks);
    }

    ~PlaybackLiveThreadsTest() override
    {
        if (CurrentSettings().PlaybackActive) {
            UI::PlaybackMode::Leave();
        }
        AppCoreHooks hooks;
        hooks.settings.push_back(&inputs_);
        SetAppCoreHooks(hooks);
    }

    // The live inputs' data has reached the stores: the live ship, the server's ship and light record, and an own
    // ship with a position.
    static bool LiveDataArrived()
    {
        const TestSupport::ShipStores stores = TestSupport::ReadShipStores();
        return Holds(stores.targets, kLiveShip) && Holds(stores.targets, kServerShip) &&
               Holds(stores.lights, kServerLight) && stores.ownLatitude != kNoPosition;
    }

    TestSupport::LoopbackLiveInputs live_;
};

TEST_F(PlaybackLiveThreadsTest, NothingLiveReachesPlaybackAndNothingReplayedTheLiveStores)
{
    // The live inputs run on the network manager's I/O thread and send without pause, so at every entry the thread
    // is handing on sentences and server frames of the reads under way. Playback is entered, and once both clients
    // have stopped (their last cycle over) the stores hold nothing at all; a window of the recorded day is played and
    // the stores hold only the recorded ship and own ship; playback is left, and nothing recorded stays while the
    // live data comes back. Once with the own ship by her GPS, once by her MMSI (her AIS reports and the server's
    // record of her).
    const struct {
        const char* name;
        uint32_t ownMmsi;
    } cases[] = {
        {"own ship by her GPS", kNoMmsi},
        {"own ship by her MMSI", kLiveShip},
    };
    constexpr int kEntries = 15;
    const TestSupport::ShipStores empty = TestSupport::ReadShipStores();
    ASSERT_EQ(empty, TestSupport::ShipStores{});
    HistoryPlayer& player = HistoryPlayer::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnMmsi().store(c.ownMmsi);
        AppCore::ApplyAisService();
        AppCore::ApplyPositionInput();
        for (int entry = 0; entry < kEntries; ++entry) {
            SCOPED_TRACE("entry " + std::to_string(entry));
            ASSERT_TRUE(TestSupport::WaitFor(LiveDataArrived));

            UI::PlaybackMode::Enter();
            ASSERT_TRUE(TestSupport::WaitFor([this] { return live_.BothStopped(); }));
            EXPECT_EQ(TestSupport::ReadShipStores(), empty);

            CurrentSettings().PlaybackFile = "20240309";
            ASSERT_TRUE(UI::PlaybackMode::PlayPause(anchor_));
            ASSERT_TRUE(TestSupport::WaitFor([&player] { return player.WindowsPlayed() >= 1; }));
            const TestSupport::ShipStores played = TestSupport::ReadShipStores();
            EXPECT_EQ(played.targets, std::vector<uint32_t>{kRecordedShip});
            EXPECT_TRUE(played.aids.empty());
            EXPECT_EQ(played.cells, 0u);
            EXPECT_TRUE(AtARecordedPlace(played.ownLatitude)) << played.ownLatitude;
            EXPECT_EQ(played.satellites, 0);
            EXPECT_TRUE(played.talker.empty());
            EXPECT_EQ(played.rotSentenceTime, 0);

            UI::PlaybackMode::Leave();
            const TestSupport::ShipStores left = TestSupport::ReadShipStores();
            EXPECT_FALSE(Holds(left.targets, kRecordedShip));
            EXPECT_FALSE(Holds(left.lights, kRecordedShip));
            EXPECT_FALSE(AtARecordedPlace(left.ownLatitude)) << left.ownLatitude;
        }
    }
}

}  // namespace
}  // namespace Velkor::PlaybackTesting
