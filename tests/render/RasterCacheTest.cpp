// The raster cache: the palette run-length code byte for byte, the choice among the four block modes, single-colour
// and empty tiles, damaged and truncated blocks (dropped, never read past their end), pruning by level distance,
// clearing on a new tile size or no-data colour, and the engine's process-wide cache.
#include "render/RasterCache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "portrayal/DrawItemPool.h"
#include "render/ChartEngine.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using Bytes = std::vector<uint8_t>;

// Two 4-byte pixels (blue, green, red, alpha) for the code examples.
constexpr uint8_t kA[4] = {0x10, 0x20, 0x30, 0xFF};
// The byte order here is memory order, which the code examples below list literally. The alpha of
// 0x04 differs from that of A, so a mix-up of the two palette entries shows in each of the four
// bytes.
constexpr uint8_t kB[4] = {0x01, 0x02, 0x03, 0x04};

// A stride of 0 stands for tightly packed rows: Geometry(4, 2) gets 4 * 4 = 16 bytes per row,
// while Geometry(4, 2, 4, 24) has 8 bytes of padding after each row.
RasterTileGeometry Geometry(int32_t width, int32_t height, int32_t bytesPerPixel = 4, int32_t stride = 0)
{
    RasterTileGeometry geometry;
    geometry.width = width;
    geometry.height = height;
    geometry.bytesPerPixel = bytesPerPixel;
    geometry.stride = stride != 0 ? stride : width * bytesPerPixel;
    return geometry;
}

// A rectangle of the geometry whose pixel i (row by row) is pixelOf(i); row padding 0xEE, so tests see it zeroed.
template <typename PixelOf>
Bytes MakePixels(const RasterTileGeometry& g, PixelOf pixelOf)
{
    // Bytes() counts the padding of the rows too, so a 4 × 2 tile with stride 24 takes 48 bytes
    // and not 32.
    Bytes pixels(g.Bytes(), 0xEE);
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) {
            // The index passed to pixelOf counts pixels only and runs on from one row to the next,
            // so a pattern does not change with the stride.
            const uint32_t value = pixelOf(static_cast<uint32_t>(y * g.width + x));
            // The copy takes the first bytesPerPixel bytes of the value, which on a little-endian
            // machine are its low bytes: 0xBBAA becomes AA BB for two-byte pixels. It also works
            // where a stride such as 22 leaves a row unaligned for a 32-bit write.
            std::memcpy(&pixels[static_cast<size_t>(y * g.stride + x * g.bytesPerPixel)], &value,
                        static_cast<size_t>(g.bytesPerPixel));
        }
    }
    return pixels;
}

// Turns pixel bytes into the value that MakePixels copies back unchanged, so the tests can name
// pixels by their bytes whatever the byte order of the machine.
uint32_t Word(const uint8_t (&p)[4])
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// The pixels with the row padding zeroed, as a decode gives them.
Bytes PaddingZeroed(Bytes pixels, const RasterTileGeometry& g)
{
    // The fill starts behind the last pixel of each row and is stride - width * bytesPerPixel
    // long, which is zero for tight rows. The vector is taken by value, so the caller's pixels
    // keep their 0xEE padding.
    for (int32_t y = 0; y < g.height; ++y) {
        std::fill_n(pixels.begin() + y * g.stride + g.width * g.bytesPerPixel, g.stride - g.width * g.bytesPerPixel, 0);
    }
    return pixels;
}

// Codes a rectangle into a vector cut to the exact length. The 512 spare bytes keep the capacity
// from being the limit in these small examples, so an empty result means that the pixels
// themselves could not be palette coded.
Bytes Encode(const RasterTileGeometry& g, const Bytes& pixels)
{
    Bytes out(RasterWorkBufferSize(g.Bytes()) + 512);
    out.resize(EncodePaletteRle(g, pixels.data(), out.data(), out.size()));
    return out;
}

// A deterministic generator for noise tiles.
uint32_t NextRandom(uint32_t& state)
{
    // This is a 32-bit xorshift: a state of 0 would stay 0 for good, so seeds must not be zero.
    // The state is passed by reference, so each call goes on from the last and a given seed
    // repeats the same tile on each run.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Generations are compared for inequality only: whoever keeps something derived from a tile can
// compare the number to learn whether the cache has been cleared since. Two caches alive at once
// must differ as well, or a value kept for one could pass as current for the other.
TEST(RasterCacheGenerationTest, EveryCacheAndEveryClearHasAGenerationOfItsOwn)
{
    RasterCache first;
    RasterCache second;
    EXPECT_NE(first.Generation(), second.Generation());
    const uint64_t before = first.Generation();
    ASSERT_TRUE(first.Prepare(16, Color(1, 2, 3, 255)));
    RasterCacheEntry* entry = first.GetEntry(MakeRasterLevelKey(0, 4096), true);
    // The reference value is read after Prepare, because setting a tile size or background may
    // itself start a new generation.
    ASSERT_NE(entry, nullptr);
    // Storing and erasing tiles keeps the generation: what is kept of a tile stays what the tile was.
    const uint64_t prepared = first.Generation();
    // All bytes are 7, so this is a tile of a single colour that differs from the background (1,
    // 2, 3). It is stored and erased without pixel storage being involved.
    std::vector<uint8_t> pixels(16 * 16 * 4, 7);
    ASSERT_TRUE(first.StoreBlock(entry, MakeRasterTileKey(1, 2), pixels.data()));
    entry->Erase(MakeRasterTileKey(1, 2));
    EXPECT_EQ(first.Generation(), prepared);
    // A clear, also one made by a new background, starts a new generation never seen before.
    first.Clear();
    EXPECT_NE(first.Generation(), prepared);
    EXPECT_NE(first.Generation(), before);
    EXPECT_NE(first.Generation(), second.Generation());
    const uint64_t cleared = first.Generation();
    // The background must really change here, since the expectation below is for a new number; the
    // cache has just been cleared and holds no levels.
    first.SetBackground(Color(9, 9, 9, 255));
    EXPECT_NE(first.Generation(), cleared);
}

TEST(RasterCacheCodeTest, TheTwoRowExampleCodesToThirteenBytes)
{
    // Width 4, height 2, 4-byte pixels, stride 16: A A A B / B B B B.
    const RasterTileGeometry g = Geometry(4, 2);
    // The B run crosses the row end: one pixel in the first row and four in the second make a run
    // of 5. The top two bits of a code byte give the size class and the low six the palette index,
    // so 0x41 0x05 is index 1 with one length byte. Four code bytes, eight palette bytes and the
    // count make 13.
    const Bytes pixels = MakePixels(g, [](uint32_t i) { return i < 3 ? Word(kA) : Word(kB); });
    const Bytes expected = {0x40, 0x03, 0x41, 0x05,                          // index 0 run 3, index 1 run 5
                            0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0x04,  // palette A, B
                            0x02};
    EXPECT_EQ(Encode(g, pixels), expected);

    // The target is filled with 0x55 first, so a pixel the expansion leaves out shows up in the
    // comparison. The return value is the number of bytes written, 16 * 2 = 32, and 0 stands for
    // failure.
    Bytes decoded(g.Bytes(), 0x55);
    EXPECT_EQ(ExpandPaletteRle(g, expected.data(), expected.size(), decoded.data()), 32u);
    EXPECT_EQ(decoded, pixels);
}

TEST(RasterCacheCodeTest, RowPaddingIsNotCodedAndIsZeroedOnExpand)
{
    // Each row has 16 bytes of pixels and 8 of padding. The code keeps the 13 bytes of the tight
    // example, since the 0xEE bytes are not seen as pixels, while the expansion reports the full
    // 24 * 2 = 48 bytes.
    const RasterTileGeometry g = Geometry(4, 2, 4, 24);
    const Bytes pixels = MakePixels(g, [](uint32_t i) { return i < 3 ? Word(kA) : Word(kB); });
    const Bytes code = Encode(g, pixels);
    EXPECT_EQ(code.size(), 13u);
    Bytes decoded(g.Bytes(), 0x55);
    ASSERT_EQ(ExpandPaletteRle(g, code.data(), code.size(), decoded.data()), 48u);
    EXPECT_EQ(decoded, PaddingZeroed(pixels, g));
}

TEST(RasterCacheCodeTest, ASingleValueIsCodedAsTheValueAlone)
{
    for (const int32_t bytesPerPixel : {2, 4}) {
        // The two extra bytes per row give strides of 12 and 22, so the single-value case is tried
        // with padding in both pixel sizes.
        const RasterTileGeometry g = Geometry(5, 3, bytesPerPixel, 5 * bytesPerPixel + 2);
        const Bytes pixels = MakePixels(g, [](uint32_t) { return 0x44332211u; });
        const Bytes code = Encode(g, pixels);
        // There are no run codes and no count byte here: a code exactly one pixel long is the mark
        // of this form. Two-byte pixels keep the low half of the value, 0x2211, stored as 11 22.
        const Bytes expected = bytesPerPixel == 4 ? Bytes{0x11, 0x22, 0x33, 0x44} : Bytes{0x11, 0x22};
        EXPECT_EQ(code, expected) << bytesPerPixel;
        Bytes decoded(g.Bytes(), 0x55);
        EXPECT_EQ(ExpandPaletteRle(g, code.data(), code.size(), decoded.data()), g.Bytes());
        EXPECT_EQ(decoded, PaddingZeroed(pixels, g));
    }
}

TEST(RasterCacheCodeTest, RunLengthsUseTheirSizeClasses)
{
    // A run of A of the given length, then one B; the codes of the A run, then B's single code 01.
    struct Case {
        uint32_t run;
        Bytes codes;
    };
    // Classes 0x40, 0x80 and 0xC0 carry one, two and three length bytes, lowest byte first: 256 is
    // 00 01 and 65536 is 00 00 01. A run of 2 as two one-pixel codes is no longer than a code with
    // a length byte. The values sit on both sides of each class limit.
    const Case cases[] = {
        {1, {0x00, 0x01}},
        {2, {0x00, 0x00, 0x01}},  // two one-pixel codes
        {3, {0x40, 0x03, 0x01}},
        {255, {0x40, 0xFF, 0x01}},
        {256, {0x80, 0x00, 0x01, 0x01}},
        {65535, {0x80, 0xFF, 0xFF, 0x01}},
        {65536, {0xC0, 0x00, 0x00, 0x01, 0x01}},
    };
    for (const Case& c : cases) {
        // One row of run + 1 pixels holds the A run and the closing B, so no other run can blur
        // the length under test.
        const RasterTileGeometry g = Geometry(static_cast<int32_t>(c.run) + 1, 1);
        const Bytes pixels = MakePixels(g, [&c](uint32_t i) { return i < c.run ? Word(kA) : Word(kB); });
        Bytes expected = c.codes;
        // The palette must start at a multiple of the pixel size. The five codes for a run of
        // 65536 grow to (5 + 3) / 4 * 4 = 8 bytes, and four codes stay at 4.
        expected.resize((expected.size() + 3) / 4 * 4, 0);  // padding to the pixel size
        expected.insert(expected.end(), std::begin(kA), std::end(kA));
        expected.insert(expected.end(), std::begin(kB), std::end(kB));
        expected.push_back(2);
        const Bytes code = Encode(g, pixels);
        EXPECT_EQ(code, expected) << c.run;
        Bytes decoded(g.Bytes());
        EXPECT_EQ(ExpandPaletteRle(g, code.data(), code.size(), decoded.data()), g.Bytes()) << c.run;
        EXPECT_EQ(decoded, pixels) << c.run;
    }
}

TEST(RasterCacheCodeTest, TwoBytePixelsPadTheCodesToAnEvenLength)
{
    // X X Y: two one-pixel codes and one, a zero to even the length, palette X Y, count 2.
    const RasterTileGeometry g = Geometry(3, 1, 2);
    // The upper halves of these words are zero and are dropped by the two-byte copy, leaving AA BB
    // and CC DD in memory. Three code bytes plus one zero, four palette bytes and the count give
    // nine bytes.
    const Bytes pixels = MakePixels(g, [](uint32_t i) { return i < 2 ? 0xBBAAu : 0xDDCCu; });
    const Bytes expected = {0x00, 0x00, 0x01, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x02};
    EXPECT_EQ(Encode(g, pixels), expected);
    Bytes decoded(g.Bytes());
    EXPECT_EQ(ExpandPaletteRle(g, expected.data(), expected.size(), decoded.data()), 6u);
    EXPECT_EQ(decoded, pixels);
}

TEST(RasterCacheCodeTest, SixtyFourValuesArePaletteCodedAndSixtyFiveAreNot)
{
    // Neighbouring pixels differ, so each of the 256 pixels is a run of one. With 64 values the
    // code takes 256 + 256 + 1 = 513 bytes, and 65 values would need 517, which would still fit
    // the buffer. The refusal below therefore comes from the palette limit and not from lack of
    // room.
    const RasterTileGeometry g = Geometry(16, 16);
    const Bytes sixtyFour = MakePixels(g, [](uint32_t i) { return 0xFF000000u | (i % 64); });
    const Bytes code = Encode(g, sixtyFour);
    ASSERT_GT(code.size(), 0u);
    // The last byte is the number of palette entries. An index has six bits, so 64 is the largest
    // palette that the codes can address.
    EXPECT_EQ(code.back(), 64);
    Bytes decoded(g.Bytes());
    EXPECT_EQ(ExpandPaletteRle(g, code.data(), code.size(), decoded.data()), g.Bytes());
    EXPECT_EQ(decoded, sixtyFour);

    const Bytes sixtyFive = MakePixels(g, [](uint32_t i) { return 0xFF000000u | (i % 65); });
    EXPECT_EQ(Encode(g, sixtyFive).size(), 0u);
}

TEST(RasterCacheCodeTest, ACodeThatDoesNotFitTheOutputFails)
{
    const RasterTileGeometry g = Geometry(4, 2);
    const Bytes pixels = MakePixels(g, [](uint32_t i) { return i < 3 ? Word(kA) : Word(kB); });
    // The buffer is larger than the capacity passed in, so a write beyond the stated 12 bytes
    // lands on a 0x77 that can be checked instead of outside the vector.
    Bytes out(64, 0x77);
    EXPECT_EQ(EncodePaletteRle(g, pixels.data(), out.data(), 12), 0u);
    EXPECT_EQ(out[12], 0x77);  // nothing written past the capacity
    EXPECT_EQ(EncodePaletteRle(g, pixels.data(), out.data(), 13), 13u);
}

// Damaged palette codes of the 4 × 2 example; each fails and leaves the bytes after its end unread (the block is
// copied into a buffer of exactly its length, so the address sanitiser sees any read past it).
TEST(RasterCacheCodeTest, DamagedPaletteCodesFail)
{
    const RasterTileGeometry g = Geometry(4, 2);
    const Bytes good = {0x40, 0x03, 0x41, 0x05, 0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x02};
    struct Case {
        const char* name;
        Bytes code;
    };
    // Bytes worth changing in the good code: 1 is the length of the A run, 2 the code byte of the
    // B run, 3 its length and 12 the palette count.
    auto with = [&good](size_t at, uint8_t value) {
        Bytes code = good;
        code[at] = value;
        return code;
    };
    // The example has 8 pixels, so a second run of 6 gives 3 + 6 = 9 and one of 4 stops at 7. A
    // count of 3 claims all twelve bytes before it and leaves no codes. In the 14-byte case the
    // palette would start at 14 - 1 - 8 = 5, no multiple of 4. Code 0xC1 wants three length bytes
    // where the code part has ended. Four surplus zeros are more than padding, which is at most
    // three bytes.
    const Case cases[] = {
        {"count 0", with(12, 0)},
        {"count above 64", with(12, 65)},
        {"palette start not aligned",
         Bytes{0x40, 0x03, 0x41, 0x05, 0x00, 0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x02}},
        {"palette larger than the code", with(12, 3)},
        {"index outside the palette", with(2, 0x42)},
        {"run of zero", with(1, 0x00)},
        {"run past the rectangle", with(3, 0x06)},
        {"codes end before the last pixel", with(3, 0x04)},
        {"length bytes reach into the palette",
         Bytes{0x40, 0x03, 0x01, 0xC1, 0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x02}},
        {"codes left over",
         Bytes{0x40, 0x03, 0x41, 0x05, 0x00, 0x00, 0x00, 0x00, 0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x02}},
        {"one byte", Bytes{0x02}},
        {"three bytes", Bytes{0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        Bytes decoded(g.Bytes());
        auto exact = std::make_unique<uint8_t[]>(c.code.size());
        std::copy(c.code.begin(), c.code.end(), exact.get());
        EXPECT_EQ(ExpandPaletteRle(g, exact.get(), c.code.size(), decoded.data()), 0u) << c.name;
    }
}

// ---- blocks in the cache ----

class RasterCacheTest : public ::testing::Test {
protected:
    // A level key joins a rotation in hundredths of a degree with a width; this one is unrotated
    // with a width of 2 to the 20th.
    static constexpr uint64_t kLevel = MakeRasterLevelKey(0, 1u << 20);
    // The red, green and blue parts all differ, so a swap of channels between pixels and colours
    // cannot go unnoticed.
    static constexpr Color kBackground{0x10, 0x20, 0x30, 0xFF};

    void SetUp() override
    {
        // Tiles of 64 × 64 pixels at 4 bytes make 256 bytes per row and 16384 per tile.
        ASSERT_TRUE(cache.Prepare(64, kBackground));
        // The entry belongs to the cache. A clear drops the levels, so a test that clears must
        // fetch the entry again before it stores anything.
        entry = cache.GetEntry(kLevel, true);
        ASSERT_NE(entry, nullptr);
    }

    // Stores a copy of the pixels (the store may overwrite its input).
    bool Store(uint64_t key, const Bytes& pixels)
    {
        Bytes scratch = pixels;
        return cache.StoreBlock(entry, key, scratch.data());
    }

    // A key that holds no bitmap also gives Raw, but the expectation has then already failed the
    // test. The result means something only together with that check.
    RasterBlockMode ModeOf(uint64_t key)
    {
        const RasterBlock* block = nullptr;
        EXPECT_EQ(entry->Lookup(key, &block), RasterTileKind::Bitmap);
        return block != nullptr ? block->Mode() : RasterBlockMode::Raw;
    }

    // This is the cache's current geometry and not a copy of the one from SetUp: after Prepare
    // with another size the same call describes the new tiles.
    const RasterTileGeometry& G() const { return cache.Geometry(); }

    RasterCache cache;
    RasterCacheEntry* entry = nullptr;
};

// Tiles of 64 × 64 pixels that each take one of the four block modes, and come back unchanged.
TEST_F(RasterCacheTest, EachModeIsChosenByWhatIsShorterAndDecodesBackExactly)
{
    struct Case {
        const char* name;
        Bytes pixels;
        RasterBlockMode mode;
    };
    // The first case uses 40 colours, well within the palette. The second is three runs of 100,
    // 3900 and 96 pixels: 2 + 3 + 2 code bytes padded to 8, a palette of 12 and the count make 21
    // bytes. The third has 128 colours, too many for a palette, but its rows repeat every 512
    // bytes, which LZ4 can use. The noise case draws from this seed.
    uint32_t seed = 12345;
    const Case cases[] = {
        // Bands of up to 64 colours changing every few pixels: a long, repetitive code that LZ4 shrinks.
        {"chart-like, LZ4 over the palette code",
         MakePixels(G(), [](uint32_t i) { return 0xFF000000u | ((i / 3 + (i / 64)) % 40); }),
         RasterBlockMode::Lz4PaletteRle},
        // Two colours of irregular runs: a short code that LZ4 cannot shorten.
        {"few runs, the palette code",
         MakePixels(G(), [](uint32_t i) { return i < 100    ? 0xFF0000FFu
                                                 : i < 4000 ? 0xFF00FF00u
                                                            : 0xFFFF0000u; }),
         RasterBlockMode::PaletteRle},
        // 128 colours, repeated every second row: LZ4 of the raw pixels.
        {"many colours, LZ4 of the raw tile", MakePixels(G(), [](uint32_t i) { return 0xFF000000u | (i % 128) * 977; }),
         RasterBlockMode::Lz4Raw},
        // Noise: nothing shortens it.
        {"noise, raw", MakePixels(G(), [&seed](uint32_t) { return NextRandom(seed); }), RasterBlockMode::Raw},
    };
    uint64_t key = 0;
    // Each case gets a key of its own because a stored key cannot be stored over. The four blocks
    // stay in the cache together, which the count after the loop relies on.
    for (const Case& c : cases) {
        ++key;
        ASSERT_TRUE(Store(key, c.pixels)) << c.name;
        EXPECT_EQ(ModeOf(key), c.mode) << c.name;
        Bytes decoded(G().Bytes(), 0x55);
        EXPECT_EQ(cache.DrawBlock(entry, key, decoded.data()), RasterTileKind::Bitmap) << c.name;
        EXPECT_EQ(decoded, c.pixels) << c.name;
    }
    EXPECT_EQ(cache.BitmapCount(), 4);
    EXPECT_GT(cache.BlockBytes(), 0u);
}

TEST_F(RasterCacheTest, SixtyFourColoursStayPaletteCodedAndSixtyFiveFallBack)
{
    const Bytes sixtyFour = MakePixels(G(), [](uint32_t i) { return 0xFF000000u | (i % 64) * 0x010101u; });
    const Bytes sixtyFive = MakePixels(G(), [](uint32_t i) { return 0xFF000000u | (i % 65) * 0x010101u; });
    ASSERT_TRUE(Store(1, sixtyFour));
    ASSERT_TRUE(Store(2, sixtyFive));
    // Whether LZ4 shortens either tile further is not what is tested here, so both outcomes are
    // accepted on each side. Only the step from 64 to 65 colours must switch between the palette
    // forms and the raw forms.
    const RasterBlockMode palette = ModeOf(1);
    const RasterBlockMode fallback = ModeOf(2);
    EXPECT_TRUE(palette == RasterBlockMode::PaletteRle || palette == RasterBlockMode::Lz4PaletteRle);
    EXPECT_TRUE(fallback == RasterBlockMode::Lz4Raw || fallback == RasterBlockMode::Raw);
    Bytes decoded(G().Bytes());
    ASSERT_EQ(cache.DrawBlock(entry, 1, decoded.data()), RasterTileKind::Bitmap);
    EXPECT_EQ(decoded, sixtyFour);
    ASSERT_EQ(cache.DrawBlock(entry, 2, decoded.data()), RasterTileKind::Bitmap);
    EXPECT_EQ(decoded, sixtyFive);
}

TEST_F(RasterCacheTest, ASingleColourTileIsAColourAndTheBackgroundIsKnownEmpty)
{
    // Pixels are blue, green, red, alpha; colours red, green, blue, alpha.
    const uint8_t pixel[4] = {0x01, 0x02, 0x03, 0xFF};
    ASSERT_TRUE(Store(1, MakePixels(G(), [&pixel](uint32_t) { return Word(pixel); })));
    // Pixels hold blue first, so the background (0x10, 0x20, 0x30) is stored as 30 20 10 FF. In
    // any other order the tile would count as an ordinary colour and not as empty.
    const uint8_t background[4] = {kBackground.b, kBackground.g, kBackground.r, kBackground.a};
    ASSERT_TRUE(Store(2, MakePixels(G(), [&background](uint32_t) { return Word(background); })));

    Color color;
    EXPECT_EQ(entry->Lookup(1, nullptr, &color), RasterTileKind::Color);
    EXPECT_EQ(color, Color(0x03, 0x02, 0x01, 0xFF));
    EXPECT_EQ(entry->Lookup(2), RasterTileKind::Empty);
    EXPECT_EQ(cache.ColorCount(), 1);
    EXPECT_EQ(cache.EmptyCount(), 1);
    EXPECT_EQ(cache.BitmapCount(), 0);
    EXPECT_EQ(cache.BlockBytes(), 0u);  // no pixel storage for either

    // DrawBlock treats the kinds differently: a colour tile is filled in for the caller, whereas
    // an empty or absent one leaves the buffer as it was. The caller has to draw the background
    // itself and must not use the buffer as a picture after Empty or Absent.
    Bytes decoded(G().Bytes(), 0x55);
    EXPECT_EQ(cache.DrawBlock(entry, 1, decoded.data()), RasterTileKind::Color);
    EXPECT_EQ(decoded, MakePixels(G(), [&pixel](uint32_t) { return Word(pixel); }));
    Bytes untouched(G().Bytes(), 0x55);
    EXPECT_EQ(cache.DrawBlock(entry, 2, untouched.data()), RasterTileKind::Empty);
    EXPECT_EQ(untouched, Bytes(G().Bytes(), 0x55));
    EXPECT_EQ(cache.DrawBlock(entry, 3, untouched.data()), RasterTileKind::Absent);

    // An empty tile can also be recorded without any pixels, and it counts the same as one
    // recognised by its colour.
    ASSERT_TRUE(cache.StoreEmpty(entry, 4));
    EXPECT_EQ(entry->Lookup(4), RasterTileKind::Empty);
    EXPECT_EQ(cache.EmptyCount(), 2);
}

// A 4 × 4 tile of 16 colours has a palette code of 81 bytes (16 codes, a palette of 64 bytes, the count), one more
// than the work buffer of the tile (64 + 0 + 16 bytes): the code does not fit, and the tile is kept as LZ4 or raw.
TEST(RasterCacheSmallTileTest, ACodeLongerThanTheWorkBufferFallsBackToTheRawTile)
{
    RasterCache cache;
    ASSERT_TRUE(cache.Prepare(4, Color()));
    RasterCacheEntry* entry = cache.GetEntry(1, true);
    // The factor spreads i over three bytes without a carry, as 15 * 0x0F = 0xE1, so the 16 pixels
    // have 16 different values and no run is longer than one.
    const Bytes tile = MakePixels(cache.Geometry(), [](uint32_t i) { return 0xFF000000u | (i * 0x0F0F0Fu); });
    Bytes scratch = tile;
    ASSERT_TRUE(cache.StoreBlock(entry, 1, scratch.data()));
    const RasterBlock* block = nullptr;
    ASSERT_EQ(entry->Lookup(1, &block), RasterTileKind::Bitmap);
    EXPECT_TRUE(block->Mode() == RasterBlockMode::Raw || block->Mode() == RasterBlockMode::Lz4Raw);
    Bytes decoded(cache.Geometry().Bytes());
    EXPECT_EQ(cache.DrawBlock(entry, 1, decoded.data()), RasterTileKind::Bitmap);
    EXPECT_EQ(decoded, tile);
    // With 200 bytes of room the same tile does code, to 16 + 64 + 1 = 81 bytes. This shows that
    // the 80-byte work buffer, and not the number of colours, made the store fall back.
    Bytes big(200);
    EXPECT_EQ(EncodePaletteRle(cache.Geometry(), tile.data(), big.data(), big.size()), 81u);
}

TEST_F(RasterCacheTest, AStoredBlockIsKeptAndASecondStoreOfItsKeyIsRefused)
{
    const Bytes first = MakePixels(G(), [](uint32_t i) { return 0xFF000000u | (i % 7); });
    ASSERT_TRUE(Store(9, first));
    // The pixels differ from the first store, so the decode below can tell which of the two was
    // kept. A tile that is to be replaced has to be erased first.
    EXPECT_FALSE(Store(9, MakePixels(G(), [](uint32_t i) { return 0xFF000000u | (i % 5); })));
    EXPECT_EQ(cache.BitmapCount(), 1);
    Bytes decoded(G().Bytes());
    EXPECT_EQ(cache.DrawBlock(entry, 9, decoded.data()), RasterTileKind::Bitmap);
    EXPECT_EQ(decoded, first);
}

TEST_F(RasterCacheTest, NothingIsStoredOrDrawnWithoutAnEntryOrAWorkBuffer)
{
    Bytes pixels = MakePixels(G(), [](uint32_t i) { return i; });
    EXPECT_FALSE(cache.StoreBlock(nullptr, 1, pixels.data()));
    EXPECT_FALSE(cache.StoreEmpty(nullptr, 1));
    EXPECT_EQ(cache.DrawBlock(nullptr, 1, pixels.data()), RasterTileKind::Absent);
    // With the second argument false, GetEntry only looks up: an unknown level gives null and is
    // not created.
    EXPECT_EQ(cache.GetEntry(MakeRasterLevelKey(1, 1), false), nullptr);

    // Without Prepare or SetGeometry a cache has no work buffer. Levels can still be made, so a
    // non-null entry alone does not mean that blocks can be stored.
    RasterCache bare;
    RasterCacheEntry* bareEntry = bare.GetEntry(kLevel, true);
    ASSERT_NE(bareEntry, nullptr);
    EXPECT_FALSE(bare.StoreBlock(bareEntry, 1, pixels.data()));
    EXPECT_EQ(bare.DrawBlock(bareEntry, 1, pixels.data()), RasterTileKind::Absent);
    EXPECT_EQ(bare.BitmapCount(), 0);
}

// A damaged block is dropped: DrawBlock reports it absent, it is erased and counted out, and the tile can be
// stored again.
TEST_F(RasterCacheTest, ADamagedBlockIsDroppedSoTheTileIsDrawnAgain)
{
    uint32_t seed = 7;
    struct Case {
        const char* name;
        Bytes pixels;
        void (*damage)(RasterBlock&);
    };
    const Bytes chart = MakePixels(G(), [](uint32_t i) { return 0xFF000000u | ((i / 3 + (i / 64)) % 40); });
    const Bytes twoRuns = MakePixels(G(), [](uint32_t i) { return i < 100 ? 0xFF0000FFu : 0xFF00FF00u; });
    const Bytes gradient = MakePixels(G(), [](uint32_t i) { return 0xFF000000u | (i % 128) * 977; });
    const Bytes noise = MakePixels(G(), [&seed](uint32_t) { return NextRandom(seed); });
    // The word holds mode and length together, so a new length means building it again with the
    // same mode. The data bytes stay as they are and only the stated length shrinks.
    auto shorten = [](RasterBlock& b) { b.word = RasterBlock::MakeWord(b.Mode(), b.Length() - 1); };
    auto countByte = [](RasterBlock& b) { b.data[b.Length() - 1] = 0; };
    auto bigCount = [](RasterBlock& b) { b.data[b.Length() - 1] = 65; };
    // A run of 0xFF is an LZ4 literal length whose extension bytes never end, so the decoder
    // reaches the end of the input without getting any data.
    auto lz4Garbage = [](RasterBlock& b) { std::fill_n(b.data, b.Length(), 0xFF); };
    // A raw block must be exactly as long as the tile. The compressed gradient is shorter than
    // 16384 bytes, so relabelling it as raw has to fail on the length and not be copied out short.
    auto asRaw = [](RasterBlock& b) { b.word = RasterBlock::MakeWord(RasterBlockMode::Raw, b.Length()); };
    const Case cases[] = {
        {"palette code, count byte 0", twoRuns, countByte},
        {"palette code, count byte 65", twoRuns, bigCount},
        {"palette code, one byte short", twoRuns, shorten},
        {"LZ4 of the code, one byte short", chart, shorten},
        {"LZ4 of the code, garbage", chart, lz4Garbage},
        {"LZ4 of the raw tile, one byte short", gradient, shorten},
        {"LZ4 of the raw tile, garbage", gradient, lz4Garbage},
        {"raw, one byte short", noise, shorten},
        {"compressed data taken as raw", gradient, asRaw},
    };
    uint64_t key = 100;
    // twoRuns codes to 17 bytes: five code bytes padded to 8, two colours and the count. One byte
    // short, the last byte is the 0xFF alpha of the second colour, which reads as a count of 255
    // and is refused.
    for (const Case& c : cases) {
        ++key;
        ASSERT_TRUE(Store(key, c.pixels)) << c.name;
        // The count is read after the store, so the drop must bring it down by exactly one. Blocks
        // stored again by earlier cases are still in the cache and are part of it.
        const int32_t before = cache.BitmapCount();
        c.damage(*entry->MutableBlock(key));
        Bytes decoded(G().Bytes());
        EXPECT_EQ(cache.DrawBlock(entry, key, decoded.data()), RasterTileKind::Absent) << c.name;
        EXPECT_EQ(entry->Lookup(key), RasterTileKind::Absent) << c.name;
        EXPECT_EQ(cache.BitmapCount(), before - 1) << c.name;
        // This works only because DrawBlock erased the damaged block; a key still present would be
        // refused.
        EXPECT_TRUE(Store(key, c.pixels)) << c.name;
        EXPECT_EQ(cache.DrawBlock(entry, key, decoded.data()), RasterTileKind::Bitmap) << c.name;
        EXPECT_EQ(decoded, c.pixels) << c.name;
    }
}

// Every proper prefix of a block of each mode, copied into a buffer of exactly its length, fails to decode and is
// never read past its end.
TEST_F(RasterCacheTest, EveryTruncationOfABlockFailsWithinItsLength)
{
    uint32_t seed = 99;
    const Bytes tiles[] = {
        MakePixels(G(), [](uint32_t i) { return 0xFF000000u | ((i / 3 + (i / 64)) % 40); }),
        MakePixels(G(), [](uint32_t i) { return i < 100    ? 0xFF0000FFu
                                                : i < 4000 ? 0xFF00FF00u
                                                           : 0xFFFF0000u; }),
        MakePixels(G(), [](uint32_t i) { return 0xFF000000u | (i % 128) * 977; }),
        MakePixels(G(), [&seed](uint32_t) { return NextRandom(seed); }),
    };
    Bytes work(RasterWorkBufferSize(G().Bytes()));
    Bytes decoded(G().Bytes());
    uint64_t key = 0;
    for (const Bytes& tile : tiles) {
        ASSERT_TRUE(Store(++key, tile));
        const RasterBlock* block = nullptr;
        ASSERT_EQ(entry->Lookup(key, &block), RasterTileKind::Bitmap);
        const uint32_t length = block->Length();
        // Raw blocks are long; their prefixes fail on the length check alone, so a sample of them suffices.
        const uint32_t step = block->Mode() == RasterBlockMode::Raw ? 997 : 1;
        for (uint32_t cut = 1; cut < length; cut += step) {
            if (block->Mode() == RasterBlockMode::PaletteRle && cut == 4) {
                continue;  // four bytes are the code of a single-value tile
            }
            // The array is made anew for each cut and owns the bytes that prefix.data points to,
            // so it has to live until the decode is done.
            auto exact = std::make_unique<uint8_t[]>(cut);
            std::memcpy(exact.get(), block->data, cut);
            RasterBlock prefix;
            prefix.word = RasterBlock::MakeWord(block->Mode(), cut);
            prefix.data = exact.get();
            EXPECT_FALSE(DecodeRasterBlock(G(), prefix, decoded.data(), work.data(), work.size()))
                << static_cast<int>(block->Mode()) << " cut " << cut;
        }
        // The full block goes through the same decoder with the same buffers. Without this check
        // the failures above could come from the set-up and not from the cuts.
        RasterBlock whole = *block;
        EXPECT_TRUE(DecodeRasterBlock(G(), whole, decoded.data(), work.data(), work.size()));
        EXPECT_EQ(decoded, tile);
    }
}

// ---- pruning ----

// Tiles 8 pixels wide in rows of 4096 bytes, 1024 rows: a tile of 4 MiB (as a 1024-pixel square tile) that is quick
// to code, so the bitmap limit is 171.
class RasterCachePruneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetGeometry is used because Prepare takes only an edge length and makes square tiles.
        // Only 8 * 4 = 32 of the 4096 bytes in a row are pixels, which keeps the coding quick
        // while the limits see 4 MiB.
        ASSERT_TRUE(cache.SetGeometry(Geometry(8, 1024, 4, 4096)));
        // Three colours in turn make the tile a bitmap; a single colour would be counted under
        // another kind and would not press on the bitmap limit.
        pixels = MakePixels(cache.Geometry(), [](uint32_t i) { return 0xFF000000u | (i % 3); });
    }

    // Tiles lie in row 0 at columns first to first + count - 1. Each store gets a fresh copy of
    // the pixels, since StoreBlock may overwrite what it is given.
    void StoreBitmaps(uint64_t level, int32_t first, int32_t count)
    {
        RasterCacheEntry* entry = cache.GetEntry(level, true);
        ASSERT_NE(entry, nullptr);
        for (int32_t i = first; i < first + count; ++i) {
            Bytes scratch = pixels;
            ASSERT_TRUE(cache.StoreBlock(entry, MakeRasterTileKey(i, 0), scratch.data()));
        }
    }

    // Looks the level up without creating it, so a level that has been freed counts as 0 and does
    // not come back through the question.
    size_t Bitmaps(uint64_t level)
    {
        RasterCacheEntry* entry = cache.GetEntry(level, false);
        return entry == nullptr ? 0 : entry->Bitmaps().size();
    }

    RasterCache cache;
    Bytes pixels;
};

TEST_F(RasterCachePruneTest, TheLimitsAndTheBatchSizeFollowTheTileBytes)
{
    // Both tile sizes lead to nearly the same total: 171 * 4 MiB = 684 MiB and 2731 * 256 KiB =
    // 682.75 MiB. The argument is a lower bound, so asking for 500 raises the limit to 500. The
    // batch sizes match an eighth of the limit, rounded down: 171 / 8 = 21 and 2731 / 8 = 341.
    EXPECT_EQ(cache.BitmapLimit(10), 171);
    EXPECT_EQ(cache.BitmapLimit(500), 500);
    EXPECT_EQ(cache.PruneBatchSize(), 21);
    EXPECT_EQ(RasterCache::ColorLimit(10), 2048);
    EXPECT_EQ(RasterCache::EmptyLimit(9000), 9000);
    RasterCache small;
    ASSERT_TRUE(small.Prepare(256, Color()));
    EXPECT_EQ(small.BitmapLimit(0), 2731);
    EXPECT_EQ(small.PruneBatchSize(), 341);
}

TEST_F(RasterCachePruneTest, TheLevelFarthestFromTheCurrentWidthGoesFirst)
{
    const uint64_t current = MakeRasterLevelKey(0, 1u << 20);
    const uint64_t farSmaller = MakeRasterLevelKey(0, 1u << 17);  // 8 times smaller
    const uint64_t nearLarger = MakeRasterLevelKey(0, 1u << 21);  // 2 times larger
    StoreBitmaps(farSmaller, 0, 60);
    StoreBitmaps(current, 0, 60);
    StoreBitmaps(nearLarger, 0, 60);
    ASSERT_EQ(cache.BitmapCount(), 180);

    // The 180 bitmaps are only 9 over the limit of 171, yet the whole level of 60 goes. That level
    // also holds tiles 0 and 1: the list of visible keys protects tiles of the current level, not
    // the same keys on another one.
    cache.Prune(current, {MakeRasterTileKey(0, 0), MakeRasterTileKey(1, 0)});
    EXPECT_EQ(cache.BitmapCount(), 120);
    EXPECT_EQ(cache.GetEntry(farSmaller, false), nullptr);  // emptied, so freed
    EXPECT_EQ(Bitmaps(current), 60u);
    EXPECT_EQ(Bitmaps(nearLarger), 60u);
}

TEST_F(RasterCachePruneTest, TheCurrentLevelKeepsItsVisibleTilesWhenItIsPruned)
{
    const uint64_t current = MakeRasterLevelKey(4500, 1u << 20);
    const uint64_t other = MakeRasterLevelKey(4500, 1u << 22);
    StoreBitmaps(current, 0, 175);
    StoreBitmaps(other, 0, 5);
    std::vector<uint64_t> visible;
    for (int32_t i = 0; i < 12; ++i) {
        // The keys are columns 0, 3, ... 33 and lie among the stored columns 0 to 174, so the
        // current level holds all twelve.
        visible.push_back(MakeRasterTileKey(i * 3, 0));
    }

    // The other level (4 times larger) goes first; that is not enough, so the current level drops its hidden tiles.
    cache.Prune(current, visible);
    EXPECT_EQ(cache.GetEntry(other, false), nullptr);
    EXPECT_EQ(cache.BitmapCount(), 12);
    RasterCacheEntry* entry = cache.GetEntry(current, false);
    ASSERT_NE(entry, nullptr);
    for (const uint64_t key : visible) {
        EXPECT_EQ(entry->Lookup(key), RasterTileKind::Bitmap);
    }
}

TEST_F(RasterCachePruneTest, NothingIsPrunedWithinTheLimit)
{
    StoreBitmaps(MakeRasterLevelKey(0, 1000), 0, 100);
    StoreBitmaps(MakeRasterLevelKey(0, 2000), 0, 71);
    // The count of 171 equals the limit and is still allowed; pruning starts above it. The current
    // level named here was never stored, and Prune does not create it.
    cache.Prune(MakeRasterLevelKey(0, 5000), {});
    EXPECT_EQ(cache.BitmapCount(), 171);
    EXPECT_EQ(cache.LevelCount(), 2u);
}

TEST(RasterCachePruneKindsTest, ColoursAndEmptiesHaveTheirOwnLimits)
{
    RasterCache cache;
    ASSERT_TRUE(cache.Prepare(2, Color()));
    const uint64_t current = MakeRasterLevelKey(0, 1u << 20);
    const uint64_t rotated = MakeRasterLevelKey(9000, 1u << 20);
    RasterCacheEntry* here = cache.GetEntry(current, true);
    RasterCacheEntry* there = cache.GetEntry(rotated, true);
    // Two tiles go to the current level and the rest to the rotated one, which brings the colours
    // to 2049, one above their limit of 2048. Both levels have the same width, so the rotation of
    // 90 degrees decides which is farther.
    for (int32_t i = 0; i < 2049; ++i) {
        Bytes red = MakePixels(cache.Geometry(), [](uint32_t) { return 0xFF0000FFu; });
        ASSERT_TRUE(cache.StoreBlock(i < 2 ? here : there, MakeRasterTileKey(i, 0), red.data()));
    }
    for (int32_t i = 0; i < 8193; ++i) {
        // The empties use row 1, so their keys do not collide with the colour tiles stored in row
        // 0 of the same levels.
        ASSERT_TRUE(cache.StoreEmpty(i < 2 ? here : there, MakeRasterTileKey(i, 1)));
    }
    ASSERT_EQ(cache.ColorCount(), 2049);
    ASSERT_EQ(cache.EmptyCount(), 8193);

    cache.Prune(current, {});
    EXPECT_EQ(cache.ColorCount(), 2);
    EXPECT_EQ(cache.EmptyCount(), 2);
    EXPECT_EQ(cache.GetEntry(rotated, false), nullptr);
    // The entry may still be used because the current level was not emptied; a level without tiles
    // is freed by the prune. Its tiles stay although no key was listed as visible, since dropping
    // the rotated level was enough.
    EXPECT_EQ(here->Colors().size(), 2u);
    EXPECT_EQ(here->Empties().size(), 2u);
}

TEST(RasterCachePickTest, TheFartherCandidateIsPickedAndTheSmallEndOnATie)
{
    struct Case {
        const char* name;
        uint64_t small;
        uint64_t large;
        uint64_t current;
        bool largePicked;
    };
    // Distance in width is a ratio, so w / 8 is 8 away and w * 2 is 2 away. At equal ratios the
    // rotation counts, taken the short way round: 35500 is 355 degrees but only 5 from 0, so 1000,
    // at 10 degrees, is farther. With -500 and 500 both are 5 away and the small end wins. A
    // current width of 0 gives no ratio, and the small end is picked although the other is 64
    // times larger.
    const uint32_t w = 1u << 20;
    const Case cases[] = {
        {"larger ratio at the small end", MakeRasterLevelKey(0, w / 8), MakeRasterLevelKey(0, w * 2),
         MakeRasterLevelKey(0, w), false},
        {"larger ratio at the large end", MakeRasterLevelKey(0, w / 2), MakeRasterLevelKey(0, w * 4),
         MakeRasterLevelKey(0, w), true},
        {"equal ratios", MakeRasterLevelKey(0, w / 2), MakeRasterLevelKey(0, w * 2), MakeRasterLevelKey(0, w), false},
        {"same width, farther rotation", MakeRasterLevelKey(100, w), MakeRasterLevelKey(9000, w),
         MakeRasterLevelKey(0, w), true},
        {"rotation distance wraps at 180 degrees", MakeRasterLevelKey(1000, w), MakeRasterLevelKey(35500, w),
         MakeRasterLevelKey(0, w), false},
        {"same rotation distance", MakeRasterLevelKey(-500, w), MakeRasterLevelKey(500, w), MakeRasterLevelKey(0, w),
         false},
        {"no current width", MakeRasterLevelKey(0, w), MakeRasterLevelKey(0, w * 64), MakeRasterLevelKey(0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RasterCache::PickPruneLevel(c.small, c.large, c.current), c.largePicked ? c.large : c.small)
            << c.name;
    }
}

// ---- clearing ----

TEST_F(RasterCacheTest, ANewTileSizeOrNoDataColourClearsTheCache)
{
    ASSERT_TRUE(Store(1, MakePixels(G(), [](uint32_t i) { return i % 9; })));
    ASSERT_TRUE(cache.StoreEmpty(entry, 2));
    cache.CountStoredTile();

    // The same size and colour keep everything.
    ASSERT_TRUE(cache.Prepare(64, kBackground));
    EXPECT_EQ(cache.BitmapCount(), 1);
    EXPECT_EQ(cache.LevelCount(), 1u);

    // A new no-data colour.
    ASSERT_TRUE(cache.Prepare(64, Color(0, 0, 0, 255)));
    EXPECT_EQ(cache.LevelCount(), 0u);
    EXPECT_EQ(cache.BitmapCount() + cache.EmptyCount() + cache.ColorCount(), 0);
    EXPECT_EQ(cache.Background(), Color(0, 0, 0, 255));
    EXPECT_TRUE(cache.HasWorkBuffer());

    // A new tile size: cleared, and the geometry and buffer are made again.
    entry = cache.GetEntry(kLevel, true);
    ASSERT_TRUE(Store(1, MakePixels(G(), [](uint32_t i) { return i % 9; })));
    ASSERT_TRUE(cache.Prepare(128, Color(0, 0, 0, 255)));
    EXPECT_EQ(cache.LevelCount(), 0u);
    EXPECT_EQ(cache.BitmapCount(), 0);
    EXPECT_EQ(cache.Geometry().width, 128);
    // The stride follows the new width, 128 * 4 = 512 bytes.
    EXPECT_EQ(cache.Geometry().stride, 512);
    entry = cache.GetEntry(kLevel, true);
    const Bytes tile = MakePixels(G(), [](uint32_t i) { return 0xFF000000u | (i % 11); });
    // Storing and decoding at the new size shows that the buffer was made again to fit: the tile
    // now has 65536 bytes, four times as many as before.
    ASSERT_TRUE(Store(3, tile));
    Bytes decoded(G().Bytes());
    EXPECT_EQ(cache.DrawBlock(entry, 3, decoded.data()), RasterTileKind::Bitmap);
    EXPECT_EQ(decoded, tile);

    // Clear keeps the buffer, the geometry and the background.
    cache.Clear();
    EXPECT_EQ(cache.LevelCount(), 0u);
    EXPECT_TRUE(cache.HasWorkBuffer());
    EXPECT_EQ(cache.Geometry().width, 128);
}

TEST(RasterCacheSizeTest, TileSizesAreRefusedOutsideOneToTwoToTheTwentyFourPixels)
{
    struct Case {
        int32_t edge;
        bool prepared;
    };
    // An edge of 4096 gives exactly 2 to the 24th pixels and is accepted, while 4097 goes beyond
    // it. A refused size leaves a new cache without a work buffer.
    for (const Case& c : {Case{0, false}, Case{-3, false}, Case{4097, false}, Case{1, true}, Case{4096, true}}) {
        RasterCache cache;
        EXPECT_EQ(cache.Prepare(c.edge, Color()), c.prepared) << c.edge;
        EXPECT_EQ(cache.HasWorkBuffer(), c.prepared) << c.edge;
    }
}

// ---- the engine's cache ----

class RasterCacheEngineTest : public ::testing::Test {
protected:
    void SetUp() override { SetEngineHooks(DefaultEngineHooks()); }
    void TearDown() override
    {
        // The engine is stopped here too, because a failed assertion may leave a test before its
        // own stop. After a full run this is the second stop, so StopChartEngine has to accept an
        // engine that is not running. Hooks, settings and pixel size are shared by the process and
        // would otherwise reach later tests.
        StopChartEngine();
        SetEngineHooks(DefaultEngineHooks());
        InitPortrayalSettings(CurrentPortrayalSettings());
        StorePixelSizeMm(kDefaultPixelSizeMm);
    }

    // As a member the directory lasts until the fixture is destroyed, which is after TearDown, so
    // it is still there while the engine stops.
    TestSupport::TempDir temp;
};

TEST_F(RasterCacheEngineTest, TheEngineMakesTheCacheASettingChangeClearsItAndTheStopFreesIt)
{
    EXPECT_EQ(TheRasterCache(), nullptr);
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    RasterCache* cache = TheRasterCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->LevelCount(), 0u);
    EXPECT_EQ(cache->StoredSincePrune(), 0);

    ASSERT_TRUE(cache->Prepare(32, Color(1, 2, 3, 255)));
    RasterCacheEntry* entry = cache->GetEntry(MakeRasterLevelKey(0, 4096), true);
    Bytes pixels = MakePixels(cache->Geometry(), [](uint32_t i) { return 0xFF000000u | (i % 5); });
    ASSERT_TRUE(cache->StoreBlock(entry, 1, pixels.data()));
    cache->CountStoredTile();

    bool changed = false;
    // The callback has run by the time the call returns, as the next line reads the local flag.
    // The cache is cleared but remains the same object, so a pointer to it stays good, whereas the
    // entry fetched above does not.
    ApplySettingChange([&changed] { changed = true; });
    EXPECT_TRUE(changed);
    EXPECT_EQ(TheRasterCache(), cache);
    EXPECT_EQ(cache->LevelCount(), 0u);
    EXPECT_EQ(cache->BitmapCount(), 0);
    EXPECT_EQ(cache->StoredSincePrune(), 0);
    EXPECT_TRUE(cache->HasWorkBuffer());  // the buffer survives a setting change

    StopChartEngine();
    EXPECT_EQ(TheRasterCache(), nullptr);
}

TEST(RasterCacheProcessTest, CreateClearAndDestroyTheProcessWideCache)
{
    // The test needs a process without a cache, so a test that leaves one behind makes this one
    // fail.
    ASSERT_EQ(TheRasterCache(), nullptr);
    ClearRasterCache();  // nothing to clear
    ASSERT_TRUE(CreateRasterCache());
    RasterCache* cache = TheRasterCache();
    ASSERT_NE(cache, nullptr);
    // Creating a second time reports success and keeps the existing cache, so a true result does
    // not mean that a new one was made.
    ASSERT_TRUE(CreateRasterCache());
    EXPECT_EQ(TheRasterCache(), cache);  // one cache
    // An empty tile needs only an entry: this works on a cache that was never given a tile size.
    ASSERT_TRUE(cache->StoreEmpty(cache->GetEntry(1, true), 5));
    cache->CountStoredTile();
    ClearRasterCache();
    EXPECT_EQ(cache->EmptyCount(), 0);
    EXPECT_EQ(cache->StoredSincePrune(), 0);
    DestroyRasterCache();
    EXPECT_EQ(TheRasterCache(), nullptr);
    // Destroying when there is no cache is allowed and does nothing.
    DestroyRasterCache();
}

// With a draw-item pool the small blocks come from it, and the cache gives them back.
TEST(RasterCachePoolTest, SmallBlocksComeFromThePool)
{
    // The pool is declared outside the inner block, so it outlives the cache that takes memory
    // from it and can still be asked afterwards.
    DrawItemPool pool;
    {
        RasterCache cache(&pool);
        ASSERT_TRUE(cache.SetGeometry(Geometry(4, 2)));
        RasterCacheEntry* entry = cache.GetEntry(1, true);
        Bytes pixels = MakePixels(cache.Geometry(), [](uint32_t i) { return i < 3 ? Word(kA) : Word(kB); });
        ASSERT_TRUE(cache.StoreBlock(entry, 1, pixels.data()));
        const RasterBlock* block = nullptr;
        ASSERT_EQ(entry->Lookup(1, &block), RasterTileKind::Bitmap);
        EXPECT_EQ(block->Mode(), RasterBlockMode::PaletteRle);
        EXPECT_EQ(block->Length(), 13u);
        // The 13-byte code takes a block of the 16-byte class. The first request fills that class
        // with kRefillCount blocks and hands one out, so one fewer is free.
        EXPECT_EQ(pool.FreeBlocks(16), static_cast<size_t>(DrawItemPool::kRefillCount - 1));
    }
    // The cache was destroyed at the end of the inner block, and its one block is back in the free
    // list.
    EXPECT_EQ(pool.FreeBlocks(16), static_cast<size_t>(DrawItemPool::kRefillCount));
}

}  // namespace
}  // namespace Velkor
