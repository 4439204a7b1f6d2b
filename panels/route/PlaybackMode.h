// Playback mode: the process-wide mode in which the program shows a recorded day instead of live traffic. The
// playback strip (panels/route/Playback.h) enters it when it is built and leaves it when it is destroyed; between
// the two it plays, pauses, resumes and stops the chosen day.
//
// While the mode is on, the settings record's PlaybackActive is set, the AIS service and both position inputs (the
// network client and the serial port) are stopped, the history recorder is stopped, and the program's time is the
// playback clock (traffic/HistoryPlayer.h). The history player's thread replays the day into the target table and
// the own ship; the strip learns of the end through the player's ended flag, which it reads when it paints.
//
// The stores belong to playback from the entry's emptying to the leave's (traffic/StoreOwner.h): the live inputs
// stop at their own pace, and what they still hand on meanwhile is refused by the stores; a playback thread that a
// stop or the leave had to leave running writes into neither the live stores nor those of a later session. Where
// they change hands (entered, begun anew, left) every ship's card closes and the meeting analysis starts afresh.
//
// UI thread only. The player's thread shares only the player's atomics and the stores' own mutexes.
#pragma once

#include <string>
#include <string_view>

namespace Velkor {
class uiView;
}

namespace UI {

class PlaybackMode {
public:
    // The toasts of a start that failed and of an ended playback.
    static constexpr std::string_view kChooseFile = "请选择要回放的历史轨迹文件";
    static constexpr std::string_view kOpenFailed = "打开历史回放文件失败";
    static constexpr std::string_view kEnded = "历史回放结束";

    // Nothing when the mode is on already. Stops the live inputs (the AIS service, the network position client,
    // the serial port; the position input's lines still under way are dropped, a new generation of it counted) and
    // the recorder, empties the target table and the own ship, lists the recorded days and
    // starts the playback clock at the wall clock's now; the newest day is chosen (none without days). The
    // recorder is asked to stop without waiting for it (HistoryRecorder::StopWithoutWaiting): its last cycle, which
    // may wait seconds for another program's lock on a day file, ends on the recorder's thread and tells its
    // outcome there, and a later Leave's recorder begins once it has ended. Only the recorder's reading of the ship
    // stores, when one is under way, is waited for (at most 5 s) before the stores are emptied.
    static void Enter();
    // Stops and joins a playback thread, gives the program the wall clock back, empties the stores (every ship's
    // card closed, the meetings worked out for the replayed ships gone) and clears the record's playback fields; then
    // the recorder, the AIS service and the position input start again as the settings say, the position input
    // afresh whatever the settings did meanwhile (a new generation of it: no fix, course, speed, sentence rate or
    // pending first fragment of before playback).
    static void Leave();
    // Running: reports the end (EndedText), resumes (waking the thread at once) or pauses. Not running: opens the
    // chosen day at its midnight and starts the thread, or reports why not ("请选择要回放的历史轨迹文件",
    // "打开历史回放文件失败", or a day file that cannot be opened named with why, ReportDayFileNotPlayed). The
    // toasts go to the view's root pack; false at once without one. True when playback started, paused, resumed or
    // its end was reported.
    static bool PlayPause(Velkor::uiView* form);
    // The toast of a playback thread that ended: "历史回放结束", or, when it ended on a day file that could not be
    // read on, that file named with why (said on standard error as well).
    static std::string EndedText();
    // Nothing while the mode is off. Stops and joins the playback thread, closes the day and empties the stores;
    // the chosen day stays chosen.
    static void Stop();
    // Empties the own ship under its mutex, keeping its owner: a seek starts from no own ship.
    static void ResetOwnShip();
    // The cards of the ships that left the table when the next listed day began or at a seek (the player's sweep of
    // the ships of another time than the one the clock jumped to, TargetTable::TakeSwept) close, pinned ones too; the
    // cards of the ships the recording goes on with, or heard of within the drop time before the time sought, stay.
    // The strip calls it where it paints, as it learns of the end there.
    static void CloseCardsOfShipsGone();
};

}  // namespace UI
