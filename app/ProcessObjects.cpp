#include "app/ProcessObjects.h"

#include <functional>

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

void Build(const char* name, void (*make)())
{
    make();
    Built().emplace_back(name);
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
    BuildHookedProcessObjects(CurrentAppCoreHooks(), Built());
    Build("ruler", [] { RulerStore::Instance(); });
    Build("settings record", [] { CurrentSettings(); });
    Build("composite style lists", [] {
        PointMarkStyles();
        LineMarkStyles();
        AreaMarkStyles();
    });
    Build("chart edit record", [] { CurrentChartEditState(); });
}

void BuildHookedProcessObjects(const AppCoreHooks& hooks, std::vector<std::string>& built)
{
    struct Group {
        const char* name;
        const std::function<void()>& build;
    };
    for (const Group& group :
         {Group{"traffic", hooks.traffic.buildProcessObjects}, Group{"network", hooks.network.buildProcessObjects},
          Group{"cloud configuration", hooks.cloud.buildProcessObjects},
          Group{"space", hooks.space.buildProcessObjects},
          // The overlays build on the traffic and network objects.
          Group{"overlays", hooks.overlays.buildProcessObjects}}) {
        // The group's name goes first, so that the objects its builder records follow it.
        built.emplace_back(group.name);
        if (group.build) {
            group.build();
        }
    }
}

const std::vector<std::string>& BuiltProcessObjects()
{
    return Built();
}

}  // namespace Velkor
