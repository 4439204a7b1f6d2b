#include "panels/route/PlaybackMode.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "app/AppCore.h"
#include "app/MainWindow.h"
#include "app/SettingsApply.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "render/ChartView.h"
#include "traffic/DayFileReports.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/HistoryRecorder.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/OwnShipState.h"
#include "traffic/StoreOwner.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

// Where the stores go when they are emptied: to a new playback session, or back to the live inputs.
enum class StoresFor { Playback, Live };

// The target table and the own ship emptied and handed over (each under its own mutex: a sentence or a row of the
// other side that is still being handled is refused there, whatever its thread is doing), every ship's card closed
// (pinned ones too: their ships were the other side's), the meetings worked out for the other side's ships gone
// (the meeting block and the ship search fill their lists again as they see the table handed over), then a redraw
// of the main chart view (its image cleared first, so no ship of the other time stays on screen).
void ClearStores(StoresFor side)
{
    HistoryPlayer& player = HistoryPlayer::Instance();
    if (side == StoresFor::Playback) {
        player.TakeStores();
    } else {
        player.ReturnStores();
    }
    ResetMeetingTable();
    CloseShipTips();
    ChartView& view = MainChartView();
    if (view.Enabled()) {
        ViewRedrawRequest request;
        request.clearImage = true;
        RequestViewRedraw(request, &view);
    }
}

// The position input starts afresh on each side of playback, whatever the settings did meanwhile (nothing, a change
// cancelled, a source chosen): a new generation of it (traffic/StoreOwner.h). After the entry's, what the stopped
// sources still hand on is dropped before it is decoded; after the leave's, the source the settings start takes up
// the decoders afresh with its first line: no fix, course, speed or sentence rate of before playback, and no first
// fragment left pending at the entry completed by another ship's second one.
void StartPositionInputAfresh()
{
    NewLiveGeneration(LiveInput::Position);
}

void ClearRecord(SettingsRecord& record)
{
    record.PlaybackActive = false;
    record.PlaybackNames.clear();
    record.PlaybackFile.clear();
    record.PlaybackStartHour = 0;
    record.PlaybackStartMinute = 0;
}

}  // namespace

void PlaybackMode::ResetOwnShip()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    own.Reset();
}

void PlaybackMode::Enter()
{
    SettingsRecord& record = CurrentSettings();
    if (record.PlaybackActive) {
        return;
    }
    ClearMeasurePoint();
    SettingsConsumers& inputs = AppCore::Consumers();
    inputs.SetAisClientStopped(true);
    inputs.SetNmeaClientStopped(true);
    // A serial source would keep writing the live own ship into the stores the replay writes. The clients and the
    // port stop at their own pace (a network client after the reads of its cycle under way): what they still hand
    // on is refused by the stores, which belong to playback from their emptying below.
    inputs.CloseSerialPort();
    StartPositionInputAfresh();
    // The recorder's last cycle may wait for another program's lock on a day file (seconds): it ends on its own
    // thread and says how it went, and the screen answers the tap at once. Only a reading of the stores that the
    // recorder's thread has under way is waited for (bounded), so that the stores are emptied below, and filled by
    // the replay, only once it is done: the recorder reads them no more once asked.
    StopHistoryRecorderWithoutWaiting();
    ClearStores(StoresFor::Playback);
    StopPlayback();
    HistoryPlayer& player = HistoryPlayer::Instance();
    player.ReloadNames();
    player.Close();
    player.paused.store(0);
    PlaybackClock::Instance().Start(CurrentClock().CalendarSeconds());

    record.PlaybackActive = true;
    AppCore::ListHistoryNames(record.PlaybackNames);
    record.PlaybackFile = record.PlaybackNames.empty() ? std::string() : record.PlaybackNames.back();
    record.PlaybackStartHour = 0;
    record.PlaybackStartMinute = 0;
}

void PlaybackMode::Leave()
{
    ClearMeasurePoint();
    StopPlayback();
    HistoryPlayer::Instance().Close();
    PlaybackClock::Instance().Stop();
    // A playback thread that the stop left running writes no row into the live stores from here on.
    ClearStores(StoresFor::Live);
    ClearRecord(CurrentSettings());
    StartPositionInputAfresh();
    AppCore::StartHistoryRecorder();
    AppCore::ApplyAisService();
    AppCore::ApplyPositionInput();
}

bool PlaybackMode::PlayPause(uiView* form)
{
    uiRootPack* root = form != nullptr ? form->RootPack() : nullptr;
    if (root == nullptr) {
        return false;
    }
    HistoryPlayer& player = HistoryPlayer::Instance();
    if (player.running.load() != 0) {
        if (player.ended.load() != 0) {
            ShowReplyToast(root, EndedText());
        } else if (player.paused.load() != 0) {
            player.paused.store(0);
            WakePlayback();
        } else {
            player.paused.store(1);
        }
        return true;
    }
    const SettingsRecord& record = CurrentSettings();
    if (record.PlaybackFile.empty()) {
        ShowReplyToast(root, kChooseFile);
        return false;
    }
    if (!PlaybackClock::Instance().Active() ||
        !player.Open(record.PlaybackFile, record.PlaybackStartHour, record.PlaybackStartMinute)) {
        // A day file that cannot be opened is named with why; a day that cannot be chosen only said.
        const PlaybackFault fault = player.LastFault();
        ShowReplyToast(root, fault.fault != DayFileFault::None ? ReportDayFileNotPlayed(fault.path, fault.fault, false)
                                                               : std::string(kOpenFailed));
        return false;
    }
    player.paused.store(0);
    WakePlayback();
    try {
        if (!player.StartThread()) {
            ShowReplyToast(root, kOpenFailed);
            return false;
        }
    } catch (const std::system_error&) {
        player.Close();
        ShowReplyToast(root, kOpenFailed);
        return false;
    }
    return true;
}

void PlaybackMode::CloseCardsOfShipsGone()
{
    std::vector<uint32_t> gone;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        gone = table.TakeSwept();
    }
    if (!gone.empty()) {
        CloseShipTipsOf(gone);
    }
}

std::string PlaybackMode::EndedText()
{
    const PlaybackFault fault = HistoryPlayer::Instance().LastFault();
    return fault.fault != DayFileFault::None ? ReportDayFileNotPlayed(fault.path, fault.fault, fault.whilePlaying)
                                             : std::string(kEnded);
}

void PlaybackMode::Stop()
{
    if (!CurrentSettings().PlaybackActive) {
        return;
    }
    ClearMeasurePoint();
    StopPlayback();
    HistoryPlayer::Instance().Close();
    // A new session: a playback thread that the stop left running writes no row into the emptied stores.
    ClearStores(StoresFor::Playback);
}

}  // namespace UI
