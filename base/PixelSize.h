// The size of one screen pixel in millimetres: the bridge from millimetre sizes of the chart drawing (symbols, pens,
// texts, labels, the chart selection's minimum sizes) to pixels. 0.2 until the screen size is known.
//
// The rendering engine's pixel-size setting is the only writer, and it stores the value with the render thread
// paused; readers on any thread see a whole value.
#pragma once

namespace Velkor {

constexpr float kDefaultPixelSizeMm = 0.2f;

float PixelSizeMm();
// Stores a new value without any side effect; positive values only (others are ignored).
void StorePixelSizeMm(float millimetres);

}  // namespace Velkor
