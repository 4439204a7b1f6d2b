// Playback mode over a temporary history folder with two recorded days: what entering stops and chooses, the
// refusals of play, pause and resume of the playback thread, and what leaving restarts, in order.
#include <filesystem>

#include "app/FileReports.h"
#include "tests/panels/route/PlaybackFixture.h"
#include "traffic/ProgramTime.h"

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
        if (CurrentSettings().PlaybackActive) {
            UI::PlaybackMode::Leave();
        }
    }

    uiView* anchor_ = nullptr;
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

}  // namespace
}  // namespace Velkor::PlaybackTesting
