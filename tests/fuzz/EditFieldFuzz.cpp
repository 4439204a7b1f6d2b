// Drives an edit field with arbitrary input: the bytes are read as a sequence of events (keys with modifiers, typed
// and composed UTF-8 text of any bytes, clipboard pastes, mouse presses and drags, program texts, field flags, a
// loss of focus and a new edit, drawing). After every event the selection must lie inside the text, the view must
// hold the field's text while the field stands for it, and typing must never take the text past the length limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Text.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/uiEditField.h"
#include "ui/uiEditServices.h"
#include "ui/uiEditView.h"
#include "ui/uiEditWindow.h"
#include "ui/uiRootPack.h"

namespace {

using namespace Velkor;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

class Clipboard : public uiClipboard {
public:
    std::string GetText() override { return text; }
    bool SetText(const std::string& value) override
    {
        text = value;
        return true;
    }
    std::string text;
};

class TextInput : public uiTextInputPort {
public:
    void StartTextInput() override {}
    void StopTextInput() override {}
    void SetCaretRect(const RectI& rect) override { Check(rect.right >= rect.left && rect.bottom >= rect.top); }
};

// Reads the event stream.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string_view Text()
    {
        const size_t wanted = Byte() % 24;
        const size_t length = std::min(wanted, size - at);
        std::string_view text(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return text;
    }
};

constexpr unsigned kKeys[] = {0x08, 0x0D, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
                              0x27, 0x28, 0x2D, 0x2E, 0x41, 0x43, 0x56, 0x58};

}  // namespace

// Fontconfig and Pango keep caches for the life of the process; LeakSanitizer would report them at exit. Only these
// libraries are suppressed.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    Clipboard clipboard;
    TextInput input;
    uiRootPack root;
    root.rootGroup.frame = RectF{0, 0, 240, 120};
    uiEditWindow window(root, &clipboard, &input);
    auto* view = new uiEditView;
    view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(10)));
    view->SetWidth(uiDimension::Fixed(uiLength::Px(120)));
    view->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(10)));
    view->SetHeight(uiDimension::Fixed(uiLength::Px(60)));
    const uint8_t setup = in.Byte();
    view->multiLine = (setup & 1) != 0;
    view->digitsOnly = (setup & 2) != 0;
    view->password = (setup & 4) != 0;
    view->rightAligned = (setup & 8) != 0;
    view->verticalScrollBar = (setup & 16) != 0;
    view->readOnly = (setup & 32) != 0;
    view->maxLength = in.Byte() % 40;
    view->caretPosition = static_cast<int>(in.Byte() % 12) - 2;
    root.AddToRoot(view);
    root.Layout();
    view->PlaceEditWindow();

    Image image;
    Canvas canvas;
    const bool canDraw = image.Create(240, 120) && canvas.BeginImage(image);

    size_t typedLimit = view->maxLength > 0 ? static_cast<size_t>(view->maxLength) : kEditSystemLimit;
    while (in.More()) {
        uiEditField* field = window.GetNativeEdit(false, view->multiLine);
        const uint8_t op = in.Byte();
        const size_t before = field != nullptr ? Utf16Length(field->Text()) : 0;
        bool typing = false;
        switch (op % 10) {
        case 0:
        case 1:
            window.KeyDown(kKeys[in.Byte() % std::size(kKeys)], in.Byte() % 8);
            typing = true;
            break;
        case 2:
            window.TextInput(in.Text());
            typing = true;
            break;
        case 3:
            window.TextEditing(in.Text(), static_cast<int>(in.Byte()) - 4);
            typing = true;
            break;
        case 4:
            clipboard.text = std::string(in.Text());
            window.KeyDown(0x56, uiKeyModifier::Control);
            typing = true;
            break;
        case 5: {
            const float x = static_cast<float>(in.Byte());
            const float y = static_cast<float>(in.Byte() % 120);
            window.MouseDown(x, y, (op & 0x10) != 0);
            window.MouseMove(static_cast<float>(in.Byte()), y);
            window.MouseUp(x, y);
            window.Wheel(x, y, (static_cast<int>(in.Byte()) - 128) * 10);
            break;
        }
        case 6: view->SetText(Utf8ToWide(in.Text())); break;
        case 7:
            window.ReleaseFocus();
            view->multiLine = (in.Byte() & 1) != 0;
            view->PlaceEditWindow();
            break;
        case 8:
            view->SetWidth(uiDimension::Fixed(uiLength::Px(static_cast<float>(in.Byte()))));
            root.Layout();
            break;
        default:
            if (canDraw) {
                canvas.BeginDraw();
                window.Draw(&canvas);
                canvas.EndDraw();
            }
            break;
        }
        field = window.GetNativeEdit(false, view->multiLine);
        if (field == nullptr) {
            continue;
        }
        const uiEditBuffer& buffer = field->Buffer();
        Check(buffer.Anchor() <= buffer.Text().size() && buffer.Caret() <= buffer.Text().size());
        if (field->owner == view) {
            Check(view->text == field->Text());
        }
        const size_t after = Utf16Length(field->Text());
        if (typing && after > before) {
            Check(after <= typedLimit);
        }
        const TextLayout& layout = field->DisplayLayout();
        Check(layout.Length() == field->DisplayText().size());
    }
    return 0;
}
