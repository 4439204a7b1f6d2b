// The bearing-line and range-marker edits on the chart: what the main window's tap, double tap, left press, mouse
// move and left release do with the lines and markers of the tool file (overlays/MeasuringTools.h), in the chart
// edit state (app/ChartEditState.h: the bearing-line and range-marker tool flags say which is edited, the mode is
// the step, the object id the edited line or marker, dragging a ring being dragged, pressed the left button).
//
// The main window reaches them through its chart edit hooks (app/AppCoreHooks.h), which AddChartToolEditHooks
// fills. Hits on lines, centres and rings lie within 1 mm on the screen; the own ship within 3 mm (the window's own
// test). Points are kept in world centimetres in the tool file and in Mercator metres in the edit state; nothing is
// stored outside the world square. Anchoring an end or a centre to a target reads the target table without touching
// the user's pick.
//
// UI thread only.
#pragma once

#include <cstdint>

namespace Velkor {

struct ChartEditHooks;
struct ChartToolHover;
struct ChartToolInput;

// Fills the bearing-line and range-marker members of the hooks.
void AddChartToolEditHooks(ChartEditHooks& hooks);

// The steps themselves (what the hooks call).
// A tap while a line may be edited: a tap within 1 mm of a placed line selects it (editor blocks closed, its two ends
// the edit's points); a tap on a line being placed, or any tap while one is placed, adds the next end (the step goes
// idle after the second); a tap off the selected line's button square ends the edit. False when the tap is not
// the line's (and while the ruler is on).
bool TapBearingLine(const ChartToolInput& input);
// A tap on a marker's centre or one of its rings selects the marker; while a marker waits for its centre the tap's
// cursor point becomes the centre and is saved. False when the tap is not the marker's.
bool TapRangeMarker(const ChartToolInput& input);
// The id of the first marker with a ring within 1 mm of the point while a marker is edited (-1 while the ruler is
// on, or for none); that ring becomes the marker's grabbed one.
int32_t HitRangeRing(const ChartToolInput& input);
void PressRangeRing(const ChartToolInput& input);
ChartToolHover MoveToolPointer(const ChartToolInput& input);
bool ReleaseOnDeleteBox(const ChartToolInput& input);
void ReleaseRangeRing(const ChartToolInput& input);
void AnchorToolPoint(const ChartToolInput& input);
bool StoreDraggedToolPoint(const ChartToolInput& input);

}  // namespace Velkor
