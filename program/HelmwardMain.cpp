// The helmward program: takes the termination signals (platform/TerminationSignals.h), starts the windowing system,
// takes the web host from HELMWARD_WEB_HOST and the tide service's address from HELMWARD_TIDE_URL when they are set,
// installs the services of the later subsystems into the application core (InstallServices) and builds the
// process-wide objects, then runs the application object with the real parts (the single-instance lock in the
// working folder and in the user's runtime folder, or in the first folder of the user's own that can hold it:
// InstanceFolders; the application core, the settings store, the SDL windows).
//
// How it ends: the title bar's quit, the window's close, SIGINT (Ctrl+C), SIGTERM and SIGHUP all close the main
// dialog the same way (the view saved, or why not said), the application core stops its workers within their
// bounds, and the status is 0; so it is after a signal during a wait of the start (which ends it at once), after a
// second start that brought the running copy (or its start's question) to the front, saying so on standard output,
// or whose first copy ended while it waited for it, and after the screen-size question's "退出". A start that failed
// (another copy still starting, not answering or failed itself, another copy on the working folder that it cannot
// reach, such as another user's, the working folder or the settings store unusable, the main window not made) ends,
// once its failure message is closed, with status 3 (kStartFailedExitCode), also when the display is lost while the
// message is open. Without a display (none named, one named that cannot be
// opened, or only a windowing driver that shows nothing and that nobody named) the program ends at once with status
// 1, before it takes the single-instance lock. When the display is lost (the X server ended under the program), the
// program ends by the same path without it, says so on standard error naming the display, and its status is 1,
// unless it had already been asked to end or its start had failed. A start as root on a program folder that another
// account can change (platform/RootFolderCheck.h) does not run there: before anything below the folder is made or
// opened it shows its failure message (without a display it says why on standard error alone) and ends with status 4
// (kRootRefusedExitCode).
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/Application.h"
#include "app/FileReports.h"
#include "app/MainDialog.h"
#include "app/MessageBox.h"
#include "app/ProcessObjects.h"
#include "app/SdlShell.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "net/OnlineEndpoints.h"
#include "net/TideConfig.h"
#include "platform/Process.h"
#include "platform/RootFolderCheck.h"
#include "platform/TerminationSignals.h"
#include "platform/VideoSystem.h"
#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/Places.h"
#include "program/InstallServices.h"

using namespace Velkor;

namespace {

// The status of a run that lost its display before it was asked to end; also that of a start without a display.
constexpr int kNoDisplayStatus = 1;

}  // namespace

int main()
{
    // First of all, so that a signal during the start waits for the main dialog to end the program.
    if (!InstallTerminationHandlers()) {
        std::fprintf(stderr, "%s: the termination signals could not be taken over\n", kMainWindowTitle);
    }
    const std::string executable = RunningExecutablePath();
    const size_t slash = executable.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : executable.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? executable : executable.substr(slash + 1);
    // Judged before anything below the program folder is made or opened.
    std::optional<StartRefusal> refusal;
    if (const std::optional<RootFolderRefusal> root = RefuseFoldersForRoot(folder, WorkingFolderNames())) {
        refusal = RootStartRefusal(*root, folder);
    }

    std::string error;
    if (!StartVideo(&error)) {
        std::fprintf(stderr, "%s: no display can be used (%s)\n", kMainWindowTitle, error.c_str());
        if (refusal) {
            // No message can be shown; the reason is said all the same.
            std::fprintf(stderr, "%s: %s; the program cannot start\n", kMainWindowTitle, refusal->line.c_str());
            return kRootRefusedExitCode;
        }
        return kNoDisplayStatus;
    }
    SetMessageBoxFunction(&ShowWindowMessageBox);
    std::string endpointMessage;
    if (!ApplyWebHostFromEnvironment(&endpointMessage)) {
        std::fprintf(stderr, "%s: %s\n", kMainWindowTitle, endpointMessage.c_str());
    }
    if (!PPU::ApplyTideServiceUrlFromEnvironment(&endpointMessage)) {
        std::fprintf(stderr, "%s: %s\n", kMainWindowTitle, endpointMessage.c_str());
    }
    AppCoreHooks hooks;
    InstallServices(hooks);
    SetAppCoreHooks(std::move(hooks));
    BuildProcessObjects();

    const auto endRequested = [] { return TerminationSignal() != 0; };
    // What the start makes in a folder whose owner or group is left out of it (the working folder the lock makes
    // first among them) is told as the pilot's files are.
    SetNewEntryAccessReport(&ReportFileLine);
    // The working folder's own lock decides whatever the environment lists; it is taken before anything in the
    // folder is read or written.
    FileInstanceLock lock(InstanceFolders(), kMainWindowTitle, folder + kApplicationName);
    lock.SetGiveUp(endRequested);
    // Before the main dialog runs, the start's question and failure message answer other starts.
    SetStartLock(&lock);
    AppCoreShell core;
    const ScreenRect screen = PrimaryScreenBounds();
    AppCore::SetScreenPixels(screen.width, screen.height);
    KeyValueTable& store = KeyValueTable::Settings();

    ApplicationParts parts;
    parts.core = &core;
    parts.lock = &lock;
    parts.store = &store;
    parts.askScreenSize = [&store](const std::wstring& text) { return RunScreenSizeDialog(text, &store); };
    MainDialogEnd dialogEnd = MainDialogEnd::NotShown;
    parts.runMainDialog = [&] {
        dialogEnd = RunMainDialog(core, &lock, &store);
        return dialogEnd;
    };
    parts.startProgram = &StartProgram;
    parts.programFolder = folder;
    parts.executableName = name;
    parts.endRequested = endRequested;
    parts.refusal = refusal;

    Application application(std::move(parts));
    application.InitInstance();
    // The main dialog has closed with the view saved: from here a further termination signal ends the process at
    // once instead of waiting for the workers.
    MarkStateSaved();
    int code = application.ExitInstance();
    SetStartLock(nullptr);
    lock.Close();
    SetMessageBoxFunction({});
    // Also finds a display that went while the program ended.
    StopVideo();
    if (DisplayLost()) {
        std::fprintf(stderr,
                     "%s: the display \"%s\" was lost; what could be saved without it was saved, and the "
                     "program ended.\n",
                     kMainWindowTitle, LostDisplayName().c_str());
        // A start that failed before the display went keeps its status.
        if (dialogEnd != MainDialogEnd::Closed && code != kStartFailedExitCode && code != kRootRefusedExitCode) {
            code = kNoDisplayStatus;
        }
    }
    return code;
}
