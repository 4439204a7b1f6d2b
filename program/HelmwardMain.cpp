// The helmward program: starts the windowing system, takes the web host from HELMWARD_WEB_HOST and the tide
// service's address from HELMWARD_TIDE_URL when they are set, installs the services of the later subsystems into the
// application core (InstallServices) and builds the process-wide objects, then runs the application object with the
// real parts (the single-instance lock in the user's runtime folder, the application core, the settings store, the
// SDL windows).
#include <cstdio>
#include <string>
#include <utility>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/Application.h"
#include "app/MainDialog.h"
#include "app/MessageBox.h"
#include "app/ProcessObjects.h"
#include "app/SdlShell.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "net/OnlineEndpoints.h"
#include "net/TideConfig.h"
#include "platform/InstanceLock.h"
#include "platform/Process.h"
#include "platform/VideoSystem.h"
#include "program/InstallServices.h"

using namespace Velkor;

int main()
{
    std::string error;
    if (!StartVideo(&error)) {
        std::fprintf(stderr, "%s: no display can be used (%s)\n", kMainWindowTitle, error.c_str());
        return 1;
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

    const std::string executable = RunningExecutablePath();
    const size_t slash = executable.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : executable.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? executable : executable.substr(slash + 1);

    FileInstanceLock lock(DefaultInstanceFolder(), kMainWindowTitle);
    AppCoreShell core;
    const ScreenRect screen = PrimaryScreenBounds();
    AppCore::SetScreenPixels(screen.width, screen.height);
    KeyValueTable& store = KeyValueTable::Settings();

    ApplicationParts parts;
    parts.core = &core;
    parts.lock = &lock;
    parts.store = &store;
    parts.askScreenSize = [&store](const std::wstring& text) { return RunScreenSizeDialog(text, &store); };
    parts.runMainDialog = [&] { RunMainDialog(core, &lock, &store); };
    parts.startProgram = &StartProgram;
    parts.programFolder = folder;
    parts.executableName = name;

    Application application(std::move(parts));
    application.InitInstance();
    const int code = application.ExitInstance();
    lock.Close();
    SetMessageBoxFunction({});
    StopVideo();
    return code;
}
