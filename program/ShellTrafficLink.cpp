/*
 * Answers the shell's questions about ships from the own-ship state and the target table, read
 * afresh at each call. The object behind it keeps no data: ship readings are copied out under the
 * owning store's mutex, so the shell gets values, not pointers into a store. Picks go the other
 * way, from a view position into the table. InstallShellTraffic hands the object over.
 */
#include "program/ShellTrafficLink.h"

#include <mutex>

#include "app/ShellTraffic.h"
#include "render/ChartView.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"

namespace Velkor {

namespace {

// Runs with the store's mutex held by the caller; the heading in degrees, its known flag and the
// source mode keep their defaults here.
ShipReading ReadingOf(const ShipRecord& ship)
{
    ShipReading reading;
    reading.latitude = ship.latitude;
    reading.longitude = ship.longitude;
    reading.x = ship.x;
    reading.y = ship.y;
    reading.course = ship.cog;
    reading.heading = ship.heading;
    return reading;
}

class TrafficStores : public ShellTraffic {
public:
    bool OwnShipWorldPosition(double& x, double& y) override
    {
        const ShipReading own = OwnShip();
        if (!own.Valid()) {
            return false;
        }
        x = own.x;
        y = own.y;
        return true;
    }
    uint32_t PickedMmsi() override
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        return table.pickedMmsi == kNoMmsi ? kNoPickedMmsi : table.pickedMmsi;
    }
    ShipReading OwnShip() override
    {
        OwnShipState& state = OwnShipState::Instance();
        // Loaded once, so the heading choice and the reported mode agree even if the mode changes
        // meanwhile.
        const SourceMode mode = state.sourceMode.load();
        ShipReading reading;
        {
            std::lock_guard<std::mutex> lock(state.Mutex());
            const ShipRecord& record = state.ShipNow();
            reading = ReadingOf(record);
            reading.headingKnown = OwnHeadingKnown(mode, record.heading, record.cog);
            // The course is held in hundredths of a degree: 12345 goes in as 123.45.
            reading.headingDegrees = OwnHeadingDegrees(mode, record.heading, record.cog / 100.0);
        }
        reading.sourceMode = static_cast<uint8_t>(mode);
        return reading;
    }
    ShipReading PickedTarget() override
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        if (table.pickedMmsi == kNoMmsi) {
            return ShipReading{};
        }
        // A picked ship without a record gives an empty reading, as no pick does.
        const ShipRecord* target = table.Find(table.pickedMmsi);
        return target != nullptr ? ReadingOf(*target) : ShipReading{};
    }
    ChartOrientation Orientation() override
    {
        return static_cast<ChartOrientation>(OwnShipState::Instance().orientationMode.load());
    }
    bool PickAt(int32_t x, int32_t y) override
    {
        ViewTransform transform;
        {
            // Held only for the copy, so the pick runs without the view's mutex.
            std::lock_guard<std::mutex> lock(ViewMutex());
            transform = MainChartView().transform;
        }
        bool changed = false;
        return TargetTable::Instance().PickAt(transform, x, y, changed) != kNoMmsi;
    }
    // Without the qualifier the method would call itself endlessly.
    bool SetMeasurePointAt(int32_t x, int32_t y) override { return Velkor::SetMeasurePointAt(x, y); }
};

TrafficStores& Stores()
{
    static TrafficStores stores;
    return stores;
}

}  // namespace

void InstallShellTraffic()
{
    SetShellTraffic(&Stores());
}

}  // namespace Velkor
