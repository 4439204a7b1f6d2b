/*
 * Finds the name and call sign of one MMSI, in the local ship database or else with one HTTP
 * request. The constructor notes the table's handover count and sets the callbacks; Run writes a
 * database hit at once or performs the request, whose body gathers in body_ until
 * ApplyShipSearchAnswer parses it. Both ways end in WriteSearchResult, which compares the count
 * under the table's mutex before it writes.
 */
#include "net/ShipSearch.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "base/JsonFields.h"
#include "net/OnlineEndpoints.h"
#include "traffic/ShipDatabase.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

namespace {

// Copies at most limit bytes of the text into the zeroed array (of limit + 1 bytes), cut back to the start of a
// UTF-8 character.
void CopyCut(char* target, size_t capacity, std::string_view text, size_t limit)
{
    // Clearing the whole array removes the rest of a longer old text and leaves a terminating
    // zero, as length stays below capacity.
    std::memset(target, 0, capacity);
    size_t length = std::min(text.size(), std::min(limit, capacity - 1));
    if (length < text.size()) {
        // Steps back while the first byte left out continues a character. With 19 letters, then a
        // two-byte character and limit 20, text[20] is its second byte, so length drops to 19 and
        // the whole character goes.
        while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(target, text.data(), length);
}

}  // namespace

ShipSearchTask::ShipSearchTask(uint32_t mmsi, TargetTable* table)
    : mmsi_(mmsi), table_(table != nullptr ? table : &TargetTable::Instance())
{
    key = static_cast<int32_t>(mmsi <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ? mmsi : 0);
    {
        std::lock_guard<std::mutex> lock(table_->Mutex());
        // Taken here and not in Run, so a handover while the task still waits in the queue also
        // voids the result.
        handovers_ = table_->Handovers();
    }
    http_.timeout = kInactivityTimeoutSeconds;
    http_.deadline = kSmallAnswerDeadlineSeconds;
    http_.bodyLimit = kShipSearchLimit;
    http_.OnBody = [this](HttpCli& client, const char* bytes, uint32_t length) {
        AppendBodyPiece(body_, bytes, length, client.bodyLimit);
    };
    http_.OnComplete = [this](HttpCli& client) { ApplyShipSearchAnswer(client, body_, *table_, handovers_); };
}

ShipSearchTask::~ShipSearchTask() = default;

bool ShipSearchTask::IsSame(const AsyncTask* other) const
{
    return other != nullptr && other->TypeId() == TypeId() && other->key == key;
}

void ShipSearchTask::Cancel()
{
    http_.abortFlag.store(1);
}

bool ShipSearchTask::IsCancelled() const
{
    return http_.abortFlag.load() != 0;
}

void ShipSearchTask::Run()
{
    if (mmsi_ == kNoMmsi) {
        return;
    }
    {
        ShipDatabase database;
        std::string name;
        std::string callSign;
        // A database that does not open and an MMSI it does not know both lead on to the request.
        if (database.Open(ShipDatabasePath(), false) && database.Lookup(mmsi_, name, callSign)) {
            database.Close();
            // The result is not needed: if a handover stopped this write, it would stop the
            // server's answer too.
            WriteSearchResult(*table_, handovers_, mmsi_, name, callSign);
            fromDatabase_ = true;
            return;
        }
    }
    const Endpoint tile = OnlineEndpoints::Instance().TileHost();
    http_.method = HttpMethod::Get;
    http_.tls = 0;
    http_.host = tile.host;
    http_.port = tile.port;
    http_.path = "/query?t=1&k=" + std::to_string(mmsi_) + "&c=3";
    http_.requestHeaders = {{"Host", tile.host}};
    http_.Perform();
}

bool StartShipSearch(uint32_t mmsi, TaskManager& manager)
{
    // This range also makes the cast to the signed task key exact.
    if (mmsi == 0 || mmsi >= kNoMmsi) {
        return false;
    }
    if (manager.HasTask(kShipSearchTask, static_cast<int32_t>(mmsi))) {
        return false;
    }
    manager.Submit(new ShipSearchTask(mmsi));
    return true;
}

bool WriteSearchResult(TargetTable& table, uint64_t handovers, uint32_t mmsi, std::string_view name,
                       std::string_view callSign)
{
    // One lock spans the comparison, the look-up and both copies, so the count cannot change in
    // between under the same mutex. Comparing first means that a late result adds no target.
    std::lock_guard<std::mutex> lock(table.Mutex());
    // The table has been handed over since the search was made: the ship it was made for is not this table's.
    if (table.Handovers() != handovers) {
        return false;
    }
    ShipRecord* record = table.FindOrAdd(mmsi);
    if (record == nullptr) {
        return false;
    }
    // An empty name or call sign clears what the record held.
    CopyCut(record->name, sizeof(record->name), name, kSearchNameLength);
    CopyCut(record->callSign, sizeof(record->callSign), callSign, kSearchCallSignLength);
    return true;
}

bool ApplyShipSearchAnswer(const HttpCli& client, const std::string& body, TargetTable& table, uint64_t handovers)
{
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    if (client.status != 200 || client.contentLength < 0 || body.size() != static_cast<size_t>(client.contentLength)) {
        return false;
    }
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_array()) {
        return false;
    }
    for (const nlohmann::json& element : answer) {
        if (!element.is_array()) {
            continue;
        }
        // The JSON library's const operator[] does not check its index, so the size is tested
        // before items 1, 6 and 7 are read.
        if (element.size() < 8) {
            return false;
        }
        int64_t mmsi = 0;
        std::string name;
        std::string callSign;
        if (!JsonReadInt64(element[1], mmsi) || !JsonReadString(element[6], name) ||
            !JsonReadString(element[7], callSign)) {
            return false;
        }
        // An unsigned value above 2^63-1 reads as negative.
        if (mmsi < 0 || mmsi > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
        // The MMSI comes from the answer itself. When nothing is written, as for kNoMmsi, the next
        // element gets its turn.
        if (WriteSearchResult(table, handovers, static_cast<uint32_t>(mmsi), name, callSign)) {
            return true;
        }
    }
    return false;
}

}  // namespace Velkor
