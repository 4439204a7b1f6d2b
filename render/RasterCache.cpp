/*
 * Keeps raster tiles compressed in memory, grouped by level key, and turns them back into pixels
 * on demand. StoreBlock run-length codes a tile against a small palette, then files it as an empty
 * tile, a plain colour or a block of bytes; DrawBlock looks the tile up and reverses those steps.
 * Both use the cache's one work buffer, so Prepare or SetGeometry must have succeeded first and
 * the calls must not overlap. The cache counts tiles per kind while the entries hold them, so code
 * that removes tiles from an entry must also correct the counts. Prune brings the counts back
 * towards their limits, and a change of tile shape or background drops everything.
 */
#include "render/RasterCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <lz4.h>

#include "portrayal/DrawItemPool.h"

namespace Velkor {

namespace {

// A run code keeps the palette index in its low six bits, so 64 values is the most it can address.
constexpr int32_t kMaxPaletteSize = 64;
// The largest length that fits the three length bytes of a run code, 2^24 - 1.
constexpr uint32_t kMaxRun = 16777215;
// 2^29: the memory the bitmaps of one tile size may take, at the assumed three quarters of a raw tile each.
constexpr double kBitmapBudget = 536870912.0;
// Floors for the colour and empty limits; a view with more visible tiles than this raises the
// limit to its own tile count.
constexpr int32_t kColorLimit = 2048;
constexpr int32_t kEmptyLimit = 8192;

// Copies with memcpy because a pixel address need not be aligned for a wider read. A 2-byte pixel
// is widened with zeros, so equal pixels give equal values. The value follows the machine's byte
// order, which does no harm as it is only compared, hashed and written back by StorePixel.
uint32_t LoadPixel(const uint8_t* p, int32_t bytesPerPixel)
{
    if (bytesPerPixel == 4) {
        uint32_t value;
        std::memcpy(&value, p, 4);
        return value;
    }
    uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}

// The inverse of LoadPixel: the pixel's own bytes.
void StorePixel(uint8_t* p, uint32_t value, int32_t bytesPerPixel)
{
    if (bytesPerPixel == 4) {
        std::memcpy(p, &value, 4);
    } else {
        const auto half = static_cast<uint16_t>(value);
        std::memcpy(p, &half, 2);
    }
}

// Fills count pixels at p with the value of bytesPerPixel bytes at value.
void FillPixels(uint8_t* p, const uint8_t* value, int32_t bytesPerPixel, int32_t count)
{
    if (bytesPerPixel == 4) {
        uint32_t word;
        std::memcpy(&word, value, 4);
        for (int32_t i = 0; i < count; ++i) {
            std::memcpy(p + static_cast<size_t>(i) * 4, &word, 4);
        }
    } else {
        uint16_t half;
        std::memcpy(&half, value, 2);
        for (int32_t i = 0; i < count; ++i) {
            std::memcpy(p + static_cast<size_t>(i) * 2, &half, 2);
        }
    }
}

// 64-bit FNV-1a of the value's bytes.
uint64_t HashPixel(uint32_t value, int32_t bytesPerPixel)
{
    uint64_t hash = 14695981039346656037ULL;
    for (int32_t i = 0; i < bytesPerPixel; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The palette of at most 64 values with an open-addressed index from value to position.
class Palette {
public:
    explicit Palette(int32_t bytesPerPixel) : bytesPerPixel_(bytesPerPixel)
    {
        // -1 marks a free slot; positions 0 to 63 fit in the signed byte.
        std::fill(std::begin(slots_), std::end(slots_), -1);
    }

    // The index of the value, adding it when new; -1 for a 65th value.
    int32_t IndexOf(uint32_t value)
    {
        // The mask replaces a modulo and works only while kSlots is a power of two.
        size_t slot = static_cast<size_t>(HashPixel(value, bytesPerPixel_)) & (kSlots - 1);
        while (slots_[slot] >= 0) {
            if (values_[slots_[slot]] == value) {
                return slots_[slot];
            }
            slot = (slot + 1) & (kSlots - 1);
        }
        // Tested after the search, so a full palette still finds the values it already holds and
        // refuses only a new one.
        if (count_ == kMaxPaletteSize) {
            return -1;
        }
        values_[count_] = value;
        slots_[slot] = static_cast<int8_t>(count_);
        return count_++;
    }
    int32_t Count() const { return count_; }
    uint32_t Value(int32_t index) const { return values_[index]; }

private:
    // At most 64 of the 256 slots are ever taken, so the probe in IndexOf always reaches a free
    // slot and ends.
    static constexpr size_t kSlots = 256;
    int32_t bytesPerPixel_;
    int8_t slots_[kSlots];
    uint32_t values_[kMaxPaletteSize] = {};
    int32_t count_ = 0;
};

// Appends bytes to a bounded output; once a write does not fit the writer is failed and writes nothing more.
class BoundedWriter {
public:
    BoundedWriter(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
    void Byte(uint32_t value)
    {
        if (size_ < capacity_) {
            out_[size_++] = static_cast<uint8_t>(value);
        } else {
            failed_ = true;
        }
    }
    void Bytes(const void* data, size_t count)
    {
        // size_ never passes capacity_, so the subtraction cannot wrap, whereas adding count to
        // size_ could.
        if (count <= capacity_ - size_) {
            std::memcpy(out_ + size_, data, count);
            size_ += count;
        } else {
            failed_ = true;
        }
    }
    size_t Size() const { return size_; }
    bool Failed() const { return failed_; }

private:
    uint8_t* out_;
    size_t capacity_;
    size_t size_ = 0;
    bool failed_ = false;
};

// One run code: a run of 2 as two single codes, lengths from 3 in one to three little-endian bytes.
bool WriteRun(BoundedWriter& out, int32_t index, uint32_t run)
{
    const auto code = static_cast<uint32_t>(index);
    if (run == 1 || run == 2) {
        for (uint32_t i = 0; i < run; ++i) {
            out.Byte(code);
        }
    } else if (run <= 0xFF) {
        out.Byte(0x40 | code);
        out.Byte(run);
    } else if (run <= 0xFFFF) {
        out.Byte(0x80 | code);
        out.Byte(run & 0xFF);
        out.Byte(run >> 8);
    } else if (run <= kMaxRun) {
        out.Byte(0xC0 | code);
        out.Byte(run & 0xFF);
        out.Byte((run >> 8) & 0xFF);
        out.Byte(run >> 16);
    } else {
        return false;
    }
    return !out.Failed();
}

// A null pool means the plain heap. FreeBlockMemory must get the same pool and size as the
// allocation, or the block goes back to the wrong owner.
void* AllocateBlock(DrawItemPool* pool, size_t size)
{
    return pool != nullptr ? pool->Allocate(size) : std::malloc(size);
}

void FreeBlockMemory(DrawItemPool* pool, void* block, size_t size)
{
    if (pool != nullptr) {
        pool->Free(block, size);
    } else {
        std::free(block);
    }
}

// The function-local static is built on first use, so the pointer is ready even when another
// file's static initialisation asks for it.
std::atomic<RasterCache*>& CachePointer()
{
    static std::atomic<RasterCache*> cache{nullptr};
    return cache;
}

}  // namespace

// Doubles as the validity test: 0 means the geometry is unusable, and callers refuse it on that.
// The row size is compared in 64 bits because width times bytesPerPixel can overflow 32. The
// result includes the padding at the end of the rows.
size_t RasterTileGeometry::Bytes() const
{
    if (width < 1 || height < 1 || (bytesPerPixel != 2 && bytesPerPixel != 4) ||
        static_cast<int64_t>(stride) < static_cast<int64_t>(width) * bytesPerPixel) {
        return 0;
    }
    return static_cast<size_t>(stride) * static_cast<size_t>(height);
}

RasterTileGeometry RasterTileGeometry::Square(int32_t edge)
{
    RasterTileGeometry geometry;
    geometry.width = edge;
    geometry.height = edge;
    geometry.bytesPerPixel = 4;
    // An edge whose row would overflow gets stride 0, which makes Bytes() return 0 and so marks
    // the geometry as invalid.
    geometry.stride = edge > 0 && edge <= std::numeric_limits<int32_t>::max() / 4 ? edge * 4 : 0;
    return geometry;
}

// Matches LZ4's worst-case output size for rawBytes of input, so compressing a raw tile into a
// buffer of this size cannot run out of room. A tile of 256 x 256 pixels of 4 bytes has 262144
// bytes and needs 262144 + 1028 + 16 = 263188.
size_t RasterWorkBufferSize(size_t rawBytes)
{
    return rawBytes + rawBytes / 255 + 16;
}

// ---- the palette run-length code ----

size_t EncodePaletteRle(const RasterTileGeometry& geometry, const uint8_t* pixels, uint8_t* out, size_t capacity)
{
    if (geometry.Bytes() == 0 || pixels == nullptr || out == nullptr) {
        return 0;
    }
    const int32_t pixelSize = geometry.bytesPerPixel;
    Palette palette(pixelSize);
    BoundedWriter writer(out, capacity);

    const uint8_t* row = pixels;
    // Seeding with the first pixel gives it index 0 and lets the loop count it as a continuation,
    // so runLength starts at 0 and is at least 1 whenever a run is written.
    const uint32_t first = LoadPixel(row, pixelSize);
    palette.IndexOf(first);
    uint32_t previous = first;
    int32_t runIndex = 0;
    // Counted in 64 bits so that the comparison with kMaxRun comes before the narrowing to 32.
    uint64_t runLength = 0;
    bool runEnded = false;
    for (int32_t y = 0; y < geometry.height; ++y, row += geometry.stride) {
        const uint8_t* p = row;
        for (int32_t x = 0; x < geometry.width; ++x, p += pixelSize) {
            const uint32_t value = LoadPixel(p, pixelSize);
            if (value == previous) {
                ++runLength;
                continue;
            }
            if (runLength > kMaxRun || !WriteRun(writer, runIndex, static_cast<uint32_t>(runLength))) {
                return 0;
            }
            runEnded = true;
            runIndex = palette.IndexOf(value);
            if (runIndex < 0) {
                return 0;
            }
            previous = value;
            runLength = 1;
        }
    }

    // A tile of one value is just that pixel, without count byte or palette. No other code is this
    // short, since it has at least one pixel's worth of codes, two palette values and the count,
    // so the length alone tells the forms apart. No run is written here, so kMaxRun does not bound
    // such a tile.
    if (!runEnded) {
        writer.Bytes(pixels, static_cast<size_t>(pixelSize));
        return writer.Failed() ? 0 : writer.Size();
    }
    if (runLength > kMaxRun || !WriteRun(writer, runIndex, static_cast<uint32_t>(runLength))) {
        return 0;
    }
    while (writer.Size() % static_cast<size_t>(pixelSize) != 0) {
        writer.Byte(0);
    }
    for (int32_t i = 0; i < palette.Count(); ++i) {
        const uint32_t value = palette.Value(i);
        uint8_t bytes[4];
        StorePixel(bytes, value, pixelSize);
        writer.Bytes(bytes, static_cast<size_t>(pixelSize));
    }
    writer.Byte(static_cast<uint32_t>(palette.Count()));
    return writer.Failed() ? 0 : writer.Size();
}

// Reads the layout from its end: the last byte gives the palette size, which gives the palette's
// start, and the codes lie before that. In a 13-byte code with two 4-byte values the palette
// starts at 13 - 8 - 1 = 4. Returns the full tile size or 0; after a 0 the pixels may be partly
// overwritten.
size_t ExpandPaletteRle(const RasterTileGeometry& geometry, const uint8_t* data, size_t length, uint8_t* pixels)
{
    const size_t total = geometry.Bytes();
    if (total == 0 || data == nullptr || pixels == nullptr || length == 0) {
        return 0;
    }
    const int32_t pixelSize = geometry.bytesPerPixel;
    const auto pixelBytes = static_cast<size_t>(pixelSize);
    const size_t rowBytes = static_cast<size_t>(geometry.width) * pixelBytes;
    const size_t padding = static_cast<size_t>(geometry.stride) - rowBytes;

    if (length == pixelBytes) {
        uint8_t* row = pixels;
        for (int32_t y = 0; y < geometry.height; ++y, row += geometry.stride) {
            FillPixels(row, data, pixelSize, geometry.width);
            // Padding is zeroed so that the whole buffer is defined, as the code carries nothing
            // for it.
            std::memset(row + rowBytes, 0, padding);
        }
        return total;
    }

    const uint32_t count = data[length - 1];
    if (count == 0 || count > kMaxPaletteSize || length < count * pixelBytes + 1) {
        return 0;
    }
    const size_t paletteStart = length - count * pixelBytes - 1;
    // The encoder pads the codes to a whole pixel, so a palette that starts elsewhere, or with no
    // codes before it, cannot be its output.
    if (paletteStart == 0 || paletteStart % pixelBytes != 0) {
        return 0;
    }
    const uint8_t* palette = data + paletteStart;

    const uint64_t pixelCount = static_cast<uint64_t>(geometry.width) * static_cast<uint64_t>(geometry.height);
    uint64_t written = 0;
    size_t offset = 0;
    uint8_t* row = pixels;
    int32_t column = 0;
    // Stops at the last pixel as well as at the palette, because the zero padding bytes would
    // otherwise read as single pixels of index 0.
    while (offset < paletteStart && written < pixelCount) {
        const uint8_t code = data[offset++];
        const uint32_t index = code & 0x3F;
        const size_t lengthBytes = code >> 6;
        // Both checks come before the reads they guard: the index must lie inside the palette and
        // the length bytes must end before it.
        if (index >= count || lengthBytes > paletteStart - offset) {
            return 0;
        }
        uint32_t run = 1;
        if (lengthBytes > 0) {
            run = 0;
            for (size_t i = 0; i < lengthBytes; ++i) {
                run |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
            }
            offset += lengthBytes;
        }
        // A run of 0 is never written by the encoder, and one longer than the pixels left would
        // run past the tile.
        if (run == 0 || run > pixelCount - written) {
            return 0;
        }
        written += run;
        const uint8_t* value = palette + index * pixelBytes;
        // A run may cross row ends, so it is filled in spans. At width 256 and column 200, a run
        // of 300 fills 56 pixels, moves to the next row and fills 244 there.
        while (run > 0) {
            const auto span =
                static_cast<int32_t>(std::min<uint32_t>(run, static_cast<uint32_t>(geometry.width - column)));
            FillPixels(row + static_cast<size_t>(column) * pixelBytes, value, pixelSize, span);
            column += span;
            run -= static_cast<uint32_t>(span);
            if (column == geometry.width) {
                std::memset(row + rowBytes, 0, padding);
                row += geometry.stride;
                column = 0;
            }
        }
    }
    // Every pixel written, and nothing left before the palette but the alignment padding.
    if (written != pixelCount || paletteStart - offset >= pixelBytes) {
        return 0;
    }
    return total;
}

// Writes the tile to pixels, which must hold geometry.Bytes(). Only the Lz4PaletteRle mode needs
// work, as it unpacks the run codes there before expanding them. On false the contents of pixels
// are not to be used.
bool DecodeRasterBlock(const RasterTileGeometry& geometry, const RasterBlock& block, uint8_t* pixels, uint8_t* work,
                       size_t workSize)
{
    const size_t raw = geometry.Bytes();
    const size_t length = block.Length();
    // LZ4 takes its sizes as int, so larger ones are refused before the casts.
    if (raw == 0 || raw > static_cast<size_t>(std::numeric_limits<int>::max()) || pixels == nullptr ||
        block.data == nullptr || length == 0 || length > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    const auto* source = reinterpret_cast<const char*>(block.data);
    switch (block.Mode()) {
    case RasterBlockMode::Raw:
        if (length != raw) {
            return false;
        }
        std::memcpy(pixels, block.data, raw);
        return true;
    case RasterBlockMode::PaletteRle: return ExpandPaletteRle(geometry, block.data, length, pixels) > 0;
    case RasterBlockMode::Lz4Raw: {
        const int n = LZ4_decompress_safe(source, reinterpret_cast<char*>(pixels), static_cast<int>(length),
                                          static_cast<int>(raw));
        // A block that unpacks to less than a full tile counts as a failure, since the rest of
        // pixels would keep old contents.
        return n > 0 && static_cast<size_t>(n) == raw;
    }
    case RasterBlockMode::Lz4PaletteRle: {
        const size_t capacity = std::min(workSize, RasterWorkBufferSize(raw));
        if (work == nullptr || capacity == 0) {
            return false;
        }
        const int n = LZ4_decompress_safe(source, reinterpret_cast<char*>(work), static_cast<int>(length),
                                          static_cast<int>(capacity));
        return n > 0 && ExpandPaletteRle(geometry, work, static_cast<size_t>(n), pixels) > 0;
    }
    }
    return false;
}

// ---- RasterCacheEntry ----

RasterCacheEntry::~RasterCacheEntry()
{
    FreeTiles(RasterTileKind::Bitmap, nullptr);
}

// Bitmaps are searched first, then colours, then empties. Only the output that belongs to the
// returned kind is set. The block pointer refers to the entry's own record and is dead once that
// tile is erased or freed.
RasterTileKind RasterCacheEntry::Lookup(uint64_t tileKey, const RasterBlock** block, Color* color) const
{
    if (const auto found = bitmaps_.find(tileKey); found != bitmaps_.end()) {
        if (block != nullptr) {
            *block = &found->second;
        }
        return RasterTileKind::Bitmap;
    }
    if (const auto found = colors_.find(tileKey); found != colors_.end()) {
        if (color != nullptr) {
            *color = found->second;
        }
        return RasterTileKind::Color;
    }
    return empties_.count(tileKey) != 0 ? RasterTileKind::Empty : RasterTileKind::Absent;
}

// Returns the kind removed, which the caller needs to lower the matching counter of the cache; the
// entry does not know those counters.
RasterTileKind RasterCacheEntry::Erase(uint64_t tileKey)
{
    if (const auto found = bitmaps_.find(tileKey); found != bitmaps_.end()) {
        FreeBlock(found->second);
        bitmaps_.erase(found);
        return RasterTileKind::Bitmap;
    }
    if (colors_.erase(tileKey) != 0) {
        return RasterTileKind::Color;
    }
    return empties_.erase(tileKey) != 0 ? RasterTileKind::Empty : RasterTileKind::Absent;
}

// Changes through this pointer must keep the block's length equal to the allocated size, because
// FreeBlock returns that many bytes to the pool and takes them off bytes_.
RasterBlock* RasterCacheEntry::MutableBlock(uint64_t tileKey)
{
    const auto found = bitmaps_.find(tileKey);
    return found == bitmaps_.end() ? nullptr : &found->second;
}

// Stores a private copy of data, so callers may pass the work buffer and reuse it at once. False
// means a bad length, a bitmap already stored under the key or no memory; the entry is then
// unchanged.
bool RasterCacheEntry::InsertBlock(uint64_t tileKey, RasterBlockMode mode, const uint8_t* data, size_t length)
{
    if (length == 0 || length > RasterBlock::kMaxLength || bitmaps_.count(tileKey) != 0) {
        return false;
    }
    auto* copy = static_cast<uint8_t*>(AllocateBlock(pool_, length));
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, data, length);
    RasterBlock block;
    block.word = RasterBlock::MakeWord(mode, static_cast<uint32_t>(length));
    block.data = copy;
    bitmaps_.emplace(tileKey, block);
    bytes_ += length;
    return true;
}

// Releases the memory but leaves the map record for the caller to erase. Clearing data makes a
// second call do nothing, so bytes_ is not lowered twice.
void RasterCacheEntry::FreeBlock(RasterBlock& block)
{
    if (block.data != nullptr) {
        FreeBlockMemory(pool_, block.data, block.Length());
        bytes_ -= block.Length();
        block.data = nullptr;
    }
}

// Frees the tiles of one kind except those in keep; a null keep frees them all. The returned
// number is what the caller must take off the cache's counter.
int32_t RasterCacheEntry::FreeTiles(RasterTileKind kind, const std::set<uint64_t>* keep)
{
    auto kept = [keep](uint64_t key) { return keep != nullptr && keep->count(key) != 0; };
    int32_t freed = 0;
    switch (kind) {
    case RasterTileKind::Bitmap:
        for (auto it = bitmaps_.begin(); it != bitmaps_.end();) {
            if (kept(it->first)) {
                ++it;
                continue;
            }
            FreeBlock(it->second);
            it = bitmaps_.erase(it);
            ++freed;
        }
        break;
    case RasterTileKind::Color:
        for (auto it = colors_.begin(); it != colors_.end();) {
            // erase returns the next element, so the loop never steps from an erased iterator.
            it = kept(it->first) ? std::next(it) : (++freed, colors_.erase(it));
        }
        break;
    case RasterTileKind::Empty:
        for (auto it = empties_.begin(); it != empties_.end();) {
            it = kept(*it) ? std::next(it) : (++freed, empties_.erase(it));
        }
        break;
    case RasterTileKind::Absent: break;
    }
    return freed;
}

bool RasterCacheEntry::Holds(RasterTileKind kind) const
{
    switch (kind) {
    case RasterTileKind::Bitmap: return !bitmaps_.empty();
    case RasterTileKind::Color: return !colors_.empty();
    case RasterTileKind::Empty: return !empties_.empty();
    case RasterTileKind::Absent: break;
    }
    return false;
}

// ---- RasterCache ----

RasterCache::~RasterCache()
{
    // Needed besides FreeWorkBuffer, which clears only if a buffer exists, while GetEntry can
    // create levels without one.
    Clear();
    FreeWorkBuffer();
}

// Must succeed before tiles are stored or drawn. With the same edge and background it keeps the
// stored tiles and the buffer; a new edge or background drops the tiles. After a false there is no
// work buffer, so DrawBlock and StoreBlock refuse to run.
bool RasterCache::Prepare(int32_t edge, Color background)
{
    const RasterTileGeometry wanted = RasterTileGeometry::Square(edge);
    if (HasWorkBuffer() && (geometry_.width != wanted.width || geometry_.height != wanted.height ||
                            geometry_.bytesPerPixel != wanted.bytesPerPixel || geometry_.stride != wanted.stride)) {
        FreeWorkBuffer();
    }
    SetBackground(background);
    if (!HasWorkBuffer()) {
        if (edge < 1 || static_cast<int64_t>(edge) * edge > kMaxTilePixels) {
            return false;
        }
        return SetGeometry(wanted);
    }
    return true;
}

bool RasterCache::SetGeometry(const RasterTileGeometry& geometry)
{
    const size_t raw = geometry.Bytes();
    // The bound of half the int range leaves room for LZ4's worst-case growth, so the work buffer
    // size also fits an int.
    if (raw == 0 || static_cast<int64_t>(geometry.width) * geometry.height > kMaxTilePixels ||
        raw > static_cast<size_t>(std::numeric_limits<int>::max() / 2)) {
        return false;
    }
    FreeWorkBuffer();
    const size_t size = RasterWorkBufferSize(raw);
    work_ = new (std::nothrow) uint8_t[size];
    if (work_ == nullptr) {
        return false;
    }
    workSize_ = size;
    geometry_ = geometry;
    return true;
}

void RasterCache::FreeWorkBuffer()
{
    if (work_ != nullptr) {
        // The blocks can be decoded only with the geometry they were stored under, so they go
        // together with the buffer.
        Clear();
        delete[] work_;
        work_ = nullptr;
        workSize_ = 0;
    }
}

// Tiles in the background colour are stored as empty, without their colour, so after a change they
// would stand for the wrong one.
void RasterCache::SetBackground(Color background)
{
    if (background != background_) {
        Clear();
        background_ = background;
    }
}

// Null means either that the level is absent and create is false, or that memory ran out. The
// cache owns the entry: Clear deletes it, and Prune does too once it holds no tiles, so callers
// must not keep the pointer across those calls.
RasterCacheEntry* RasterCache::GetEntry(uint64_t levelKey, bool create)
{
    if (const auto found = levels_.find(levelKey); found != levels_.end()) {
        return found->second;
    }
    if (!create) {
        return nullptr;
    }
    auto* entry = new (std::nothrow) RasterCacheEntry(pool_);
    if (entry != nullptr) {
        levels_.emplace(levelKey, entry);
    }
    return entry;
}

// Fills pixels for a bitmap or colour tile. For Empty and Absent nothing is drawn, and the caller
// tells the two apart by the returned kind.
RasterTileKind RasterCache::DrawBlock(RasterCacheEntry* entry, uint64_t tileKey, uint8_t* pixels)
{
    if (entry == nullptr || work_ == nullptr || pixels == nullptr) {
        return RasterTileKind::Absent;
    }
    const RasterBlock* block = nullptr;
    Color color;
    const RasterTileKind kind = entry->Lookup(tileKey, &block, &color);
    bool decoded = true;
    if (kind == RasterTileKind::Bitmap) {
        decoded = DecodeRasterBlock(geometry_, *block, pixels, work_, workSize_);
    } else if (kind == RasterTileKind::Color) {
        // Laid out as blue, green, red, alpha, the byte order StoreBlock reads a plain tile in.
        // Four bytes equal one pixel here, so ExpandPaletteRle takes its single-value path.
        const uint8_t pixel[4] = {color.b, color.g, color.r, color.a};
        decoded = geometry_.bytesPerPixel == 4 && ExpandPaletteRle(geometry_, pixel, 4, pixels) > 0;
    }
    if (!decoded) {
        // A block that does not decode is dropped and reported as Absent, so the tile can be
        // stored anew rather than fail on each draw.
        if (int32_t* count = CountOf(entry->Erase(tileKey))) {
            *count = std::max(*count - 1, 0);
        }
        return RasterTileKind::Absent;
    }
    return kind;
}

// May use pixels as scratch space, so the caller must draw the tile before storing it. Returns
// false if nothing was added, as when the key is already held in the same form.
bool RasterCache::StoreBlock(RasterCacheEntry* entry, uint64_t tileKey, uint8_t* pixels)
{
    if (entry == nullptr || work_ == nullptr || pixels == nullptr) {
        return false;
    }
    const size_t raw = geometry_.Bytes();
    const size_t code = EncodePaletteRle(geometry_, pixels, work_, workSize_);
    bool stored = false;
    // A code too large for the work buffer also ends up here, which can happen with tiny tiles,
    // where the palette outweighs the pixels.
    if (code == 0) {
        // More than 64 colours: LZ4 of the raw pixels when it is shorter, else the raw pixels.
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(pixels), reinterpret_cast<char*>(work_),
                                           static_cast<int>(raw), static_cast<int>(workSize_));
        if (n > 0 && static_cast<size_t>(n) < raw) {
            stored = entry->InsertBlock(tileKey, RasterBlockMode::Lz4Raw, work_, static_cast<size_t>(n));
        } else {
            stored = entry->InsertBlock(tileKey, RasterBlockMode::Raw, pixels, raw);
        }
    } else if (code == 4 && geometry_.bytesPerPixel == 4) {
        const Color color(work_[2], work_[1], work_[0], work_[3]);
        if (color == background_) {
            return StoreEmpty(entry, tileKey);
        }
        if (!entry->colors_.emplace(tileKey, color).second) {
            return false;
        }
        ++colorCount_;
        return true;
    } else {
        // LZ4 of the code into the pixels, which are no longer needed, when it is shorter; else the code.
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(work_), reinterpret_cast<char*>(pixels),
                                           static_cast<int>(code), static_cast<int>(raw));
        if (n > 0 && static_cast<size_t>(n) < code) {
            stored = entry->InsertBlock(tileKey, RasterBlockMode::Lz4PaletteRle, pixels, static_cast<size_t>(n));
        } else {
            stored = entry->InsertBlock(tileKey, RasterBlockMode::PaletteRle, work_, code);
        }
    }
    if (stored) {
        ++bitmapCount_;
    }
    return stored;
}

bool RasterCache::StoreEmpty(RasterCacheEntry* entry, uint64_t tileKey)
{
    if (entry == nullptr || !entry->empties_.insert(tileKey).second) {
        return false;
    }
    ++emptyCount_;
    return true;
}

// Null for Absent, so callers can pass on the result of Erase without testing it first.
int32_t* RasterCache::CountOf(RasterTileKind kind)
{
    switch (kind) {
    case RasterTileKind::Bitmap: return &bitmapCount_;
    case RasterTileKind::Color: return &colorCount_;
    case RasterTileKind::Empty: return &emptyCount_;
    case RasterTileKind::Absent: break;
    }
    return nullptr;
}

// Returns whichever of the two keys lies farther from the current level and should lose its tiles
// first. With a current width of 1000, widths 250 and 2000 give ratios 4 and 2, so the level of
// 250 goes. Ties, and a current width of 0, choose smallKey.
uint64_t RasterCache::PickPruneLevel(uint64_t smallKey, uint64_t largeKey, uint64_t currentLevel)
{
    const uint32_t currentWidth = RasterLevelWorldWidth(currentLevel);
    if (currentWidth == 0) {
        return smallKey;
    }
    const uint32_t smallWidth = RasterLevelWorldWidth(smallKey);
    const uint32_t largeWidth = RasterLevelWorldWidth(largeKey);
    if (smallWidth == largeWidth) {
        auto distance = [currentLevel](uint64_t key) {
            int64_t d = std::llabs(static_cast<int64_t>(RasterLevelRotation(key)) -
                                   static_cast<int64_t>(RasterLevelRotation(currentLevel)));
            // Rotation wraps at 36000, so the shorter way round counts: 35000 and 1000 differ by
            // 34000 directly but by only 2000 across the wrap.
            return d > 18000 ? 36000 - d : d;
        };
        return distance(largeKey) > distance(smallKey) ? largeKey : smallKey;
    }
    auto ratio = [currentWidth](uint32_t width) {
        const uint32_t low = std::min(width, currentWidth);
        const uint32_t high = std::max(width, currentWidth);
        // A level of width 0 counts as infinitely far and so is given up before one with a real
        // width.
        return low == 0 ? std::numeric_limits<double>::infinity() : static_cast<double>(high) / low;
    };
    return ratio(largeWidth) > ratio(smallWidth) ? largeKey : smallKey;
}

// Works through whole levels until the count is within limit, so it may end well below it: at 2100
// colours and a limit of 2048, a first level with 900 leaves 1200.
void RasterCache::PruneKind(RasterTileKind kind, int32_t limit, uint64_t levelKey, const std::set<uint64_t>& visible)
{
    int32_t* counter = CountOf(kind);
    if (counter == nullptr || *counter <= limit) {
        return;
    }
    // The candidates from both ends of the level order, each level used once.
    std::vector<std::pair<uint64_t, RasterCacheEntry*>> candidates;
    for (const auto& [key, entry] : levels_) {
        if (entry->Holds(kind)) {
            candidates.emplace_back(key, entry);
        }
    }
    size_t low = 0;
    size_t high = candidates.size();
    int32_t& count = *counter;
    while (count > limit && low < high) {
        size_t picked = low;
        // The last remaining candidate is taken without a comparison, since both ends are then the
        // same level.
        if (high - low > 1 &&
            PickPruneLevel(candidates[low].first, candidates[high - 1].first, levelKey) != candidates[low].first) {
            picked = high - 1;
        }
        if (picked == low) {
            ++low;
        } else {
            --high;
        }
        const auto& [key, entry] = candidates[picked];
        // The current level keeps its visible tiles, while any other level loses all its tiles of
        // this kind.
        count -= entry->FreeTiles(kind, key == levelKey ? &visible : nullptr);
    }
    count = std::max(count, 0);
}

// Expects the tiles visible on levelKey. Their number is a lower bound for each limit, so what is
// on screen never counts as excess by itself. Levels left empty are deleted, the current one
// included, which ends the life of pointers from GetEntry.
void RasterCache::Prune(uint64_t levelKey, const std::vector<uint64_t>& tiles)
{
    const std::set<uint64_t> visible(tiles.begin(), tiles.end());
    const auto v = static_cast<int32_t>(std::min<size_t>(tiles.size(), std::numeric_limits<int32_t>::max()));
    PruneKind(RasterTileKind::Bitmap, BitmapLimit(v), levelKey, visible);
    PruneKind(RasterTileKind::Color, ColorLimit(v), levelKey, visible);
    PruneKind(RasterTileKind::Empty, EmptyLimit(v), levelKey, visible);
    for (auto it = levels_.begin(); it != levels_.end();) {
        if (it->second->IsEmpty()) {
            delete it->second;
            it = levels_.erase(it);
        } else {
            ++it;
        }
    }
}

// Shared by all caches in the process and starting at 1, so no two clears get the same number.
uint64_t RasterCache::NextGeneration()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1) + 1;
}

// Deletes all levels and takes a new generation, so a generation noted earlier no longer matches
// and shows that entries from that time are gone. The geometry, background and work buffer stay.
void RasterCache::Clear()
{
    generation_ = NextGeneration();
    for (auto& [key, entry] : levels_) {
        delete entry;
    }
    levels_.clear();
    bitmapCount_ = 0;
    colorCount_ = 0;
    emptyCount_ = 0;
}

size_t RasterCache::BlockBytes() const
{
    size_t bytes = 0;
    for (const auto& [key, entry] : levels_) {
        bytes += entry->BlockBytes();
    }
    return bytes;
}

// For tiles of 262144 bytes the budget is 536870912 / 196608, rounded to 2731 bitmaps. The
// smallest valid tile has 2 bytes, which still gives a number that fits 32 bits. Without a valid
// geometry only the visible count applies.
int32_t RasterCache::BitmapLimit(int32_t visible) const
{
    const size_t bytes = geometry_.Bytes();
    if (bytes == 0) {
        return visible;
    }
    const auto budget = static_cast<int32_t>(std::lround(kBitmapBudget / (0.75 * static_cast<double>(bytes))));
    return std::max(visible, budget);
}

int32_t RasterCache::ColorLimit(int32_t visible)
{
    return std::max(visible, kColorLimit);
}

int32_t RasterCache::EmptyLimit(int32_t visible)
{
    return std::max(visible, kEmptyLimit);
}

// An eighth of the bitmap budget, but at least 8: the 2731 bitmaps of a 262144-byte tile give 341.
int32_t RasterCache::PruneBatchSize() const
{
    const size_t bytes = geometry_.Bytes();
    if (bytes == 0) {
        return 8;
    }
    const auto budget = static_cast<int32_t>(std::lround(kBitmapBudget / (0.75 * static_cast<double>(bytes))));
    return std::max(8, budget / 8);
}

// ---- the process-wide cache ----

RasterCache* TheRasterCache()
{
    // Pairs with the release store in CreateRasterCache, so a thread that sees the pointer also
    // sees the finished object. This covers the pointer only, not later calls on the cache.
    return CachePointer().load(std::memory_order_acquire);
}

// A repeated call keeps the existing cache with its tiles and only resets the stored-since-prune
// count. Returns false only when memory runs out.
bool CreateRasterCache()
{
    RasterCache* cache = TheRasterCache();
    if (cache == nullptr) {
        cache = new (std::nothrow) RasterCache(TheDrawItemPool());
        if (cache == nullptr) {
            return false;
        }
        CachePointer().store(cache, std::memory_order_release);
    }
    cache->ResetStoredSincePrune();
    return true;
}

void ClearRasterCache()
{
    if (RasterCache* cache = TheRasterCache()) {
        cache->Clear();
        cache->ResetStoredSincePrune();
    }
}

void DestroyRasterCache()
{
    // The exchange takes the pointer out before deleting, so a second call gets null and does
    // nothing. Blocks go back to the draw item pool here, so the pool must still exist, and
    // pointers from TheRasterCache are dead afterwards.
    delete CachePointer().exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace Velkor
