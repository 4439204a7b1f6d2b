// Helpers of the text-input tests: a root pack with the window's edit side over a fake clipboard and a fake input
// method, and edit views that log their callbacks.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/UiTestSupport.h"
#include "ui/uiEditField.h"
#include "ui/uiEditServices.h"
#include "ui/uiEditView.h"
#include "ui/uiEditWindow.h"

namespace Velkor::TestSupport {

// Windows virtual-key codes used by the tests.
namespace Key {
constexpr unsigned Back = 0x08;
constexpr unsigned Return = 0x0D;
constexpr unsigned Prior = 0x21;
constexpr unsigned Next = 0x22;
constexpr unsigned End = 0x23;
constexpr unsigned Home = 0x24;
constexpr unsigned Left = 0x25;
constexpr unsigned Up = 0x26;
constexpr unsigned Right = 0x27;
constexpr unsigned Down = 0x28;
constexpr unsigned Insert = 0x2D;
constexpr unsigned Delete = 0x2E;
constexpr unsigned A = 0x41;
constexpr unsigned C = 0x43;
constexpr unsigned V = 0x56;
constexpr unsigned X = 0x58;
}  // namespace Key

constexpr unsigned kShift = uiKeyModifier::Shift;
constexpr unsigned kControl = uiKeyModifier::Control;

class FakeClipboard : public uiClipboard {
public:
    std::string GetText() override { return text; }
    bool SetText(const std::string& value) override
    {
        ++sets;
        text = value;
        return true;
    }
    std::string text;
    int sets = 0;
};

class FakeTextInput : public uiTextInputPort {
public:
    void StartTextInput() override
    {
        ++starts;
        running = true;
    }
    void StopTextInput() override
    {
        ++stops;
        running = false;
    }
    void SetCaretRect(const RectI& rect) override { caretRects.push_back(rect); }
    int starts = 0;
    int stops = 0;
    bool running = false;
    std::vector<RectI> caretRects;
};

// A 400 × 300 root pack with its edit window; edit views log "begin", "end", "enter", "changed" and "focus-lost"
// with their tag.
struct EditFixture : RootFixture {
    FakeClipboard clipboard;
    FakeTextInput input;
    uiEditWindow window{root, &clipboard, &input};
    EventLog log;

    void Watch(uiEditView* view)
    {
        view->OnBeginEdit = [this](uiEditView* v) { log.Add("begin", v); };
        view->OnEndEdit = [this](uiEditView* v) { log.Add("end", v); };
        view->OnEnter = [this](uiEditView* v) { log.Add("enter", v); };
        view->OnTextChanged = [this](uiEditView* v) { log.Add("changed", v); };
        view->OnFocusLost = [this](uiEditView* v) { log.Add("focus-lost", v); };
    }

    // An edit view at the rectangle with the text, added to the root pack and laid out.
    uiEditView* AddEdit(uint64_t tag, RectF at, std::wstring text = L"", bool multiLine = false)
    {
        auto* view = MakeViewAt<uiEditView>(at.left, at.top, at.Width(), at.Height());
        view->tag = tag;
        view->text = std::move(text);
        view->multiLine = multiLine;
        Watch(view);
        root.AddToRoot(view);
        root.Layout();
        return view;
    }

    uiEditField* Field() { return window.GetNativeEdit(false, false); }

    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> entries;
        entries.swap(log.entries);
        return entries;
    }
};

}  // namespace Velkor::TestSupport
