// Auto-hide views and the toast: posts applied at the timer step, the newest message winning, 3000 ms from the tick
// that showed it, hides, the toast in front of popups and inside the root, its drawing, posts made while a post is
// applied, and posts from other threads, also into a root pack that is being destroyed.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "base/Clock.h"
#include "render/CanvasRecorder.h"
#include "render/OffscreenLayer.h"
#include "ui/uiAutoHide.h"
#include "ui/uiDrawing.h"
#include "ui/uiForm.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

using TestSupport::kRootHeight;
using TestSupport::kRootWidth;
using TestSupport::MakeViewAt;
using TestSupport::RootFixture;

// One step of the root pack's 10 ms timer: the tick handlers, then the toast's step.
void Tick(uiRootPack& root)
{
    root.OnTimer();
}

uiToast* VisibleToast(uiRootPack& root)
{
    return dynamic_cast<uiToast*>(root.FindView(kToastId));
}

// A root pack of 400 × 300 pixels on a fake clock.
struct ToastFixture : ::testing::Test {
    ToastFixture() { clock.AdvanceMilliseconds(100000); }
    FakeClock clock;
    ScopedClock useClock{clock};
    RootFixture f;
};

using ToastTest = ToastFixture;
using AutoHideTest = ToastFixture;

TEST_F(ToastTest, AShowAppearsAtTheNextTickCentredTwelveMillimetresAboveTheBottom)
{
    ShowToast(&f.root, "已保存 saved");
    EXPECT_EQ(f.root.toast.PendingRequest(), uiToast::Request::Show);
    EXPECT_EQ(f.root.FindView(kToastId), nullptr);
    f.root.repaint = false;
    Tick(f.root);

    uiToast* toast = VisibleToast(f.root);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(f.root.toast.PendingRequest(), uiToast::Request::None);
    EXPECT_EQ(toast->style.text, L"已保存 saved");
    EXPECT_EQ(toast->style.fontSize, 2.8f);
    EXPECT_EQ(toast->style.textColor, Color(0xFFFAFAFA));
    EXPECT_EQ(toast->style.backgroundColor, Color(0xD0303030));
    EXPECT_EQ(toast->hiddenState, uiViewState::Shown);
    EXPECT_EQ(f.root.rootGroup.children.back(), toast);
    EXPECT_EQ(toast->parent, &f.root.rootGroup);
    EXPECT_EQ(toast->clampMode, uiClampMode::KeepInside);
    EXPECT_EQ(toast->hideDelay, 3000);
    EXPECT_EQ(toast->shownAt, static_cast<int64_t>(clock.MonotonicNanoseconds()));
    EXPECT_TRUE(f.root.repaint);

    // Measured on the shared scratch image at 2.8 mm / 0.2 mm per pixel.
    Canvas& scratch = SharedScratchImage().Canvas();
    scratch.SetFont(L"", 14.0f, false, false);
    const RectF box = scratch.MeasureText(0, 0, L"已保存 saved");
    ASSERT_GT(box.Width(), 0);
    EXPECT_EQ(toast->textWidth, box.Width());
    EXPECT_EQ(toast->textHeight, box.Height());

    // 3 mm (15 pixels) more than the text each way, centred, its bottom 60 pixels above the root's.
    EXPECT_FLOAT_EQ(toast->frame.Width(), 15 + box.Width());
    EXPECT_FLOAT_EQ(toast->frame.Height(), 15 + box.Height());
    EXPECT_FLOAT_EQ((toast->frame.left + toast->frame.right) / 2, kRootWidth / 2);
    EXPECT_FLOAT_EQ(toast->frame.bottom, kRootHeight - 60);
}

TEST_F(ToastTest, TwoPostsBeforeATickShowOnlyTheSecond)
{
    ShowToast(&f.root, "first");
    ShowToast(&f.root, "second");
    Tick(f.root);
    ASSERT_NE(VisibleToast(f.root), nullptr);
    EXPECT_EQ(VisibleToast(f.root)->style.text, L"second");
    // Nothing is left for the next tick.
    EXPECT_EQ(f.root.toast.PendingRequest(), uiToast::Request::None);
}

TEST_F(ToastTest, ItIsGoneThreeSecondsAfterTheTickThatShowedItsNewestMessage)
{
    ShowToast(&f.root, "first");
    Tick(f.root);
    uiToast* toast = VisibleToast(f.root);
    ASSERT_NE(toast, nullptr);

    clock.AdvanceMilliseconds(2000);
    ShowToast(&f.root, "second, longer than the first");
    Tick(f.root);
    EXPECT_EQ(VisibleToast(f.root), toast);  // the same view, shown again
    EXPECT_EQ(toast->style.text, L"second, longer than the first");
    const float wider = toast->frame.Width();

    clock.AdvanceMilliseconds(2999);
    Tick(f.root);
    EXPECT_EQ(toast->hiddenState, uiViewState::Shown);
    EXPECT_EQ(toast->frame.Width(), wider);

    f.root.repaint = false;
    clock.AdvanceMilliseconds(1);
    Tick(f.root);
    EXPECT_TRUE(toast->IsGone());
    EXPECT_EQ(toast->hideDelay, 0);
    EXPECT_TRUE(f.root.repaint);
    // It stays a child of the root, gone, until the next show.
    EXPECT_EQ(VisibleToast(f.root), toast);

    ShowToast(&f.root, "third");
    Tick(f.root);
    EXPECT_EQ(toast->hiddenState, uiViewState::Shown);
    EXPECT_EQ(toast->style.text, L"third");
}

TEST_F(ToastTest, AHideBeforeAnyShowDoesNothing)
{
    const size_t children = f.root.rootGroup.children.size();
    HideToast(&f.root);
    EXPECT_EQ(f.root.toast.PendingRequest(), uiToast::Request::Hide);
    f.root.repaint = false;
    Tick(f.root);
    EXPECT_EQ(f.root.toast.PendingRequest(), uiToast::Request::None);
    EXPECT_EQ(f.root.FindView(kToastId), nullptr);
    EXPECT_EQ(f.root.rootGroup.children.size(), children);
    EXPECT_FALSE(f.root.repaint);
}

TEST_F(ToastTest, TheNewestRequestBetweenTwoTicksWins)
{
    ShowToast(&f.root, "shown");
    Tick(f.root);
    uiToast* toast = VisibleToast(f.root);
    ASSERT_NE(toast, nullptr);

    // A hide after a show: the toast goes at once.
    ShowToast(&f.root, "never shown");
    HideToast(&f.root);
    Tick(f.root);
    EXPECT_TRUE(toast->IsGone());
    EXPECT_EQ(toast->style.text, L"shown");

    // A show after a hide: it shows.
    HideToast(&f.root);
    ShowToast(&f.root, "back");
    Tick(f.root);
    EXPECT_EQ(toast->hiddenState, uiViewState::Shown);
    EXPECT_EQ(toast->style.text, L"back");
}

TEST_F(ToastTest, APostMadeWhileAPostIsAppliedWaitsForTheNextTick)
{
    ShowToast(&f.root, "first");
    Tick(f.root);
    uiToast* toast = VisibleToast(f.root);
    ASSERT_NE(toast, nullptr);

    // The layout of the next show posts again, as a worker would while the UI thread measures and lays out.
    bool posted = false;
    toast->OnLayout = [&](uiView*) {
        if (!posted) {
            posted = true;
            ShowToast(&f.root, "posted during the apply");
        }
    };
    ShowToast(&f.root, "second");
    Tick(f.root);
    ASSERT_TRUE(posted);
    EXPECT_EQ(toast->style.text, L"second");
    EXPECT_EQ(f.root.toast.PendingRequest(), uiToast::Request::Show);
    Tick(f.root);
    EXPECT_EQ(toast->style.text, L"posted during the apply");
}

TEST_F(ToastTest, AShowBringsTheToastInFrontOfEveryOtherRootChild)
{
    ShowToast(&f.root, "over the popups");
    Tick(f.root);
    uiToast* toast = VisibleToast(f.root);
    ASSERT_NE(toast, nullptr);

    auto* form = MakeViewAt<uiForm>(10, 10, 100, 100);
    uiGroup* mask = f.root.ShowForm(form, 0x80000000, false);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(f.root.rootGroup.children.back(), toast);  // new popups go below the toast
    ASSERT_TRUE(f.root.BringToFront(mask->id));
    ASSERT_NE(f.root.rootGroup.children.back(), toast);

    ShowToast(&f.root, "again");
    Tick(f.root);
    EXPECT_EQ(f.root.rootGroup.children.back(), toast);
    // Closing the popup leaves the toast.
    EXPECT_TRUE(f.root.CloseTopForm());
    EXPECT_EQ(VisibleToast(f.root), toast);
    EXPECT_EQ(toast->hiddenState, uiViewState::Shown);
}

TEST_F(ToastTest, ALongTextGrowsTheToastButKeepsItInsideTheRoot)
{
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "航道 ";
    }
    ShowToast(&f.root, text);
    Tick(f.root);
    uiToast* toast = VisibleToast(f.root);
    ASSERT_NE(toast, nullptr);
    ASSERT_GT(toast->textWidth + 15, kRootWidth);
    EXPECT_EQ(toast->frame.left, 0);
    EXPECT_EQ(toast->frame.right, kRootWidth);
}

TEST_F(ToastTest, AViewHoldingTheToastIdKeepsItAndTheMessageIsDropped)
{
    auto* stranger = MakeViewAt(0, 0, 10, 10);
    stranger->id = kToastId;
    ASSERT_TRUE(f.root.AddToRoot(stranger));
    ShowToast(&f.root, "dropped");
    Tick(f.root);
    EXPECT_EQ(f.root.FindView(kToastId), stranger);
    EXPECT_EQ(f.root.toast.PendingRequest(), uiToast::Request::None);
    EXPECT_EQ(stranger->hiddenState, uiViewState::Shown);
    HideToast(&f.root);
    Tick(f.root);
    EXPECT_EQ(stranger->hiddenState, uiViewState::Shown);
}

TEST(ToastPostTest, PostsToANullOrDestroyedRootPackDoNothing)
{
    ShowToast(nullptr, "nobody");
    HideToast(nullptr);

    auto root = std::make_unique<uiRootPack>();
    uiRootPack* gone = root.get();
    ShowToast(gone, "pending when the root pack goes");
    root.reset();
    // Only the address is left: the posts must not touch it (the address sanitizer would see it).
    ShowToast(gone, "after");
    HideToast(gone);

    // A root pack made later takes posts of its own.
    uiRootPack other;
    ShowToast(&other, "to the living one");
    EXPECT_EQ(other.toast.PendingRequest(), uiToast::Request::Show);
}

TEST_F(ToastTest, ItDrawsItsBackgroundAndCentresItsText)
{
    ShowToast(&f.root, "centred");
    Tick(f.root);
    uiToast* toast = VisibleToast(f.root);
    ASSERT_NE(toast, nullptr);

    RecordingCanvas recording(400, 300);
    uiToast::Draw(toast, &recording.Canvas());
    const auto& records = recording.Log().Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].op, CanvasOp::Rect);
    EXPECT_EQ(records[0].mode, PaintMode::Fill);
    EXPECT_EQ(records[0].color, Color(0xD0303030));
    const RectF& frame = toast->frame;
    EXPECT_EQ(records[0].coords, (std::vector<float>{frame.left, frame.top, frame.right, frame.bottom}));

    EXPECT_EQ(records[1].op, CanvasOp::Text);
    EXPECT_EQ(records[1].text, L"centred");
    EXPECT_EQ(records[1].color, Color(0xFFFAFAFA));
    EXPECT_TRUE(records[1].fontFamily.empty());
    EXPECT_EQ(records[1].fontSize, 14.0f);
    EXPECT_FALSE(records[1].bold);
    EXPECT_FALSE(records[1].italic);
    // The measured text box lands 7.5 pixels (1.5 mm) inside the frame on every side.
    const RectF box = recording.Canvas().MeasureText(records[1].coords[0], records[1].coords[1], L"centred");
    EXPECT_NEAR(box.left - frame.left, 7.5f, 1e-3);
    EXPECT_NEAR(frame.right - box.right, 7.5f, 1e-3);
    EXPECT_NEAR(box.top - frame.top, 7.5f, 1e-3);
    EXPECT_NEAR(frame.bottom - box.bottom, 7.5f, 1e-3);
}

TEST_F(AutoHideTest, ItHidesItselfOnceTheDelayHasPassedInWholeMilliseconds)
{
    auto* view = MakeViewAt<uiAutoHide>(10, 10, 50, 20);
    ASSERT_TRUE(f.root.AddToRoot(view));
    ASSERT_EQ(f.root.Layout(), 0);
    EXPECT_EQ(view->tickInterval, 0);

    // No delay: it stays, however long.
    view->shownAt = static_cast<int64_t>(uiNowNanoseconds());
    clock.AdvanceMilliseconds(100000);
    Tick(f.root);
    EXPECT_EQ(view->hiddenState, uiViewState::Shown);

    view->shownAt = static_cast<int64_t>(uiNowNanoseconds()) - 999999;  // 0.999999 ms ago: 0 whole milliseconds
    view->hideDelay = 1;
    Tick(f.root);
    EXPECT_EQ(view->hiddenState, uiViewState::Shown);
    view->shownAt -= 1;
    f.root.repaint = false;
    Tick(f.root);
    EXPECT_TRUE(view->IsGone());
    EXPECT_EQ(view->hideDelay, 0);
    EXPECT_TRUE(f.root.repaint);
    EXPECT_EQ(view->frame, RectF{});
}

TEST(AutoHideAloneTest, HideWithoutAPackOnlyClearsTheDelay)
{
    uiAutoHide view;
    view.hideDelay = 500;
    view.Hide();
    EXPECT_EQ(view.hideDelay, 0);
    EXPECT_EQ(view.hiddenState, uiViewState::Shown);
}

// A worker posts as fast as it can while the UI thread ticks: however the posts fall against the ticks, the last one
// is the one left on screen.
TEST(ToastThreadTest, TheLastPostFromAWorkerIsAlwaysShown)
{
    RootFixture f;
    constexpr int kRounds = 30;
    constexpr int kPosts = 100;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> done{false};
        std::thread poster([&f, &done, round] {
            for (int post = 0; post < kPosts; ++post) {
                ShowToast(&f.root, std::to_string(round) + "-" + std::to_string(post));
            }
            done.store(true);
        });
        while (!done.load()) {
            Tick(f.root);
        }
        poster.join();
        Tick(f.root);
        uiToast* toast = VisibleToast(f.root);
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->style.text, std::to_wstring(round) + L"-" + std::to_wstring(kPosts - 1));
        EXPECT_EQ(toast->hiddenState, uiViewState::Shown);
    }
}

// Workers keep posting shows and hides while the UI thread ticks and then destroys the root pack.
TEST(ToastThreadTest, WorkersMayPostWhileTheRootPackIsDestroyed)
{
    auto root = std::make_unique<uiRootPack>();
    root->rootGroup.frame = RectF{0, 0, 400, 300};
    uiRootPack* address = root.get();
    std::atomic<bool> stop{false};
    std::atomic<int> posts{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 3; ++worker) {
        workers.emplace_back([&, worker] {
            while (!stop.load()) {
                if (worker == 2) {
                    HideToast(address);
                } else {
                    ShowToast(address, "worker " + std::to_string(worker));
                }
                posts.fetch_add(1);
            }
        });
    }
    while (posts.load() < 300) {
        Tick(*root);
    }
    root.reset();
    const int atDestruction = posts.load();
    while (posts.load() < atDestruction + 300) {
        std::this_thread::yield();
    }
    stop.store(true);
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_GE(posts.load(), atDestruction + 300);
}

}  // namespace
}  // namespace Velkor
