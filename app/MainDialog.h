// The program's main dialog: its one top-level window. It covers the whole virtual screen without caption or frame
// (or, windowed, half of it centred on the desktop), hosts the main window over its whole client area, runs the
// 10 ms timer that drives the application tick, turns Esc into Return so that Esc never closes it, shows itself
// when another start of the program asks for it, and lets go of the single-instance lock when it is destroyed.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/InstanceStart.h"
#include "app/MainDialogControl.h"
#include "app/MainWindow.h"
#include "platform/ProgramName.h"
#include "platform/VideoSystem.h"

namespace Velkor {

class InstanceLock;
class KeyValueTable;
class ShellCore;

// The title of the main dialog, which a second start of the program looks for: the program's name, which its lines
// on standard error begin with too.
constexpr const char* kMainWindowTitle = kProgramName;

// The start toast's words after the socket's name when other starts cannot reach this copy.
constexpr const char* kNotListeningText = "无法接收请求，再次启动程序时无法切换到本程序";

// How long after the main window is made the kept file reports are shown, in milliseconds.
constexpr uint64_t kFileReportDelayMs = 1500;

// The windowed dialog's place and size: half the virtual screen, centred on the desktop.
ScreenRect WindowedGeometry(const ScreenRect& desktop, const ScreenRect& virtualScreen);
// What the dialog makes of a pressed key before anyone sees it: Esc (27) becomes Return (13).
unsigned TranslateDialogKey(unsigned virtualKey);

class MainDialog : public MainDialogControl {
public:
    // None is owned; the lock may be null.
    MainDialog(WindowPort* port, ShellCore* core, InstanceLock* lock, KeyValueTable* store);
    ~MainDialog();
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    // The window exists: the tick timer starts; the dialog becomes the current main dialog (app/MainDialogControl.h);
    // the main window is made over the screen, becomes the process's root pack (the start's toasts queued, each
    // shown for its time: StartShellToastTurn, app/ShellState.h), the dialog goes full screen and takes its title;
    // then other starts may ask it to show itself (where the lock's socket cannot take their requests, standard error
    // and a start toast say so).
    void Create();
    // The window goes: the lock is let go, the tick timer stops, the main window closes (saving the chart centre and
    // scale), the root pack is no longer the process's and the dialog no longer the current one.
    void Destroy();

    // Full screen (false) or a centred window (true); the main window follows the client area.
    void SetWindowed(bool windowed) override;
    // The window is minimised.
    void Minimize() override;
    // The message loop is asked to end (its quit event), as when the window is closed.
    void Quit() override;
    bool Windowed() const { return windowed_; }

    // A key press, as the dialog's message loop sees it before the window does.
    void Key(unsigned virtualKey, unsigned modifiers);
    // The client area has a new size: the main window covers it.
    void Size(int width, int height);
    // The dialog's 10 ms timer: the application tick, unless the About box is open. Once, kFileReportDelayMs after
    // the window was made, the files found unreadable during the start are told of in a toast
    // (app/FileReports.h), late enough that the start's own first toasts do not replace it before it is seen. The
    // toasts raised before the window existed, and those of the start, are shown one after another
    // (ShowQueuedShellToasts, app/ShellState.h). Every few seconds the working folder's lock is looked at
    // (WorkingLockWatch, app/InstanceStart.h).
    void Timer();
    bool TimerRunning() const { return timerRunning_; }
    // Serves the activation requests of other starts: the dialog shows itself for each.
    int ServeActivationRequests();

    MainWindow* Main() { return main_.get(); }

private:
    WindowPort* port_;
    ShellCore* core_;
    InstanceLock* lock_;
    KeyValueTable* store_;
    std::unique_ptr<MainWindow> main_;
    bool timerRunning_ = false;
    bool windowed_ = false;
    bool created_ = false;
    bool destroyed_ = false;
    uint64_t createdAt_ = 0;  // the tick clock's milliseconds at Create
    bool fileReportsShown_ = false;
    WorkingLockWatch lockWatch_;
};

}  // namespace Velkor
