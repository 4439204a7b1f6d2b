/*
 * Joins the window port, the main window, the instance lock and the application tick into one
 * lifetime. Create builds the main window, makes it and the dialog known to the rest of the
 * program, and only then lets other starts ask for it. Timer does the recurring work, and Destroy
 * undoes Create once, also from the destructor. The port is used without a null check; the lock
 * and the core may be null.
 */
#include "app/MainDialog.h"

#include "app/FileReports.h"
#include "app/InstanceStart.h"
#include "app/ShellCore.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "platform/instance/InstanceLock.h"

namespace Velkor {

namespace {

constexpr unsigned kEscape = 0x1B;
constexpr unsigned kReturn = 0x0D;

}  // namespace

ScreenRect WindowedGeometry(const ScreenRect& desktop, const ScreenRect& virtualScreen)
{
    ScreenRect rect;
    rect.width = virtualScreen.width / 2;
    rect.height = virtualScreen.height / 2;
    rect.x = desktop.width / 2 - rect.width / 2;
    // With a 3840x1080 virtual screen and a 1920x1080 desktop the size is 1920x540, x is 960 - 960
    // = 0 and y is 540 - 270 = 270.
    rect.y = desktop.height / 2 - rect.height / 2;
    return rect;
}

unsigned TranslateDialogKey(unsigned virtualKey)
{
    return virtualKey == kEscape ? kReturn : virtualKey;
}

MainDialog::MainDialog(WindowPort* port, ShellCore* core, InstanceLock* lock, KeyValueTable* store)
    : port_(port), core_(core), lock_(lock), store_(store)
{
}

MainDialog::~MainDialog()
{
    Destroy();
}

void MainDialog::Create()
{
    if (created_) {
        return;
    }
    created_ = true;
    timerRunning_ = true;
    SetCurrentMainDialog(this);

    const ScreenRect screen = port_->PrimaryScreen();
    main_ = std::make_unique<MainWindow>(port_, core_, store_);
    main_->Create();
    main_->Size(screen.width, screen.height);
    // The start's messages are each seen for their time, one after another, also those raised from here on.
    StartShellToastTurn();
    SetRootPack(&main_->Root());
    createdAt_ = CurrentClock().TickMilliseconds();
    // Needs main_ to exist: the primary screen's size given above is replaced by that of the
    // client area.
    SetWindowed(false);
    port_->SetTitle(kMainWindowTitle);
    // Other starts bring this copy to the front from here on. Where its socket cannot take their requests, they
    // find nobody answering and fail: the pilot is told why.
    if (lock_ != nullptr && !lock_->Listen() && (lock_->Held() || lock_->HoldsWorkingFolder())) {
        ReportFile(NotListeningLine(*lock_, "this copy") + " and fails", lock_->SocketFile(), kNotListeningText);
    }
}

void MainDialog::Destroy()
{
    // created_ stays set, so a destroyed dialog cannot be created again, and the destructor's
    // second call ends here.
    if (!created_ || destroyed_) {
        return;
    }
    destroyed_ = true;
    // Let go before the main window closes, since its save can wait for a held store and a new
    // start need not wait with it.
    if (lock_ != nullptr) {
        lock_->Close();
    }
    timerRunning_ = false;
    if (main_ != nullptr) {
        main_->Destroy();
    }
    SetRootPack(nullptr);
    // Another dialog registered meanwhile keeps its place.
    if (CurrentMainDialog() == this) {
        SetCurrentMainDialog(nullptr);
    }
}

void MainDialog::SetWindowed(bool windowed)
{
    windowed_ = windowed;
    if (windowed) {
        port_->SetFramed(true);
        const ScreenRect rect = WindowedGeometry(port_->PrimaryScreen(), port_->VirtualScreen());
        port_->SetGeometry(rect.x, rect.y, rect.width, rect.height);
        port_->SetPosition(rect.x, rect.y);
    } else {
        port_->SetFramed(false);
        const ScreenRect screen = port_->VirtualScreen();
        port_->SetGeometry(screen.x, screen.y, screen.width, screen.height);
    }
    if (main_ != nullptr) {
        int width = 0;
        int height = 0;
        // Read back from the port, as a frame can make the client area differ from the geometry
        // just set.
        port_->GetClientSize(width, height);
        main_->Size(width, height);
    }
}

void MainDialog::Minimize()
{
    port_->Minimize();
}

void MainDialog::Quit()
{
    port_->PostQuit();
}

void MainDialog::Key(unsigned virtualKey, unsigned modifiers)
{
    if (main_ != nullptr) {
        main_->Key(TranslateDialogKey(virtualKey), modifiers);
    }
}

void MainDialog::Size(int width, int height)
{
    if (main_ != nullptr) {
        main_->Size(width, height);
    }
}

void MainDialog::Timer()
{
    if (!timerRunning_) {
        return;
    }
    const uint64_t now = CurrentClock().TickMilliseconds();
    if (!fileReportsShown_ && now - createdAt_ >= kFileReportDelayMs) {
        fileReportsShown_ = true;
        ShowKeptFileReports();
    }
    if (lock_ != nullptr) {
        lockWatch_.Tick(*lock_, now);
    }
    // The messages raised before the window existed, one after another (not while the About box keeps the main
    // window from showing them).
    if (!AboutBoxOpen()) {
        ShowQueuedShellToasts(now);
    }
    // An open About box holds back the queued toasts and the tick, while the file reports and the
    // lock watch go on.
    if (AboutBoxOpen() || core_ == nullptr) {
        return;
    }
    core_->Tick();
}

int MainDialog::ServeActivationRequests()
{
    if (lock_ == nullptr) {
        return 0;
    }
    return lock_->TakeActivationRequests([this] { port_->Activate(); });
}

}  // namespace Velkor
