// The raster cache: the rendered raster tiles of the chart views, kept in memory and compactly encoded, so that a
// tile drawn once is not drawn again while scale, rotation and portrayal settings stay the same.
//
// Tiles are grouped by level (one tile grid of one scale and rotation). Per level a tile is either known empty
// (nothing but the background), a single colour, or an encoded bitmap whose encoding is chosen per tile among the raw
// pixels, a palette run-length code, LZ4 of the raw pixels and LZ4 of the palette code. Every stored length is checked
// when a block is decoded: a block that does not decode exactly is dropped and reported absent, so the tile is drawn
// again.
//
// Keys:
// - level key: rotation (signed 32-bit, hundredths of a degree) in the low half, world width in pixels (unsigned
//   32-bit) in the high half, so the levels are ordered by world width, then rotation;
// - tile key: row (signed 32-bit) in the high half, column (signed 32-bit) in the low half.
//
// One cache exists process-wide while the engine runs (created at its start, cleared by every setting change, freed
// at its stop after the render thread has ended). Threads: no lock of its own. Only the render thread touches the
// cache while a render thread exists; the UI thread clears it with the render thread paused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "base/Color.h"

namespace Velkor {

class DrawItemPool;

// The geometry of one tile's pixel rectangle: width × height pixels of bytesPerPixel (2 or 4) bytes, rows of stride
// bytes (at least width × bytesPerPixel).
struct RasterTileGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 4;
    int32_t stride = 0;

    // stride × height, or 0 for a geometry that is not usable (non-positive sizes, a pixel size other than 2 or 4,
    // a stride shorter than a row).
    size_t Bytes() const;
    // The tile geometry of the per-view render: m by m, 4 bytes per pixel, stride 4m.
    static RasterTileGeometry Square(int32_t edge);
};

// The scratch space that encoding and decoding need for a tile of raw bytes: the LZ4 bound of raw
// (raw + raw / 255 + 16).
size_t RasterWorkBufferSize(size_t rawBytes);

// Level and tile keys.
constexpr uint64_t MakeRasterLevelKey(int32_t rotation, uint32_t worldWidth)
{
    return (static_cast<uint64_t>(worldWidth) << 32) | static_cast<uint32_t>(rotation);
}
constexpr int32_t RasterLevelRotation(uint64_t levelKey)
{
    return static_cast<int32_t>(static_cast<uint32_t>(levelKey));
}
constexpr uint32_t RasterLevelWorldWidth(uint64_t levelKey)
{
    return static_cast<uint32_t>(levelKey >> 32);
}
constexpr uint64_t MakeRasterTileKey(int32_t column, int32_t row)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(column);
}
constexpr int32_t RasterTileColumn(uint64_t tileKey)
{
    return static_cast<int32_t>(static_cast<uint32_t>(tileKey));
}
constexpr int32_t RasterTileRow(uint64_t tileKey)
{
    return static_cast<int32_t>(static_cast<uint32_t>(tileKey >> 32));
}

// How an encoded block holds its tile.
enum class RasterBlockMode : uint32_t {
    Raw = 0,            // height rows of stride bytes, pixels in the image's order (blue, green, red, alpha)
    PaletteRle = 1,     // the palette run-length code of the tile
    Lz4Raw = 2,         // an LZ4 block (block format) of the raw tile
    Lz4PaletteRle = 3,  // an LZ4 block of the palette run-length code
};

// An encoded block: a length word (bits 2 to 31 the data length in bytes, bits 0 and 1 the mode) and its data.
struct RasterBlock {
    static constexpr uint32_t kMaxLength = 0x3FFFFFFF;

    uint32_t word = 0;
    uint8_t* data = nullptr;

    uint32_t Length() const { return word >> 2; }
    RasterBlockMode Mode() const { return static_cast<RasterBlockMode>(word & 3); }
    static uint32_t MakeWord(RasterBlockMode mode, uint32_t length)
    {
        return (length << 2) | static_cast<uint32_t>(mode);
    }
};

// What a tile key holds in a level, searched in the order bitmap, colour, empty.
enum class RasterTileKind : int32_t {
    Absent = 0,
    Empty = 1,   // known to hold nothing but the background
    Color = 2,   // one colour
    Bitmap = 3,  // an encoded block
};

// The tiles of one level. A tile key lives in at most one of the three containers.
class RasterCacheEntry {
public:
    // Blocks of up to 128 bytes come from the pool (the heap without one); the pool must outlive the entry.
    explicit RasterCacheEntry(DrawItemPool* pool) : pool_(pool) {}
    // Frees every block.
    ~RasterCacheEntry();
    RasterCacheEntry(const RasterCacheEntry&) = delete;
    RasterCacheEntry& operator=(const RasterCacheEntry&) = delete;

    // The kind of the tile; with a bitmap the block goes to block, with a colour the colour (red, green, blue,
    // alpha) to color, when given.
    RasterTileKind Lookup(uint64_t tileKey, const RasterBlock** block = nullptr, Color* color = nullptr) const;
    // Removes the key from whichever container holds it (the bitmaps first, freeing the block): the kind it held,
    // Absent when none. (The cache's counts are kept by the cache's own operations; a caller erasing a tile
    // directly leaves them as they were until the next Clear.)
    RasterTileKind Erase(uint64_t tileKey);

    const std::map<uint64_t, RasterBlock>& Bitmaps() const { return bitmaps_; }
    const std::map<uint64_t, Color>& Colors() const { return colors_; }
    const std::set<uint64_t>& Empties() const { return empties_; }
    bool IsEmpty() const { return bitmaps_.empty() && colors_.empty() && empties_.empty(); }

    // Data bytes held by the entry's blocks.
    size_t BlockBytes() const { return bytes_; }
    // A stored bitmap's block, writable (tests damage blocks through it); null when the key holds no bitmap.
    RasterBlock* MutableBlock(uint64_t tileKey);

private:
    friend class RasterCache;

    // A block of the mode holding a copy of length bytes; false (nothing stored) when memory cannot be had or the
    // key already holds a bitmap.
    bool InsertBlock(uint64_t tileKey, RasterBlockMode mode, const uint8_t* data, size_t length);
    void FreeBlock(RasterBlock& block);
    // Free every bitmap block whose key is not in keep (all with keep null); the count freed.
    int32_t FreeTiles(RasterTileKind kind, const std::set<uint64_t>* keep);
    bool Holds(RasterTileKind kind) const;

    DrawItemPool* pool_;
    std::map<uint64_t, RasterBlock> bitmaps_;
    std::map<uint64_t, Color> colors_;
    std::set<uint64_t> empties_;
    size_t bytes_ = 0;
};

class RasterCache {
public:
    static constexpr int32_t kMaxTilePixels = 1 << 24;

    // Blocks of up to 128 bytes come from the pool (the heap without one); the pool must outlive the cache.
    explicit RasterCache(DrawItemPool* pool = nullptr) : pool_(pool) {}
    ~RasterCache();
    RasterCache(const RasterCache&) = delete;
    RasterCache& operator=(const RasterCache&) = delete;

    // Readies the cache for tiles of m by m pixels drawn on the background colour (the resolved no-data colour):
    // a cache made for another tile size is cleared and its work buffer freed; a new background clears the cache
    // and is stored; without a work buffer the geometry becomes m by m, 4 bytes per pixel, stride 4m, and the
    // buffer is made. False for m < 1, m × m above 2^24 and a buffer that cannot be had.
    bool Prepare(int32_t edge, Color background);
    // Sets the tile geometry and makes the work buffer for it (the LZ4 bound of one raw tile), clearing the cache
    // when a buffer for another geometry existed. False (no buffer) for an unusable geometry, a tile above 2^24
    // pixels or a buffer that cannot be had.
    bool SetGeometry(const RasterTileGeometry& geometry);
    // Frees the work buffer (the cache is cleared with it, since its tiles were made for its geometry).
    void FreeWorkBuffer();
    bool HasWorkBuffer() const { return work_ != nullptr; }
    const RasterTileGeometry& Geometry() const { return geometry_; }
    // The background the cached tiles were drawn on; a new one clears the cache.
    Color Background() const { return background_; }
    void SetBackground(Color background);

    // The entry of the level; when there is none and create is set, a new empty entry (null when it cannot be
    // had); null otherwise.
    RasterCacheEntry* GetEntry(uint64_t levelKey, bool create);
    // Decodes the tile into pixels (a rectangle of the tile geometry, stride × height bytes): Absent when the entry
    // or the work buffer is missing, the tile is absent, or decoding failed (then the tile is erased from the
    // entry); Empty (pixels untouched); Color (every pixel filled); Bitmap (pixels decoded).
    RasterTileKind DrawBlock(RasterCacheEntry* entry, uint64_t tileKey, uint8_t* pixels);
    // Encodes and stores a drawn tile; the pixels are also used as scratch space and may be overwritten. A single
    // colour equal to the background is stored as empty. False when nothing was stored (no entry or buffer, memory,
    // or the key already held a block).
    bool StoreBlock(RasterCacheEntry* entry, uint64_t tileKey, uint8_t* pixels);
    // Marks the tile known empty.
    bool StoreEmpty(RasterCacheEntry* entry, uint64_t tileKey);
    // Keeps the cache within its limits after a batch of stored tiles. levelKey and tiles are the current level
    // and its visible tiles; those survive while other levels hold tiles of the kind being pruned. Levels are given
    // up farthest first (by world-width ratio, or by rotation at the same width); empty levels are freed.
    void Prune(uint64_t levelKey, const std::vector<uint64_t>& tiles);
    // Of two candidate levels (smallKey below largeKey in the level order), the one to prune first for the current
    // level: the farther one, the small one on a tie or without a current world width.
    static uint64_t PickPruneLevel(uint64_t smallKey, uint64_t largeKey, uint64_t currentLevel);
    // Frees every entry with its blocks and sets the counts to 0; the work buffer, geometry and background stay.
    void Clear();
    // Names what the cache holds: a number no other cache and no other state of this one had (a new cache and
    // every Clear take a new one), so that pixels kept elsewhere as a copy of its tiles are known to be current
    // while it stays the same.
    uint64_t Generation() const { return generation_; }

    int32_t BitmapCount() const { return bitmapCount_; }
    int32_t ColorCount() const { return colorCount_; }
    int32_t EmptyCount() const { return emptyCount_; }
    size_t LevelCount() const { return levels_.size(); }
    const std::map<uint64_t, RasterCacheEntry*>& Levels() const { return levels_; }
    // Data bytes held by the encoded blocks of every level.
    size_t BlockBytes() const;

    // Limits of Prune for a view of visible tiles: max(visible, round(2^29 / (0.75 × tile bytes))) bitmaps,
    // max(visible, 2048) colours, max(visible, 8192) empties.
    int32_t BitmapLimit(int32_t visible) const;
    static int32_t ColorLimit(int32_t visible);
    static int32_t EmptyLimit(int32_t visible);

    // The count of tiles stored since the last prune, kept for the per-view render: it prunes once more than
    // PruneBatchSize tiles were stored (max(8, round(2^29 / (0.75 × tile bytes)) / 8): 21 for 1024-pixel tiles, 341
    // for 256-pixel tiles).
    int32_t StoredSincePrune() const { return storedSincePrune_; }
    void CountStoredTile() { ++storedSincePrune_; }
    void ResetStoredSincePrune() { storedSincePrune_ = 0; }
    int32_t PruneBatchSize() const;

private:
    void PruneKind(RasterTileKind kind, int32_t limit, uint64_t levelKey, const std::set<uint64_t>& visible);
    int32_t* CountOf(RasterTileKind kind);  // null for Absent

    DrawItemPool* pool_;
    std::map<uint64_t, RasterCacheEntry*> levels_;
    RasterTileGeometry geometry_;
    uint8_t* work_ = nullptr;
    size_t workSize_ = 0;
    int32_t bitmapCount_ = 0;
    int32_t colorCount_ = 0;
    int32_t emptyCount_ = 0;
    Color background_;
    int32_t storedSincePrune_ = 0;
    uint64_t generation_ = NextGeneration();

    static uint64_t NextGeneration();
};

// The palette run-length code of the rectangle into out (capacity bytes): its length; the pixel size alone (the
// value in out) for a rectangle of one value; 0 when it has more than 64 distinct values, a run longer than
// 16,777,215 pixels, an unusable geometry, or the code does not fit in capacity.
size_t EncodePaletteRle(const RasterTileGeometry& geometry, const uint8_t* pixels, uint8_t* out, size_t capacity);
// Expands a palette run-length code of length bytes into the rectangle (row padding zeroed): height × stride, or 0
// when the code is inconsistent (a bad count byte or palette start, an index outside the palette, a zero run, a
// run past the rectangle, codes ending early or reaching into the palette). Reads nothing outside data[0, length).
size_t ExpandPaletteRle(const RasterTileGeometry& geometry, const uint8_t* data, size_t length, uint8_t* pixels);
// Decodes a block into the rectangle, using work (workSize bytes, at least RasterWorkBufferSize of the raw tile) as
// scratch: true when the block yields exactly one tile of the geometry. Reads nothing outside the block's data.
bool DecodeRasterBlock(const RasterTileGeometry& geometry, const RasterBlock& block, uint8_t* pixels, uint8_t* work,
                       size_t workSize);

// The process-wide cache; null while the engine is stopped.
RasterCache* TheRasterCache();
// Makes an empty process-wide cache unless one exists (its small blocks from the process-wide draw-item pool, when
// one exists); resets the count of tiles stored since the last prune. True when one exists afterwards.
bool CreateRasterCache();
// Clears the process-wide cache, when there is one, and resets the count of tiles stored since the last prune.
void ClearRasterCache();
// Sets the process-wide cache to none, then clears it and frees it with its work buffer. Safe without a cache.
void DestroyRasterCache();

}  // namespace Velkor
