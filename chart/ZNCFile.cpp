/*
 * Opens a chart cell from a path or a caller's memory block, fills the header fields and group
 * descriptors, and then answers bounded reads at absolute offsets. Both ways of opening end in
 * ReadHeaderAndGroups, and a failure there goes through FailOpen, which closes the object and
 * keeps the reason. Once a cell is open, ReadAt checks the range and picks the source: memory, the
 * read-ahead window, or a direct read for long requests. LoadIndex and ReadFeatureRecord build on
 * it, so they need an open cell, and LoadIndex also needs the reference offset taken from the
 * header.
 */
#include "chart/ZNCFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <zlib.h>

#include "base/FileSystem.h"
#include "base/LittleEndian.h"
#include "chart/ZNCFeature.h"

namespace Velkor {

int32_t ZNCFile::FeatureGroup::EntrySize() const
{
    if (geometry == kGeometryPoint) {
        return objectClass == kSoundingClass ? kSoundingEntrySize : kPointEntrySize;
    }
    // Reached by any geometry other than 1, unknown values included, and also by class 129 when
    // its geometry is not a point.
    return kExtentEntrySize;
}

int32_t ZNCFile::ExtentEntry::RecordOffset() const
{
    // Added in 64 bits so the sum cannot wrap: 2147483000 + 1000 gives 2147484000, which is above
    // the 32-bit maximum of 2147483647 and yields -1.
    int64_t offset = static_cast<int64_t>(geometryOffset) + geometrySize;
    return offset < 0 || offset > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(offset);
}

ZNCFile::~ZNCFile()
{
    Close();
}

void ZNCFile::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // May point into heldBytes_, so both are dropped together; a block passed to OpenMemory is
    // only forgotten here, not freed.
    memory_ = nullptr;
    // Swapping with an empty vector gives the storage back, whereas clear() would keep the
    // capacity of the whole file.
    std::vector<uint8_t>().swap(heldBytes_);
    fileSize_ = 0;
    windowStart_ = 0;
    // A size of 0 makes the next windowed read miss, so bytes of the previous cell are not served;
    // window_ itself keeps its allocation for reuse.
    windowSize_ = 0;
    groups_.clear();
    header52_ = 0;
    soundingDivisor_ = 0;
    extent_ = {};
    header96_ = 0;
    header100_ = 0;
    header106_ = 0;
    version_ = 0;
    dateStamp_ = 0;
    header116_ = 0;
    portrayalOffset_ = 0;
    portrayalSize_ = 0;
    referenceOffset_ = 0;
    suppressed_.reset();
    records_.clear();
    recordsGeneration_ = 0;
    portrayalError_ = {};
}

bool ZNCFile::FailOpen(CellOpenError error)
{
    // Close leaves openError_ and the whole-read limit untouched, so the reason outlives the
    // closed state.
    Close();
    openError_ = error;
    return false;
}

bool ZNCFile::Open(const std::string& path, const DecipherStep& decipher)
{
    Close();
    openError_ = CellOpenError::None;
    if (path.empty()) {
        return FailOpen(CellOpenError::NoFile);
    }
    // Non-blocking so that a named pipe or device in the chart folder is refused below instead of holding the
    // opening thread; reads of a regular file are unaffected.
    fd_ = ::open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status;
    // The descriptor is already in fd_, so when fstat fails the Close inside FailOpen releases it.
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) {
        return FailOpen(CellOpenError::NoFile);
    }
    if (!S_ISREG(status.st_mode)) {
        return FailOpen(CellOpenError::NotRegularFile);
    }
    fileSize_ = status.st_size;
    // An empty file skips this step and is reported as Truncated by the header check.
    if (fileSize_ > 0 && fileSize_ <= wholeReadLimit_) {
        // Held in memory: a walk then costs no system call. A file that cannot be read whole (it shrank meanwhile)
        // is read through the window as a larger one is.
        heldBytes_.resize(static_cast<size_t>(fileSize_));
        if (ReadFromFile(0, heldBytes_.data(), fileSize_)) {
            memory_ = heldBytes_.data();
            ::close(fd_);
            // IsOpen stays true through memory_, and the destructor has no descriptor left to
            // close.
            fd_ = -1;
        } else {
            std::vector<uint8_t>().swap(heldBytes_);
        }
    }
    const CellOpenError error = ReadHeaderAndGroups(decipher);
    return error == CellOpenError::None || FailOpen(error);
}

bool ZNCFile::OpenMemory(const void* data, size_t size, const DecipherStep& decipher)
{
    Close();
    openError_ = CellOpenError::None;
    if (data == nullptr || size == 0) {
        return FailOpen(CellOpenError::Truncated);
    }
    memory_ = static_cast<const uint8_t*>(data);
    fileSize_ = static_cast<int64_t>(size);
    const CellOpenError error = ReadHeaderAndGroups(decipher);
    return error == CellOpenError::None || FailOpen(error);
}

bool ZNCFile::ReadAt(int64_t offset, void* buffer, int64_t length) const
{
    // Subtracting instead of adding offset and length avoids overflow, and the preceding length
    // test keeps the difference from going negative. With 1000 bytes and a length of 20, the last
    // accepted offset is 980.
    if (!IsOpen() || offset < 0 || length < 0 || length > fileSize_ || offset > fileSize_ - length) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    if (memory_ != nullptr) {
        std::memcpy(buffer, memory_ + offset, static_cast<size_t>(length));
        return true;
    }
    // Requests above 4096 bytes go straight to the caller's buffer and leave the window as it was.
    if (length > kWindowSize / 2) {
        return ReadFromFile(offset, static_cast<uint8_t*>(buffer), length);
    }
    // A request must lie wholly inside the window. With bytes 0 to 8191 loaded, 40 bytes at 8180
    // would end at 8220, so the window is reloaded starting at 8180.
    if (offset < windowStart_ || offset + length > windowStart_ + windowSize_) {
        const int64_t size = std::min(kWindowSize, fileSize_ - offset);
        window_.resize(static_cast<size_t>(kWindowSize));
        // Marked empty before the read, because a failed read may already have overwritten part of
        // the buffer.
        windowSize_ = 0;
        if (!ReadFromFile(offset, window_.data(), size)) {
            return false;
        }
        windowStart_ = offset;
        windowSize_ = size;
    }
    std::memcpy(buffer, window_.data() + (offset - windowStart_), static_cast<size_t>(length));
    return true;
}

bool ZNCFile::ReadFromFile(int64_t offset, uint8_t* buffer, int64_t length) const
{
    while (length > 0) {
        // pread may deliver fewer bytes than asked, so the loop continues from where it stopped.
        // An interrupted call is repeated; 0 means the file ended early and counts as failure.
        const ssize_t got = ::pread(fd_, buffer, static_cast<size_t>(length), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        buffer += got;
        offset += got;
        length -= got;
    }
    return true;
}

CellOpenError ZNCFile::ReadHeaderAndGroups(const DecipherStep& decipher)
{
    uint8_t header[kHeaderSize];
    if (fileSize_ < kHeaderSize) {
        return CellOpenError::Truncated;
    }
    if (!ReadAt(0, header, kHeaderSize)) {
        return CellOpenError::ReadFailed;
    }
    if (std::memcmp(header, "ZNC", 3) != 0) {
        return CellOpenError::BadMagic;
    }
    // The step rewrites the header's last 8 bytes in place, so it has to run before the fields at
    // 112 and 116 are loaded.
    const bool enciphered = header[107] != 0;
    // No decipher algorithm ships with the program: without a step supplied by the caller an enciphered cell
    // does not open.
    if (enciphered && (!decipher || !decipher(header + 112))) {
        return CellOpenError::Enciphered;
    }
    version_ = header[3];
    dateStamp_ = LoadInt32LE(header + 4);
    portrayalOffset_ = LoadInt32LE(header + 8);
    portrayalSize_ = LoadInt32LE(header + 12);
    header52_ = LoadInt32LE(header + 52);
    soundingDivisor_ = LoadUInt32LE(header + 56);
    // Four doubles at 60, 68, 76 and 84, ending where the group count begins at 92.
    for (size_t i = 0; i < 4; ++i) {
        extent_[i] = LoadDoubleLE(header + 60 + 8 * i);
    }
    const int32_t groupCount = LoadInt32LE(header + 92);
    header96_ = LoadInt32LE(header + 96);
    header100_ = LoadInt32LE(header + 100);
    header106_ = header[106];
    const uint32_t storedCrc = LoadUInt32LE(header + 108);
    referenceOffset_ = dateStamp_ > kReferenceBlockDate ? LoadInt32LE(header + 112) : 0;
    header116_ = header[116];
    // Depths are divided by the divisor: 0 cannot be a cell's.
    if (soundingDivisor_ == 0) {
        return CellOpenError::ZeroDivisor;
    }
    // The starting value is 0, so a cell with a group count of 0 or below passes only if its
    // stored CRC is 0 too.
    uLong crc = crc32(0L, Z_NULL, 0);
    if (groupCount > 0) {
        // The count must fit the file before anything is allocated for it.
        if (static_cast<int64_t>(groupCount) * kDescriptorSize > fileSize_ - kHeaderSize) {
            return CellOpenError::Truncated;
        }
        groups_.resize(static_cast<size_t>(groupCount));
        uint8_t raw[kDescriptorSize];
        for (int32_t i = 0; i < groupCount; ++i) {
            if (!ReadAt(kHeaderSize + static_cast<int64_t>(i) * kDescriptorSize, raw, kDescriptorSize)) {
                return CellOpenError::ReadFailed;
            }
            if (enciphered) {
                // Five blocks of 8 bytes cover the 40-byte descriptor.
                for (int32_t block = 0; block < kDescriptorSize; block += 8) {
                    if (!decipher(raw + block)) {
                        return CellOpenError::Enciphered;
                    }
                }
            }
            // The checksum runs over the plain bytes, so it must follow deciphering; it thereby
            // also tests the result of the decipher step.
            crc = crc32(crc, raw, kDescriptorSize);
            FeatureGroup& group = groups_[static_cast<size_t>(i)];
            group.objectClass = LoadInt32LE(raw);
            group.primaryRecord = LoadInt32LE(raw + 4);
            group.alternateRecord = LoadInt32LE(raw + 8);
            group.scale = LoadInt32LE(raw + 12);
            group.x1 = LoadInt32LE(raw + 16);
            group.y1 = LoadInt32LE(raw + 20);
            group.x2 = LoadInt32LE(raw + 24);
            group.y2 = LoadInt32LE(raw + 28);
            group.indexOffset = LoadInt32LE(raw + 32);
            group.indexFlag = raw[36];
            group.count = raw[37];
            group.geometry = raw[38];
        }
    }
    return static_cast<uint32_t>(crc) == storedCrc ? CellOpenError::None : CellOpenError::CrcMismatch;
}

bool ZNCFile::LoadIndex(const FeatureTables& tables)
{
    // Dropped first, so each false return below leaves the cell without hidden features, not with
    // those of earlier tables.
    suppressed_.reset();
    if (tables.IsEmpty()) {
        return true;
    }
    if (!IsOpen() || referenceOffset_ <= 0) {
        return false;
    }
    uint8_t counts[16];
    if (!ReadAt(static_cast<int64_t>(referenceOffset_) + 8, counts, sizeof(counts))) {
        return false;
    }
    int64_t sections[4];
    int64_t total = 0;
    for (size_t i = 0; i < 4; ++i) {
        sections[i] = LoadInt32LE(counts + 4 * i);
        total += sections[i];
    }
    if (total <= 0) {
        return true;
    }
    // Counts are summed in 64 bits; a negative section or records past the end of the file are a broken block.
    const int64_t recordsAt = static_cast<int64_t>(referenceOffset_) + 8 + static_cast<int64_t>(sizeof(counts));
    for (int64_t count : sections) {
        if (count < 0) {
            return false;
        }
    }
    // The counts were read successfully, so recordsAt is not past the end and the difference is
    // not negative. With 1200 bytes left, at most 100 records of 12 bytes fit.
    if (total > (fileSize_ - recordsAt) / kReferenceRecordSize) {
        return false;
    }
    std::vector<uint8_t> records(static_cast<size_t>(total * kReferenceRecordSize));
    if (!ReadAt(recordsAt, records.data(), static_cast<int64_t>(records.size()))) {
        return false;
    }
    auto made = std::make_unique<SuppressedFeatures>();
    const uint8_t* record = records.data();
    for (size_t section = 0; section < 4; ++section) {
        // The record pointer runs on across sections: with counts 2 and 1, the third record is the
        // first of section 1.
        for (int64_t i = 0; i < sections[section]; ++i, record += kReferenceRecordSize) {
            // The first 8 bytes form the key looked up in the tables; the last 4 are the offset in
            // this cell that gets hidden.
            const FeatureKey key{LoadInt32LE(record), LoadUInt16LE(record + 4), LoadUInt16LE(record + 6)};
            const int32_t offset = LoadInt32LE(record + 8);
            switch (section) {
            case 0:
                if (tables.HiddenPoints.count(key) != 0) {
                    made->points.insert(offset);
                }
                break;
            case 1: {
                auto found = tables.HiddenPointPositions.find(key);
                if (found != tables.HiddenPointPositions.end() && found->second != nullptr) {
                    // Stores the shared list, not a copy of its positions; a later record with the
                    // same offset replaces it.
                    made->pointLists[offset] = found->second;
                }
                break;
            }
            case 2:
                if (tables.HiddenLines.count(key) != 0) {
                    made->lines.insert(offset);
                }
                break;
            default:
                if (tables.HiddenAreas.count(key) != 0) {
                    made->areas.insert(offset);
                }
                break;
            }
        }
    }
    // Left null when no record matched, which is how Suppressed reports that nothing is hidden.
    if (!made->IsEmpty()) {
        suppressed_ = std::move(made);
    }
    return true;
}

bool ZNCFile::ReadFeatureRecord(int32_t offset, CurrentFeature& feature) const
{
    // Cleared before the first read, so a failure before parsing leaves no content of the previous
    // record.
    feature.Clear();
    uint8_t sizeBytes[4];
    if (!ReadAt(offset, sizeBytes, 4)) {
        return false;
    }
    const int32_t size = LoadInt32LE(sizeBytes);
    // The body must fit the file before the buffer grows for it.
    if (size < 14 || size > fileSize_ - static_cast<int64_t>(offset) - 4) {
        return false;
    }
    // The buffer is never shrunk and may hold older bytes past this body, so ParseBody is given
    // the size.
    if (feature.buffer_.size() < static_cast<size_t>(size)) {
        feature.buffer_.resize(static_cast<size_t>(size));
    }
    if (!ReadAt(static_cast<int64_t>(offset) + 4, feature.buffer_.data(), size)) {
        return false;
    }
    return feature.ParseBody(size);
}

}  // namespace Velkor
