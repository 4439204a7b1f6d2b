// The windowing system's events as the program reads them: SDL events put into its queue come out of
// WaitPlatformEvent as the program's own records (wheel in 120 units per notch, mouse events made from touch marked,
// fingers in the window's pixels, keys as virtual-key codes), and events the program does not use are passed over.
// The windowing system runs on SDL's dummy driver, so no display is needed.
#include <memory>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/PlatformWindow.h"
#include "platform/VideoSystem.h"
#include "platform/VirtualKeys.h"

namespace Velkor {
namespace {

// Starts the windowing system anew for each test and makes one 200 by 100 window, so that
// hand-built SDL events can be pushed and the records read back compared with them. SetUp leaves
// the queue empty before the body runs, and PushAndRead leans on that: it takes the first event
// that comes out as the answer to its own push. The window lives through the whole body because
// the events built there, all but the quit, carry its id.
class VideoEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver is picked when video starts, so the hint has to stand before StartVideo; the
        // override priority lets it win over an SDL_VIDEODRIVER set in the environment.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        // No graphics driver is loaded: the window's frames are drawn in memory.
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
        std::string error;
        // A failed assertion here leaves SetUp at once; the test body is then skipped, but
        // TearDown still runs.
        ASSERT_TRUE(StartVideo(&error)) << error;
        WindowOptions options;
        options.title = "events";
        options.width = 200;
        options.height = 100;
        window_ = PlatformWindow::Create(options, &error);
        ASSERT_NE(window_, nullptr) << error;
        // Events left over from making the window would otherwise be read as the answer to the
        // first push.
        Drain();
    }
    void TearDown() override
    {
        // The window goes before the system it was made on. After a SetUp that failed early the
        // pointer is empty and the reset does nothing.
        window_.reset();
        StopVideo();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }

    // Reads away what the window's creation queued.
    void Drain()
    {
        PlatformEvent event;
        // With a wait of 0 the loop ends as soon as no event the program uses is waiting.
        while (WaitPlatformEvent(event, 0)) {
        }
    }

    // Pushes the SDL event and reads the next event the program uses.
    PlatformEvent PushAndRead(SDL_Event sdl)
    {
        // SDL copies the event into its queue and returns 1; 0 means a filter dropped it. ASSERT
        // cannot be used in a function that returns a value, so after a failure the record is
        // still returned and the caller's checks run on it.
        EXPECT_EQ(SDL_PushEvent(&sdl), 1) << SDL_GetError();
        PlatformEvent event;
        EXPECT_TRUE(WaitPlatformEvent(event, 1000));
        return event;
    }

    SDL_Event MouseButton(Uint32 type, Uint8 button, Sint32 x, Sint32 y, Uint32 which)
    {
        SDL_Event sdl{};
        sdl.button.type = type;
        sdl.button.windowID = window_->Id();
        sdl.button.which = which;
        sdl.button.button = button;
        sdl.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        sdl.button.x = x;
        sdl.button.y = y;
        return sdl;
    }

    std::unique_ptr<PlatformWindow> window_;
};

TEST_F(VideoEventsTest, MouseButtonsAndMovesKeepTheirPlaceAndMarkThoseMadeFromTouch)
{
    PlatformEvent down = PushAndRead(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, 0));
    EXPECT_EQ(down.kind, PlatformEventKind::MouseDown);
    EXPECT_EQ(down.windowId, window_->Id());
    EXPECT_EQ(down.button, PlatformMouseButton::Left);
    EXPECT_FLOAT_EQ(down.x, 10.0f);
    EXPECT_FLOAT_EQ(down.y, 20.0f);
    EXPECT_FALSE(down.fromTouch);

    // SDL_TOUCH_MOUSEID is the mouse id SDL gives to the mouse events it makes from a finger; the
    // press above came from mouse 0 and must stay unmarked.
    PlatformEvent up = PushAndRead(MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 30, 40, SDL_TOUCH_MOUSEID));
    EXPECT_EQ(up.kind, PlatformEventKind::MouseUp);
    EXPECT_EQ(up.button, PlatformMouseButton::Right);
    EXPECT_TRUE(up.fromTouch);

    SDL_Event motion{};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = window_->Id();
    motion.motion.which = SDL_TOUCH_MOUSEID;
    motion.motion.x = 55;
    motion.motion.y = 66;
    PlatformEvent move = PushAndRead(motion);
    EXPECT_EQ(move.kind, PlatformEventKind::MouseMove);
    EXPECT_FLOAT_EQ(move.x, 55.0f);
    EXPECT_FLOAT_EQ(move.y, 66.0f);
    EXPECT_TRUE(move.fromTouch);

    // The fourth button is nobody's: the wait passes over it to the next event.
    SDL_Event extra = MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 1, 0);
    // Pushed without reading, so that it lies in the queue ahead of the middle button's press. If
    // the wait did not skip it, the checks below would see the wrong button.
    ASSERT_EQ(SDL_PushEvent(&extra), 1);
    PlatformEvent next = PushAndRead(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 7, 8, 0));
    EXPECT_EQ(next.kind, PlatformEventKind::MouseDown);
    EXPECT_EQ(next.button, PlatformMouseButton::Middle);
}

TEST_F(VideoEventsTest, TheWheelCountsOneHundredAndTwentyPerNotchAwayFromTheUser)
{
    struct Case {
        float preciseY;
        bool flipped;
        int32_t delta;
    };
    const Case cases[] = {
        {1.0f, false, 120}, {-1.0f, false, -120}, {3.0f, false, 360},
        {0.5f, false, 60},  {1.0f, true, -120},   {-2.0f, true, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preciseY << (c.flipped ? " flipped" : ""));
        SDL_Event sdl{};
        sdl.wheel.type = SDL_MOUSEWHEEL;
        sdl.wheel.windowID = window_->Id();
        // The cast cuts 0.5 to 0, so the expected 60 can only come from preciseY: 0.5 * 120.
        sdl.wheel.y = static_cast<Sint32>(c.preciseY);
        sdl.wheel.preciseY = c.preciseY;
        // A flipped wheel reports the opposite sign, which the record turns back: -2.0 flipped
        // gives 240.
        sdl.wheel.direction = c.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        sdl.wheel.mouseX = 12;
        sdl.wheel.mouseY = 34;
        PlatformEvent event = PushAndRead(sdl);
        EXPECT_EQ(event.kind, PlatformEventKind::Wheel);
        EXPECT_EQ(event.wheelDelta, c.delta);
        EXPECT_FLOAT_EQ(event.x, 12.0f);
        EXPECT_FLOAT_EQ(event.y, 34.0f);
    }
    // A sideways turn moves nothing: the wait passes over it.
    SDL_Event sideways{};
    sideways.wheel.type = SDL_MOUSEWHEEL;
    sideways.wheel.windowID = window_->Id();
    sideways.wheel.x = 1;
    sideways.wheel.preciseX = 1.0f;
    ASSERT_EQ(SDL_PushEvent(&sideways), 1);
    PlatformEvent after = PushAndRead(MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 2, 0));
    EXPECT_EQ(after.kind, PlatformEventKind::MouseUp);
}

TEST_F(VideoEventsTest, FingersArriveInTheWindowsPixels)
{
    struct Case {
        Uint32 type;
        PlatformEventKind kind;
    };
    const Case cases[] = {
        {SDL_FINGERDOWN, PlatformEventKind::TouchDown},
        {SDL_FINGERMOTION, PlatformEventKind::TouchMove},
        {SDL_FINGERUP, PlatformEventKind::TouchUp},
    };
    for (const Case& c : cases) {
        SDL_Event sdl{};
        sdl.tfinger.type = c.type;
        sdl.tfinger.windowID = window_->Id();
        sdl.tfinger.fingerId = 7;
        sdl.tfinger.x = 0.5f;
        sdl.tfinger.y = 0.25f;
        PlatformEvent event = PushAndRead(sdl);
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.touchId, 7u);
        // Fingers come as fractions of the window, scaled by each side on its own: 0.5 * 200 = 100
        // across and 0.25 * 100 = 25 down.
        EXPECT_FLOAT_EQ(event.x, 100.0f);
        EXPECT_FLOAT_EQ(event.y, 25.0f);
    }
}

TEST_F(VideoEventsTest, KeysTextAndWindowEvents)
{
    SDL_Event key{};
    key.key.type = SDL_KEYDOWN;
    key.key.windowID = window_->Id();
    key.key.state = SDL_PRESSED;
    key.key.repeat = 1;
    key.key.keysym.sym = SDLK_c;
    key.key.keysym.scancode = SDL_SCANCODE_C;
    key.key.keysym.mod = KMOD_LCTRL;
    PlatformEvent pressed = PushAndRead(key);
    EXPECT_EQ(pressed.kind, PlatformEventKind::KeyDown);
    // The code is that of the capital letter, 0x43, though SDLK_c is the small one, 0x63; no Shift
    // is involved.
    EXPECT_EQ(pressed.virtualKey, 0x43u);
    EXPECT_EQ(pressed.modifiers, PlatformModifier::Control);
    EXPECT_TRUE(pressed.repeat);

    SDL_Event text{};
    text.text.type = SDL_TEXTINPUT;
    text.text.windowID = window_->Id();
    // The two characters take six bytes in UTF-8 and must come back whole, not byte by byte.
    SDL_strlcpy(text.text.text, "英寸", sizeof(text.text.text));
    PlatformEvent typed = PushAndRead(text);
    EXPECT_EQ(typed.kind, PlatformEventKind::TextInput);
    EXPECT_EQ(typed.text, "英寸");

    SDL_Event resized{};
    resized.window.type = SDL_WINDOWEVENT;
    resized.window.windowID = window_->Id();
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    // Unlike the window's real 200 by 100, so a size asked of the window instead of taken from the
    // event would fail.
    resized.window.data1 = 321;
    resized.window.data2 = 123;
    PlatformEvent size = PushAndRead(resized);
    EXPECT_EQ(size.kind, PlatformEventKind::Resized);
    EXPECT_EQ(size.width, 321);
    EXPECT_EQ(size.height, 123);

    SDL_Event close{};
    close.window.type = SDL_WINDOWEVENT;
    close.window.windowID = window_->Id();
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EQ(PushAndRead(close).kind, PlatformEventKind::CloseRequested);

    SDL_Event quit{};
    // A quit belongs to no window, so no id is set.
    quit.type = SDL_QUIT;
    EXPECT_EQ(PushAndRead(quit).kind, PlatformEventKind::Quit);
}

}  // namespace
}  // namespace Velkor
