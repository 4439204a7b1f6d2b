// The application object: the whole life of the program. InitInstance makes sure only one copy runs, starts the
// application core, asks once for the screen size when none is stored, loads the settings, runs the main dialog and,
// once it has closed, removes the executable an update left behind. ExitInstance shuts the core down and, when an
// update was installed during the run (restartRequested, or the process-wide request of app/RestartRequest.h), starts
// the new executable; its result is the program's exit code, which tells a failed start from every other end.
//
// Every outside effect goes through the parts handed in, so tests run the object with fakes.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
// the front, the screen-size question cancelled) nor 1 (no display, or the display lost; program/HelmwardMain.cpp).
constexpr int kStartFailedExitCode = 3;
// The prefix of the executable an update sets aside.
constexpr const char* kOldExecutablePrefix = "Old";

struct ApplicationParts {
    ShellCore* core = nullptr;
    InstanceLock* lock = nullptr;
    // The settings store; null counts as not open.
    KeyValueTable* store = nullptr;
    // Asks for the screen size, starting with the text; how the dialog ended.
    std::function<DialogResult(const std::wstring& initialText)> askScreenSize;
    // Runs the main dialog until it has closed.
    std::function<void()> runMainDialog;
    // Starts the program at the path; false when it could not.
    std::function<bool(const std::string& path)> startProgram;
    // The program's folder (with or without a trailing separator) and the executable's file name.
    std::string programFolder;
    std::string executableName;
};

// Where InitInstance ended.
enum class StartOutcome : int32_t {
    // Another copy runs; it was asked to show its window.
    OtherInstanceShown = 0,
    // The lock stayed held with nobody answering, or the core did not start: the failure message was shown.
    StartFailed = 1,
    // The screen-size question was cancelled.
    ScreenSizeCancelled = 2,
    // The main dialog ran and closed.
    MainDialogClosed = 3,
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

    ApplicationParts parts_;
    bool startFailed_ = false;
};

}  // namespace Velkor
