// The dispatch of decoded sentences into the two ship stores, and the rules by which the program decides where its
// own position comes from (the source mode of OwnShipState.h):
//
//   any    a position message with a position of the own transponder, or one or a server record carrying the
//          own MMSI, or boarding                                                                 -> 3 own AIS
//   not 1  an RMC or GGA while the own MMSI is not set and no own AIS came for more than 25 s    -> 1 own GPS
//
// A report of the own transponder without a position (latitude 91, longitude 181: its own GNSS has no fix) makes
// nothing her source and does not count as own AIS. The GPS takes over a little before her last AIS position is
// judged too old (30 s), so that a good GPS fix never leaves her without a fresh one.
//   any    OwnShipState::Reset (input change, playback, leaving boarding)                        -> 0 none
//   0      end of boarding                                        -> the mode saved when boarding began
//
// The table mutex and the own-ship mutex are never held together: every branch releases the table before it takes
// the own ship.
#pragma once

#include <cstdint>
#include <string_view>

#include "traffic/ShipRecord.h"
#include "traffic/StoreOwner.h"

namespace Velkor {

// How long own AIS keeps GPS sentences from taking over the own ship, seconds: less than the 30 s after which her
// last position no longer counts as fresh.
constexpr int64_t kOwnAisHoldSeconds = 25;
// How old a picked target's position may be for boarding, seconds.
constexpr int64_t kBoardingMaxAgeSeconds = 60;

// Applies one framed sentence of the position input: AIS messages to the target table (and to the own ship when
// they come from the own transponder or carry the own MMSI), GPS fixes to the own ship while no own AIS is
// available, each as writer (StoreOwner.h): a store that does not take writer's writes is left as it is. A source
// passes its own writer (LiveSourceWriter); the live inputs without a generation are for callers to which the
// generation does not matter (tests, tools). Runs on the thread of the source that delivered the sentence; sentences
// are decoded and dispatched one at a time, so that the last lines of a source being switched off and the first of
// the next one never meet in the process-wide decoders. A source of the position input's new generation
// (NewLiveGeneration) starts the decoders afresh with its first line (no fix, course, speed or rate of the old
// source, no first fragment of its), and the lines of a generation older than the one in force are dropped before
// they are decoded. The caller holds neither store's mutex.
void DispatchSentence(std::string_view text, StoreOwner writer = StoreOwner::Live());

// Caller holds the own-ship mutex. Refreshes what is derived from the own record: the predictor's dimensions, its
// fix (the steady clock's seconds, with a re-start after a gap of more than 30 s) and the rate of turn from the
// chosen source.
void RefreshOwnShipDerived();

// The own ship taken from a server record (a copy of a target-table record; the caller holds no lock): nothing
// unless the record carries the own MMSI. She moves only to a position newer than hers and not ahead of the clock,
// under the record's time (the time of that position), with the course, speed and heading given with it. Nothing
// either when the own ship does not take writer's writes (the AIS server feed passes its own).
void ApplyOwnShipFromServer(const ShipRecord& record, StoreOwner writer = StoreOwner::Live());

enum class BoardResult : uint8_t {
    Done = 0,
    NoPickedTarget = 1,
    StaleTarget = 2,  // the picked target's last position is more than 60 s old
};

// Virtual boarding of the picked target (board true), or leaving it (board false). Boarding makes the own ship a
// copy of the target (withOwnGps: only its heading and rate of turn, the position staying with the own GPS), the
// source mode 3 and the own MMSI the target's; the flag withOwnGps and the saved source mode change only when
// boarding succeeds. Leaving unsets the own MMSI, resets the own ship and restores the saved mode. Called on the UI
// thread.
BoardResult BoardTarget(bool board, bool withOwnGps);

}  // namespace Velkor
