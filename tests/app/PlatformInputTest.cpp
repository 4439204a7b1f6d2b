// The platform's events as the view-host windows take them: the translation into the toolkit's records, and what
// the window does with each (the edit field first, the host after it, size, paint, focus, the window table).
#include "app/PlatformInput.h"

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/ViewHostWindow.h"
#include "platform/VirtualKeys.h"
#include "ui/uiEditField.h"
#include "ui/uiEditView.h"

namespace Velkor {
namespace {

using TestSupport::FakeWindowPort;
using Strings = std::vector<std::string>;

TEST(PlatformInputTest, MouseEventsBecomeTheToolkitsMouseRecords)
{
    // A row pairs an event kind and button with the expected result. Where `translated` is false,
    // `action` is only a filler: the loop moves on before comparing it.
    struct Case {
        PlatformEventKind kind;
        PlatformMouseButton button;
        bool translated;
        uiMouseAction action;
    };
    const Case cases[] = {
        {PlatformEventKind::MouseDown, PlatformMouseButton::Left, true, uiMouseAction::LeftDown},
        {PlatformEventKind::MouseUp, PlatformMouseButton::Left, true, uiMouseAction::LeftUp},
        {PlatformEventKind::MouseDown, PlatformMouseButton::Right, true, uiMouseAction::RightDown},
        {PlatformEventKind::MouseUp, PlatformMouseButton::Right, true, uiMouseAction::RightUp},
        {PlatformEventKind::MouseMove, PlatformMouseButton::None, true, uiMouseAction::Move},
        {PlatformEventKind::Wheel, PlatformMouseButton::None, true, uiMouseAction::Wheel},
        {PlatformEventKind::MouseDown, PlatformMouseButton::Middle, false, uiMouseAction::Move},
        {PlatformEventKind::MouseUp, PlatformMouseButton::Middle, false, uiMouseAction::Move},
        {PlatformEventKind::KeyDown, PlatformMouseButton::None, false, uiMouseAction::Move},
        {PlatformEventKind::TouchDown, PlatformMouseButton::None, false, uiMouseAction::Move},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Each row runs twice, so the touch flag has to come through unchanged and must not alter
        // whether the event is translated or into which action.
        for (bool fromTouch : {false, true}) {
            PlatformEvent event;
            event.kind = c.kind;
            event.button = c.button;
            event.x = 12.5f;
            event.y = 7.0f;
            // The delta is set on presses and moves too, so the last check of the loop proves it
            // is dropped there: a LeftDown record must carry 0, a Wheel record -240.
            event.wheelDelta = -240;
            event.fromTouch = fromTouch;
            uiMouseEvent mouse;
            ASSERT_EQ(ToMouseEvent(event, mouse), c.translated);
            if (!c.translated) {
                continue;
            }
            EXPECT_EQ(mouse.action, c.action);
            EXPECT_FLOAT_EQ(mouse.x, 12.5f);
            EXPECT_FLOAT_EQ(mouse.y, 7.0f);
            EXPECT_EQ(mouse.fromTouch, fromTouch);
            EXPECT_EQ(mouse.wheelDelta, c.kind == PlatformEventKind::Wheel ? -240 : 0);
        }
    }
}

TEST(PlatformInputTest, TouchEventsAndModifiers)
{
    const std::pair<PlatformEventKind, uiTouchAction> cases[] = {
        {PlatformEventKind::TouchDown, uiTouchAction::Down},
        {PlatformEventKind::TouchMove, uiTouchAction::Move},
        {PlatformEventKind::TouchUp, uiTouchAction::Up},
    };
    for (const auto& [kind, action] : cases) {
        PlatformEvent event;
        event.kind = kind;
        // The id needs 37 bits. Cut to 32 it would come out as 0x34567890 and the comparison below
        // would fail.
        event.touchId = 0x1234567890ull;
        event.x = 3.0f;
        event.y = 4.0f;
        uiTouchEvent touch;
        ASSERT_TRUE(ToTouchEvent(event, touch));
        EXPECT_EQ(touch.action, action);
        EXPECT_EQ(touch.id, 0x1234567890ull);
        EXPECT_FLOAT_EQ(touch.x, 3.0f);
        EXPECT_FLOAT_EQ(touch.y, 4.0f);
    }
    // The touch translation refuses a mouse event by returning false, just as the mouse
    // translation refuses TouchDown in the test above.
    PlatformEvent mouse;
    mouse.kind = PlatformEventKind::MouseMove;
    uiTouchEvent touch;
    EXPECT_FALSE(ToTouchEvent(mouse, touch));

    EXPECT_EQ(ToKeyModifiers(0), 0u);
    EXPECT_EQ(ToKeyModifiers(PlatformModifier::Shift), uiKeyModifier::Shift);
    // Modifiers are bits that can be combined, so two held at once must both come through, with no
    // others added.
    EXPECT_EQ(ToKeyModifiers(PlatformModifier::Control | PlatformModifier::Alt),
              uiKeyModifier::Control | uiKeyModifier::Alt);
}

// A created window of 400 by 300 that has already painted once, so a test starts with one frame
// presented and no paint pending. The destructor body runs while both members still exist, so the
// port is there for whatever Destroy asks of it.
struct WindowFixture {
    WindowFixture() : window(&port)
    {
        window.Create();
        window.Size(400, 300);
        window.PaintIfNeeded();
    }
    ~WindowFixture() { window.Destroy(); }

    // The button is Left for every kind, moves and focus events included, and the result of
    // DeliverToWindow is dropped. Tests that need a size, a touch id, a text or that result build
    // their own event.
    void Deliver(PlatformEventKind kind, float x = 0, float y = 0)
    {
        PlatformEvent event;
        event.kind = kind;
        event.button = PlatformMouseButton::Left;
        event.x = x;
        event.y = y;
        DeliverToWindow(window, event);
    }

    // The port must stay declared before the window, which is given its address: members are
    // constructed in this order and destroyed in reverse, so the port outlives the window.
    FakeWindowPort port;
    ViewHostWindow window;
};

TEST(ViewHostWindowTest, SizePaintAndFocusEventsReachTheWindow)
{
    WindowFixture f;
    EXPECT_EQ(f.port.frames, 1);
    EXPECT_FALSE(f.window.NeedsPaint());
    // Exposed only marks the window as needing paint. The second frame is presented by the
    // PaintIfNeeded call after it.
    f.Deliver(PlatformEventKind::Exposed);
    EXPECT_TRUE(f.window.NeedsPaint());
    f.window.PaintIfNeeded();
    EXPECT_EQ(f.port.frames, 2);

    PlatformEvent resized;
    resized.kind = PlatformEventKind::Resized;
    resized.width = 640;
    resized.height = 480;
    EXPECT_TRUE(DeliverToWindow(f.window, resized));
    // The root group takes the new width as soon as the event is delivered, whereas the port sees
    // the new size only with the next painted frame.
    EXPECT_FLOAT_EQ(f.window.Root().rootGroup.frame.right, 640.0f);
    f.window.PaintIfNeeded();
    EXPECT_EQ(f.port.frameWidth, 640);
    EXPECT_EQ(f.port.frameHeight, 480);

    // Keys, quitting and closing are the caller's.
    for (PlatformEventKind kind : {PlatformEventKind::KeyDown, PlatformEventKind::Quit,
                                   PlatformEventKind::CloseRequested, PlatformEventKind::FocusGained}) {
        PlatformEvent event;
        event.kind = kind;
        EXPECT_FALSE(DeliverToWindow(f.window, event));
    }
}

TEST(ViewHostWindowTest, ALeftPressCapturesTheMouseAndTheReleaseLetsItGo)
{
    WindowFixture f;
    f.Deliver(PlatformEventKind::MouseDown, 10, 10);
    f.Deliver(PlatformEventKind::MouseMove, 20, 10);
    f.Deliver(PlatformEventKind::MouseUp, 20, 10);
    // The whole list is compared, so the move between press and release must add no call of its
    // own.
    EXPECT_EQ(f.port.calls, (Strings{"capture", "release"}));
    // While a finger is down mouse input reaches nothing, and a touch releases a held button.
    f.port.calls.clear();
    f.Deliver(PlatformEventKind::MouseDown, 10, 10);
    PlatformEvent finger;
    finger.kind = PlatformEventKind::TouchDown;
    finger.touchId = 7;
    finger.x = 50;
    finger.y = 50;
    DeliverToWindow(f.window, finger);
    f.Deliver(PlatformEventKind::MouseUp, 10, 10);
    // Both the touch and the later mouse release could let go of the capture. The exact list
    // allows one release for the two of them.
    EXPECT_EQ(f.port.calls, (Strings{"capture", "release"}));
    // The finger is never lifted in this test, so the host still counts the touch as active after
    // the mouse button is up.
    EXPECT_TRUE(f.window.host.TouchActive());
}

TEST(ViewHostWindowTest, AnEditFieldTakesKeysTextAndPressesBeforeTheViewTreeAndLosesTheFocusWithTheWindow)
{
    WindowFixture f;
    auto* field = new uiEditViewEx;
    // The field covers x 20 to 220 and y 20 to 60 of the 400 by 300 window, so the press at (300,
    // 200) further down misses it yet lands inside the window.
    field->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(20)))
        ->SetWidth(uiDimension::Fixed(uiLength::Px(200)))
        ->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(20)))
        ->SetHeight(uiDimension::Fixed(uiLength::Px(40)));
    field->SetText("abc");
    f.window.Root().AddToRoot(field);
    f.window.Root().Layout();
    std::vector<unsigned> rootKeys;
    // Returning false reports the key as not handled, which is why Key returns false below. The
    // list shows which keys got as far as the root pack.
    f.window.Root().OnKey = [&rootKeys](unsigned key) {
        rootKeys.push_back(key);
        return false;
    };
    int endEdits = 0;
    // The counter is a local declared after the fixture and is gone before the window is
    // destroyed, so an edit must not be left open at the end of the test.
    field->editView->OnEndEdit = [&endEdits](uiEditView*) { ++endEdits; };

    // Without a field being edited the keys reach the root pack.
    EXPECT_FALSE(f.window.Key(0x25, 0));
    EXPECT_EQ(rootKeys, (std::vector<unsigned>{0x25}));

    field->editView->PlaceEditWindow();
    ASSERT_TRUE(field->editView->IsEditing());
    // The left arrow moves the field's caret to the start of the selected text.
    EXPECT_TRUE(f.window.Key(0x25, 0));
    // The count is still 1 from the key sent before editing began: the field consumed this one.
    EXPECT_EQ(rootKeys.size(), 1u);
    PlatformEvent typed;
    typed.kind = PlatformEventKind::TextInput;
    typed.text = "航道";
    DeliverToWindow(f.window, typed);
    // The typed text goes in at the caret, which the arrow key put before "abc". Had the text
    // still been selected, typing would have replaced it.
    EXPECT_EQ(field->editView->text, L"航道abc");
    EXPECT_TRUE(f.window.NeedsPaint());

    // Losing the window's focus ends the edit.
    f.Deliver(PlatformEventKind::FocusLost);
    EXPECT_FALSE(field->editView->IsEditing());
    EXPECT_EQ(endEdits, 1);

    // A press outside the field while it is edited takes the focus for the window.
    field->editView->PlaceEditWindow();
    ASSERT_TRUE(field->editView->IsEditing());
    f.Deliver(PlatformEventKind::MouseDown, 300, 200);
    f.Deliver(PlatformEventKind::MouseUp, 300, 200);
    EXPECT_FALSE(field->editView->IsEditing());
    // The count runs on from the first edit: the press and release together end the second edit
    // once, giving 2.
    EXPECT_EQ(endEdits, 2);
}

TEST(ViewHostWindowTest, WindowsAreFoundByTheirRootPackWhileTheyHostIt)
{
    FakeWindowPort port;
    ViewHostWindow window(&port);
    // The root pack exists before Create, but the lookup finds no window for it until then.
    EXPECT_EQ(ViewHostWindow::FromRootPack(&window.Root()), nullptr);
    EXPECT_EQ(ViewHostWindow::FromRootPack(nullptr), nullptr);
    int created = 0;
    // The handler has to be set before Create, which is what calls it.
    window.OnRootCreated = [&](uiRootPack& root) {
        EXPECT_EQ(&root, &window.Root());
        ++created;
    };
    window.Create();
    // A second Create on a live window must not announce the root again, so the count stays at 1.
    window.Create();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(ViewHostWindow::FromRootPack(&window.Root()), &window);
    EXPECT_TRUE(window.TimerRunning());
    window.Destroy();
    // Destroy takes the window out of the lookup and stops its timer, although the window object
    // and its root pack are still in scope.
    EXPECT_EQ(ViewHostWindow::FromRootPack(&window.Root()), nullptr);
    EXPECT_FALSE(window.TimerRunning());
}

}  // namespace
}  // namespace Velkor
