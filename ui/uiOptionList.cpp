#include "ui/uiOptionList.h"

#include "base/PixelSize.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

constexpr float kCircleMm = 4.0f;
constexpr float kDiscInsetMm = 1.0f;
constexpr float kTextLeftMm = 5.0f;
constexpr float kWidthOutsideListMm = 12.0f;

}  // namespace

uiOptionItem::uiOptionItem()
{
    pack.rootGroup.OnDraw = [this](uiView* content, Canvas* canvas) { Draw(this, content, canvas); };
    pack.rootGroup.OnTap = [this](uiView*, float, float) {
        if (OnTapOption) {
            const std::function<void(int)> tap = OnTapOption;
            tap(value);
        }
    };
}

int uiOptionItem::BlockId() const
{
    return 0;
}

float uiOptionItem::Width() const
{
    const auto* list = dynamic_cast<const UI::uiOptionList*>(shelf);
    if (list == nullptr) {
        return kWidthOutsideListMm / PixelSizeMm();
    }
    const unsigned count = list->model != nullptr ? list->model->Count() : 0u;
    return count == 0 ? 0.0f : list->listWidth / static_cast<float>(count);
}

float uiOptionItem::Height() const
{
    const auto* list = dynamic_cast<const UI::uiOptionList*>(shelf);
    return list != nullptr ? list->listHeight : 0.0f;
}

void uiOptionItem::Draw(uiOptionItem* item, uiView* content, Canvas* canvas)
{
    if (item == nullptr || content == nullptr || canvas == nullptr) {
        return;
    }
    const float px = PixelSizeMm();
    const float square = kCircleMm / px;
    const RectF& f = content->frame;
    if (f.Width() <= 0 || f.Height() <= 0 || f.Width() < square || f.Height() < square || item->value < 0) {
        return;
    }
    Color fill = ModeColorText();
    if (uiRootPack* root = content->RootPack()) {
        const float x = root->mouse.x - item->pack.originX;
        const float y = root->mouse.y - item->pack.originY;
        if (x >= f.left && x <= f.right && y >= f.top && y <= f.bottom) {
            fill = kColorRowPressed;
        }
    }
    const float middle = (f.top + f.bottom) / 2;
    const RectF circle{0, middle - square / 2, square, middle + square / 2};
    canvas->SetColor(fill);
    canvas->SetStrokeColor(kColorPanel);
    canvas->SetLineWidth(1.0f);
    canvas->DrawEllipse(circle, PaintMode::FillStroke);
    if (item->selected) {
        const float inset = kDiscInsetMm / px;
        canvas->SetColor(kColorOptionSelected);
        canvas->DrawEllipse(circle.left + inset, circle.top + inset, circle.right - inset, circle.bottom - inset,
                            PaintMode::Fill);
    }
    if (!item->text.empty()) {
        canvas->SetTextColor(ModeColorText());
        canvas->SetFont(kFontMain, 0.6f * f.Height(), false, false);
        const RectF box = canvas->MeasureText(0, 0, item->text);
        const float left = kTextLeftMm / px;
        canvas->DrawText(left - box.left, middle - box.Height() / 2 - box.top, item->text);
        item->measuredWidth = left + box.Width();
    }
}

}  // namespace Velkor

namespace UI {

using namespace Velkor;

uiOptionList::uiOptionList()
{
    OnLayout = [](uiView* view) {
        auto* list = dynamic_cast<uiOptionList*>(view);
        if (list == nullptr) {
            return;
        }
        list->listHeight = list->frame.Height();
        list->listWidth = list->frame.Width();
        list->ReloadData();
        list->laidOutOnce = 1;
    };
}

void uiOptionList::AddOption(std::wstring optionText)
{
    auto* item = new uiOptionItem;
    item->value = optionCount;
    item->text = std::move(optionText);
    item->selected = false;
    if (!Model().AddBlock(item)) {
        delete item;
        return;
    }
    ReloadData();
    item->OnTapOption = [this](int value) { TapOption(value); };
    ++optionCount;
}

void uiOptionList::SetSelected(int value)
{
    for (uiBlock* block : Model().blocks) {
        if (auto* option = dynamic_cast<uiOptionItem*>(block)) {
            option->selected = option->value == value;
            if (option->selected) {
                selectedValue = value;
            }
        }
    }
}

void uiOptionList::TapOption(int value)
{
    if (locked) {
        return;
    }
    SetSelected(value);
    if (OnSelect) {
        const std::function<void(int)> select = OnSelect;
        select(value);
    }
}

}  // namespace UI
