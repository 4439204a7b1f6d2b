// Loading a cell's portrayal records into the process-wide pool.
#include <unordered_set>

#include "chart/PortrayalRecords.h"
#include "chart/ZNCFile.h"

namespace Velkor {

bool ZNCFile::HasPortrayalRecords() const
{
    // Zero means that no records were loaded. The pointers in records_ belong to the pool, so they
    // count only while the pool still has the generation they were taken from.
    return recordsGeneration_ != 0 && recordsGeneration_ == PortrayalRecordPool::Instance().Generation();
}

const PortrayalRecord* ZNCFile::PortrayalRecordAt(int32_t number) const
{
    // Record numbers start at 1: number 1 reads index 0, and a number equal to the size reads the
    // last record. Zero, negative or larger numbers give null.
    if (number <= 0 || !HasPortrayalRecords() || static_cast<size_t>(number) > records_.size()) {
        return nullptr;
    }
    return records_[static_cast<size_t>(number) - 1];
}

bool ZNCFile::LoadPortrayalRecords(const PresentationLibrary& library)
{
    if (HasPortrayalRecords()) {
        return true;
    }
    // The old pointers go before the first check that can fail, so a failed load leaves the cell
    // without records and a later call tries again.
    records_.clear();
    recordsGeneration_ = 0;
    auto fail = [&](PortrayalBlockError reason) {
        portrayalError_ = reason;
        return false;
    };
    if (!IsOpen()) {
        return fail(PortrayalBlockError::CellNotOpen);
    }
    if (portrayalSize_ <= 0) {
        return fail(PortrayalBlockError::EmptyBlock);
    }
    // The block must lie inside the file before a buffer is made for it.
    if (portrayalOffset_ < 0 || portrayalSize_ > fileSize_ - portrayalOffset_) {
        return fail(PortrayalBlockError::BlockOutsideFile);
    }
    std::vector<uint8_t> block(static_cast<size_t>(portrayalSize_));
    if (!ReadAt(portrayalOffset_, block.data(), portrayalSize_)) {
        return fail(PortrayalBlockError::BlockOutsideFile);
    }
    // Records that name an anchorage area or point: they show the anchorage's name.
    std::unordered_set<int32_t> anchorages;
    for (const FeatureGroup& group : groups_) {
        if (group.objectClass != kAnchorageClass ||
            (group.geometry != kGeometryPoint && group.geometry != kGeometryArea)) {
            continue;
        }
        for (int32_t number : {group.primaryRecord, group.alternateRecord}) {
            if (number > 0) {
                // Feature groups count records from 1, the block reader is given indexes from 0.
                anchorages.insert(number - 1);
            }
        }
    }
    std::vector<std::unique_ptr<PortrayalRecord>> records;
    PortrayalBlockError error = PortrayalBlockError::None;
    if (!ReadPortrayalRecordBlock(block.data(), block.size(), library, anchorages, records, &error)) {
        return fail(error);
    }
    PortrayalRecordPool& pool = PortrayalRecordPool::Instance();
    std::vector<const PortrayalRecord*> pooled;
    pooled.reserve(records.size());
    for (std::unique_ptr<PortrayalRecord>& record : records) {
        // Ownership moves to the pool; the cell keeps only the pointer that Intern returns.
        pooled.push_back(pool.Intern(std::move(record)));
    }
    // The members change only after the whole block has been read and pooled. The generation makes
    // HasPortrayalRecords true.
    records_ = std::move(pooled);
    recordsGeneration_ = pool.Generation();
    portrayalError_ = PortrayalBlockError::None;
    return true;
}

}  // namespace Velkor
