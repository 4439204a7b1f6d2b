// The four notifications through which the ship record tells the history recorder which ships changed.
//
// The record's update operations call them while the caller holds the store mutex of the record, so a receiver
// must be cheap and must not take that mutex; the position updates hand over the record itself, which the receiver
// may read only during the call. Until a receiver is installed they do nothing.
#pragma once

#include <cstdint>

namespace Velkor {

class ShipRecord;

class HistoryNotificationReceiver {
public:
    virtual ~HistoryNotificationReceiver() = default;
    virtual void OwnShipUpdate(const ShipRecord& /*own*/) {}
    virtual void OwnStaticChange() {}
    virtual void TargetUpdate(const ShipRecord& /*target*/) {}
    virtual void TargetStatic(uint32_t mmsi) {}
};

// Installs the receiver (not owned; it must outlive its use); nullptr removes it.
void SetHistoryNotificationReceiver(HistoryNotificationReceiver* receiver);

// The own ship's position was updated; own is her record, as the caller holds it under the own-ship mutex.
void RecordOwnShipUpdate(const ShipRecord& own);
// The own ship's static data changed (or a new day began).
void RecordOwnStaticChange();
// A target's position is due for recording; target is her record, as the caller holds it under the target-table mutex.
void RecordTargetUpdate(const ShipRecord& target);
// A target's static data changed (or a new day began).
void RecordTargetStatic(uint32_t mmsi);

}  // namespace Velkor
