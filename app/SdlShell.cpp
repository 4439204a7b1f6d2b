#include "app/SdlShell.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/DialogLook.h"
#include "app/MainDialog.h"
#include "app/MessageBoxView.h"
#include "app/PlatformInput.h"
#include "app/TestReports.h"
#include "app/ViewHostWindow.h"
#include "base/Text.h"
#include "platform/PlatformWindow.h"
#include "platform/TerminationSignals.h"
#include "platform/VideoSystem.h"
#include "platform/VirtualKeys.h"
#include "platform/instance/InstanceLock.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiKeyboardState.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

constexpr uint32_t kTimerPeriodMs = 10;
// The most events one round of the message loop handles before its timers and paint.
constexpr int kEventsPerRound = 256;
constexpr unsigned kEscape = 0x1B;
constexpr unsigned kReturn = 0x0D;
// The application icon's image resource.
constexpr int32_t kApplicationIconId = 128;

// The keyboard's modifier keys as the toolkit's handlers read them.
class HeldKeyboardState : public uiKeyboardState {
public:
    bool IsControlDown() const override { return (HeldModifiers() & PlatformModifier::Control) != 0; }
    bool IsShiftDown() const override { return (HeldModifiers() & PlatformModifier::Shift) != 0; }
};

// The render thread's hand-over of a finished chart image: counted for the test reports, and the loop's wait ended
// so that the image is painted at once.
void ChartImageReady()
{
    CountFinishedChartImage();
    WakePlatformWait();
}

// The icon's pixels with straight alpha, as the window system takes them.
void SetApplicationIcon(PlatformWindow& window)
{
    Image* icon = GetCachedImage(kApplicationIconId, L"PNG");
    if (icon == nullptr || !icon->HasBitmap()) {
        return;
    }
    ImagePixelLock lock;
    if (!lock.Lock(*icon)) {
        return;
    }
    const int width = icon->Width();
    const int height = icon->Height();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* from = lock.PixelAt(x, y);
            uint8_t* to = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            const unsigned alpha = from[3];
            for (int c = 0; c < 3; ++c) {
                to[c] = alpha == 0 ? 0 : static_cast<uint8_t>(std::min(255u, from[c] * 255u / alpha));
            }
            to[3] = static_cast<uint8_t>(alpha);
        }
    }
    window.SetIcon(pixels.data(), width, height, width * 4);
}

// The windows whose loops run, innermost last: a message box gives the keyboard focus back to the window it covered
// when it closes (where no window manager does).
std::vector<PlatformWindow*>& ModalWindows()
{
    static std::vector<PlatformWindow*> windows;
    return windows;
}

class ModalWindowScope {
public:
    explicit ModalWindowScope(PlatformWindow* window) { ModalWindows().push_back(window); }
    ~ModalWindowScope() { ModalWindows().pop_back(); }
    ModalWindowScope(const ModalWindowScope&) = delete;
    ModalWindowScope& operator=(const ModalWindowScope&) = delete;
};

// The main dialog while its loop runs, which serves other starts' requests to show it from every loop; else null.
MainDialog*& ServingDialog()
{
    static MainDialog* dialog = nullptr;
    return dialog;
}

class ServingDialogScope {
public:
    explicit ServingDialogScope(MainDialog* dialog) { ServingDialog() = dialog; }
    ~ServingDialogScope() { ServingDialog() = nullptr; }
    ServingDialogScope(const ServingDialogScope&) = delete;
    ServingDialogScope& operator=(const ServingDialogScope&) = delete;
};

InstanceLock*& StartLock()
{
    static InstanceLock* lock = nullptr;
    return lock;
}

// Other starts asked the main dialog to show itself: it does, and a box open over it comes over it again. Before
// the main dialog runs, the start's question or message (the innermost window) comes to the front.
void ServeOtherStarts()
{
    const std::vector<PlatformWindow*>& windows = ModalWindows();
    MainDialog* dialog = ServingDialog();
    if (dialog == nullptr) {
        if (StartLock() != nullptr && !windows.empty()) {
            StartLock()->AnswerRequests([&windows] {
                PlatformWindow* window = windows.back();
                if (window->IsMinimized()) {
                    window->Restore();
                }
                window->Raise();
            });
        }
        return;
    }
    if (dialog->ServeActivationRequests() == 0) {
        return;
    }
    if (windows.size() > 1) {
        windows.back()->Raise();
    }
}

// Each loop serves one window; events the system gives no window (keys while no window has the keyboard focus, as
// without a window manager) are that window's too.
bool ForWindow(const PlatformEvent& event, uint32_t id)
{
    return event.windowId == id || event.windowId == 0;
}

// A window of its own for a small dialog of the toolkit: the window, its port and its view host.
struct DialogWindow {
    std::unique_ptr<PlatformWindow> window;
    std::unique_ptr<SdlWindowPort> port;
    std::unique_ptr<ViewHostWindow> host;

    bool Open(const std::string& title, int width, int height)
    {
        WindowOptions options;
        options.title = title;
        options.width = width;
        options.height = height;
        options.centred = true;
        options.hidden = true;
        window = PlatformWindow::Create(options);
        if (window == nullptr) {
            return false;
        }
        SetApplicationIcon(*window);
        port = std::make_unique<SdlWindowPort>(*window);
        host = std::make_unique<ViewHostWindow>(port.get());
        host->backgroundColor = kDialogBackground;
        host->Create();
        host->Size(width, height);
        window->Show();
        return true;
    }

    ~DialogWindow()
    {
        if (host != nullptr) {
            host->Destroy();
        }
        host.reset();
        port.reset();
        window.reset();
    }

    // The timer step and the repaint the view tree asked for.
    void Timer()
    {
        host->Timer();
        if (host->Root().repaint) {
            host->Root().repaint = false;
            host->Invalidate();
        }
    }
};

}  // namespace

SdlWindowPort::SdlWindowPort(PlatformWindow& window) : window_(window) {}

void SdlWindowPort::CaptureMouse(bool capture)
{
    window_.CaptureMouse(capture);
}

void SdlWindowPort::StartTextInput()
{
    window_.StartTextInput();
}

void SdlWindowPort::StopTextInput()
{
    window_.StopTextInput();
}

void SdlWindowPort::SetTextInputRect(const RectI& rect)
{
    window_.SetTextInputRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

std::string SdlWindowPort::GetClipboardText()
{
    return Velkor::GetClipboardText();
}

bool SdlWindowPort::SetClipboardText(const std::string& utf8)
{
    return Velkor::SetClipboardText(utf8);
}

void SdlWindowPort::PresentFrame(const uint8_t* pixels, int width, int height, int stride)
{
    window_.Present(pixels, width, height, stride);
}

uint8_t* SdlWindowPort::FrameBuffer(int width, int height, int& stride)
{
    return window_.FrameBuffer(width, height, stride);
}

void SdlWindowPort::SetTitle(const std::string& utf8)
{
    window_.SetTitle(utf8);
}

void SdlWindowPort::SetFramed(bool framed)
{
    framed_ = framed;
    window_.SetBordered(framed);
    window_.SetResizable(framed);
}

void SdlWindowPort::SetGeometry(int x, int y, int width, int height)
{
    window_.SetGeometry(x, y, width, height);
}

void SdlWindowPort::SetPosition(int x, int y)
{
    window_.SetPosition(x, y);
}

void SdlWindowPort::GetClientSize(int& width, int& height)
{
    window_.GetClientSize(width, height);
}

void SdlWindowPort::Minimize()
{
    window_.Minimize();
}

void SdlWindowPort::PostQuit()
{
    PostQuitEvent();
}

void SdlWindowPort::Activate()
{
    if (window_.IsMinimized()) {
        window_.Restore();
    }
    if (framed_) {
        window_.Maximize();
    }
    window_.Raise();
}

ScreenRect SdlWindowPort::VirtualScreen()
{
    return VirtualScreenBounds();
}

ScreenRect SdlWindowPort::PrimaryScreen()
{
    return PrimaryScreenBounds();
}

void SetStartLock(InstanceLock* lock)
{
    StartLock() = lock;
}

void RunMessageLoop(const LoopHandlers& handlers)
{
    uint32_t nextTimer = PlatformTicks() + kTimerPeriodMs;
    PlatformEvent event;
    while (!(handlers.done && handlers.done())) {
        const uint32_t now = PlatformTicks();
        // Signed difference: the tick wraps after 49 days.
        int32_t wait = static_cast<int32_t>(nextTimer - now);
        if (handlers.waitLimit) {
            const int32_t limit = handlers.waitLimit();
            if (limit >= 0 && limit < wait) {
                wait = limit;
            }
        }
        if (WaitPlatformEvent(event, wait > 0 ? wait : 0)) {
            // The queue is drained, but a flood of events does not hold the timers and the paint back for long.
            int handled = 0;
            do {
                if (handlers.event) {
                    handlers.event(event);
                }
            } while (++handled < kEventsPerRound && !(handlers.done && handlers.done()) && WaitPlatformEvent(event, 0));
        }
        if (static_cast<int32_t>(PlatformTicks() - nextTimer) >= 0) {
            if (handlers.timer) {
                handlers.timer();
            }
            ServeOtherStarts();
            nextTimer = PlatformTicks() + kTimerPeriodMs;
        }
        if (handlers.paint) {
            handlers.paint();
        }
    }
}

MainDialogEnd RunMainDialog(ShellCore& core, InstanceLock* lock, KeyValueTable* store)
{
    WindowOptions options;
    options.title = kMainWindowTitle;
    options.hidden = true;
    options.bordered = false;
    std::string error;
    std::unique_ptr<PlatformWindow> window = PlatformWindow::Create(options, &error);
    if (window == nullptr) {
        std::fprintf(stderr, "%s: the main window could not be made (%s); the program cannot start\n", kMainWindowTitle,
                     error.c_str());
        return MainDialogEnd::NotShown;
    }
    SetApplicationIcon(*window);
    SdlWindowPort port(*window);
    HeldKeyboardState keyboard;
    ScopedKeyboardState keyboardGuard(keyboard);
    MainDialog dialog(&port, &core, lock, store);
    dialog.Create();
    window->Show();
    ModalWindowScope modal(window.get());
    ServingDialogScope serving(&dialog);

    const uint32_t id = window->Id();
    bool closing = false;
    MainDialogEnd end = MainDialogEnd::Closed;
    LoopHandlers handlers;
    handlers.event = [&](const PlatformEvent& event) {
        if (event.kind == PlatformEventKind::Quit) {
            closing = true;
            if (DisplayLost() && TerminationSignal() == 0) {
                end = MainDialogEnd::DisplayLost;
            }
            return;
        }
        if (!ForWindow(event, id)) {
            return;
        }
        switch (event.kind) {
        case PlatformEventKind::CloseRequested: closing = true; return;
        case PlatformEventKind::KeyDown: dialog.Key(event.virtualKey, ToKeyModifiers(event.modifiers)); return;
        case PlatformEventKind::Resized: dialog.Size(event.width, event.height); return;
        default: DeliverToWindow(*dialog.Main(), event); return;
        }
    };
    handlers.timer = [&] {
        dialog.Timer();
        MainWindow* main = dialog.Main();
        if (main != nullptr && main->TimerRunning()) {
            main->Timer();
        }
    };
    handlers.paint = [&] {
        MainWindow* main = dialog.Main();
        main->TakeRenderedChart();
        main->PaintIfNeeded();
    };
    handlers.done = [&] { return closing; };
    // A paint that waits for the chart is made when the wait ends, not at the next timer step.
    handlers.waitLimit = [&] {
        MainWindow* main = dialog.Main();
        return main != nullptr ? main->ChartWaitLeft() : -1;
    };
    // A finished chart ends the loop's wait, so that it is painted at once.
    SetViewImageReadyHook(&ChartImageReady);
    dialog.Main()->PaintIfNeeded(true);
    RunMessageLoop(handlers);
    SetViewImageReadyHook(nullptr);
    dialog.Destroy();
    return end;
}

DialogResult RunScreenSizeDialog(const std::wstring& initialText, KeyValueTable* store)
{
    DialogWindow dialogWindow;
    if (!dialogWindow.Open(kScreenSizeCaption, ScreenSizeDialog::kWidth, ScreenSizeDialog::kHeight)) {
        return DialogResult::Cancel;
    }
    ModalWindowScope modal(dialogWindow.window.get());
    ScreenSizeDialog dialog(store);
    dialog.text = initialText;
    dialog.Build(dialogWindow.host->Root());
    const uint32_t id = dialogWindow.window->Id();
    LoopHandlers handlers;
    handlers.event = [&](const PlatformEvent& event) {
        // Asked to end (a termination signal, the display lost): nobody answered, nothing is stored. The window's
        // close is the dialog's Cancel.
        if (event.kind == PlatformEventKind::Quit) {
            dialog.OnQuit();
            return;
        }
        if (event.kind == PlatformEventKind::CloseRequested && event.windowId == id) {
            dialog.OnCancel();
            return;
        }
        if (!ForWindow(event, id)) {
            return;
        }
        if (event.kind == PlatformEventKind::KeyDown) {
            if (!dialogWindow.host->Key(event.virtualKey, ToKeyModifiers(event.modifiers))) {
                if (event.virtualKey == kEscape) {
                    dialog.OnCancel();
                } else if (event.virtualKey == kReturn) {
                    dialog.OnOK();
                }
            }
        } else {
            DeliverToWindow(*dialogWindow.host, event);
        }
        // A key or a release may have shown a message box over the dialog, whose own loop took the dialog's paint
        // requests meanwhile.
        if (event.kind == PlatformEventKind::KeyDown || event.kind == PlatformEventKind::MouseUp) {
            dialogWindow.host->Invalidate();
        }
    };
    handlers.timer = [&] { dialogWindow.Timer(); };
    handlers.paint = [&] { dialogWindow.host->PaintIfNeeded(); };
    handlers.done = [&] { return dialog.result != DialogResult::None; };
    dialogWindow.host->PaintIfNeeded(true);
    RunMessageLoop(handlers);
    return dialog.result;
}

namespace {

// The message box's own window and loop, until it is closed.
void RunMessageBoxWindow(const std::string& caption, const std::string& text)
{
    if (!VideoStarted()) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    const ScreenRect screen = PrimaryScreenBounds();
    const MessageBoxLayout layout =
        LayOutMessageBox(text, screen.width, screen.height, uiRootPack::kDefaultDisplayScale);
    DialogWindow dialogWindow;
    if (!dialogWindow.Open(caption, layout.width, layout.height)) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    // The innermost window while it is open: another start's request brings it to the front.
    ModalWindowScope modal(dialogWindow.window.get());
    bool closed = false;
    BuildMessageBoxViews(dialogWindow.host->Root(), layout, [&closed] { closed = true; });

    const uint32_t id = dialogWindow.window->Id();
    LoopHandlers handlers;
    handlers.event = [&](const PlatformEvent& event) {
        if (event.kind == PlatformEventKind::Quit) {
            closed = true;
            return;
        }
        if (!ForWindow(event, id)) {
            return;
        }
        if (event.kind == PlatformEventKind::CloseRequested ||
            (event.kind == PlatformEventKind::KeyDown &&
             (event.virtualKey == kReturn || event.virtualKey == kEscape))) {
            closed = true;
            return;
        }
        DeliverToWindow(*dialogWindow.host, event);
    };
    handlers.timer = [&] { dialogWindow.Timer(); };
    handlers.paint = [&] { dialogWindow.host->PaintIfNeeded(); };
    handlers.done = [&] { return closed; };
    dialogWindow.host->PaintIfNeeded(true);
    RunMessageLoop(handlers);
}

}  // namespace

void ShowWindowMessageBox(const std::string& caption, const std::string& text)
{
    RunMessageBoxWindow(caption, text);
    // The box's window is gone: the window it covered takes the keys again.
    if (!ModalWindows().empty()) {
        ModalWindows().back()->TakeInputFocus();
    }
}

}  // namespace Velkor
