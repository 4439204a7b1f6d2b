// Scrolling a list: drags, flings, the wheel with its glide, animated scrolls and their ticks, the head and tail
// callbacks, paging with its snap, the looping wrap, and the scroll indicator.
#include <cmath>

#include <gtest/gtest.h>

#include "ListTestSupport.h"
#include "render/CanvasRecorder.h"
#include "ui/uiTween.h"

namespace Velkor {
namespace {

using TestSupport::CountingModel;
using TestSupport::InputFixture;
using TestSupport::PlaceInRoot;

constexpr float Mm(float millimetres)
{
    return millimetres * InputFixture::kPixelsPerMm;
}

// A vertical list 100 × 200 pixels (40 mm high) at (50, 40), rows of 8 mm.
struct ScrollFixture {
    explicit ScrollFixture(unsigned rows) : model(rows, Mm(8)) { list->SetModel(&model); }
    bool Place() { return PlaceInRoot(f.root, list, 50, 40, 100, Mm(40)); }
    // A release of a drag with the velocity along the list's axis and no movement in the last event.
    void Release(float velocity)
    {
        uiDragData drag;
        drag.vy = velocity;
        list->OnDrag(list, 2, drag);
    }
    void Wheel(int32_t delta)
    {
        uiMouseEvent event;
        event.action = uiMouseAction::Wheel;
        event.x = 100;
        event.y = 100;
        event.wheelDelta = delta;
        f.host.Mouse(event);
    }

    CountingModel model;
    InputFixture f;
    uiList* list = new uiList;
};

TEST(ListScrollTest, TheContentFollowsTheFingerAndASlowReleaseLeavesItWhereTheFingerLeftIt)
{
    ScrollFixture t(100);
    ASSERT_TRUE(t.Place());
    t.f.Press(100, 200);
    for (float y = 190; y >= 100; y -= 10) {
        t.f.Wait(10);
        t.f.MoveTo(100, y);
        if (y <= 180) {
            EXPECT_EQ(t.f.root.pressTarget, t.list);
            EXPECT_FLOAT_EQ(t.list->offset, 200 - y);
            EXPECT_TRUE(t.list->IndicatorVisible());
        }
    }
    t.f.Wait(10);
    // 1 pixel per millisecond is 0.2 mm/ms, below the 0.6 mm/ms of a fling.
    t.f.Release(100, 100);
    EXPECT_FLOAT_EQ(t.list->offset, 100);
    EXPECT_EQ(t.list->scrollTween, nullptr);
}

TEST(ListScrollTest, AReleaseAtFlingSpeedGlidesFourHundredEightyMillimetresInTwoSecondsOrProportionallyLessAtAnEnd)
{
    struct Case {
        const char* name;
        float start;
        float velocity;  // pixels per millisecond along the axis, positive downwards
        bool glides;
        float target;
        float seconds;
    };
    // 1000 rows of 8 mm in 40 mm: the last offset is 7960 mm. 0.6 mm/ms is 3 pixels/ms.
    const Case cases[] = {
        {"too slow", Mm(100), -2.9f, false, 0, 0},
        {"upwards flick", Mm(100), -5, true, Mm(580), 2},
        {"exactly the fling speed", Mm(100), -3, true, Mm(580), 2},
        {"downwards flick stops at the start", Mm(100), 5, true, 0, 2 * 100.0f / 480},
        {"upwards flick stops at the end", Mm(7800), -8, true, Mm(7960), 2 * 160.0f / 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollFixture t(1000);
        ASSERT_TRUE(t.Place());
        t.list->ScrollTo(c.start);
        t.Release(c.velocity);
        if (!c.glides) {
            EXPECT_EQ(t.list->scrollTween, nullptr);
            EXPECT_FLOAT_EQ(t.list->offset, c.start);
            continue;
        }
        ASSERT_NE(t.list->scrollTween, nullptr);
        EXPECT_FLOAT_EQ(t.list->scrollTween->from, c.start);
        EXPECT_FLOAT_EQ(t.list->scrollTween->to, c.target);
        EXPECT_NEAR(t.list->scrollTween->duration, c.seconds, 1e-5);
        // While it glides a tap reaches the list, not its items.
        EXPECT_FALSE(t.list->PassesHitsToChildren());
        t.f.Wait(static_cast<int64_t>(std::ceil(c.seconds * 1000)) + 10);
        EXPECT_NEAR(t.list->offset, c.target, 1e-2);
        t.f.Wait(10);
        EXPECT_EQ(t.list->scrollTween, nullptr);
        EXPECT_TRUE(t.list->PassesHitsToChildren());
    }
}

TEST(ListScrollTest, AFastFlickThroughTheRootGlidesAndTheNextDragStopsTheGlide)
{
    ScrollFixture t(1000);
    ASSERT_TRUE(t.Place());
    t.f.Press(100, 230);
    for (int step = 1; step <= 4; ++step) {
        t.f.Wait(10);
        t.f.MoveTo(100, 230 - 40.0f * static_cast<float>(step));
    }
    t.f.Release(100, 70);
    EXPECT_FLOAT_EQ(t.list->offset, 160);
    ASSERT_NE(t.list->scrollTween, nullptr);
    EXPECT_FLOAT_EQ(t.list->scrollTween->to, 160 + Mm(480));

    t.f.Wait(100);
    const float gliding = t.list->offset;
    EXPECT_GT(gliding, 160);
    // A press alone does not stop it (the list takes no taps); the drag that follows does.
    t.f.Press(100, 200);
    t.f.Wait(10);
    EXPECT_NE(t.list->scrollTween, nullptr);
    t.f.MoveTo(100, 170);
    const float dragged = t.list->offset;
    EXPECT_FLOAT_EQ(dragged, t.list->previousOffset + 30);
    t.f.Wait(10);
    EXPECT_EQ(t.list->scrollTween, nullptr);
    EXPECT_FLOAT_EQ(t.list->offset, dragged);
    t.f.Release(100, 170);
}

TEST(ListScrollTest, OneWheelNotchStepsAtOnceAndThenGlides)
{
    struct Case {
        const char* name;
        unsigned rows;
        float scale;
        float start;
        int32_t delta;
        float stepped;
        bool glides;
        float target;
        float seconds;
    };
    // The view is 200 pixels: a tenth is 20 pixels, and 30 mm is 150 pixels at 0.2 mm/px, 15 at 2 mm/px. The glide is
    // 960 mm: 4800 pixels at 0.2 mm/px.
    const Case cases[] = {
        {"down on a long list", 1000, 0.2f, 0, -120, 20, true, 4820, 1.6f},
        {"down near the end glides to the end", 100, 0.2f, 0, -120, 20, true, 3800, 1.6f * 3780 / 4800},
        {"down at the end stops there", 100, 0.2f, 3790, -120, 3800, false, 0, 0},
        {"up at the start stays", 100, 0.2f, 0, 120, 0, false, 0, 0},
        {"up glides back", 1000, 0.2f, 6000, 120, 5980, true, 1180, 1.6f},
        {"coarse screen: 30 mm is less than a tenth", 1000, 2.0f, 0, -120, 15, true, 15 + 480, 1.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollFixture t(c.rows);
        t.f.root.displayScale = c.scale;
        t.model.length = 40;
        ASSERT_TRUE(t.Place());
        t.list->ScrollTo(c.start);
        ASSERT_TRUE(t.list->WantsWheel());
        t.Wheel(c.delta);
        EXPECT_FLOAT_EQ(t.list->offset, c.stepped);
        if (!c.glides) {
            EXPECT_EQ(t.list->scrollTween, nullptr);
            continue;
        }
        ASSERT_NE(t.list->scrollTween, nullptr);
        EXPECT_FLOAT_EQ(t.list->scrollTween->to, c.target);
        EXPECT_NEAR(t.list->scrollTween->duration, c.seconds, 1e-5);
    }
}

TEST(ListScrollTest, AnimatingToTheCurrentOffsetStartsNothing)
{
    ScrollFixture t(100);
    ASSERT_TRUE(t.Place());
    t.list->ScrollTo(300);
    EXPECT_FALSE(t.list->AnimateScrollTo(300, 1));
    EXPECT_EQ(t.list->scrollTween, nullptr);
    EXPECT_TRUE(t.list->AnimateScrollTo(600, 1));
    ASSERT_NE(t.list->scrollTween, nullptr);
    // An animation past the end stops where the list can go no further (after about 90 of its 500 ms) and is dropped.
    EXPECT_TRUE(t.list->AnimateScrollTo(9000, 0.5f));
    t.f.Wait(60);
    EXPECT_LT(t.list->offset, 3800);
    t.f.Wait(240);
    EXPECT_FLOAT_EQ(t.list->offset, 3800);
    EXPECT_EQ(t.list->scrollTween, nullptr);
}

TEST(ListScrollTest, AReleasedHeadBouncesBackAndTheReadyMadeCallbacksOpenCloseAndHold)
{
    // Released with the head showing: back to 0 in half a second.
    {
        ScrollFixture t(100);
        t.list->head = std::make_shared<uiHeadTail>();
        t.list->head->pullLimit = Mm(30);
        ASSERT_TRUE(t.Place());
        t.list->ScrollTo(Mm(-20));
        t.Release(0);
        ASSERT_NE(t.list->scrollTween, nullptr);
        EXPECT_FLOAT_EQ(t.list->scrollTween->to, 0);
        EXPECT_FLOAT_EQ(t.list->scrollTween->duration, 0.5f);
        t.f.Wait(510);
        EXPECT_FLOAT_EQ(t.list->offset, 0);
        EXPECT_EQ(t.list->edgePack, nullptr);
    }

    // Open or closed: by the release direction, or by the pull while the list was not moving outwards.
    struct Case {
        const char* name;
        bool tail;
        float before;
        float pulled;
        ScrollDir direction;
        float target;
    };
    // Pull limit 30 mm: a third is 10 mm. The tail's end is at 120 mm (20 rows).
    const Case cases[] = {
        {"head pulled 12 mm opens", false, Mm(-4), Mm(-12), ScrollDir::None, Mm(-30)},
        {"head pulled 8 mm closes", false, Mm(-4), Mm(-8), ScrollDir::None, 0},
        {"head flung backwards opens", false, Mm(-4), Mm(-5), ScrollDir::Backward, Mm(-30)},
        {"head flung forwards closes", false, Mm(-25), Mm(-20), ScrollDir::Forward, 0},
        {"head going back in closes", false, Mm(-25), Mm(-12), ScrollDir::None, 0},
        {"tail pulled 12 mm opens", true, Mm(124), Mm(132), ScrollDir::None, Mm(150)},
        {"tail flung backwards closes", true, Mm(124), Mm(145), ScrollDir::Backward, Mm(120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollFixture t(20);
        auto pull = std::make_shared<uiHeadTail>();
        pull->pullLimit = Mm(30);
        pull->Stretch = &uiHeadTail::StretchLinear;
        (c.tail ? t.list->tail : t.list->head) = pull;
        ASSERT_TRUE(t.Place());
        t.list->ScrollTo(c.before);
        t.list->ScrollTo(c.pulled);
        uiHeadTail::SnapOpenOrClosed(t.list, pull.get(), c.direction);
        ASSERT_NE(t.list->scrollTween, nullptr);
        EXPECT_FLOAT_EQ(t.list->scrollTween->to, c.target);
    }

    // Fully open, the head waits holdMs after the last scroll (for ever at the largest hold); partly open, it closes.
    for (const int64_t hold : {int64_t{1000}, uiHeadTail::kHoldForever}) {
        SCOPED_TRACE(hold);
        ScrollFixture t(100);
        t.list->head = std::make_shared<uiHeadTail>();
        t.list->head->pullLimit = Mm(30);
        t.list->head->holdMs = hold;
        ASSERT_TRUE(t.Place());
        t.list->ScrollTo(Mm(-30));
        EXPECT_FLOAT_EQ(t.list->effectiveOffset, Mm(-10));
        t.f.Wait(990);
        EXPECT_EQ(t.list->scrollTween, nullptr);
        t.f.Wait(20);
        EXPECT_EQ(t.list->scrollTween != nullptr, hold == 1000);
        t.f.Wait(5000);
        EXPECT_FLOAT_EQ(t.list->offset, hold == 1000 ? 0 : Mm(-30));
    }
    {
        ScrollFixture t(100);
        t.list->head = std::make_shared<uiHeadTail>();
        ASSERT_TRUE(t.Place());
        t.list->ScrollTo(Mm(-10));
        t.f.Wait(10);
        ASSERT_NE(t.list->scrollTween, nullptr);
        EXPECT_FLOAT_EQ(t.list->scrollTween->to, 0);
    }
}

TEST(ListScrollTest, APagingListSettlesOnThePageTheMovementPointsTo)
{
    struct Case {
        const char* name;
        float before;
        float at;
        ScrollDir direction;
        float target;
    };
    // Pages of 200 pixels: a third is 66.7 pixels; 60 mm is 300 pixels.
    const Case cases[] = {
        {"forward past a third", 0, 70, ScrollDir::None, 200},
        {"forward short of a third", 0, 50, ScrollDir::None, 0},
        {"back short of a third", 200, 150, ScrollDir::None, 200},
        {"back past a third", 200, 100, ScrollDir::None, 0},
        {"flung forward", 0, 10, ScrollDir::Forward, 200},
        {"flung back", 200, 190, ScrollDir::Backward, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollFixture t(5);
        t.list->paging = true;
        ASSERT_TRUE(t.Place());
        EXPECT_FLOAT_EQ(t.list->contentLength, 1000);
        t.list->ScrollTo(c.before);
        t.list->ScrollTo(c.at);
        t.list->SnapToPage(c.direction);
        ASSERT_NE(t.list->scrollTween, nullptr);
        EXPECT_FLOAT_EQ(t.list->scrollTween->to, c.target);
        EXPECT_FLOAT_EQ(t.list->scrollTween->duration, 0.5f);
    }

    // Left alone between pages, the tick settles it.
    ScrollFixture t(5);
    t.list->paging = true;
    ASSERT_TRUE(t.Place());
    t.list->ScrollTo(270);
    t.f.Wait(520);
    EXPECT_FLOAT_EQ(t.list->offset, 400);
    EXPECT_EQ(t.list->firstVisible, 2);
}

TEST(ListScrollTest, ALoopingListWrapsFromTheFirstPageToTheLastAndStopsItsAnimationThere)
{
    ScrollFixture t(3);
    t.list->paging = true;
    t.list->looping = true;
    ASSERT_TRUE(t.Place());
    t.list->ScrollTo(-80);
    ASSERT_NE(t.list->edgePack, nullptr);
    EXPECT_EQ(t.list->edgePack->rootGroup.tag, 2u);
    t.list->SnapToPage(ScrollDir::Backward);
    ASSERT_NE(t.list->scrollTween, nullptr);
    EXPECT_FLOAT_EQ(t.list->scrollTween->to, -200);
    t.f.Wait(600);
    EXPECT_FLOAT_EQ(t.list->offset, 400);
    EXPECT_EQ(t.list->firstVisible, 2);
    EXPECT_EQ(t.list->edgePack, nullptr);
    EXPECT_EQ(t.list->scrollTween, nullptr);

    // A wheel notch forward on the last page turns to the first.
    ScrollFixture w(3);
    w.list->paging = true;
    w.list->looping = true;
    ASSERT_TRUE(w.Place());
    w.list->ScrollTo(400);
    w.Wheel(-120);
    w.f.Wait(520);
    EXPECT_FLOAT_EQ(w.list->offset, 0);
}

// The indicator's line in the recorded drawing of the root.
std::vector<CanvasRecord> IndicatorLines(uiRootPack& root)
{
    RecordingCanvas rc(400, 300);
    root.Draw(&rc.Canvas());
    std::vector<CanvasRecord> lines;
    for (const CanvasRecord& record : rc.Log().Records()) {
        if (record.op == CanvasOp::Line) {
            lines.push_back(record);
        }
    }
    return lines;
}

TEST(ListScrollTest, TheIndicatorShowsWhereTheViewLiesInTheContentAndKeepsItsRoundEndsInside)
{
    struct Case {
        const char* name;
        float offset;
        float top;
        float bottom;
    };
    // Content 4000 pixels in 200: the bar is 10 pixels, lengthened to the 3 mm minimum (15 pixels); the pen is
    // 1.5 mm (7.5 pixels), its round ends kept 3.75 pixels inside the list (top 40, bottom 240).
    const Case cases[] = {
        {"at the start", 0, 43.75f, 58.75f},
        {"in the middle", 1900, 135, 150},
        {"at the end", 3800, 221.25f, 236.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollFixture t(100);
        t.list->indicatorColor = Color(0xFF646464u);
        ASSERT_TRUE(t.Place());
        t.list->ScrollTo(c.offset);
        t.list->lastDragMs = uiNowMilliseconds();
        const std::vector<CanvasRecord> lines = IndicatorLines(t.f.root);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].coords.size(), 4u);
        EXPECT_NEAR(lines[0].coords[0], 138.75f, 1e-3);
        EXPECT_NEAR(lines[0].coords[1], c.top, 1e-3);
        EXPECT_NEAR(lines[0].coords[2], 138.75f, 1e-3);
        EXPECT_NEAR(lines[0].coords[3], c.bottom, 1e-3);
        EXPECT_FLOAT_EQ(lines[0].lineWidth, 7.5f);
        EXPECT_EQ(lines[0].lineCap, LineCap::Round);
        EXPECT_EQ(lines[0].strokeColor, Color(0xFF646464u));
        EXPECT_TRUE(t.list->indicatorShown);
    }

    // It goes 500 ms after the last drag event, and the tick asks for a repaint when it does; colour 0 never shows.
    ScrollFixture t(100);
    t.list->indicatorColor = Color(0xFF646464u);
    ASSERT_TRUE(t.Place());
    t.list->OnDrag(t.list, 1, uiDragData{});
    t.f.Wait(10);
    EXPECT_TRUE(t.list->indicatorShown);
    t.f.Wait(490);
    EXPECT_TRUE(t.list->indicatorShown);
    t.f.root.repaint = false;
    t.f.Wait(10);
    EXPECT_FALSE(t.list->indicatorShown);
    EXPECT_TRUE(t.f.root.repaint);
    EXPECT_TRUE(IndicatorLines(t.f.root).empty());
    t.list->indicatorColor = Color(0u);
    t.list->OnDrag(t.list, 1, uiDragData{});
    EXPECT_FALSE(t.list->IndicatorVisible());
}

}  // namespace
}  // namespace Velkor
