#include "app/ProcessObjects.h"

#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/RulerStore.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "chart/PortrayalSettings.h"
#include "render/ChartView.h"
#include "ui/CompositeStyles.h"

namespace Velkor {

namespace {

std::vector<std::string>& Built()
{
    static std::vector<std::string> names;
    return names;
}

// The name goes first, so that the objects a builder builds follow the builder's own name.
void Build(const char* name, void (*make)())
{
    Built().emplace_back(name);
    make();
}

}  // namespace

void BuildProcessObject(const char* name, void (*make)())
{
    Build(name, make);
}

void BuildProcessObjects()
{
    if (!Built().empty()) {
        return;
    }
    Build("position results flag", [] { TakePositionResultsChanged(); });
    Build("portrayal settings", [] { CurrentPortrayalSettings(); });
    Build("engine clock", [] { CurrentClock(); });
    Build("WGS-84 ellipsoid", [] {
        DefaultEllipsoid();
        DefaultProjection();
    });
    Build("view mutex and main chart view", [] {
        ViewMutex();
        MainChartView();
    });
    Build("later subsystems", [] {
        const AppCoreHooks& hooks = CurrentAppCoreHooks();
        if (hooks.buildProcessObjects) {
            hooks.buildProcessObjects();
        }
        // The overlays build on the traffic and network objects.
        if (hooks.overlays.buildProcessObjects) {
            hooks.overlays.buildProcessObjects();
        }
    });
    Build("ruler", [] { RulerStore::Instance(); });
    Build("settings record", [] { CurrentSettings(); });
    Build("composite style lists", [] {
        PointMarkStyles();
        LineMarkStyles();
        AreaMarkStyles();
    });
    Build("chart edit record", [] { CurrentChartEditState(); });
}

const std::vector<std::string>& BuiltProcessObjects()
{
    return Built();
}

}  // namespace Velkor
