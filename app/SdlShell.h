// The shell's windows on the screen: the platform window as the shell's window port, the message loop that feeds a
// window its events, its 10 ms timers and its paints, and the three modal windows of the program: the main dialog,
// the screen-size question and the message box.
//
// UI thread only; the windowing system must be started (platform/VideoSystem.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/Application.h"
#include "app/ScreenSizeDialog.h"
#include "app/WindowPort.h"

namespace Velkor {

class InstanceLock;
class KeyValueTable;
class PlatformWindow;
class ShellCore;

class SdlWindowPort : public WindowPort {
public:
    // The window is not owned and must outlive the port.
    explicit SdlWindowPort(PlatformWindow& window);

    void CaptureMouse(bool capture) override;
    void StartTextInput() override;
    void StopTextInput() override;
    void SetTextInputRect(const RectI& rect) override;
    std::string GetClipboardText() override;
    bool SetClipboardText(const std::string& utf8) override;
    void PresentFrame(const uint8_t* pixels, int width, int height, int stride) override;
    uint8_t* FrameBuffer(int width, int height, int& stride) override;
    void SetTitle(const std::string& utf8) override;
    void SetFramed(bool framed) override;
    void SetGeometry(int x, int y, int width, int height) override;
    void SetPosition(int x, int y) override;
    void GetClientSize(int& width, int& height) override;
    void Activate() override;
    void Minimize() override;
    void PostQuit() override;
    ScreenRect VirtualScreen() override;
    ScreenRect PrimaryScreen() override;

private:
    PlatformWindow& window_;
    bool framed_ = true;
};

// What a message loop does with its window; every handler may be empty.
struct LoopHandlers {
    // Each event of the queue.
    std::function<void(const PlatformEvent&)> event;
    // Every 10 ms, once the queue is empty.
    std::function<void()> timer;
    // After the events and the timer of each round.
    std::function<void()> paint;
    // Ends the loop when true (tested before each round).
    std::function<bool()> done;
    // The longest the round's wait for events may last, milliseconds, when sooner than the timer (negative: no
    // sooner); tested before each wait.
    std::function<int32_t()> waitLimit;
};
// Runs the loop until done says so. While the main dialog runs, every loop (its own and those of the message boxes
// over it) also serves the requests of other starts to show it, each timer step: the main window comes to the front
// and the box open over it, if any, over that. Before the main dialog runs (the screen-size question, a failed
// start's message), every loop answers the requests that reach the start's lock (SetStartLock) by bringing its own
// window, the innermost open, to the front.
void RunMessageLoop(const LoopHandlers& handlers);
// The single-instance lock whose requests the loops answer while no main dialog runs (it answers only while it
// listens: InstanceLock::Announce); null: none. Not owned; it must outlive every loop.
void SetStartLock(InstanceLock* lock);

// Runs the main dialog full screen until it is closed (its window's close, or the program asked to end); the main
// window saves the chart centre and scale as the dialog goes, also when the display was lost. A window that cannot be
// made is said on standard error (NotShown).
MainDialogEnd RunMainDialog(ShellCore& core, InstanceLock* lock, KeyValueTable* store);
// Runs the screen-size question in a window of its own; Cancel when the window is closed or the program asked to
// end.
DialogResult RunScreenSizeDialog(const std::wstring& initialText, KeyValueTable* store);
// Shows the message in a window of its own until its OK button, Return, Esc or the window's close; then the window
// whose loop showed it has the keyboard focus again.
void ShowWindowMessageBox(const std::string& caption, const std::string& text);

}  // namespace Velkor
