// Helpers of the target card's tests and pictures: a 600 × 400 pixel root pack at 0.2 mm per pixel (5 pixels to the
// millimetre) on a fake clock, holding one card of a target popup's size (52.8 × 24.5 mm) at (100, 100) pixels, a real CPA layer registered as the
// process-wide one, a recording main chart view and a recording toast, with scripted targets and own ship, paints
// on a recording canvas and scripted mouse input through the window host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"
#include "base/ViewTransform.h"
#include "overlays/CPALyr.h"
#include "panels/main/CardValueText.h"
#include "panels/main/ItemGroup.h"
#include "panels/main/ItemView.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/support/ShipEncounter.h"
#include "tests/traffic/TrafficLinkFakes.h"
#include "traffic/TrafficProjection.h"
#include "ui/uiWindowHost.h"

namespace Velkor::TestSupport {

constexpr int kCardBenchWidth = 600;
constexpr int kCardBenchHeight = 400;
constexpr float kCardLeft = 100.0f;
constexpr float kCardTop = 100.0f;
// The card of a target popup (52.8 × 30 mm less its 5.5 mm title bar) and of a point popup (40 × 22 mm less it).
constexpr float kCardWidthMm = 52.8f;
constexpr float kCardHeightMm = 24.5f;
constexpr float kPointCardWidthMm = 40.0f;
constexpr float kPointCardHeightMm = 16.5f;
constexpr int32_t kCardViewId = 900;
// The own ship's place in the scripts: 122 E, 31 N.
constexpr int32_t kCardOwnLongitude = 122000000;
constexpr int32_t kCardOwnLatitude = 31000000;

// A target of the table, in the record's units.
struct CardTargetScript {
    uint32_t mmsi = 413000001;
    int32_t longitude = kCardOwnLongitude;
    int32_t latitude = kCardOwnLatitude + 16667;  // one minute north of the own ship
    uint16_t sog = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t draught = 0;
    std::string callSign;
    // Seconds since her last report.
    int64_t reportAge = 0;
};

// A card of the size (mm) with its top-left corner at (left, top) pixels, added to the root pack and laid out.
UI::ItemView* PlaceCard(uiRootPack& root, float left, float top, float widthMm = kCardWidthMm,
                        float heightMm = kCardHeightMm);

// One render of the CPA layer on recording painters over a view of 100 km around the own ship's script position,
// so that it holds the values of the targets it is asked for; false when the presentation library does not load.
// When asked for, the canvas records of the render (the constructions' markers) and its view.
bool RenderCpaLayerOnce(CPALyr& layer, std::vector<CanvasRecord>* records = nullptr, ViewTransform* view = nullptr);

// Exact rhumb lines on the traffic's ellipsoid, to place targets and work out the card's expected values (the suites
// that call it link GeographicLib).
inline const ExactRhumb& TrafficRhumb()
{
    static const ExactRhumb rhumb(CurrentTrafficEllipsoid());
    return rhumb;
}

// The texts the card's CPA and BCR rows paint.
struct CardCpaRows {
    UI::CardValue dcpa;
    UI::CardRowTexts tcpa;
    UI::CardValue bcr;
    UI::CardRowTexts bct;

    friend bool operator==(const CardCpaRows&, const CardCpaRows&) = default;
};
CardCpaRows CardCpaRowsOf(const UI::ItemView& card);
// The rows of a card without CPA values: "-.-" in all four.
CardCpaRows NoCardCpaRows();

// Puts the target into the table (replacing one of the same MMSI), with her Mercator position.
void ScriptCardTarget(const CardTargetScript& script);
// The own ship at 122 E, 31 N with a fix fixAge seconds old (-1 none), steering cog at sog. The traffic state is
// reset first: script the own ship before the targets.
void ScriptCardOwnShip(int64_t fixAge, uint16_t sog, uint16_t cog);

class CardBench {
public:
    CardBench();
    ~CardBench();
    CardBench(const CardBench&) = delete;
    CardBench& operator=(const CardBench&) = delete;

    // The card's pack view.
    uiView* View(uiViewId id);
    // Paints the root pack on a recording canvas; gives its log.
    std::vector<CanvasRecord> Paint();
    // Scripted input at window pixels; waiting steps the 10 ms timer.
    void Mouse(uiMouseAction action, float x, float y);
    void MoveTo(float x, float y) { Mouse(uiMouseAction::Move, x, y); }
    void Wait(int milliseconds);
    // Presses and releases at the point, then lets the double-tap window pass.
    void TapAt(float x, float y);
    // The same at the view's centre.
    void Tap(uiViewId id);
    // The layer's request for the MMSI.
    std::optional<CpaRequest> Request(uint32_t mmsi) const { return layer->Request(mmsi); }

    FakeClock clock;
    ScopedClock scopedClock{clock};
    RecordingChartView chart;
    std::shared_ptr<CPALyr> layer;
    std::unique_ptr<uiWindowHost> host;
    UI::ItemView* card = nullptr;
    std::vector<std::string> toasts;
};

}  // namespace Velkor::TestSupport
