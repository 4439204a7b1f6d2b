// The cursor block (panel 7 of the information shelf, kind 7, 36 layout units): bearing, distance and time to go
// from the own ship to the chart point under the pointer, and that point's latitude and longitude. Without a usable
// own fix only the point's position shows.
//
// Every paint points the own-ship state's measure point at the pointer (SetMeasurePointAt, traffic/
// TrafficInterface.h), then copies the measure point under the own-ship mutex; without a valid one it reads the main
// chart view's transform (the chart-view link takes the view mutex) and inverts the traffic projection. The block
// keeps no state of its own.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "panels/main/InfoBlock.h"
#include "traffic/NavigationGeometry.h"

namespace UI {

// The five value texts, "-.-" where nothing is known.
struct CursorTexts {
    std::wstring bearing = L"-.-";
    std::wstring distance = L"-.-";
    std::wstring time = L"-.-";
    std::wstring latitude = L"-.-";
    std::wstring longitude = L"-.-";
};

// The texts of a valid measure point at the time now (seconds of the program clock): the time to go is reduced by
// the seconds since its fix time (a missing one stays missing).
CursorTexts MeasurePointTexts(const Velkor::RangeBearingResult& result, int64_t now);
// The position of a window point through the main chart view's transform and the traffic projection; "-.-" for both
// beyond 180 degrees of longitude or without a main chart view.
void PointerPositionTexts(int32_t x, int32_t y, CursorTexts& texts);
// What a paint shows for the window point: the measure point set there first (none when it could not be set there).
CursorTexts CursorTextsAt(int32_t x, int32_t y);

class BkCursor : public InfoBlock {
public:
    // Installs Paint as the root OnDraw.
    BkCursor();
    // Draws the whole block; stops after the background while the block is in no view tree.
    void Paint(Velkor::Canvas* canvas);
};

}  // namespace UI
