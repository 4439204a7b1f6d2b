/*
 * Hands each ship change to one process-wide receiver, directly on the calling thread, with no
 * queue between.
 */
#include "traffic/HistoryNotifications.h"

#include <atomic>

namespace Velkor {

namespace {

std::atomic<HistoryNotificationReceiver*> g_receiver{nullptr};

}  // namespace

void SetHistoryNotificationReceiver(HistoryNotificationReceiver* receiver)
{
    // A notification that loaded the old pointer before this store may still call that receiver
    // afterwards.
    g_receiver.store(receiver);
}

void RecordOwnShipUpdate(const ShipRecord& own)
{
    // One load serves both the test and the call, so a removal in between cannot lead to a call
    // through null.
    if (HistoryNotificationReceiver* receiver = g_receiver.load()) {
        receiver->OwnShipUpdate(own);
    }
}

void RecordOwnStaticChange()
{
    if (HistoryNotificationReceiver* receiver = g_receiver.load()) {
        receiver->OwnStaticChange();
    }
}

void RecordTargetUpdate(const ShipRecord& target)
{
    if (HistoryNotificationReceiver* receiver = g_receiver.load()) {
        receiver->TargetUpdate(target);
    }
}

void RecordTargetStatic(uint32_t mmsi)
{
    if (HistoryNotificationReceiver* receiver = g_receiver.load()) {
        receiver->TargetStatic(mmsi);
    }
}

}  // namespace Velkor
