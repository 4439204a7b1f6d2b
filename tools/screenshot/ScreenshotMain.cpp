// Writes the whole screen of the X display named by $DISPLAY as a PNG. The picture is written beside the output
// under a temporary name and then renamed over it, so that a viewer never opens a half-written file.
//
//   helmward_screenshot <output.png>
//
// Exits with 2 on wrong arguments and with 1 when the display cannot be opened or read or the file not written.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/FileSystem.h"
#include "platform/XWindowSystem.h"
#include "render/Image.h"

namespace {

// The screen's pixels (24-bit TrueColor, as the virtual X server runs) into the image's blue, green, red, alpha.
bool CopyScreen(XImage* shot, int width, int height, Velkor::Image& image)
{
    if (!image.Create(width, height)) {
        return false;
    }
    Velkor::ImagePixelLock lock;
    if (!lock.Lock(image)) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            uint8_t* to = lock.PixelAt(x, y);
            to[0] = static_cast<uint8_t>(pixel & 0xFF);
            to[1] = static_cast<uint8_t>((pixel >> 8) & 0xFF);
            to[2] = static_cast<uint8_t>((pixel >> 16) & 0xFF);
            to[3] = 255;
        }
    }
    lock.Unlock();
    return true;
}

bool WriteAtomically(const std::vector<uint8_t>& png, const std::filesystem::path& path)
{
    return Velkor::WriteFileReplacing(path.string(),
                                      std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: helmward_screenshot <output.png>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "helmward_screenshot: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    XImage* shot = XGetImage(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
    bool written = false;
    if (shot != nullptr) {
        Velkor::Image image;
        std::vector<uint8_t> png;
        written = CopyScreen(shot, width, height, image) && image.EncodePng(png) && WriteAtomically(png, argv[1]);
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    if (!written) {
        std::fprintf(stderr, "helmward_screenshot: cannot take or write the screenshot to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
