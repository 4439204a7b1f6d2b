// The canvas drawing its image in horizontal bands on several threads (Canvas::DrawInBands).
//
// Each band is drawn on a Cairo image surface of its own made over the band's rows of the image's pixels, at the
// image's stride, with the device offset set to the band's top, so that the band's canvas draws in the image's
// coordinates. Contexts of several threads never share one surface: Cairo keeps state in a surface that its
// contexts change as they draw, and several contexts clipped to bands of one surface give other pixels than one
// context drawing the whole; a surface of its own per band gives the pixels of the whole, texts included.
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <utility>
#include <vector>

#include "render/BandWorkers.h"
#include "render/internal/CanvasImpl.h"

namespace Velkor {

namespace {

// The canvases of the bands, one for each band index, kept between drawings for their polygon coverages. Used only
// by the drawing that has the band workers (RunOnBandWorkers lets one drawing at a time have them), band i on the
// thread that draws band i. Never destroyed: a worker left running by a stop that timed out may still use one.
std::array<Canvas, kMostDrawingBands>& BandCanvases()
{
    static auto* canvases = new std::array<Canvas, kMostDrawingBands>;
    return *canvases;
}

// A context on a surface of its own over the rows top to bottom of the image's pixels, drawing in the image's
// coordinates; null when either cannot be made.
cairo_t* BandContext(unsigned char* pixels, int width, int stride, int top, int bottom)
{
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels + static_cast<ptrdiff_t>(top) * stride,
                                                                   CAIRO_FORMAT_ARGB32, width, bottom - top, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_set_device_offset(surface, 0.0, -static_cast<double>(top));
    cairo_t* cr = CreateCanvasContext(surface);
    cairo_surface_destroy(surface);  // the context, if any, holds it
    return cr;
}

}  // namespace

bool Canvas::DrawInBands(int count, const std::function<void(Canvas& band, const ImageBand& rows)>& draw)
{
    int width = 0;
    int height = 0;
    if (count < 2 || count > kMostDrawingBands || !TargetSize(width, height) || height < count) {
        return false;
    }
    std::vector<int> borders;
    for (int i = 1; i < count; ++i) {
        borders.push_back(static_cast<int>(static_cast<int64_t>(height) * i / count));
    }
    return DrawInBands(std::span<const int>(borders), draw);
}

bool Canvas::DrawInBands(std::span<const int> borders,
                         const std::function<void(Canvas& band, const ImageBand& rows)>& draw)
{
    Impl& d = *impl_;
    const int count = static_cast<int>(borders.size()) + 1;
    // Inside a text operation the calling thread would keep a thread that waits to run alone, and with it the bands'
    // text operations, waiting while it waits for the bands.
    if (count < 2 || count > kMostDrawingBands || InTextOperation() || d.cr == nullptr || d.recorder != nullptr ||
        d.dryRun || !d.clips.empty() || d.singularTransform || !(d.state.transform == Matrix2x3::Identity()) ||
        (d.targetKind != CanvasTarget::Image && d.targetKind != CanvasTarget::Window)) {
        return false;
    }
    cairo_surface_t* target = cairo_get_target(d.cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    double offsetX = 0.0;
    double offsetY = 0.0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    cairo_surface_flush(target);
    unsigned char* pixels = cairo_image_surface_get_data(target);
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    const int stride = cairo_image_surface_get_stride(target);
    if (pixels == nullptr || offsetX != 0.0 || offsetY != 0.0) {
        return false;
    }
    for (size_t i = 0; i < borders.size(); ++i) {
        if (borders[i] <= (i == 0 ? 0 : borders[i - 1]) || borders[i] >= height) {
            return false;
        }
    }

    // Every band's context is made before any band is drawn, so that a band that cannot have one draws nothing at
    // all instead of leaving the image half drawn.
    std::vector<cairo_t*> contexts;
    std::vector<ImageBand> bands;
    for (int i = 0; i < count; ++i) {
        ImageBand band;
        band.index = i;
        band.count = count;
        band.top = i == 0 ? 0 : borders[static_cast<size_t>(i - 1)];
        band.bottom = i == count - 1 ? height : borders[static_cast<size_t>(i)];
        cairo_t* cr = BandContext(pixels, width, stride, band.top, band.bottom);
        if (cr == nullptr) {
            break;
        }
        contexts.push_back(cr);
        bands.push_back(band);
    }
    const auto release = [&] {
        for (cairo_t* cr : contexts) {
            if (cr != nullptr) {
                cairo_destroy(cr);
            }
        }
    };
    if (static_cast<int>(contexts.size()) != count) {
        release();
        return false;
    }
    // Flushes a band canvas's drawing and unbinds it (letting its context go) at the end of the band, by any way out.
    struct BandRelease {
        Impl& band;
        explicit BandRelease(Impl& value) : band(value) {}
        ~BandRelease()
        {
            if (band.cr != nullptr) {
                cairo_surface_flush(cairo_get_target(band.cr));
            }
            band.Unbind();
        }
        BandRelease(const BandRelease&) = delete;
        BandRelease& operator=(const BandRelease&) = delete;
    };
    const auto drawBand = [&](int index) {
        const auto at = static_cast<size_t>(index);
        Impl& band = *BandCanvases()[at].impl_;
        band.Unbind();
        // The band's context goes with its canvas's target however the band ends, after its text operation; the guard
        // is there before the context is handed over, so that a throw while the state is copied (its font family is
        // a string) leaves no context bound.
        BandRelease ended(band);
        band.cr = std::exchange(contexts[at], nullptr);
        band.state = d.state;
        band.targetKind = CanvasTarget::Band;
        band.bandTop = bands[at].top;
        band.imageHeight = height;
        // One text operation for the band's whole drawing, so that its texts take the text gate once rather than
        // twice each; it ends before the calling thread waits for the other bands.
        TextOperation operation;
        draw(BandCanvases()[at], bands[at]);
    };
    // A band that failed has ended with every other: what they drew stays, and the failure goes on to the caller.
    bool drawn = false;
    std::exception_ptr failure;
    try {
        drawn = RunOnBandWorkers(count, drawBand);
    } catch (...) {
        failure = std::current_exception();
    }
    release();
    cairo_surface_mark_dirty(target);
    if (failure != nullptr) {
        std::rethrow_exception(failure);
    }
    return drawn;
}

}  // namespace Velkor
