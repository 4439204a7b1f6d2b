// Portrayal records: the rows of a cell's S-52 look-up table (display priority, radar byte, display category,
// viewing group and the instruction list that portrays a feature group), and the process-wide pool that keeps one
// copy of every distinct record for all open cells.
//
// Record in a cell's portrayal-record block, back to back from the block's start (little-endian):
//   offset 0  uint8  display priority
//          1  uint8  radar byte (carried, compared and hashed)
//          2  uint8  display category (1 base, 2 standard, other values further categories)
//          3  int32  S-52 viewing group
//          7  int32  L, the length of the instruction list
//         11  L      the instruction list, serialised (InstList)
// Records are numbered from 1 in block order; the cell's descriptors name them by number.
//
// Threads: the pool and the loading are unlocked. Records are loaded by the chart passes on the render thread and
// the pool is cleared when the engine stops, after the render thread has ended; other threads that load records
// are serialised with it by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "chart/InstList.h"

namespace Velkor {

class PresentationLibrary;

struct PortrayalRecord {
    uint8_t displayPriority = 0;
    uint8_t radar = 0;
    uint8_t displayCategory = 0;
    int32_t viewingGroup = 0;
    InstList instructions;

    // The three bytes, the viewing group and the instruction lists equal.
    static bool Equals(const PortrayalRecord& a, const PortrayalRecord& b);
    // From the seed 0: the three bytes and the viewing group, then each instruction's hash in list order. A null
    // record hashes to 0.
    static uint64_t Hash(const PortrayalRecord* record);
};

constexpr size_t kPortrayalRecordHeadSize = 11;

// Why reading a portrayal-record block failed.
enum class PortrayalBlockError : uint8_t {
    None = 0,
    CellNotOpen,       // no open cell
    EmptyBlock,        // the header gives a block size of 0 or below
    BlockOutsideFile,  // the block does not lie inside the file
    ShortHead,         // the bytes left after the last whole record are fewer than a record head
    ListOutsideBlock,  // a record's list length is negative or runs past the end of the block
};

// Appends one record in the block's form; false when its list had to be cut (see InstList::Encode).
bool AppendPortrayalRecord(std::vector<uint8_t>& out, const PortrayalRecord& record,
                           const PresentationLibrary& library);
// A whole block of records, in order; false when a list had to be cut.
bool WritePortrayalRecordBlock(std::vector<uint8_t>& out, const std::vector<const PortrayalRecord*>& records,
                               const PresentationLibrary& library);

// Reads every record of a block into records (replacing its contents). Records whose index (number - 1) is in
// anchorageRecords and whose list holds no TX and no TE get AnchorageNameText appended. An unknown instruction code
// or a body cut short ends that record's list early without failing the block. False, with no records, when the
// block is broken (ShortHead, ListOutsideBlock).
bool ReadPortrayalRecordBlock(const uint8_t* bytes, size_t size, const PresentationLibrary& library,
                              const std::unordered_set<int32_t>& anchorageRecords,
                              std::vector<std::unique_ptr<PortrayalRecord>>& records, PortrayalBlockError* error);

// The text that shows a named anchorage's name: TX(OBJNAM) centred left, 2 units above the point, body size 10,
// black (the library's CHBLK, -1 when it has none), text group 21.
std::unique_ptr<InstTX> AnchorageNameText(const PresentationLibrary& library);

// The process-wide set of distinct records, hashed by content. Records are only added while it lives; Clear deletes
// them all and starts a new generation, so holders of record pointers (open cells) can tell that theirs are gone.
class PortrayalRecordPool {
public:
    // The pool, created on first use.
    static PortrayalRecordPool& Instance();

    PortrayalRecordPool();
    ~PortrayalRecordPool();
    PortrayalRecordPool(const PortrayalRecordPool&) = delete;
    PortrayalRecordPool& operator=(const PortrayalRecordPool&) = delete;

    // The pooled record equal to this one: the one already pooled (the new one is deleted) or the new one, now
    // owned by the pool. Null only for a null record.
    const PortrayalRecord* Intern(std::unique_ptr<PortrayalRecord> record);
    // Deletes every pooled record and starts a new generation.
    void Clear();

    size_t Size() const { return records_.size(); }
    // Changes with every Clear; record pointers taken in an earlier generation are invalid.
    uint64_t Generation() const { return generation_; }

private:
    struct RecordHash {
        size_t operator()(const PortrayalRecord* record) const
        {
            return static_cast<size_t>(PortrayalRecord::Hash(record));
        }
    };
    struct RecordEqual {
        bool operator()(const PortrayalRecord* a, const PortrayalRecord* b) const
        {
            return PortrayalRecord::Equals(*a, *b);
        }
    };

    // Owns its records.
    std::unordered_set<PortrayalRecord*, RecordHash, RecordEqual> records_;
    uint64_t generation_ = 1;
};

}  // namespace Velkor
