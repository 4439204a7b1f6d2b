/*
 * Shows a bearing title above a distance line and a time line, all over one tappable background.
 * Build creates the views once, when the group is in a pack; their draw callbacks read the group's
 * strings, sizes and colour at each paint. Refresh fills those members and touches no view, so it
 * has to run before the first paint, while the text sizes are still zero. Each line draws its
 * value on the left and its unit on the right, shrinking the value when room is short.
 */
#include "panels/main/ImageGroup.h"

#include <cmath>

#include "panels/main/CardValueText.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/InfoGroup.h"
#include "panels/main/ItemGroup.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"
#include "ui/uiPack.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kTitleLeft = 1.0f;
constexpr float kTitleHeight = 3.0f;
constexpr float kTextSize = 3.5f;
constexpr float kUnitFactor = 0.35f;
constexpr float kUnitGap = 1.5f;
// The least room between a value and its unit.
constexpr float kValueUnitGap = 0.5f;

// The value (or "---" when empty) at the size from the view's left edge; when there is a value, its unit at 0.35 of
// the line's height ending 1.5 left of the view's right edge; both centred vertically. As in the target's rows, the
// value is made smaller where the font in use would carry it past the view's edge or up to its unit.
void DrawPointLine(Canvas* canvas, const uiView* view, const std::wstring& value, const std::wstring& unit, float size)
{
    const RectF& f = view->frame;
    const bool withUnit = !value.empty() && !unit.empty();
    float valueRight = f.right;
    float unitLeft = f.right;
    if (withUnit) {
        // The unit is measured first because its width decides how much room the value has. In a
        // view from 0 to 200 at 0.2 mm per pixel, a unit 20 wide starts at 200 - 7.5 - 20 = 172.5,
        // and the value must end by 172.5 - 2.5 = 170.
        SetCardFont(canvas, kUnitFactor * f.Height());
        unitLeft = f.right - Units(kUnitGap) - TextWidth(canvas, unit);
        valueRight = unitLeft - Units(kValueUnitGap);
    }
    const std::wstring shown = value.empty() ? std::wstring(L"---") : value;
    SetCardFontFitting(canvas, shown, size, valueRight - f.left);
    canvas->SetTextColor(ModeColorText());
    DrawTextLeftAt(canvas, shown, f.left, f.top, f.bottom);
    if (withUnit) {
        // The unit's font is set again because fitting the value has replaced it.
        SetCardFont(canvas, kUnitFactor * f.Height());
        canvas->SetTextColor(ModeColorLabel());
        DrawTextLeftAt(canvas, unit, unitLeft, f.top, f.bottom);
    }
}

}  // namespace

void ImageGroup::Build()
{
    if (hostPack == nullptr || built_) {
        return;
    }
    // Set before any view is made, so a build that stops halfway is not tried again and cannot add
    // the same ids twice.
    built_ = true;
    TextView* back = AddCardBackground(this, CardViewId::kPointBackground, OnCentre);
    if (back == nullptr) {
        return;
    }

    auto* titleView = new uiView;
    titleView->id = CardViewId::kPointTitle;
    titleView->SetX(uiDimension::RelativeOffset(0, uiAnchor::Of(0, back), uiLength::Mm(kTitleLeft)));
    titleView->SetWidth(uiDimension::Relative(1, uiAnchor::Of(1, this)));
    titleView->SetY(uiDimension::Relative(0, uiAnchor::Of(0, this)));
    titleView->SetHeight(uiDimension::Fixed(uiLength::Mm(kTitleHeight)));
    titleView->OnDraw = [this](uiView* view, Canvas* canvas) {
        const RectF& f = view->frame;
        SetCardFontFitting(canvas, title, titleSize, f.Width());
        canvas->SetTextColor(titleColour != 0 ? Color(titleColour) : ModeColorLabel());
        DrawTextLeftAt(canvas, title, f.left, f.top, f.bottom);
    };
    // A refused child still belongs to this function, so it is deleted here. The build then stops,
    // because both lines below take their left edge from the title.
    if (!AddChild(titleView)) {
        delete titleView;
        return;
    }

    // Top and bottom of the two lines as fractions of the group's height. The bands overlap, but
    // the text is centred in each: in a group 100 high they run 25 to 70 and 55 to 100, with
    // middles at 47.5 and 77.5.
    const float bands[2][2] = {{0.25f, 0.70f}, {0.55f, 1.0f}};
    for (int line = 0; line < 2; ++line) {
        auto* view = new uiView;
        view->id = line == 0 ? CardViewId::kPointDistance : CardViewId::kPointTime;
        view->SetX(uiDimension::Relative(0, uiAnchor::Of(0, titleView)));
        view->SetWidth(uiDimension::Relative(1, uiAnchor::Of(1, this)));
        view->SetY(uiDimension::Between(0, uiAnchor::Of(0, this), uiAnchor::Of(1, this), bands[line][0], uiLength{}));
        view->SetHeight(
            uiDimension::Between(1, uiAnchor::Of(0, this), uiAnchor::Of(1, this), bands[line][1], uiLength{}));
        if (line == 0) {
            view->OnDraw = [this](uiView* self, Canvas* canvas) {
                DrawPointLine(canvas, self, distanceValue, distanceUnit, valueSize);
            };
        } else {
            view->OnDraw = [this](uiView* self, Canvas* canvas) {
                DrawPointLine(canvas, self, timeValue, timeUnit, valueSize);
            };
        }
        // Unlike the title, a refused line does not end the build, since the other line does not
        // depend on it.
        if (!AddChild(view)) {
            delete view;
        }
    }
}

void ImageGroup::Refresh(const std::wstring& bearing, double range, double timeToGo)
{
    title = bearing.empty() || bearing == L"-1" ? std::wstring(L"---") : bearing + L"°";
    // The colour is fixed at this moment, so after a change of display mode the title keeps the
    // old one until the next Refresh.
    titleColour = ModeColorText().Word();
    // An exact comparison works because -1 is a marker passed in as it is, not a computed
    // distance.
    if (range == -1.0) {
        distanceValue = L"-.-";
        distanceUnit.clear();
        timeValue.clear();
        timeUnit.clear();
    } else {
        const CardValue distance = FormatCardDistance(range);
        distanceValue = distance.value;
        distanceUnit = distance.unit;
        // This catches NaN as well as infinity, so neither reaches the time formatter.
        if (!std::isfinite(timeToGo)) {
            timeValue = L"-.-";
            timeUnit.clear();
        } else {
            const CardValue time = FormatCardTime(timeToGo);
            timeValue = time.value;
            timeUnit = time.unit;
        }
    }
    // Pixel sizes are worked out anew each time, so they follow the pixel size in force.
    titleSize = Units(kTextSize);
    valueSize = Units(kTextSize);
}

}  // namespace UI
