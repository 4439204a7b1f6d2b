/*
 * Brings the local ship database up to date with the tile host, block by block. OpenBlockCache
 * reads the stored versions into a table behind one mutex; when the list task's answer arrives,
 * OnBlockList copies that table and runs DownloadBlock for one index after another, and StoreBlock
 * writes what decodes. OpenBlockCache has to come before the list task, because an index without a
 * table entry is requested with version -1. StoreBlock does not touch the table.
 */
#include "net/ShipBlocks.h"

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/FileReports.h"
#include "base/FileSystem.h"
#include "base/JsonFields.h"
#include "chart/EngineServices.h"
#include "net/OnlineEndpoints.h"
#include "net/RawHttp.h"
#include "net/TaskManager.h"

namespace Velkor {

namespace {

std::mutex& VersionMutex()
{
    static std::mutex mutex;
    return mutex;
}

BlockVersionMap& VersionTable()
{
    static BlockVersionMap versions;
    return versions;
}

}  // namespace

BlockVersionMap BlockVersions()
{
    // The returned copy is made before the lock is released, so the caller can use it without the
    // mutex.
    std::lock_guard<std::mutex> lock(VersionMutex());
    return VersionTable();
}

void SetBlockVersions(BlockVersionMap versions)
{
    std::lock_guard<std::mutex> lock(VersionMutex());
    VersionTable() = std::move(versions);
}

void OpenBlockCache()
{
    // Each early return below leaves the table empty, so every block is then requested with
    // version -1.
    SetBlockVersions({});
    if (WorkingFolder().empty()) {
        return;
    }
    const std::string folder = WorkingFolder() + "cacheDb/";
    struct stat info {};
    if (stat(ToNativePath(folder).c_str(), &info) != 0) {
        MakeNewFolder(folder);  // a failure shows when the database does not open
    }
    // Another account's folder or database that this user may not write (an earlier version's start as root left
    // them so) is told once, with what gives it back; the block versions are read where the database opens.
    ReportUnwritableEntry(folder, "the ship database's folder", "the ship database cannot be made or saved in it");
    ReportUnwritableEntry(folder + "cache.db", "the ship database", "ship particulars cannot be saved in it");
    ShipDatabase database;
    if (!database.Open(folder + "cache.db", true)) {
        return;
    }
    BlockVersionMap versions;
    database.ReadBlockVersions(versions);
    database.Close();
    // The rows are read without the lock and put in place in one step, so a reader sees the empty
    // table or the full one.
    SetBlockVersions(std::move(versions));
}

// The cancel is remembered as well as passed on, since it may fall between two blocks, when no
// client is attached. The mutex also keeps DownloadBlock from detaching and destroying the client
// while its flag is set.
void BlockRequestControl::Cancel()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    if (client_ != nullptr) {
        client_->abortFlag.store(1);
    }
}

bool BlockRequestControl::IsCancelled() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

void BlockRequestControl::Attach(HttpCli* client)
{
    std::lock_guard<std::mutex> lock(mutex_);
    client_ = client;
    if (client_ != nullptr && cancelled_) {
        client_->abortFlag.store(1);
    }
}

void DownloadBlock(int32_t index, int64_t version, BlockRequestControl* control)
{
    const Endpoint tile = OnlineEndpoints::Instance().TileHost();
    RawHttp client;
    client.timeout = kInactivityTimeoutSeconds;
    client.deadline = kDownloadDeadlineSeconds;
    client.bodyLimit = kShipBlockLimit;
    client.method = HttpMethod::Get;
    client.host = tile.host;
    client.port = tile.port;
    client.path = "/getblock?b=" + std::to_string(index) + "&v=" + std::to_string(version);
    client.requestHeaders = {{"Host", tile.host}};
    std::string body;
    client.OnBody = [&body](HttpCli& http, const char* bytes, uint32_t length) {
        AppendBodyPiece(body, bytes, length, http.bodyLimit);
    };
    // The status is not looked at here: a body that is no block fails to decode in StoreBlock, and
    // the stored block stays.
    client.OnComplete = [&body, index](HttpCli&) { StoreBlock(body, index); };
    if (control != nullptr) {
        control->Attach(&client);
    }
    client.Perform();
    if (control != nullptr) {
        // The client dies with this function, so it is detached first; otherwise a later Cancel
        // would write through a dangling pointer.
        control->Attach(nullptr);
    }
}

bool StoreBlock(std::string_view body, int32_t index, ShipBlockError* error)
{
    ShipBatch batch;
    // Decoding comes before the database is opened, so an unreadable body neither opens nor
    // creates it.
    if (!DecodeShipBlock(body, batch, error)) {
        return false;
    }
    ShipDatabase database;
    if (!database.Open(ShipDatabasePath(), true)) {
        return false;
    }
    const bool stored = database.StoreShips(batch, index);
    database.Close();
    return stored;
}

BlockListTask::BlockListTask() : control_(std::make_shared<BlockRequestControl>())
{
    const Endpoint tile = OnlineEndpoints::Instance().TileHost();
    http->method = HttpMethod::Get;
    http->host = tile.host;
    http->port = tile.port;
    http->path = "/getblocklist";
    http->requestHeaders = {{"Host", tile.host}};
    http->bodyLimit = kBlockListLimit;
    RawHttp* client = http.get();
    std::shared_ptr<BlockRequestControl> control = control_;
    // Both stages are covered: the list client's flag stops the list, the control stops the block
    // request running inside the list's completion callback.
    cancel = [client, control] {
        client->abortFlag.store(1);
        control->Cancel();
    };
    client->OnComplete = [this](HttpCli& list) { OnBlockList(*this, list); };
}

BlockListTask::~BlockListTask() = default;

void OnBlockList(BlockListTask& task, HttpCli& client)
{
    if (client.status < 0) {
        return;
    }
    const nlohmann::json answer = nlohmann::json::parse(*task.ResponseBodyText, nullptr, false);
    if (answer.is_discarded()) {
        return;
    }
    const nlohmann::json* list = JsonFindArray(answer, "blockVersions");
    if (list == nullptr) {
        return;
    }
    const BlockVersionMap versions = BlockVersions();
    const size_t count = list->size();
    // The upper bound keeps the cast to int32_t exact.
    for (size_t i = 0; i < count && i <= static_cast<size_t>(INT32_MAX); ++i) {
        if (client.abortFlag.load() != 0 || task.Control().IsCancelled()) {
            return;
        }
        const auto index = static_cast<int32_t>(i);
        const auto held = versions.find(index);
        // With three elements and held versions 5 for block 0 and 9 for block 2, the requests
        // carry v=5, v=-1 and v=9.
        DownloadBlock(index, held != versions.end() ? held->second : -1, &task.Control());
    }
}

void SubmitBlockList()
{
    TaskManager::Instance().Submit(new BlockListTask());
}

}  // namespace Velkor
