// Drawing and resource utilities shared by views: a view's background, text aligned in a rectangle, the image cache
// of PNG resources by id, and the shared scratch layer for measuring text outside a paint.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "render/CanvasTypes.h"

namespace Velkor {

class Canvas;
class Image;
class OffscreenLayer;
class uiView;

// Fills and/or outlines the view's frame: fill and stroke are colour words 0xAABBGGRR (0 is none), the stroke width
// is in millimetres. Nothing for a null view or canvas, an empty frame, or neither colour.
void DrawViewBackground(uiView* view, Canvas* canvas, uint32_t fill, uint32_t stroke, float strokeWidthMm);

// Draws the text in the rectangle. Horizontal alignment 0 left, 1 centre, 2 right; vertical 0 top, 1 bottom,
// 2 middle. With layout, the canvas lays the text out in the rectangle on one line trimmed with an ellipsis; without,
// the measured one-line box is placed by the alignment (and may overhang the rectangle).
void DrawTextAligned(Canvas* canvas, std::wstring_view text, const RectF& rect, int horizontal, int vertical,
                     bool layout);

// The image of the PNG resource with the id (low 16 bits; resource name "#<id>"), decoded once and owned by the
// cache for the life of the process (or until FreeCachedImages). Null when there is no such resource or it does not
// decode; a failure is not cached, so a later call tries again. The cache key is the id alone. UI thread only.
Image* GetCachedImage(int32_t id, std::wstring_view type);
// Frees every cached image (the application core does so at shutdown).
void FreeCachedImages();
// The resource name of an image id: "#" and the low 16 bits in decimal.
std::string ImageResourceName(int32_t id);

// One 256 × 256 off-screen layer for the whole process, made on the first call (safe when threads race to it).
OffscreenLayer& SharedScratchImage();

}  // namespace Velkor
