// The map-tips popups among a root pack's children, in the order they are drawn.
#pragma once

#include <vector>

#include "overlays/MapTipsPopup.h"
#include "panels/main/MapTips.h"
#include "ui/uiRootPack.h"

namespace UI {

inline std::vector<MapTips*> PopupsIn(Velkor::uiRootPack& root)
{
    std::vector<MapTips*> popups;
    for (Velkor::uiView* child : root.rootGroup.children) {
        if (auto* tips = dynamic_cast<MapTips*>(Velkor::AsMapTipsPopup(child))) {
            popups.push_back(tips);
        }
    }
    return popups;
}

}  // namespace UI
