// The window host: what it asks of the window around each mouse event, the scale factor, keys, size, paint and the
// main window's timer.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/render/DrawingSurface.h"
#include "ui/UiConstants.h"

namespace Velkor {
namespace {

using TestSupport::GestureView;
using TestSupport::InputFixture;
using Strings = std::vector<std::string>;

// One row of the table below: the action sent to the host and the complete log it has to leave, in
// order.
struct MouseCase {
    uiMouseAction action;
    Strings expected;
};

TEST(WindowHostTest, CaptureAndFocusComeAroundTheDispatchAsTheWindowNeedsThem)
{
    // The order differs by action: a left press captures before it takes focus, a right press the
    // other way round, and the wheel takes focus only after the view has had the event.
    const MouseCase cases[] = {
        {uiMouseAction::LeftDown, {"capture", "focus", "mousedown V"}},
        {uiMouseAction::LeftUp, {"release", "mouseup V"}},
        {uiMouseAction::Move, {"mousemove V"}},
        {uiMouseAction::Wheel, {"wheel V", "focus"}},
        {uiMouseAction::RightDown, {"focus", "capture", "rightdown V"}},
        {uiMouseAction::RightUp, {"release", "rightup V"}},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        // A fresh fixture for each case keeps the capture and press state of one action out of the
        // next.
        InputFixture f;
        GestureView* view = f.AddView(10, 10, 380, 280, "V", TestSupport::kMouse);
        ASSERT_NE(view, nullptr);
        // Logging starts only now, with the view in place, so calls made during the set-up cannot
        // enter the exact comparison.
        f.services.logging = true;
        uiMouseEvent event;
        event.action = c.action;
        event.x = 60;
        event.y = 70;
        event.wheelDelta = -240;
        f.host.Mouse(event);
        // The whole list is compared, so an extra, missing or reordered call fails the case.
        EXPECT_EQ(f.log, c.expected);
        EXPECT_FLOAT_EQ(view->lastX, 60);
        EXPECT_FLOAT_EQ(view->lastY, 70);
        EXPECT_FLOAT_EQ(f.root.mouse.x, 60);
        EXPECT_FALSE(f.root.touchMode);
        if (c.action == uiMouseAction::Wheel) {
            EXPECT_EQ(view->wheelDeltas, (std::vector<short>{-240}));
        }
    }
}

TEST(WindowHostTest, AWheelDeltaBeyondSixteenBitsIsClamped)
{
    InputFixture f;
    GestureView* view = f.AddView(10, 10, 380, 280, "V", TestSupport::kMouse);
    ASSERT_NE(view, nullptr);
    uiMouseEvent event;
    event.action = uiMouseAction::Wheel;
    event.x = 50;
    event.y = 50;
    // 120000 does not fit a 16-bit short: a plain cast would wrap it to -11072 and turn the
    // scrolling direction round, so the limits are expected instead.
    event.wheelDelta = 120 * 1000;
    f.host.Mouse(event);
    event.wheelDelta = -120 * 1000;
    f.host.Mouse(event);
    EXPECT_EQ(view->wheelDeltas, (std::vector<short>{32767, -32768}));
}

TEST(WindowHostTest, APressClosesModelessPopupsOutsideItBeforeTheViewsSeeIt)
{
    InputFixture f;
    GestureView* popup = f.AddView(200, 200, 50, 50, "P", TestSupport::kMouse);
    ASSERT_NE(popup, nullptr);
    popup->style[std::string(kStyleModeless)] = true;
    popup->style[std::string(kStyleOutClickToClose)] = true;
    // The id is kept because the press is expected to take the popup out of the tree; after that
    // the test looks it up by id and leaves the pointer alone.
    const uiViewId id = popup->id;
    f.Press(20, 20);
    EXPECT_EQ(f.root.FindView(id), nullptr);
}

TEST(WindowHostTest, ClientPositionsAreDividedByTheScaleFactor)
{
    InputFixture f;
    // The factor has to be set before Resize, which divides by it: 800 x 600 client pixels become
    // a root of 400 x 300.
    f.host.scaleFactor = 2;
    ASSERT_TRUE(f.host.Resize(800, 600));
    EXPECT_EQ(f.root.rootGroup.frame, (RectF{0, 0, 400, 300}));
    GestureView* view = f.AddView(10, 10, 100, 100, "V", TestSupport::kMouse | TestSupport::kTouches);
    ASSERT_NE(view, nullptr);
    // Halved, the press lands at 50, 60 inside the view; undivided, y = 120 would lie below its
    // bottom edge at 110.
    f.Press(100, 120);
    EXPECT_FLOAT_EQ(view->lastX, 50);
    EXPECT_FLOAT_EQ(view->lastY, 60);
    f.Release(100, 120);
    f.TouchDown(1, 40, 60);
    // Host and root each keep the touch, and both must hold the divided position: client 40, 60 is
    // 20, 30.
    EXPECT_FLOAT_EQ(f.host.touchPoints.at(1).x, 20);
    EXPECT_FLOAT_EQ(f.root.touches.at(1).y, 30);
    f.TouchUp(1, 40, 60);
}

TEST(WindowHostTest, KeysGoToTheKeyCallbackWhichMayConsumeThem)
{
    InputFixture f;
    // With no callback installed a key counts as not consumed.
    EXPECT_FALSE(f.host.KeyDown(uiVirtualKey::Return));
    std::vector<unsigned> offered;
    f.root.OnKey = [&offered](unsigned key) {
        offered.push_back(key);
        return key == uiVirtualKey::Return;
    };
    EXPECT_TRUE(f.host.KeyDown(uiVirtualKey::Return));
    EXPECT_FALSE(f.host.KeyDown(uiVirtualKey::ForCharacter('a')));
    // The callback is offered both keys, whether it consumes them or not. A lower-case letter has
    // the code of its capital, a digit keeps its own character code, and a character without a
    // mapping gives 0.
    EXPECT_EQ(offered, (std::vector<unsigned>{0x0D, 0x41}));
    EXPECT_EQ(uiVirtualKey::ForCharacter('7'), 0x37u);
    EXPECT_EQ(uiVirtualKey::ForCharacter('-'), 0u);
}

TEST(WindowHostTest, ResizeCoversTheClientAreaLaysOutAndAsksForAPaint)
{
    InputFixture f;
    auto* filler = new uiView;
    uiView::FillPack(filler);
    ASSERT_TRUE(f.root.AddToRoot(filler));
    // Read after the set-up, so the differences below come from Resize alone.
    const int before = f.services.invalidations;
    // A width or height of zero is refused, and neither the root frame nor the number of paint
    // requests may change.
    EXPECT_FALSE(f.host.Resize(0, 480));
    EXPECT_FALSE(f.host.Resize(640, 0));
    EXPECT_EQ(f.root.rootGroup.frame, (RectF{0, 0, 400, 300}));
    EXPECT_EQ(f.services.invalidations, before);
    EXPECT_TRUE(f.host.Resize(640, 480));
    EXPECT_EQ(f.root.rootGroup.frame, (RectF{0, 0, 640, 480}));
    // The test never calls Layout itself, so the new frame proves that Resize does.
    EXPECT_EQ(filler->frame, (RectF{0, 0, 640, 480}));
    EXPECT_EQ(f.services.invalidations, before + 1);
}

TEST(WindowHostTest, TheMainTimerTakesTheRepaintFlagSetsTheDisplayScaleAndStepsTwice)
{
    InputFixture f;
    auto* sized = new uiView;
    sized->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(0)));
    sized->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(0)));
    // A size in millimetres makes the pitch visible in pixels: 10 mm at 0.2 mm per pixel is 50, at
    // 0.25 it is 40.
    sized->SetWidth(uiDimension::Fixed(uiLength::Mm(10)));
    sized->SetHeight(uiDimension::Fixed(uiLength::Mm(10)));
    int ticks = 0;
    sized->OnTick = [&ticks](uiView*) { ++ticks; };
    ASSERT_TRUE(f.root.AddToRoot(sized));
    f.root.Layout();
    EXPECT_FLOAT_EQ(sized->frame.Width(), 50);

    // The first step asks for a paint (none was asked for yet), later ones only when something changed.
    f.host.MainTimer(0.2f);
    EXPECT_EQ(f.services.invalidations, 2);
    // The clock has not moved, yet one timer call ticks the view twice.
    EXPECT_EQ(ticks, 2);
    f.clock.Advance(10);
    f.host.MainTimer(0.2f);
    EXPECT_EQ(f.services.invalidations, 2);
    f.root.repaint = true;
    f.host.MainTimer(0.2f);
    EXPECT_EQ(f.services.invalidations, 3);
    EXPECT_FALSE(f.root.repaint);

    // A new pitch lays the pack out at the new scale; a pitch that is not a positive number means 0.2.
    f.host.MainTimer(0.25f);
    EXPECT_FLOAT_EQ(f.root.displayScale, 0.25f);
    EXPECT_FLOAT_EQ(sized->frame.Width(), 40);
    EXPECT_EQ(f.services.invalidations, 4);
    for (const float pitch :
         {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // Going back to 0.25 first makes sure that the 0.2 found below comes from the bad pitch
        // and is not left over from the round before.
        f.host.MainTimer(0.25f);
        f.host.MainTimer(pitch);
        EXPECT_FLOAT_EQ(f.root.displayScale, 0.2f);
        EXPECT_FLOAT_EQ(sized->frame.Width(), 50);
    }

    // At least once a second.
    const int quiet = f.services.invalidations;
    f.clock.Advance(990);
    f.host.MainTimer(0.2f);
    EXPECT_EQ(f.services.invalidations, quiet);
    f.clock.Advance(10);
    f.host.MainTimer(0.2f);
    EXPECT_EQ(f.services.invalidations, quiet + 1);
}

TEST(WindowHostTest, PaintDrawsTheViewTreeScaledAndLetsThePressTargetFollowThePointer)
{
    InputFixture f;
    f.host.scaleFactor = 2;
    ASSERT_TRUE(f.host.Resize(200, 200));
    GestureView* view = f.AddView(10, 20, 30, 40, "V", TestSupport::kTaps);
    ASSERT_NE(view, nullptr);
    view->OnDraw = [](uiView* self, Canvas* canvas) {
        canvas->SetColor(Color{255, 0, 0, 255});
        canvas->DrawRect(self->frame, PaintMode::Fill);
    };
    // The position is written straight into the root without a mouse event, so the hover state
    // checked below can only come from Paint.
    f.root.mouse.x = 20;
    f.root.mouse.y = 30;

    Image image;
    Canvas canvas;
    ASSERT_TRUE(image.Create(200, 200));
    ASSERT_TRUE(canvas.BeginImage(image));
    canvas.BeginDraw();
    canvas.Clear(Color{255, 255, 255, 255});
    f.host.Paint(&canvas);
    canvas.EndDraw();

    EXPECT_EQ(f.root.pressTarget, view);
    EXPECT_EQ(f.root.pressState, uiPressState::Hover);
    const TestSupport::Pixel red{255, 0, 0, 255};
    const TestSupport::Pixel white{255, 255, 255, 255};
    // The view covers client pixels 20..80 × 40..120.
    EXPECT_EQ(TestSupport::ReadPixel(image, 21, 41), red);
    EXPECT_EQ(TestSupport::ReadPixel(image, 78, 118), red);
    EXPECT_EQ(TestSupport::ReadPixel(image, 18, 41), white);
    EXPECT_EQ(TestSupport::ReadPixel(image, 82, 118), white);
    EXPECT_EQ(TestSupport::ReadPixel(image, 50, 122), white);
}

}  // namespace
}  // namespace Velkor
