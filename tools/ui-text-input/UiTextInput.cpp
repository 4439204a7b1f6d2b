// Draws the text-input views without a window and writes them as a PNG, so anyone can look at them: a framed field
// showing its hint, a framed field being edited with Chinese text and a selection, one being edited with an
// input-method composition under way, a password field and a multi-line field. The fields being edited are driven
// by the same synthetic events the tests use.
//
//   ui-text-input [output.png]      (default: ui-text-input.png)
#include <cstdio>
#include <string>
#include <vector>

#include "render/Canvas.h"
#include "render/Image.h"
#include "tools/support/SheetSupport.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiEditField.h"
#include "ui/uiEditServices.h"
#include "ui/uiEditView.h"
#include "ui/uiEditWindow.h"
#include "ui/uiRootPack.h"

using namespace Velkor;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 340;
constexpr float kFieldWidth = 360;
constexpr float kFieldHeight = 30;

uiDimension Px(float pixels)
{
    return uiDimension::Fixed(uiLength::Px(pixels));
}

uiDimension At(float pixels)
{
    return uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(pixels));
}

uiEditViewEx* AddField(uiRootPack& root, float x, float y, float height = kFieldHeight)
{
    auto* field = new uiEditViewEx;
    field->SetX(At(x))->SetWidth(Px(kFieldWidth))->SetY(At(y))->SetHeight(Px(height));
    root.AddToRoot(field);
    return field;
}

struct Caption {
    float x;
    float y;
    std::wstring text;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::string output = argc > 1 ? argv[1] : "ui-text-input.png";

    // The left column and the multi-line field in one root pack; the composition in a second one, since a root
    // pack's window edits one field at a time.
    uiRootPack root;
    root.rootGroup.frame = RectF{0, 0, kWidth, kHeight};
    uiEditWindow window(root, nullptr, nullptr);
    uiRootPack second;
    second.rootGroup.frame = RectF{0, 0, kWidth, kHeight};
    uiEditWindow secondWindow(second, nullptr, nullptr);

    uiEditViewEx* hinted = AddField(root, 20, 40);
    hinted->hintText = "请输入船名或 MMSI";

    uiEditViewEx* chinese = AddField(root, 20, 130);
    chinese->SetText("引航员登轮点 长江口北槽");
    chinese->editView->caretPosition = 3;

    uiEditViewEx* password = AddField(root, 20, 220);
    password->editView->password = true;
    password->SetText("pilot2024");

    uiEditViewEx* composing = AddField(second, 420, 40);
    composing->SetText("航道");
    composing->editView->caretPosition = 2;

    uiEditViewEx* multi = AddField(root, 420, 130, 120);
    multi->editView->multiLine = true;
    multi->SetText("Anchorage A3 is closed to ships over 200 m until further notice. 锚地 A3 暂停使用。");

    if (root.Layout() != 0 || second.Layout() != 0) {
        std::fprintf(stderr, "ui-text-input: the fields could not be placed\n");
        return 1;
    }

    // Edit the Chinese field and select "登轮点" with Shift+Right three times; compose "zhong" after "航道".
    chinese->editView->PlaceEditWindow();
    for (int i = 0; i < 3; ++i) {
        window.KeyDown(0x27, uiKeyModifier::Shift);
    }
    composing->editView->PlaceEditWindow();
    secondWindow.TextEditing("zhong", 5);

    const std::vector<Caption> captions = {
        {20, 14, L"框架输入框，空白时显示提示"},
        {20, 104, L"正在编辑：中文文字与选区"},
        {20, 194, L"密码输入框"},
        {420, 14, L"正在编辑：输入法组字（下划线）"},
        {420, 104, L"多行输入框"},
    };

    Image image;
    Canvas canvas;
    if (!image.Create(kWidth, kHeight) || !canvas.BeginImage(image)) {
        std::fprintf(stderr, "ui-text-input: cannot make a %d x %d image\n", kWidth, kHeight);
        return 1;
    }
    canvas.BeginDraw();
    canvas.Clear(kColorPanel);
    root.Draw(&canvas);
    second.Draw(&canvas);
    window.Draw(&canvas);
    secondWindow.Draw(&canvas);
    canvas.SetFont(kFontMain, 3.2f / root.displayScale, false, false);
    canvas.SetTextColor(Color{255, 255, 255, 255});
    for (const Caption& caption : captions) {
        canvas.DrawText(caption.x, caption.y, caption.text);
    }
    canvas.EndDraw();

    if (!ToolSupport::WritePngFile(image, output)) {
        std::fprintf(stderr, "ui-text-input: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}
