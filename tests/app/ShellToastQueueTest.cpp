// Toasts raised before the main window exists wait for it: they are kept in order (at most kQueuedToastLimit, from
// any thread) and shown one after another once the main dialog's timer runs, each for the toast's whole time, a
// toast raised meanwhile joining the end; the route toast of a start whose route meetings fail reaches the screen,
// and so do the kept file reports after it. So do the toasts raised while the main window already shows, until the
// start's first toast has had its time: a day file found damaged as the first fixes come and the failed update check
// a second later are both seen.
#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/Application.h"
#include "app/FileReports.h"
#include "app/MainDialog.h"
#include "app/RouteSelection.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "render/ChartView.h"
#include "ui/uiRootPack.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

using Texts = std::vector<std::string>;

constexpr uint64_t kToastTime = static_cast<uint64_t>(uiToast::kShowMilliseconds);

// Records the toasts shown, and leaves the queue, the toast function and the root pack as it found them.
class ShellToastQueueTest : public ::testing::Test {
protected:
    ShellToastQueueTest()
    {
        SetRootPack(nullptr);
        SetToastFunction([this](uiRootPack* root, std::string_view text) {
            EXPECT_EQ(root, RootPack());
            shown.emplace_back(text);
        });
    }
    ~ShellToastQueueTest() override
    {
        SetRootPack(nullptr);
        SetToastFunction({});
    }

    Texts shown;
};

TEST_F(ShellToastQueueTest, TextsRaisedBeforeTheWindowWaitAndAreShownOneAfterAnother)
{
    ShowShellToast("设置航线失败");
    ShowShellToast("已经是最新数据");
    EXPECT_EQ(shown, Texts{});
    EXPECT_EQ(QueuedShellToasts(), (Texts{"设置航线失败", "已经是最新数据"}));
    // Without a window the timer shows nothing.
    ShowQueuedShellToasts(1000);
    EXPECT_EQ(shown, Texts{});

    uiRootPack root;
    SetRootPack(&root);
    ShowQueuedShellToasts(1000);
    EXPECT_EQ(shown, Texts{"设置航线失败"});
    // The first has its whole time; a text raised meanwhile waits behind the second.
    ShowQueuedShellToasts(1000 + kToastTime - 1);
    ShowShellToast("海图下载完成");
    EXPECT_EQ(shown, Texts{"设置航线失败"});
    ShowQueuedShellToasts(1000 + kToastTime);
    EXPECT_EQ(shown, (Texts{"设置航线失败", "已经是最新数据"}));
    ShowQueuedShellToasts(1000 + 2 * kToastTime);
    EXPECT_EQ(shown, (Texts{"设置航线失败", "已经是最新数据", "海图下载完成"}));
    EXPECT_EQ(QueuedShellToasts(), Texts{});
    // While the last one shows, a new text still waits for its turn ...
    ShowShellToast("正在下载海图：1/2");
    ShowQueuedShellToasts(1000 + 3 * kToastTime);
    EXPECT_EQ(shown.back(), "正在下载海图：1/2");
    // ... and once it has had its time the queue's turn is over: toasts show at once again, the newest replacing the
    // one shown.
    ShowQueuedShellToasts(1000 + 4 * kToastTime);
    ShowShellToast("海图下载完成");
    EXPECT_EQ(shown, (Texts{"设置航线失败", "已经是最新数据", "海图下载完成", "正在下载海图：1/2", "海图下载完成"}));
    EXPECT_EQ(QueuedShellToasts(), Texts{});
}

TEST_F(ShellToastQueueTest, TheQueueKeepsTheFirstTextsUpToItsLimit)
{
    Texts raised;
    for (size_t i = 0; i < kQueuedToastLimit + 4; ++i) {
        raised.push_back("text " + std::to_string(i));
        ShowShellToast(raised.back());
    }
    raised.resize(kQueuedToastLimit);
    EXPECT_EQ(QueuedShellToasts(), raised);
    uiRootPack root;
    SetRootPack(&root);
    for (size_t i = 0; i <= kQueuedToastLimit; ++i) {
        ShowQueuedShellToasts(i * kToastTime);
    }
    EXPECT_EQ(shown, raised);
}

TEST_F(ShellToastQueueTest, TextsStillWaitingWhenTheWindowGoesAreForgotten)
{
    uiRootPack root;
    SetRootPack(&root);
    ShowShellToast("shown at once");
    EXPECT_EQ(shown, Texts{"shown at once"});
    ShowShellToast("waits behind nothing");
    EXPECT_EQ(shown, (Texts{"shown at once", "waits behind nothing"}));
    // Texts raised before the window waited; the window goes before their turn: they are forgotten, and what is
    // raised afterwards is dropped, as no window will come to show it.
    SetRootPack(nullptr);
    ForgetQueuedShellToasts();
    ShowShellToast("before the next window");
    SetRootPack(&root);
    SetRootPack(nullptr);
    EXPECT_EQ(QueuedShellToasts(), Texts{});
    ShowShellToast("after the window");
    EXPECT_EQ(QueuedShellToasts(), Texts{});
    ShowQueuedShellToasts(0);
    EXPECT_EQ(shown, (Texts{"shown at once", "waits behind nothing"}));
}

// Every thread's texts ("<thread>/<i>") are all among the shown ones, in the order the thread raised them.
void ExpectEachThreadsOrder(const Texts& shown, int threads, int each)
{
    for (int t = 0; t < threads; ++t) {
        int next = 0;
        for (const std::string& text : shown) {
            if (text.rfind(std::to_string(t) + "/", 0) == 0) {
                EXPECT_EQ(text, std::to_string(t) + "/" + std::to_string(next));
                ++next;
            }
        }
        EXPECT_EQ(next, each);
    }
}

// Toasts are raised from any thread (network completions, the traffic monitor): those raised before the window, and
// those raised while the window's timer shows the queue, are all shown, each thread's in the order it raised them.
TEST(ShellToastQueueThreads, TextsFromManyThreadsAreAllShownInEachThreadsOrder)
{
    SetRootPack(nullptr);
    std::mutex shownMutex;
    Texts shown;
    SetToastFunction([&](uiRootPack*, std::string_view text) {
        std::lock_guard lock(shownMutex);
        shown.emplace_back(text);
    });
    constexpr int kThreads = 4;
    constexpr int kEach = 4;
    static_assert(kThreads * kEach <= static_cast<int>(kQueuedToastLimit));
    // Half of each thread's texts before the window exists ...
    const auto raise = [](int thread, int from, int to) {
        for (int i = from; i < to; ++i) {
            ShowShellToast(std::to_string(thread) + "/" + std::to_string(i));
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(raise, t, 0, kEach / 2);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    threads.clear();
    EXPECT_EQ(QueuedShellToasts().size(), static_cast<size_t>(kThreads * kEach / 2));
    // ... the rest while the window's timer shows them.
    uiRootPack root;
    SetRootPack(&root);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(raise, t, kEach / 2, kEach);
    }
    uint64_t now = 0;
    for (int step = 0; step < kThreads * kEach / 2; ++step, now += kToastTime) {
        ShowQueuedShellToasts(now);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int step = 0; step <= kThreads * kEach; ++step, now += kToastTime) {
        ShowQueuedShellToasts(now);
    }
    SetRootPack(nullptr);
    SetToastFunction({});
    ASSERT_EQ(shown.size(), static_cast<size_t>(kThreads * kEach));
    ExpectEachThreadsOrder(shown, kThreads, kEach);
}

// The start's texts come from many threads while the main window is already there (the recorder's, the network
// completions', the traffic monitor's) and its timer runs: none is shown straight from its thread, each waits for
// its turn on the timer, at most one per turn, and every thread's texts come in the order it raised them. The
// window's timer runs within the first text's time while the threads raise theirs, so that the start's turn lasts
// until they are all queued; then the clock moves on a toast's time per turn.
TEST(ShellToastQueueThreads, TheStartsTextsFromManyThreadsAreEachShownInTheirTurnOnTheTimer)
{
    SetRootPack(nullptr);
    std::mutex shownMutex;
    Texts shown;
    size_t shownElsewhere = 0;
    const std::thread::id timerThread = std::this_thread::get_id();
    SetToastFunction([&](uiRootPack*, std::string_view text) {
        std::lock_guard lock(shownMutex);
        shown.emplace_back(text);
        shownElsewhere += std::this_thread::get_id() == timerThread ? 0u : 1u;
    });
    constexpr int kThreads = 4;
    constexpr int kEach = 4;
    static_assert(kThreads * kEach <= static_cast<int>(kQueuedToastLimit));
    uiRootPack root;
    StartShellToastTurn();
    SetRootPack(&root);
    std::atomic<int> raising{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &raising] {
            for (int i = 0; i < kEach; ++i) {
                ShowShellToast(std::to_string(t) + "/" + std::to_string(i));
            }
            raising.fetch_sub(1);
        });
    }
    bool eachTurnOne = true;
    const auto turn = [&](uint64_t now) {
        size_t before = 0;
        {
            std::lock_guard lock(shownMutex);
            before = shown.size();
        }
        ShowQueuedShellToasts(now);
        std::lock_guard lock(shownMutex);
        eachTurnOne = eachTurnOne && shown.size() <= before + 1;
    };
    while (raising.load() > 0) {
        turn(0);
        std::this_thread::yield();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (uint64_t step = 1; step <= kThreads * kEach + 1; ++step) {
        turn(step * kToastTime);
    }
    SetRootPack(nullptr);
    SetToastFunction({});
    EXPECT_EQ(shownElsewhere, 0u);
    EXPECT_TRUE(eachTurnOne);
    ASSERT_EQ(shown.size(), static_cast<size_t>(kThreads * kEach));
    ExpectEachThreadsOrder(shown, kThreads, kEach);
}

// A route store of one route.
class OneRouteStore : public RouteStoreAccess {
public:
    std::mutex& Mutex() override { return mutex_; }
    bool SetActiveRoute(const std::string& name) override { return name == "east"; }
    void ReverseActiveRoute() override {}
    void ClearActiveRouteLocked() override {}
    bool ActiveRouteReversedLocked() override { return false; }

private:
    std::mutex mutex_;
};

// The core of a start whose settings name a route whose meetings cannot be worked out: loading the settings selects
// it again (AppCore::SetActiveRoute), before the main window exists.
class RouteFailingCore : public TestSupport::FakeShellCore {
public:
    void LoadSettings() override
    {
        FakeShellCore::LoadSettings();
        AppCore::SetActiveRoute();
    }
};

// The start of the program as the application object runs it: the core starts (a list file is found damaged), the
// settings load selects the route and its meeting check fails, then the main dialog runs. The route's toast and the
// file's are both shown, one after the other, each for its whole time.
TEST_F(ShellToastQueueTest, TheStartsRouteToastAndFileReportReachTheMainWindow)
{
    FakeClock clock;
    const ScopedClock useClock(clock);
    ForgetKeptFileReports();
    SetFileReportWriter([](std::string_view) {});
    OneRouteStore routes;
    InstallRouteStores(&routes, nullptr);
    AppCoreHooks hooks;
    hooks.traffic.checkRouteMeetings = [] { return false; };
    SetAppCoreHooks(hooks);
    CurrentSettings().RouteName = "east";
    CurrentSettings().RouteLocation = false;

    TestSupport::FakeWindowPort port;
    port.primaryScreen = ScreenRect{0, 0, 1280, 800};
    port.virtualScreen = port.primaryScreen;
    RouteFailingCore core;
    struct Seen {
        Texts atOpening;
        Texts afterFileReportDelay;
        Texts afterOneToast;
        Texts afterTwoToasts;
        std::wstring onScreen;
    } seen;
    ApplicationParts parts;
    parts.core = &core;
    parts.runMainDialog = [&] {
        MainDialog dialog(&port, &core, nullptr, nullptr);
        dialog.Create();
        dialog.Timer();
        uiRootPack& root = dialog.Main()->Root();
        root.OnTimer();
        if (auto* toast = dynamic_cast<uiToast*>(root.FindView(kToastId))) {
            seen.onScreen = toast->style.text;
        }
        dialog.Destroy();
    };
    ReportUnreadableFile("/w/userdb/usermark.lst", "is damaged");
    SetToastFunction({});  // the toolkit's own toast on the main window
    Application application(parts);
    EXPECT_EQ(application.InitInstance(), StartOutcome::MainDialogClosed);
    EXPECT_EQ(seen.onScreen, L"设置航线失败");

    // The same start again, the texts recorded as they are shown.
    SetToastFunction([this](uiRootPack*, std::string_view text) { shown.emplace_back(text); });
    ReportUnreadableFile("/w/userdb/usermark.lst", "is damaged");
    parts.runMainDialog = [&] {
        MainDialog dialog(&port, &core, nullptr, nullptr);
        dialog.Create();
        dialog.Timer();
        seen.atOpening = shown;
        clock.AdvanceMilliseconds(kFileReportDelayMs);
        dialog.Timer();
        seen.afterFileReportDelay = shown;
        clock.AdvanceMilliseconds(kToastTime - kFileReportDelayMs);
        dialog.Timer();
        seen.afterOneToast = shown;
        clock.AdvanceMilliseconds(kToastTime);
        dialog.Timer();
        seen.afterTwoToasts = shown;
        dialog.Destroy();
    };
    Application again(parts);
    EXPECT_EQ(again.InitInstance(), StartOutcome::MainDialogClosed);
    EXPECT_EQ(seen.atOpening, Texts{"设置航线失败"});
    // The file report comes while the route's toast shows: it waits for its turn.
    EXPECT_EQ(seen.afterFileReportDelay, Texts{"设置航线失败"});
    EXPECT_EQ(seen.afterOneToast, (Texts{"设置航线失败", "usermark.lst 读取失败"}));
    EXPECT_EQ(seen.afterTwoToasts, (Texts{"设置航线失败", "usermark.lst 读取失败"}));

    MainChartView().EnableViewRendering(false);
    CurrentSettings() = SettingsRecord{};
    SetAppCoreHooks({});
    InstallRouteStores(nullptr, nullptr);
    SetActiveRouteIsLocal(false);
    SetFileReportWriter({});
    ForgetKeptFileReports();
}

// What the main window's toast shows over the steps of a run: each text with the tick clock's milliseconds of the
// first step that showed it and of the first that no longer did.
struct ToastSpan {
    std::wstring text;
    uint64_t from = 0;
    uint64_t to = 0;
    friend bool operator==(const ToastSpan&, const ToastSpan&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ToastSpan& span)
    {
        return out << WideToUtf8(span.text) << " " << span.from << "-" << span.to;
    }
};

// The start as a pilot meets it with the receiver already sending: a moment after the main window opened, the first
// fixes find today's day file damaged (the history recorder reports it from its thread), and a second later the
// start's own update check fails without the network. On the toast's own clock, every message of the start is shown
// for its whole time, one after the other; once they have had their time the start is over, and a newer toast
// replaces the one shown again.
TEST_F(ShellToastQueueTest, EveryMessageOfTheStartIsShownForItsTimeOneAfterAnother)
{
    FakeClock clock;
    const ScopedClock useClock(clock);
    ForgetKeptFileReports();
    SetFileReportWriter([](std::string_view) {});
    SetToastFunction({});  // the toolkit's own toast on the main window
    TestSupport::FakeWindowPort port;
    port.primaryScreen = ScreenRect{0, 0, 1280, 800};
    port.virtualScreen = port.primaryScreen;
    TestSupport::FakeShellCore core;
    std::vector<ToastSpan> spans;
    {
        MainDialog dialog(&port, &core, nullptr, nullptr);
        dialog.Create();
        uiRootPack& root = dialog.Main()->Root();
        // The message loop's 10 ms steps until the tick clock reads `until`: the dialog's timer, then the main
        // window's (which applies the toast), then a look at the toast.
        const auto runUntil = [&](uint64_t until) {
            while (clock.TickMilliseconds() < until) {
                clock.AdvanceMilliseconds(10);
                dialog.Timer();
                root.OnTimer();
                const uint64_t now = clock.TickMilliseconds();
                const auto* toast = dynamic_cast<const uiToast*>(root.FindView(kToastId));
                const std::wstring showing =
                    toast != nullptr && toast->hiddenState == uiViewState::Shown ? toast->style.text : L"";
                const std::wstring before = spans.empty() || spans.back().to != 0 ? L"" : spans.back().text;
                if (showing == before) {
                    continue;
                }
                if (!before.empty()) {
                    spans.back().to = now;
                }
                if (!showing.empty()) {
                    spans.push_back(ToastSpan{showing, now, 0});
                }
            }
        };
        runUntil(600);
        ReportFile("the history day file /w/hisdb/20260101.hdb is damaged", "/w/hisdb/20260101.hdb",
                   "已损坏，已另存为 20260101.hdb.damaged-20260101080000，当天航迹记入新文件");
        runUntil(1600);
        ShowShellToast("网络断开，无法获取版本信息");
        runUntil(8000);
        ShowShellToast("海图下载完成");
        runUntil(8500);
        ShowShellToast("正在下载海图：1/2");
        runUntil(12000);
        dialog.Destroy();
    }
    const std::vector<ToastSpan> expected = {
        {L"20260101.hdb 已损坏，已另存为 20260101.hdb.damaged-20260101080000，当天航迹记入新文件", 610, 3610},
        {L"网络断开，无法获取版本信息", 3610, 6610},
        // The start is over: at once, and the newest replaces the one shown.
        {L"海图下载完成", 8010, 8510},
        {L"正在下载海图：1/2", 8510, 11510},
    };
    EXPECT_EQ(spans, expected);

    MainChartView().EnableViewRendering(false);
    SetFileReportWriter({});
    ForgetKeptFileReports();
}

}  // namespace
}  // namespace Velkor
