// Geometry blocks of line and area features.
#include "chart/LittleEndian.h"
#include "chart/ZNCFile.h"

namespace Velkor {

void ZNCFile::LineData::Clear()
{
    size_ = 0;
    flags_ = 0;
    edgeCount_ = 0;
    edgeFlags_ = 0;
    edgeReferences_ = 0;
}

bool ZNCFile::LineData::Read(const ZNCFile& cell, int32_t offset, int32_t size)
{
    Clear();
    // The block must fit the file before the buffer grows for it.
    if (size < 5 || size > cell.FileSize()) {
        return false;
    }
    if (buffer_.size() < static_cast<size_t>(size)) {
        buffer_.resize(static_cast<size_t>(size));
    }
    if (!cell.ReadAt(offset, buffer_.data(), size)) {
        return false;
    }
    const int32_t edges = LoadInt32LE(buffer_.data());
    flags_ = buffer_[4];
    if (edges <= 0) {
        size_ = size;
        return true;
    }
    // Flags from byte 5, the references from 5 + e rounded up to a multiple of 4; all of them inside the block.
    const int64_t references = (5 + static_cast<int64_t>(edges) + 3) / 4 * 4;
    if (references + 8 * static_cast<int64_t>(edges) > size) {
        flags_ = 0;
        return false;
    }
    size_ = size;
    edgeCount_ = edges;
    edgeFlags_ = 5;
    edgeReferences_ = static_cast<int32_t>(references);
    return true;
}

uint8_t ZNCFile::LineData::EdgeFlags(int32_t edge) const
{
    return edge >= 0 && edge < edgeCount_ ? buffer_[static_cast<size_t>(edgeFlags_ + edge)] : 0;
}

int32_t ZNCFile::LineData::EdgeOffset(int32_t edge) const
{
    return edge >= 0 && edge < edgeCount_ ? LoadInt32LE(buffer_.data() + edgeReferences_ + 8 * edge) : 0;
}

int32_t ZNCFile::LineData::EdgeSize(int32_t edge) const
{
    return edge >= 0 && edge < edgeCount_ ? LoadInt32LE(buffer_.data() + edgeReferences_ + 8 * edge + 4) : 0;
}

void ZNCFile::AreaData::Clear()
{
    ringCount_ = 0;
    ringList_ = 0;
    LineData::Clear();
}

bool ZNCFile::AreaData::Read(const ZNCFile& cell, int32_t offset, int32_t size)
{
    ringCount_ = 0;
    ringList_ = 0;
    if (!LineData::Read(cell, offset, size)) {
        return false;
    }
    if (edgeCount_ <= 0) {
        return true;
    }
    const int64_t after = static_cast<int64_t>(edgeReferences_) + 8 * static_cast<int64_t>(edgeCount_);
    if (size_ - after < 4) {
        return true;
    }
    const int32_t rings = LoadInt32LE(buffer_.data() + after);
    if (rings > 1) {
        // The ring edge counts must be in the block.
        if (static_cast<int64_t>(rings) > (size_ - after - 4) / 4) {
            LineData::Clear();
            return false;
        }
        ringList_ = static_cast<int32_t>(after + 4);
    }
    ringCount_ = rings;
    return true;
}

int32_t ZNCFile::AreaData::RingEdgeCount(int32_t ring) const
{
    return ringCount_ > 1 && ring >= 0 && ring < ringCount_ ? LoadInt32LE(buffer_.data() + ringList_ + 4 * ring) : 0;
}

}  // namespace Velkor
