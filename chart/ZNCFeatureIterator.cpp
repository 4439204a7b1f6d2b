// The walk of a feature group's spatial index and the cursor over its entry blocks.
#include <algorithm>
#include <unordered_set>

#include "base/LittleEndian.h"
#include "chart/ZNCFile.h"

namespace Velkor {

void ZNCFile::FeatureIterator::Reset(const ZNCFile& cell, const FeatureGroup& group)
{
    cell_ = &cell;
    blockOffsets_.clear();
    blockCounts_.clear();
    entrySize_ = group.EntrySize();
    entryIndex_ = 255;
    blockIndex_ = -1;
    hasRect_ = false;
}

void ZNCFile::FeatureIterator::InitAll(const ZNCFile& cell, const FeatureGroup& group)
{
    Reset(cell, group);
    Walk(group);
}

void ZNCFile::FeatureIterator::InitInRect(const ZNCFile& cell, const FeatureGroup& group, const IntRect& rect)
{
    Reset(cell, group);
    rect_ = rect;
    hasRect_ = true;
    if (MeetsBox(group.x1, group.y1, group.x2, group.y2)) {
        Walk(group);
    }
}

bool ZNCFile::FeatureIterator::MeetsBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    // Strict: boxes that only touch along an edge do not meet.
    return x1 < rect_.x2 && x2 > rect_.x1 && y1 < rect_.y2 && y2 > rect_.y1;
}

void ZNCFile::FeatureIterator::Walk(const FeatureGroup& group)
{
    if (group.indexFlag != 1) {
        if (group.count != 0) {
            blockOffsets_.push_back(group.indexOffset);
            blockCounts_.push_back(group.count);
        }
        return;
    }
    // Depth first, children in order, with an explicit stack. A node reached a second time (a cycle, or a node
    // shared by two parents) is visited only once, and a block is collected only when it holds entries and was not
    // collected before, so a broken index costs at most one read per node in the file and lists at most one block
    // per offset.
    struct Pending {
        int32_t offset;
        uint8_t count;
    };
    std::vector<Pending> stack{{group.indexOffset, group.count}};
    std::unordered_set<int32_t> visited;
    std::unordered_set<int32_t> collected;
    std::vector<uint8_t> node;
    while (!stack.empty()) {
        const Pending pending = stack.back();
        stack.pop_back();
        if (pending.count == 0 || !visited.insert(pending.offset).second) {
            continue;
        }
        const int32_t size = 1 + kIndexChildSize * pending.count;
        node.resize(static_cast<size_t>(size));
        if (!cell_->ReadAt(pending.offset, node.data(), size)) {
            continue;
        }
        const bool inner = node[0] == 1;
        const size_t stackBase = stack.size();
        for (int32_t i = 0; i < pending.count; ++i) {
            const uint8_t* child = node.data() + 1 + kIndexChildSize * i;
            if (hasRect_ && !MeetsBox(LoadInt32LE(child), LoadInt32LE(child + 4), LoadInt32LE(child + 8),
                                      LoadInt32LE(child + 12))) {
                continue;
            }
            const int32_t offset = LoadInt32LE(child + 16);
            const uint8_t count = child[20];
            if (inner) {
                stack.push_back({offset, count});
            } else if (count != 0 && collected.insert(offset).second) {
                blockOffsets_.push_back(offset);
                blockCounts_.push_back(count);
            }
        }
        // The stack pops the last pushed first: reverse this node's children so the first is visited first.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(stackBase), stack.end());
    }
}

bool ZNCFile::FeatureIterator::Next()
{
    const int32_t blockCount = BlockCount();
    while (true) {
        if (blockIndex_ >= blockCount || cell_ == nullptr) {
            return false;
        }
        if (entryIndex_ != 255 && entryIndex_ + 1 < blockCounts_[static_cast<size_t>(blockIndex_)]) {
            ++entryIndex_;
        } else {
            entryIndex_ = 0;
            do {
                ++blockIndex_;
                if (blockIndex_ >= blockCount) {
                    return false;
                }
            } while (blockCounts_[static_cast<size_t>(blockIndex_)] == 0);
            const int32_t size = blockCounts_[static_cast<size_t>(blockIndex_)] * entrySize_;
            // A block longer than the entry buffer cannot be a cell's: the cursor ends there.
            if (size > kEntryBufferSize ||
                !cell_->ReadAt(blockOffsets_[static_cast<size_t>(blockIndex_)], buffer_.data(), size)) {
                blockIndex_ = blockCount;
                return false;
            }
        }
        if (!hasRect_ || CurrentEntryPasses()) {
            return true;
        }
    }
}

bool ZNCFile::FeatureIterator::CurrentEntryPasses() const
{
    const uint8_t* entry = EntryBytes();
    if (entrySize_ == kExtentEntrySize) {
        return MeetsBox(LoadInt32LE(entry), LoadInt32LE(entry + 4), LoadInt32LE(entry + 8), LoadInt32LE(entry + 12));
    }
    // Points on the rectangle's edge are inside.
    const int32_t x = LoadInt32LE(entry);
    const int32_t y = LoadInt32LE(entry + 4);
    return rect_.Contains({x, y});
}

const uint8_t* ZNCFile::FeatureIterator::EntryBytes() const
{
    return buffer_.data() + static_cast<size_t>(entryIndex_ == 255 ? 0 : entryIndex_) * static_cast<size_t>(entrySize_);
}

ZNCFile::PointEntry ZNCFile::FeatureIterator::CurrentPoint() const
{
    const uint8_t* e = EntryBytes();
    return {LoadInt32LE(e), LoadInt32LE(e + 4), e[8], LoadInt32LE(e + 9)};
}

ZNCFile::SoundingEntry ZNCFile::FeatureIterator::CurrentSounding() const
{
    const uint8_t* e = EntryBytes();
    return {LoadInt32LE(e), LoadInt32LE(e + 4), LoadInt32LE(e + 8), e[12], LoadInt32LE(e + 13)};
}

ZNCFile::ExtentEntry ZNCFile::FeatureIterator::CurrentExtent() const
{
    const uint8_t* e = EntryBytes();
    return {LoadInt32LE(e),      LoadInt32LE(e + 4),  LoadInt32LE(e + 8),
            LoadInt32LE(e + 12), LoadInt32LE(e + 16), LoadInt32LE(e + 20)};
}

int32_t ZNCFile::FeatureIterator::CurrentRecordOffset() const
{
    switch (entrySize_) {
    case kPointEntrySize: return CurrentPoint().recordOffset;
    case kSoundingEntrySize: return CurrentSounding().recordOffset;
    case kExtentEntrySize: return CurrentExtent().RecordOffset();
    default: return -1;
    }
}

}  // namespace Velkor
