// The speed block (panel 3 of the information shelf, kind 3, 45.8 layout units): an outline of the own ship, bow up,
// with three speeds in knots inside it: the sideways speed at the bow above, the speed ahead in the middle and the
// sideways speed at the stern below, each with an arrow for the direction of motion.
//
// Reads on every paint the own-ship motion predictor's three speeds (InfoBlock.h sources, GetRecentOwnShipPrediction
// of traffic/TrafficInterface.h). While the predictor has no fix of the last 30 s the readouts show "---" without
// arrows and without "kn": its zeros then are no speeds. Nothing is kept between paints.
//
// UI thread only.
#pragma once

#include <string>

#include "panels/main/InfoBlock.h"

namespace UI {

class TextView;

// The readout views: the bow's sideways speed, the speed ahead and the stern's sideways speed.
constexpr Velkor::uiViewId kRunBowView = 12;
constexpr Velkor::uiViewId kRunAheadView = 15;
constexpr Velkor::uiViewId kRunSternView = 18;

// Metres per second in knots.
double MetresPerSecondToKnots(double metresPerSecond);
// The readout text of a speed in metres per second: knots with one decimal, no sign, "0" near zero. Without a speed
// a readout reads kNoValueText (InfoBlock.h).
std::string SpeedReadoutText(double metresPerSecond);

class BkRunInfo : public InfoBlock {
public:
    // The background and hull outline as the root OnDraw; the views come with BuildViews.
    BkRunInfo();
    // Adds the spacer (view 11) and the three readouts (views 12, 15, 18) with their paints.
    static void BuildViews(BkRunInfo* block);

    // Draws the background and the hull outline.
    void PaintBackground(Velkor::Canvas* canvas);
};

}  // namespace UI
