/*
 * Supplies the route list with its row views, sizes, drawing and taps. The list asks for a pack by
 * index; the pack's handlers lead back here with that index and read the rows at that moment, so
 * each entry point checks the range again. Packs circulate through the pool between ItemView and
 * RecycleItemView.
 */
#include "panels/route/RouteModel.h"

#include "base/PixelSize.h"
#include "base/Text.h"
#include "panels/route/RouteList.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiConstants.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kHeaderFontFactor = 0.6f;
constexpr float kRouteFontFactor = 0.5f;
constexpr float kHeaderIndentUnits = 2.0f;
constexpr float kRouteIndentUnits = 1.5f;

void DrawRowText(Canvas* canvas, std::wstring_view text, const RectF& box, float fontSize, float indent)
{
    canvas->SetTextColor(ModeColorText());
    canvas->SetFont(kFontMain, fontSize, false, false);
    const RectF measured = canvas->MeasureText(0, 0, text);
    canvas->DrawText(box.left + indent - measured.left, box.top + (box.Height() - measured.Height()) / 2 - measured.top,
                     text);
}

}  // namespace

RouteModel::~RouteModel() = default;

unsigned RouteModel::Count()
{
    return static_cast<unsigned>(rows.size());
}

uiPack* RouteModel::ItemView(unsigned index)
{
    if (index >= Count()) {
        return nullptr;
    }
    bool made = false;
    uiPack* pack = pool.Take(&made);
    // The empty double-tap handler depends on no row, so it is set once and stays with the pack
    // through reuse.
    if (made) {
        pack->rootGroup.OnDoubleTap = [](uiView*, float, float) {};
    }
    // A reused pack still carries the handlers of its former row, so both are replaced on every
    // request.
    pack->rootGroup.OnDraw = [this, index](uiView* item, Canvas* canvas) { DrawRow(item, canvas, index); };
    pack->rootGroup.OnTap = [this, index](uiView*, float, float) { TapRow(index); };
    return pack;
}

void RouteModel::RecycleItemView(unsigned, uiPack* pack)
{
    pool.Give(pack);
}

void RouteModel::ItemSize(unsigned index, float&, float& height)
{
    if (index >= Count()) {
        return;
    }
    // Units divided by the pixel size give pixels: at 0.2 mm a header is 50 high and a route 40.
    // The width is left as the caller set it.
    height = (rows[index].header ? kHeaderUnits : kRouteUnits) / PixelSizeMm();
}

Color RouteModel::RowFill(const uiView* item, unsigned index) const
{
    // Tested before the press state, so the current route keeps its fill while pressed.
    if (index < rows.size() && rows[index].text == Utf8ToWide(currentName)) {
        return ModeChrome(kCurrentFill);
    }
    const uiRootPack* root = item != nullptr ? item->RootPack() : nullptr;
    if (root != nullptr && root->pressTarget == item &&
        (root->pressState == uiPressState::Hover || root->pressState == uiPressState::Pressed)) {
        return ModeColorPressed();
    }
    return ModeColorPanel();
}

void RouteModel::DrawRow(uiView* item, Canvas* canvas, unsigned index)
{
    if (item == nullptr || canvas == nullptr || index >= Count()) {
        return;
    }
    const RectF& f = item->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    const RouteListRow& row = rows[index];
    const float unit = 1.0f / PixelSizeMm();
    if (row.header) {
        canvas->SetColor(ModeColorInactive());
        canvas->DrawRect(f, PaintMode::Fill);
        DrawRowText(canvas, row.text, f, f.Height() * kHeaderFontFactor, kHeaderIndentUnits * unit);
        return;
    }
    // The fill starts one pixel down, leaving a line between rows; the text is still centred in
    // the whole frame.
    const RectF box{f.left, f.top + 1, f.right, f.bottom};
    canvas->SetColor(RowFill(item, index));
    canvas->DrawRect(box, PaintMode::Fill);
    DrawRowText(canvas, row.text, f, f.Height() * kRouteFontFactor, kRouteIndentUnits * unit);
}

void RouteModel::TapRow(unsigned index)
{
    if (index >= Count() || rows[index].header || list == nullptr || !list->OnSelect) {
        return;
    }
    // Copies: the handler rebuilds the rows.
    const std::string name = WideToUtf8(rows[index].text);
    const bool shared = rows[index].shared;
    // The copied function stays callable even if the handler replaces OnSelect.
    const auto select = list->OnSelect;
    select(name, shared);
}

}  // namespace UI
