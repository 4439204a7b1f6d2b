// The one drawing context of the program. Every pixel the user sees is drawn through a canvas bound to a window's
// image or to an off-screen image: the caller sets a drawing state (colours, line, font, transform, clips) and calls
// shape, path, image and text operations that use it.
//
// Units are pixels of the bound target before the canvas transform. Drawing objects (brushes, image brush, text
// formats) are made lazily from the state and kept until the state they depend on changes; every setter compares the
// new value with the current one before dropping anything.
//
// A canvas is used by one thread at a time and is not handed between threads while bound.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/GeometryTypes.h"
#include "render/CanvasPath.h"
#include "render/CanvasTypes.h"
#include "render/Image.h"

namespace Velkor {

class CanvasRecorder;

// The drawing state: the part that Save pushes and Restore pops.
struct CanvasState {
    float lineWidth = 1.0f;
    LineCap lineCap = LineCap::Round;
    LineJoin lineJoin = LineJoin::Round;
    float miterLimit = 10.0f;
    // Strokes with antialiased edges; false covers whole pixels only (hard edges, and much cheaper for wide pens).
    bool strokeAntialias = true;
    Color strokeColor{0, 0, 0, 255};
    Color fillColor{0x80, 0x80, 0x80, 255};
    // The pixels used as a tiled fill when set; each state that holds them holds one reference.
    PixelsRef fillImage;
    // Maps brush space to user space.
    Matrix2x3 fillImageMatrix;
    int clipCount = 0;
    Matrix2x3 transform;
    // An empty family stands for "Consolas".
    std::wstring fontFamily;
    float fontSize = 12.0f;
    bool italic = false;
    bool bold = false;
    Color textColor{0, 0, 0, 255};
    int horizontalAlign = kAlignLeft;
    int verticalAlign = kAlignTop;
    bool ellipsis = false;
    // Wrapped text in a rectangle: a word broken between lines is drawn with a hyphen at the break.
    bool breakHyphens = true;
};

// How often the canvas made its drawing objects: for tests and benchmarks of the caching rules.
struct CanvasCacheStats {
    int strokeStyles = 0;
    int strokeBrushes = 0;
    int fillBrushes = 0;
    int imageBrushes = 0;
    int textBrushes = 0;
    int lineFormats = 0;
    int rectFormats = 0;
    // Texts laid out anew; a text drawn or measured again in the same font and shape reuses its kept layout.
    int textLayouts = 0;
    // Kept layouts measured; a layout is measured once and its box kept with it.
    int textBoxes = 0;
    // Coverages of whole-pixel polygons made (DrawPixelPolygon); a polygon of a shape met before reuses its own.
    int polygonCoverages = 0;
};

// The text layouts the calling thread keeps for reuse (the canvas's kept layouts are per thread): for tests and soak
// runs of the caching rules.
size_t KeptTextLayouts();

// What a canvas is bound to: a band is the rows of an image that a canvas of Canvas::DrawInBands draws.
enum class CanvasTarget : int { None = 0, Image = 1, Window = 3, Band = 4 };

// The rows of an image one band of Canvas::DrawInBands draws: from top to bottom (exclusive), in the image's
// coordinates; index 0 is the top band of count.
struct ImageBand {
    int index = 0;
    int count = 1;
    int top = 0;
    int bottom = 0;
};

// Where the frames of a window target go: the window layer shows each finished drawing pass on the screen.
class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;
    // The frame's pixels in the layout of Image (rows of premultiplied blue, green, red, alpha; stride bytes apart),
    // valid only during the call.
    virtual void PresentFrame(const uint8_t* pixels, int width, int height, int stride) = 0;
    // The window's own pixel buffer for a frame of the size, in the layout of Image, where a frame can be drawn in
    // place (PresentFrame is then given these pixels): rows of stride bytes, valid until the next call; null when
    // there is none (the default).
    virtual uint8_t* FrameBuffer(int width, int height, int& stride)
    {
        (void)width;
        (void)height;
        (void)stride;
        return nullptr;
    }
};

class Canvas {
public:
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;

    // --- Target ---
    // Binds to a new window image of the given size (premultiplied BGRA); the window layer presents WindowImage()
    // after each drawing pass. False (and no target) for a size that cannot be made.
    bool BeginWindow(int width, int height);
    // The same for a window that shows the frames: EndDraw hands every finished pass to the presenter (not owned;
    // it must outlive the binding; null presents nothing).
    bool BeginWindow(WindowPresenter* window, int width, int height);
    // A window target takes the window's new size: fresh pixels, the default drawing state, the same presenter.
    // False for any other target or a size that cannot be made (the canvas is then unbound).
    bool ResizeWindow(int width, int height);
    // Binds to the image, which must hold pixels and must outlive the binding. False otherwise.
    bool BeginImage(Image& image);
    bool HasTarget() const;
    CanvasTarget TargetKind() const;
    // The image a window target draws into; null unless bound to a window.
    const Image* WindowImage() const;
    // The size of the bound target's pixels (for a band, of the whole image it is a band of); false (sizes untouched)
    // without a target.
    bool TargetSize(int& width, int& height) const;
    // Starts a drawing pass on the bound target. A window target whose presenter offers a frame buffer of its size
    // draws into that buffer (when no state is saved and no clip is set; the drawing state is kept), else into an
    // image of its own.
    void BeginDraw();
    // Ends the drawing pass: the target's pixels are complete for readers of the image, and a window target's
    // presenter shows them. When the drawing context has failed for good the canvas unbinds (Reset) without
    // presenting, and its owner binds it again before drawing next.
    void EndDraw();
    // Back to unbound from any state: default state, empty stack, nothing cached.
    void Reset();

    // --- Drawing state (no target needed) ---
    void SetLineWidth(float width);
    void SetLineCap(LineCap cap);
    void SetLineJoin(LineJoin join);
    void SetMiterLimit(float limit);
    // Strokes of paths with antialiased edges (the default) or covering whole pixels only.
    void SetStrokeAntialias(bool antialias);
    void SetStrokeColor(const Color& colour);
    // Sets the fill colour and makes it the fill source (an image fill is removed even when the colour is the same).
    void SetColor(const Color& colour);
    // Makes the image's pixels the fill source, tiled in both directions; the matrix maps brush space to user space.
    // Nothing happens when the image holds no pixels.
    void SetImageBrush(const Image& image, const Matrix2x3& matrix = Matrix2x3::Identity());
    void SetTextColor(const Color& colour);
    void SetFont(std::wstring_view family, float size, bool italic, bool bold);
    static bool SameFontFamily(std::wstring_view a, std::wstring_view b);
    // Horizontal: 1 centre, 2 trailing (right), others leading. Vertical: 2 centre, 1 far (bottom), others near.
    void SetTextAlign(int horizontal, int vertical);
    // For text in a rectangle: false wraps words over lines, true keeps one line trimmed with an ellipsis.
    void SetEllipsis(bool ellipsis);
    // For wrapped text in a rectangle: true (the default) draws a hyphen where a word is broken between lines, false
    // breaks it without adding a character (a path, which a reader copies as it shows).
    void SetBreakHyphens(bool hyphens);
    void ResetState();
    const CanvasState& State() const;
    bool HasImageFill() const;

    // --- Transform, clip and state stack (nothing without a target) ---
    // Each transform operation is applied to points before the current transform.
    void Scale(float sx, float sy);
    void Translate(float tx, float ty);
    // Positive angles turn clockwise on the screen (y points down).
    void Rotate(float degrees);
    void Transform(const Matrix2x3& matrix);
    // Pushes an axis-aligned clip: the device-space box of the rectangle under the current transform. Only Restore
    // removes clips.
    void ClipRect(float left, float top, float right, float bottom);
    void Save();
    void Restore();
    int SavedStateCount() const;

    // --- Drawing (nothing without a target or when a drawing object cannot be made) ---
    // Replaces every pixel inside the clips with the colour (no blending, transform ignored).
    void Clear(const Color& colour);
    void DrawLine(float x1, float y1, float x2, float y2);
    void DrawRect(float left, float top, float right, float bottom, PaintMode mode);
    void DrawRect(const RectF& rect, PaintMode mode) { DrawRect(rect.left, rect.top, rect.right, rect.bottom, mode); }
    // DrawRect filling only.
    void FillRect(float left, float top, float right, float bottom)
    {
        DrawRect(left, top, right, bottom, PaintMode::Fill);
    }
    // A rectangle with elliptical corners of radii rx, ry (each clamped to half the side).
    void DrawRoundedRect(float left, float top, float right, float bottom, float rx, float ry, PaintMode mode);
    // The ellipse inscribed in the rectangle.
    void DrawEllipse(float left, float top, float right, float bottom, PaintMode mode);
    void DrawEllipse(const RectF& rect, PaintMode mode)
    {
        DrawEllipse(rect.left, rect.top, rect.right, rect.bottom, mode);
    }
    // DrawEllipse, for circles drawn again and again (a recorder logs it as that ellipse). A circle, filled (radius
    // up to 64 pixels) or stroked with the pen (up to 1,500), is drawn by Cairo once per radii, paint and colour on
    // small images along its outline (render/internal/CircleStamps.h), which Cairo then paints at the centre, when
    // the canvas draws without a transform, with antialiased strokes, a fill colour and clips on whole pixels, and
    // the centre lies on a whole pixel (within 1/64): many times faster for large circles. Cairo's pixels but for
    // rounding (an edge pixel may come out a step apart); where the target's edge or a clip cuts a circle, Cairo cuts
    // the outline before rasterising it and a few pixels along the cut come out a little differently. Otherwise,
    // and while circle stamps are off, it is DrawEllipse.
    void DrawRepeatedCircle(float left, float top, float right, float bottom, PaintMode mode);
    // DrawRepeatedCircle for each circle of the list in order (fills in the fill colour, strokes with the pen). When
    // every one of them can be stamped, their stamps are painted a band of the target's rows at a time, each band's
    // circles in their order: every pixel is painted by the same circles in the same order as one by one, while the
    // band's rows stay in the processor's cache. Otherwise, and with a recorder, one by one.
    struct RepeatedCircle {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
        PaintMode mode = PaintMode::Stroke;
    };
    void DrawRepeatedCircles(const RepeatedCircle* circles, size_t count);
    // Circle stamps for every canvas of the process (on from the start): tests and benchmarks compare the two ways.
    static void EnableCircleStamps(bool on);
    static bool CircleStampsEnabled();
    // The stamps the calling thread keeps (each thread its own), and dropping them.
    struct CircleStampStats {
        size_t stamps = 0;
        size_t bytes = 0;
    };
    static CircleStampStats ThreadCircleStamps();
    static void DropThreadCircleStamps();

    // Paths: MoveTo starts a figure (ending an open one open); segments add to the open figure; EndPath paints the
    // whole path with the even-odd rule and releases it. A figure ended open fills as closed and strokes without its
    // closing segment.
    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    // Elliptical arc to (x, y), rotation 0; sweep counter-clockwise on the screen when the flag is set.
    void ArcTo(float x, float y, float radiusX, float radiusY, bool largeArc, bool counterClockwise);
    void BezierTo(float x1, float y1, float x2, float y2, float x3, float y3);
    void QuadraticBezierTo(float cx, float cy, float x, float y);
    void ClosePath();
    void EndPath(PaintMode mode);
    // Paints a path built apart from the canvas, as EndPath does.
    void DrawPath(const CanvasPath& path, PaintMode mode);
    // Paints the closed polygon of the corners (whole pixels) with the mode as DrawPath paints the path that runs
    // through them and closes, and logs it as that path: for the many small symbols of the overlays, most of them of
    // a few shapes. While the transform only moves by whole pixels and the clips lie on whole pixels, the coverage of
    // the polygon's fill, and of its outline with the pen, is had from Cairo once for each shape that comes again and
    // kept (the least recently used are let go), and the polygon is painted in its colour through that coverage
    // where it lies wholly inside the target and the clips: a fill in a translucent colour, and an outline in a
    // translucent colour or without antialiasing, as Cairo paints them itself, pixel for pixel. Anything else is
    // painted as DrawPath paints it.
    void DrawPixelPolygon(std::span<const IntPoint> corners, PaintMode mode);

    // Draws the source part of the image (whole image when the source is all zero; clipped to the image; nothing
    // when its left or top lies at or beyond the image) into the destination (an empty destination takes the source
    // size), with linear interpolation and the opacity.
    void DrawImage(const Image& image, const RectF& destination, const RectI& source = RectI{}, float opacity = 1.0f);
    // Draws the source part of the image (whole image when the source is all zero; clipped to the image) at 1:1 with
    // its top-left corner at (x, y): each pixel over the one it lands on, no interpolation.
    void DrawImageAt(const Image& image, int x, int y, const RectI& source = RectI{});

    // Replaces the pixels under the whole image placed with its top-left corner at the device pixel (x, y) with the
    // image's own, inside the clips: no blending, the transform ignored. For an opaque image the result is what
    // DrawImage at that place gives over any background, without the blending.
    void CopyImage(const Image& image, int x, int y);

    // --- Text (the text colour; one code point per unit) ---
    // One line, not wrapped, its layout box's top-left corner at (x, y).
    void DrawText(float x, float y, std::wstring_view text);
    // Laid out in the rectangle with the alignment codes, word wrap or one-line ellipsis.
    void DrawTextInRect(float x, float y, float width, float height, std::wstring_view text);
    // The box of the one-line text at (x, y); trailing white space is not measured. Zeros without a target.
    RectF MeasureText(float x, float y, std::wstring_view text);
    // The box of the text laid out in the rectangle: with tight, the box of the text itself; without, spanning the
    // whole given width from x. Zeros without a target.
    RectF MeasureTextInRect(float x, float y, float maxWidth, float maxHeight, std::wstring_view text, bool tight);
    // The lines of the text laid out in a rectangle of the width, as DrawTextInRect draws them: the characters of
    // each (the line break that ends a line, and white space ending a paragraph, left out), with a '-' appended where
    // a word broken between lines is drawn with a hyphen. Empty without a target.
    std::vector<std::wstring> TextLinesInRect(float width, std::wstring_view text);

    // True when the named drawing objects exist or could be made (false without a target).
    bool EnsureStrokeStyle();
    bool EnsureBrush();
    bool EnsureTextFormat();
    bool EnsureRectTextFormat();

    // --- Drawing in bands ---
    // Draws into the bound image in horizontal bands on several threads at once: cuts the image's rows into count
    // bands of nearly equal height and calls draw once for each band, with a canvas bound to that band's rows alone,
    // band 0 on the calling thread and the others on the band workers (render/BandWorkers.h), and returns when every
    // band is drawn. A band's canvas draws in the image's coordinates on a drawing surface of its own over the band's
    // rows (the image's pixels, no copy), so bands drawn at the same time share no drawing state and touch no pixel
    // of another band; it starts in this canvas's drawing state each time, and keeps the polygon coverages it made
    // (DrawPixelPolygon) for the band of the same index in later drawings. What a figure paints on a band's rows is
    // what it paints on them drawn on the whole image: Cairo cuts it at the band's edges, and a kept coverage is used
    // wherever it lies wholly inside the image, as on the whole image. False, with nothing drawn, when the canvas
    // cannot hand its image out in bands: count below 2 or above the workers' most, fewer rows than bands, no image
    // or window target, a transform, a clip, a recorder or a dry run, a band canvas, a caller inside a text operation
    // of the drawing layer, or the band workers busy with another thread's image; the caller then draws on this
    // canvas itself. Each band draws inside one text operation of its thread (render/internal/GraphicsInternal.h),
    // so its texts pass the text gate once for the band. When a band's draw throws, the call returns only once every
    // band has ended and let its drawing surface go, then throws what the lowest failing band threw, as drawing in
    // one band would: what the bands drew stays in the image (draw nothing over it again), and the canvas and the band
    // workers serve the next drawing as before.
    bool DrawInBands(int count, const std::function<void(Canvas& band, const ImageBand& rows)>& draw);
    // The same in bands cut at the rows given (each where a band ends and the next begins, increasing, inside the
    // image): borders.size() + 1 bands. False as above, and for borders out of order or outside the image.
    bool DrawInBands(std::span<const int> borders,
                     const std::function<void(Canvas& band, const ImageBand& rows)>& draw);

    // Every primitive drawn from now on is also logged to the recorder (null stops logging; not owned).
    void SetRecorder(CanvasRecorder* recorder);
    // A recorder is logging.
    bool Recording() const;
    // While on, the canvas draws nothing: every primitive only goes to the recorder (texts are still laid out, and
    // measured as usual). The state, transform and clips change as ever.
    void SetDryRun(bool on);
    bool DryRun() const;
    const CanvasCacheStats& CacheStats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Velkor
