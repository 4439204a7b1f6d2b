// Draws the results of the meeting analysis (traffic/MeetingAnalysis.h) over every other layer: the safety circle
// around the waypoint of interest, for every ship that meets the own ship a marker with its encounter arrows and a
// name label, the picked ship's second meeting point with its triangle, and "TRIAL" across the top while a trial
// manoeuvre is tried (magenta, by night no brighter than the palette's white). Nothing at all while the meeting switch
// (MeetingEnabled) is off.
//
// An overlay layer: drawn over the chart image on the UI thread at every paint (overlays/OverlayRules.h), with a
// chart painter made for each draw and a label painter of its own (default family, pixel size 0.2 mm, no halo).
//
// Picking: the main window's chart tap asks the layer of the running view (MeetingLayer::Current, a weak handle,
// overlays/LayerSlot.h) with HitTest; a hit picks the ship in the target table, centres the view on it and hands the
// ship with its new screen point to the pick callback, which the application core gives the layer when it makes it
// (overlays/ViewLayers.h). The meeting block marks its selected ship through SetPickedMmsi.
//
// Threads and locks: Draw, HitTest and SelectTarget run on the UI thread. The summary is copied under the meeting
// mutex; the layer mutex guards the hit list and is held only to copy it; the target table's mutex is held only to
// read the ship and pick it, and released before the view mutex is taken. The picked MMSI is atomic.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/PolygonClipper.h"
#include "render/CanvasTypes.h"
#include "render/RasterChartTextPainter.h"
#include "render/TrackingLayer.h"
#include "traffic/MeetingAnalysis.h"

namespace Velkor {

class ChartPainter;
class TaskManager;

// A marker drawn in the last draw: the ship, the marker's screen point and the label's box (pixels).
struct MeetingHit {
    int32_t mmsi = 0;
    float x = 0.0f;
    float y = 0.0f;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// The colour words of the layer's roles in a palette: 1 (dusk) and 2 (night) translucent, any other the day colours.
struct MeetingColours {
    uint32_t labelText = 0;
    uint32_t alarm = 0;   // the safety circle, and a marker's circle with the speed alarm
    uint32_t clear = 0;   // a marker's circle without the speed alarm
    uint32_t arrows = 0;  // encounter arrows and label frames
    uint32_t pickedLabel = 0;
};
MeetingColours MeetingPaletteColours(uint8_t paletteKey);

// The open chevron of an arrow head with its tip at tip, pointing along direction (degrees, 0 up the screen, 180
// down): the points 2 mm from the tip at 144 degrees either side of the direction, and the tip between them, each
// rounded half away from zero.
struct ArrowHeadPoints {
    IntPoint first;
    IntPoint tip;
    IntPoint last;
};
ArrowHeadPoints MakeArrowHead(IntPoint tip, double direction, float pixelPitchMm);

// Strokes the chevron in the colour with the pen width (pixels).
void DrawArrowHead(Canvas& canvas, IntPoint tip, double direction, float width, uint32_t colour, float pixelPitchMm);

// The encounter arrows in a marker box: two vertical stems 1 mm either side of the box's middle, 0.8 mm short of its
// top and bottom (ends truncated to whole pixels), drawn with the stem width; heads 0.4 mm wide. Same direction:
// both heads up, the right stem first. Opposite: the right stem's head down, the left one's up. Other kinds: nothing.
void DrawMeetingArrows(Canvas& canvas, const RectF& box, MeetingKind kind, uint32_t colour, float stemWidth,
                       float pixelPitchMm);

class MeetingLayer : public TrackingLayer {
public:
    // A picked ship: its MMSI and the screen position (pixels) to show its tips at.
    using PickCallback = std::function<void(int32_t mmsi, int32_t x, int32_t y)>;
    // Where the layer takes the summary from.
    using SummarySource = std::function<void(MeetingSummary& summary)>;

    static constexpr int32_t kNothingPicked = INT_MAX;

    // A new layer, registered as the process-wide meeting layer. The view's list owns it.
    static std::shared_ptr<MeetingLayer> Create();
    // The registered layer while the view's list still holds it; null otherwise. Any thread. The first call makes the
    // process-wide handle.
    static std::shared_ptr<MeetingLayer> Current();

    MeetingLayer();

    // Remembers the view of its first draw (for SelectTarget) once the switch is on; draws nothing without a colour
    // table. The hit list is rebuilt by every draw that finds a valid summary and kept otherwise.
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
    // At a paint: the switch; once it is on, remembers the view, copies the summary, looks for the names of the
    // unnamed ships it shows, and keys the drawing with the transform, the palette, the pitch, the trial switch, the
    // picked ship and every value of the summary that is drawn (not its time). A picture kept under the key keeps its
    // hit list too, which the draw that made it built.
    bool PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key) override;

    // Picks the ship under a screen point: the first marker of the last draw within 3 mm (strictly) of the point,
    // or whose label box holds it (edges included). The picked MMSI is cleared first, whatever follows; false before
    // the first draw and when nothing is hit. A hit selects the ship (SelectTarget), hands it with its new screen
    // point to the pick callback and becomes the picked MMSI.
    bool HitTest(float x, float y);
    // Makes the ship the target table's picked target and centres the remembered view on it; its screen point then
    // (the view read under the view mutex), or (0, 0) for a ship the table lacks or without a valid position, and
    // before the first draw.
    IntPoint SelectTarget(int32_t mmsi);

    // The picked ship, whose label is filled in the picked colour and whose second point is shown; the meeting block
    // sets it when its selection changes. kNothingPicked for none. Any thread.
    void SetPickedMmsi(int32_t mmsi) { picked_.store(mmsi); }
    int32_t PickedMmsi() const { return picked_.load(); }

    // A copy of the hit list of the last draw.
    std::vector<MeetingHit> Hits() const;

    // UI thread.
    void SetPickCallback(PickCallback callback) { pick_ = std::move(callback); }
    // Hands a picked ship to the callback; nothing without one.
    void Pick(int32_t mmsi, int32_t x, int32_t y) const
    {
        if (pick_) {
            pick_(mmsi, x, y);
        }
    }
    // The program's summary (GetMeetingSummary) unless replaced; an empty source restores it.
    void SetSummarySource(SummarySource source);
    // The task manager the ship searches of unnamed ships go to; null is the program's.
    void SetSearchManager(TaskManager* manager) { searches_ = manager; }

private:
    void DrawTrial(Canvas& canvas, float pitch, uint32_t colour) const;
    // The picked ship's second point: the grey disc, the triangle and the status dot.
    void DrawPickedMeeting(const ShipMeeting::ShipInfo& entry, Canvas& canvas, ChartPainter& painter,
                           const ViewTransform& transform, float pitch, float pen);
    // The marker, arrows and label of a meeting ship inside the viewport; its box is added to placed.
    void DrawMarker(const ShipMeeting::ShipInfo& entry, IntPoint point, const MeetingColours& colours, Canvas& canvas,
                    float pitch, float pen, int32_t picked, std::vector<IntRect>& placed);
    // Starts the name search of an unnamed ship whose marker is drawn.
    void LookForName(const ShipMeeting::ShipInfo& entry) const;

    PickCallback pick_;
    SummarySource summary_;
    TaskManager* searches_ = nullptr;
    RasterChartTextPainter labels_;
    bool drawn_ = false;
    ChartView* view_ = nullptr;
    std::atomic<int32_t> picked_{kNothingPicked};
    mutable std::mutex mutex_;  // guards hits_
    std::vector<MeetingHit> hits_;
    int32_t viewLeft_ = 0;
    int32_t viewTop_ = 0;
    int32_t viewRight_ = 0;
    int32_t viewBottom_ = 0;
    PolygonClipper clipper_;
    // What PreparePaint read for the Draw that follows in the same paint.
    uint64_t plannedIn_ = 0;
    MeetingSummary plannedSummary_;
    bool plannedTrial_ = false;
    int32_t plannedPicked_ = kNothingPicked;
};

}  // namespace Velkor
