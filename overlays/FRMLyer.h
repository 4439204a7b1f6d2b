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
#pragma once

#include <cstdint>

#include "render/TrackingLayer.h"

namespace Velkor {

class FRM;

// The screen radius of ring i of the marker (its centre set): the screen distance from the centre to the rhumb
// destination i x spacing x 1852 m due south, clamped to the projection's latitude range and +-180 degrees. False
// when the destination cannot be computed.
bool RingScreenRadius(const FRM& marker, int32_t ring, const ViewTransform& transform, float& radius);

class FRMLyer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
};

}  // namespace Velkor
