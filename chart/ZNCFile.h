// An open ZNC chart cell: the header and the feature-group descriptors (checked at open, CRC-32 included), the walk
// of each group's spatial index (FeatureIterator), the reference block into the chart set's feature tables
// (LoadIndex), feature records (ReadFeatureRecord) and geometry blocks (LineData, AreaData).
//
// File layout (little-endian, absolute offsets): a 120-byte header; from byte 120 one 40-byte descriptor per feature
// group; per group an index tree whose last level names entry blocks; feature records, geometry blocks and point
// arrays; the portrayal-record block; in cells stamped after 20170810 a reference block.
//
// Every count, size and offset taken from the file is checked against the file before it is used or allocated: a
// structure that does not fit is a failure of the operation reading it, never a read past the end.
//
// A cell file up to WholeReadLimit() bytes is read whole at open and served from memory; a larger one is read
// with positioned reads (pread) through a small read-ahead window kept by the cell, so neighbouring records and
// blocks cost one system call between them.
//
// Threads: a cell's reads share its read-ahead window, so a cell, its cursors and the read state they fill
// (CellReadState) are used by one thread at a time. The chart set owns the mutex that serialises the chart
// passes and the chart queries around all of them; nothing here locks.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/GeometryTypes.h"
#include "chart/FeatureTables.h"

namespace Velkor {

class CurrentFeature;
class PointBuffer;
class PresentationLibrary;
struct CellReadState;
struct PortrayalRecord;
enum class PortrayalBlockError : uint8_t;

// The cell's view of the chart set's feature tables, keyed by file offsets of this cell.
struct SuppressedFeatures {
    // Feature-record offsets of point features not to draw.
    std::unordered_set<int32_t> points;
    // Feature-record offset of a sounding feature -> positions at which its soundings are not drawn. The lists are
    // shared with the feature tables, so a reload of the tables leaves them valid.
    std::unordered_map<int32_t, PositionList> pointLists;
    // Geometry-block offsets of line features not to draw.
    std::unordered_set<int32_t> lines;
    // Geometry-block offsets of area features not to draw.
    std::unordered_set<int32_t> areas;

    bool IsEmpty() const { return points.empty() && pointLists.empty() && lines.empty() && areas.empty(); }

    // Whether the feature is hidden: geometry 1 by its record offset among the points, 2 and 3 by their geometry
    // offset among the lines and areas; false for any other geometry.
    bool Contains(uint8_t geometry, int32_t offset) const
    {
        switch (geometry) {
        case 1: return points.count(offset) != 0;
        case 2: return lines.count(offset) != 0;
        case 3: return areas.count(offset) != 0;
        default: return false;
        }
    }
    // Whether a position listed for the sounding feature lies within 100 chart units of the point in x and in y
    // (100 included).
    bool NearPoint(int32_t key, const IntPoint& point) const
    {
        const auto found = pointLists.find(key);
        if (found == pointLists.end() || !found->second) {
            return false;
        }
        for (const IntPoint& listed : *found->second) {
            if (std::llabs(int64_t{listed.x} - point.x) <= 100 && std::llabs(int64_t{listed.y} - point.y) <= 100) {
                return true;
            }
        }
        return false;
    }
};

// Why the last open of a cell failed; None after a successful open.
enum class CellOpenError : uint8_t {
    None = 0,
    NoFile,          // an empty path or a file that does not open
    NotRegularFile,  // a folder, a named pipe or a device
    Truncated,       // the header or the descriptors the count announces run past the end (also: no bytes at all)
    ReadFailed,      // the file could not be read
    BadMagic,        // the bytes do not start with "ZNC"
    Enciphered,      // an enciphered cell without a decipher step, or one whose step failed
    ZeroDivisor,     // the sounding divisor is 0
    CrcMismatch,     // the descriptors do not match the CRC-32 of the header
};

class ZNCFile {
public:
    static constexpr int32_t kHeaderSize = 120;
    static constexpr int32_t kDescriptorSize = 40;
    static constexpr int32_t kEntryBufferSize = 192;
    static constexpr int32_t kPointEntrySize = 13;
    static constexpr int32_t kSoundingEntrySize = 17;
    static constexpr int32_t kExtentEntrySize = 24;
    static constexpr int32_t kIndexChildSize = 21;
    static constexpr int32_t kReferenceRecordSize = 12;
    // Cells stamped after this date carry a reference block.
    static constexpr int32_t kReferenceBlockDate = 20170810;

    static constexpr uint8_t kGeometryPoint = 1;
    static constexpr uint8_t kGeometryLine = 2;
    static constexpr uint8_t kGeometryArea = 3;
    static constexpr int32_t kSoundingClass = 129;  // SOUNDG
    static constexpr int32_t kAnchorageClass = 4;   // ACHARE
    static constexpr int32_t kCoverageClass = 302;  // M_COVR

    // Turns one 8-byte block of an enciphered cell into its plain form in place; false when it cannot.
    using DecipherStep = std::function<bool(uint8_t* block)>;

    // One feature group: all features of one object class with one geometry kind (40 bytes in the file).
    struct FeatureGroup {
        int32_t objectClass = 0;
        // 1-based numbers of the portrayal records (0 none).
        int32_t primaryRecord = 0;
        int32_t alternateRecord = 0;
        // SCAMIN as stored; the cell store replaces it from its scale table. Below 0: never shown.
        int32_t scale = 0;
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // The index root node when indexFlag is 1, else the single entry block.
        int32_t indexOffset = 0;
        uint8_t indexFlag = 0;
        // Children of the root node, or entries of the single block.
        uint8_t count = 0;
        uint8_t geometry = 0;

        // The entry size of the group's entry blocks: soundings (class 129 with point geometry) 17, other point
        // groups 13, line and area groups 24.
        int32_t EntrySize() const;
    };

    // The entry layouts of the entry blocks.
    struct PointEntry {
        int32_t x, y;
        uint8_t flags;  // bit 4: the feature carries dates to check
        int32_t recordOffset;
    };
    struct SoundingEntry {
        int32_t x, y;
        int32_t depth;  // stored integer; metres = depth / SoundingDivisor()
        uint8_t flags;  // bits 6 and 7 go to the sounding-symbol procedure
        int32_t recordOffset;
    };
    struct ExtentEntry {
        int32_t x1, y1, x2, y2;
        int32_t geometryOffset;
        int32_t geometrySize;
        // The feature record follows the geometry block; -1 when the sum leaves the 32-bit offsets.
        int32_t RecordOffset() const;
    };

    // A cursor over the entries of one feature group, kept by the caller on its stack. It refers to its cell, which
    // must stay open (and alive) while the cursor is used.
    class FeatureIterator {
    public:
        // Every entry of the group.
        void InitAll(const ZNCFile& cell, const FeatureGroup& group);
        // The entries that meet the rectangle: index boxes and extent entries when they overlap it (touching edges
        // do not meet), point and sounding entries when they lie inside it or on its edge.
        void InitInRect(const ZNCFile& cell, const FeatureGroup& group, const IntRect& rect);
        // Moves to the next entry; false at the end, and for good once a read fails or a block does not fit the
        // entry buffer.
        bool Next();

        int32_t EntrySize() const { return entrySize_; }
        // The current entry's bytes (EntrySize() of them), as laid out in the file.
        const uint8_t* EntryBytes() const;
        PointEntry CurrentPoint() const;
        SoundingEntry CurrentSounding() const;
        ExtentEntry CurrentExtent() const;
        // The current entry's feature-record offset, whatever its layout; -1 when it cannot be one.
        int32_t CurrentRecordOffset() const;
        // The entry blocks that the index walk found, in visiting order: each offset once, none of count 0.
        int32_t BlockCount() const { return static_cast<int32_t>(blockOffsets_.size()); }

    private:
        void Reset(const ZNCFile& cell, const FeatureGroup& group);
        void Walk(const FeatureGroup& group);
        bool MeetsBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
        bool CurrentEntryPasses() const;

        const ZNCFile* cell_ = nullptr;
        std::vector<int32_t> blockOffsets_;
        std::vector<uint8_t> blockCounts_;
        int32_t entrySize_ = 0;
        std::array<uint8_t, kEntryBufferSize> buffer_{};
        uint8_t entryIndex_ = 255;
        int32_t blockIndex_ = -1;
        IntRect rect_;
        bool hasRect_ = false;
    };

    // A geometry block: a list of edges, each a reference to a point array that neighbouring features share.
    //   int32 e, uint8 feature flags (bit 4: dates to check), e edge flag bytes (bit 4 not drawn, bit 5 runs
    //   backwards, bit 7 not drawn as part of an area boundary), padding to R = (5 + e) rounded up to 4, e edge
    //   references (int32 point-array offset, int32 its size in bytes); areas add int32 ring count r and, when
    //   r > 1, r int32 edge counts.
    class LineData {
    public:
        static constexpr uint8_t kEdgeHidden = 0x10;
        static constexpr uint8_t kEdgeReversed = 0x20;
        static constexpr uint8_t kEdgeNotAreaBoundary = 0x80;
        static constexpr uint8_t kFeatureHasDates = 0x10;

        virtual ~LineData() = default;
        // Reads the block; false for a size below 5, a failed read, or edges that do not fit the block.
        virtual bool Read(const ZNCFile& cell, int32_t offset, int32_t size);
        virtual void Clear();

        uint8_t FeatureFlags() const { return flags_; }
        int32_t EdgeCount() const { return edgeCount_; }
        uint8_t EdgeFlags(int32_t edge) const;
        int32_t EdgeOffset(int32_t edge) const;
        int32_t EdgeSize(int32_t edge) const;
        // Where the edge references start in the block (R).
        int32_t EdgeReferencePosition() const { return edgeReferences_; }

    protected:
        std::vector<uint8_t> buffer_;  // only grows, to the largest block read
        int32_t size_ = 0;
        uint8_t flags_ = 0;
        int32_t edgeCount_ = 0;
        int32_t edgeFlags_ = 0;
        int32_t edgeReferences_ = 0;
    };

    class AreaData : public LineData {
    public:
        // As LineData::Read; then the ring count when the block holds it, and the ring edge counts when it is above
        // 1 (false when they do not fit).
        bool Read(const ZNCFile& cell, int32_t offset, int32_t size) override;
        void Clear() override;

        // 0 and 1 both mean one ring of all edges.
        int32_t RingCount() const { return ringCount_; }
        // Edges of ring i (only when RingCount() > 1).
        int32_t RingEdgeCount(int32_t ring) const;

    private:
        int32_t ringCount_ = 0;
        int32_t ringList_ = 0;
    };

    // The points of one edge (size / 8 pairs; a remainder below 8 bytes is ignored).
    class PointArray {
    public:
        // False when the points are not all inside the file or cannot be read; the count is then 0.
        bool Read(const ZNCFile& cell, int32_t offset, int32_t size);
        void Free();

        int32_t Count() const { return count_; }
        const IntPoint* Points() const { return points_.data(); }

    private:
        int32_t count_ = 0;
        std::vector<IntPoint> points_;  // only grows, to the largest array read
    };

    // Called with the rings of a coverage area (or the cell's extent, category 4); false stops the walk.
    using CoverageCallback = std::function<bool(const PointBuffer& rings, uint8_t category)>;
    // Says whether to stop.
    using CancelCheck = std::function<bool()>;

    ZNCFile() = default;
    ~ZNCFile();
    ZNCFile(const ZNCFile&) = delete;
    ZNCFile& operator=(const ZNCFile&) = delete;

    // Closes, then opens the cell file (UTF-8 path) and checks header and descriptors: the magic "ZNC", a sounding
    // divisor other than 0, the descriptors that the count announces, and their CRC-32. An enciphered cell opens
    // only through a decipher step. On failure the object is closed, false returned and the reason kept
    // (LastOpenError).
    bool Open(const std::string& path, const DecipherStep& decipher = {});
    // The same over a block of memory that outlives the open cell.
    bool OpenMemory(const void* data, size_t size, const DecipherStep& decipher = {});
    void Close();
    bool IsOpen() const { return fd_ >= 0 || memory_ != nullptr; }

    // Files of up to this many bytes are read whole by Open.
    static constexpr int64_t kWholeReadLimit = int64_t{16} << 20;
    // The size up to which later Opens read a file whole (0: never); kWholeReadLimit unless set.
    void SetWholeReadLimit(int64_t bytes) { wholeReadLimit_ = bytes; }
    int64_t WholeReadLimit() const { return wholeReadLimit_; }
    // The open cell's bytes are in memory: opened from memory, or a file read whole at open.
    bool IsHeldInMemory() const { return memory_ != nullptr; }
    // Why the last Open or OpenMemory failed; None after a successful one and before any.
    CellOpenError LastOpenError() const { return openError_; }

    // Builds the cell's SuppressedFeatures from its reference block and the chart set's tables (the cell shares
    // their position lists, so the tables may be cleared or reloaded while it is open). False leaves the cell
    // without them.
    bool LoadIndex(const FeatureTables& tables);
    // The cell's hidden features; null when there are none.
    const SuppressedFeatures* Suppressed() const { return suppressed_.get(); }

    // Reads the portrayal-record block into the process-wide pool and keeps the pooled records' pointers in block
    // order; true at once when they are loaded and the pool has not been cleared since. Records of named
    // anchorages (ACHARE point and area groups) without a text get the name text (AnchorageNameText). False, with no
    // records, when the block size is 0 or below, the block does not lie inside the file or a record runs past its
    // end; PortrayalError says which.
    bool LoadPortrayalRecords(const PresentationLibrary& library);
    // The record of a descriptor's 1-based number; null for 0, a number beyond the records, and when the records
    // are not loaded or the pool was cleared after they were (load them anew).
    const PortrayalRecord* PortrayalRecordAt(int32_t number) const;
    bool HasPortrayalRecords() const;
    int32_t PortrayalRecordCount() const { return HasPortrayalRecords() ? static_cast<int32_t>(records_.size()) : 0; }
    PortrayalBlockError PortrayalError() const { return portrayalError_; }

    // Makes the record at the offset the feature's content; false (and an empty feature) when it cannot be read or
    // a count inside it runs past its body.
    bool ReadFeatureRecord(int32_t offset, CurrentFeature& feature) const;

    // The rings of the area geometry into the point buffer (one part per ring when there are two rings or more),
    // each edge's points read through edgePoints: a reversed edge (bit 5) contributes its points last to first, and
    // every edge but a ring's first leaves out the point it shares with the edge before. False when a point array
    // cannot be read, the ring edge counts do not fit the edges, the rings would hold more than twice as many points
    // as the file has room for (edges named over and over), or the buffer cannot grow.
    bool LoadAreaPoints(const AreaData& area, PointArray& edgePoints, PointBuffer& points) const;
    // Coverage areas (M_COVR) whose CATCOV (attribute 18) has a bit of the mask's bits 0 and 1, with their
    // category; then, with mask bit 2, the cell's extent as a closed five-point ring with category 4. A false
    // callback result, cancel, or a failed read stops the whole walk. Uses the state's record, area geometry, edge
    // points and point buffer.
    void ForEachCoverage(CellReadState& state, uint8_t mask, const CoverageCallback& callback,
                         const CancelCheck& cancel) const;

    int32_t GroupCount() const { return static_cast<int32_t>(groups_.size()); }
    const FeatureGroup& Group(int32_t index) const { return groups_[static_cast<size_t>(index)]; }
    // For the cell store, which writes the scale table into the descriptors after opening.
    FeatureGroup& MutableGroup(int32_t index) { return groups_[static_cast<size_t>(index)]; }

    uint8_t Version() const { return version_; }
    int32_t DateStamp() const { return dateStamp_; }
    uint32_t SoundingDivisor() const { return soundingDivisor_; }
    // x1, y1, x2, y2 in metres.
    const std::array<double, 4>& Extent() const { return extent_; }
    int32_t PortrayalBlockOffset() const { return portrayalOffset_; }
    int32_t PortrayalBlockSize() const { return portrayalSize_; }
    int32_t ReferenceBlockOffset() const { return referenceOffset_; }
    int64_t FileSize() const { return fileSize_; }
    // Header fields that are kept but not interpreted.
    int32_t Header52() const { return header52_; }
    int32_t Header96() const { return header96_; }
    int32_t Header100() const { return header100_; }
    uint8_t Header106() const { return header106_; }
    int32_t Header116() const { return header116_; }

private:
    static constexpr int64_t kWindowSize = 8192;

    CellOpenError ReadHeaderAndGroups(const DecipherStep& decipher);
    // Closes, keeps the reason and answers false.
    bool FailOpen(CellOpenError error);
    // Reads length bytes at the offset; false when they are not all inside the file or the read fails.
    bool ReadAt(int64_t offset, void* buffer, int64_t length) const;
    bool ReadFromFile(int64_t offset, uint8_t* buffer, int64_t length) const;

    // Either a file descriptor or a block of memory (the caller's, or heldBytes_ for a file read whole).
    int fd_ = -1;
    const uint8_t* memory_ = nullptr;
    std::vector<uint8_t> heldBytes_;
    int64_t wholeReadLimit_ = kWholeReadLimit;
    int64_t fileSize_ = 0;
    // The read-ahead window: bytes of the file from windowStart_.
    mutable std::vector<uint8_t> window_;
    mutable int64_t windowStart_ = 0;
    mutable int64_t windowSize_ = 0;
    std::vector<FeatureGroup> groups_;
    int32_t header52_ = 0;
    uint32_t soundingDivisor_ = 0;
    std::array<double, 4> extent_{};
    int32_t header96_ = 0;
    int32_t header100_ = 0;
    uint8_t header106_ = 0;
    uint8_t version_ = 0;
    int32_t dateStamp_ = 0;
    int32_t header116_ = 0;
    int32_t portrayalOffset_ = 0;
    int32_t portrayalSize_ = 0;
    int32_t referenceOffset_ = 0;
    std::unique_ptr<SuppressedFeatures> suppressed_;
    CellOpenError openError_ = CellOpenError::None;
    // Pointers into the portrayal-record pool, valid while the pool's generation is recordsGeneration_ (0: none
    // loaded).
    std::vector<const PortrayalRecord*> records_;
    uint64_t recordsGeneration_ = 0;
    PortrayalBlockError portrayalError_{};
};

}  // namespace Velkor
