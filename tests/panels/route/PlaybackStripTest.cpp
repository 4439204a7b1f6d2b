// The playback strip, painted after every step: where it stands, the looks and enabled states of its states (built,
// file chosen, playing, paused, stopped, ended), the end of playback seen at a paint, the speed list and the
// player's speed byte, seeking by the slider (a day without own rows included), the one strip per window, the
// refusal while boarded, and closing it.
#include <algorithm>
#include <optional>

#include "app/FileReports.h"
#include "tests/panels/route/PlaybackFixture.h"
#include "traffic/ProgramTime.h"
#include "ui/SelectionForm.h"
#include "ui/TextView.h"
#include "ui/uiSliderView.h"
#include "ui/uiStyle.h"

namespace Velkor::PlaybackTesting {
namespace {

using Toasts_ = std::vector<std::string>;

// What a paint shows of the strip, compared as a whole per state.
struct Look {
    bool playEnabled;
    bool pauseGlyph;
    bool stopEnabled;
    bool fileEnabled;
    std::string file;
    bool sliderEnabled;
    std::optional<float> slider;  // none: not compared
    std::string clock;            // a prefix of the clock text
};

class PlaybackStripTest : public PlaybackScreen {
protected:
    void ExpectLook(UI::Playback* s, const Look& look, int line = __builtin_LINE())
    {
        SCOPED_TRACE(testing::Message() << "the look checked at line " << line);
        const bool pause = ShowsPauseGlyph(s);  // paints
        EXPECT_EQ(s->playButton->enabled, look.playEnabled);
        EXPECT_EQ(s->playButton->background, look.playEnabled ? ModeColorButton() : ModeColorInactive());
        EXPECT_EQ(pause, look.pauseGlyph);
        EXPECT_EQ(s->stopButton->enabled, look.stopEnabled);
        EXPECT_EQ(s->stopButton->background, look.stopEnabled ? ModeColorButton() : ModeColorInactive());
        EXPECT_EQ(s->fileButton->enabled, look.fileEnabled);
        EXPECT_EQ(WideToUtf8(s->fileButton->text), look.file);
        EXPECT_EQ(s->slider->enabled, look.sliderEnabled);
        if (look.slider.has_value()) {
            EXPECT_FLOAT_EQ(s->slider->value, *look.slider);
        }
        const std::string clock = WideToUtf8(s->clockLabel->text);
        EXPECT_EQ(clock.substr(0, look.clock.size()), look.clock) << clock;
        EXPECT_TRUE(s->speedButton->enabled);
        EXPECT_TRUE(s->closeButton->enabled);
    }

    // The day chosen through the history list: the row with the name tapped, then "确定".
    void ChooseDay(UI::Playback* s, const std::string& name)
    {
        s->ChooseFile();
        auto* list = dynamic_cast<UI::HisDbForm*>(TopForm());
        ASSERT_NE(list, nullptr);
        for (UI::HisDbItem* row : list->Rows()) {
            if (row->Name() == name) {
                row->Select();
            }
        }
        list->Confirm();
        EXPECT_EQ(TopForm(), nullptr);
    }

    // The form of the topmost popup mask, or null.
    uiView* TopForm()
    {
        for (auto it = host_->root.rootGroup.children.rbegin(); it != host_->root.rootGroup.children.rend(); ++it) {
            if ((*it)->id >= kFirstMaskId && (*it)->id < 0x30000) {
                auto* mask = dynamic_cast<uiGroup*>(*it);
                return mask != nullptr && !mask->children.empty() ? mask->children.front() : nullptr;
            }
        }
        return nullptr;
    }
};

TEST_F(PlaybackStripTest, TheStripStandsBetweenTheToolBarAndTheChartToolsAndEntersPlaybackMode)
{
    UI::Playback* s = Open();
    ASSERT_NE(s, nullptr);
    Paint();
    EXPECT_FLOAT_EQ(s->frame.left, kToolBarRight);
    EXPECT_FLOAT_EQ(s->frame.right, kToolsPanelLeft);
    EXPECT_FLOAT_EQ(s->frame.bottom, kHeight);
    EXPECT_FLOAT_EQ(s->frame.Height(), 75.0f);  // 15 units at 0.2 per pixel
    EXPECT_TRUE(StyleGetFlag(s->style, "VELKOR_MODALESS"));
    EXPECT_FALSE(s->style.contains("VELKOR_OUTCLICKTOCLOSE"));
    // One row: play, stop, "倍速", the speed, the day; the close button at the right; the slider below.
    EXPECT_FLOAT_EQ(s->playButton->frame.left, 7.5f);
    EXPECT_FLOAT_EQ(s->stopButton->frame.left, s->playButton->frame.right + 5.0f);
    EXPECT_FLOAT_EQ(s->speedLabel->frame.left, s->stopButton->frame.right + 5.0f);
    EXPECT_FLOAT_EQ(s->speedButton->frame.left, s->speedLabel->frame.right);
    EXPECT_FLOAT_EQ(s->fileButton->frame.left, s->speedButton->frame.right + 5.0f);
    EXPECT_FLOAT_EQ(s->fileButton->frame.Width(), 150.0f);
    EXPECT_FLOAT_EQ(s->closeButton->frame.right, s->frame.Width() - 3.75f);
    EXPECT_FLOAT_EQ(s->clockLabel->frame.right, s->closeButton->frame.left);
    EXPECT_FLOAT_EQ(s->slider->frame.top, s->playButton->frame.bottom);
    EXPECT_EQ(WideToUtf8(s->speedButton->text), "1x");

    EXPECT_TRUE(CurrentSettings().PlaybackActive);
    EXPECT_EQ(CurrentSettings().PlaybackFile, "20240310");
    EXPECT_EQ(inputs_.calls, (std::vector<std::string>{"ais stop", "nmea stop", "serial close"}));
}

TEST_F(PlaybackStripTest, TheStatesOfTheStripAndTheEndSeenAtAPaint)
{
    UI::Playback* s = Open();
    ASSERT_NE(s, nullptr);
    HistoryPlayer& player = HistoryPlayer::Instance();
    // Built, no file chosen.
    ExpectLook(s, {false, false, false, true, "打开", false, 0.0f, "00:00"});
    // A tap on the disabled play button does nothing.
    EXPECT_FALSE(s->playButton->IsUsable());

    // File chosen.
    ChooseDay(s, "20240309");
    EXPECT_EQ(CurrentSettings().PlaybackFile, "20240309");
    ExpectLook(s, {true, false, false, true, "20240309", true, 0.0f, "00:00"});

    // Playing at 32x: the clock and the slider follow the player. (At 128x the third window ends the day's 300
    // seconds, and the thread that resumes below could open the next day while the strip is being stopped.)
    s->OnSpeedChosen({L"32x", 32.0f});
    s->OnPlay();
    EXPECT_EQ(player.running.load(), 1);
    ASSERT_TRUE(PlayUntil([&] { return player.progress.load() > 0; }));
    ExpectLook(s, {true, true, true, false, "20240309", true, std::nullopt, "2024-03-09 10:0"});
    EXPECT_FLOAT_EQ(s->slider->value, static_cast<float>(player.progress.load()));
    EXPECT_TRUE(Toasts().empty());

    // Paused: "历史回放暂停"; the clock stands while the wall clock moves on.
    s->OnPlay();
    EXPECT_EQ(Toasts(), (Toasts_{"历史回放暂停"}));
    ExpectLook(s, {true, false, true, false, "20240309", true, std::nullopt, "2024-03-09"});
    const std::wstring frozen = s->clockLabel->text;
    const uint64_t windows = player.WindowsPlayed();
    NextSecondAndPaint();
    EXPECT_EQ(s->clockLabel->text, frozen);
    EXPECT_EQ(player.WindowsPlayed(), windows);

    // Resumed without a toast.
    s->OnPlay();
    EXPECT_TRUE(Toasts().empty());
    ASSERT_TRUE(PlayUntil([&] { return player.WindowsPlayed() > windows; }));

    // Stopped by the user: "历史回放停止"; the play button keeps its state, the day stays chosen.
    s->OnStop();
    EXPECT_EQ(Toasts(), (Toasts_{"历史回放停止"}));
    EXPECT_EQ(player.running.load(), 0);
    ExpectLook(s, {true, false, false, true, "20240309", false, 0.0f, "00:00"});
    EXPECT_EQ(CurrentSettings().PlaybackFile, "20240309");

    // Played again from the day's midnight, on into the next day, to the end.
    s->OnPlay();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return player.WindowsPlayed() >= 1; }));
    EXPECT_GE(ProgramNowSeconds(), dayOne_);
    EXPECT_LE(ProgramNowSeconds(), dayOne_ + 32);
    bool sawNextDay = false;
    ASSERT_TRUE(PlayUntil([&] {
        sawNextDay = sawNextDay || s->fileButton->text == L"20240310";
        return player.running.load() == 0;
    }));
    EXPECT_TRUE(sawNextDay);
    // The paint that saw the end showed the replayed clock once more; "历史回放结束" once.
    EXPECT_EQ(WideToUtf8(s->clockLabel->text).substr(0, 10), "2024-03-10");
    const Toasts_ toasts = Toasts();
    EXPECT_EQ(std::count(toasts.begin(), toasts.end(), "历史回放结束"), 1);
    // Ended: play enabled with its triangle, the day button enabled, the slider back at 0; 00:00 from the next paint.
    ExpectLook(s, {true, false, true, true, "20240310", false, 0.0f, "00:00"});
    NextSecondAndPaint();
    EXPECT_TRUE(Toasts().empty());
}

TEST_F(PlaybackStripTest, PlayWhileTheEndIsNotYetPaintedReportsTheEnd)
{
    UI::Playback* s = Open();
    HistoryPlayer& player = HistoryPlayer::Instance();
    s->OnFileChosen("20240310");
    s->OnSpeedChosen({L"128x", 128.0f});
    s->OnPlay();
    for (int second = 0; second < 10 && player.ended.load() == 0; ++second) {
        clock_.AdvanceSeconds(1);
        WakePlayback();
        TestSupport::WaitFor([&] { return player.ended.load() != 0 || player.WindowsPlayed() > 0; });
    }
    ASSERT_TRUE(TestSupport::WaitFor([&] { return player.ended.load() != 0; }));
    s->OnPlay();
    EXPECT_EQ(Toasts(), (Toasts_{"历史回放结束"}));
    EXPECT_EQ(player.running.load(), 1);
    Paint();
    EXPECT_EQ(player.running.load(), 0);
}

TEST_F(PlaybackStripTest, APlaybackThatMeetsADamagedDayFileEndsNamingIt)
{
    // The first day's targets lie on a damaged page; the file opens, the thread meets it when it reads them.
    WriteDay("20240309", dayOne_, 40000, 10);
    ASSERT_TRUE(TestSupport::DamageTargetPage("20240309"));
    std::vector<std::string> lines;
    SetFileReportWriter([&lines](std::string_view line) { lines.emplace_back(line); });
    UI::Playback* s = Open();
    HistoryPlayer& player = HistoryPlayer::Instance();
    s->OnFileChosen("20240309");
    s->OnPlay();
    ASSERT_TRUE(PlayUntil([&] { return player.running.load() == 0; }));
    SetFileReportWriter({});
    EXPECT_EQ(Toasts(), (Toasts_{"20240309.hdb 已损坏，回放中止"}));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Helmward - Corvane: the history day file " + HistoryFilePath("20240309") +
                                        " is damaged; its playback stopped where it could not be read on"}));
    // Ended on that day: it is not passed over for the next one.
    EXPECT_EQ(s->fileButton->text, L"20240309");
    EXPECT_TRUE(s->playButton->enabled);
}

TEST_F(PlaybackStripTest, TheSpeedListAndThePlayersSpeedByte)
{
    UI::Playback* s = Open();
    s->ChooseSpeed();
    auto* form = dynamic_cast<UI::SelectionForm*>(host_->root.FindView(UI::SelectionForm::kFormId));
    ASSERT_NE(form, nullptr);
    const std::vector<PPU::SelectionItem>& items = form->list->Model().items;
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(form->ChosenItem().text, L"");  // nothing preselected before the first choice
    const float speeds[] = {1, 2, 4, 8, 16, 32, 64, 128};
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].text, std::to_wstring(static_cast<int>(speeds[i])) + L"x");
        EXPECT_FLOAT_EQ(items[i].value, speeds[i]);
        form->list->Model().TapItem(static_cast<int>(i));
        const PPU::SelectionItem chosen = form->ChosenItem();
        s->OnSpeedChosen(chosen);
        EXPECT_EQ(s->speedButton->text, items[i].text);
        EXPECT_EQ(HistoryPlayer::Instance().speed.load(), static_cast<uint8_t>(speeds[i]));
    }
    // A tap on the mask closes the list; opened again, the last choice is preselected.
    host_->root.CloseTopForm();
    s->ChooseSpeed();
    form = dynamic_cast<UI::SelectionForm*>(host_->root.FindView(UI::SelectionForm::kFormId));
    ASSERT_NE(form, nullptr);
    EXPECT_FLOAT_EQ(form->ChosenItem().value, 128.0f);
    // "确定" with nothing chosen keeps the speed.
    s->OnSpeedChosen(PPU::SelectionItem{});
    EXPECT_EQ(s->speedButton->text, L"128x");
    EXPECT_EQ(HistoryPlayer::Instance().speed.load(), 128);

    const struct {
        float value;
        uint8_t byte;
    } bytes[] = {{0.0f, 1}, {0.9f, 1}, {1.0f, 1}, {2.5f, 2}, {128.0f, 128}, {255.0f, 255}, {256.0f, 1}, {300.0f, 44}};
    for (const auto& c : bytes) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(UI::Playback::SpeedByte(c.value), c.byte);
    }
}

TEST_F(PlaybackStripTest, ADragWhilePausedMovesTheClockAndPlaybackResumesFromIt)
{
    UI::Playback* s = Open();
    HistoryPlayer& player = HistoryPlayer::Instance();
    s->OnFileChosen("20240309");
    s->OnPlay();
    ASSERT_TRUE(PlayUntil([&] { return player.WindowsPlayed() >= 1; }));
    s->OnPlay();  // paused
    Toasts();

    // While dragged the slider does not follow the progress.
    s->OnSeekDrag(37.0f);
    s->slider->value = 37.0f;
    Paint();
    EXPECT_TRUE(s->Seeking);
    EXPECT_FLOAT_EQ(s->slider->value, 37.0f);
    EXPECT_NE(player.progress.load(), 37);

    // Released at 50: half the span from the day's midnight, where playback starts, to its last own record
    // (10:05:00).
    const int64_t midnight = TestSupport::LocalTime(2024, 3, 9);
    s->OnSeek(50.0f);
    EXPECT_FALSE(s->Seeking);
    EXPECT_EQ(ProgramNowSeconds(), midnight + (dayOne_ + 300 - midnight) / 2);
    EXPECT_EQ(player.progress.load(), 50);
    Paint();
    EXPECT_FLOAT_EQ(s->slider->value, 50.0f);
    EXPECT_EQ(WideToUtf8(s->clockLabel->text), "2024-03-09 05:02:30");

    // Released at the end: resumed, playback goes on from the last record, past those before it.
    s->OnSeek(100.0f);
    EXPECT_EQ(ProgramNowSeconds(), dayOne_ + 300);
    const uint64_t windows = player.WindowsPlayed();
    s->OnPlay();
    // The window at the time sought plays at once on resuming; the next wall-clock second would let the thread play
    // on past the day's last record into the next listed day.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return player.WindowsPlayed() > windows; }));
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.ownShip.time, dayOne_ + 300);
    }
    // After the drag the slider follows the progress again.
    Paint();
    EXPECT_FLOAT_EQ(s->slider->value, static_cast<float>(player.progress.load()));
}

TEST_F(PlaybackStripTest, ASeekOnADayWithoutOwnRecordsKeepsTheClockWithinTheDay)
{
    WriteDay("20240311", TestSupport::LocalTime(2024, 3, 11, 6, 0, 0), 120, 0);
    UI::Playback* s = Open();
    EXPECT_EQ(CurrentSettings().PlaybackFile, "20240311");
    s->OnFileChosen("20240311");
    s->OnPlay();
    ASSERT_EQ(HistoryPlayer::Instance().EndTime(), 0);  // no own rows
    // Paused, so that the playing thread does not move the clock on to the day's first record meanwhile.
    ASSERT_TRUE(PlayUntil([] { return HistoryPlayer::Instance().WindowsPlayed() >= 1; }));
    s->OnPlay();
    Toasts();
    const int64_t midnight = TestSupport::LocalTime(2024, 3, 11);
    for (float value : {0.0f, 50.0f, 100.0f}) {
        SCOPED_TRACE(value);
        s->OnSeek(value);
        EXPECT_EQ(ProgramNowSeconds(), midnight);
    }

    const struct {
        int64_t start;
        int64_t end;
        float value;
        int64_t time;
    } cases[] = {
        {1000, 1300, 0.0f, 1000},   {1000, 1300, 50.0f, 1150}, {1000, 1300, 99.9f, 1297},
        {1000, 1300, 100.0f, 1300}, {1000, 0, 50.0f, 1000},    {1000, 1000, 70.0f, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UI::Playback::SeekTime(c.start, c.end, c.value), c.time) << c.start << " " << c.end << " " << c.value;
    }
}

TEST_F(PlaybackStripTest, ASecondOpeningBringsTheStripToTheFrontAndClosingLeavesPlaybackMode)
{
    UI::Playback* first = Open();
    ASSERT_NE(first, nullptr);
    // Something opened over it meanwhile.
    auto* over = new uiView;
    over->id = 4343;
    uiView::FillPack(over);
    host_->root.AddToRoot(over);
    UI::OpenPlaybackStripOn(host_->root);
    EXPECT_EQ(StripCount(), 1);
    EXPECT_EQ(Strip(), first);
    EXPECT_EQ(host_->root.rootGroup.children.back(), first);
    EXPECT_EQ(inputs_.calls.size(), 3u);

    // Play, pause, then the close button: the thread is joined and the live inputs come back.
    first->OnFileChosen("20240309");
    first->OnPlay();
    ASSERT_TRUE(PlayUntil([] { return HistoryPlayer::Instance().WindowsPlayed() >= 1; }));
    first->OnPlay();
    inputs_.calls.clear();
    first->Close();
    EXPECT_EQ(Strip(), nullptr);
    EXPECT_EQ(HistoryPlayer::Instance().running.load(), 0);
    EXPECT_FALSE(CurrentSettings().PlaybackActive);
    EXPECT_FALSE(PlaybackActive());
    EXPECT_TRUE(HistoryRecorder::Instance().IsRunning());
    EXPECT_EQ(inputs_.calls, (std::vector<std::string>{"ais at 127.0.0.1:17001", "ais go", "nmea at 127.0.0.1:2000",
                                                       "nmea go", "serial close"}));
}

TEST_F(PlaybackStripTest, RefusedWhileAShipIsBoardedAndPlacedBesideAnOpenToolShelf)
{
    UI::ToolOthers::BoardingActive() = [] { return true; };
    UI::OpenPlaybackStripOn(host_->root);
    EXPECT_EQ(Strip(), nullptr);
    EXPECT_FALSE(CurrentSettings().PlaybackActive);
    EXPECT_EQ(Toasts(), (Toasts_{"请先退出虚拟登船"}));
    EXPECT_TRUE(inputs_.calls.empty());

    UI::ToolOthers::BoardingActive() = [] { return false; };
    AddStandIn(MainViewId::kToolShelf, kToolBarRight, kToolBarRight + 300.0f);
    UI::Playback* s = Open();
    ASSERT_NE(s, nullptr);
    Paint();
    EXPECT_FLOAT_EQ(s->frame.left, kToolBarRight + 300.0f);
    EXPECT_FLOAT_EQ(s->frame.right, kToolsPanelLeft);
}

TEST_F(PlaybackStripTest, ScriptedInputThroughTheWindowHost)
{
    UI::Playback* s = Open();
    ASSERT_NE(s, nullptr);
    HistoryPlayer& player = HistoryPlayer::Instance();
    Paint();

    // "打开", the first day tapped, "确定".
    Click(s->fileButton);
    auto* list = dynamic_cast<UI::HisDbForm*>(TopForm());
    ASSERT_NE(list, nullptr);
    Paint();
    ASSERT_EQ(list->Rows().size(), 2u);
    Click(list->Rows()[0]);
    Click(list->okButton);
    EXPECT_EQ(TopForm(), nullptr);
    EXPECT_EQ(WideToUtf8(s->fileButton->text), "20240309");
    EXPECT_EQ(CurrentSettings().PlaybackFile, "20240309");

    // The speed picked: "8x", then "确定".
    Click(s->speedButton);
    auto* speeds = dynamic_cast<UI::SelectionForm*>(TopForm());
    ASSERT_NE(speeds, nullptr);
    Paint();
    const uiView* entries = speeds->list;
    const float entryX = entries->hostPack->originX + (entries->frame.left + entries->frame.right) / 2;
    ClickAt(entryX, entries->hostPack->originY + entries->frame.top + 3.0f * 40.0f + 20.0f);  // the fourth entry
    Click(speeds->pack.FindView(UI::SelectionForm::kOkId));
    EXPECT_EQ(TopForm(), nullptr);
    EXPECT_EQ(s->speedButton->text, L"8x");
    EXPECT_EQ(player.speed.load(), 8);

    // Play, then pause.
    Paint();
    Click(s->playButton);
    EXPECT_EQ(player.running.load(), 1);
    Paint();
    Click(s->playButton);
    EXPECT_EQ(player.paused.load(), 1);
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"历史回放暂停"}));

    // The slider dragged from the left to three quarters of its width.
    Paint();
    const float y = Centre(s->slider).second;
    const float left = s->slider->hostPack->originX + s->slider->trackStart;
    const float right = s->slider->hostPack->originX + s->slider->trackEnd;
    Drag(left + 2.0f, y, left + 0.75f * (right - left), y);
    EXPECT_FALSE(s->Seeking);
    const float released = s->slider->value;
    EXPECT_GE(released, 70.0f);
    EXPECT_LE(released, 80.0f);
    // The clock went there; a window the thread was still playing when the pause came goes on from there.
    EXPECT_GE(ProgramNowSeconds(), UI::Playback::SeekTime(TestSupport::LocalTime(2024, 3, 9), dayOne_ + 300, released));

    // Stop, then close.
    Click(s->stopButton);
    EXPECT_EQ(player.running.load(), 0);
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"历史回放停止"}));
    Paint();
    Click(s->closeButton);
    EXPECT_EQ(Strip(), nullptr);
    EXPECT_FALSE(CurrentSettings().PlaybackActive);
}

}  // namespace
}  // namespace Velkor::PlaybackTesting
