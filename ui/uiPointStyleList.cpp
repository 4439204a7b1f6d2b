/*
 * Shows a grid of point styles as the single item of a list and passes the index of a tapped style
 * to the owner. The list asks its model for the item; the model builds one cell view per style,
 * with closures leading back to DrawCell for painting and to Select for taps. The choice lives in
 * the model's selectedIndex, which Select and Close write and DrawCell reads. List and model point
 * at each other, so the order in the list's destructor matters.
 */
#include "ui/uiPointStyleList.h"

#include <algorithm>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "render/Canvas.h"
#include "ui/CompositeStyles.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiConstants.h"
#include "ui/uiRootPack.h"
#include "ui/uiStyleSample.h"

namespace Velkor {

namespace {

constexpr float kRowGapMm = 2.0f;
constexpr Color kCellOutline{192, 192, 192, 255};
constexpr Color kHoverVeil{156, 156, 156, 128};
constexpr Color kPressedVeil{64, 64, 64, 128};
constexpr Color kSelectedOutline{30, 30, 200, 255};
constexpr Color kBlack{0, 0, 0, 255};
// The name's box ends this many pixels above the cell's bottom.
constexpr float kNameBottomGap = 5.0f;

uiDimension PixelsFrom(float fraction, float offset)
{
    return uiDimension::RelativeOffset(0, uiAnchor::OfId(fraction, kRootGroupId), uiLength::Px(offset));
}

// The name's box centred between left and right with its bottom kNameBottomGap above the bottom.
void DrawName(Canvas& canvas, const std::wstring& name, float left, float right, float bottom)
{
    // Text measured at the origin can start off zero, so the box's left and bottom are subtracted.
    // Between 0 and 100, a box from 2 to 42 gives x = 30 - 2 = 28, and the text spans 30 to 70.
    const RectF box = canvas.MeasureText(0, 0, name);
    const float x = left + (right - left - box.Width()) / 2 - box.left;
    const float y = bottom - kNameBottomGap - box.bottom;
    canvas.DrawText(x, y, name);
}

}  // namespace

uiPointStyleListModel::~uiPointStyleListModel()
{
    painter.Reset();
    for (uiPack* pack : sparePacks) {
        delete pack;
    }
}

unsigned uiPointStyleListModel::Count()
{
    return 1;
}

uiPack* uiPointStyleListModel::ItemView(unsigned index)
{
    if (list == nullptr || index >= 1 || !painter.SyncPresentationLibrary()) {
        return nullptr;
    }
    const float e = list->frame.Width() / uiPointStyleList::kColumns;
    // At 0.2 mm a pixel the gap is 10 pixels. It becomes part of each cell's height, so the rows
    // touch.
    const float g = kRowGapMm / PixelSizeMm();
    auto* pack = new uiPack;
    const size_t count = PointMarkStyles().Size();
    for (size_t i = 0; i < count; ++i) {
        auto* cell = new uiPointStyleView;
        cell->model = this;
        cell->id = static_cast<uiViewId>(i + 1);
        const auto column = static_cast<float>(i % uiPointStyleList::kColumns);
        const auto row = static_cast<float>(i / uiPointStyleList::kColumns);
        cell->SetX(PixelsFrom(0, column * e));
        cell->SetWidth(uiDimension::Fixed(uiLength::Px(e)));
        cell->SetY(PixelsFrom(0, row * (e + g)));
        cell->SetHeight(uiDimension::Fixed(uiLength::Px(e + g)));
        const int styleIndex = static_cast<int>(i);
        cell->OnDraw = [this, styleIndex](uiView* view, Canvas* canvas) { DrawCell(view, canvas, styleIndex); };
        uiPointStyleList* owner = list;
        cell->OnTap = [owner, styleIndex](uiView*, float, float) { owner->Select(styleIndex); };
        // A refused cell still belongs to this loop, which must delete it.
        if (!pack->AddToRoot(cell)) {
            delete cell;
        }
    }
    return pack;
}

void uiPointStyleListModel::RecycleItemView(unsigned, uiPack* pack)
{
    delete pack;
}

void uiPointStyleListModel::ItemSize(unsigned, float& width, float& height)
{
    // Must agree with the layout in ItemView, or the grid and its item differ in height. Eleven
    // styles make (11 + 4) / 5 = 3 rows; at width 500 and 0.2 mm a pixel that is 3 * (100 + 10) =
    // 330.
    const size_t count = PointMarkStyles().Size();
    const auto rows = static_cast<float>((count + uiPointStyleList::kColumns - 1) / uiPointStyleList::kColumns);
    height = rows * (width / uiPointStyleList::kColumns + kRowGapMm / PixelSizeMm());
}

void uiPointStyleListModel::DrawCell(uiView* cell, Canvas* canvas, int index)
{
    if (cell == nullptr || canvas == nullptr) {
        return;
    }
    const RectF f = cell->frame;
    if (f.Width() <= 0 || f.Height() <= 0 || !painter.SyncPresentationLibrary()) {
        return;
    }
    const CompositeStyleList& styles = PointMarkStyles();
    const CompositeStyle* style = index >= 0 ? styles.At(static_cast<size_t>(index)) : nullptr;
    if (style == nullptr) {
        return;
    }
    const float d = std::max(1.0f, f.Width() / 12);
    canvas->SetLineWidth(1.0f);
    canvas->SetStrokeColor(kCellOutline);
    canvas->DrawRect(f, PaintMode::Stroke);
    canvas->SetColor(ModeColorText());
    canvas->DrawRect(f.left + d, f.top + d, f.right - d, f.bottom - d, PaintMode::Fill);
    // The veil is half transparent and covers the face, but the symbols and the name are drawn
    // later and keep their full colour.
    if (uiRootPack* root = cell->RootPack(); root != nullptr && root->pressTarget == cell) {
        if (root->pressState == uiPressState::Hover || root->pressState == uiPressState::Pressed) {
            canvas->SetColor(root->pressState == uiPressState::Hover ? kHoverVeil : kPressedVeil);
            canvas->DrawRect(f, PaintMode::Fill);
        }
    }
    float nameLeft = f.left;
    if (index == selectedIndex) {
        canvas->SetLineWidth(1.0f);
        canvas->SetStrokeColor(kSelectedOutline);
        canvas->DrawRect(f.left + 1, f.top + 1, f.right - 1, f.bottom - 1, PaintMode::Stroke);
        nameLeft = f.left + 1;
    }
    // Both branches below reach DetachCanvas; an early return added in between would leave the
    // painter attached to this canvas.
    painter.AttachCanvas(canvas);
    const std::wstring name = Utf8ToWide(style->name);
    const std::optional<PixelExtent> box = StyleSymbolUnion(painter, *style);
    // The name's height is measured in the font a cell without symbols uses, so every cell lays out alike.
    canvas->SetFont(kFontMain, f.Height() / 5, false, false);
    if (box) {
        const float nameHeight = canvas->MeasureText(0, 0, name.empty() ? std::wstring(L" ") : name).Height();
        // The symbols are centred between the cell's top and s. With top 0, bottom 110 and a name
        // height of 20, s is 88, the centre lies at 44 and the name's font shrinks from 22 to
        // 17.6.
        const float s = f.bottom - nameHeight - 2;
        DrawStyleSymbols(painter, *canvas, *style, *box, (f.left + f.right) / 2, (f.top + s) / 2);
        canvas->SetFont(kFontMain, (s - f.top) / 5, false, false);
        DrawName(*canvas, FitNameToWidth(*canvas, name, f.right - nameLeft), nameLeft, f.right, f.bottom);
    } else {
        canvas->SetTextColor(kBlack);
        DrawName(*canvas, name, f.left, f.right, f.bottom);
    }
    painter.DetachCanvas();
}

uiPointStyleList::uiPointStyleList() : ownModel_(std::make_unique<uiPointStyleListModel>(this))
{
    orientation = uiOrientation::Vertical;
    indicatorColor = Color{0, 0, 0, 0};
    OnDrawBackground = [](uiList* list, Canvas* canvas) {
        if (canvas != nullptr && list->frame.Width() > 0 && list->frame.Height() > 0) {
            canvas->SetColor(ModeColorText());
            canvas->DrawRect(list->frame, PaintMode::Fill);
        }
    };
    OnDrawForeground = [this](uiList* list, Canvas* canvas) { DrawPickerFrame(list, canvas, attention); };
    SetModel(ownModel_.get());
}

uiPointStyleList::~uiPointStyleList()
{
    // The item views go back while the model is still there to delete them. The owned model is
    // destroyed before the base class, so the base's pointer is cleared first.
    ClearItemViews();
    model = nullptr;
}

void uiPointStyleList::Close()
{
    if (hostPack != nullptr) {
        hostPack->SetViewState(id, uiViewState::Hidden);
        hostPack->Layout();
        if (uiRootPack* root = RootPack()) {
            root->repaint = true;
        }
    }
    attention = false;
    ownModel_->selectedIndex = -1;
}

void uiPointStyleList::Select(int index)
{
    attention = false;
    ownModel_->selectedIndex = index;
    // Called last, with the choice already stored, so a handler that calls Close leaves the choice
    // cleared.
    if (OnSelect) {
        OnSelect(index);
    }
}

}  // namespace Velkor
