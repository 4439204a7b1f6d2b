/*
 * Turns the progress along the route into a distance with a side and a bearing, and paints them in
 * three views. The constructor lays the views out and gives them draw handlers that read the
 * block's members at paint time, so fresh values need no setter calls. UpdateTexts gathers the
 * readings into those members, copying shared data out under short locks and computing after their
 * release. DrawCrossTrack then combines distance, side and alarm into a coloured number with a
 * triangle beside it.
 */
#include "panels/route/BkXTD.h"

#include <cmath>
#include <mutex>

#include "app/RouteSelection.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "overlays/RouteStore.h"
#include "panels/main/InfoBlock.h"
#include "panels/route/RouteReadings.h"
#include "render/Canvas.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"
#include "ui/uiGlyphs.h"
#include "ui/uiShelf.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr double kLargestShownCrossTrack = 999.0;
constexpr float kValueInset = 1.5f;
constexpr float kLabelHeight = 4.0f;
// The value's text band is this far inside the view's top and bottom.
constexpr float kTextBandInset = 0.5f;
// The side triangle's base lies this share of the view's height in from its outer edge.
constexpr float kTriangleDepth = 0.4f;

uiAnchor Root(float fraction)
{
    return uiAnchor::OfId(fraction, kRootGroupId);
}

TextView* AddView(BkXTD* block, uiViewId id, float fontFactor, bool bold)
{
    auto* view = new TextView;
    view->id = id;
    view->fontFactor = fontFactor;
    view->bold = bold;
    // Views find their neighbours by id, so the id is set before the view joins the pack.
    block->pack.AddToRoot(view);
    return view;
}

// The own position in degrees under the own-ship mutex; false while it is not valid.
bool OwnPosition(double& latitude, double& longitude)
{
    OwnShipState& own = OwnShipState::Instance();
    int32_t microLatitude = 0;
    int32_t microLongitude = 0;
    {
        // Both halves are copied under one lock so that they belong to the same fix. They are
        // integers in millionths of a degree: 31234567 becomes 31.234567.
        std::lock_guard lock(own.Mutex());
        microLatitude = own.ownShip.latitude;
        microLongitude = own.ownShip.longitude;
    }
    if (!IsValidPosition(microLatitude, microLongitude)) {
        return false;
    }
    latitude = microLatitude / 1e6;
    longitude = microLongitude / 1e6;
    return true;
}

// The next waypoint of the current route (the local store's when the route-location flag says local, else the
// shared store's), copied under that store's mutex; false without one.
bool NextWaypoint(RouteWaypoint& waypoint)
{
    RouteStore& store = ActiveRouteIsLocal() ? LocalRoutes() : SharedRoutes();
    ActiveRouteCopy route;
    // The leg is tested for being negative before the cast, because -1 as size_t would be a huge
    // index. A leg equal to the number of waypoints is refused too, so an empty route never yields
    // a waypoint.
    if (!store.CopyActiveRoute(route) || route.leg < 0 || static_cast<size_t>(route.leg) >= route.waypoints.size()) {
        return false;
    }
    waypoint = route.waypoints[static_cast<size_t>(route.leg)];
    return true;
}

}  // namespace

// The sign is dropped here and shown by the triangle instead: -12.5 gives "13". The limit is
// tested before rounding, so 999.4 gives ">999" and not "999". The negated comparison also sends a
// value that is no number to ">999", keeping it away from lround.
std::string CrossTrackText(double metres)
{
    const double magnitude = std::fabs(metres);
    if (!(magnitude <= kLargestShownCrossTrack)) {
        return ">999";
    }
    return std::to_string(std::lround(magnitude));
}

std::string BearingText(double degrees)
{
    return FormatBearingDegrees(degrees, 1) + "\u00B0";
}

BkXTD::BkXTD()
{
    pack.rootGroup.OnDraw = [](uiView*, Canvas*) {};

    value_ = AddView(this, kCrossTrackValueView, 0.8f, true);
    value_->SetX(uiDimension::RelativeOffset(0.0f, Root(0.0f), uiLength::Mm(kValueInset)));
    value_->SetWidth(uiDimension::Relative(1.0f, Root(0.4f)));
    value_->SetY(uiDimension::RelativeOffset(0.0f, Root(0.0f), uiLength::Mm(-kTextBandInset)));
    value_->SetHeight(uiDimension::RelativeOffset(1.0f, Root(1.0f), uiLength::Mm(-kTextBandInset)));
    // This replaces the TextView's own drawing altogether, unlike the two handlers below, which
    // wrap it. All three capture the block's address, so the block must stay in place while its
    // views can draw.
    value_->OnDraw = [this](uiView* view, Canvas* canvas) { DrawCrossTrack(view, canvas); };

    label_ = AddView(this, kBearingLabelView, 0.7f, false);
    label_->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kCrossTrackValueView)));
    label_->SetWidth(uiDimension::Relative(1.0f, Root(1.0f)));
    label_->SetY(uiDimension::Relative(0.0f, Root(0.0f)));
    label_->SetHeight(uiDimension::Fixed(uiLength::Mm(kLabelHeight)));
    // The view's original handler is captured before the assignment replaces it. Colour and text
    // are set first, since the wrapped handler draws from them.
    label_->OnDraw = [this, wrapped = label_->OnDraw](uiView* view, Canvas* canvas) {
        label_->textColour = ModeColorLabel();
        label_->text = labelText;
        wrapped(view, canvas);
    };

    bearing_ = AddView(this, kBearingValueView, 0.8f, true);
    bearing_->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kCrossTrackValueView)));
    bearing_->SetWidth(uiDimension::Relative(1.0f, Root(1.0f)));
    // The bearing takes the height the label leaves: 9 - 4 = 5 units at the default block height.
    bearing_->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kBearingLabelView)));
    bearing_->SetHeight(uiDimension::Relative(1.0f, Root(1.0f)));
    bearing_->OnDraw = [this, wrapped = bearing_->OnDraw](uiView* view, Canvas* canvas) {
        bearing_->textColour = ModeColorText();
        bearing_->text = Utf8ToWide(bearingText);
        wrapped(view, canvas);
    };
}

int BkXTD::BlockId() const
{
    return static_cast<int>(BlockKind::CrossTrack);
}

float BkXTD::Width() const
{
    if (shelf == nullptr) {
        return 0.0f;
    }
    return width > 0 ? Units(static_cast<float>(width)) : HostShelfWidth(*this);
}

float BkXTD::Height() const
{
    return Units(static_cast<float>(height));
}

void BkXTD::UpdateTexts()
{
    // Cleared first so that the early return below leaves no triangle standing from an earlier
    // update.
    side = 0;
    labelText = L"方位";
    const RouteReadings readings = RouteReadings::Read();
    // Without a fix, or without a route being steered, there is no distance off the line (0 would read as on it).
    if (!readings.FixValid() || !readings.HasProgress()) {
        crossTrackText = "-.-";
        bearingText = "---";
        return;
    }
    const double crossTrack = readings.Number(RouteProgressText::CrossTrack);
    // The side comes from the unrounded distance, so -0.3 shows "0" with the left triangle.
    const int8_t shownSide = crossTrack < 0 ? -1 : (crossTrack > 0 ? 1 : 0);
    {
        OwnShipState& own = OwnShipState::Instance();
        // OwnPosition takes this same mutex further down, so the lock must end with this scope.
        std::lock_guard lock(own.Mutex());
        alarm = own.deviationAlarm != 0;
    }
    crossTrackText = CrossTrackText(crossTrack);
    // Stays in place when there is no next waypoint, no valid position or no rhumb line; the
    // distance is shown regardless.
    bearingText = "---";
    RouteWaypoint next;
    double latitude = 0.0;
    double longitude = 0.0;
    if (NextWaypoint(next) && OwnPosition(latitude, longitude)) {
        double course = 0.0;
        double distance = 0.0;
        if (CurrentTrafficEllipsoid().RhumbInverse(latitude, longitude, next.latitude, next.longitude, course,
                                                   distance)) {
            bearingText = BearingText(course);
        }
    }
    side = shownSide;
}

void BkXTD::DrawCrossTrack(uiView* view, Canvas* canvas)
{
    if (view == nullptr || canvas == nullptr) {
        return;
    }
    const RectF f = view->frame;
    const float h = f.Height();
    if (f.Width() <= 0 || h <= 0) {
        return;
    }
    // The early return in UpdateTexts keeps the last alarm but sets side to 0, so "-.-" stays in
    // the normal text colour.
    const Color colour = alarm && side != 0 ? ModeColorAlert() : ModeColorText();
    const std::wstring text = Utf8ToWide(crossTrackText);
    const float top = f.top + Units(kTextBandInset);
    const float bottom = f.bottom - Units(kTextBandInset);
    // The triangle's depth is taken off the text's span on its side, so the number is centred in
    // what remains. In a frame 200 wide and 90 high the depth is 36; with the left triangle the
    // text runs from 36 to 200, centred at 118.
    const float depth = kTriangleDepth * h;
    float left = f.left;
    float right = f.right;
    if (side < 0) {
        DrawStatusGlyph(canvas, f.left + depth, f.top, h, StatusGlyph::Left);
        left += depth;
    } else if (side > 0) {
        DrawStatusGlyph(canvas, f.right - depth, f.top, h, StatusGlyph::Right);
        right -= depth;
    }
    canvas->SetTextColor(colour);
    SetBlockFont(canvas, 0.7f * h, true);
    DrawTextCentredIn(canvas, text, left, right, top, bottom);
}

}  // namespace UI
