// The views the overlay benchmarks draw into: a view of the canvas's size at a chart scale, centred on a position,
// without the snap to a whole world width a view on screen takes.
#pragma once

#include <cstdint>

#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"

namespace Velkor {

// A width × height view at 1:denominator for pixels of pixelMm millimetres, centred where the projection puts
// (longitude, latitude).
inline ViewTransform BenchView(int32_t width, int32_t height, double denominator, double pixelMm,
                               const MercatorProjection& projection, double longitude, double latitude)
{
    ViewTransform view;
    view.width = width;
    view.height = height;
    view.snapToWorldWidth = false;
    view.scale = 1000.0 / pixelMm / denominator;
    double x = 0.0;
    double y = 0.0;
    projection.Forward(longitude, latitude, x, y);
    view.SetCenter(x, y);
    return view;
}

}  // namespace Velkor
