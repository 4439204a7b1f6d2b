// Decodes arbitrary bytes as a raster cache block. The first three bytes choose the tile geometry and the block mode:
// byte 0 the width (1 to 64), byte 1 the height (1 to 64), byte 2 the pixel size (bit 0: 2 bytes, else 4), the row
// padding in pixels (bits 1 and 2) and the mode (bits 6 and 7); the rest is the block's data. The decoder must read
// nothing outside the data and write nothing outside one tile. A tile it accepts must have zeroed row padding, and
// must come back unchanged through the palette code and through a store and draw in a cache.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "render/RasterCache.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    if (size < 3 || size - 3 > RasterBlock::kMaxLength) {
        return 0;
    }
    RasterTileGeometry geometry;
    geometry.width = (data[0] & 63) + 1;
    geometry.height = (data[1] & 63) + 1;
    geometry.bytesPerPixel = (data[2] & 1) != 0 ? 2 : 4;
    geometry.stride = (geometry.width + ((data[2] >> 1) & 3)) * geometry.bytesPerPixel;
    const auto mode = static_cast<RasterBlockMode>(data[2] >> 6);
    const size_t raw = geometry.Bytes();
    Check(raw > 0);

    // The block's data in a buffer of exactly its length.
    const size_t length = size - 3;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length > 0 ? length : 1]);
    if (length > 0) {
        std::memcpy(copy.get(), data + 3, length);
    }
    RasterBlock block;
    block.word = RasterBlock::MakeWord(mode, static_cast<uint32_t>(length));
    block.data = length > 0 ? copy.get() : nullptr;

    std::vector<uint8_t> work(RasterWorkBufferSize(raw));
    std::vector<uint8_t> pixels(raw, 0xA5);
    if (!DecodeRasterBlock(geometry, block, pixels.data(), work.data(), work.size())) {
        return 0;
    }
    const size_t rowBytes = static_cast<size_t>(geometry.width * geometry.bytesPerPixel);
    if (mode == RasterBlockMode::PaletteRle || mode == RasterBlockMode::Lz4PaletteRle) {
        for (int32_t y = 0; y < geometry.height; ++y) {
            for (size_t x = rowBytes; x < static_cast<size_t>(geometry.stride); ++x) {
                Check(pixels[static_cast<size_t>(y * geometry.stride) + x] == 0);
            }
        }
    }
    // The decoded tile, with zeroed padding, through the palette code.
    for (int32_t y = 0; y < geometry.height; ++y) {
        std::memset(&pixels[static_cast<size_t>(y * geometry.stride) + rowBytes], 0,
                    static_cast<size_t>(geometry.stride) - rowBytes);
    }
    const size_t code = EncodePaletteRle(geometry, pixels.data(), work.data(), work.size());
    if (code > 0) {
        std::vector<uint8_t> expanded(raw, 0x5A);
        Check(ExpandPaletteRle(geometry, work.data(), code, expanded.data()) == raw);
        Check(expanded == pixels);
    }

    // And through a cache (4-byte pixels only: the cache's colour tiles are of 4-byte pixels).
    if (geometry.bytesPerPixel == 4) {
        RasterCache cache;
        Check(cache.SetGeometry(geometry));
        cache.SetBackground(Color(1, 2, 3, 4));
        RasterCacheEntry* entry = cache.GetEntry(MakeRasterLevelKey(0, 1000), true);
        std::vector<uint8_t> scratch = pixels;
        Check(cache.StoreBlock(entry, 7, scratch.data()));
        std::vector<uint8_t> drawn(raw, 0x5A);
        const RasterTileKind kind = cache.DrawBlock(entry, 7, drawn.data());
        Check(kind != RasterTileKind::Absent);
        if (kind != RasterTileKind::Empty) {
            Check(drawn == pixels);
        }
    }
    return 0;
}
