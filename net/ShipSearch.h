// The ship search: a target shown without a name gets its name and call sign from the ship database
// (traffic/ShipDatabase.h) when it knows the MMSI, and otherwise from the tile host ("/query?t=1&k=<MMSI>&c=3",
// answered with a JSON array of ship records). Whatever is found is written straight into the target's record in
// the target table, where panels and layers pick it up at their next paint. Nothing is written to the database.
//
// One task per MMSI: every search runs under the one task type kShipSearchTask with the MMSI as its key, so
// StartShipSearch starts no second search for an MMSI while one waits or runs, and searches never mix with the
// tasks of other types (storage lists and downloads, web-map tiles, configuration, updates, tide).
//
// A search belongs to the ships of the table as it was when the search was made: the task takes the table's count
// of handovers (TargetTable::Handovers) then, and what it finds is written only while the count is the same, under
// the table's mutex. An answer that arrives after the table was handed over (playback entered or left, the AIS
// service switched) is dropped.
//
// Thread safety: the task is made on the thread that starts the search; Run executes on a task worker and touches
// the target table only under its mutex; Cancel sets the HTTP client's abort flag from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/AsyncTask.h"
#include "net/RawHttp.h"
#include "net/TaskManager.h"
#include "traffic/TargetTable.h"

namespace Velkor {

// The task type of every ship search (the MMSI is the key). No other task of the program uses it.
constexpr int32_t kShipSearchTask = 8;

// The largest search answer taken: a few ship records. A larger one, like one that takes longer than
// kSmallAnswerDeadlineSeconds, fails the request and writes nothing.
constexpr uint64_t kShipSearchLimit = uint64_t{256} << 10;

// Longest name and call sign written into a target record (in bytes, never splitting a UTF-8 character).
constexpr size_t kSearchNameLength = 20;
constexpr size_t kSearchCallSignLength = 7;

class ShipSearchTask : public AsyncTask {
public:
    // A search for the MMSI; the results go into the table (the process-wide one when null) while it has not been
    // handed over since (takes the table's mutex).
    explicit ShipSearchTask(uint32_t mmsi, TargetTable* table = nullptr);
    ~ShipSearchTask() override;

    int32_t TypeId() const override { return kShipSearchTask; }
    uint32_t MaxConcurrent() const override { return 0; }
    // Another search for the same MMSI.
    bool IsSame(const AsyncTask* other) const override;
    void Cancel() override;
    bool IsCancelled() const override;
    // The database look-up, then at most one request.
    void Run() override;
    // Nothing: the results are written by Run.
    void OnComplete() override {}

    uint32_t Mmsi() const { return mmsi_; }
    // The request's client (tests point it at their own connection pool).
    RawHttp& Http() { return http_; }
    // After Run: the name and call sign came from the database, and no request was made.
    bool AnsweredFromDatabase() const { return fromDatabase_; }

private:
    RawHttp http_;
    std::string body_;
    uint32_t mmsi_;
    TargetTable* table_;
    uint64_t handovers_ = 0;  // the table's count of handovers when the search was made
    bool fromDatabase_ = false;
};

// Submits a search for the MMSI unless one is waiting or running. MMSI 0 and values above 2147483646 (2147483647
// means none) start nothing. True when a search was submitted.
bool StartShipSearch(uint32_t mmsi, TaskManager& manager = TaskManager::Instance());

// Writes a name and call sign into the target of the MMSI (created when absent) under the table's mutex, cut to
// kSearchNameLength and kSearchCallSignLength, when the table's count of handovers is still handovers (the count
// the search took when it was made). False, writing nothing, when the table has been handed over since, and when it
// yields no record (kNoMmsi).
bool WriteSearchResult(TargetTable& table, uint64_t handovers, uint32_t mmsi, std::string_view name,
                       std::string_view callSign);

// The server's answer: used only with status 200 and a body exactly as long as the response's Content-Length. The
// body is a JSON array; elements that are not arrays are skipped; the first array element whose MMSI (item 1, an
// integer up to 4294967295) yields a record gets its name (item 6) and call sign (item 7), and the processing ends.
// An array of fewer than eight items, or with items 1, 6 and 7 of other types, ends the processing. Written as
// WriteSearchResult writes, for the table's count of handovers given. True when a record was written.
bool ApplyShipSearchAnswer(const HttpCli& client, const std::string& body, TargetTable& table, uint64_t handovers);

}  // namespace Velkor
