// The real program with traffic on the X server that xvfb-run started: the replay tool serves the crossing
// recording in a loop on a loopback TCP port, the program's network NMEA source reads it, and the chart is panned
// back and forth with real pointer drags for a minute while the program's resident memory is sampled every five
// seconds. After the first half minute the memory must stay flat, the chart centre saved at the close must show
// that the drags moved the chart, and the history recorder must have kept a day file of the traffic. The samples are printed; a screenshot of the last screen goes to helmward-xvfb-traffic.png in
// the build folder.
//
// Manual run (about 80 s): `cmake --build <build folder> --target xvfb_traffic_run`. HELMWARD_TRAFFIC_PROGRAM names
// another program to run (a build without sanitizers gives the meaningful figures), HELMWARD_TRAFFIC_SECONDS
// another length of the run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>

#include "base/KeyValueTable.h"
#include "render/Image.h"

// Xlib last: its macros would clash with names of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace Velkor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kMainTitle = "Helmward - Corvane";
// Memory may grow by at most this much between the half-minute sample and the end: caches fill within the first
// seconds, so anything more is a leak.
constexpr double kFlatGrowth = 0.05;
constexpr int64_t kFlatSlackKiB = 4096;

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class Child {
public:
    Child(const std::vector<std::string>& words, const std::vector<std::string>& environment, int* stdoutPipe = nullptr)
    {
        std::vector<char*> argv;
        for (const std::string& word : words) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutPipe != nullptr) {
            posix_spawn_file_actions_adddup2(&actions, stdoutPipe[1], 1);
            posix_spawn_file_actions_addclose(&actions, stdoutPipe[0]);
        }
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (Running()) {
            kill(pid_, SIGKILL);
            Reap(true);
        }
    }
    pid_t Pid() const { return pid_; }
    bool Running()
    {
        if (pid_ <= 0 || ended_) {
            return false;
        }
        return !Reap(false);
    }
    // Ends it with SIGTERM; true when it exited with code 0 within the limit.
    bool Terminate(std::chrono::seconds limit)
    {
        if (!Running()) {
            return false;
        }
        kill(pid_, SIGTERM);
        WaitFor([this] { return !Running(); }, limit);
        return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

private:
    bool Reap(bool block)
    {
        if (waitpid(pid_, &status_, block ? 0 : WNOHANG) == pid_) {
            ended_ = true;
        }
        return ended_;
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// The resident set of a process in KiB; -1 when it cannot be read.
int64_t ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtoll(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

class XvfbTrafficRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            GTEST_SKIP() << "no X display; run this under xvfb-run (target xvfb_traffic_run)";
        }
        XSetErrorHandler(&IgnoreXErrors);
        root_ = DefaultRootWindow(display_);
        width_ = DisplayWidth(display_, DefaultScreen(display_));
        height_ = DisplayHeight(display_, DefaultScreen(display_));
        work_ = fs::path(HELMWARD_WORK_DIR) / ("traffic-" + std::to_string(getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_ / "Velkor.Pilot");
        const char* program = std::getenv("HELMWARD_TRAFFIC_PROGRAM");
        executable_ = (work_ / "helmward").string();
        std::error_code error;
        fs::create_hard_link(program != nullptr ? program : HELMWARD_PROGRAM, executable_, error);
        if (error) {
            fs::copy_file(program != nullptr ? program : HELMWARD_PROGRAM, executable_, error);
        }
        ASSERT_FALSE(error) << error.message();
        char runtime[] = "/tmp/helmward-traffic-XXXXXX";
        ASSERT_NE(mkdtemp(runtime), nullptr);
        runtime_ = runtime;
    }

    void TearDown() override
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        if (!runtime_.empty()) {
            fs::remove_all(runtime_);
        }
        if (!work_.empty()) {
            fs::remove_all(work_);
        }
    }

    std::vector<std::string> Environment() const
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("XDG_RUNTIME_DIR=", 0) != 0 && text.rfind("ASAN_OPTIONS=", 0) != 0 &&
                text.rfind("LSAN_OPTIONS=", 0) != 0 && text.rfind("HELMWARD_LOOPBACK_ONLY=", 0) != 0) {
                environment.push_back(text);
            }
        }
        environment.push_back("XDG_RUNTIME_DIR=" + runtime_);
        environment.push_back("HELMWARD_LOOPBACK_ONLY=1");
        environment.push_back("SDL_VIDEODRIVER=x11");
        // A small quarantine, so that a sanitised program's freed memory does not read as growth.
        environment.push_back("ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16:abort_on_error=1");
        environment.push_back("LSAN_OPTIONS=detect_leaks=0");
        return environment;
    }

    std::string WindowTitle(Window window)
    {
        Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            title.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return title;
    }

    bool MainWindowShown()
    {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        bool found = false;
        if (XQueryTree(display_, root_, &rootReturn, &parent, &children, &count) != 0 && children != nullptr) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes{};
                found = XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
                        attributes.map_state == IsViewable && WindowTitle(children[i]) == kMainTitle;
            }
            XFree(children);
        }
        return found;
    }

    // A drag of the chart by dx pixels in steps, with the pointer's real events.
    void Drag(int dx, int dy)
    {
        const int x = width_ / 2 - dx / 2;
        const int y = height_ / 2 - dy / 2;
        const int screen = DefaultScreen(display_);
        XTestFakeMotionEvent(display_, screen, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        constexpr int kSteps = 10;
        for (int step = 1; step <= kSteps; ++step) {
            std::this_thread::sleep_for(15ms);
            XTestFakeMotionEvent(display_, screen, x + dx * step / kSteps, y + dy * step / kSteps, CurrentTime);
            XSync(display_, False);
        }
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    bool Screenshot(const std::string& name)
    {
        XImage* shot = XGetImage(display_, root_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                 AllPlanes, ZPixmap);
        if (shot == nullptr) {
            return false;
        }
        Image image;
        bool written = false;
        if (image.Create(width_, height_)) {
            ImagePixelLock lock;
            if (lock.Lock(image)) {
                for (int y = 0; y < height_; ++y) {
                    for (int x = 0; x < width_; ++x) {
                        const unsigned long pixel = XGetPixel(shot, x, y);
                        uint8_t* to = lock.PixelAt(x, y);
                        to[0] = static_cast<uint8_t>(pixel & 0xFF);
                        to[1] = static_cast<uint8_t>((pixel >> 8) & 0xFF);
                        to[2] = static_cast<uint8_t>((pixel >> 16) & 0xFF);
                        to[3] = 255;
                    }
                }
                lock.Unlock();
                std::vector<uint8_t> png;
                if (image.EncodePng(png)) {
                    std::ofstream out(fs::path(HELMWARD_SCREENSHOT_DIR) / name, std::ios::binary);
                    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
                    written = static_cast<bool>(out);
                }
            }
        }
        XDestroyImage(shot);
        return written;
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    int width_ = 0;
    int height_ = 0;
    fs::path work_;
    std::string executable_;
    std::string runtime_;
};

TEST_F(XvfbTrafficRun, MemoryStaysFlatWhileTrafficArrivesAndTheChartPans)
{
    const char* secondsText = std::getenv("HELMWARD_TRAFFIC_SECONDS");
    const int seconds = std::max(secondsText != nullptr ? std::atoi(secondsText) : 60, 35);

    // The replay serves the recording in a loop on a free loopback port.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    Child replay({HELMWARD_NMEA_REPLAY, "--tcp", "0", "--loop", "--wait-seconds", "120", HELMWARD_CROSSING_NMEA},
                 Environment(), out);
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(out[0]);
    ASSERT_EQ(line.rfind("tcp ", 0), 0u) << line;
    const std::string port = line.substr(4);

    {
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile((work_ / "Velkor.Pilot" / ".velkor.cfg").string(), "config"));
        for (const auto& [key, value] :
             std::vector<std::pair<const char*, std::string>>{{"ScreenSize", "15"},
                                                              {"Agreement", "1"},
                                                              {"PosDev", "1"},
                                                              {"WifiHost", "127.0.0.1"},
                                                              {"WifiPort", port},
                                                              {"AisEnabled", "0"},
                                                              {"ChartCenterX", "122.010000"},
                                                              {"ChartCenterY", "31.010000"},
                                                              {"ChartScale", "40000.000000"}}) {
            ASSERT_TRUE(store.Set(key, value));
        }
    }

    Child program({executable_}, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return MainWindowShown() || !program.Running(); }, 120s));
    ASSERT_TRUE(program.Running());

    struct Sample {
        int second;
        int64_t kib;
    };
    std::vector<Sample> samples;
    const auto start = Clock::now();
    auto nextSample = start;
    int direction = 1;
    while (Clock::now() - start < std::chrono::seconds(seconds) && program.Running()) {
        if (Clock::now() >= nextSample) {
            const int second =
                static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
            samples.push_back({second, ResidentKiB(program.Pid())});
            std::printf("RSS at %2d s: %lld KiB\n", second, static_cast<long long>(samples.back().kib));
            std::fflush(stdout);
            nextSample += 5s;
        }
        // Back and forth, with a vertical share, so the chart keeps needing new tiles; the forth a little longer,
        // so the chart drifts and its saved centre shows that the drags arrived.
        Drag(direction > 0 ? 240 : -200, 90 * direction);
        direction = -direction;
        std::this_thread::sleep_for(100ms);
    }
    samples.push_back({seconds, ResidentKiB(program.Pid())});
    std::printf("RSS at %2d s: %lld KiB\n", seconds, static_cast<long long>(samples.back().kib));
    EXPECT_TRUE(Screenshot("helmward-xvfb-traffic.png"));
    ASSERT_TRUE(program.Running()) << "the program ended during the run";
    EXPECT_TRUE(program.Terminate(60s));
    replay.Terminate(10s);

    // The drags moved the chart: the centre saved at the close is no longer the one stored before the start.
    {
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile((work_ / "Velkor.Pilot" / ".velkor.cfg").string(), "config"));
        const double centre = std::strtod(store.Get("ChartCenterX").c_str(), nullptr);
        std::printf("chart centre longitude after the run: %.6f\n", centre);
        EXPECT_GT(std::abs(centre - 122.01), 1e-4);
    }

    // The traffic arrived: the history recorder kept a day file of it.
    size_t dayFiles = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(work_ / "Velkor.Pilot" / "hisdb", error)) {
        dayFiles += entry.path().extension() == ".hdb" && entry.file_size() > 0 ? 1u : 0u;
    }
    EXPECT_EQ(dayFiles, 1u);

    // Flat after the first half minute: the largest later sample against the one at 30 s.
    const auto half = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.second >= 30; });
    ASSERT_NE(half, samples.end());
    int64_t largest = half->kib;
    for (auto sample = half; sample != samples.end(); ++sample) {
        largest = std::max(largest, sample->kib);
    }
    const int64_t growth = largest - half->kib;
    std::printf("RSS at 30 s %lld KiB, largest afterwards %lld KiB, growth %lld KiB\n",
                static_cast<long long>(half->kib), static_cast<long long>(largest), static_cast<long long>(growth));
    RecordProperty("rss_half_kib", std::to_string(half->kib));
    RecordProperty("rss_growth_kib", std::to_string(growth));
    EXPECT_LE(growth,
              std::max<int64_t>(kFlatSlackKiB, static_cast<int64_t>(static_cast<double>(half->kib) * kFlatGrowth)));
}

}  // namespace
}  // namespace Velkor
