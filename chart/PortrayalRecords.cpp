/*
 * Turns portrayal records into bytes and back, and keeps one shared instance of each distinct
 * record. A block is a plain run of records, each a fixed head, a byte length and an instruction
 * list, with no count in front, so reading goes on until the bytes run out. A record's position in
 * the block is its identity for the anchorage set passed to the reader. The pool owns the records
 * given to it and hands out bare pointers, which are good only until its next Clear.
 */
#include "chart/PortrayalRecords.h"

#include "base/ByteCursor.h"
#include "chart/PresentationLibrary.h"

namespace Velkor {

bool PortrayalRecord::Equals(const PortrayalRecord& a, const PortrayalRecord& b)
{
    return a.displayPriority == b.displayPriority && a.radar == b.radar && a.displayCategory == b.displayCategory &&
           a.viewingGroup == b.viewingGroup && InstList::Equals(a.instructions, b.instructions);
}

// Folds in the same fields that Equals compares, so equal records hash alike; a field added to one
// must be added to the other. The folding depends on order, so the same instructions in another
// order normally give another hash.
uint64_t PortrayalRecord::Hash(const PortrayalRecord* record)
{
    if (record == nullptr) {
        return 0;
    }
    uint64_t seed = 0;
    HashCombineInteger(seed, record->displayPriority);
    HashCombineInteger(seed, record->radar);
    HashCombineInteger(seed, record->displayCategory);
    HashCombineInteger(seed, record->viewingGroup);
    for (const auto& instruction : record->instructions) {
        instruction->Hash(seed);
    }
    return seed;
}

bool AppendPortrayalRecord(std::vector<uint8_t>& out, const PortrayalRecord& record, const PresentationLibrary& library)
{
    AppendU8(out, record.displayPriority);
    AppendU8(out, record.radar);
    AppendU8(out, record.displayCategory);
    AppendI32(out, record.viewingGroup);
    // The list's size is unknown until it is encoded, so four zero bytes hold its place and are
    // overwritten afterwards. In an empty buffer the head takes bytes 0 to 6 and lengthAt is 7; a
    // list of 5 bytes ends at 16, and 16 - 7 - 4 gives 5.
    const size_t lengthAt = out.size();
    AppendI32(out, 0);
    const bool whole = record.instructions.Encode(out, library);
    const auto length = static_cast<uint32_t>(out.size() - lengthAt - 4);
    for (size_t i = 0; i < 4; ++i) {
        out[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    return whole;
}

bool WritePortrayalRecordBlock(std::vector<uint8_t>& out, const std::vector<const PortrayalRecord*>& records,
                               const PresentationLibrary& library)
{
    bool whole = true;
    for (const PortrayalRecord* record : records) {
        if (record != nullptr) {
            // The call stands left of && so that a cut record does not keep later ones from being
            // written. Null entries leave no gap: in {A, null, B}, B reads back at position 1.
            whole = AppendPortrayalRecord(out, *record, library) && whole;
        }
    }
    return whole;
}

std::unique_ptr<InstTX> AnchorageNameText(const PresentationLibrary& library)
{
    auto text = std::make_unique<InstTX>();
    text->text = "OBJNAM";
    text->bodySize = 10;
    text->hjust = 1;
    text->vjust = 2;
    text->style = 1;
    text->weight = InstTextWeight::Plain;
    text->wrap = 0;
    text->xOffset = 0;
    text->yOffset = -2;
    text->halo = 0;
    // Becomes -1 when the library has no such token.
    text->colour = ToInstructionIndex(library.colorTokens.IndexOf("CHBLK"));
    text->displayGroup = 21;
    return text;
}

bool ReadPortrayalRecordBlock(const uint8_t* bytes, size_t size, const PresentationLibrary& library,
                              const std::unordered_set<int32_t>& anchorageRecords,
                              std::vector<std::unique_ptr<PortrayalRecord>>& records, PortrayalBlockError* error)
{
    records.clear();
    // Reading is all or nothing: a failure also drops the records already read.
    auto fail = [&](PortrayalBlockError reason) {
        records.clear();
        if (error != nullptr) {
            *error = reason;
        }
        return false;
    };
    ByteCursor cursor(bytes, size);
    while (cursor.Remaining() > 0) {
        auto record = std::make_unique<PortrayalRecord>();
        int32_t length = 0;
        if (!cursor.ReadU8(record->displayPriority) || !cursor.ReadU8(record->radar) ||
            !cursor.ReadU8(record->displayCategory) || !cursor.ReadI32(record->viewingGroup) ||
            !cursor.ReadI32(length)) {
            return fail(PortrayalBlockError::ShortHead);
        }
        const uint8_t* list = nullptr;
        // The sign is tested first because the cast would turn -1 into a huge size.
        if (length < 0 || !cursor.ReadBytes(static_cast<size_t>(length), list)) {
            return fail(PortrayalBlockError::ListOutsideBlock);
        }
        // The cursor is already past the list, so the next record's start depends on the stated
        // length alone, not on what Decode makes of the bytes.
        record->instructions.Decode(list, static_cast<size_t>(length), library);
        const auto index = static_cast<int32_t>(records.size());
        // The name is added only where the list has no text of its own.
        if (anchorageRecords.count(index) != 0 && !record->instructions.Contains(InstKind::TX) &&
            !record->instructions.Contains(InstKind::TE)) {
            record->instructions.Append(AnchorageNameText(library));
        }
        records.push_back(std::move(record));
    }
    if (error != nullptr) {
        *error = PortrayalBlockError::None;
    }
    return true;
}

PortrayalRecordPool& PortrayalRecordPool::Instance()
{
    static PortrayalRecordPool pool;
    return pool;
}

PortrayalRecordPool::PortrayalRecordPool() : records_(8)
{
    records_.max_load_factor(1.0f);
}

PortrayalRecordPool::~PortrayalRecordPool()
{
    Clear();
}

// Takes ownership either way: when an equal record is already held, the one passed in is destroyed
// on return, so callers must go on with the returned pointer.
const PortrayalRecord* PortrayalRecordPool::Intern(std::unique_ptr<PortrayalRecord> record)
{
    if (record == nullptr) {
        return nullptr;
    }
    auto found = records_.find(record.get());
    if (found != records_.end()) {
        return *found;
    }
    PortrayalRecord* kept = record.release();
    records_.insert(kept);
    return kept;
}

void PortrayalRecordPool::Clear()
{
    for (PortrayalRecord* record : records_) {
        delete record;
    }
    records_.clear();
    // The changed number tells apart pointers obtained before and after the records were deleted.
    ++generation_;
}

}  // namespace Velkor
