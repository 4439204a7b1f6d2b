// A plain view standing in for a panel the playback strip places itself against (the tool bar, the chart tools
// panel): the full height of the root, from `left` to `right` pixels across. For the strip's tests and its pictures.
#pragma once

#include "ui/uiRootPack.h"

namespace Velkor::PlaybackTesting {

inline void AddStandInView(uiRootPack& root, uiViewId viewId, float left, float right)
{
    auto* view = new uiView;
    view->id = viewId;
    view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(left)));
    view->SetWidth(uiDimension::Fixed(uiLength::Px(right - left)));
    view->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
    view->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
    root.AddToRoot(view);
}

}  // namespace Velkor::PlaybackTesting
