// The target card: the body of a map-tips popup. For an AIS target it shows, on two pages, her motion (heading,
// course, speed) or her particulars (length, beam, draught, time since her last report, call sign, position), and
// on the first page three rows from the own ship (range, bearing and time to go; CPA; bow crossing) with the
// switches that ask the CPA layer to draw its constructions (panels/main/ItemGroup.h); for a chart point, the
// bearing, distance and time to go to it and its position (panels/main/ImageGroup.h).
//
// The card keeps no data of its own: every paint reads the target table (under its mutex), the own-ship state
// (GetOwnShipStatus, traffic/TrafficInterface.h) and the CPA layer's results again. What it measures from the own
// ship (range, bearing, time to go) and the CPA layer's values need an own fix no older than kOwnFixShownSeconds,
// the age the connection block shows and after which the speed block shows no speed; without one they read "-.-"
// (the point group's bearing "---"). A length, beam or draught of 0 (AIS "not available") reads "---". Its CPA values
// are as fresh as the CPA layer's last render: the layer computes them on the render thread, every 1 to 5 s and not at
// all while rendering is off (overlays/CPALyr.h).
//
// A heading, course or speed the target does not send (AIS "not available") reads "---", and a missing heading is
// not replaced by her course. While her motion is not known (no speed, or a speed above 0 without a course) the CPA
// layer works out and draws nothing for her and holds no values, so DCPA, TCPA, BCR and BCT read "-.-"; a ship that
// says she is at rest (speed 0, no course) keeps her values. Range, bearing and time to go need only positions. An
// own ship at rest with neither heading nor course has no heading line to be crossed: BCR and BCT read "-.-" while
// DCPA and TCPA stay.
//
// A target lost at the program's clock (IsTargetLost, traffic/TargetLoss.h: her last report older than 3 minutes
// above 3 knots, 18 minutes at 3 knots or less) has no DCPA, TCPA, BCR or BCT ("-.-"): where she is now is not known,
// only where she was. Her range, bearing and time to go are measured from that last place, and the detail page's
// "丢失时间" says how old it is. Her next report brings her values back at the CPA layer's next render.
//
// While the card shows a target the CPA layer holds a request for her: made by ShowTarget with the card's switch
// flags (both off at first, so her values are computed from the start), kept in step with the switches, erased once
// both are off again, moved to the next target with the card's flags, and removed when the card turns to a point or
// is destroyed.
//
// Locks: the target-table mutex, the own-ship mutex (inside GetOwnShipStatus) and the CPA layer's mutex (inside its
// request operations and FindTargetCpa) are each taken alone, never one inside another.
//
// UI thread only.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "panels/main/InfoGroup.h"
#include "render/CanvasTypes.h"
#include "ui/uiGroup.h"

namespace UI {

class ItemGroup;
class ImageGroup;

// Milliseconds of MonotonicMilliseconds at the last pointer move or tap on any card; 0 when none is pending. The
// arrows go 1 s after it.
int64_t& CardLastMove();
// Tick-count milliseconds (32 bits, wrapping) of the last centring retry of any card.
uint32_t& CardLastCentreTick();

// The PNG resources of the page arrows.
constexpr int32_t kCardPreviousArrow = 201;
constexpr int32_t kCardNextArrow = 202;
// The card's request colours on the CPA layer.
constexpr uint32_t kCardCpaColour = 0xFFFF0000;
constexpr uint32_t kCardCrossingColour = 0xFF0000D2;

class ItemView : public Velkor::uiGroup {
public:
    // No target, point mode off, page 0, arrow state 0; installs the paint, pointer-move, tap and tick handlers.
    ItemView();
    // In target mode: the target's request is removed, and the picked target of the target table is cleared when it
    // is the card's target.
    ~ItemView() override;

    // Shows the target (the popup's id is the pack's id of the popup that holds the card): the request moves from
    // the card's former target to her with the card's switch flags, and the rows (view 500) are built, or kept when
    // the card shows them already. INT_MAX shows no target.
    void ShowTarget(int32_t popupId, int32_t mmsi);
    // Switches the card to point mode: the former target's request goes, the target and the switch flags are
    // cleared, and the point group (view 500) replaces the rows. The point itself is written into pointX and pointY
    // by the popup.
    void ShowImageGroup(int32_t popupId);
    // Refills every text and number for the MMSI (the card's target in target mode; the point in point mode).
    void Refresh(int32_t mmsi);
    // The card's request on the CPA layer (nothing while there is no layer): inserted or replaced with the card's
    // colours and flags; its flags set from the card (erased instead when both are off; nothing without a request);
    // erased.
    void AddCpaRequest(int32_t mmsi);
    void SetCpaRequestFlags(int32_t mmsi);
    void RemoveCpaRequest(int32_t mmsi);

    // Paints the card: its frame in the panel colour, then (after Refresh) the point box in point mode, else the
    // page's box and the arrows of the arrow state.
    void Draw(Velkor::Canvas* canvas);
    // Shows (and brings to the front) or hides the views 500, 600 and 700 of the card's pack, laying the pack out.
    void ShowPageGroups(bool shown);

    // The pointer handlers (root pack pixels) and the tick.
    void HandleMouseMove();
    void HandleTap(float x, float y);
    void HandleTick();

    // The row group's callbacks.
    void CentreOnTarget();
    void SwitchCpa(bool on);
    void SwitchCrossing(bool on);
    // The point group's callback.
    void CentreOnPoint();

    uint8_t pageCount = 2;
    // 0 motion page, 1 detail page.
    uint8_t page = 0;
    // 0 only the next arrow, 1 both, 2 only the previous arrow, 3 none.
    uint8_t arrowState = 0;
    // Pack pixels, worked out by every paint.
    Velkor::RectF previousArrow;
    Velkor::RectF nextArrow;
    // Knots with one decimal; course with one decimal, heading whole, both 0 to under 360; "---" for each she does
    // not send.
    std::wstring speedText;
    std::wstring courseText;
    std::wstring headingText;
    // Calendar seconds.
    int64_t lastReportTime = 0;
    std::wstring callSign;
    // Metres with one decimal; "---" while the ship's static report has given none (0).
    std::wstring lengthText;
    std::wstring beamText;
    std::wstring draughtText;
    std::wstring longitudeText;
    std::wstring latitudeText;
    // One decimal, 0.0 to 359.9; "-1" when there is none.
    std::wstring bearingText;
    // Metres, -1 when not available (no own fix, or one older than kOwnFixShownSeconds).
    double range = -1.0;
    // Seconds, -1 when not available, infinite while the own ship is not closing.
    double timeToGo = -1.0;
    // As the CPA layer gives them (seconds, metres, metres, seconds); -1 when not available: the target is not in
    // the table, the layer holds no values for her (none yet, or her motion was not known at its last render), or
    // the own ship has no fix or one older than kOwnFixShownSeconds. BCR and BCT alone are -1 while the own ship has
    // no heading line (at rest with neither heading nor course), now or at the layer's last render.
    double tcpa = -1.0;
    double dcpa = -1.0;
    double bcr = -1.0;
    double bct = -1.0;
    // INT_MAX when the card shows no target.
    int32_t targetMmsi = INT_MAX;
    // The picked point (Mercator metres) and whether the card shows it.
    double pointX = 0.0;
    double pointY = 0.0;
    uint8_t pointMode = 0;
    InfoGroup info;
    // Set once a centre tap has placed the chart on the target.
    uint8_t centringDone = 1;
    // The CPA layer request's switches and colours.
    uint8_t showCpa = 0;
    uint8_t showCrossing = 0;
    uint32_t cpaColour = kCardCpaColour;
    uint32_t crossingColour = kCardCrossingColour;

private:
    // The card shows a target (not a point, not INT_MAX).
    bool HasTarget() const;
    // Range, time to go and bearing not available; the four CPA values likewise; BCR and BCT alone likewise.
    void ClearValues();
    void ClearCpaValues();
    void ClearCrossingValues();
    // A switch turned on inserts or replaces the request with the card's flags; one turned off rewrites them.
    void FollowSwitch(bool on);
    void DrawMotionPage(Velkor::Canvas* canvas, const Velkor::RectF& box);
    void DrawDetailPage(Velkor::Canvas* canvas, const Velkor::RectF& box);
    void DrawPointBox(Velkor::Canvas* canvas);
    void DrawArrows(Velkor::Canvas* canvas);
    void MarkRepaint();
};

}  // namespace UI
