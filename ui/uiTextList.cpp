/*
 * Paints UTF-8 texts as the rows or columns of a list, on packs drawn from the model's pool. The
 * list fills its frame, each row paints its own box and text through DrawRow, and the border is a
 * foreground handler. A row holds the model and an index instead of a copy, so texts and settings
 * are read at each paint.
 */
#include "ui/uiTextList.h"

#include "base/Text.h"
#include "render/Canvas.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

constexpr float kRowHeightMm = 8.0f;
constexpr float kColumnWidthMm = 50.0f;
// The inset of every row at its top and bottom, and again at the ends of the list.
constexpr float kRowInsetMm = 0.2f;
constexpr uint32_t kListBackground = 0xC8FFFFFFu;
constexpr uint32_t kListBorder = 0xC8808080u;

// Rows take taps (for the pressed look) without reporting them.
void IgnoreTap(uiView*, float, float) {}

}  // namespace

uiTextListModel::~uiTextListModel() = default;

unsigned uiTextListModel::Count()
{
    return static_cast<unsigned>(items.size());
}

uiPack* uiTextListModel::ItemView(unsigned index)
{
    uiPack* pack = pool.Take();
    // Replaces the handler of the pack's former row. If items has shrunk since, DrawRow finds the
    // index out of range and paints nothing.
    pack->rootGroup.OnDraw = [this, index](uiView* row, Canvas* canvas) { DrawRow(row, canvas, index); };
    pack->rootGroup.OnTap = &IgnoreTap;
    return pack;
}

void uiTextListModel::RecycleItemView(unsigned, uiPack* pack)
{
    pool.Give(pack);
}

// Sets only the extent along the list's direction. Without an owner 0.2 mm per unit is assumed,
// which makes a row 8 / 0.2 = 40 high.
void uiTextListModel::ItemSize(unsigned, float& width, float& height)
{
    const float scale = owner != nullptr ? owner->DisplayScale() : 0.2f;
    if (owner != nullptr && owner->orientation == uiOrientation::Horizontal) {
        width = kColumnWidthMm / scale;
    } else {
        height = kRowHeightMm / scale;
    }
}

void uiTextListModel::DrawRow(uiView* row, Canvas* canvas, unsigned index)
{
    if (row == nullptr || canvas == nullptr || index >= Count() || row->frame.Width() <= 0 ||
        row->frame.Height() <= 0) {
        return;
    }
    uiRootPack* root = row->RootPack();
    const float scale = root != nullptr ? root->displayScale : 0.2f;
    const RectF& f = row->frame;
    float top = f.top;
    float bottom = f.bottom;
    // A row whose pack is not owned by a uiList gives null here and is painted without insets, as
    // in a paging list.
    const auto* list = row->hostPack != nullptr ? dynamic_cast<const uiList*>(row->hostPack->owner) : nullptr;
    if (list != nullptr && !list->paging) {
        // At a scale of 0.2 the inset is 1. With three rows 40 high, the first is filled from 2 to
        // 39 of its height, the middle one from 1 to 39 and the last from 1 to 38.
        const float inset = kRowInsetMm / scale;
        top += inset;
        bottom -= inset;
        if (index == 0) {
            top += inset;
        } else if (index + 1 == Count()) {
            bottom -= inset;
        }
    }

    Color fill = backgroundColor;
    // The pressed look is asked for first and so wins over the hover look.
    if (root != nullptr && root->TakePressedLook(row)) {
        fill = pressedColor;
    } else if (root != nullptr && root->ShowsHoverLook(row)) {
        fill = hoverColor;
    }
    canvas->SetColor(fill);
    canvas->FillRect(f.left, top, f.right, bottom);

    const std::string& item = items[index];
    if (item.empty()) {
        return;
    }
    // The fraction is taken of the full row height, before insets: 40 * 0.5 gives a size of 20.
    const float size = fontSizeInUnits ? fontSize / scale : f.Height() * fontSize;
    canvas->SetFont(fontFamily, size, italic, bold);
    canvas->SetTextColor(textColor);
    const std::wstring text = Utf8ToWide(item);
    const RectF measured = canvas->MeasureText(0, 0, text);
    const float textWidth = measured.Width();
    const float textHeight = measured.Height();
    // The measured box need not start at 0, so its left edge is subtracted to bring the text
    // itself to the padding; y does the same with the top.
    float x = f.left + horizontalPadding / scale - measured.left;
    if (horizontalAlign == 1) {
        x += (f.Width() - textWidth) / 2;
    } else if (horizontalAlign == 2) {
        x += f.Width() - textWidth;
    }
    float y = top + verticalPadding / scale - measured.top;
    // The codes differ from the horizontal ones: here 2 is the centre and 1 the far end. The room
    // is that of the inset box, so the text stays centred in the painted part.
    if (verticalAlign == 2) {
        y += (bottom - top - textHeight) / 2;
    } else if (verticalAlign == 1) {
        y += bottom - top - textHeight;
    }
    canvas->DrawText(x, y, text);
}

uiTextList::uiTextList() : ownModel_(std::make_unique<uiTextListModel>(this))
{
    SetModel(ownModel_.get());
    OnDrawBackground = &uiTextList::DrawBackground;
    OnDrawForeground = &uiTextList::DrawBorder;
}

// The order matters: the rows return to the pool inside the model, so the views are cleared before
// the model is deleted, and the base class is left with no pointer to it.
uiTextList::~uiTextList()
{
    ClearItemViews();
    itemStarts.clear();
    contentLength = 0;
    model = nullptr;
    ownModel_.reset();
}

void uiTextList::DrawBackground(uiList* list, Canvas* canvas)
{
    if (list == nullptr || canvas == nullptr) {
        return;
    }
    canvas->SetColor(Color(kListBackground));
    canvas->DrawRect(list->frame, PaintMode::Fill);
}

void uiTextList::DrawBorder(uiList* list, Canvas* canvas)
{
    if (list == nullptr || canvas == nullptr) {
        return;
    }
    canvas->SetLineWidth(1.0f);
    canvas->SetStrokeColor(Color(kListBorder));
    canvas->DrawRect(list->frame, PaintMode::Stroke);
}

}  // namespace Velkor
