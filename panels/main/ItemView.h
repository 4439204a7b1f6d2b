// The target card: the body of a map-tips popup. For an AIS target it shows, on two pages, her motion or her
// particulars, and three rows from the own ship (range, bearing and time to go; CPA; bow crossing) with the switches
// that ask the CPA layer to draw its constructions; for a chart point, the bearing, distance and time to go to it and
// its position.
//
// The card keeps no data of its own: every paint reads the target table, the own-ship state and the CPA layer's
// results again. Its CPA values are as fresh as the CPA layer's last render.
//
// UI thread only.
#pragma once

#include <climits>
#include <cstdint>

#include "ui/uiGroup.h"

namespace UI {

class ItemView : public Velkor::uiGroup {
public:
    ItemView();
    ~ItemView() override;

    // Shows the target (the popup's id is the pack's id of the popup that holds the card): the CPA request moves to
    // her with the card's switch flags, the rows are built.
    void ShowTarget(int32_t popupId, int32_t mmsi);
    // Switches the card to point mode; the point itself is written into pointX and pointY by the popup.
    void ShowImageGroup(int32_t popupId);
    // Refills every text and number for the MMSI.
    void Refresh(int32_t mmsi);
    // The card's request on the CPA layer: inserted or replaced, its flags set (erased when both are off), erased.
    void AddCpaRequest(int32_t mmsi);
    void SetCpaRequestFlags(int32_t mmsi);
    void RemoveCpaRequest(int32_t mmsi);

    // INT_MAX when the card shows no target.
    int32_t targetMmsi = INT_MAX;
    // The picked point (Mercator metres) and whether the card shows it.
    double pointX = 0.0;
    double pointY = 0.0;
    uint8_t pointMode = 0;
    // Set once a centre tap has placed the chart on the target.
    uint8_t centringDone = 1;
    // The CPA layer request's switches.
    uint8_t showCpa = 0;
    uint8_t showCrossing = 0;
};

}  // namespace UI
