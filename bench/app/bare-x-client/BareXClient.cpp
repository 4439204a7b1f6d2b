// The least an X program does to show itself, for the start benchmark (bench/app/StartupBench.cpp) to compare the
// chart program's start with: connect to the display named by $DISPLAY, map a window over the whole screen, and at
// its first exposure put one image of the window's size in a single colour (the way the program presents a frame),
// flush it to the server and wait to be ended by a signal.
//
//   bench_app_bare_x_client <colour as 0xRRGGBB>
//
// Exits with 2 on wrong arguments and with 1 when the display cannot be used.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main(int argc, char** argv)
{
    char* end = nullptr;
    const unsigned long colour = argc == 2 ? std::strtoul(argv[1], &end, 16) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0' || colour > 0xFFFFFFul) {
        std::fprintf(stderr, "usage: bench_app_bare_x_client <colour as 0xRRGGBB>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_app_bare_x_client: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const auto width = static_cast<unsigned>(DisplayWidth(display, screen));
    const auto height = static_cast<unsigned>(DisplayHeight(display, screen));
    Visual* visual = DefaultVisual(display, screen);
    const auto depth = static_cast<unsigned>(DefaultDepth(display, screen));
    if (depth != 24 && depth != 32) {
        std::fprintf(stderr, "bench_app_bare_x_client: the screen is not a true-colour screen of 24 bits\n");
        XCloseDisplay(display);
        return 1;
    }
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask;
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                        static_cast<int>(depth), InputOutput, visual, CWEventMask | CWOverrideRedirect,
                                        &attributes);
    XMapWindow(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);

    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != Expose);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, static_cast<uint32_t>(colour));
    XImage* image = XCreateImage(display, visual, depth, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()), width,
                                 height, 32, static_cast<int>(width * 4));
    if (image != nullptr) {
        XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
        image->data = nullptr;  // the pixels are the vector's
        XDestroyImage(image);
    }
    XSync(display, False);
    // Shown until the benchmark ends it.
    for (;;) {
        ::pause();
    }
}
