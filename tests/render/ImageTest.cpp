// Images: creation, the pixel lock and its content bounds, PNG decoding, off-screen layers, and the canvas's
// DrawImage rules for source and destination rectangles.
#include "render/Image.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "render/OffscreenLayer.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::DrawingSurface;
using TestSupport::kOpaqueBlue;
using TestSupport::kOpaqueRed;
using TestSupport::kTransparent;
using TestSupport::Pixel;
using TestSupport::ReadPixel;

using TestSupport::kBlue;
using TestSupport::kNone;
using TestSupport::kRed;

// A 4 × 4 image: the left half blue, the right half red.
Image TwoColourImage()
{
    // Columns 0 and 1 come out blue, columns 2 and 3 red, because FillRect takes left, top, right
    // and bottom with the right and bottom edges left out.
    Image image;
    image.Create(4, 4);
    Canvas canvas;
    canvas.BeginImage(image);
    canvas.BeginDraw();
    canvas.SetColor(kOpaqueBlue);
    canvas.FillRect(0, 0, 2, 4);
    canvas.SetColor(kOpaqueRed);
    canvas.FillRect(2, 0, 4, 4);
    canvas.EndDraw();
    return image;
}

// Frames are compared by fingerprint: the padding after a row is not part of the picture, one changed byte is.
TEST(ImageTest, AnImageCanViewPixelsHeldElsewhere)
{
    constexpr int kStride = 24;  // four pixels and two pixels of padding per row
    // The filler value differs from the bytes of the colour cleared to below, so a write into the
    // padding would show.
    std::vector<uint8_t> pixels(kStride * 3, 0x22);
    Image image;
    ASSERT_TRUE(image.WrapPixels(pixels.data(), 4, 3, kStride));
    EXPECT_TRUE(image.HasBitmap());
    EXPECT_EQ(image.WrappedPixels(), pixels.data());
    {
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginImage(image));
        canvas.BeginDraw();
        canvas.Clear(Color(10, 20, 30, 255));
        canvas.EndDraw();
    }
    // Drawn straight into the memory held elsewhere, padding untouched.
    EXPECT_EQ(pixels[0], 30);
    // Pixels lie in memory as blue, green, red, alpha, so Color(10, 20, 30, 255) puts 30 in byte 0
    // and 10 in byte 2.
    EXPECT_EQ(pixels[2], 10);
    // Row 2 starts at byte 48 and its fourth pixel 12 bytes later, so this is the blue byte of the
    // last pixel.
    EXPECT_EQ(pixels[kStride * 2 + 12], 30);
    // Four pixels take 16 bytes, so byte 16 is the first padding byte of the first row.
    EXPECT_EQ(pixels[16], 0x22);
    // Creating pixels of the same size makes pixels of its own.
    ASSERT_TRUE(image.Create(4, 3));
    EXPECT_EQ(image.WrappedPixels(), nullptr);

    // What cannot be viewed is refused and leaves the image as it was.
    struct Case {
        const char* what;
        uint8_t* data;
        int width, height, stride;
    };
    // Each case breaks one rule. A row of four pixels needs 16 bytes, so 12 is too short; 18 is
    // long enough but is not a whole number of four-byte pixels.
    for (const Case& c :
         {Case{"no pixels", nullptr, 4, 3, kStride}, Case{"no width", pixels.data(), 0, 3, kStride},
          Case{"rows too short", pixels.data(), 4, 3, 12}, Case{"odd stride", pixels.data(), 4, 3, 18}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(image.WrapPixels(c.data, c.width, c.height, c.stride));
        // The image still holds the pixels Create made, so a refused call must neither set a view
        // nor change the width.
        EXPECT_EQ(image.WrappedPixels(), nullptr);
        EXPECT_EQ(image.Width(), 4);
    }
}

// The same picture is laid out once without padding and once with it, and both must give one
// fingerprint.
TEST(ImageTest, PixelFingerprintsReadThePixelsNotTheRowPadding)
{
    constexpr int kWidth = 3;
    constexpr int kHeight = 2;
    std::vector<uint8_t> tight(kWidth * 4 * kHeight);
    for (size_t i = 0; i < tight.size(); ++i) {
        // The 24 bytes run from 1 to 162 without a repeat, so a byte read from the wrong place
        // changes the data being compared.
        tight[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    // A row is 12 bytes of pixels and 8 of padding, 20 in all.
    constexpr int kStride = kWidth * 4 + 8;
    std::vector<uint8_t> padded(kStride * kHeight, 0xEE);
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(&padded[static_cast<size_t>(y * kStride)], &tight[static_cast<size_t>(y * kWidth * 4)], kWidth * 4);
    }
    const uint64_t fingerprint = PixelFingerprint(tight.data(), kWidth, kHeight, kWidth * 4);
    // Zero is the answer for input that cannot be read, so a real picture here must give something
    // else.
    EXPECT_NE(fingerprint, 0u);
    EXPECT_EQ(PixelFingerprint(padded.data(), kWidth, kHeight, kStride), fingerprint);
    padded[kWidth * 4] = 0x11;  // padding
    EXPECT_EQ(PixelFingerprint(padded.data(), kWidth, kHeight, kStride), fingerprint);
    // Byte 25 is the second byte of the second pixel in row 1. Flipping its lowest bit is the
    // smallest change a pixel can have.
    padded[kStride + 5] ^= 1;  // a pixel of the second row
    EXPECT_NE(PixelFingerprint(padded.data(), kWidth, kHeight, kStride), fingerprint);
    // No pixels, or rows shorter than the width.
    EXPECT_EQ(PixelFingerprint(nullptr, kWidth, kHeight, kWidth * 4), 0u);
    EXPECT_EQ(PixelFingerprint(tight.data(), 0, kHeight, kWidth * 4), 0u);
    // A stride of 11 is one byte short of the 12 that three pixels need.
    EXPECT_EQ(PixelFingerprint(tight.data(), kWidth, kHeight, kWidth * 4 - 1), 0u);
}

// A refused size must leave an empty image empty and a filled one with its pixels; PixelKind is 0
// without pixels and 1 after Create.
TEST(ImageTest, CreateRejectsEmptySizesAndLeavesTheImage)
{
    Image image;
    EXPECT_FALSE(image.Create(0, 10));
    EXPECT_FALSE(image.Create(10, -1));
    EXPECT_EQ(image.PixelKind(), 0);
    ASSERT_TRUE(image.Create(3, 2));
    EXPECT_FALSE(image.Create(0, 2));
    EXPECT_EQ(image.PixelKind(), 1);
    EXPECT_EQ(image.Width(), 3);
}

// Create keeps the old picture when the size already matches, so a caller who needs blank pixels
// has to call Clear first.
TEST(ImageTest, CreateAtTheSameSizeKeepsThePixelsAndAfterClearMakesNewOnes)
{
    Image image = TwoColourImage();
    ASSERT_TRUE(image.Create(4, 4));
    EXPECT_EQ(ReadPixel(image, 3, 0), kRed);
    image.Clear();
    EXPECT_EQ(image.PixelKind(), 0);
    // Clear drops the size as well, so the Create below no longer finds a matching image to keep.
    EXPECT_EQ(image.Width(), 0);
    ASSERT_TRUE(image.Create(4, 4));
    EXPECT_EQ(ReadPixel(image, 3, 0), kNone);
}

TEST(ImageTest, FindContentBounds)
{
    Image image;
    ASSERT_TRUE(image.Create(12, 10));
    ImagePixelLock lock;
    // Starts out non-empty to show that a failed search resets the bounds instead of leaving the
    // old values there.
    RectI bounds{1, 1, 1, 1};
    EXPECT_FALSE(lock.FindContentBounds(kTransparent, bounds));  // nothing locked
    EXPECT_EQ(bounds, (RectI{}));
    ASSERT_TRUE(lock.Lock(image));
    // A newly created image is fully transparent, so the search finds no content even with the
    // lock held.
    EXPECT_FALSE(lock.FindContentBounds(kTransparent, bounds));
    uint8_t* p = lock.PixelAt(5, 7);
    p[0] = p[1] = p[2] = p[3] = 255;
    ASSERT_TRUE(lock.FindContentBounds(kTransparent, bounds));
    // Right and bottom are exclusive: the single pixel at (5, 7) gives 5 to 6 and 7 to 8.
    EXPECT_EQ(bounds, (RectI{5, 7, 6, 8}));
    // Compared as red, green, blue, alpha: a pixel that is opaque red in memory (blue 0, green 0, red 255).
    p[0] = 0;
    p[1] = 0;
    ASSERT_TRUE(lock.FindContentBounds(kOpaqueRed, bounds));
    EXPECT_EQ(bounds, (RectI{0, 0, 12, 10}));  // every other pixel differs from red
    lock.Unlock();
    EXPECT_FALSE(lock.Locked());

    // The same search on pixels a canvas drew. The rectangle lies on whole pixels, so the bounds
    // must match it exactly, with no soft edge widening them.
    Image inked;
    ASSERT_TRUE(inked.Create(20, 20));
    Canvas canvas;
    ASSERT_TRUE(canvas.BeginImage(inked));
    canvas.SetColor(kOpaqueRed);
    canvas.FillRect(3, 4, 9, 10);
    canvas.EndDraw();
    // One lock object can serve several images in turn; it was unlocked above before taking this
    // one.
    ASSERT_TRUE(lock.Lock(inked));
    ASSERT_TRUE(lock.FindContentBounds(kTransparent, bounds));
    EXPECT_EQ(bounds, (RectI{3, 4, 9, 10}));
}

TEST(ImageTest, LockOfAnImageWithoutPixelsFails)
{
    Image image;
    ImagePixelLock lock;
    EXPECT_FALSE(lock.Lock(image));
    EXPECT_FALSE(lock.Locked());
    EXPECT_EQ(lock.Data(), nullptr);
}

// Bytes written by hand through the lock must show when a canvas later draws the image.
TEST(ImageTest, WritesThroughTheLockReachTheCanvas)
{
    Image image;
    ASSERT_TRUE(image.Create(2, 1));
    {
        // The block ends the lock before the image is drawn.
        ImagePixelLock lock;
        ASSERT_TRUE(lock.Lock(image));
        uint8_t* p = lock.PixelAt(1, 0);
        p[0] = 255;  // blue
        // Alpha has to be written too, since new pixels start with alpha 0.
        p[3] = 255;
    }
    DrawingSurface s(2, 1);
    // An empty destination draws the image at its own size from the rectangle's top left, so image
    // and surface pixels match one to one.
    s.canvas.DrawImage(image, RectF{});
    EXPECT_EQ(s.At(1, 0), kBlue);
    EXPECT_EQ(s.At(0, 0), kNone);
}

// PNG stores colour not multiplied by alpha, so encoding has to divide and decoding multiply
// again. Red 64 at alpha 128 becomes 127 or 128 in the file, and either one rounds back to 64.
TEST(ImageTest, PngRoundTrip)
{
    Image image = TwoColourImage();
    {
        ImagePixelLock lock;
        ASSERT_TRUE(lock.Lock(image));
        uint8_t* p = lock.PixelAt(0, 0);
        p[0] = 0;
        p[1] = 0;
        p[2] = 64;
        p[3] = 128;  // half-transparent red, premultiplied
    }
    std::vector<uint8_t> png;
    ASSERT_TRUE(image.EncodePng(png));
    Image decoded;
    ASSERT_TRUE(decoded.DecodeFromMemory(png.data(), png.size()));
    EXPECT_EQ(decoded.Width(), 4);
    EXPECT_EQ(decoded.Height(), 4);
    EXPECT_EQ(ReadPixel(decoded, 3, 3), kRed);
    EXPECT_EQ(ReadPixel(decoded, 0, 3), kBlue);
    // Pixel lists red first, while the bytes written above had blue first.
    EXPECT_EQ(ReadPixel(decoded, 0, 0), (Pixel{64, 0, 0, 128}));
}

TEST(ImageTest, DecodeRejectsBadInput)
{
    Image image;
    const char text[] = "not an image at all, not even close to one";
    EXPECT_FALSE(image.DecodeFromMemory(text, sizeof(text)));
    // A null pointer is refused even though the size given with it is not zero.
    EXPECT_FALSE(image.DecodeFromMemory(nullptr, 10));
    EXPECT_EQ(image.PixelKind(), 0);

    std::vector<uint8_t> png;
    ASSERT_TRUE(TwoColourImage().EncodePng(png));
    // Cut short: the header is there but the data is not.
    EXPECT_FALSE(image.DecodeFromMemory(png.data(), png.size() / 2));
    // The first 20 bytes of a PNG end right after the width, so even the height is missing.
    EXPECT_FALSE(image.DecodeFromMemory(png.data(), 20));

    // A header claiming a huge size is refused before anything is allocated.
    std::vector<uint8_t> huge = png;
    const uint8_t side[4] = {0x00, 0x01, 0x00, 0x00};  // 65536
    // In a PNG the width sits at byte 16 and the height at byte 20, both with the high byte first.
    std::memcpy(huge.data() + 16, side, 4);
    std::memcpy(huge.data() + 20, side, 4);
    EXPECT_FALSE(image.DecodeFromMemory(huge.data(), huge.size()));
}

// An empty destination takes the size of the source part, and the source is clipped to the image
// before that size is taken. For example, {2, 0, 40, 40} becomes {2, 0, 4, 4}, which is 2 × 4
// pixels, all red.
TEST(ImageTest, DrawImageSourceAndDestinationRules)
{
    const Image image = TwoColourImage();
    struct Case {
        const char* name;
        RectF destination;
        RectI source;
        RectI expectedInk;
        // Only the column is given; the row tested is the top of expectedInk.
        int redX;  // a pixel expected red, -1 for none
    };
    const Case cases[] = {
        {"all-zero source draws the whole image", {2, 2, 6, 6}, {0, 0, 0, 0}, {2, 2, 6, 6}, 5},
        {"empty destination takes the source size", {3, 1, 3, 1}, {0, 0, 0, 0}, {3, 1, 7, 5}, 6},
        {"empty destination with a part of the source", {0, 0, 0, 0}, {2, 0, 4, 2}, {0, 0, 2, 2}, 1},
        {"source right beyond the image is clipped", {0, 0, 0, 0}, {2, 0, 40, 40}, {0, 0, 2, 4}, 0},
        {"negative source left starts at 0", {0, 0, 0, 0}, {-5, -5, 2, 2}, {0, 0, 2, 2}, -1},
        {"source left at the image width draws nothing", {0, 0, 8, 8}, {4, 0, 8, 4}, {0, 0, 0, 0}, -1},
        {"source top beyond the image draws nothing", {0, 0, 8, 8}, {0, 9, 4, 12}, {0, 0, 0, 0}, -1},
        {"scaled into the destination", {0, 0, 8, 8}, {0, 0, 0, 0}, {0, 0, 8, 8}, 7},
    };
    for (const Case& c : cases) {
        // A new surface for each case keeps the ink of one case out of the bounds of the next.
        DrawingSurface s(10, 10);
        s.canvas.DrawImage(image, c.destination, c.source);
        EXPECT_EQ(s.Ink(), c.expectedInk) << c.name;
        if (c.redX >= 0) {
            EXPECT_EQ(s.At(c.redX, c.expectedInk.top), kRed) << c.name;
        }
    }
}

// Smoothing while stretching may read only inside the source part, and opacity must scale colour
// and alpha alike.
TEST(ImageTest, DrawImageSourcePartDoesNotBleedAndOpacityBlends)
{
    const Image image = TwoColourImage();
    DrawingSurface s(8, 4);
    // Only the red half, stretched to 8 pixels: no blue may bleed in at the left edge.
    s.canvas.DrawImage(image, RectF{0, 0, 8, 4}, RectI{2, 0, 4, 4});
    // The source pixel just left of the part is blue, so a sampler reaching past the part would
    // tint this column first.
    EXPECT_EQ(s.At(0, 0), kRed);
    EXPECT_EQ(s.At(7, 3), kRed);

    DrawingSurface half(4, 4);
    half.canvas.DrawImage(image, RectF{}, RectI{}, 0.5f);
    const Pixel p = half.At(3, 0);
    // Half of 255 is 127.5, so rounding either way is accepted. Red falls with alpha because the
    // colour is premultiplied.
    EXPECT_NEAR(p.a, 128, 1);
    EXPECT_NEAR(p.r, 128, 1);
}

TEST(ImageTest, DrawImageOfAnEmptyImageOrUnboundCanvasDoesNothing)
{
    Image empty;
    DrawingSurface s(4, 4);
    s.canvas.DrawImage(empty, RectF{0, 0, 4, 4});
    EXPECT_EQ(s.Ink(), (RectI{}));
    Canvas unbound;
    // There is no target to look at afterwards; the test is that the call returns.
    unbound.DrawImage(TwoColourImage(), RectF{0, 0, 4, 4});
}

// A canvas that has already drawn an image must see what is later drawn into it, not a copy kept
// from the first time.
TEST(ImageTest, AfterEndDrawAnotherCanvasSeesTheNewPixels)
{
    Image image;
    ASSERT_TRUE(image.Create(2, 2));
    Canvas writer;
    ASSERT_TRUE(writer.BeginImage(image));
    writer.BeginDraw();
    writer.Clear(kOpaqueRed);
    writer.EndDraw();
    DrawingSurface s(2, 2);
    s.canvas.DrawImage(image, RectF{});
    EXPECT_EQ(s.At(0, 0), kRed);

    // The writer stays bound to the image after EndDraw, so a second pass needs no new BeginImage.
    writer.BeginDraw();
    writer.Clear(kOpaqueBlue);
    writer.EndDraw();
    s.canvas.DrawImage(image, RectF{});
    EXPECT_EQ(s.At(0, 0), kBlue);
}

// Callers may draw on a layer without pixels and need not check Bound first; the four drawing
// calls only have to return.
TEST(OffscreenLayerTest, ZeroSizedLayerIsUnboundAndDrawsNothing)
{
    OffscreenLayer layer(0, 0);
    EXPECT_FALSE(layer.Bound());
    EXPECT_FALSE(layer.Canvas().HasTarget());
    EXPECT_EQ(layer.Image().PixelKind(), 0);
    layer.Canvas().BeginDraw();
    layer.Canvas().Clear(kOpaqueRed);
    layer.Canvas().DrawLine(0, 0, 5, 5);
    layer.Canvas().EndDraw();
}

// Unlike Image::Create, which keeps the pixels at an unchanged size, Resize starts blank every
// time.
TEST(OffscreenLayerTest, ResizeAlwaysGivesFreshPixels)
{
    OffscreenLayer layer(4, 4);
    ASSERT_TRUE(layer.Bound());
    layer.Canvas().BeginDraw();
    layer.Canvas().Clear(kOpaqueRed);
    layer.Canvas().EndDraw();
    EXPECT_EQ(ReadPixel(layer.Image(), 1, 1), kRed);
    ASSERT_TRUE(layer.Resize(4, 4));
    EXPECT_EQ(ReadPixel(layer.Image(), 1, 1), kNone);
    ASSERT_TRUE(layer.Resize(6, 3));
    EXPECT_EQ(layer.Image().Width(), 6);
    // A refused size does not keep the 6 × 3 layer: it is left unbound and its canvas without a
    // target.
    EXPECT_FALSE(layer.Resize(-1, 3));
    EXPECT_FALSE(layer.Bound());
    EXPECT_FALSE(layer.Canvas().HasTarget());
}

// Bound follows the canvas's target, so resetting the canvas from outside unbinds the layer, and a
// Resize to the same size has to bind it again.
TEST(OffscreenLayerTest, LayerWhoseCanvasLostItsTargetIsUnboundUntilResized)
{
    OffscreenLayer layer(4, 4);
    ASSERT_TRUE(layer.Bound());
    layer.Canvas().Reset();  // what a failed drawing pass does to the canvas
    EXPECT_FALSE(layer.Bound());
    ASSERT_TRUE(layer.Resize(4, 4));
    EXPECT_TRUE(layer.Bound());
    EXPECT_TRUE(layer.Canvas().HasTarget());
}

TEST(CachedBitmapTest, HoldsItsExtentAndBitmap)
{
    CachedBitmap entry;
    entry.x1 = -3;
    entry.y1 = -2;
    entry.x2 = 4;
    entry.y2 = 5;
    // The extent may start below zero; the width is 4 - (-3) = 7 and the height 5 - (-2) = 7.
    ASSERT_TRUE(entry.bitmap.Create(entry.x2 - entry.x1, entry.y2 - entry.y1));
    CachedBitmap moved = std::move(entry);
    EXPECT_EQ(moved.bitmap.Width(), 7);
    // The moved-from entry is read on purpose: its bitmap must be left without pixels.
    EXPECT_EQ(entry.bitmap.PixelKind(), 0);
}

}  // namespace
}  // namespace Velkor
