/*
 * Gathers the route names of the local and the shared store into the model's rows and draws a
 * notice when there are none. The list owns the model, while the base list and the model hold
 * plain pointers across, so teardown order matters.
 */
#include "panels/route/RouteList.h"

#include <string_view>
#include <vector>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "overlays/RouteStore.h"
#include "render/Canvas.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr std::wstring_view kNoRoutes = L"还没有航线";

void AppendSection(std::vector<RouteListRow>& rows, std::wstring_view header, const std::vector<std::string>& names,
                   bool shared)
{
    if (names.empty()) {
        return;
    }
    rows.push_back(RouteListRow{std::wstring(header), true, shared});
    for (const std::string& name : names) {
        rows.push_back(RouteListRow{Utf8ToWide(name), false, shared});
    }
}

}  // namespace

RouteList::RouteList() : ownModel_(std::make_unique<RouteModel>(this))
{
    OnDrawBackground = &RouteList::DrawEmpty;
    SetModel(ownModel_.get());
}

RouteList::~RouteList()
{
    // The packs go back to the model's pool, so this has to run while the model still exists.
    ClearItemViews();
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
    // ownModel_ is destroyed before the base class, whose destructor must not find a dangling
    // model.
    model = nullptr;
}

void RouteList::BuildSections()
{
    RouteModel& m = Model();
    m.rows.clear();
    AppendSection(m.rows, Texts::RouteSections::kMyRoutes, LocalRoutes().RouteNames(), false);
    AppendSection(m.rows, Texts::RouteSections::kSharedRoutes, SharedRoutes().RouteNames(), true);
    m.currentName = LocalRoutes().ActiveRouteName();
    // The local store wins when both have an active route.
    if (m.currentName.empty()) {
        m.currentName = SharedRoutes().ActiveRouteName();
    }
}

void RouteList::DrawEmpty(uiList* list, Canvas* canvas)
{
    if (list == nullptr || canvas == nullptr || list->frame.Width() <= 0 || list->frame.Height() <= 0) {
        return;
    }
    if (list->model != nullptr && list->model->Count() > 0) {
        return;
    }
    canvas->SetTextColor(kEmptyTextColour);
    canvas->SetFont(kFontMain, kEmptyTextUnits / PixelSizeMm(), false, false);
    const RectF& f = list->frame;
    const RectF box = canvas->MeasureText(0, 0, kNoRoutes);
    // Subtracting the measured left and top cancels the text's own offset: width 200, text 80 wide
    // with left 2, gives x = 58.
    canvas->DrawText(f.left + (f.Width() - box.Width()) / 2 - box.left,
                     f.top + (f.Height() - box.Height()) / 2 - box.top, kNoRoutes);
}

}  // namespace UI
