// Text input through the window host's own dispatch, wired the way the window adapter wires it: the window's focus
// taking ends an edit, presses inside the field and keys while it is focused go to the field first, everything else
// to the view tree. Taps on a second field by mouse and by touch give the same callbacks in the same order.
#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "tests/ui/EditTestSupport.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using Log = std::vector<std::string>;

// The window adapter's part: window services that end the edit when the window takes the focus, and the routing of
// input to the edit side first.
class EditWindowServices : public uiWindowServices {
public:
    void CaptureMouse() override {}
    void ReleaseMouse() override {}
    void TakeFocus() override
    {
        if (edits != nullptr) {
            edits->ReleaseFocus();
        }
    }
    void Invalidate() override {}
    uiEditWindow* edits = nullptr;
};

struct EditDispatchTest : testing::Test {
    EditDispatchTest()
    {
        host.Resize(400, 300);
        services.edits = &edits;
        root.OnKey = [this](unsigned key) {
            keys.push_back(key);
            return true;
        };
    }

    uiEditView* AddEdit(uint64_t tag, float top, std::wstring text)
    {
        auto* view = MakeViewAt<uiEditView>(20, top, 200, 30);
        view->tag = tag;
        view->text = std::move(text);
        view->OnBeginEdit = [this](uiEditView* v) { log.Add("begin", v); };
        view->OnEndEdit = [this](uiEditView* v) { log.Add("end", v); };
        view->OnEnter = [this](uiEditView* v) { log.Add("enter", v); };
        view->OnFocusLost = [this](uiEditView* v) { log.Add("focus-lost", v); };
        root.AddToRoot(view);
        root.Layout();
        return view;
    }

    void Mouse(uiMouseAction action, float x, float y)
    {
        bool taken = false;
        if (action == uiMouseAction::LeftDown) {
            taken = edits.MouseDown(x, y, false);
        } else if (action == uiMouseAction::LeftUp) {
            taken = edits.MouseUp(x, y);
        }
        if (!taken) {
            uiMouseEvent event;
            event.action = action;
            event.x = x;
            event.y = y;
            host.Mouse(event);
        }
    }
    void Touch(uiTouchAction action, float x, float y)
    {
        uiTouchEvent event;
        event.action = action;
        event.id = 1;
        event.x = x;
        event.y = y;
        host.Touch(event);
    }
    void Key(unsigned key, unsigned modifiers = 0)
    {
        if (!edits.KeyDown(key, modifiers)) {
            host.KeyDown(key);
        }
    }
    void Wait(int64_t milliseconds)
    {
        for (; milliseconds > 0; milliseconds -= 10) {
            clock.Advance(10);
            host.Timer();
        }
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> entries;
        entries.swap(log.entries);
        return entries;
    }

    SplitClock clock;
    ScopedClock scopedClock{clock};
    EditWindowServices services;
    uiWindowHost host{&services};
    uiRootPack& root = host.root;
    FakeClipboard clipboard;
    FakeTextInput input;
    uiEditWindow edits{root, &clipboard, &input};
    EventLog log;
    std::vector<unsigned> keys;
};

TEST_F(EditDispatchTest, ATapOnAnotherFieldEndsTheFirstEditByMouseAndByTouch)
{
    uiEditView* a = AddEdit(1, 20, L"alpha");
    uiEditView* b = AddEdit(2, 80, L"bravo");

    // Mouse: the press takes the focus before the views see it, so A's edit ends at the press.
    Mouse(uiMouseAction::LeftDown, 50, 30);
    Wait(50);
    Mouse(uiMouseAction::LeftUp, 50, 30);
    EXPECT_EQ(TakeLog(), (Log{"begin 1"}));
    Mouse(uiMouseAction::LeftDown, 50, 90);
    EXPECT_EQ(TakeLog(), (Log{"focus-lost 1", "end 1"}));
    Wait(50);
    Mouse(uiMouseAction::LeftUp, 50, 90);
    EXPECT_EQ(TakeLog(), (Log{"begin 2"}));
    EXPECT_TRUE(b->IsEditing());

    // Touch: the focus does not move; beginning A's edit ends B's first.
    Touch(uiTouchAction::Down, 50, 30);
    Wait(50);
    EXPECT_TRUE(TakeLog().empty());
    Touch(uiTouchAction::Up, 50, 30);
    EXPECT_EQ(TakeLog(), (Log{"focus-lost 2", "end 2", "begin 1"}));
    EXPECT_TRUE(a->IsEditing());
    EXPECT_EQ(a->text, L"alpha");
    EXPECT_EQ(b->text, L"bravo");
}

TEST_F(EditDispatchTest, PressesInsideTheFieldAndKeysGoToTheFieldWhileItIsFocused)
{
    uiEditView* a = AddEdit(1, 20, L"alpha");
    a->caretPosition = 0;
    Mouse(uiMouseAction::LeftDown, 50, 30);
    Wait(50);
    Mouse(uiMouseAction::LeftUp, 50, 30);
    TakeLog();
    // A press inside the field moves the caret and ends nothing.
    Mouse(uiMouseAction::LeftDown, 210, 30);
    Mouse(uiMouseAction::LeftUp, 210, 30);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_TRUE(a->IsEditing());
    EXPECT_EQ(edits.GetNativeEdit(false, false)->Buffer().Caret(), 5u);
    // Keys reach the field, not the root pack's key callback.
    Key(0x08);
    EXPECT_EQ(a->text, L"alph");
    EXPECT_TRUE(keys.empty());
    Key(0x0D);
    EXPECT_EQ(TakeLog(), (Log{"end 1", "enter 1"}));
    Key(0x0D);
    EXPECT_EQ(keys, (std::vector<unsigned>{0x0D}));
}

}  // namespace
}  // namespace Velkor
