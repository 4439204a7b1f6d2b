// Draws the range markers. An overlay layer: drawn over the chart image on the UI thread at every paint
// (overlays/OverlayRules.h).
//
// Every marker with a centre has an anchored centre moved to the own ship or target it follows (FollowToolAnchor),
// then gets a blue dot of 0.5 mm at the centre and its rings in the display mode's ring green,
// pen max(1 px, 0.2 mm). Ring i's screen radius is the screen distance from the centre to the rhumb destination
// i x spacing x 1852 m due south (clamped to +-85.08405905 degrees and +-180 degrees); a ring is stroked only when
// its bounding square meets the view. While the range-marker tool is on, a ring is hovered and picking is enabled,
// each marker puts its ring label at the pointer: a black line from the centre while this marker's ring is dragged,
// a cross of 1.5 mm, and BearingLineLabel of the grabbed ring's radius and the course from the pointer to the centre.
//
// At a paint the layer first follows the anchors and works the drawing out (PreparePaint, PlanRangeMarkers), so that
// the overlay pass keeps its picture while neither the view, the markers, the palette nor the labels change
// (render/OverlayPaintCache.h); the Draw that may follow in the same paint draws that plan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/GeometryTypes.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class FRM;
struct RouteGeometry;

// The screen radius of ring i of the marker (its centre set): the screen distance from the centre to the rhumb
// destination i x spacing x 1852 m due south, clamped to the projection's latitude range and +-180 degrees. False
// when the destination cannot be computed. The second form takes the chart set's projection and ellipsoid as read
// once for many rings.
bool RingScreenRadius(const FRM& marker, int32_t ring, const ViewTransform& transform, float& radius);
bool RingScreenRadius(const FRM& marker, int32_t ring, const ViewTransform& transform, const RouteGeometry& geometry,
                      float& radius);

// What one draw of the range markers shows, worked out (anchors followed) before anything is drawn: the pens, the
// ring colour, the label settings and, for every marker with a centre in list order, its centre, the radii of the
// rings stroked and its ring label.
struct RangeMarkerDrawing {
    struct Marker {
        IntPoint centre;
        std::vector<float> radii;
        // The ring label at the pointer: shown, with the line from the centre while this marker's ring is dragged.
        bool label = false;
        bool dragLine = false;
        std::wstring text;
    };
    float pitch = 0.0f;
    float pen = 1.0f;
    float dot = 0.0f;
    float cross = 0.0f;
    Color ringColour;
    float textScale = 1.0f;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    // The ring labels' text and box in the palette in use (ToolLabelColoursOf); 0 while no marker is labelled.
    uint32_t labelTextColour = 0;
    uint32_t labelBoxColour = 0;
    std::vector<Marker> markers;
};

// Follows every marker's anchor and works out what the layer draws with the transform. UI thread.
RangeMarkerDrawing PlanRangeMarkers(const ViewTransform& transform);

class FRMLyer : public TrackingLayer {
public:
    // The centre dots and the rings go through Canvas::DrawRepeatedCircle: each radius is drawn by Cairo once and
    // that drawing painted again by Cairo at every centre and paint after.
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
    // Follows the anchors and keys the drawing: the transform and everything PlanRangeMarkers gives.
    bool PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key) override;

private:
    RangeMarkerDrawing planned_;
    uint64_t plannedIn_ = 0;
};

}  // namespace Velkor
