#include "ui/uiDimension.h"

namespace Velkor {

uiDimension uiDimension::Relative(float selfFraction, uiAnchor anchor)
{
    return RelativeOffset(selfFraction, anchor, uiLength{});
}

uiDimension uiDimension::RelativeOffset(float selfFraction, uiAnchor anchor, uiLength offset)
{
    uiDimension rule;
    rule.kind = uiDimensionKind::Position;
    rule.selfFraction = selfFraction;
    rule.anchor = anchor;
    rule.offset = offset;
    return rule;
}

uiDimension uiDimension::Between(float selfFraction, uiAnchor a, uiAnchor b, float t, uiLength offset)
{
    uiDimension rule;
    rule.kind = uiDimensionKind::PositionBetween;
    rule.selfFraction = selfFraction;
    rule.anchor = a;
    rule.anchorB = b;
    rule.t = t;
    rule.offset = offset;
    return rule;
}

uiDimension uiDimension::Span(uiAnchor a, uiAnchor b, float factor, uiLength minimum, uiLength maximum)
{
    uiDimension rule;
    rule.kind = uiDimensionKind::SizeBetween;
    rule.anchor = a;
    rule.anchorB = b;
    rule.factor = factor;
    rule.minimum = minimum;
    rule.maximum = maximum;
    return rule;
}

uiDimension uiDimension::Fixed(uiLength size)
{
    uiDimension rule;
    rule.kind = uiDimensionKind::SizeFixed;
    rule.size = size;
    return rule;
}

uiDimension uiDimension::Measured()
{
    uiDimension rule;
    rule.kind = uiDimensionKind::SizeMeasured;
    return rule;
}

bool uiDimension::IsSize() const
{
    return kind == uiDimensionKind::SizeBetween || kind == uiDimensionKind::SizeFixed ||
           kind == uiDimensionKind::SizeMeasured;
}

bool uiDimension::IsPosition() const
{
    return kind == uiDimensionKind::Position || kind == uiDimensionKind::PositionBetween;
}

}  // namespace Velkor
