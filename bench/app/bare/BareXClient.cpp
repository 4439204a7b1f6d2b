// bench_bare_x_client: the yardstick of the frame latency benchmark, a bare X client that answers every key press and
// every button press (the wheel's notches too) with one full-screen put. It opens a window over the whole screen,
// makes two full-screen pictures of different stripes, and on each input puts the other one (through a shared-memory
// image where the server offers one, as the program's window system library does) and waits for the server to have
// taken it (XSync). What the benchmark measures for it is about the least any program can take on this X server
// between an input and a new full-screen picture: the input's way to the client and one picture's transfer, with no
// drawing at all.
//
//   bench_bare_x_client        (on the display of DISPLAY; it runs until it is ended)
//
// With HELMWARD_FRAME_LOG naming a file it appends a line "paint <monotonic ns> 1 1" for every picture it has put, as
// the program does for its paints (app/FrameLog.h): each of its pictures is presented and final.
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <time.h>

namespace {

struct Picture {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool shared = false;
};

// Vertical stripes of two colours, 64 pixels wide, starting with the first.
void FillStripes(XImage* image, uint32_t first, uint32_t second)
{
    for (int y = 0; y < image->height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line);
        for (int x = 0; x < image->width; ++x) {
            row[x] = ((x / 64) % 2) == 0 ? first : second;
        }
    }
}

bool MakeShared(Display* display, Visual* visual, unsigned depth, int width, int height, Picture& picture)
{
    if (XShmQueryExtension(display) == False) {
        return false;
    }
    picture.image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &picture.segment,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (picture.image == nullptr) {
        return false;
    }
    picture.segment.shmid = ::shmget(IPC_PRIVATE,
                                     static_cast<size_t>(picture.image->bytes_per_line) * static_cast<size_t>(height),
                                     IPC_CREAT | 0600);
    void* address = picture.segment.shmid >= 0 ? ::shmat(picture.segment.shmid, nullptr, 0)
                                               : reinterpret_cast<void*>(-1);
    if (address == reinterpret_cast<void*>(-1)) {
        if (picture.segment.shmid >= 0) {
            ::shmctl(picture.segment.shmid, IPC_RMID, nullptr);
        }
        XDestroyImage(picture.image);
        picture.image = nullptr;
        return false;
    }
    picture.segment.shmaddr = static_cast<char*>(address);
    picture.image->data = picture.segment.shmaddr;
    picture.segment.readOnly = False;
    const bool attached = XShmAttach(display, &picture.segment) != False;
    XSync(display, False);
    // Gone with the last detach, also when the client dies.
    ::shmctl(picture.segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        ::shmdt(picture.segment.shmaddr);
        picture.image->data = nullptr;
        XDestroyImage(picture.image);
        picture.image = nullptr;
        return false;
    }
    picture.shared = true;
    return true;
}

bool MakePlain(Display* display, Visual* visual, unsigned depth, int width, int height, Picture& picture)
{
    picture.image = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, 0);
    if (picture.image == nullptr) {
        return false;
    }
    picture.image->data = static_cast<char*>(
        std::malloc(static_cast<size_t>(picture.image->bytes_per_line) * static_cast<size_t>(height)));
    return picture.image->data != nullptr;
}

void Put(Display* display, Window window, GC gc, Picture& picture)
{
    const auto width = static_cast<unsigned>(picture.image->width);
    const auto height = static_cast<unsigned>(picture.image->height);
    if (picture.shared) {
        XShmPutImage(display, window, gc, picture.image, 0, 0, 0, 0, width, height, False);
    } else {
        XPutImage(display, window, gc, picture.image, 0, 0, 0, 0, width, height);
    }
    XSync(display, False);
}

void LogFrame(int log)
{
    if (log < 0) {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int length =
        std::snprintf(line, sizeof(line), "paint %lld 1 1\n",
                      static_cast<long long>(now.tv_sec) * 1000000000LL + static_cast<long long>(now.tv_nsec));
    if (length > 0 && ::write(log, line, static_cast<size_t>(length)) < 0) {
        std::perror("frame log");
    }
}

}  // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_bare_x_client: no X display\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    Visual* visual = DefaultVisual(display, screen);
    const auto depth = static_cast<unsigned>(DefaultDepth(display, screen));
    if (depth != 24 && depth != 32) {
        std::fprintf(stderr, "bench_bare_x_client: a screen of depth 24 or 32 is needed\n");
        return 2;
    }
    Picture pictures[2];
    for (Picture& picture : pictures) {
        if (!MakeShared(display, visual, depth, width, height, picture) &&
            !MakePlain(display, visual, depth, width, height, picture)) {
            std::fprintf(stderr, "bench_bare_x_client: no image of the screen's size\n");
            return 2;
        }
    }
    FillStripes(pictures[0].image, 0x00204060u, 0x00C0A080u);
    FillStripes(pictures[1].image, 0x00C0A080u, 0x00204060u);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | ButtonPressMask | ExposureMask;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, static_cast<int>(depth), InputOutput, visual,
                                        CWOverrideRedirect | CWEventMask, &attributes);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XMapRaised(display, window);
    XSync(display, False);

    const char* logPath = std::getenv("HELMWARD_FRAME_LOG");
    const int log =
        logPath != nullptr && *logPath != '\0' ? ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    int shown = 0;
    bool focused = false;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) {
                if (!focused) {
                    XSetInputFocus(display, window, RevertToParent, CurrentTime);
                    focused = true;
                }
                Put(display, window, gc, pictures[shown]);
                LogFrame(log);
            }
            break;
        case KeyPress:
        case ButtonPress:
            shown = 1 - shown;
            Put(display, window, gc, pictures[shown]);
            LogFrame(log);
            break;
        default: break;
        }
    }
}
