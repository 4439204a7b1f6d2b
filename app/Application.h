// The application object: the whole life of the program. InitInstance makes sure only one copy runs, starts the
// application core, asks once for the screen size when none is stored, loads the settings, runs the main dialog and,
// once it has closed, removes the executable an update left behind. ExitInstance shuts the core down and, when an
// update was installed during the run (restartRequested, or the process-wide request of app/RestartRequest.h), starts
// the new executable; its result is the program's exit code, which tells a failed start from every other end.
//
// A start that fails (another copy still starting or not answering, another copy on the working folder that cannot
// be reached, named with its user and machine where they are others', the core not started, the main window not
// made) shows the failure message with its reason and says why on standard error; while the message is open the
// lock's record says that the start failed and why, and another start brings the message to the front. While the
// screen-size question is open the record says so, and another start brings the question to the front. A start
// whose single-instance lock cannot be made anywhere runs all the same and says so (standard error and a start
// toast), as does one whose working folder's lock cannot be taken. A termination signal during any wait of the start
// ends it as asked. A start as root on a program folder that another account can change (platform/RootFolderCheck.h)
// shows its failure message before it does anything else, and ends with kRootRefusedExitCode.
//
// Every outside effect goes through the parts handed in, so tests run the object with fakes.
//
// UI thread only.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/ScreenSizeDialog.h"
#include "platform/RootFolderCheck.h"

namespace Velkor {

class InstanceLock;
class KeyValueTable;
struct InstanceLockProblem;
class ShellCore;
enum class InstanceState : int32_t;

// The message shown when the program cannot start.
constexpr const char* kStartFailedMessage = "应用初始化失败！";
// The text the screen-size question starts with.
constexpr const wchar_t* kInitialScreenSizeText = L"15";
// The program's exit code after a start that failed (the failure message was shown and closed, or another copy's
// failure message brought to the front), so that a script or a supervisor can tell it: neither 0 (a run that ended
// as asked, also during a wait of its start; a second start that brought the running copy or its question to the
// front or whose first copy ended while it waited; the screen-size question cancelled) nor 1 (no display, or the
// display lost; program/HelmwardMain.cpp).
constexpr int kStartFailedExitCode = 3;
// The program's exit code after a start as root on a program folder that another account can change: it showed its
// failure message (or, without a display, said why on standard error alone) and made, opened and changed nothing
// below the folder. Neither 0, 1 nor kStartFailedExitCode, nor 2, which the run command gives its own usage errors.
constexpr int kRootRefusedExitCode = 4;
// The folders the program uses in its working folder, relative to the program folder: a start as root judges them
// with the program folder (the working folder itself, named kApplicationName as the engine and the lock name it, then
// the chart data's, the history's, the user lists' and the ship database's).
const std::vector<std::string>& WorkingFolderNames();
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

// Why a start does not run at all: the line for standard error (the program's name goes before it, "; the program
// cannot start" after it) and the text below the failure message.
struct StartRefusal {
    std::string line;
    std::string screenText;
};

// The refusal of a start as root on the program folder, as the folder's judge gave it.
StartRefusal RootStartRefusal(const RootFolderRefusal& refusal, const std::string& programFolder);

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
    // empty: standard error, after the program's name (app/FileReports.h's writer).
    std::function<void(const std::string& line)> reportLine;
    // Where the line that says another copy was brought to the front goes, without the program's name before it;
    // empty: standard output, after the program's name.
    std::function<void(const std::string& line)> outputLine;
    // True once the program was asked to end (a termination signal): every wait of the start looks at it and ends,
    // and the start ends as asked. Empty: never.
    std::function<bool()> endRequested;
    // Set where the start must not run at all (a start as root on a program folder another account can change): it
    // shows its failure message with the text and ends with kRootRefusedExitCode, before it tries the lock or starts
    // the core.
    std::optional<StartRefusal> refusal;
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
    // Another copy's start failed; its failure message was brought to the front and this start fails without one.
    OtherInstanceFailed = 5,
    // The start was refused before it did anything (ApplicationParts::refusal): the failure message was shown.
    Refused = 7,
    // The program was asked to end during a wait of its start (another copy's start, the settings store): it ended
    // without starting.
    EndRequested = 6,
};

class Application {
public:
    explicit Application(ApplicationParts parts);

    StartOutcome InitInstance();
    // The exit code of the program: kRootRefusedExitCode after a start that was refused, kStartFailedExitCode after
    // one that failed, else 0.
    int ExitInstance();

    // Set by the update installer just before it asks the program to end; nobody clears it.
    bool restartRequested = false;

private:
    bool ScreenSizeMissing() const;
    std::string ProgramPath(const std::string& name) const;
    void ReportLine(const std::string& line) const;
    void OutputLine(const std::string& line) const;
    bool EndRequested() const;
    // The single-instance check and its end; empty when this copy goes on. `alreadyHeld`: the lock has found its
    // holder already (another start took the working folder's lock while this one made the folder), which is met.
    std::optional<StartOutcome> CheckInstance(bool alreadyHeld = false);
    // Says where the lock could not be made: taken in another folder (standard error), or nowhere (also a start
    // toast); and the working folder's lock that could not be taken (both).
    void ReportLockProblems() const;
    void ReportWorkingFolderProblem(const InstanceLockProblem& problem) const;
    // Once the core has made the working folder where the check found none at its place (a file moved aside): its
    // lock taken now; another copy that took it meanwhile is met as a second start meets it. Empty when this copy
    // goes on.
    std::optional<StartOutcome> TakeWorkingFolder();
    // Records in the held lock what the start shows; where its socket cannot take requests, says on standard error
    // that another start cannot bring `shown` to the front. Nothing while no lock is held.
    void Announce(InstanceState state, const std::string& reason, const char* shown) const;
    // Says why the start failed (the line on standard error when given, the reason below the failure message),
    // records it in the lock for other starts (reason: the line, or the core's line) and shows the message.
    StartOutcome FailStart(const std::string& line, const std::string& screenText, const std::string& reason);
    StartOutcome EndAsAsked(const std::string& line) const;

    ApplicationParts parts_;
    bool startFailed_ = false;
    bool refused_ = false;
};

}  // namespace Velkor
