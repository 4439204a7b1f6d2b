// The sounding alert: soundings no deeper than the draught plus a margin, inside a band around the hull and not
// behind a berthing structure, marked with small translucent dots (red for the own ship, green for the picked
// target). The target layer draws both on the render thread; each alert keeps its own features (the structures and
// soundings within 1500 m) while the ship stays in one cell and within 500 m.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Color.h"
#include "base/GeometryTypes.h"
#include "base/ViewTransform.h"

namespace Velkor {

class Canvas;
class ChartSet;
struct DockFeatureSet;
struct SoundingAlert;

// What the alert needs of a ship.
struct SoundingShip {
    double longitude = 0.0;  // degrees
    double latitude = 0.0;
    double x = 0.0;  // Mercator metres
    double y = 0.0;
    double heading = 0.0;  // degrees
    uint16_t length = 0;   // decimetres
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    uint16_t draught = 0;  // millimetres
};

// The features kept by one alert.
struct SoundingAlertState {
    std::shared_ptr<const DockFeatureSet> features;
    void Free() { features.reset(); }
};

// The soundings to mark (centimetres of Mercator metres): with a valid position, length and beam not 0, beam at
// least the port offset and length at least the stern offset, those of the kept features (taken again when the cell
// changed or the ship moved more than 500 m) whose depth in metres is at most draught / 1000 + margin / 100, that lie
// inside the hull corners widened by the alert range on every side, and whose straight line from the ship crosses
// no feature segment. An invalid ship frees the kept features and gives none.
std::vector<IntPoint> ShallowSoundings(ChartSet* chartSet, SoundingAlertState& state, const SoundingShip& ship,
                                       const SoundingAlert& alert);

// The mark colours by palette: the own ship's translucent reds, the target's translucent greens.
uint32_t SoundingMarkColour(bool ownShip, uint8_t palette);

// Filled circles of radius 0.8 mm at the marks.
void DrawSoundingMarks(Canvas& canvas, const ViewTransform& transform, const std::vector<IntPoint>& marks,
                       const Color& colour, float pixelPitchMm);

}  // namespace Velkor
