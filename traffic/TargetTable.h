// The target table: every AIS target the program knows (full targets, aids to navigation and the light
// position-only targets of the server feed) with their indexes, and target picking at a screen point.
//
// One process-wide table (TargetTable::Instance()) with its own mutex. Every operation except Clear, ClearFor and
// PickAt expects the caller to hold that mutex; those take it themselves. The table mutex and the own-ship mutex
// (OwnShipState.h) are never held together.
//
// The table belongs to the live inputs or to a playback session (StoreOwner.h): a writer of either checks Takes
// under the mutex before it changes anything.
//
// The process-wide table is the ship records' link (TargetTableLink.h): a target record moved to a new fix mirrors
// its position into the light record of its MMSI, and a record whose name changes moves it in the name index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ViewTransform.h"
#include "traffic/AtoNRecord.h"
#include "traffic/ShipRecord.h"
#include "traffic/ShipUnits.h"
#include "traffic/StoreOwner.h"
#include "traffic/TargetTableLink.h"

namespace Velkor {

// A position-only target of the server's light feed, and the mirror of every full target's position.
struct LightRecord {
    explicit LightRecord(uint32_t idValue = 0) : id(idValue) {}

    uint32_t id = 0;  // an MMSI or a server id
    int64_t time = 0;
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    double x = kNotProjected;
    double y = kNotProjected;
};

// The one-degree cell of a position (millionths of a degree): the latitude degree, floor(latitude / 1e6) clamped
// to -90..89, in the high 16 bits; the longitude degree, floor(longitude / 1e6) clamped to -180..179, in the low 16
// bits; both halves signed 16-bit (degree -1 is 0xFFFF).
uint32_t GridCellKey(int32_t longitude, int32_t latitude);

// Names of the targets, upper case, to their MMSIs; several ships may share a name. The index has a lock of its
// own, taken only inside these operations and never while calling out, because own-ship updates rename the own
// record under the own-ship mutex rather than the table's.
class TargetNameIndex {
public:
    // Nothing for an empty name or a pair already there.
    void Add(std::string_view name, uint32_t mmsi);
    // Erases the first pair with this name and MMSI; nothing for an empty name.
    void Remove(std::string_view name, uint32_t mmsi);
    // Erases every pair of the MMSI, whatever its name. Walks the whole index: for the removal of a target.
    void RemoveMmsi(uint32_t mmsi);
    // The pairs whose name begins with prefix, in byte order of the names, at most limit of them.
    std::vector<std::pair<std::string, uint32_t>> FindByPrefix(std::string_view prefix, size_t limit) const;
    bool Contains(std::string_view name, uint32_t mmsi) const;
    // A name held for the MMSI (the first in byte order when it is held under several); empty for none. Walks the
    // whole index: for the occasional look-up of a target whose record has no name.
    std::string NameOf(uint32_t mmsi) const;
    size_t Size() const;
    // Forgets every name.
    void Clear();
    // How many times the pairs have changed since the index was made: a name taken in, one taken out (a ship
    // renamed, or gone from the table), the index emptied. A reader that lists names (the ship search) fills its
    // list again once the count has moved, rather than copying the index to look.
    uint64_t Changes() const;

private:
    mutable std::mutex mutex_;
    std::multimap<std::string, uint32_t, std::less<>> names_;
    uint64_t changes_ = 0;  // guarded by mutex_
};

class TargetTable : private TargetTableLink {
public:
    static constexpr int kPickedResultCount = 5;
    // Above this scale denominator nothing is picked.
    static constexpr double kPickScaleLimit = 1000000.0;

    // An empty table, not linked to the ship records.
    TargetTable();
    ~TargetTable() override;
    TargetTable(const TargetTable&) = delete;
    TargetTable& operator=(const TargetTable&) = delete;

    // The program's table, linked to the ship records.
    static TargetTable& Instance();

    std::mutex& Mutex() { return mutex_; }

    // The target of an MMSI, created in the reset state (appended to the list) when absent; null for kNoMmsi.
    // MMSI 0 is accepted.
    ShipRecord* FindOrAdd(uint32_t mmsi);
    // The same for aids and light records.
    AtoNRecord* FindOrAddAtoN(uint32_t mmsi);
    LightRecord* FindOrAddLight(uint32_t id);
    // Look-ups without creation; null when absent.
    ShipRecord* Find(uint32_t mmsi) const;
    AtoNRecord* FindAtoN(uint32_t mmsi) const;
    LightRecord* FindLight(uint32_t id) const;
    // Removes and frees a target (with its track), taking every name the name index holds for its MMSI out (the
    // record's own, and any it had before a server record or the ship search renamed it, which leave the index
    // alone); false when absent.
    bool Remove(uint32_t mmsi);
    bool RemoveAtoN(uint32_t mmsi);
    bool RemoveLight(uint32_t id);
    // Takes the mutex itself. Frees every target, aid and light record, empties both cell maps and forgets every
    // name of the name index (the names belong to the ships the table held); no target is picked and the first
    // three picked-target results become -1. The skip set stays, and so does the owner.
    void Clear();
    // Clear, and the table handed to owner under the same hold of the mutex: from then on it takes owner's writes
    // only (StoreHold::HandTo; for a new generation of the AIS service, NewLiveGeneration, the feed's writers of an
    // older one are refused). Counts a handover.
    void ClearFor(StoreOwner owner);
    // Caller holds the mutex. How many times the table has been handed over (ClearFor) since it was made: a writer
    // that is neither a live input nor the player (the ship search) takes it where its work begins and drops what
    // it would write once the count has moved on, as the ships it worked for are no longer the table's.
    uint64_t Handovers() const { return handovers_; }
    // Caller holds the mutex. Removes every target and light record whose last fix lies more than maxAge seconds
    // before now (now - time > maxAge), or after now, the picked one too: the pick goes with her, and so do her
    // results (the first three -1). A target not timed yet (time 0) stays. For a jump of the clock that leaves ships
    // from another time (a seek of the playback, either way, and the next listed day): the monitor ages the ships
    // one by one and keeps the picked one, whose pilot still looks at her, but a jump leaves her a ship of an hour
    // the clock has left, or of one it has not yet reached. A full target's light record, which mirrors her fix,
    // goes with her. Gives the MMSIs and ids of which the table holds nothing any more, each once,
    // ascending, and keeps them for TakeSwept; a sweep that removed one counts (ShipListChanges).
    std::vector<uint32_t> SweepStale(int64_t now, int64_t maxAge);
    // Caller holds the mutex. The MMSIs and ids the sweeps removed since the last call (each once), forgotten here;
    // a handover (ClearFor) forgets them too, as every card of the side that had the table closes with it.
    std::vector<uint32_t> TakeSwept();
    // Caller holds the mutex. Moves whenever ships leave the table together rather than one by one: at every
    // handover (ClearFor) and every sweep that removed one (SweepStale). The panels that list the table's ships
    // (the ship search, the meeting block) fill their lists again when it has moved.
    uint64_t ShipListChanges() const { return handovers_ + sweeps_; }
    // Caller holds the mutex. Whether the table takes the writes of writer (the live inputs, or a playback
    // session). Every writer of those asks before it changes anything and drops its write when not.
    bool Takes(StoreOwner writer) const { return owner_.Takes(writer); }

    bool IsInSkipSet(uint32_t mmsi) const { return skipSet.count(mmsi) != 0; }

    // Picks the target under a screen point of a view (its transform): takes the mutex itself, stores the result
    // as the picked MMSI and returns it (kNoMmsi for none); changed tells whether it differs from the one picked
    // before. Repeated picks on overlapping targets step from one to the next. Above a scale of 1:1,000,000 nothing
    // changes and the current pick is returned.
    uint32_t PickAt(const ViewTransform& view, int32_t x, int32_t y, bool& changed);
    // The target PickAt would choose at the point if nothing were picked, without changing the pick: the hover and
    // anchor tests of the bearing and range tools. Takes the mutex itself; kNoMmsi above 1:1,000,000.
    uint32_t HitTestAt(const ViewTransform& view, int32_t x, int32_t y);

    // Insertion order.
    const std::vector<std::unique_ptr<ShipRecord>>& Targets() const { return targets_; }
    const std::vector<std::unique_ptr<AtoNRecord>>& Aids() const { return aids_; }
    const std::vector<std::unique_ptr<LightRecord>>& Lights() const { return lights_; }
    TargetNameIndex& NameIndex() { return nameIndex_; }
    const TargetNameIndex& NameIndex() const { return nameIndex_; }

    uint32_t pickedMmsi = kNoMmsi;  // the target the user picked
    // What the traffic monitor keeps for the picked target: range, CPA, TCPA and two further results of the CPA
    // computation; -1 = none.
    double pickedResults[kPickedResultCount] = {-1.0, -1.0, -1.0, 0.0, 0.0};
    // Grid cell key -> batch version of the server's light and full-target feeds.
    std::unordered_map<uint32_t, int64_t> lightCells;
    std::unordered_map<uint32_t, int64_t> fullCells;
    // Targets that the traffic monitor and the meeting analysis skip.
    std::unordered_set<uint32_t> skipSet;

private:
    // The pick search; current is the target picked before, which the search steps past. Caller holds the mutex.
    uint32_t FindTargetAt(const ViewTransform& view, int32_t x, int32_t y, uint32_t current) const;
    // Clear's work; caller holds the mutex.
    void ClearHeld();
    void MirrorLight(uint32_t id, int64_t time, int32_t latitude, int32_t longitude, double x, double y) override;
    void AddName(std::string_view name, uint32_t mmsi) override;
    void RemoveName(std::string_view name, uint32_t mmsi) override;

    std::mutex mutex_;
    std::vector<std::unique_ptr<ShipRecord>> targets_;
    std::vector<std::unique_ptr<AtoNRecord>> aids_;
    std::vector<std::unique_ptr<LightRecord>> lights_;
    std::unordered_map<uint32_t, ShipRecord*> byMmsi_;
    std::unordered_map<uint32_t, AtoNRecord*> aidsByMmsi_;
    std::unordered_map<uint32_t, LightRecord*> lightsById_;
    TargetNameIndex nameIndex_;
    StoreHold owner_;
    uint64_t handovers_ = 0;  // guarded by the mutex
    uint64_t sweeps_ = 0;     // guarded by the mutex
    std::vector<uint32_t> swept_;  // guarded by the mutex: removed by the sweeps since the last TakeSwept
    bool linked_ = false;
};

}  // namespace Velkor
