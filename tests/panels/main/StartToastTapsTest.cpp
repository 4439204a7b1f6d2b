// The start's toasts and the pilot's taps on the main screen as the program runs them: the main dialog over the main
// window with the real panels, its 10 ms timer on the fake clock, and the pilot's taps through the window's mouse.
// The start's message is not lost to a tap's reply, nor the reply to the start's message: the reply shows at once,
// and the start's message it cut short shows again, whole, after it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/FileReports.h"
#include "app/MainDialog.h"
#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "overlays/NoticeStore.h"
#include "panels/main/MainViewIds.h"
#include "render/ChartView.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ToastSpans.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::ToastSpan;

// The program's start on a 1280 × 800 screen: the panels' hooks and the settings store of the main screen's tests,
// the main dialog opened at 0 over the main window they build, and the message loop's 10 ms rounds (the dialog's
// timer, then the main window's), after each of which the toast is looked at.
class StartWithPanels {
public:
    StartWithPanels()
    {
        ForgetKeptFileReports();
        SetFileReportWriter([](std::string_view) {});
        SetToastFunction({});  // the toolkit's own toast on the main window
        TheNoticeStore().Clear();
        TheNoticeStore().SetHidden(false);
        port_.primaryScreen = ScreenRect{0, 0, TestSupport::kScreenWidth, TestSupport::kScreenHeight};
        port_.virtualScreen = port_.primaryScreen;
    }
    ~StartWithPanels()
    {
        dialog_.Destroy();
        MainChartView().EnableViewRendering(false);
        SetFileReportWriter({});
        ForgetKeptFileReports();
    }
    StartWithPanels(const StartWithPanels&) = delete;
    StartWithPanels& operator=(const StartWithPanels&) = delete;

    void Open()
    {
        dialog_.Create();
        openedAt_ = screen_.clock.TickMilliseconds();
    }
    // Rounds until `until` milliseconds after the dialog opened.
    void RunUntil(uint64_t until)
    {
        while (Now() < until) {
            screen_.clock.AdvanceMilliseconds(10);
            dialog_.Timer();
            dialog_.Main()->Timer();
            spans_.Look(dialog_.Main()->Root(), Now());
        }
    }
    // The pilot's finger on the view's centre: down, 20 ms of rounds, up.
    void Tap(uiViewId id)
    {
        const uiView* view = dialog_.Main()->Root().FindView(id);
        ASSERT_NE(view, nullptr);
        const float x = (view->frame.left + view->frame.right) / 2.0f;
        const float y = (view->frame.top + view->frame.bottom) / 2.0f;
        for (const uiMouseAction action : {uiMouseAction::Move, uiMouseAction::LeftDown}) {
            Mouse(action, x, y);
        }
        RunUntil(Now() + 20);
        Mouse(uiMouseAction::LeftUp, x, y);
    }
    const std::vector<ToastSpan>& Shown() const { return spans_.Spans(); }

private:
    uint64_t Now() { return screen_.clock.TickMilliseconds() - openedAt_; }
    void Mouse(uiMouseAction action, float x, float y)
    {
        uiMouseEvent event;
        event.action = action;
        event.x = x;
        event.y = y;
        dialog_.Main()->Mouse(event, 0);
    }
    TestSupport::MainScreen screen_;
    TestSupport::FakeWindowPort port_;
    TestSupport::FakeShellCore core_;
    MainDialog dialog_{&port_, &core_, nullptr, &screen_.store};
    uint64_t openedAt_ = 0;
    TestSupport::ToastSpanRecorder spans_;
};

// Three of the pilot's list files cannot be read at the start; their toast comes kFileReportDelayMs (1.5 s) after
// the main window opened, and the pilot taps the notice button at 3.6 s with no notice loaded. Worked on the rounds:
// the files' toast shows from the round at 1500; the tap's reply ("没有航行通告", raised as the finger lifts after the
// round at 3600) from the next round, 3610, for its 3 s; then the files' toast again from 6610, for its 3 s.
TEST(StartToastTaps, ATapOnTheNoticeButtonAfterThreeUnreadableListsLosesNoText)
{
    std::vector<ToastSpan> shown;
    {
        StartWithPanels start;
        ReportUnreadableFile("/w/userdb/usermark.lst", "is damaged");
        ReportUnreadableFile("/w/userdb/localRoute.lst", "is damaged");
        ReportUnreadableFile("/w/userdb/UserTool.lst", "is not a database");
        start.Open();
        start.RunUntil(3580);
        start.Tap(MainViewId::kNoticeButton);
        start.RunUntil(12000);
        shown = start.Shown();
    }
    ASSERT_EQ(kFileReportDelayMs, 1500u);
    const std::vector<ToastSpan> expected = {
        {L"usermark.lst、localRoute.lst、UserTool.lst 读取失败", 1500, 3610},
        {L"没有航行通告", 3610, 6610},
        {L"usermark.lst、localRoute.lst、UserTool.lst 读取失败", 6610, 9610},
    };
    EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace Velkor
