// The overlay layers: everything drawn over the chart cells (targets, own ship, routes, marks, tools, notices,
// corrections, CPA and meeting graphics, map tips). Read this first when you write or change a layer.
//
// Each layer is a Velkor::TrackingLayer (render/TrackingLayer.h) of its own class, in a file named after the class.
// The main chart view holds them in two lists (render/ChartView.h), filled once by the first paint while the view is
// still disabled (overlays/ViewLayers.h gives the order), never changed while it renders:
// - raster layers are drawn into the chart image by the render thread, after the chart, in list order; their
//   output moves with the image until the next render, and a redraw request abandons the render before the next
//   layer (the abandoned image is never shown);
// - overlay layers are drawn by the UI thread on every paint, over the image and under the north arrow and the
//   scale bar, so what they show moves smoothly between renders.
// Both lists hand every layer a copy of the view transform: convert and measure with it, never with the live view.
//
// The rules every layer keeps:
// - Painters: raster layers alone may use the render thread's process-wide painters (TheChartPainter(),
//   TheChartTextPainter()); an overlay layer builds its own chart painter and text painter for each draw.
// - Abort: a raster layer polls RenderAbortRequested() (chart/EngineServices.h) between items (targets, records,
//   marks, waypoints) and returns at once when it holds.
// - Threads: a raster layer never reads UI-thread state (the view tree, ChartEditState); what it needs of it, the
//   UI thread publishes as a snapshot under a mutex, which the layer copies.
// - Locks: a store's lock is held only to copy out of the store or to walk it, never two store locks at once
//   (the target table's and the own ship's least of all), and never while text is drawn when a copy will do.
// - A change to data that a raster layer shows is made with the render thread paused where the store says so
//   (RenderPauseGuard) and is followed by a redraw request.
// - Pictures: an overlay layer describes its drawing at every paint (PreparePaint, render/TrackingLayer.h) so that
//   the paint can show the picture of an earlier draw while nothing the layer shows has changed
//   (render/OverlayPaintCache.h). Its key holds every value the drawing reads (the transform, the pitch, the
//   palettes and text scale, its data, the pointer and tool state); PreparePaint does what the layer does at every
//   paint besides drawing (anchors, published boxes), and the Draw that follows in the same paint draws what the
//   key describes. A layer whose drawing depends on the clock keys what the clock decides (a fix that is fresh or
//   not), never the time; a cheap layer may be described by a dry draw (DescribeByDrawing).
//
// Sizes are millimetres of screen, turned into pixels by the pixel pitch (PixelSizeMm(), read on every draw); screen
// coordinates are rounded half away from zero; the middle of two int32 coordinates is taken in 64 bits (world
// centimetres east of about 96.5 degrees E, and far off-screen points, overflow an int32 sum). The functions below do
// this arithmetic; use them rather than writing it again.
#pragma once

#include <cstdint>

namespace Velkor {

// Millimetres of screen in pixels at the pixel pitch (millimetres per pixel); 0 for a pitch that is not positive.
float MillimetresToPixels(double millimetres, float pixelPitchMm);

// The standard overlay pen: 0.2 mm, at least one pixel.
float StandardPenWidth(float pixelPitchMm);

// The display scale denominator: 1000 / pixel pitch (mm) / view scale (pixels per metre); 0 when either is not
// positive.
double DisplayScaleDenominator(float pixelPitchMm, double viewScale);

// A screen coordinate: rounded half away from zero (2.5 gives 3, -2.5 gives -3), clamped to the int32 range; NaN
// gives 0.
int32_t RoundHalfAway(double value);

// The middle of two int32 coordinates, their sum taken in 64 bits and halved towards zero, as an int32 halving
// would when it does not overflow.
int32_t Midpoint(int32_t a, int32_t b);

}  // namespace Velkor
