// The overlay pass of a chart view's paint (PaintMainChartView, step two): the overlay list drawn in order over the
// chart image, with pictures of its layers kept between paints, so that a paint in which nothing they show has
// changed costs one image instead of every layer's drawing.
//
// Each layer is asked first (TrackingLayer::PreparePaint). A layer that does not describe its drawing, or whose key
// is not the one it had at the paint before (the own ship moved, a marker follows a target), is drawn in its place;
// the layers between such layers that describe their drawing with the keys they had form a run, so that a layer that
// changes at every paint leaves the pictures of the others alone. A run's key is the canvas's drawing state on entry,
// the paint's transform, the target's size and every layer's own key:
// - a run whose key is that of its picture is not drawn: the picture is drawn at 1:1 instead, and the canvas is left
//   in the drawing state the layers left it in when the picture was made;
// - a run whose key is the same as at the paint before is drawn once more, into its picture (the box of what it
//   inked on a transparent image of the target's size, which all runs share), which is then drawn;
// - any other run is drawn straight onto the canvas.
// A picture drawn over the canvas gives the pixels the layers would have given, except that where two of their
// antialiased or translucent shapes overlap the blending is rounded once instead of twice (one step of 255 at most).
//
// Nothing is kept, and every layer is simply drawn, while caching is off (Enable), and for a canvas that records, has
// a transform, clips or an image fill. A run whose layers leave the canvas with a transform, clips, an image fill or
// saved states is always drawn straight. Pictures of runs that were not painted are freed at the end of a paint.
//
// UI thread only, like the overlay layers it draws.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/Canvas.h"
#include "render/Image.h"
#include "render/PaintKey.h"

namespace Velkor {

class ChartView;
class TrackingLayer;
struct ViewTransform;

// Describes a layer by what it draws, for its PreparePaint: its Draw runs on a canvas of the calling thread that only
// records (nothing is rasterised; texts are laid out to be measured), from the default drawing state, and every
// primitive logged (kind, coordinates, path, colours, pen, transform, clip count, text and font) is written into the
// key, with the pixel pitch. True. For layers that draw no images, whose clips follow from the transform and the
// pitch, and whose Draw, run twice in one paint, does the same both times: the dry draw's effects stand for those of
// a Draw that the paint then skips.
bool DescribeByDrawing(TrackingLayer& layer, ChartView& view, const ViewTransform& transform, PaintKey& key);

class OverlayPaintCache {
public:
    OverlayPaintCache();
    ~OverlayPaintCache();
    OverlayPaintCache(const OverlayPaintCache&) = delete;
    OverlayPaintCache& operator=(const OverlayPaintCache&) = delete;

    // Draws the view's overlay list on the canvas (a drawing pass under way) with the paint's transform.
    void Paint(Canvas& canvas, ChartView& view, const ViewTransform& transform);
    // While Paint runs, the number of the paint (never 0), which a layer's PreparePaint can keep and its Draw compare
    // to know that it follows in the same paint; 0 otherwise.
    uint64_t PaintNumber() const { return number_; }
    // Frees every picture and forgets the layers' keys.
    void Clear();

    // What the last paint did: runs drawn from their pictures, runs drawn into pictures, runs drawn straight,
    // layers drawn (straight, apart or into pictures), and layers drawn apart because their keys changed.
    struct Counts {
        int fromPicture = 0;
        int intoPicture = 0;
        int straight = 0;
        int layersDrawn = 0;
        // Layers whose keys changed since the paint before, drawn apart from the runs.
        int changedLayers = 0;
    };
    const Counts& LastPaint() const { return counts_; }
    // The pictures kept, and their bytes (the image they are drawn on apart).
    size_t PictureCount() const;
    size_t PictureBytes() const;

    // Caching for every view of the process (on from the start); off, every layer is drawn at every paint.
    static void Enable(bool on);
    static bool Enabled();

private:
    struct Run;
    using Members = std::vector<std::shared_ptr<TrackingLayer>>;
    // A layer's key at the paint before.
    struct LayerMemory {
        std::weak_ptr<TrackingLayer> layer;
        PaintKey key;
        bool seen = false;
    };

    // Whether the layer's key is the one it had at the paint before (or the layer is new), remembering it.
    bool Steady(const std::shared_ptr<TrackingLayer>& layer, PaintKey& key);

    void PaintRun(Canvas& canvas, ChartView& view, const ViewTransform& transform, const Members& members,
                  PaintKey& key, int width, int height);
    Run& FindRun(const Members& members);
    bool DrawIntoPicture(Run& run, Canvas& canvas, ChartView& view, const ViewTransform& transform,
                         const Members& members, int width, int height);
    void DrawStraight(Canvas& canvas, ChartView& view, const ViewTransform& transform, const Members& members);

    std::vector<std::unique_ptr<Run>> runs_;
    std::vector<LayerMemory> memories_;
    // The target-sized image runs are drawn on before their inked part is kept.
    Image drawing_;
    Canvas drawingCanvas_;
    uint64_t number_ = 0;
    uint64_t paints_ = 0;
    Counts counts_;
};

}  // namespace Velkor
