// What the shell's windows need of the platform's window: the mouse capture, the text input of the input method,
// the clipboard, the presentation of finished frames, the window's frame, place and title, and the screens'
// geometry. The program gives the SDL window (app/SdlShell.h); tests give a fake that records the calls.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/VideoSystem.h"
#include "render/CanvasTypes.h"

namespace Velkor {

class WindowPort {
public:
    virtual ~WindowPort() = default;

    virtual void CaptureMouse(bool capture) = 0;
    virtual void StartTextInput() = 0;
    virtual void StopTextInput() = 0;
    // The caret rectangle in client pixels (right and bottom exclusive).
    virtual void SetTextInputRect(const RectI& rect) = 0;
    virtual std::string GetClipboardText() = 0;
    virtual bool SetClipboardText(const std::string& utf8) = 0;
    // Shows a finished frame (premultiplied blue, green, red, alpha rows).
    virtual void PresentFrame(const uint8_t* pixels, int width, int height, int stride) = 0;
    // The window's own buffer where a frame of the size can be drawn in place (rows of stride bytes); null when
    // there is none (the default).
    virtual uint8_t* FrameBuffer(int width, int height, int& stride)
    {
        (void)width;
        (void)height;
        (void)stride;
        return nullptr;
    }

    virtual void SetTitle(const std::string& utf8) = 0;
    // With caption and frame (and the minimise and maximise boxes), or bare.
    virtual void SetFramed(bool framed) = 0;
    virtual void SetGeometry(int x, int y, int width, int height) = 0;
    virtual void SetPosition(int x, int y) = 0;
    virtual void GetClientSize(int& width, int& height) = 0;
    // Shows the window to the user: restored when minimised, maximised when framed, raised.
    virtual void Activate() = 0;
    // Minimises the window.
    virtual void Minimize() = 0;
    // Asks the message loop to end the program, as the window's close does.
    virtual void PostQuit() = 0;

    // The bounding box of all screens, and the primary screen.
    virtual ScreenRect VirtualScreen() = 0;
    virtual ScreenRect PrimaryScreen() = 0;
};

}  // namespace Velkor
