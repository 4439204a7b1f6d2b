// Which side a ship store (the target table, the own-ship state) takes its writes from: the live inputs (the
// sentence dispatch and the AIS server feed) or one session of the history player. Each store takes the writes of
// its owner only.
//
// The owner is a field of each store, guarded by the store's own mutex, and changes only where the store is emptied
// (TargetTable::ClearFor, OwnShipState::ResetFor). Every writer of the live inputs and of the player checks it
// (Takes) under that mutex before it changes anything, and drops its write when the store is not its own. So the
// handover is exact whatever the other side's thread is doing at the moment: a sentence still being handled when
// playback is entered cannot reach the emptied stores, and a row of a playback thread that a stop left running
// reaches neither the live stores nor those of a later session.
#pragma once

#include <cstdint>

namespace Velkor {

class StoreOwner {
public:
    static constexpr StoreOwner Live() { return StoreOwner(false, 0); }
    // A session of the history player (HistoryPlayer::TakeStores numbers them from 1).
    static constexpr StoreOwner Playback(uint64_t session) { return StoreOwner(true, session); }

    bool operator==(const StoreOwner&) const = default;

private:
    constexpr StoreOwner(bool playback, uint64_t session) : playback_(playback), session_(session) {}

    bool playback_;
    uint64_t session_;
};

}  // namespace Velkor
