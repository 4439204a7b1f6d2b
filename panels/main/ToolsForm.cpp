#include "panels/main/ToolsForm.h"

#include "panels/main/MainViewIds.h"
#include "render/Canvas.h"
#include "ui/UiColors.h"

using namespace Velkor;

namespace UI {

namespace {

// Layout units (millimetres).
constexpr float kHeight = 32.9f;

}  // namespace

ToolsForm::ToolsForm()
{
    id = MainViewId::kChartToolsPanel;
    SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, MainViewId::kTitleBar)));
    SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, MainViewId::kTitleBar)));
    SetY(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kHeight)));
    OnDraw = [](uiView* view, Canvas* canvas) {
        if (view->frame.Width() > 0.0f && view->frame.Height() > 0.0f) {
            canvas->SetColor(kColorPanel);
            canvas->DrawRect(view->frame, PaintMode::Fill);
        }
    };
}

ToolsForm::~ToolsForm() = default;

void ToolsForm::BuildChartTools(ToolsForm*) {}

}  // namespace UI
