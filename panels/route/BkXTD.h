// The cross-track indicator (kind -1, 9 layout units high): a small block that lives only in the route navigation
// block's inner shelf (panels/route/BkRoute.h). On the left the ship's distance off the route line in whole metres,
// with a red triangle pointing left when she is left of the line and a lime one pointing right when she is right of
// it, the number red while the deviation alarm is on; on the right the label "方位" over the rhumb-line bearing from
// the own ship to the next waypoint of the current route.
//
// The members are refreshed by UpdateTexts, which the route block runs at every paint of the indicator's root group
// (before its views draw). It reads the route-progress texts and the own-ship status (traffic/TrafficInterface.h),
// the deviation alarm and the own position under the own-ship mutex, and the next waypoint of the current route
// under its route store's mutex (overlays/RouteStore.h); never two of these locks at once.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/uiBlock.h"

namespace UI {

class TextView;

// The views of the indicator.
constexpr Velkor::uiViewId kCrossTrackValueView = 10;
constexpr Velkor::uiViewId kBearingLabelView = 11;
constexpr Velkor::uiViewId kBearingValueView = 12;

// The cross-track distance in metres as shown: ">999" above 999 m, else the magnitude rounded half away from zero.
std::string CrossTrackText(double metres);
// The bearing in degrees with one decimal, 0.0 to 359.9, and the degree sign (UTF-8).
std::string BearingText(double degrees);

class BkXTD : public Velkor::uiBlock {
public:
    // Builds the pack and its three views.
    BkXTD();
    ~BkXTD() override = default;

    int BlockId() const override;
    // 0 without a host shelf; else the stored width when above 0, else the host's width.
    float Width() const override;
    float Height() const override;

    // Refreshes the members from the providers; without a valid fix or without a route being steered (no progress
    // texts) only the texts change ("-.-", "---").
    void UpdateTexts();
    // The draw handler of view 10: the magnitude, and the triangle of the side.
    void DrawCrossTrack(Velkor::uiView* view, Velkor::Canvas* canvas);

    // The deviation alarm was on at the last update with a fix.
    bool alarm = false;
    // ">999", whole metres, or "-.-".
    std::string crossTrackText;
    std::wstring labelText;
    // "---" or the bearing with the degree sign (UTF-8).
    std::string bearingText;
    // Layout units; a width of 0 takes the host's.
    int32_t height = 9;
    int32_t width = 0;
    // -1 left of the line, 1 right of it, 0 on it or not known.
    int8_t side = 0;

private:
    TextView* value_ = nullptr;
    TextView* label_ = nullptr;
    TextView* bearing_ = nullptr;
};

}  // namespace UI
