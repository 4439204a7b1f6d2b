// Fakes of what the ship record tells the history recorder and the target table, for the traffic tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "tests/support/ScopedTimeZone.h"
#include "traffic/HistoryNotifications.h"
#include "traffic/ShipRecord.h"
#include "traffic/TargetTableLink.h"

namespace Velkor::TestSupport {

// Records every notification as a short text: "own", "own-static", "target 123", "target-static 123".
class RecordingHistory : public HistoryNotificationReceiver {
public:
    RecordingHistory() { SetHistoryNotificationReceiver(this); }
    ~RecordingHistory() override { SetHistoryNotificationReceiver(nullptr); }
    RecordingHistory(const RecordingHistory&) = delete;
    RecordingHistory& operator=(const RecordingHistory&) = delete;

    void OwnShipUpdate(const ShipRecord& /*own*/) override { calls.push_back("own"); }
    void OwnStaticChange() override { calls.push_back("own-static"); }
    void TargetUpdate(const ShipRecord& target) override { calls.push_back("target " + std::to_string(target.mmsi)); }
    void TargetStatic(uint32_t mmsi) override { calls.push_back("target-static " + std::to_string(mmsi)); }

    // The calls so far, emptied.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
};

// Records the light mirrors and the name-index changes.
class RecordingTable : public TargetTableLink {
public:
    // Stands in for the link installed before (the program's table, when a test used it), which comes back after.
    RecordingTable() : previous_(InstalledTargetTableLink()) { SetTargetTableLink(this); }
    ~RecordingTable() override { SetTargetTableLink(previous_); }
    RecordingTable(const RecordingTable&) = delete;
    RecordingTable& operator=(const RecordingTable&) = delete;

    struct Light {
        uint32_t id = 0;
        int64_t time = 0;
        int32_t latitude = 0;
        int32_t longitude = 0;
        double x = 0.0;
        double y = 0.0;
    };

    void MirrorLight(uint32_t id, int64_t time, int32_t latitude, int32_t longitude, double x, double y) override
    {
        lights.push_back({id, time, latitude, longitude, x, y});
    }
    void AddName(std::string_view name, uint32_t mmsi) override
    {
        names.push_back("+" + std::string(name) + " " + std::to_string(mmsi));
    }
    void RemoveName(std::string_view name, uint32_t mmsi) override
    {
        names.push_back("-" + std::string(name) + " " + std::to_string(mmsi));
    }

    std::vector<Light> lights;
    std::vector<std::string> names;

private:
    TargetTableLink* previous_;
};

}  // namespace Velkor::TestSupport
