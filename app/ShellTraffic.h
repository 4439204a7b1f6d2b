// What the shell reads of the traffic stores: the own ship (its projected position for the follow checks, and
// the whole reading the orientation modes and the zoom anchor use), the chart orientation chosen in the chart tools,
// and the target the user picked; and the two things a chart tap or press changes there: the pick and the measure
// point. The traffic subsystem installs its stores here; until it does, and in tests that
// install nothing, there is no own ship, no picked target and the orientation is free.
//
// UI thread only.
#pragma once

#include <cstdint>

namespace Velkor {

// The MMSI that means "no target".
constexpr uint32_t kNoPickedMmsi = 0xFFFFFFFFu;

// A latitude or longitude that is no position, millionths of a degree.
constexpr int32_t kNoShellPosition = 0x7FFFFFFF;

// The chart orientation: 0 free, 1 north up, 2 head up, 3 route up.
enum class ChartOrientation : uint8_t { Free = 0, NorthUp = 1, HeadUp = 2, RouteUp = 3 };

// A ship's position and motion as the shell uses them.
struct ShipReading {
    int32_t latitude = kNoShellPosition;  // millionths of a degree
    int32_t longitude = kNoShellPosition;
    double x = 0.0;  // Mercator metres
    double y = 0.0;
    uint16_t course = 0;     // over ground, hundredths of a degree; 36000 and above not available
    uint16_t heading = 0;    // hundredths of a degree; above 35900 not available
    uint8_t sourceMode = 0;  // 3: own transponder, boarded target or server record
    // The own ship's heading by the traffic's one rule for it (her transponder's heading while it reports one, else
    // her course), degrees, while headingKnown; the traffic works it out, and only the own ship's reading has one.
    double headingDegrees = 0.0;
    bool headingKnown = false;

    // Latitude within +-90, longitude within +-180 degrees.
    bool Valid() const
    {
        return latitude >= -90000000 && latitude <= 90000000 && longitude >= -180000000 && longitude <= 180000000;
    }
};

class ShellTraffic {
public:
    virtual ~ShellTraffic() = default;
    // The own ship's Mercator position in metres, read under the own-ship mutex; false when there is none.
    virtual bool OwnShipWorldPosition(double& x, double& y) = 0;
    // The picked target's MMSI, read under the target-table mutex; kNoPickedMmsi for none.
    virtual uint32_t PickedMmsi() = 0;
    // The own ship read under the own-ship mutex (its position may be invalid), with her heading; the default has
    // none.
    virtual ShipReading OwnShip() { return ShipReading{}; }
    // The picked target's position read under the target-table mutex; invalid when none is picked.
    virtual ShipReading PickedTarget() { return ShipReading{}; }
    // The chart orientation of the own-ship state.
    virtual ChartOrientation Orientation() { return ChartOrientation::Free; }
    // The chart tap's pick: the target under the window point of the main view becomes the picked target (none
    // over empty water); true when a target was hit. The default hits nothing.
    virtual bool PickAt(int32_t /*x*/, int32_t /*y*/) { return false; }
    // The measure point of the own-ship state: range and bearing from the own ship to the chart point under the
    // window point; false without a fresh own fix. The default measures nothing.
    virtual bool SetMeasurePointAt(int32_t /*x*/, int32_t /*y*/) { return false; }
};

// The traffic in use: the installed one, or one without an own ship and without targets.
ShellTraffic& CurrentShellTraffic();
// Installs the traffic (not owned; it must outlive its use); null restores the empty one.
void SetShellTraffic(ShellTraffic* traffic);

}  // namespace Velkor
