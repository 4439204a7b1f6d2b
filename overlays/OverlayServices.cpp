#include "overlays/OverlayServices.h"

#include "overlays/CPALyr.h"
#include "overlays/MeetingLayer.h"
#include "overlays/ViewLayers.h"

namespace Velkor {

namespace {

std::vector<std::string>& Built()
{
    static std::vector<std::string> names;
    return names;
}

void Build(const char* name, void (*make)())
{
    make();
    Built().emplace_back(name);
}

}  // namespace

void AddOverlayHooks(AppCoreHooks& hooks)
{
    hooks.overlays.addViewLayers = &AddViewLayers;
    hooks.overlays.handOverMapTips = &HandOverMapTips;
    hooks.overlays.buildProcessObjects = &BuildOverlayProcessObjects;
}

void BuildOverlayProcessObjects()
{
    if (!Built().empty()) {
        return;
    }
    // In the order of the program's process-wide objects: each store after those it uses.
    Build("CPA layer handle", [] { CPALyr::Current(); });
    Build("meeting layer handle", [] { MeetingLayer::Current(); });
}

const std::vector<std::string>& BuiltOverlayProcessObjects()
{
    return Built();
}

}  // namespace Velkor
