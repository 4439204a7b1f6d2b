// The canvas's private state, shared by its two source files (shapes and images; text). Private to render/:
// included only by them.
#pragma once

#include <memory>
#include <vector>

#include "render/Canvas.h"
#include "render/CanvasRecorder.h"
#include "render/internal/CircleStamps.h"
#include "render/internal/GraphicsInternal.h"

namespace Velkor {

// The coverages DrawPixelPolygon keeps (CanvasCoverage.cpp).
struct PolygonCoverages;
void FreePolygonCoverages(PolygonCoverages* coverages);

// A context on surface with the canvas's fill rule and antialiasing; null when it cannot be made. The surface is
// referenced by the context, not taken.
cairo_t* CreateCanvasContext(cairo_surface_t* surface);
struct PolygonCoveragesDeleter {
    void operator()(PolygonCoverages* coverages) const { FreePolygonCoverages(coverages); }
};

struct Canvas::Impl {
    CanvasState state;
    std::vector<CanvasState> stack;
    CanvasTarget targetKind = CanvasTarget::None;
    Image* boundImage = nullptr;           // image targets; not owned
    Image windowImage;                     // window targets: pixels of its own, or the presenter's frame buffer
    int windowStride = 0;                  // the frame buffer's stride while the window image views it
    WindowPresenter* presenter = nullptr;  // window targets; not owned
    cairo_t* cr = nullptr;
    // The device-space boxes of the clips pushed, oldest first (Cairo cannot pop a clip: Restore re-applies these).
    std::vector<RectF> clips;
    // The transform has no inverse: nothing is drawn until it changes.
    bool singularTransform = false;

    // Cached drawing objects.
    bool strokeStyle = false;  // cap, join and miter limit given to the context
    cairo_pattern_t* strokeBrush = nullptr;
    cairo_pattern_t* fillBrush = nullptr;
    cairo_pattern_t* imageBrush = nullptr;
    cairo_pattern_t* textBrush = nullptr;
    PangoLayout* lineFormat = nullptr;
    PangoLayout* rectFormat = nullptr;

    // The path being built.
    bool pathStarted = false;
    CanvasPath path;

    CanvasRecorder* recorder = nullptr;
    // Primitives go to the recorder only (Canvas::SetDryRun).
    bool dryRun = false;
    CanvasCacheStats stats;

    // The coverages of whole-pixel polygons painted lately; made on first need, let go with the target (a band
    // canvas keeps them for its next band).
    std::unique_ptr<PolygonCoverages, PolygonCoveragesDeleter> polygonCoverages;

    // Band targets (Canvas::DrawInBands): the image row that the target's first row holds (the target's device
    // offset moves the image's coordinates onto its rows) and the whole image's height.
    int bandTop = 0;
    int imageHeight = 0;

    ~Impl();

    // Back to unbound with the default state, keeping the polygon coverages.
    void Unbind();
    // The target's pixels in the image's coordinates: for a band, its rows of the image.
    RectI TargetRect() const;
    // The whole image's pixels: for a band, the image's; otherwise the target's.
    RectI WholeTarget() const;

    bool Drawable() const { return cr != nullptr && !singularTransform; }

    void DropStrokeStyle() { strokeStyle = false; }
    static void DropPattern(cairo_pattern_t*& pattern);
    static void DropLayout(PangoLayout*& layout);
    void DropTextFormats();
    void DropAll();

    // Hands the state's transform to the context.
    void ApplyTransform();
    // Replaces the context's clip by the clip list.
    void ApplyClips();

    bool EnsureStrokeStyle();
    bool EnsureBrush();
    bool EnsureTextBrush();
    bool EnsureLineFormat();
    bool EnsureRectFormat();
    // Gives the rectangle format the alignment codes; false when that fails.
    bool ApplyAlignment();
    // Switches the rectangle format between wrapping and one-line ellipsis; false when that fails.
    bool ApplyEllipsis();

    // The clip on whole device pixels of a canvas without a transform: the target's bounds cut by every clip; false
    // when there is a transform or a clip edge off whole pixels.
    bool WholePixelClip(RectI& clip) const;
    // The stamp of the circle filled in the fill colour or stroked with the pen, its centre pixel and the clip on
    // whole device pixels it is painted in; false when the canvas cannot stamp it (the caller has Cairo draw it
    // instead); true with a null stamp when there is nothing to paint (a transparent colour, nothing inside the clip).
    bool FindCircleStamp(double cx, double cy, double rx, double ry, bool fill,
                         std::shared_ptr<const CircleStamp>& stamp, int32_t& px, int32_t& py, RectI& clip);
    // Paints the stamp of the circle filled in the fill colour or stroked with the pen; false when the canvas cannot
    // (the caller has Cairo draw it instead).
    bool PaintCircleStamp(double cx, double cy, double rx, double ry, bool fill);

    // Fills and strokes the context's current path as the paint mode says, then clears it.
    void PaintCurrentPath(PaintMode mode);
    // Adds the figures of the path to the context's current path.
    void AppendPath(const CanvasPath& source);

    // A record of the common state for the recorder.
    CanvasRecord MakeRecord(CanvasOp op) const;
    // The same with the text, its colour and its font.
    CanvasRecord MakeTextRecord(CanvasOp op, std::wstring_view text) const;
};

}  // namespace Velkor
