// Off-screen pixels: images of 32-bit premultiplied blue, green, red, alpha pixels, the write lock on them, the
// record that the painters' bitmap caches keep, and the shared reference to an image's pixels that a canvas holds
// while the image is its fill.
//
// Pixel layout: rows of width × 4 bytes in the memory order blue, green, red, alpha, colour premultiplied by alpha;
// the stride is what the lock reports. A canvas colour (red, green, blue, alpha) compares with a pixel after swapping
// the first and third bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/CanvasTypes.h"

namespace Velkor {

// The pixels of an image as the drawing layer holds them; what lies behind the handle is private to render/.
struct PixelSurface;

// A counted reference to the pixels of an image; copies share the pixels. Empty when it refers to nothing.
class PixelsRef {
public:
    PixelsRef() = default;
    // Takes a new reference to the surface (none for null).
    explicit PixelsRef(PixelSurface* surface);
    PixelsRef(const PixelsRef& other);
    PixelsRef(PixelsRef&& other) noexcept;
    PixelsRef& operator=(PixelsRef other) noexcept;
    ~PixelsRef();

    void Release();
    PixelSurface* Get() const { return surface_; }
    explicit operator bool() const { return surface_ != nullptr; }
    friend bool operator==(const PixelsRef& x, const PixelsRef& y) { return x.surface_ == y.surface_; }

private:
    PixelSurface* surface_ = nullptr;
};

// The base of images: the pixel kind (0 no pixels, 1 premultiplied BGRA pixels) and the size.
class ImageBase {
public:
    virtual ~ImageBase() = default;
    // Forgets the pixels: kind, width and height 0.
    virtual void Clear();

    int PixelKind() const { return pixelKind_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

protected:
    int pixelKind_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// An image. A new image holds nothing (kind 0, size 0 × 0). Not copyable; moving hands the pixels over.
class Image : public ImageBase {
public:
    // Largest side and pixel count accepted from encoded input.
    static constexpr int kMaxDecodedSide = 16384;
    static constexpr int64_t kMaxDecodedPixels = int64_t{1} << 26;

    Image() = default;
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;

    // False when either side is ≤ 0 (the image is left as it was). True at once, keeping the pixels, when the image
    // already holds pixels of its own of exactly that size; otherwise the pixels are replaced by new transparent ones.
    bool Create(int width, int height);
    // Makes the image a view of pixels held elsewhere (rows of stride bytes in the layout above), which must stay
    // valid while the image refers to them. False, and the image left as it was, for null pixels, a side ≤ 0 or a
    // stride the drawing layer cannot take (shorter than a row, or not a multiple of 4).
    bool WrapPixels(uint8_t* pixels, int width, int height, int stride);
    // The pixels the image views, when WrapPixels made it; null otherwise.
    const uint8_t* WrappedPixels() const { return wrapped_; }
    // Decodes a PNG image into the image. False for bytes that are not a PNG image, a damaged one or one larger than
    // the limits above; a failure after the size was known leaves an image of that size with unspecified pixels.
    bool DecodeFromMemory(const void* bytes, size_t count);
    // The pixels as a PNG image (straight alpha), appended to out; false for an image without pixels.
    bool EncodePng(std::vector<uint8_t>& out) const;
    void Clear() override;

    bool HasBitmap() const { return surface_ != nullptr && pixelKind_ == 1; }
    // The pixels for the drawing layer's own use.
    PixelSurface* NativeSurface() const { return surface_; }
    PixelsRef Pixels() const { return PixelsRef(surface_); }

private:
    PixelSurface* surface_ = nullptr;
    uint8_t* wrapped_ = nullptr;
};

// A write lock on all pixels of an image. Unlock (also on destruction) hands the written pixels back to the image.
class ImagePixelLock {
public:
    ImagePixelLock() = default;
    ~ImagePixelLock() { Unlock(); }
    ImagePixelLock(const ImagePixelLock&) = delete;
    ImagePixelLock& operator=(const ImagePixelLock&) = delete;

    // Drops any previous lock; false for an image without pixels.
    bool Lock(Image& image);
    void Unlock();

    bool Locked() const { return data_ != nullptr; }
    int Stride() const { return stride_; }
    uint32_t BufferSize() const { return bufferSize_; }
    uint8_t* Data() const { return data_; }
    // The four bytes (blue, green, red, alpha) of the pixel at (x, y); the caller keeps x and y inside the image.
    uint8_t* PixelAt(int x, int y) const { return data_ + static_cast<ptrdiff_t>(y) * stride_ + x * 4; }

    // The box (right and bottom exclusive) of the pixels that differ from the colour in any of red, green, blue and
    // alpha, and true; all zero and false when nothing is locked or every pixel equals the colour.
    bool FindContentBounds(const Color& colour, RectI& bounds) const;

private:
    // The locked pixels stay referenced until Unlock, even if the image lets go of them first.
    PixelsRef pixels_;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    uint32_t bufferSize_ = 0;
    uint8_t* data_ = nullptr;
};

// One entry of a painter's bitmap cache: the pixel extent around the symbol's pivot (right and bottom exclusive)
// and the rendered bitmap of (x2 − x1) × (y2 − y1) pixels, released with the record.
struct CachedBitmap {
    int16_t x1 = 0;
    int16_t y1 = 0;
    int16_t x2 = 0;
    int16_t y2 = 0;
    Image bitmap;
};

// A 64-bit fingerprint of the pixels of width × height 32-bit pixels in rows of stride bytes (the padding after each
// row is not read): frames with equal fingerprints are taken to be the same picture. 0 for no pixels.
uint64_t PixelFingerprint(const uint8_t* pixels, int width, int height, int stride);

}  // namespace Velkor
