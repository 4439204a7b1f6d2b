/*
 * Keeps 32-bit pixel pictures on Cairo image surfaces, either allocated here or laid over a
 * caller's buffer, and moves pixels in and out as PNG data, through direct memory access and as a
 * hash. An image owns one reference to its surface, and a PixelsRef adds another, so a surface
 * held by a pixel lock survives the image being cleared or refilled. Direct access runs from Lock
 * to Unlock: the first flushes Cairo's pending drawing before giving out the address, the second
 * tells Cairo the bytes may have changed.
 */
#include "render/Image.h"

#include <cstring>
#include <utility>

#include <xxhash.h>

#include "base/LittleEndian.h"
#include "render/internal/GraphicsInternal.h"

namespace Velkor {

// Takes a reference of its own, so the caller keeps the one it had; a null surface gives an empty
// holder.
PixelsRef::PixelsRef(PixelSurface* surface)
    : surface_(surface != nullptr ? ToPixelSurface(cairo_surface_reference(CairoSurface(surface))) : nullptr)
{
}

PixelsRef::PixelsRef(const PixelsRef& other) : PixelsRef(other.surface_) {}

PixelsRef::PixelsRef(PixelsRef&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}

// The parameter is already a copy or a moved value, so after the swap its destructor drops the old
// surface, and self-assignment does no harm.
PixelsRef& PixelsRef::operator=(PixelsRef other) noexcept
{
    std::swap(surface_, other.surface_);
    return *this;
}

PixelsRef::~PixelsRef()
{
    Release();
}

void PixelsRef::Release()
{
    if (surface_ != nullptr) {
        cairo_surface_destroy(CairoSurface(std::exchange(surface_, nullptr)));
    }
}

void ImageBase::Clear()
{
    pixelKind_ = 0;
    width_ = 0;
    height_ = 0;
}

Image::~Image()
{
    Clear();
}

Image::Image(Image&& other) noexcept
{
    *this = std::move(other);
}

Image& Image::operator=(Image&& other) noexcept
{
    // Without this test a self-move would clear the surface it is about to take.
    if (this != &other) {
        Clear();
        surface_ = std::exchange(other.surface_, nullptr);
        wrapped_ = std::exchange(other.wrapped_, nullptr);
        pixelKind_ = std::exchange(other.pixelKind_, 0);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

bool Image::Create(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return false;
    }
    // An owned surface of the same size is kept with its old pixels, so callers cannot count on a
    // blank picture. A wrapped buffer is not reused, since its memory belongs to the caller.
    if (HasBitmap() && wrapped_ == nullptr && width_ == width && height_ == height) {
        return true;
    }
    Clear();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through an error surface rather than null. The old picture is already
    // gone here, so a failed creation leaves the image empty.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    surface_ = ToPixelSurface(surface);
    pixelKind_ = 1;
    width_ = width;
    height_ = height;
    return true;
}

// The pixels are used in place, so the buffer must outlive the surface and every reference to it.
// A width of 10 needs a stride of at least 40 bytes: 44 passes, 42 fails as no multiple of 4.
bool Image::WrapPixels(uint8_t* pixels, int width, int height, int stride)
{
    if (pixels == nullptr || width <= 0 || height <= 0 ||
        stride < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) || stride % 4 != 0) {
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    // Dropped only once the new surface exists, so a refused buffer leaves the previous picture
    // untouched.
    Clear();
    surface_ = ToPixelSurface(surface);
    wrapped_ = pixels;
    pixelKind_ = 1;
    width_ = width;
    height_ = height;
    return true;
}

void Image::Clear()
{
    if (surface_ != nullptr) {
        cairo_surface_destroy(CairoSurface(std::exchange(surface_, nullptr)));
    }
    wrapped_ = nullptr;
    ImageBase::Clear();
}

namespace {

struct MemoryStream {
    const unsigned char* data;
    size_t size;
    size_t position;
};

cairo_status_t ReadFromMemory(void* closure, unsigned char* out, unsigned int length)
{
    auto* stream = static_cast<MemoryStream*>(closure);
    // Position never passes size, so the subtraction cannot wrap, as adding length to position
    // could. A short remainder is an error, not a partial read.
    if (length > stream->size - stream->position) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(out, stream->data + stream->position, length);
    stream->position += length;
    return CAIRO_STATUS_SUCCESS;
}

// Reads the size from the PNG signature and header chunk; false when the bytes do not start a PNG image.
bool PngSize(const unsigned char* bytes, size_t count, uint32_t& width, uint32_t& height)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes cover the signature (8), chunk length (4), type (4), header data (13) and checksum
    // (4); the checksum is not compared here.
    if (count < 33 || std::memcmp(bytes, kSignature, 8) != 0 || LoadBigEndian<uint32_t>(bytes + 8) != 13 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return false;
    }
    width = LoadBigEndian<uint32_t>(bytes + 16);
    height = LoadBigEndian<uint32_t>(bytes + 20);
    return true;
}

}  // namespace

bool Image::DecodeFromMemory(const void* bytes, size_t count)
{
    if (bytes == nullptr) {
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // The size is judged from the header before decoding, so a small file cannot ask for a huge
    // surface. The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32.
    if (!PngSize(static_cast<const unsigned char*>(bytes), count, width, height) || width == 0 || height == 0 ||
        width > kMaxDecodedSide || height > kMaxDecodedSide ||
        static_cast<int64_t>(width) * height > kMaxDecodedPixels) {
        return false;
    }
    MemoryStream stream{static_cast<const unsigned char*>(bytes), count, 0};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(ReadFromMemory, &stream);
    bool ok = cairo_surface_status(decoded) == CAIRO_STATUS_SUCCESS &&
              Create(cairo_image_surface_get_width(decoded), cairo_image_surface_get_height(decoded));
    if (ok) {
        // Copy converting to premultiplied BGRA with alpha (an opaque image gets alpha 255).
        cairo_t* cr = cairo_create(CairoSurface(surface_));
        // Replaces the destination, alpha included; the default operator would let pixels kept by
        // Create show through transparent parts.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, decoded, 0, 0);
        cairo_paint(cr);
        ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(CairoSurface(surface_));
    }
    cairo_surface_destroy(decoded);
    return ok;
}

namespace {

cairo_status_t AppendToVector(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::vector<uint8_t>*>(closure)->insert(static_cast<std::vector<uint8_t>*>(closure)->end(), data,
                                                        data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Appends to out without clearing it; a failure midway can leave part of a PNG there.
bool Image::EncodePng(std::vector<uint8_t>& out) const
{
    if (!HasBitmap()) {
        return false;
    }
    cairo_surface_flush(CairoSurface(surface_));
    return cairo_surface_write_to_png_stream(CairoSurface(surface_), AppendToVector, &out) == CAIRO_STATUS_SUCCESS;
}

bool ImagePixelLock::Lock(Image& image)
{
    // Ends any earlier lock first, so a failed call leaves this object unlocked.
    Unlock();
    if (!image.HasBitmap()) {
        return false;
    }
    cairo_surface_t* surface = CairoSurface(image.NativeSurface());
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    if (data == nullptr) {
        return false;
    }
    pixels_ = image.Pixels();
    width_ = image.Width();
    height_ = image.Height();
    data_ = data;
    stride_ = cairo_image_surface_get_stride(surface);
    bufferSize_ = static_cast<uint32_t>(stride_) * static_cast<uint32_t>(image.Height());
    return true;
}

void ImagePixelLock::Unlock()
{
    if (pixels_) {
        // Must precede the release, which may drop the last reference to the surface.
        cairo_surface_mark_dirty(CairoSurface(pixels_.Get()));
        pixels_.Release();
    }
    width_ = 0;
    height_ = 0;
    data_ = nullptr;
    stride_ = 0;
    bufferSize_ = 0;
}

// Compares stored bytes, so with partial alpha the colour must be given premultiplied. Right and
// bottom are exclusive: a single differing pixel at (3, 4) gives 3, 4, 4, 5.
bool ImagePixelLock::FindContentBounds(const Color& colour, RectI& bounds) const
{
    bounds = RectI{};
    if (data_ == nullptr) {
        return false;
    }
    const int width = width_;
    const int height = height_;
    auto differs = [&](int x, int y) {
        const uint8_t* p = PixelAt(x, y);
        return p[2] != colour.r || p[1] != colour.g || p[0] != colour.b || p[3] != colour.a;
    };
    auto columnDiffers = [&](int x) {
        for (int y = 0; y < height; ++y) {
            if (differs(x, y)) {
                return true;
            }
        }
        return false;
    };
    auto rowDiffers = [&](int y) {
        for (int x = 0; x < width; ++x) {
            if (differs(x, y)) {
                return true;
            }
        }
        return false;
    };
    int left = 0;
    while (left < width && !columnDiffers(left)) {
        ++left;
    }
    // Past this point some pixel is known to differ, so the remaining scans are sure to stop on
    // one.
    if (left == width) {
        return false;
    }
    int right = width - 1;
    while (right > left && !columnDiffers(right)) {
        --right;
    }
    int top = 0;
    while (top < height && !rowDiffers(top)) {
        ++top;
    }
    int bottom = height - 1;
    while (bottom > top && !rowDiffers(bottom)) {
        --bottom;
    }
    bounds = RectI{left, top, right + 1, bottom + 1};
    return true;
}

// Row padding is left out, so equal pictures with different strides hash alike: width 3 with
// stride 16 feeds 12 bytes per row. Zero stands for unusable arguments or a failed hash state.
uint64_t PixelFingerprint(const uint8_t* pixels, int width, int height, int stride)
{
    if (pixels == nullptr || width < 1 || height < 1 || stride < width * 4) {
        return 0;
    }
    const size_t row = static_cast<size_t>(width) * 4;
    if (static_cast<size_t>(stride) == row) {
        return XXH3_64bits(pixels, row * static_cast<size_t>(height));
    }
    XXH3_state_t* state = XXH3_createState();
    if (state == nullptr || XXH3_64bits_reset(state) == XXH_ERROR) {
        XXH3_freeState(state);
        return 0;
    }
    for (int y = 0; y < height; ++y) {
        XXH3_64bits_update(state, pixels + static_cast<size_t>(y) * static_cast<size_t>(stride), row);
    }
    const uint64_t fingerprint = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return fingerprint;
}

}  // namespace Velkor
