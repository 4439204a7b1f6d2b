// One top-level window of the windowing system (platform/VideoSystem.h): its place, size, frame and title, the
// mouse capture, the text input of the input method, its icon, and the presentation of finished frames. Its events
// arrive through WaitPlatformEvent with its Id.
//
// Once the display is lost (platform/VideoSystem.h, DisplayLost) no window can be made, and every call that would
// reach the display does nothing (Present and SetIcon give false): the window's program ends by its own path
// without waiting for a server that is gone.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Velkor {

struct WindowOptions {
    std::string title;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 640;
    int32_t height = 480;
    // Centred on the primary screen instead of at (x, y).
    bool centred = false;
    bool bordered = true;
    bool resizable = false;
    // Made without showing it; Show shows it.
    bool hidden = false;
};

class PlatformWindow {
public:
    // Null, with the reason in error, when the window cannot be made (video not started, no display, the display
    // lost).
    static std::unique_ptr<PlatformWindow> Create(const WindowOptions& options, std::string* error = nullptr);
    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    // The id its events carry.
    uint32_t Id() const;

    void Show();
    void SetTitle(const std::string& utf8);
    std::string Title() const;
    // With or without the frame and caption.
    void SetBordered(bool bordered);
    void SetResizable(bool resizable);
    // Moves the window's client area to (x, y) with the size.
    void SetGeometry(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetPosition(int32_t x, int32_t y);
    void GetPosition(int32_t& x, int32_t& y) const;
    void GetClientSize(int32_t& width, int32_t& height) const;
    bool IsMinimized() const;
    bool IsMaximized() const;
    void Restore();
    void Maximize();
    void Minimize();
    // Brings the window to the top of the stacking order and asks for the input focus.
    void Raise();
    // Gives the window the keyboard focus itself, as a window manager would (needed where none runs).
    void TakeInputFocus();

    // Keeps mouse events coming while a button is held outside the window.
    void CaptureMouse(bool capture);

    // Text input for an edit field, and the rectangle (client pixels) beside which the input method shows its
    // candidates.
    void StartTextInput();
    void StopTextInput();
    void SetTextInputRect(int32_t x, int32_t y, int32_t width, int32_t height);

    // The window's icon from pixels of straight (not premultiplied) blue, green, red, alpha rows.
    bool SetIcon(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);

    // Shows a frame of premultiplied blue, green, red, alpha rows at the client area's top left, unscaled; what it
    // does not cover stays black. False when it could not be shown. A frame drawn in the frame buffer is shown
    // without a copy.
    bool Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
    // The window's own pixel buffer, where a frame of the client area's size can be drawn in place (blue, green,
    // red and alpha or unused bytes; rows of stride bytes), when frames go to the screen through it and the size is
    // the buffer's; null otherwise. Valid until the window's size changes or the next call.
    uint8_t* FrameBuffer(int32_t width, int32_t height, int32_t& stride);

private:
    friend struct PlatformWindowAccess;
    struct Impl;
    explicit PlatformWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace Velkor
