// The meeting layer's scenes, one per palette ("meeting-day", "meeting-dusk", "meeting-night"): the meeting
// analysis run once over an own route through the middle of the view (two legs east, a crossing route joining at the
// middle waypoint), the own ship on the first leg at 4 m/s, in the open water a view width east of the cell. Ships: two slow ones ahead on the own route, close enough
// that their labels must be moved apart; one coming head-on on the second leg (named in Chinese); one on the
// crossing route that reaches the junction first and meets the own ship after it, picked, so its second point shows
// with the disc and triangle; one slow on the crossing route that joins behind the own ship (no marker). "TRIAL"
// stands across the top. Every label sits right of its marker and none overlaps another.
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/MeetingLayer.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "tests/traffic/MeetingFixtures.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr uint32_t kAheadFirst = 413100001;
constexpr uint32_t kAheadSecond = 413100002;
constexpr uint32_t kHeadOn = 413100003;
constexpr uint32_t kJoiningFirst = 413100004;
constexpr uint32_t kJoiningBehind = 413100005;

MeetingState& SceneMeetings()
{
    static MeetingState state;
    return state;
}

// A route of legs from a start, in the traffic projection of the chart set.
RouteSnapshot SceneRoute(const std::string& name, double latitude, double longitude,
                         std::initializer_list<TestSupport::Leg> legs)
{
    return TestSupport::RouteFromLegs(name, latitude, longitude, legs, CurrentTrafficProjection());
}

bool AnalyseShip(MeetingState& state, uint32_t mmsi, const std::string& name, const TestSupport::ShipFix& fix,
                 double course, double speed)
{
    return state.AnalyseTargetEncounter(mmsi, name, 120.0, 20.0, fix.latitude, fix.x, fix.y, course, speed);
}

bool SetUpMeetings(ChartView& view)
{
    // Into the open water a view width east of the cell, clear of the chart's own symbols.
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    double eastX = 0.0;
    double eastY = 0.0;
    transform.ScreenToWorld(transform.CentreX() + transform.width, transform.CentreY(), eastX, eastY);
    CenterViewOn(view, eastX, eastY);
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    const MercatorProjection projection = CurrentTrafficProjection();
    const Ellipsoid ellipsoid = CurrentTrafficEllipsoid();
    // The junction a little below the middle of the view; legs of 0.38 view widths on the ground.
    double x = 0.0;
    double y = 0.0;
    transform.ScreenToWorld(transform.CentreX(), transform.CentreY() + transform.height * 0.12, x, y);
    double longitude = 0.0;
    double latitude = 0.0;
    projection.Inverse(x, y, longitude, latitude);
    const double leg = 0.38 * transform.width / transform.scale * projection.ParallelRadius(latitude) / projection.a;
    double startLatitude = 0.0;
    double startLongitude = 0.0;
    ellipsoid.RhumbDirect(latitude, longitude, 270.0, leg, startLatitude, startLongitude);
    const RouteSnapshot east = SceneRoute("east", startLatitude, startLongitude, {{90.0, leg}, {90.0, leg}});
    double northLatitude = 0.0;
    double northLongitude = 0.0;
    ellipsoid.RhumbDirect(latitude, longitude, 0.0, leg, northLatitude, northLongitude);
    const RouteSnapshot cross = SceneRoute("cross", northLatitude, northLongitude, {{180.0, leg}, {180.0, leg}});

    MeetingState& state = SceneMeetings();
    if (!state.FindRouteJunctions(east, {cross})) {
        return false;
    }
    // Meetings at about 0.30, 0.33, 0.86 and 1.45 legs; the joiner's second point at 0.75 along the own route.
    const TestSupport::ShipFix own = TestSupport::ShipAlong(east, 0.1 * leg);
    if (!state.UpdateOwnOnRoute(0.16 * leg, own.latitude, own.x, own.y, 4.0, 90.0)) {
        return false;
    }
    // Names in code page 936: "长江 7" for the ship coming head-on.
    const bool analysed =
        AnalyseShip(state, kAheadFirst, "EAST STAR", TestSupport::ShipAlong(east, 0.25 * leg), 90.0, 1.0) &&
        AnalyseShip(state, kAheadSecond, "EAST MOON", TestSupport::ShipAlong(east, 0.27 * leg), 90.0, 1.0) &&
        AnalyseShip(state, kHeadOn, "\xB3\xA4\xBD\xAD 7", TestSupport::ShipAlong(east, 1.95 * leg), 270.0, 1.5) &&
        AnalyseShip(state, kJoiningFirst, "JOINER", TestSupport::ShipAlong(cross, 0.19 * leg), 180.0, 5.0) &&
        AnalyseShip(state, kJoiningBehind, "SLOW JOINER", TestSupport::ShipAlong(cross, 0.4 * leg), 180.0, 0.8);
    if (!analysed) {
        return false;
    }
    state.BuildMeetingResults();

    auto layer = std::make_shared<MeetingLayer>();
    layer->SetSummarySource([](MeetingSummary& summary) { SceneMeetings().GetMeetingSummary(summary); });
    layer->SetPickedMmsi(static_cast<int32_t>(kJoiningFirst));
    MeetingEnabled().store(true);
    TrialManoeuvre().store(true);
    AddViewOverlay(view.overlayLayers, layer);
    return view.overlayLayers.items.size() == 1;
}

void TearDownMeetings()
{
    MeetingEnabled().store(false);
    TrialManoeuvre().store(false);
    SceneMeetings().ResetMeetingTable();
}

}  // namespace

void AddMeetingScenes(std::vector<OverlayScene>& scenes)
{
    AddDayAndNightScenes(scenes, "meeting", &SetUpMeetings, &TearDownMeetings);
    constexpr uint8_t kDuskPalette = 1;
    OverlayScene dusk;
    dusk.name = "meeting-dusk";
    dusk.setUp = [](ChartView& view) {
        ApplySettingChange(SettingChange::Palette(kDuskPalette));
        return SetUpMeetings(view);
    };
    dusk.tearDown = [] {
        TearDownMeetings();
        ApplySettingChange(SettingChange::Palette(0));
    };
    scenes.push_back(dusk);
}

}  // namespace Velkor
