// Draws, for each target the target card asks for, where the own ship and the target will be at the closest point
// of approach (the CPA construction) and where the target will cross the own ship's heading line (the crossing
// construction), and keeps the DCPA, TCPA, BCR and BCT of every target asked for, which the card reads back. The
// own ship's heading line runs along her heading only while she is an AIS record that reports one, else along her
// course (OwnHeadingDegrees, traffic/OwnShipState.h), as the own-ship layer draws it. An own ship at rest with
// neither (OwnHeadingKnown) has no heading line: no crossing is worked out or drawn, and her result says so
// (CpaResult::crossingKnown); her DCPA and TCPA need no line and stay. A ship (own or target) that has neither
// heading nor course is measured from her reported position, since which way her hull lies from the antenna is not
// known.
//
// A raster layer: drawn into the chart image on the render thread, after the chart (overlays/OverlayRules.h), so
// the values change only when the image is rendered again (every 1 to 5 s, and not at all while rendering is off):
// the card shows the values of the last render.
//
// The target card reaches the layer of the running view through CPALyr::Current (a weak handle,
// overlays/LayerSlot.h): it finds no layer after shutdown and the new one after the next first paint.
//
// Threads and locks: the card changes the requests and reads the results on the UI thread; Draw copies the requests
// and stores each result on the render thread. One layer mutex guards both maps and is held only for that; the
// own-ship mutex and the target-table mutex are each held only while a record is copied. No two of these locks are
// held together, and none while drawing or computing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "render/TrackingLayer.h"

namespace Velkor {

// What the target card asks the layer to draw for one target.
struct CpaRequest {
    uint32_t mmsi = 0;
    uint32_t cpaColour = 0;       // colour word of the CPA construction
    uint32_t crossingColour = 0;  // colour word of the crossing construction
    bool showCpa = false;
    bool showCrossing = false;

    friend bool operator==(const CpaRequest&, const CpaRequest&) = default;
};

// The values of one target at the last render that computed it.
struct CpaResult {
    double dcpa = 0.0;  // metres
    double tcpa = 0.0;  // seconds
    // Metres from the own ship along its heading to where the target crosses it; negated when the target does not
    // cross ahead of the own ship by the layer's own test (BowCrossingAhead).
    double bcr = 0.0;
    double bct = 0.0;  // seconds the target needs to reach its crossing
    // False when the own ship had no heading line at that render (at rest with neither heading nor course): BCR and
    // BCT are then 0 and stand for nothing.
    bool crossingKnown = true;
    // The time (seconds, the own record's) of the own fix the values were worked from.
    int64_t ownTime = 0;

    friend bool operator==(const CpaResult&, const CpaResult&) = default;
};

// The ahead test of the crossing construction, with alpha the angle from the target's course to where the own ship
// will be at the crossing, and beta the angle from the target's course to where the own ship is now (both degrees in
// [-180, 180)): ahead when both lie on the same side of the target's track and alpha is no wider than beta.
bool BowCrossingAhead(double alpha, double beta);

class CPALyr : public TrackingLayer {
public:
    // A new layer, registered as the process-wide CPA layer. The view's list owns it.
    static std::shared_ptr<CPALyr> Create();
    // The registered layer while the view's list still holds it; null otherwise. Any thread. The first call makes the
    // process-wide handle.
    static std::shared_ptr<CPALyr> Current();

    // Render thread. Computes and draws every requested target with the own ship's and the target's latest
    // records; a target no longer in the target table is skipped and keeps its earlier result. A target whose motion
    // is not known (no speed, or a speed above 0 without a course: IsMotionKnown, traffic/ShipUnits.h) is neither
    // computed nor drawn, and her result becomes "none" until a render finds her motion again; while the own ship's
    // motion is not known (an own GPS that gives a speed and no course) the same holds for every target. While the
    // own ship has no heading line (at rest with neither heading nor course) every target's DCPA and TCPA are
    // computed and drawn, her crossing neither. A target lost at the program's clock (IsTargetLost,
    // traffic/TargetLoss.h: her last report too old to say where she is now) is neither computed nor drawn either,
    // and reads as none until a render after her next report. Nothing happens without a presentation library and
    // colour table, or while the own position is not valid.
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;

    // Any thread. The values stored for the MMSI; none when it was never computed, or when the last render that took
    // her up did not know her motion.
    std::optional<CpaResult> TargetResult(uint32_t mmsi) const;
    // Any thread. The same as four numbers (true), as the target card reads them; all four 0 and false when there are
    // none. BCR and BCT are NaN when the result has no crossing (crossingKnown false), so that they are never read as a
    // distance or a time. ownTime, when given, takes the time of the own fix they were worked from.
    bool FindTargetCpa(uint32_t mmsi, double& dcpa, double& tcpa, double& bcr, double& bct,
                       int64_t* ownTime = nullptr) const;

    // The target card's operations on the requests, each under the layer mutex; a change shows at the next render.
    // Inserts the request or replaces the one of its MMSI.
    void SetRequest(const CpaRequest& request);
    // Rewrites the two flags of the MMSI's request; false (nothing changed) when there is none.
    bool SetRequestFlags(uint32_t mmsi, bool showCpa, bool showCrossing);
    // Drops the MMSI's request; its result stays. False when there was none.
    bool EraseRequest(uint32_t mmsi);
    // The MMSI's request, if any.
    std::optional<CpaRequest> Request(uint32_t mmsi) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, CpaRequest> requests_;
    // Never shrinks: a target's entry keeps the values of the last render in which it was requested; none when that
    // render did not know her motion.
    std::unordered_map<uint32_t, std::optional<CpaResult>> results_;
};

}  // namespace Velkor
