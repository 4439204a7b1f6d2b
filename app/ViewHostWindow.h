// The window through which the view toolkit reaches the screen: it holds one root pack (in the toolkit's window
// host), the edit field that stands over a drawn edit view while the user types, and the canvas it paints with. The
// platform's events arrive here already translated into the toolkit's records; the window hands them to the edit
// field first and then to the window host, runs the timer step, and paints the view tree when a paint was asked for.
//
// Windows are entered in a process-wide table by their root pack while they host one (from Create to Destroy).
// The main window (app/MainWindow.h) derives from this class.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/WindowPort.h"
#include "render/Canvas.h"
#include "ui/uiEditServices.h"
#include "ui/uiEditWindow.h"
#include "ui/uiWindowHost.h"

namespace Velkor {

class ViewHostWindow : public uiWindowServices {
    // The port seen as the edit field's clipboard and input method and as the canvas's presenter; made first, as
    // the members below take it.
    class Adapters;
    std::unique_ptr<Adapters> adapters_;

public:
    // The port is not owned and must outlive the window.
    explicit ViewHostWindow(WindowPort* port);
    ~ViewHostWindow() override;
    ViewHostWindow(const ViewHostWindow&) = delete;
    ViewHostWindow& operator=(const ViewHostWindow&) = delete;

    // The window of a root pack; null for null or a root pack no window hosts.
    static ViewHostWindow* FromRootPack(const uiRootPack* root);

    // The window exists: InitViewHost. Destroy: ReleaseViewHost. Each runs once.
    void Create();
    void Destroy();
    bool Created() const { return created_; }

    // --- Input (client pixels) ---
    // A mouse event with the modifier keys held (uiKeyModifier flags): the edit field first, then the host.
    virtual void Mouse(const uiMouseEvent& event, unsigned modifiers);
    void Touch(const uiTouchEvent& event);
    // A key press (virtual-key code, uiKeyModifier flags): the edit field first, then KeyDown; true when taken.
    bool Key(unsigned virtualKey, unsigned modifiers);
    void TextInput(std::string_view utf8);
    void TextEditing(std::string_view utf8, int cursor);
    // The window lost the keyboard focus to another program.
    void FocusLost();
    // A new client size; nothing for less than 1 × 1 pixel.
    void Size(int width, int height);
    // The window's 10 ms timer (only while it runs, from Create to Destroy).
    virtual void Timer();
    // Paints when a paint was asked for (or always with force); clears the request. A painted frame equal to the
    // one the window shows already is not presented again.
    void PaintIfNeeded(bool force = false);
    bool NeedsPaint() const { return needsPaint_; }
    bool TimerRunning() const { return timerRunning_; }
    // How many frames the window's paints have handed to the port (frames equal to the one shown not counted), and
    // when the last one had gone to it (the clock's monotonic nanoseconds).
    uint64_t PresentedFrames() const;
    uint64_t LastPresentTime() const;

    // --- uiWindowServices ---
    void CaptureMouse() override;
    void ReleaseMouse() override;
    // The edit field loses the focus: the window takes it.
    void TakeFocus() override;
    void Invalidate() override;
    // The window lost its pixels (uncovered or shown again): the next paint presents its frame even when unchanged.
    void Expose();

    uiRootPack& Root() { return host.root; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }

    // Called with the root pack at the end of Create when set.
    std::function<void(uiRootPack&)> OnRootCreated;
    // Painted under the view tree by the plain window's paint; 0 paints nothing.
    uint32_t backgroundColor = 0;

    uiWindowHost host;
    uiEditWindow edits;
    Canvas canvas;

protected:
    // After the window exists: the timer starts, the window joins the table, OnRootCreated.
    virtual void InitViewHost();
    // Before it goes: the edit field goes, the window leaves the table, the timer stops.
    virtual void ReleaseViewHost();
    // A key press the edit field did not take: the root pack's key callback.
    virtual bool KeyDown(unsigned virtualKey, unsigned modifiers);
    // The whole paint: binds the canvas to the window when it is not, then draws.
    virtual void Paint();
    // Binds the canvas to the window at the client size when it has no target; false when it cannot.
    bool EnsureCanvas();
    // The frame of the paint under way is known to differ from the one the window shows: it goes to the window at
    // once, and is compared with the next frame only afterwards (what the comparison costs comes after the frame).
    void NextFrameDiffers();

    WindowPort* port_;

private:
    bool created_ = false;
    bool destroyed_ = false;
    bool timerRunning_ = false;
    bool needsPaint_ = false;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
};

}  // namespace Velkor
