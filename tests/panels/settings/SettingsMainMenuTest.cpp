// The settings' main menu with fakes of the settings consumers and the services: the source rows and their marks,
// the ship position service, the rate-of-turn and download-mode choices, the refusals during virtual boarding, the
// deferred inputs during playback, and the reset of the local data.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "panels/settings/SourceForms.h"
#include "tests/panels/settings/SettingsScreen.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/StoreOwner.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficSettingsApply.h"
#include "ui/ConfirmForm.h"
#include "ui/SelectionForm.h"
#include "ui/uiSwitch.h"

namespace Velkor {
namespace {

using SettingsTesting::SettingsScreen;
using UI::BkStNormalItem;
using UI::BkStSwitchItem;
namespace Row = UI::MainMenuRow;

// Gives the mark colours in the order cancel positioning, network, serial. The main menu must be
// the page shown, since the rows are looked up by its row numbers.
std::vector<uint32_t> Marks(SettingsScreen& s)
{
    return {s.RowAt<UI::BkStItem>(Row::kCancelPositioning)->MarkColor.Word(),
            s.RowAt<UI::BkStItem>(Row::kWifi)->MarkColor.Word(), s.RowAt<UI::BkStItem>(Row::kSerial)->MarkColor.Word()};
}

// The mark colour of the row whose source is active; the tests expect exactly one row with it at a
// time.
constexpr uint32_t kOn = 0xFFFBC150u;
constexpr uint32_t kOff = 0xFF1E1E80u;

TEST(SettingsMainMenuTest, RowsShowTheirLabelsValuesAndTheActiveSource)
{
    SettingsScreen s;
    s.Open();
    const std::vector<std::wstring> labels = {L"取消定位", L"WIFI设备", L"串口设备", L"船位服务", L"显示设置",
                                              L"海图设置", L"船舶设置", L"ROT來源",  L"海图下载模式", L"数据更新",
                                              L"重置数据", L"面板设置", L"历史回放", L"关于"};
    // The position in the list is the row number, so a row moved in the menu fails here even if
    // its label is unchanged.
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(s.RowAt<UI::BkStItem>(static_cast<int>(i))->Label, labels[i]) << i;
    }
    EXPECT_EQ(s.RowAt(Row::kWifi)->ValueText, L"192.168.1.1:2000");
    EXPECT_EQ(s.RowAt(Row::kSerial)->ValueText, L"COM1:38400");
    EXPECT_EQ(s.RowAt(Row::kRotSource)->ValueText, L"AIS");
    EXPECT_EQ(s.RowAt(Row::kDownMode)->ValueText, L"可见区域");
    EXPECT_TRUE(s.RowAt<BkStSwitchItem>(Row::kPositionService)->Switch->on);
    // The network source is the default.
    EXPECT_EQ(Marks(s), (std::vector<uint32_t>{kOff, kOn, kOff}));
    // This row acts on the click itself and opens nothing, unlike the download mode below it,
    // which opens a choice.
    EXPECT_FALSE(s.RowAt(Row::kCancelPositioning)->ShowArrow);
    EXPECT_TRUE(s.RowAt(Row::kDownMode)->ShowArrow);
}

TEST(SettingsMainMenuTest, ValueTextsFollowTheRecord)
{
    struct Case {
        int32_t posDev;
        int32_t rot;
        int32_t downMode;
        std::vector<uint32_t> marks;
        std::wstring rotText;
        std::wstring downText;
    };
    // PosDev 1 lights the network row and 2 the serial row; 5 and 0 both light the cancel row. An
    // unknown rate-of-turn source such as 9 falls back to "AIS", but an unknown download mode, 3
    // or -1, gives an empty text.
    const std::vector<Case> cases = {
        {1, 1, 0, {kOff, kOn, kOff}, L"外置设备", L"关闭"},
        {2, 2, 2, {kOff, kOff, kOn}, L"根据轨迹推算", L"全部"},
        {5, 9, 3, {kOn, kOff, kOff}, L"AIS", L""},
        {0, 0, -1, {kOn, kOff, kOff}, L"AIS", L""},
    };
    for (const Case& c : cases) {
        // Each case needs its own screen, with the record filled before Open, because the rows
        // take their texts and marks from it when they are built.
        SettingsScreen s;
        CurrentSettings().PosDev = c.posDev;
        CurrentSettings().ROTSetting = static_cast<uint8_t>(c.rot);
        CurrentSettings().DownMode = c.downMode;
        s.Open();
        EXPECT_EQ(Marks(s), c.marks) << c.posDev;
        EXPECT_EQ(s.RowAt(Row::kRotSource)->ValueText, c.rotText);
        EXPECT_EQ(s.RowAt(Row::kDownMode)->ValueText, c.downText) << c.downMode;
    }
}

TEST(SettingsMainMenuTest, CancelPositioningStopsTheInputOnceAndMarksItself)
{
    SettingsScreen s;
    // A record left at its defaults has the network source active, so "no source" has to be set by
    // hand.
    CurrentSettings().PosDev = 0;
    s.Open();
    s.Relayout();
    // Already without a source: nothing happens and nothing is said.
    s.ClickRow(Row::kCancelPositioning);
    EXPECT_TRUE(s.consumers.calls.empty());
    EXPECT_EQ(s.Stored("PosDev"), "<absent>");
    EXPECT_EQ(s.TakeToast(), L"");
    EXPECT_EQ(s.meetingResets, 0);

    // Changed behind the open menu, whose marks still show no source. The click must go by the
    // record, or it would do nothing again.
    CurrentSettings().PosDev = 1;
    s.block->pageRoot->PushPage(1, L"设置");  // ignored: a page is shown and rebuilding needs Back
    s.ClickRow(Row::kCancelPositioning);
    // Comparing the whole list fixes the order too: both inputs are shut before the removal.
    EXPECT_EQ(s.consumers.calls, (std::vector<std::string>{"nmea stop", "serial close", "nmea remove"}));
    EXPECT_EQ(CurrentSettings().PosDev, 0);
    EXPECT_EQ(s.Stored("PosDev"), "0");
    EXPECT_EQ(Marks(s), (std::vector<uint32_t>{kOn, kOff, kOff}));
    // One reset in all, counting the first click, which must not have caused any.
    EXPECT_EQ(s.meetingResets, 1);
    EXPECT_EQ(s.TakeToast(), L"");
}

TEST(SettingsMainMenuTest, SerialFormCancelledLeavesTheInputRunning)
{
    SettingsScreen s;
    CurrentSettings().PosDev = 1;
    s.Open();
    s.Relayout();
    s.ClickRow(Row::kSerial);
    auto* form = dynamic_cast<UI::COMSettingForm*>(s.host->root.FindView(UI::COMSettingForm::kFormId));
    ASSERT_NE(form, nullptr);
    // Opening the form must not touch the input; only saving may stop it, otherwise Cancel could
    // not leave it running.
    EXPECT_TRUE(s.consumers.calls.empty());
    s.Click(form->pack.FindView(UI::SourceForm::kCancelId));
    EXPECT_EQ(s.host->root.FindView(UI::COMSettingForm::kFormId), nullptr);
    EXPECT_TRUE(s.consumers.calls.empty());
    EXPECT_EQ(CurrentSettings().PosDev, 1);
    EXPECT_EQ(Marks(s), (std::vector<uint32_t>{kOff, kOn, kOff}));

    // Saved, the input is stopped and the serial port opened.
    s.ClickRow(Row::kSerial);
    // Looked up again, since the form found before was taken off the screen by Cancel.
    form = dynamic_cast<UI::COMSettingForm*>(s.host->root.FindView(UI::COMSettingForm::kFormId));
    ASSERT_NE(form, nullptr);
    // Only the port number is typed; the speed keeps the 38400 that the form already holds, as the
    // expected open call shows.
    s.Type(form->firstField, "3");
    s.Click(form->pack.FindView(UI::SourceForm::kOkId));
    EXPECT_EQ(s.host->root.FindView(UI::COMSettingForm::kFormId), nullptr);
    // The first three calls are those of cancelling the position; the port is opened only when the
    // old input is gone.
    EXPECT_EQ(s.consumers.calls,
              (std::vector<std::string>{"nmea stop", "serial close", "nmea remove", "serial open 3 38400"}));
    EXPECT_EQ(Marks(s), (std::vector<uint32_t>{kOff, kOff, kOn}));
    // After saving the text has spaces around the colon, while the menu builds it without them, as
    // in "COM1:38400".
    EXPECT_EQ(s.RowAt(Row::kSerial)->ValueText, L"COM3 : 38400");
}

TEST(SettingsMainMenuTest, WifiFormSavedConnectsAndMarksTheRow)
{
    SettingsScreen s;
    s.Open();
    s.Relayout();
    s.ClickRow(Row::kWifi);
    auto* form = dynamic_cast<UI::ServerForm*>(s.host->root.FindView(UI::ServerForm::kFormId));
    ASSERT_NE(form, nullptr);
    s.Type(form->firstField, "127.0.0.1");
    // The leading zero must vanish: the port is handed on and shown as the number 2000.
    s.Type(form->secondField, "02000");
    s.Click(form->pack.FindView(UI::SourceForm::kOkId));
    EXPECT_EQ(s.host->root.FindView(UI::ServerForm::kFormId), nullptr);
    // The serial port is closed twice, once with the old input and once after the new connection
    // has been set going. Unlike the serial case, there is no "nmea remove".
    EXPECT_EQ(s.consumers.calls, (std::vector<std::string>{"nmea stop", "serial close", "nmea 127.0.0.1:2000",
                                                           "nmea go", "serial close"}));
    EXPECT_EQ(s.meetingResets, 1);
    EXPECT_EQ(Marks(s), (std::vector<uint32_t>{kOff, kOn, kOff}));
    // The port as stored.
    EXPECT_EQ(s.RowAt(Row::kWifi)->ValueText, L"127.0.0.1:2000");
}

// Off, the table is emptied and the ships' cards close with it; on again, neither.
TEST(SettingsMainMenuTest, PositionServiceOffEmptiesTheTargetTableOnDoesNot)
{
    SettingsScreen s;
    int cardCloses = 0;
    // Starts from the hooks in force, so the screen's own fakes stay in place and only the closing
    // of the ships' cards is replaced.
    AppCoreHooks hooks = CurrentAppCoreHooks();
    hooks.panels.closeShipTips = [&cardCloses] { ++cardCloses; };
    SetAppCoreHooks(std::move(hooks));
    s.Open();
    s.Relayout();
    auto* row = s.RowAt<BkStSwitchItem>(Row::kPositionService);
    s.Click(row->Switch);
    EXPECT_FALSE(CurrentSettings().AisEnabled);
    EXPECT_FALSE(row->Switch->on);
    EXPECT_EQ(s.Stored("AisEnabled"), "0");
    EXPECT_EQ(s.targetClears, 1);
    EXPECT_EQ(cardCloses, 1);
    // The list of calls is not emptied between the two halves of the test, so the check after
    // switching on contains this call again.
    EXPECT_EQ(s.consumers.calls, std::vector<std::string>{"ais remove"});
    // Switched on by clicking the row, after the switch itself was used above; both have to change
    // the setting.
    s.ClickRow(Row::kPositionService);
    EXPECT_TRUE(CurrentSettings().AisEnabled);
    EXPECT_TRUE(row->Switch->on);
    EXPECT_EQ(s.Stored("AisEnabled"), "1");
    EXPECT_EQ(s.targetClears, 1);
    EXPECT_EQ(cardCloses, 1);
    EXPECT_EQ(s.consumers.calls, (std::vector<std::string>{"ais remove", "ais register", "ais go"}));
}

TEST(SettingsMainMenuTest, RotSourceIsStoredHandedToTheOwnShipAndAppliedAfterARestart)
{
    SettingsScreen s;
    TrafficSettingsApply traffic;
    AppCoreHooks hooks;
    // The recording fake and the real traffic consumer stand side by side, so a choice made in the
    // menu reaches the actual own-ship state.
    hooks.settings = {&s.consumers, &traffic};
    SetAppCoreHooks(std::move(hooks));
    s.Open();
    s.Relayout();
    struct Case {
        int entry;
        const char* stored;
        RotSource source;
        std::wstring text;
    };
    // The default 0 comes last, so that each choice differs from the one in force before it and
    // has to be carried through.
    const Case cases[] = {{1, "1", RotSource::Sentence, L"外置设备"},
                          {2, "2", RotSource::Predictor, L"根据轨迹推算"},
                          {0, "0", RotSource::Ais, L"AIS"}};
    for (const Case& c : cases) {
        s.ClickRow(Row::kRotSource);
        auto* form = dynamic_cast<UI::SelectionForm*>(s.host->root.FindView(UI::SelectionForm::kFormId));
        ASSERT_NE(form, nullptr);
        form->list->Model().TapItem(c.entry);
        s.Click(form->pack.FindView(UI::SelectionForm::kOkId));
        EXPECT_EQ(s.Stored("ROTSetting"), c.stored);
        EXPECT_EQ(s.RowAt(Row::kRotSource)->ValueText, c.text);
        OwnShipState& own = OwnShipState::Instance();
        // Held only until the end of the turn, so it is free again before the next click hands a
        // new source to the own ship.
        std::lock_guard<std::mutex> lock(own.Mutex());
        EXPECT_EQ(own.rotSource, c.source) << c.stored;
    }
    // A restart: the stored choice applied with the whole record reaches the own ship too.
    StoreInt(KeyValueTable::Settings(), SettingsKey::ROTSetting, 2);
    // Puts the own ship on another source than the stored 2, so that Predictor can only come from
    // applying the record.
    SetRotSource(RotSource::Ais);
    // A record of its own, filled from the store alone, so nothing left in the current settings
    // can help the check.
    SettingsRecord record;
    OutsideSettings outside;
    StoreSettingsSource source(KeyValueTable::Settings());
    ReadSettings(source, record, outside);
    ApplySettings(record, outside, traffic, 1280, 800);
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard<std::mutex> lock(own.Mutex());
    EXPECT_EQ(own.rotSource, RotSource::Predictor);
    // The own-ship state is shared by the whole process, so the source is put back for later
    // tests. It is written directly, as the mutex is already held here.
    own.rotSource = RotSource::Ais;
}

TEST(SettingsMainMenuTest, DownModeChoiceIsStoredAndApplied)
{
    SettingsScreen s;
    s.Open();
    s.Relayout();
    s.ClickRow(Row::kDownMode);
    auto* form = dynamic_cast<UI::SelectionForm*>(s.host->root.FindView(UI::SelectionForm::kFormId));
    ASSERT_NE(form, nullptr);
    // The default, "可见区域", is preselected.
    EXPECT_EQ(form->list->Model().selected, 1);
    // The entry picked with the mouse.
    s.host->root.Layout();
    // This choice goes through the entry's own view and a mouse click, where the rate-of-turn test
    // selects by index on the model.
    uiPack* all = form->list->VisiblePack(2);
    ASSERT_NE(all, nullptr);
    s.Click(&all->rootGroup);
    EXPECT_EQ(form->list->Model().selected, 2);
    s.Click(form->pack.FindView(UI::SelectionForm::kOkId));
    EXPECT_EQ(CurrentSettings().DownMode, 2);
    EXPECT_EQ(s.Stored("DownMode"), "2");
    // A single call with 2: selecting the entry applied nothing by itself, only the confirmation
    // did.
    EXPECT_EQ(s.downModes, std::vector<uint8_t>{2});
    EXPECT_EQ(s.RowAt(Row::kDownMode)->ValueText, L"全部");
}

TEST(SettingsMainMenuTest, DuringVirtualBoardingSourceRowsAndPlaybackOnlyToast)
{
    SettingsScreen s;
    // A source is active, so cancelling would have something to do; with 0 the row would stay
    // silent for another reason.
    CurrentSettings().PosDev = 2;
    s.boarding = true;
    s.Open();
    s.Relayout();
    for (int index : {Row::kCancelPositioning, Row::kWifi, Row::kSerial, Row::kPlayback}) {
        s.ClickRow(index);
        // The toast is taken at each turn, so each row has to raise its own.
        EXPECT_EQ(s.TakeToast(), L"请先退出虚拟登船") << index;
        EXPECT_EQ(s.host->root.FindView(UI::ServerForm::kFormId), nullptr);
        EXPECT_EQ(s.host->root.FindView(UI::COMSettingForm::kFormId), nullptr);
    }
    EXPECT_TRUE(s.consumers.calls.empty());
    EXPECT_EQ(CurrentSettings().PosDev, 2);
    EXPECT_EQ(s.Stored("PosDev"), "<absent>");
    // The other rows do not check it.
    s.ClickRow(Row::kPositionService);
    EXPECT_EQ(s.TakeToast(), L"");
    EXPECT_FALSE(CurrentSettings().AisEnabled);
}

TEST(SettingsMainMenuTest, DuringPlaybackSourceAndServiceRowsStoreWithoutApplying)
{
    SettingsScreen s;
    // The steps lead PosDev from 1 over 0 and 2 back to 1, so each stored value differs from the
    // one before and cannot be a leftover.
    CurrentSettings().PosDev = 1;
    s.playback = true;
    s.Open();
    s.Relayout();
    s.ClickRow(Row::kCancelPositioning);
    EXPECT_EQ(s.Stored("PosDev"), "0");
    EXPECT_EQ(Marks(s), (std::vector<uint32_t>{kOn, kOff, kOff}));

    s.ClickRow(Row::kSerial);
    auto* com = dynamic_cast<UI::COMSettingForm*>(s.host->root.FindView(UI::COMSettingForm::kFormId));
    ASSERT_NE(com, nullptr);
    // Saved without typing: the form's own values are enough, since only the stored source and the
    // marks are checked.
    s.Click(com->pack.FindView(UI::SourceForm::kOkId));
    EXPECT_EQ(s.Stored("PosDev"), "2");
    EXPECT_EQ(Marks(s), (std::vector<uint32_t>{kOff, kOff, kOn}));

    s.ClickRow(Row::kWifi);
    auto* server = dynamic_cast<UI::ServerForm*>(s.host->root.FindView(UI::ServerForm::kFormId));
    ASSERT_NE(server, nullptr);
    s.Click(server->pack.FindView(UI::SourceForm::kOkId));
    EXPECT_EQ(s.Stored("PosDev"), "1");
    EXPECT_EQ(Marks(s), (std::vector<uint32_t>{kOff, kOn, kOff}));

    s.ClickRow(Row::kPositionService);
    EXPECT_EQ(s.Stored("AisEnabled"), "0");
    // While live the same click empties the table once; during playback it must leave the ships
    // alone.
    EXPECT_EQ(s.targetClears, 0);
    EXPECT_TRUE(s.consumers.calls.empty());
    EXPECT_EQ(s.meetingResets, 0);
}

// A position source changed while playback runs starts its decoders afresh when playback is left, as a switch made
// while live does. The source before playback sent the first fragment of ship A's voyage message; the source started
// after it sends the second fragment of ship B's under the same key (no sequence id, channel A): no voyage message is
// made of the two (joined, A's destination would read "XXXXXXXXXYYYYYYYYYYY"). The live switch is the control.
TEST(SettingsMainMenuTest, ASourceChangedDuringPlaybackStartsItsDecodersAfresh)
{
    constexpr uint32_t kShipA = 413000010;
    constexpr uint32_t kShipB = 413000011;
    const auto voyage = [](uint32_t mmsi, const char* destination) {
        TestSupport::RawStaticVoyage raw;
        raw.mmsi = mmsi;
        raw.name = "SHIP";
        raw.callSign = "BXYZ";
        raw.destination = destination;
        return TestSupport::AisSentences(TestSupport::EncodeStaticVoyage(raw));
    };
    const std::vector<std::string> a = voyage(kShipA, "XXXXXXXXXXXXXXXXXXXX");
    const std::vector<std::string> b = voyage(kShipB, "YYYYYYYYYYYYYYYYYYYY");
    // The test plays with halves of a message, so each must come out as exactly two sentences.
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    // Gives an empty text both for a ship that is not in the table and for one without a
    // destination, so the check on ship A does not depend on whether a record was made.
    const auto destinationOf = [](uint32_t mmsi) {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        const ShipRecord* ship = table.Find(mmsi);
        // strnlen stops at the size of the field, so a destination that fills it without a closing
        // zero is not read beyond its end.
        return ship != nullptr ? std::string(ship->destination, strnlen(ship->destination, sizeof ship->destination))
                               : std::string();
    };
    // The second case chooses the network again while the network is already the source: the
    // decoders must start afresh even if the kind of source stays the same.
    const struct {
        const char* what;
        int row;
        bool playback;
    } cases[] = {
        {"serial port chosen during playback", Row::kSerial, true},
        {"network source chosen during playback", Row::kWifi, true},
        {"positioning cancelled during playback", Row::kCancelPositioning, true},
        {"serial port chosen while live", Row::kSerial, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsScreen s;
        CurrentSettings().PosDev = 1;
        s.Open();
        s.Relayout();
        // The traffic state is shared by the process, so each case begins without ships or half
        // messages from the one before.
        TestSupport::ResetTrafficState();
        LiveSourceWriter before(LiveInput::Position);
        before.Start();
        before.TakeUp();
        // Only the first fragment is sent, so half a message is left waiting when the source
        // changes.
        DispatchSentence(a[0], before.Writer());

        HistoryPlayer& player = HistoryPlayer::Instance();
        if (c.playback) {
            // The real player takes the stores while the screen's flag tells the settings that
            // playback is running; both are undone together further down.
            player.TakeStores();
            s.playback = true;
        }
        s.ClickRow(c.row);
        // The two device rows act only when their form is confirmed; cancelling the position needs
        // no more than the click.
        if (c.row == Row::kSerial) {
            auto* com = dynamic_cast<UI::COMSettingForm*>(s.host->root.FindView(UI::COMSettingForm::kFormId));
            ASSERT_NE(com, nullptr);
            s.Click(com->pack.FindView(UI::SourceForm::kOkId));
        } else if (c.row == Row::kWifi) {
            auto* server = dynamic_cast<UI::ServerForm*>(s.host->root.FindView(UI::ServerForm::kFormId));
            ASSERT_NE(server, nullptr);
            s.Click(server->pack.FindView(UI::SourceForm::kOkId));
        }
        EXPECT_EQ(s.Stored("PosDev"), c.row == Row::kSerial ? "2" : c.row == Row::kWifi ? "1" : "0");
        if (c.playback) {
            // Playback is left before the new source starts, so the waiting fragment must be
            // dropped by then, whichever row was clicked.
            player.ReturnStores();
            s.playback = false;
        }

        // A second writer for the same input, so that the two sources differ only in having been
        // started one after the other.
        LiveSourceWriter after(LiveInput::Position);
        after.Start();
        after.TakeUp();
        // The ship's number travels in the first fragment, so a wrongly joined message would count
        // as ship A's and give it a destination.
        DispatchSentence(b[1], after.Writer());
        EXPECT_EQ(destinationOf(kShipA), "");
        // The new source's own voyage message is whole.
        DispatchSentence(b[0], after.Writer());
        // Both fragments now arrive in order and must form one message; the stray second fragment
        // sent earlier must not spoil it.
        DispatchSentence(b[1], after.Writer());
        EXPECT_EQ(destinationOf(kShipB), "YYYYYYYYYYYYYYYYYYYY");
        TestSupport::ResetTrafficState();
    }
}

}  // namespace
}  // namespace Velkor
