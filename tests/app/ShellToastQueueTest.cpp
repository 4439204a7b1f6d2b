// Toasts raised before the main window exists wait for it: they are kept in order (the newest kQueuedToastLimit, from
// any thread) and shown one after another once the main dialog's timer runs, each for the toast's whole time, a
// toast raised in the start's turn joining the end; the route toast of a start whose route meetings fail reaches the
// screen, and so do the kept file reports after it. So do the toasts raised while the main window already shows, in
// the start's first 10 s: a day file found damaged as the first fixes come and the failed update check a second later
// are both seen. After the turn the newest toast replaces the others, a burst of them included, so that its last
// text is on screen within a toast's time, whether the start raised a toast or not. A reply to the user's tap never
// waits: it is shown at once, and a start text it cut short is shown again, whole, after it.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "ToastSpans.h"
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
using TestSupport::ToastSpan;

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

    // The main window opens: the start's turn runs from the timer's first step.
    uiRootPack root;
    StartShellToastTurn();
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
    // ... and once it has had its time, the start's turn being over, toasts show at once again, the newest replacing
    // the one shown.
    ASSERT_GE(4 * kToastTime, kStartToastTurnMilliseconds);
    ShowQueuedShellToasts(1000 + 4 * kToastTime);
    ShowShellToast("海图下载完成");
    EXPECT_EQ(shown, (Texts{"设置航线失败", "已经是最新数据", "海图下载完成", "正在下载海图：1/2", "海图下载完成"}));
    EXPECT_EQ(QueuedShellToasts(), Texts{});
}

// A full queue keeps the newest texts: the oldest still waiting gives way and is told of on standard error, whether
// the texts come before the main window or in the start's turn with the window there.
TEST_F(ShellToastQueueTest, TheQueueKeepsTheNewestTextsUpToItsLimit)
{
    for (const bool windowFirst : {false, true}) {
        SCOPED_TRACE(windowFirst ? "in the start's turn" : "before the main window");
        shown.clear();
        uiRootPack root;
        if (windowFirst) {
            StartShellToastTurn();
            SetRootPack(&root);
            ShowQueuedShellToasts(0);
        }
        Texts raised;
        testing::internal::CaptureStderr();
        for (size_t i = 0; i < kQueuedToastLimit + 4; ++i) {
            raised.push_back("text " + std::to_string(i));
            ShowShellToast(raised.back());
        }
        const std::string told = testing::internal::GetCapturedStderr();
        const Texts given(raised.begin(), raised.begin() + 4);
        raised.erase(raised.begin(), raised.begin() + 4);
        EXPECT_EQ(QueuedShellToasts(), raised);
        for (const std::string& text : given) {
            EXPECT_NE(told.find("a message could not wait for its turn on the main window: " + text + "\n"),
                      std::string::npos)
                << told;
        }
        SetRootPack(&root);
        for (size_t i = 1; i <= kQueuedToastLimit + 1; ++i) {
            ShowQueuedShellToasts(i * kToastTime);
        }
        EXPECT_EQ(shown, raised);
        SetRootPack(nullptr);
    }
}

// The start's turn ends by time alone: the texts raised in its first 10 s from the timer's first step wait for their
// turn; later ones are shown at once, the newest replacing the one shown, also when the start raised no toast at all.
TEST_F(ShellToastQueueTest, TheStartsTurnEndsByTimeAlsoWhenTheStartRaisesNoToast)
{
    const struct {
        uint64_t raisedAt;  // milliseconds after the timer's first step
        bool waits;
    } rows[] = {
        {0, true},
        {kStartToastTurnMilliseconds - 10, true},
        {kStartToastTurnMilliseconds, false},
        {3600 * 1000, false},
    };
    const Texts raised = {"正在下载海图：1/2", "海图下载完成"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raisedAt);
        shown.clear();
        uiRootPack root;
        StartShellToastTurn();
        SetRootPack(&root);
        ShowQueuedShellToasts(1000);
        ShowQueuedShellToasts(1000 + row.raisedAt);
        for (const std::string& text : raised) {
            ShowShellToast(text);
        }
        EXPECT_EQ(shown, row.waits ? Texts{} : raised);
        EXPECT_EQ(QueuedShellToasts(), row.waits ? raised : Texts{});
        SetRootPack(nullptr);
    }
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
    // ... the rest in the start's turn while the window's timer shows them.
    uiRootPack root;
    StartShellToastTurn();
    SetRootPack(&root);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(raise, t, kEach / 2, kEach);
    }
    uint64_t now = 0;
    for (; now < kStartToastTurnMilliseconds; now += kToastTime) {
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

// A start on the tick clock's fake time: the main dialog opens at 0 on a 1280 x 800 screen, and the message loop's
// 10 ms steps run the dialog's timer, then the main window's (which applies the toast), then look at the toast.
class ToastedStart {
public:
    ToastedStart()
    {
        port_.primaryScreen = ScreenRect{0, 0, 1280, 800};
        port_.virtualScreen = port_.primaryScreen;
        dialog_.Create();
    }
    ~ToastedStart()
    {
        dialog_.Destroy();
        MainChartView().EnableViewRendering(false);
    }
    ToastedStart(const ToastedStart&) = delete;
    ToastedStart& operator=(const ToastedStart&) = delete;

    // The steps until the tick clock reads `until`.
    void RunUntil(uint64_t until)
    {
        uiRootPack& root = dialog_.Main()->Root();
        while (clock_.TickMilliseconds() < until) {
            clock_.AdvanceMilliseconds(10);
            dialog_.Timer();
            root.OnTimer();
            spans_.Look(root, clock_.TickMilliseconds());
        }
    }
    const std::vector<ToastSpan>& Spans() const { return spans_.Spans(); }
    uiRootPack& Root() { return dialog_.Main()->Root(); }

private:
    FakeClock clock_;
    ScopedClock useClock_{clock_};
    TestSupport::FakeWindowPort port_;
    TestSupport::FakeShellCore core_;
    MainDialog dialog_{&port_, &core_, nullptr, nullptr};
    TestSupport::ToastSpanRecorder spans_;
};

// The start as a pilot meets it with the receiver already sending: a moment after the main window opened, the first
// fixes find today's day file damaged (the history recorder reports it from its thread), and a second later the
// start's own update check fails without the network. On the toast's own clock, every message of the start is shown
// for its whole time, one after the other, and so are the texts raised later in the start's first 10 s; once the
// start's turn is over, a newer toast replaces the one shown again.
TEST_F(ShellToastQueueTest, EveryMessageOfTheStartIsShownForItsTimeOneAfterAnother)
{
    ForgetKeptFileReports();
    SetFileReportWriter([](std::string_view) {});
    SetToastFunction({});  // the toolkit's own toast on the main window
    std::vector<ToastSpan> spans;
    {
        ToastedStart start;
        start.RunUntil(600);
        ReportFile("the history day file /w/hisdb/20260101.hdb is damaged", "/w/hisdb/20260101.hdb",
                   "已损坏，已另存为 20260101.hdb.damaged-20260101080000，当天航迹记入新文件");
        start.RunUntil(1600);
        ShowShellToast("网络断开，无法获取版本信息");
        start.RunUntil(8000);
        ShowShellToast("已经是最新数据");
        start.RunUntil(9000);
        ShowShellToast("数据有变动，会根据需要自动下载");
        start.RunUntil(15000);
        ShowShellToast("海图下载完成");
        start.RunUntil(15500);
        ShowShellToast("正在下载海图：1/2");
        start.RunUntil(19000);
        spans = start.Spans();
    }
    const std::vector<ToastSpan> expected = {
        {L"20260101.hdb 已损坏，已另存为 20260101.hdb.damaged-20260101080000，当天航迹记入新文件", 610, 3610},
        {L"网络断开，无法获取版本信息", 3610, 6610},
        // Raised in the start's first 10 s, after its first messages have had their time: each shown for its whole
        // time too.
        {L"已经是最新数据", 8010, 11010},
        {L"数据有变动，会根据需要自动下载", 11010, 14010},
        // The start's turn is over: at once, and the newest replaces the one shown.
        {L"海图下载完成", 15010, 15510},
        {L"正在下载海图：1/2", 15510, 18510},
    };
    EXPECT_EQ(spans, expected);

    SetFileReportWriter({});
    ForgetKeptFileReports();
}

// A chart download's progress comes one batch a second from 2 s after the main window opened, 25 toasts, with and
// without messages of the start before it. Every message of the start is shown for its whole time, and so is every
// text of the start's first 10 s that is shown; the download's last text ("海图下载完成") is never lost: it is on
// screen within a toast's time of being raised, and stays its whole time.
TEST_F(ShellToastQueueTest, ADownloadsToastsAfterTheStartShowTheLastWithinAToastsTime)
{
    struct Row {
        const char* name;
        // The start's messages, each with the tick clock's milliseconds at which it is raised.
        std::vector<std::pair<uint64_t, std::string>> startTexts;
    };
    const Row rows[] = {
        {"no toast at the start", {}},
        {"two toasts at the start", {{600, "usermark.lst 读取失败"}, {1600, "网络断开，无法获取版本信息"}}},
    };
    constexpr int kBatches = 25;
    constexpr uint64_t kBurstFrom = 2000;
    constexpr uint64_t kBurstEnd = kBurstFrom + (kBatches - 1) * 1000;
    SetToastFunction({});  // the toolkit's own toast on the main window
    ForgetKeptFileReports();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // When each text was raised.
        std::map<std::wstring, uint64_t> raisedAt;
        std::vector<ToastSpan> spans;
        {
            ToastedStart start;
            for (const auto& [at, text] : row.startTexts) {
                start.RunUntil(at);
                ShowShellToast(text);
                raisedAt[Utf8ToWide(text)] = at;
            }
            for (int done = 1; done <= kBatches; ++done) {
                const uint64_t at = kBurstFrom + static_cast<uint64_t>(done - 1) * 1000;
                start.RunUntil(at);
                AppCore::OnChartDownloadProgress(done, kBatches);
                raisedAt[Utf8ToWide(done == kBatches ? std::string(CoreToast::ChartDownloadDone)
                                                     : CoreToast::ChartDownloading + std::to_string(done) + "/" +
                                                           std::to_string(kBatches))] = at;
            }
            start.RunUntil(kBurstEnd + 2 * kToastTime);
            spans = start.Spans();
        }
        ASSERT_FALSE(spans.empty());
        std::ostringstream all;
        for (const ToastSpan& span : spans) {
            all << "  " << span << "\n";
        }
        for (const auto& [at, text] : row.startTexts) {
            const std::wstring wide = Utf8ToWide(text);
            const auto span =
                std::find_if(spans.begin(), spans.end(), [&](const ToastSpan& each) { return each.text == wide; });
            ASSERT_NE(span, spans.end()) << text << " never showed; the toasts:\n" << all.str();
            EXPECT_EQ(span->to, span->from + kToastTime) << *span << "; the toasts:\n" << all.str();
        }
        for (const ToastSpan& span : spans) {
            ASSERT_EQ(raisedAt.count(span.text), 1u) << span;
            if (raisedAt[span.text] < kStartToastTurnMilliseconds) {
                EXPECT_EQ(span.to, span.from + kToastTime) << "raised in the start's turn: " << span;
            }
        }
        const ToastSpan& last = spans.back();
        EXPECT_EQ(last.text, Utf8ToWide(CoreToast::ChartDownloadDone)) << "the toasts:\n" << all.str();
        EXPECT_LE(last.from, kBurstEnd + kToastTime) << last;
        EXPECT_EQ(last.to, last.from + kToastTime) << last;
    }
}

// One toast raised on the fake clock: a message of the start (or a service) or a reply to a tap on the main window.
struct RaisedToast {
    uint64_t at;
    bool reply;
    std::string text;
};

// Raises the toasts at their times on a start, and gives the spans the toast showed them in until `until`.
std::vector<ToastSpan> ToastSpansOf(const std::vector<RaisedToast>& raised, uint64_t until)
{
    ToastedStart start;
    for (const RaisedToast& toast : raised) {
        start.RunUntil(toast.at);
        if (toast.reply) {
            ShowReplyToast(&start.Root(), toast.text);
        } else {
            ShowShellToast(toast.text);
        }
    }
    start.RunUntil(until);
    return start.Spans();
}

// A tap's reply, raised between two of the timer's 10 ms steps, shows from the next step, at once, whatever the
// start's texts do; a start text that it cut before the start text had its 3 s is shown again after the reply has
// had its own 3 s, whole, before the texts still waiting. Worked by hand on the steps: the main dialog opens at 0, its
// timer's first step at 10 starts the start's turn, which the step at 10010 ends; a text raised at t shows from the
// step at t + 10, and a text shown from the step at s stays until the step at s + 3000.
TEST_F(ShellToastQueueTest, ATapsReplyIsShownAtOnceAndTheStartTextItCutIsShownAgainWhole)
{
    const std::string update = "网络断开，无法获取版本信息";
    const std::string files = "usermark.lst 读取失败";
    const std::string none = "没有航行通告";
    const std::string hidden = "航行通告已隐藏";
    const struct Row {
        const char* name;
        std::vector<RaisedToast> raised;
        std::vector<ToastSpan> expected;
    } rows[] = {
        {"a tap 0.5 s after the start text",
         {{600, false, update}, {1100, true, none}},
         {{L"网络断开，无法获取版本信息", 610, 1110},
          {L"没有航行通告", 1110, 4110},
          {L"网络断开，无法获取版本信息", 4110, 7110}}},
        {"a tap while a second start text waits",
         {{600, false, update}, {700, false, files}, {1100, true, none}},
         {{L"网络断开，无法获取版本信息", 610, 1110},
          {L"没有航行通告", 1110, 4110},
          {L"网络断开，无法获取版本信息", 4110, 7110},
          {L"usermark.lst 读取失败", 7110, 10110}}},
        {"two taps a second apart",
         {{600, false, update}, {1100, true, none}, {2100, true, hidden}},
         {{L"网络断开，无法获取版本信息", 610, 1110},
          {L"没有航行通告", 1110, 2110},
          {L"航行通告已隐藏", 2110, 5110},
          {L"网络断开，无法获取版本信息", 5110, 8110}}},
        {"a tap after the start text had its time",
         {{600, false, update}, {3700, true, none}},
         {{L"网络断开，无法获取版本信息", 610, 3610}, {L"没有航行通告", 3710, 6710}}},
        {"a start text 0.5 s after a tap waits for the reply's time",
         {{600, true, none}, {1100, false, update}},
         {{L"没有航行通告", 610, 3610}, {L"网络断开，无法获取版本信息", 3610, 6610}}},
        {"a tap after the turn, while a start text taken in it still shows",
         {{8000, false, update}, {9000, false, files}, {10500, true, none}},
         {{L"网络断开，无法获取版本信息", 8010, 10510},
          {L"没有航行通告", 10510, 13510},
          {L"网络断开，无法获取版本信息", 13510, 16510},
          {L"usermark.lst 读取失败", 16510, 19510}}},
        {"a message after the turn supersedes the start text still waiting, not the one a tap cut short",
         {{8000, false, update}, {9000, false, files}, {10500, true, none}, {11000, false, "海图下载完成"}},
         {{L"网络断开，无法获取版本信息", 8010, 10510},
          {L"没有航行通告", 10510, 13510},
          {L"网络断开，无法获取版本信息", 13510, 16510},
          {L"海图下载完成", 16510, 19510}}},
        {"taps after the turn and the start's texts: the newest replaces the one shown",
         {{12000, true, none}, {13000, true, hidden}, {14000, false, update}},
         {{L"没有航行通告", 12010, 13010},
          {L"航行通告已隐藏", 13010, 14010},
          {L"网络断开，无法获取版本信息", 14010, 17010}}},
    };
    SetToastFunction({});  // the toolkit's own toast on the main window
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ToastSpansOf(row.raised, 20000), row.expected);
    }
}

// The pilot taps once a second from 1 s to 12 s (the reply alternating between two texts) while the start's update
// check fails at 1.6 s. Every reply shows at once and stays until the next, the last its 3 s; the update check's text
// is not cut short: it shows after the last reply has had its time, for its whole 3 s.
TEST_F(ShellToastQueueTest, ATapEverySecondDoesNotCutTheUpdateChecksTextShort)
{
    const std::string update = "网络断开，无法获取版本信息";
    const std::string replies[] = {"没有航行通告", "航行通告已隐藏"};
    std::vector<RaisedToast> raised;
    std::vector<ToastSpan> expected;
    constexpr int kTaps = 12;
    for (int tap = 1; tap <= kTaps; ++tap) {
        const auto at = static_cast<uint64_t>(tap) * 1000;
        const std::string& text = replies[tap % 2];
        raised.push_back({at, true, text});
        // Shown from the next step; replaced by the next tap's reply a second later, the last after its 3 s.
        expected.push_back({Utf8ToWide(text), at + 10, tap < kTaps ? at + 1010 : at + 10 + kToastTime});
        if (tap == 1) {
            raised.push_back({1600, false, update});
        }
    }
    const uint64_t lastReplyGone = expected.back().to;
    expected.push_back({Utf8ToWide(update), lastReplyGone, lastReplyGone + kToastTime});
    SetToastFunction({});  // the toolkit's own toast on the main window
    EXPECT_EQ(ToastSpansOf(raised, 20000), expected);
}

// A reply on a root pack that is not the main window's is shown there at once, and leaves the main window's start
// texts alone; a reply without a root pack is shown nowhere.
TEST_F(ShellToastQueueTest, AReplyOnAnotherRootPackIsShownThereAtOnce)
{
    uiRootPack root;
    uiRootPack other;
    std::vector<std::pair<uiRootPack*, std::string>> posted;
    SetToastFunction([&posted](uiRootPack* on, std::string_view text) { posted.emplace_back(on, std::string(text)); });
    StartShellToastTurn();
    SetRootPack(&root);
    ShowShellToast("网络断开，无法获取版本信息");
    ShowQueuedShellToasts(1000);
    ShowReplyToast(&other, "没有航行通告");
    ShowReplyToast(nullptr, "航行通告已隐藏");
    ShowShellToast("usermark.lst 读取失败");
    // The start text on the main window keeps its whole time: the next shows only once it has had it.
    ShowQueuedShellToasts(1000 + kToastTime - 10);
    EXPECT_EQ(posted.size(), 2u);
    ShowQueuedShellToasts(1000 + kToastTime);
    const std::vector<std::pair<uiRootPack*, std::string>> expected = {
        {&root, "网络断开，无法获取版本信息"}, {&other, "没有航行通告"}, {&root, "usermark.lst 读取失败"}};
    EXPECT_EQ(posted, expected);
    SetRootPack(nullptr);
}

// Replies come from other threads (the answer to the user's request, from a network completion) while the start's
// texts are shown on the main dialog's timer: three threads raise ten replies each, at set times of the fake tick
// clock spread over the start texts' turns (each raised once the timer has moved the clock to its time, and before
// the timer's step at that time runs). Every reply is shown; every start text is shown, and the last time it is shown
// it keeps the toast its whole time.
TEST(ShellToastQueueThreads, RepliesFromOtherThreadsNeverCutAStartTextShort)
{
    SetRootPack(nullptr);
    constexpr uint64_t kStep = 10;
    std::atomic<uint64_t> now{0};
    struct Post {
        std::string text;
        uint64_t at;
    };
    std::mutex postsMutex;
    std::vector<Post> posts;
    SetToastFunction([&](uiRootPack*, std::string_view text) {
        std::lock_guard lock(postsMutex);
        posts.push_back(Post{std::string(text), now.load()});
    });
    uiRootPack root;
    StartShellToastTurn();
    SetRootPack(&root);
    constexpr int kStartTexts = 4;
    for (int i = 0; i < kStartTexts; ++i) {
        ShowShellToast("start/" + std::to_string(i));
    }
    constexpr int kThreads = 3;
    constexpr int kEach = 10;
    // Reply i of thread t at 500 + 1300 i + 400 t milliseconds: from 500 to 12 900, the first start text shown at 10.
    const auto replyTime = [](int t, int i) { return static_cast<uint64_t>(500 + 1300 * i + 400 * t); };
    std::vector<uint64_t> replyTimes;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            replyTimes.push_back(replyTime(t, i));
        }
    }
    std::atomic<size_t> raised{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &root, &now, &raised, &replyTime] {
            for (int i = 0; i < kEach; ++i) {
                while (now.load() < replyTime(t, i)) {
                    std::this_thread::yield();
                }
                ShowReplyToast(&root, "reply/" + std::to_string(t) + "/" + std::to_string(i));
                raised.fetch_add(1);
            }
        });
    }
    // The timer's steps until every reply is raised and every start text has had time enough after the last one.
    const uint64_t end = *std::max_element(replyTimes.begin(), replyTimes.end()) + (kStartTexts + 2) * kToastTime;
    while (now.load() < end) {
        const uint64_t at = now.fetch_add(kStep) + kStep;
        const auto due = static_cast<size_t>(
            std::count_if(replyTimes.begin(), replyTimes.end(), [at](uint64_t time) { return time <= at; }));
        while (raised.load() < due) {
            std::this_thread::yield();
        }
        ShowQueuedShellToasts(at);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    SetRootPack(nullptr);
    SetToastFunction({});

    int replies = 0;
    for (const Post& post : posts) {
        replies += post.text.rfind("reply/", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(replies, kThreads * kEach);
    for (int i = 0; i < kStartTexts; ++i) {
        const std::string text = "start/" + std::to_string(i);
        size_t last = posts.size();
        for (size_t at = 0; at < posts.size(); ++at) {
            last = posts[at].text == text ? at : last;
        }
        ASSERT_LT(last, posts.size()) << text << " never shown";
        if (last + 1 < posts.size()) {
            EXPECT_GE(posts[last + 1].at, posts[last].at + kToastTime)
                << text << " shown at " << posts[last].at << ", replaced by " << posts[last + 1].text << " at "
                << posts[last + 1].at;
        }
    }
}

}  // namespace
}  // namespace Velkor
