#include "platform/PlatformWindow.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/VideoSystem.h"
#include "platform/XWindowSystem.h"
#include "platform/internal/DisplayCall.h"
#include "platform/internal/SdlHandles.h"

namespace Velkor {

namespace {

// GL_RENDERER of glGetString, read without the GL headers.
constexpr unsigned kGlRenderer = 0x1F01;
using GlGetString = const unsigned char* (*)(unsigned);

// True when the renderer draws with the processor anyway: SDL's software renderer, or OpenGL over a software
// rasteriser (a virtual X server, a machine without a graphics driver). There a texture only adds copies between
// the frame and the screen.
bool DrawsInSoftware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) {
        return false;
    }
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) {
        return true;
    }
    if (info.name == nullptr || std::string_view(info.name).rfind("opengl", 0) != 0 ||
        SDL_GL_GetCurrentContext() == nullptr) {
        return false;
    }
    const auto getString = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (name == nullptr) {
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(name));
    for (const std::string_view software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (text.find(software) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// True when the window's display can only draw OpenGL in software, which is known without making a renderer: an X
// server that offers no direct rendering of the graphics card (neither DRI3 nor DRI2) and no vendor's own OpenGL
// (NV-GLX) leaves OpenGL to a software rasteriser in the program or to the server itself, as on a virtual X server
// or over a remote connection. Making a renderer there only to find that out loads the whole OpenGL driver with its
// compiler, the largest cost of a start. False under any other video driver.
bool DisplayLacksDirectRendering(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr) {
        return false;
    }
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0;
        int firstEvent = 0;
        int firstError = 0;
        if (XQueryExtension(info.info.x11.display, extension, &opcode, &firstEvent, &firstError) != False) {
            return false;
        }
    }
    return true;
}

}  // namespace

struct PlatformWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    bool rendererFailed = false;
    // Frames go straight into the window's own pixel buffer (the system's shared-memory image on X11): one copy
    // and one transfer per frame, where the renderer would draw in software anyway.
    bool useSurface = false;

    ~Impl()
    {
        // Not once the display is lost: the system's window went with it, and taking SDL's records down would wait
        // for the server for ever.
        CallDisplay([this] {
            if (texture != nullptr) {
                SDL_DestroyTexture(texture);
            }
            if (renderer != nullptr) {
                SDL_DestroyRenderer(renderer);
            }
            if (window != nullptr) {
                SDL_DestroyWindow(window);
            }
        });
    }

    bool EnsureRenderer()
    {
        if (renderer != nullptr) {
            return true;
        }
        if (rendererFailed) {
            return false;
        }
        // The system's choice first (SDL_RENDER_DRIVER may name one), then the software renderer.
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer == nullptr) {
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        }
        rendererFailed = renderer == nullptr;
        return renderer != nullptr;
    }

    bool EnsureTexture(int width, int height)
    {
        if (texture != nullptr && textureWidth == width && textureHeight == height) {
            return true;
        }
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
        // ARGB8888 is blue, green, red, alpha in memory on this little-endian machine: the frames' own layout.
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (texture == nullptr) {
            return false;
        }
        // The frames are opaque where the program draws; nothing behind them is blended.
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        textureWidth = width;
        textureHeight = height;
        return true;
    }

    // Chooses how frames reach the window: the window's pixel buffer where frames are drawn in software (known
    // from the display, or from the renderer made to find out), else the renderer's texture.
    void ChoosePresentation()
    {
        if (!DisplayLacksDirectRendering(window)) {
            // The renderer now, before the window is shown: making one may replace the system's window underneath
            // (for a renderer that needs other window properties), which must not happen once it is on the screen.
            EnsureRenderer();
            if (renderer == nullptr || !DrawsInSoftware(renderer)) {
                return;
            }
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
        // The window's buffer itself, not one SDL emulates with a texture of its own.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        useSurface = true;
    }

    // The window's buffer when a frame of the size can be drawn straight into it: the frames' layout, no lock.
    SDL_Surface* DrawableSurface(int width, int height)
    {
        if (!useSurface) {
            return nullptr;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr || SDL_MUSTLOCK(surface) || surface->w != width || surface->h != height ||
            (surface->format->format != SDL_PIXELFORMAT_ARGB8888 &&
             surface->format->format != SDL_PIXELFORMAT_RGB888)) {
            return nullptr;
        }
        return surface;
    }

    // One copy of the frame's rows into the window's buffer (none when the frame was drawn there), then one
    // transfer to the screen. False when the buffer cannot be had (the caller falls back to the renderer).
    bool PresentToSurface(const uint8_t* pixels, int width, int height, int stride)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr || SDL_MUSTLOCK(surface)) {
            return false;
        }
        if (pixels == surface->pixels && stride == surface->pitch && width == surface->w && height == surface->h) {
            return SDL_UpdateWindowSurface(window) == 0;
        }
        const int rows = std::min(height, surface->h);
        const int columns = std::min(width, surface->w);
        const Uint32 format = surface->format->format;
        auto* target = static_cast<uint8_t*>(surface->pixels);
        if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
            // Blue, green, red and alpha (or unused) bytes on this little-endian machine: the frame's layout.
            const size_t bytes = static_cast<size_t>(columns) * 4;
            for (int y = 0; y < rows; ++y) {
                std::memcpy(target + static_cast<ptrdiff_t>(y) * surface->pitch,
                            pixels + static_cast<ptrdiff_t>(y) * stride, bytes);
            }
        } else if (SDL_ConvertPixels(columns, rows, SDL_PIXELFORMAT_ARGB8888, pixels, stride, format, target,
                                     surface->pitch) != 0) {
            return false;
        }
        // What the frame does not cover is black.
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        if (columns < surface->w) {
            const SDL_Rect right{columns, 0, surface->w - columns, surface->h};
            SDL_FillRect(surface, &right, black);
        }
        if (rows < surface->h) {
            const SDL_Rect bottom{0, rows, columns, surface->h - rows};
            SDL_FillRect(surface, &bottom, black);
        }
        return SDL_UpdateWindowSurface(window) == 0;
    }

    bool PresentWithRenderer(const uint8_t* pixels, int width, int height, int stride)
    {
        if (!EnsureRenderer() || !EnsureTexture(width, height)) {
            return false;
        }
        if (SDL_UpdateTexture(texture, nullptr, pixels, stride) != 0) {
            return false;
        }
        // The frame replaces the whole picture where it covers the output; only an uncovered part is cleared.
        int outputWidth = 0;
        int outputHeight = 0;
        if (SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight) != 0 || width < outputWidth ||
            height < outputHeight) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
        }
        const SDL_Rect destination{0, 0, width, height};
        if (SDL_RenderCopy(renderer, texture, nullptr, &destination) != 0) {
            return false;
        }
        SDL_RenderPresent(renderer);
        return true;
    }
};

struct PlatformWindowAccess {
    static SDL_Window* Window(const PlatformWindow& window) { return window.impl_->window; }
};

SDL_Window* NativeWindow(const PlatformWindow* window)
{
    return window != nullptr ? PlatformWindowAccess::Window(*window) : nullptr;
}

PlatformWindow::PlatformWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PlatformWindow::~PlatformWindow() = default;

std::unique_ptr<PlatformWindow> PlatformWindow::Create(const WindowOptions& options, std::string* error)
{
    if (!VideoStarted()) {
        if (error != nullptr) {
            *error = "the windowing system is not started";
        }
        return nullptr;
    }
    Uint32 flags = 0;
    if (!options.bordered) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if (options.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    const int x = options.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : options.x;
    const int y = options.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : options.y;
    auto impl = std::make_unique<Impl>();
    Impl* const made = impl.get();
    const char* const title = options.title.c_str();
    const int width = std::max(options.width, 1);
    const int height = std::max(options.height, 1);
    const bool reached = CallDisplay([=] {
        made->window = SDL_CreateWindow(title, x, y, width, height, flags);
        if (made->window != nullptr) {
            made->ChoosePresentation();
        }
    });
    if (!reached) {
        if (error != nullptr) {
            *error = "the display was lost";
        }
        return nullptr;
    }
    if (impl->window == nullptr) {
        if (error != nullptr) {
            *error = SDL_GetError();
        }
        return nullptr;
    }
    WatchWindowDisplay(impl->window);
    return std::unique_ptr<PlatformWindow>(new PlatformWindow(std::move(impl)));
}

uint32_t PlatformWindow::Id() const
{
    return SDL_GetWindowID(impl_->window);
}

void PlatformWindow::Show()
{
    CallDisplay([this] { SDL_ShowWindow(impl_->window); });
}

void PlatformWindow::SetTitle(const std::string& utf8)
{
    const char* const text = utf8.c_str();
    CallDisplay([this, text] { SDL_SetWindowTitle(impl_->window, text); });
}

std::string PlatformWindow::Title() const
{
    const char* title = SDL_GetWindowTitle(impl_->window);
    return title != nullptr ? std::string(title) : std::string();
}

void PlatformWindow::SetBordered(bool bordered)
{
    CallDisplay([this, bordered] { SDL_SetWindowBordered(impl_->window, bordered ? SDL_TRUE : SDL_FALSE); });
}

void PlatformWindow::SetResizable(bool resizable)
{
    CallDisplay([this, resizable] { SDL_SetWindowResizable(impl_->window, resizable ? SDL_TRUE : SDL_FALSE); });
}

void PlatformWindow::SetGeometry(int32_t x, int32_t y, int32_t width, int32_t height)
{
    CallDisplay([=, this] {
        SDL_SetWindowSize(impl_->window, std::max(width, 1), std::max(height, 1));
        SDL_SetWindowPosition(impl_->window, x, y);
    });
}

void PlatformWindow::SetPosition(int32_t x, int32_t y)
{
    CallDisplay([=, this] { SDL_SetWindowPosition(impl_->window, x, y); });
}

void PlatformWindow::GetPosition(int32_t& x, int32_t& y) const
{
    int px = 0;
    int py = 0;
    SDL_GetWindowPosition(impl_->window, &px, &py);
    x = px;
    y = py;
}

void PlatformWindow::GetClientSize(int32_t& width, int32_t& height) const
{
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    width = w;
    height = h;
}

bool PlatformWindow::IsMinimized() const
{
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool PlatformWindow::IsMaximized() const
{
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MAXIMIZED) != 0;
}

void PlatformWindow::Restore()
{
    CallDisplay([this] { SDL_RestoreWindow(impl_->window); });
}

void PlatformWindow::Maximize()
{
    CallDisplay([this] { SDL_MaximizeWindow(impl_->window); });
}

void PlatformWindow::Minimize()
{
    CallDisplay([this] { SDL_MinimizeWindow(impl_->window); });
}

void PlatformWindow::Raise()
{
    CallDisplay([this] { SDL_RaiseWindow(impl_->window); });
}

void PlatformWindow::TakeInputFocus()
{
    // A system that does not allow it leaves the focus where it is.
    CallDisplay([this] { SDL_SetWindowInputFocus(impl_->window); });
}

void PlatformWindow::CaptureMouse(bool capture)
{
    // A capture the system refuses (the window lacks the focus) leaves the mouse as it was.
    CallDisplay([capture] { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); });
}

void PlatformWindow::StartTextInput()
{
    CallDisplay([] { SDL_StartTextInput(); });
}

void PlatformWindow::StopTextInput()
{
    CallDisplay([] { SDL_StopTextInput(); });
}

void PlatformWindow::SetTextInputRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    SDL_Rect rect{x, y, width, height};
    CallDisplay([&rect] { SDL_SetTextInputRect(&rect); });
}

bool PlatformWindow::SetIcon(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    if (pixels == nullptr || width < 1 || height < 1 || stride < width * 4) {
        return false;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), width, height, 32, stride,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return false;
    }
    const bool reached = CallDisplay([this, surface] { SDL_SetWindowIcon(impl_->window, surface); });
    SDL_FreeSurface(surface);
    return reached;
}

uint8_t* PlatformWindow::FrameBuffer(int32_t width, int32_t height, int32_t& stride)
{
    SDL_Surface* surface = impl_->DrawableSurface(width, height);
    if (surface == nullptr) {
        return nullptr;
    }
    stride = surface->pitch;
    return static_cast<uint8_t*>(surface->pixels);
}

bool PlatformWindow::Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    if (pixels == nullptr || width < 1 || height < 1 || stride < width * 4) {
        return false;
    }
    bool shown = false;
    const bool reached = CallDisplay([&] {
        if (impl_->useSurface) {
            if (impl_->PresentToSurface(pixels, width, height, stride)) {
                shown = true;
                return;
            }
            // No buffer of the window's own: the renderer, in software when nothing else is left.
            impl_->useSurface = false;
        }
        shown = impl_->PresentWithRenderer(pixels, width, height, stride);
    });
    return reached && shown;
}

}  // namespace Velkor
