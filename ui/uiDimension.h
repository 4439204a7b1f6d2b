// A layout rule: where a view lies along one axis (a position) or how long it is (a size), computed from anchor
// points on other views of the same pack. A view holds two rules per axis; the layout pass of its pack evaluates them
// once the views they refer to are placed (ui/uiPack.h).
#pragma once

#include <cstdint>

#include "ui/uiTypes.h"

namespace Velkor {

class uiView;

// A point on a reference view along the rule's axis: left + (right − left) × fraction of the reference's frame
// (top and bottom for vertical rules). The reference is the view when one is given, otherwise the view with the id
// in the same pack; id 0 is the pack's root group.
struct uiAnchor {
    float fraction = 0.0f;
    uiViewId id = kRootGroupId;
    uiView* view = nullptr;

    static constexpr uiAnchor OfId(float fraction, uiViewId id) { return {fraction, id, nullptr}; }
    static constexpr uiAnchor Of(float fraction, uiView* view) { return {fraction, kNoViewId, view}; }
};

enum class uiDimensionKind : int32_t {
    // The point at selfFraction of the view's extent lies at the anchor plus the offset.
    Position = 0,
    // The point at selfFraction lies t of the way from anchor to anchorB, plus the offset.
    PositionBetween = 1,
    // The extent is (anchorB − anchor) × factor, limited by minimum and maximum (a value of exactly 0 is no limit).
    SizeBetween = 2,
    // The extent is the fixed size.
    SizeFixed = 3,
    // The extent comes from the view's MeasureWidth or MeasureHeight handler.
    SizeMeasured = 4,
};

// One rule record with the fields of every kind; each kind reads only its own.
struct uiDimension {
    uiDimensionKind kind = uiDimensionKind::SizeFixed;
    // The result of the last evaluation, in pixels.
    float value = 0.0f;
    // Evaluated in the running layout.
    bool resolved = false;

    float selfFraction = 0.0f;
    uiAnchor anchor;
    uiAnchor anchorB;
    float t = 0.0f;
    float factor = 1.0f;
    uiLength offset;
    uiLength minimum;
    uiLength maximum;
    uiLength size;

    // A position with offset 0.
    static uiDimension Relative(float selfFraction, uiAnchor anchor);
    static uiDimension RelativeOffset(float selfFraction, uiAnchor anchor, uiLength offset);
    static uiDimension Between(float selfFraction, uiAnchor a, uiAnchor b, float t, uiLength offset);
    static uiDimension Span(uiAnchor a, uiAnchor b, float factor, uiLength minimum, uiLength maximum);
    static uiDimension Fixed(uiLength size);
    static uiDimension Measured();

    bool IsSize() const;
    bool IsPosition() const;
};

}  // namespace Velkor
