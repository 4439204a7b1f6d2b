/*
 * Draws the overlay layers in list order, replacing stretches of unchanged neighbours with stored
 * pictures. Paint gathers consecutive layers whose keys have not changed into a run, and PaintRun
 * draws that run straight, into a picture or from its picture. A run's key covers the drawing
 * state it starts from, the transform, the target size and the layers' own keys, so a change in
 * one of them leads to a new drawing. Each route must leave the canvas in the state the layers
 * would have left, because later layers draw from it.
 */
#include "render/OverlayPaintCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/TrackingLayer.h"

namespace Velkor {

namespace {

// One switch shared by all caches, created on first use and atomic, so that it can be read and set
// from different threads.
std::atomic<bool>& CachingSwitch()
{
    static std::atomic<bool> on{true};
    return on;
}

// The state a run can start from and leave behind to be kept: no transform, clips, image fill or saved states.
bool PlainState(const Canvas& canvas)
{
    const CanvasState& s = canvas.State();
    return s.clipCount == 0 && s.transform == Matrix2x3::Identity() && !s.fillImage && canvas.SavedStateCount() == 0;
}

// Unlike PlainState, this allows saved states on the stack: only the current transform, clips and
// image fill would make the layers' output differ from a picture drawn without them.
bool PlainEntryState(const Canvas& canvas)
{
    const CanvasState& s = canvas.State();
    return s.clipCount == 0 && s.transform == Matrix2x3::Identity() && !s.fillImage;
}

// The drawing state's pens, colours and text settings (not its transform, clips or image fill).
void AddDrawingState(PaintKey& key, const CanvasState& s)
{
    key.Add(s.lineWidth).Add(s.lineCap).Add(s.lineJoin).Add(s.miterLimit).Add(s.strokeAntialias);
    key.Add(s.strokeColor).Add(s.fillColor).Add(s.fontFamily).Add(s.fontSize).Add(s.italic).Add(s.bold);
    key.Add(s.textColor).Add(s.horizontalAlign).Add(s.verticalAlign).Add(s.ellipsis).Add(s.breakHyphens);
}

// Sets the same fields that AddDrawingState puts into the key. A field added to one belongs in the
// other too, or a picture could be reused under a state its key does not tell apart.
void ApplyDrawingState(Canvas& canvas, const CanvasState& s)
{
    canvas.SetLineWidth(s.lineWidth);
    canvas.SetLineCap(s.lineCap);
    canvas.SetLineJoin(s.lineJoin);
    canvas.SetMiterLimit(s.miterLimit);
    canvas.SetStrokeAntialias(s.strokeAntialias);
    canvas.SetStrokeColor(s.strokeColor);
    canvas.SetColor(s.fillColor);
    canvas.SetTextColor(s.textColor);
    canvas.SetFont(s.fontFamily, s.fontSize, s.italic, s.bold);
    canvas.SetTextAlign(s.horizontalAlign, s.verticalAlign);
    canvas.SetEllipsis(s.ellipsis);
    canvas.SetBreakHyphens(s.breakHyphens);
}

// The canvas of the dry draws: bound to one pixel (texts need a target to be measured), logging, drawing nothing.
struct DryCanvas {
    DryCanvas() { Bind(); }
    void Bind()
    {
        if (pixel.Create(1, 1) && canvas.BeginImage(pixel)) {
            canvas.SetRecorder(&recorder);
            canvas.SetDryRun(true);
        }
    }
    // Members are destroyed in reverse order, the recorder before the canvas that was given its
    // address. Resetting here unbinds the canvas while recorder and pixel still exist.
    ~DryCanvas() { canvas.Reset(); }
    DryCanvas(const DryCanvas&) = delete;
    DryCanvas& operator=(const DryCanvas&) = delete;

    Image pixel;
    Canvas canvas;
    CanvasRecorder recorder;
};

void AddRecord(PaintKey& key, const CanvasRecord& r)
{
    // List lengths go in before the values, so that records dividing the same numbers differently
    // do not produce the same key.
    key.Add(r.op).Add(static_cast<uint64_t>(r.coords.size()));
    for (const float v : r.coords) {
        key.Add(v);
    }
    // The presence flag keeps a record without a mode apart from one whose mode is Fill.
    key.Add(r.mode.has_value()).Add(r.mode.value_or(PaintMode::Fill)).Add(r.color).Add(r.strokeColor);
    key.Add(r.imageFill).Add(r.lineWidth).Add(r.lineCap).Add(r.lineJoin);
    key.Add(r.transform.a).Add(r.transform.b).Add(r.transform.c).Add(r.transform.d).Add(r.transform.e);
    key.Add(r.transform.f).Add(r.clipCount).Add(static_cast<uint64_t>(r.path.Elements().size()));
    for (const PathElement& e : r.path.Elements()) {
        key.Add(e.op).Add(e.largeArc).Add(e.counterClockwise);
        for (const float v : e.v) {
            key.Add(v);
        }
    }
    key.Add(r.source.left).Add(r.source.top).Add(r.source.right).Add(r.source.bottom).Add(r.imageWidth);
    key.Add(r.imageHeight).Add(r.opacity).Add(r.text).Add(r.fontFamily).Add(r.fontSize).Add(r.bold).Add(r.italic);
    key.Add(r.horizontalAlign).Add(r.verticalAlign).Add(r.ellipsis).Add(r.breakHyphens);
}

}  // namespace

// Runs the layer's real Draw on the dry canvas and turns the logged calls into the key, so paints
// that log the same calls get equal keys. When it returns false, nothing has been added to the
// key.
bool DescribeByDrawing(TrackingLayer& layer, ChartView& view, const ViewTransform& transform, PaintKey& key)
{
    // Each thread keeps its own dry canvas, which needs no lock and stays bound between calls.
    thread_local DryCanvas dry;
    Canvas& canvas = dry.canvas;
    if (!canvas.HasTarget()) {
        return false;
    }
    dry.recorder.Clear();
    canvas.ResetState();
    canvas.BeginDraw();
    layer.Draw(canvas, view, transform);
    canvas.EndDraw();
    if (!canvas.HasTarget()) {
        // The context failed for good and unbound: what was drawn is not known.
        dry.Bind();
        return false;
    }
    // A layer may leave saves unmatched; they are popped so that the next description starts with
    // an empty stack.
    while (canvas.SavedStateCount() > 0) {
        canvas.Restore();
    }
    canvas.ResetState();
    key.Add(transform).Add(PixelSizeMm()).Add(static_cast<uint64_t>(dry.recorder.Records().size()));
    for (const CanvasRecord& record : dry.recorder.Records()) {
        AddRecord(key, record);
    }
    dry.recorder.Clear();
    return true;
}

// A stretch of neighbouring layers, remembered between paints, with its picture once one has been
// made.
struct OverlayPaintCache::Run {
    // Weak, so the cache does not keep removed layers alive.
    std::vector<std::weak_ptr<TrackingLayer>> members;
    // Set when the run is painted in the current Paint; runs still unmarked at its end are
    // dropped.
    bool used = false;
    // False once the layers left the canvas in a state a picture cannot hand on.
    bool keepable = true;
    // The key of the last straight drawing. Meeting it again is what makes a picture worthwhile.
    PaintKey lastKey;
    bool pictured = false;
    PaintKey pictureKey;
    // The pixels the layers drew that are not transparent, cut out of the target-sized drawing: at inked's top left.
    Image picture;
    // In target pixels, and all zero when the layers drew nothing.
    RectI inked;
    // The target's size the picture was drawn for.
    int width = 0;
    int height = 0;
    // What the layers left on the canvas, applied again after the picture is shown.
    CanvasState endState;

    bool Holds(const Members& layers) const
    {
        if (layers.size() != members.size()) {
            return false;
        }
        for (size_t i = 0; i < layers.size(); ++i) {
            // Order matters. An expired member locks to null and matches nothing, since Paint puts
            // no null layers into a run.
            if (members[i].lock() != layers[i]) {
                return false;
            }
        }
        return true;
    }
};

OverlayPaintCache::OverlayPaintCache() = default;
OverlayPaintCache::~OverlayPaintCache() = default;

void OverlayPaintCache::Enable(bool on)
{
    // Takes effect at the next Paint, which clears its cache when it finds the switch off.
    CachingSwitch().store(on);
}

bool OverlayPaintCache::Enabled()
{
    return CachingSwitch().load();
}

void OverlayPaintCache::Clear()
{
    runs_.clear();
    memories_.clear();
    drawingCanvas_.Reset();
    drawing_.Clear();
}

size_t OverlayPaintCache::PictureCount() const
{
    // Includes runs whose layers drew nothing; they are pictured but add no bytes to PictureBytes.
    return static_cast<size_t>(
        std::count_if(runs_.begin(), runs_.end(), [](const std::unique_ptr<Run>& run) { return run->pictured; }));
}

size_t OverlayPaintCache::PictureBytes() const
{
    size_t bytes = 0;
    for (const std::unique_ptr<Run>& run : runs_) {
        if (run->picture.HasBitmap()) {
            bytes += static_cast<size_t>(run->picture.Width()) * static_cast<size_t>(run->picture.Height()) * 4U;
        }
    }
    return bytes;
}

void OverlayPaintCache::Paint(Canvas& canvas, ChartView& view, const ViewTransform& transform)
{
    counts_ = Counts{};
    const LayerList& list = view.overlayLayers;
    int width = 0;
    int height = 0;
    // A recording canvas has to receive the layers' own calls rather than one image, so it gets no
    // pictures.
    const bool keep = Enabled() && canvas.HasTarget() && !canvas.Recording() && PlainEntryState(canvas) &&
                      canvas.TargetSize(width, height);
    if (!keep) {
        Clear();
        // The list is changed only while the view is disabled; its length is read again each round all the same.
        for (size_t i = 0; i < list.items.size(); ++i) {
            // The copied pointer keeps the layer alive while it draws.
            const std::shared_ptr<TrackingLayer> layer = list.items[i];
            if (layer != nullptr) {
                layer->Draw(canvas, view, transform);
                ++counts_.layersDrawn;
            }
        }
        return;
    }
    number_ = ++paints_;
    for (std::unique_ptr<Run>& run : runs_) {
        run->used = false;
    }
    for (LayerMemory& memory : memories_) {
        memory.seen = false;
    }
    Members members;
    PaintKey key;
    // Paints the layers gathered so far and starts over. PaintRun may move the key away, which
    // does no harm because the next run's first member clears and refills it.
    const auto paintRun = [&] {
        if (!members.empty()) {
            PaintRun(canvas, view, transform, members, key, width, height);
            members.clear();
        }
    };
    // The list is changed only while the view is disabled; its length is read again each round all the same.
    for (size_t i = 0; i < list.items.size(); ++i) {
        const std::shared_ptr<TrackingLayer> layer = list.items[i];
        if (layer == nullptr) {
            continue;
        }
        PaintKey own;
        const bool described = layer->PreparePaint(view, transform, own);
        // With A, B and C in the list and only B changed, A is painted as one run, B is drawn
        // directly and C forms another run. An undescribed layer skips Steady, so its old memory
        // is dropped at the end of this paint.
        if (!described || !Steady(layer, own)) {
            // Drawn in its place: the run before it first, and a new run after it.
            paintRun();
            layer->Draw(canvas, view, transform);
            ++counts_.layersDrawn;
            counts_.changedLayers += described ? 1 : 0;
            continue;
        }
        if (members.empty()) {
            // The run's key starts with what the layers before it left.
            key.Clear();
            AddDrawingState(key, canvas.State());
            key.Add(transform).Add(width).Add(height);
        }
        key.Add(reinterpret_cast<uintptr_t>(layer.get())).Add(own);
        members.push_back(layer);
    }
    paintRun();
    std::erase_if(runs_, [](const std::unique_ptr<Run>& run) { return !run->used; });
    std::erase_if(memories_, [](const LayerMemory& memory) { return !memory.seen; });
    number_ = 0;
}

// Tells whether the layer's key equals that of the previous paint, and remembers the new one. A
// layer met for the first time counts as steady, so keys k1, k1, k2, k2 over four paints give
// true, true, false, true.
bool OverlayPaintCache::Steady(const std::shared_ptr<TrackingLayer>& layer, PaintKey& key)
{
    for (LayerMemory& memory : memories_) {
        // Skipping entries already seen gives a layer listed twice a separate memory for each
        // place.
        if (!memory.seen && memory.layer.lock() == layer) {
            memory.seen = true;
            const bool same = memory.key == key;
            if (!same) {
                memory.key = key;
            }
            return same;
        }
    }
    memories_.push_back(LayerMemory{layer, key, true});
    return true;
}

OverlayPaintCache::Run& OverlayPaintCache::FindRun(const Members& members)
{
    for (std::unique_ptr<Run>& run : runs_) {
        // A run already painted in this pass is passed over, so the same members occurring again
        // get a run of their own.
        if (!run->used && run->Holds(members)) {
            return *run;
        }
    }
    auto run = std::make_unique<Run>();
    for (const std::shared_ptr<TrackingLayer>& layer : members) {
        run->members.push_back(layer);
    }
    runs_.push_back(std::move(run));
    // The run lives on the heap, so the reference stays valid when the vector grows.
    return *runs_.back();
}

void OverlayPaintCache::PaintRun(Canvas& canvas, ChartView& view, const ViewTransform& transform,
                                 const Members& members, PaintKey& key, int width, int height)
{
    // For an unchanged run the first paint draws straight, the second makes the picture and the
    // third shows it.
    Run& run = FindRun(members);
    run.used = true;
    if (run.pictured && run.pictureKey == key && run.width == width && run.height == height) {
        if (run.picture.HasBitmap()) {
            canvas.DrawImageAt(run.picture, run.inked.left, run.inked.top);
        }
        ApplyDrawingState(canvas, run.endState);
        ++counts_.fromPicture;
        return;
    }
    // Withdrawn before a new attempt, because DrawIntoPicture may fail after clearing the old
    // picture.
    run.pictured = false;
    // Asking for a repeated key spares a view in motion the cost of pictures: its transform is
    // part of the key, so each new position is drawn straight.
    if (run.keepable && run.lastKey == key && DrawIntoPicture(run, canvas, view, transform, members, width, height)) {
        run.pictureKey = key;
        run.width = width;
        run.height = height;
        ++counts_.intoPicture;
        return;
    }
    run.lastKey = std::move(key);
    DrawStraight(canvas, view, transform, members);
    ++counts_.straight;
}

// On success the canvas shows the layers and has their end state. On failure the canvas is
// untouched, so the caller can draw straight.
bool OverlayPaintCache::DrawIntoPicture(Run& run, Canvas& canvas, ChartView& view, const ViewTransform& transform,
                                        const Members& members, int width, int height)
{
    // The layers draw on the target-sized drawing that every run shares; their picture is what they inked of it.
    if (drawing_.Width() != width || drawing_.Height() != height || !drawingCanvas_.HasTarget()) {
        drawingCanvas_.Reset();
        if (!drawing_.Create(width, height) || !drawingCanvas_.BeginImage(drawing_)) {
            drawing_.Clear();
            return false;
        }
    }
    Canvas& drawing = drawingCanvas_;
    drawing.BeginDraw();
    drawing.ResetState();
    // The drawing still holds the previous run's pixels, and the search for ink below relies on a
    // transparent ground.
    drawing.Clear(Color{0, 0, 0, 0});
    ApplyDrawingState(drawing, canvas.State());
    for (const std::shared_ptr<TrackingLayer>& layer : members) {
        layer->Draw(drawing, view, transform);
        ++counts_.layersDrawn;
    }
    const bool plain = PlainState(drawing);
    // A copy, because the reset below wipes the state it comes from.
    const CanvasState end = drawing.State();
    drawing.EndDraw();
    while (drawing.SavedStateCount() > 0) {
        drawing.Restore();
    }
    drawing.ResetState();
    if (!plain || !drawing.HasTarget()) {
        // Layers that leave clips, a transform or saved states behind are drawn straight, now and later.
        run.keepable = false;
        return false;
    }
    run.inked = RectI{};
    run.picture.Clear();
    {
        // Both locks end with this block, which hands the copied pixels back to the picture before
        // it is drawn.
        ImagePixelLock from;
        if (!from.Lock(drawing_)) {
            return false;
        }
        from.FindContentBounds(Color{0, 0, 0, 0}, run.inked);
        const int inkedWidth = run.inked.right - run.inked.left;
        const int inkedHeight = run.inked.bottom - run.inked.top;
        // An empty box is no failure: the run then counts as pictured without a bitmap, and later
        // paints only apply its end state.
        if (inkedWidth > 0 && inkedHeight > 0) {
            ImagePixelLock to;
            if (!run.picture.Create(inkedWidth, inkedHeight) || !to.Lock(run.picture)) {
                run.picture.Clear();
                return false;
            }
            for (int y = 0; y < inkedHeight; ++y) {
                // Copied row by row because the strides can differ. Ink from (100, 40) to (300,
                // 90) makes a 200 × 50 picture with 800 bytes copied per row, drawn back at (100,
                // 40).
                std::memcpy(to.PixelAt(0, y), from.PixelAt(run.inked.left, run.inked.top + y),
                            static_cast<size_t>(inkedWidth) * 4U);
            }
        }
    }
    if (run.picture.HasBitmap()) {
        canvas.DrawImageAt(run.picture, run.inked.left, run.inked.top);
    }
    ApplyDrawingState(canvas, end);
    run.endState = end;
    run.pictured = true;
    return true;
}

void OverlayPaintCache::DrawStraight(Canvas& canvas, ChartView& view, const ViewTransform& transform,
                                     const Members& members)
{
    // Also reached after a failed picture attempt, in which case the layers have drawn twice and
    // are counted twice.
    for (const std::shared_ptr<TrackingLayer>& layer : members) {
        layer->Draw(canvas, view, transform);
        ++counts_.layersDrawn;
    }
}

}  // namespace Velkor
