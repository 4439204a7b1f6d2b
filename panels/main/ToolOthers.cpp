#include "panels/main/ToolOthers.h"

#include "panels/main/MainViewIds.h"

using namespace Velkor;

namespace UI {

namespace {

// Layout units (millimetres).
constexpr float kGapToTitleBar = 5.0f;
constexpr float kWidth = 8.0f;
constexpr float kTop = 5.0f;
constexpr float kHeight = 24.0f;

}  // namespace

ToolOthers::ToolOthers()
{
    id = MainViewId::kOtherToolsPanel;
    SetX(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(0.0f, MainViewId::kTitleBar),
                                     uiLength::Mm(-kGapToTitleBar)));
    SetWidth(uiDimension::Fixed(uiLength::Mm(kWidth)));
    SetY(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, kRootGroupId), uiLength::Mm(kTop)));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kHeight)));
}

ToolOthers::~ToolOthers() = default;

void ToolOthers::BuildButtons(ToolOthers*) {}

}  // namespace UI
