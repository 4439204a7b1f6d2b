// The application object: the whole life of the program. InitInstance makes sure only one copy runs, starts the
// application core, asks once for the screen size when none is stored, loads the settings, runs the main dialog and,
// once it has closed, removes the executable an update left behind. ExitInstance shuts the core down and, when an
// update was installed during the run (restartRequested, or the process-wide request of app/RestartRequest.h), starts
// the new executable; its result is the program's exit code, which tells a failed start from every other end.
//
// A start that fails (another copy still starting or not answering, the core not started, the main window not made)
// shows the failure message with its reason and says why on standard error.
//
// Every outside effect goes through the parts handed in, so tests run the object with fakes.
//
// UI thread only.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/ScreenSizeDialog.h"

namespace Velkor {

class InstanceLock;
class KeyValueTable;
class ShellCore;

// The message shown when the program cannot start.
constexpr const char* kStartFailedMessage = "应用初始化失败！";
// The text the screen-size question starts with.
constexpr const wchar_t* kInitialScreenSizeText = L"15";
// The program's exit code after a start that failed (the failure message was shown and closed), so that a script or
// a supervisor can tell it: neither 0 (a run that ended as asked, a second start that brought the running copy to
// the front or whose first copy ended while it waited, the screen-size question cancelled) nor 1 (no display, or the
// display lost; program/HelmwardMain.cpp).
constexpr int kStartFailedExitCode = 3;
// What the failure message says below kStartFailedMessage when the main window could not be made.
constexpr const char* kMainWindowNotMadeText = "主窗口无法创建";
// The prefix of the executable an update sets aside.
constexpr const char* kOldExecutablePrefix = "Old";

// How a run of the main dialog ended.
enum class MainDialogEnd : int32_t {
    // Closed: its window's close, the title bar's quit or a termination signal (platform/TerminationSignals.h).
    Closed = 0,
    // Its window could not be made: the start failed.
    NotShown = 1,
    // The display was lost while it ran, with no termination signal before (platform/VideoSystem.h).
    DisplayLost = 2,
};

// Runs the main dialog until it has closed and tells how it ended; a run that tells nothing counts as closed.
class MainDialogRun {
public:
    MainDialogRun() = default;
    // Implicit: the parts are filled with lambdas.
    template <std::invocable Run>
    MainDialogRun(Run run)  // NOLINT(google-explicit-constructor)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Run&>>) {
            run_ = [run = std::move(run)]() mutable {
                run();
                return MainDialogEnd::Closed;
            };
        } else {
            run_ = std::move(run);
        }
    }
    explicit operator bool() const { return static_cast<bool>(run_); }
    MainDialogEnd operator()() const { return run_(); }

private:
    std::function<MainDialogEnd()> run_;
};

struct ApplicationParts {
    ShellCore* core = nullptr;
    InstanceLock* lock = nullptr;
    // The settings store; null counts as not open.
    KeyValueTable* store = nullptr;
    // Asks for the screen size, starting with the text; how the dialog ended.
    std::function<DialogResult(const std::wstring& initialText)> askScreenSize;
    // Runs the main dialog until it has closed.
    MainDialogRun runMainDialog;
    // Starts the program at the path; false when it could not.
    std::function<bool(const std::string& path)> startProgram;
    // The program's folder (with or without a trailing separator) and the executable's file name.
    std::string programFolder;
    std::string executableName;
    // Where a line about the start goes (why it failed, what it waits for), without the program's name before it;
    // empty: standard error, after the program's name.
    std::function<void(const std::string& line)> reportLine;
};

// Where InitInstance ended.
enum class StartOutcome : int32_t {
    // Another copy runs; it was asked to show its window.
    OtherInstanceShown = 0,
    // Another copy still starting or not answering, the core not started, or the main window not made: the failure
    // message was shown.
    StartFailed = 1,
    // The screen-size question was cancelled.
    ScreenSizeCancelled = 2,
    // The main dialog ran and closed (or the display was lost under it).
    MainDialogClosed = 3,
    // Another copy that was starting ended while this start waited for it; this one did not start in its place.
    OtherInstanceEnded = 4,
};

class Application {
public:
    explicit Application(ApplicationParts parts);

    StartOutcome InitInstance();
    // The exit code of the program: kStartFailedExitCode after a start that failed, else 0.
    int ExitInstance();

    // Set by the update installer just before it asks the program to end; nobody clears it.
    bool restartRequested = false;

private:
    bool ScreenSizeMissing() const;
    std::string ProgramPath(const std::string& name) const;
    void ReportLine(const std::string& line) const;
    // Says why the start failed (the line on standard error, the reason below the failure message) and shows the
    // message.
    StartOutcome FailStart(const std::string& line, const std::string& screenText);

    ApplicationParts parts_;
    bool startFailed_ = false;
};

}  // namespace Velkor
