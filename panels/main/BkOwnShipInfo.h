// The own-ship block (panel 4 of the information shelf, kind 4, 41 layout units): the own ship's name, the line of
// length, beam and draught, the antenna's distances from the port side and from the stern, and the own position.
//
// Reads on every paint: the own dimensions and status (traffic/TrafficInterface.h), and under the own-ship mutex
// (held only to copy) the own name and the draught. Nothing is kept between paints.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "panels/main/InfoBlock.h"

namespace UI {

// The text of a dimension (a length, beam, draught or antenna distance) in metres with one decimal, from its stored
// value and the stored units to the metre (10 for decimetres, 1000 for millimetres). The records keep 0 for a
// dimension nobody has given, so 0 shows "---", not a ship of no size.
std::string DimensionText(int32_t stored, double perMetre);
// "L x B / D" from length and beam in decimetres and draught in millimetres, each as DimensionText gives it.
std::string DimensionsLineText(int32_t lengthDm, int32_t beamDm, int32_t draughtMm);
// The draught shown (millimetres): the own record's while the own ship is an AIS record (source mode 3) that is not
// boarded with the own GPS and the record's draught is not 0; else the draught of the settings. Takes the own-ship
// mutex.
int32_t ShownOwnDraught();
// The own name in the system code page, "---" when empty. Takes the own-ship mutex.
std::string ShownOwnName();

class BkOwnShipInfo : public InfoBlock {
public:
    // The background as the root OnDraw; the views come with BuildViews.
    BkOwnShipInfo();
    // Adds views 11 to 22 with their paints.
    static void BuildViews(BkOwnShipInfo* block);
};

}  // namespace UI
