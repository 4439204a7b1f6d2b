// The ship particulars blocks: the tile host lists its ship particulars in numbered blocks, each with a data
// version, and the program keeps a copy in the ship database (traffic/ShipDatabase.h).
//
// At start OpenBlockCache creates the folder "cacheDb/" of the working folder and reads the version stored for each
// block number. Then the block-list task asks the tile host for "/getblocklist" (a JSON object whose member
// "blockVersions" is an array: its n elements name the blocks 0 to n-1; their values are not read). For each block,
// in index order on the task's worker thread, "/getblock?b=<index>&v=<version>" is requested with the version held
// for that block number (-1 when none), and a complete answer (a zlib stream of one msgpack block,
// net/ShipBlockReader.h) is stored as that block: its version row and its ships in one transaction. An answer that
// does not decode, a failed request and a database that does not open skip the block and keep what it held.
//
// Limits: the list answer takes at most kBlockListLimit bytes within kSmallAnswerDeadlineSeconds, a block at most
// kShipBlockLimit bytes within kDownloadDeadlineSeconds (net/RawHttp.h); a larger or slower answer fails like any
// failed request: the list requests no block, a block is skipped.
//
// Cancelling the block-list task (the task manager's cancel or shutdown) aborts the request in progress, the list
// or the current block, and no further block is requested, so the task ends within one transfer pass.
//
// Thread safety: the version table has a lock of its own; it is filled at start and only read afterwards. Each
// block opens and closes its own connection to the ship database on the worker thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "net/AsyncTask.h"
#include "net/ShipBlockReader.h"
#include "traffic/ShipDatabase.h"

namespace Velkor {

// The largest block-list answer (a JSON array of versions) and the largest block (a zlib stream) taken.
inline constexpr uint64_t kBlockListLimit = uint64_t{4} << 20;
inline constexpr uint64_t kShipBlockLimit = uint64_t{32} << 20;

// The versions held at start, by block number: a copy of the process-wide table.
BlockVersionMap BlockVersions();
// Replaces the process-wide table.
void SetBlockVersions(BlockVersionMap versions);

// Empties the version table, creates WorkingFolder() + "cacheDb/" when missing (a failure is ignored) and fills the
// table from the ship database (created when missing). The table stays empty when the database does not open, and
// nothing is created while there is no working folder.
void OpenBlockCache();

// Lets a cancel from another thread reach the block request that is running on the worker.
class BlockRequestControl {
public:
    // Sets the abort flag of the attached request, and of every request attached later.
    void Cancel();
    bool IsCancelled() const;
    // The request now running (its abort flag set at once when cancelled already); null detaches it.
    void Attach(HttpCli* client);

private:
    mutable std::mutex mutex_;
    HttpCli* client_ = nullptr;
    bool cancelled_ = false;
};

// Requests one block from the tile host on the calling thread (GET, time-out 30 seconds, header "Host", the limits
// of a block) and stores
// a complete answer with StoreBlock. With a control, a cancel aborts the request.
void DownloadBlock(int32_t index, int64_t version, BlockRequestControl* control = nullptr);

// Decodes an answer body and stores it as the block in the ship database at ShipDatabasePath() (created when
// missing). True when stored; the reason of a decode failure goes to error when given (None when the block decoded
// but could not be stored).
bool StoreBlock(std::string_view body, int32_t index, ShipBlockError* error = nullptr);

// The block-list request: GET "/getblocklist" on the tile host (read when the task is made), header "Host", time-out
// 30 seconds, type 0 without a limit. Its completion callback (OnBlockList) runs on the worker and requests the
// blocks there; there is no work on the UI thread. Cancel aborts the list or the block in progress.
class BlockListTask : public TaskHttp {
public:
    BlockListTask();
    ~BlockListTask() override;

    BlockRequestControl& Control() { return *control_; }

private:
    std::shared_ptr<BlockRequestControl> control_;
};

// The list answer, in the completion callback of the list request: nothing without a status or for a body that is
// not a JSON object with an array "blockVersions"; otherwise the blocks 0 to n-1 in order, each with its own stored
// version, until the task is cancelled.
void OnBlockList(BlockListTask& task, HttpCli& client);

// Makes the block-list task and submits it to the process-wide task manager.
void SubmitBlockList();

}  // namespace Velkor
