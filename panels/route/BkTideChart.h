// The tide dial of the tide block: the current half day on a twelve-hour clock face. Over the panel-coloured view it
// draws twelve ticks, the outer circle and the centre dot, the hour hand at the local time now, and, when the shown
// station has points, height rings every 100 height units, the points of the current half day (the morning while the
// local hour is below 12, else the afternoon) as one filled figure whose distance from the centre is the height, and
// spokes with framed labels to the day's extremes that lie in that half.
//
// Lengths are layout units (Units, panels/main/InfoBlock.h); colours follow the display-mode palette: the ticks and
// label texts in its text colour, the face in its caption colour, the hand, rings, spokes and frames in its yellow
// highlight, the background in its panel colour. "Now" is the program's time (traffic/ProgramTime.h: the playback
// clock while a playback runs), converted to local time at every paint; a time that cannot be converted gives hour 0
// and the afternoon.
//
// The scale: n = integer part of max_tide / 100, plus 1, kept between 1 and kMaxTideDialParts so that a low or
// negative max_tide still gives a positive full scale and a huge one a bounded number of rings; the full scale
// n × 100 lies on the outer circle. Heights are not clamped: a height above the full scale lies outside the face.
//
// UI thread only: the record is copied in by the tide block and read by the paints.
#pragma once

#include <string>

#include "net/TideStations.h"
#include "ui/uiView.h"

namespace UI {

// The most parts (rings plus one) the dial's scale is divided into.
constexpr int kMaxTideDialParts = 50;

// The parts of the dial's scale for the station's max_tide (1 … kMaxTideDialParts; 1 for a value that is no number).
int TideDialParts(float maxTide);
// A height as the labels show it: general notation, at most 6 significant digits, no trailing zeros ("412", "35.5").
std::wstring TideHeightText(float height);

class BkTideChart : public Velkor::uiView {
public:
    // Installs DrawDial as OnDraw and a tap handler that does nothing, so taps end at the dial.
    BkTideChart();
    ~BkTideChart() override;

    // Draws the dial of the view's record into its frame; nothing for a view that is not a dial or an empty frame.
    static void DrawDial(Velkor::uiView* view, Velkor::Canvas* canvas);

    // The station shown: empty (no points) until the block shows one.
    PPU::TideStation station;
};

}  // namespace UI
