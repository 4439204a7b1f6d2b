/*
 * Supplies the rows of a list of edited points and handles the taps on them. Each row is a pack
 * whose draw and tap closures hold a row index, not a point; both look the index up in the shared
 * point vector and selection set on every call, so edits elsewhere show at the next paint. A tap
 * first changes the selection, then reaches the owner's callback. The model and its list point at
 * each other, and the list must take its packs down while the model still exists.
 */
#include "ui/CoordList.h"

#include <algorithm>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/EditPoints.h"
#include "ui/UiColors.h"
#include "ui/uiKeyboardState.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

// The tints have an alpha of 64 out of 255, about a quarter, so the sheet stays visible under
// them.
constexpr Color kSelectedRow{51, 133, 255, 64};
constexpr Color kPressedRow{15, 134, 154, 64};
constexpr Color kRowLine{128, 128, 128, 255};

// By day the list is a light sheet (the text colour, white) with its rows in the panel colour. At dusk and at night,
// where the text colour is a light grey that would stand as a bright slab on the dark screen, the two change places:
// the list lies on the panel colour of the mode and its rows are written in the text colour.
bool LightSheet()
{
    const int32_t mode = DisplayMode();
    return mode != 1 && mode != 2;
}

Color SheetColour()
{
    return LightSheet() ? ModeColorText() : ModeColorPanel();
}

Color RowTextColour()
{
    return LightSheet() ? kColorPanel : ModeColorText();
}

// The text's box placed with its left edge at x (or centred between x and right) and centred vertically in the row.
void DrawInRow(Canvas* canvas, const std::wstring& text, float x, float right, bool centred, const RectF& row)
{
    // The measured box need not start at the origin, so its own left and top are taken off again.
    // With a row top of 100, a row height of 30, a box height of 12 and a box top of -10, the text
    // is drawn at 119 and its box covers 109 to 121.
    const RectF box = canvas->MeasureText(0, 0, text);
    const float left = centred ? x + (right - x - box.Width()) / 2 : x;
    canvas->DrawText(left - box.left, row.top + (row.Height() - box.Height()) / 2 - box.top, text);
}

void AddRange(std::set<int>& selection, int a, int b)
{
    // Both ends are included and may come in either order: 5 and 2 add 2, 3, 4 and 5. Indices
    // already selected stay.
    for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
        selection.insert(i);
    }
}

}  // namespace

CCoordModel::~CCoordModel() = default;

unsigned CCoordModel::Count()
{
    return static_cast<unsigned>(EditPoints().size());
}

uiPack* CCoordModel::ItemView(unsigned index)
{
    if (index >= Count()) {
        return nullptr;
    }
    // A spare pack may still hold the closures of the row it served before, so both are replaced
    // here before it is handed out.
    uiPack* pack = sparePacks.Take();
    const int i = static_cast<int>(index);
    pack->rootGroup.OnDraw = [this, i](uiView* row, Canvas* canvas) { DrawRow(row, canvas, i); };
    pack->rootGroup.OnTap = [this, i](uiView*, float, float) { TapRow(i); };
    return pack;
}

void CCoordModel::RecycleItemView(unsigned, uiPack* pack)
{
    sparePacks.Give(pack);
}

void CCoordModel::ItemSize(unsigned, float&, float& height)
{
    // Millimetres divided by the size of a pixel give pixels: 6 mm at 0.2 mm per pixel is 30. The
    // width is left as the caller passed it.
    height = static_cast<float>(list != nullptr ? list->rowHeight : 6u) / PixelSizeMm();
}

void CCoordModel::PositionTexts(const DoublePoint& point, int positionFormat, std::wstring& latitude,
                                std::wstring& longitude)
{
    double lon = 0.0;
    double lat = 0.0;
    // Inverse fills the longitude first, then the latitude.
    EditPointProjection().Inverse(point.x, point.y, lon, lat);
    if (positionFormat == 0) {
        latitude = Utf8ToWide(FormatLatitudeDM(lat), kCodePageAnsi);
        longitude = Utf8ToWide(FormatLongitudeDM(lon), kCodePageAnsi);
    } else {
        latitude = FormatDegreesMinutes(lat);
        longitude = FormatDegreesMinutes(lon);
    }
}

void CCoordModel::DrawRow(uiView* row, Canvas* canvas, int index)
{
    const std::vector<DoublePoint>& points = EditPoints();
    // The index is checked again because the points can shrink after the row was bound to it.
    if (row == nullptr || canvas == nullptr || index < 0 || static_cast<size_t>(index) >= points.size()) {
        return;
    }
    const RectF f = row->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    std::wstring latitude;
    std::wstring longitude;
    PositionTexts(points[static_cast<size_t>(index)], format, latitude, longitude);
    canvas->SetFont(L"", 0.5f * f.Height(), false, false);
    // The selection tint wins: a selected row looks the same while it is pressed.
    if (EditPointSelection().count(index) != 0) {
        canvas->SetColor(kSelectedRow);
        canvas->DrawRect(f, PaintMode::Fill);
    } else if (uiRootPack* root = row->RootPack();
               root != nullptr && root->pressTarget == row &&
               (root->pressState == uiPressState::Hover || root->pressState == uiPressState::Pressed)) {
        canvas->SetColor(kPressedRow);
        canvas->DrawRect(f, PaintMode::Fill);
    }
    canvas->SetTextColor(RowTextColour());
    // The number is centred in the first fifth, and the positions start at 20 % and 60 %: in a row
    // 300 wide from 0, at 60 and 180.
    const float c1 = f.left + 0.2f * f.Width();
    const float c2 = f.left + 0.6f * f.Width();
    DrawInRow(canvas, std::to_wstring(index + 1), f.left, c1, true, f);
    DrawInRow(canvas, latitude, c1, c1, false, f);
    DrawInRow(canvas, longitude, c2, c2, false, f);
    canvas->SetLineWidth(1.0f);
    canvas->SetStrokeColor(kRowLine);
    canvas->DrawLine(f.left, f.bottom, f.right, f.bottom);
}

void CCoordModel::TapRow(int index)
{
    const uiKeyboardState& keys = CurrentKeyboardState();
    const bool control = keys.IsControlDown();
    const bool shift = keys.IsShiftDown();
    const int n = static_cast<int>(EditPoints().size());
    std::set<int>& selection = EditPointSelection();
    const bool valid = index >= 0 && index < n;
    // The anchor is a plain index kept between taps, so it may lie past the end once points have
    // been removed; such an anchor is replaced by the tapped row.
    const bool anchorValid = anchor >= 0 && anchor < n;
    if (control && shift) {
        if (valid) {
            // A usable anchor stays put, so further range taps start from the same row.
            AddRange(selection, anchorValid ? anchor : index, index);
            if (!anchorValid) {
                anchor = index;
            }
        }
    } else if (control) {
        if (valid) {
            anchor = index;
            // A result of 0 means the row was not selected. The anchor moves here even when the
            // tap deselects the row.
            if (selection.erase(index) == 0) {
                selection.insert(index);
            }
        }
    } else if (shift) {
        // The old range goes first: with anchor 4 and rows 4 to 7 selected, a tap on 1 leaves 1 to
        // 4.
        selection.clear();
        if (valid) {
            if (!anchorValid) {
                anchor = index;
            }
            AddRange(selection, anchor, index);
        }
    } else {
        selection.clear();
        if (valid) {
            anchor = index;
            selection.insert(index);
        }
    }
    if (list != nullptr && list->OnTapRow) {
        // Calling a copy keeps the closure alive even if it replaces OnTapRow or deletes the list.
        // Nothing may touch members after the call.
        const std::function<void(int)> callback = list->OnTapRow;
        callback(index);
    }
}

CCoordList::CCoordList() : ownModel_(std::make_unique<CCoordModel>(this))
{
    orientation = uiOrientation::Vertical;
    OnDrawBackground = [](uiList* self, Canvas* canvas) {
        if (canvas != nullptr && self->frame.Width() > 0 && self->frame.Height() > 0) {
            canvas->SetColor(SheetColour());
            canvas->DrawRect(self->frame, PaintMode::Fill);
        }
    };
    SetModel(ownModel_.get());
}

// Members are destroyed before the uiList base, so the packs go back to the model here, while it
// exists, and the base is left with a null model instead of a dangling one.
CCoordList::~CCoordList()
{
    ClearItemViews();
    model = nullptr;
}

}  // namespace UI
