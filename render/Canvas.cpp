// The canvas: target, drawing state, transform and clips, shapes, paths and images. Text is in CanvasText.cpp.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "render/internal/CanvasImpl.h"
#include "render/internal/CircleStamps.h"

namespace Velkor {

namespace {

// Cairo reports a failed creation by returning a pattern in an error state, so a null test alone
// would let it through.
bool PatternOk(cairo_pattern_t* pattern)
{
    return pattern != nullptr && cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS;
}

// Fill, stroke, or fill then stroke; any other value paints nothing.
bool Paints(PaintMode mode)
{
    return mode == PaintMode::Fill || mode == PaintMode::Stroke || mode == PaintMode::FillStroke;
}

// True when every number is finite. Cairo puts its context into a lasting error state when it is handed an infinite
// or undefined translation or scale, so geometry that would need one draws nothing instead.
bool AllFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool Invertible(const Matrix2x3& m)
{
    // The determinant is taken in double to lose less to rounding. A scale of 0 on either axis
    // makes it 0, and the matrix then cannot be handed to Cairo.
    const double det = static_cast<double>(m.a) * m.e - static_cast<double>(m.b) * m.d;
    return std::isfinite(det) && det != 0.0 && std::isfinite(m.c) && std::isfinite(m.f);
}

// Adds an elliptical arc (rotation 0) from the current point (x1, y1) to (x2, y2), converting the end-point form to
// the centre form; radii too small to reach the end point are scaled up.
void AddEndpointArc(cairo_t* cr, double x1, double y1, const PathElement& e)
{
    const double x2 = e.v[0];
    const double y2 = e.v[1];
    double rx = std::fabs(e.v[2]);
    double ry = std::fabs(e.v[3]);
    // Coinciding end points do not determine an ellipse, so the arc adds nothing.
    if (x1 == x2 && y1 == y2) {
        return;
    }
    // An arc without a usable radius becomes a straight line, so the path still reaches the end
    // point.
    if (rx == 0 || ry == 0 || !AllFinite({x1, y1, x2, y2, rx, ry})) {
        cairo_line_to(cr, x2, y2);
        return;
    }
    const double hx = (x1 - x2) / 2;
    const double hy = (y1 - y2) / 2;
    const double lambda = hx * hx / (rx * rx) + hy * hy / (ry * ry);
    // Lambda above 1 means that the ellipse cannot span the two points. For points 10 apart with
    // radii of 4 it is 25 / 16, so the radii grow by 1.25 to 5, half the distance, and the arc is
    // a half circle.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const bool sweepPositive = !e.counterClockwise;  // clockwise on a y-down screen is the positive angle
    const double num = rx * rx * ry * ry - rx * rx * hy * hy - ry * ry * hx * hx;
    const double den = rx * rx * hy * hy + ry * ry * hx * hx;
    // After the radii were scaled up, num is zero except for rounding and may come out slightly
    // negative; the clamp keeps the square root defined.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses pass through both points, and the sign picks the centre. From (0, 0) to (6, 0)
    // with radii of 5, coef is 4/3: the small clockwise arc keeps it and gets the centre (3, 4),
    // while the large clockwise arc negates it and gets (3, -4).
    if (e.largeArc == sweepPositive) {
        coef = -coef;
    }
    const double cxp = coef * rx * hy / ry;
    const double cyp = -coef * ry * hx / rx;
    const double cx = cxp + (x1 + x2) / 2;
    const double cy = cyp + (y1 + y2) / 2;
    const double theta1 = std::atan2((hy - cyp) / ry, (hx - cxp) / rx);
    const double theta2 = std::atan2((-hy - cyp) / ry, (-hx - cxp) / rx);
    double delta = theta2 - theta1;
    // The difference is brought to the sign of the sweep by one full turn. From 170 to -170
    // degrees it is -340, which a positive sweep turns into 20.
    if (!sweepPositive && delta > 0) {
        delta -= 2 * M_PI;
    } else if (sweepPositive && delta < 0) {
        delta += 2 * M_PI;
    }
    if (!AllFinite({cx, cy, rx, ry, theta1, delta})) {
        cairo_line_to(cr, x2, y2);
        return;
    }
    // A unit circle is drawn under a scaled transform. Cairo transforms points as they are added
    // to the path, so restoring afterwards leaves the arc where it is and keeps the scale away
    // from later segments.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (delta > 0) {
        cairo_arc(cr, 0, 0, 1, theta1, theta1 + delta);
    } else {
        cairo_arc_negative(cr, 0, 0, 1, theta1, theta1 + delta);
    }
    cairo_restore(cr);
    // The arc ends on the end point up to rounding; make it exact for the segments that follow.
    cairo_line_to(cr, x2, y2);
}

}  // namespace

// Adds a closed ellipse as a figure of its own. The negated comparisons also turn away undefined
// radii, and a zero radius must not reach cairo_scale; in these cases the path is left as it was.
void AddEllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    if (!(rx > 0) || !(ry > 0) || !AllFinite({cx, cy, rx, ry})) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // Without a new sub-path cairo_arc would draw a line from the current point to the start of
    // the ellipse.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// ---------------------------------------------------------------------------------------------------------------
// Impl

Canvas::Impl::~Impl()
{
    DropAll();
    if (cr != nullptr) {
        cairo_destroy(cr);
    }
}

// The pointer is set to null as the pattern is released, and null tells the Ensure methods to make
// it again. Dropping twice does no harm.
void Canvas::Impl::DropPattern(cairo_pattern_t*& pattern)
{
    if (pattern != nullptr) {
        cairo_pattern_destroy(std::exchange(pattern, nullptr));
    }
}

void Canvas::Impl::DropLayout(PangoLayout*& layout)
{
    DropTextLayout(std::exchange(layout, nullptr));
}

void Canvas::Impl::DropTextFormats()
{
    DropLayout(lineFormat);
    DropLayout(rectFormat);
}

// Drops the objects made from the state but not the state itself, so whatever is needed next is
// made again from the current values.
void Canvas::Impl::DropAll()
{
    DropStrokeStyle();
    DropPattern(strokeBrush);
    DropPattern(fillBrush);
    DropPattern(imageBrush);
    DropPattern(textBrush);
    DropTextFormats();
}

// Brings the context's matrix in step with the state. A singular matrix would put the context into
// an error state, so it is only noted in singularTransform and Cairo keeps the matrix it had. The
// flag is worked out even without a context.
void Canvas::Impl::ApplyTransform()
{
    singularTransform = !Invertible(state.transform);
    if (cr == nullptr || singularTransform) {
        return;
    }
    cairo_matrix_t m = ToCairoMatrix(state.transform);
    cairo_set_matrix(cr, &m);
}

// Rebuilds the context's clip from the list. A Cairo clip can only shrink, so taking one off means
// starting from none and applying the remaining ones again. The boxes are in target pixels, hence
// the identity matrix, and the state's transform is put back last.
void Canvas::Impl::ApplyClips()
{
    if (cr == nullptr) {
        return;
    }
    cairo_identity_matrix(cr);
    cairo_reset_clip(cr);
    for (const RectF& clip : clips) {
        cairo_new_path(cr);
        cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
        cairo_clip(cr);
    }
    cairo_new_path(cr);
    ApplyTransform();
}

// Sets the cap, join and miter limit on the context and makes the stroke brush, each only if it
// was dropped since the last stroke. The line width is not part of this: PaintCurrentPath sets it
// for each stroke, so changing it drops nothing.
bool Canvas::Impl::EnsureStrokeStyle()
{
    if (cr == nullptr) {
        return false;
    }
    if (!strokeStyle) {
        cairo_set_line_cap(cr, CairoCap(state.lineCap));
        cairo_set_line_join(cr, CairoJoin(state.lineJoin));
        // The limit is raised to at least 1, as the ratio of miter length to line width is not
        // below that.
        cairo_set_miter_limit(cr, std::max(1.0f, state.miterLimit));
        strokeStyle = true;
        ++stats.strokeStyles;
    }
    if (strokeBrush == nullptr) {
        strokeBrush = NewSolidPattern(state.strokeColor);
        if (strokeBrush == nullptr) {
            return false;
        }
        ++stats.strokeBrushes;
    }
    return true;
}

// Makes the brush the state asks for, the image when there is one and the colour otherwise, unless
// one is still held. On failure both stay null, so the next fill tries again.
bool Canvas::Impl::EnsureBrush()
{
    if (fillBrush != nullptr || imageBrush != nullptr) {
        return true;
    }
    if (cr == nullptr) {
        return false;
    }
    if (state.fillImage) {
        cairo_matrix_t toPattern = ToCairoMatrix(state.fillImageMatrix);
        // The state's matrix takes the image to user space, while Cairo wants the way from user
        // space to the image, hence the inverse. With a translation by 10, user x 10 reads image x
        // 0.
        if (!Invertible(state.fillImageMatrix) || cairo_matrix_invert(&toPattern) != CAIRO_STATUS_SUCCESS) {
            return false;
        }
        cairo_pattern_t* brush = cairo_pattern_create_for_surface(CairoSurface(state.fillImage.Get()));
        if (!PatternOk(brush)) {
            cairo_pattern_destroy(brush);
            return false;
        }
        cairo_pattern_set_extend(brush, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(brush, CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_matrix(brush, &toPattern);
        imageBrush = brush;
        ++stats.imageBrushes;
        return true;
    }
    fillBrush = NewSolidPattern(state.fillColor);
    if (fillBrush == nullptr) {
        return false;
    }
    ++stats.fillBrushes;
    return true;
}

// Paints the context's path and leaves it empty. The stroke comes after the fill and so lies over
// its edge. The two are independent: when no fill brush can be made, the stroke is still drawn.
void Canvas::Impl::PaintCurrentPath(PaintMode mode)
{
    const bool fill = mode == PaintMode::Fill || mode == PaintMode::FillStroke;
    const bool stroke = mode == PaintMode::Stroke || mode == PaintMode::FillStroke;
    if (fill && EnsureBrush()) {
        // The fill brush when present, else the image brush; set now so the brush lies in the current user space.
        cairo_set_source(cr, fillBrush != nullptr ? fillBrush : imageBrush);
        if (stroke) {
            // A plain cairo_fill would consume the path that the stroke below needs.
            cairo_fill_preserve(cr);
        } else {
            cairo_fill(cr);
        }
    }
    if (stroke && EnsureStrokeStyle()) {
        cairo_set_source(cr, strokeBrush);
        // Cairo reads the width in the user space of the moment of the stroke, so the current
        // transform scales it.
        cairo_set_line_width(cr, state.lineWidth);
        if (state.strokeAntialias) {
            cairo_stroke(cr);
        } else {
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_stroke(cr);
            // The setting belongs to the context and would otherwise also take the smoothing from
            // later fills.
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        }
    }
    cairo_new_path(cr);
}

// Adds the stored elements to the context's path without clearing it first. The current point is
// tracked in x and y, because arcs and quadratic curves are stored without their start but need it
// for the conversion.
void Canvas::Impl::AppendPath(const CanvasPath& source)
{
    const std::vector<PathElement>& elements = source.Elements();
    double x = 0;
    double y = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
        const PathElement& e = elements[i];
        switch (e.op) {
        case PathOp::Move: {
            x = e.v[0];
            y = e.v[1];
            cairo_move_to(cr, x, y);
            // A figure of one point still strokes a dot with round or square caps.
            const bool alone = i + 1 == elements.size() || elements[i + 1].op == PathOp::Move;
            if (alone) {
                cairo_close_path(cr);
            }
            break;
        }
        case PathOp::Line:
            x = e.v[0];
            y = e.v[1];
            cairo_line_to(cr, x, y);
            break;
        case PathOp::Arc:
            AddEndpointArc(cr, x, y, e);
            x = e.v[0];
            y = e.v[1];
            break;
        case PathOp::Cubic:
            cairo_curve_to(cr, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]);
            x = e.v[4];
            y = e.v[5];
            break;
        case PathOp::Quadratic: {
            // The cubic with the same curve: controls at two thirds of the way to the quadratic control point.
            const double cx = e.v[0];
            const double cy = e.v[1];
            const double ex = e.v[2];
            const double ey = e.v[3];
            cairo_curve_to(cr, x + 2.0 / 3.0 * (cx - x), y + 2.0 / 3.0 * (cy - y), ex + 2.0 / 3.0 * (cx - ex),
                           ey + 2.0 / 3.0 * (cy - ey), ex, ey);
            x = ex;
            y = ey;
            break;
        }
        case PathOp::Close: {
            // Closing takes the current point back to the start of the figure. It is read back
            // from Cairo, so that an arc or quadratic curve that follows starts there.
            cairo_close_path(cr);
            double px = x;
            double py = y;
            cairo_get_current_point(cr, &px, &py);
            x = px;
            y = py;
            break;
        }
        }
    }
}

// Copies the state shared by all operations. The caller adds what belongs to its own, such as
// coordinates, mode or path, and Clear replaces the colour.
CanvasRecord Canvas::Impl::MakeRecord(CanvasOp op) const
{
    CanvasRecord record;
    record.op = op;
    record.color = state.fillColor;
    record.strokeColor = state.strokeColor;
    // A held fill brush means that the colour is painted, as in PaintCurrentPath.
    record.imageFill = fillBrush == nullptr && static_cast<bool>(state.fillImage);
    record.lineWidth = state.lineWidth;
    record.lineCap = state.lineCap;
    record.lineJoin = state.lineJoin;
    record.transform = state.transform;
    record.clipCount = state.clipCount;
    return record;
}

// ---------------------------------------------------------------------------------------------------------------
// Target

Canvas::Canvas() : impl_(std::make_unique<Impl>()) {}

Canvas::~Canvas()
{
    if (impl_ != nullptr) {
        Reset();
    }
}

// The source receives a new Impl in exchange, so it remains a usable canvas without a target.
Canvas::Canvas(Canvas&& other) noexcept : impl_(std::exchange(other.impl_, std::make_unique<Impl>())) {}

Canvas& Canvas::operator=(Canvas&& other) noexcept
{
    if (this != &other) {
        // Resetting before the swap hands the source an unbound Impl instead of this canvas's old
        // target.
        Reset();
        std::swap(impl_, other.impl_);
    }
    return *this;
}

// Cairo returns a context in an error state when it cannot make one, and that becomes null here.
// The even-odd rule set on the context holds for all its fills: a ring within a ring is a hole,
// whichever way either runs.
cairo_t* CreateCanvasContext(cairo_surface_t* surface)
{
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        return nullptr;
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    return cr;
}

namespace {

cairo_t* CreateContext(Image& image)
{
    return CreateCanvasContext(CairoSurface(image.NativeSurface()));
}

}  // namespace

bool Canvas::BeginWindow(int width, int height)
{
    return BeginWindow(nullptr, width, height);
}

// Starts from a full reset, so the drawing state, clips and saved states return to their defaults.
// The target kind and the presenter are set only on success; after a failure the canvas has no
// target.
bool Canvas::BeginWindow(WindowPresenter* window, int width, int height)
{
    Reset();
    Impl& d = *impl_;
    if (!d.windowImage.Create(width, height)) {
        return false;
    }
    d.cr = CreateContext(d.windowImage);
    if (d.cr == nullptr) {
        d.windowImage.Clear();
        return false;
    }
    d.targetKind = CanvasTarget::Window;
    d.presenter = window;
    return true;
}

// The target is made anew rather than stretched, and the drawing state is lost with the old one.
// The presenter is passed by value, so the reset in BeginWindow does not lose it.
bool Canvas::ResizeWindow(int width, int height)
{
    if (impl_->targetKind != CanvasTarget::Window) {
        return false;
    }
    return BeginWindow(impl_->presenter, width, height);
}

bool Canvas::BeginImage(Image& image)
{
    Reset();
    Impl& d = *impl_;
    if (!image.HasBitmap()) {
        return false;
    }
    d.cr = CreateContext(image);
    if (d.cr == nullptr) {
        return false;
    }
    d.targetKind = CanvasTarget::Image;
    // The address is kept, so the image has to stay where it is until the canvas is reset.
    d.boundImage = &image;
    return true;
}

bool Canvas::HasTarget() const
{
    return impl_->cr != nullptr;
}

CanvasTarget Canvas::TargetKind() const
{
    return impl_->targetKind;
}

const Image* Canvas::WindowImage() const
{
    return impl_->targetKind == CanvasTarget::Window ? &impl_->windowImage : nullptr;
}

// On a band canvas this is the size of the whole image, not of the band. The outputs are left as
// they were when there is no target.
bool Canvas::TargetSize(int& width, int& height) const
{
    if (impl_->cr == nullptr) {
        return false;
    }
    const RectI whole = impl_->WholeTarget();
    width = whole.right;
    height = whole.bottom;
    return true;
}

// Moves a window canvas to the buffer that the window offers for this frame. It does nothing while
// states are saved or clips are set, since the clips live in the old context and would be lost
// with it. When the new target cannot be made, the old one stays in use.
void Canvas::BeginDraw()
{
    Impl& d = *impl_;
    if (d.targetKind != CanvasTarget::Window || d.presenter == nullptr || d.cr == nullptr || !d.stack.empty() ||
        !d.clips.empty()) {
        return;
    }
    // Drawn in place where the window offers its own buffer of the frame's size: no copy of the frame afterwards.
    const int width = d.windowImage.Width();
    const int height = d.windowImage.Height();
    int stride = 0;
    uint8_t* buffer = d.presenter->FrameBuffer(width, height, stride);
    // The target is the same as for the last frame: either the same buffer with the same stride,
    // or no buffer before and now.
    if (buffer == d.windowImage.WrappedPixels() && (buffer == nullptr || stride == d.windowStride)) {
        return;
    }
    Image next;
    // A window that no longer offers its buffer gets an image of the canvas's own.
    if (buffer != nullptr ? !next.WrapPixels(buffer, width, height, stride) : !next.Create(width, height)) {
        return;
    }
    cairo_t* cr = CreateContext(next);
    if (cr == nullptr) {
        return;
    }
    // The new context exists before the old one goes, and the old one goes before the image it
    // draws into is replaced.
    cairo_destroy(std::exchange(d.cr, cr));
    d.windowImage = std::move(next);
    d.windowStride = buffer != nullptr ? stride : 0;
    // What was made for the old context is made again for the new one; the drawing state stays.
    d.DropAll();
    // A new context starts with the identity matrix. There are no clips to bring over, as the test
    // at the top made sure.
    d.ApplyTransform();
}

// Ends the frame and hands a window's pixels to its presenter. If any drawing since the binding
// put the context into an error, nothing is presented and the target is gone, so HasTarget is
// worth asking before the next frame.
void Canvas::EndDraw()
{
    Impl& d = *impl_;
    if (d.cr == nullptr) {
        return;
    }
    // Drawing that Cairo still holds back must reach the pixels before they are read directly
    // below.
    cairo_surface_flush(cairo_get_target(d.cr));
    // A context in an error state stays so: unbind, and the owner binds again before it draws next.
    if (cairo_status(d.cr) != CAIRO_STATUS_SUCCESS) {
        Reset();
        return;
    }
    if (d.targetKind == CanvasTarget::Window && d.presenter != nullptr) {
        cairo_surface_t* surface = cairo_get_target(d.cr);
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        if (pixels != nullptr) {
            d.presenter->PresentFrame(pixels, cairo_image_surface_get_width(surface),
                                      cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface));
        }
    }
}

// Returns the canvas to having no target and a default state. The recorder, the dry-run flag and
// the cache counts are not touched and carry over to the next target; the kept polygon coverages
// are dropped by Reset, not here.
void Canvas::Impl::Unbind()
{
    stack.clear();
    state = CanvasState{};
    DropAll();
    if (cr != nullptr) {
        // The context goes before the window image it may be drawing into.
        cairo_destroy(std::exchange(cr, nullptr));
    }
    windowImage.Clear();
    presenter = nullptr;
    boundImage = nullptr;
    targetKind = CanvasTarget::None;
    clips.clear();
    singularTransform = false;
    pathStarted = false;
    path.Clear();
    bandTop = 0;
    imageHeight = 0;
}

// The rows and columns the surface covers, in the coordinates of the whole image. A band of 100
// rows with bandTop 200 gives 200 to 300.
RectI Canvas::Impl::TargetRect() const
{
    if (cr == nullptr) {
        return RectI{};
    }
    cairo_surface_t* target = cairo_get_target(cr);
    return RectI{0, bandTop, cairo_image_surface_get_width(target), bandTop + cairo_image_surface_get_height(target)};
}

RectI Canvas::Impl::WholeTarget() const
{
    RectI rect = TargetRect();
    if (targetKind == CanvasTarget::Band) {
        rect.top = 0;
        rect.bottom = imageHeight;
    }
    return rect;
}

void Canvas::Reset()
{
    impl_->Unbind();
    impl_->polygonCoverages.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing state

void Canvas::SetLineWidth(float width)
{
    // No cached object depends on the width, so none is dropped.
    impl_->state.lineWidth = width;
}

void Canvas::SetStrokeAntialias(bool antialias)
{
    impl_->state.strokeAntialias = antialias;
}

void Canvas::SetLineCap(LineCap cap)
{
    // The cap is held by the context, so a change drops the stroke style and the next stroke sets
    // it again. An equal value costs nothing. The join and the miter limit work the same way.
    if (impl_->state.lineCap != cap) {
        impl_->state.lineCap = cap;
        impl_->DropStrokeStyle();
    }
}

void Canvas::SetLineJoin(LineJoin join)
{
    if (impl_->state.lineJoin != join) {
        impl_->state.lineJoin = join;
        impl_->DropStrokeStyle();
    }
}

void Canvas::SetMiterLimit(float limit)
{
    if (impl_->state.miterLimit != limit) {
        impl_->state.miterLimit = limit;
        impl_->DropStrokeStyle();
    }
}

void Canvas::SetStrokeColor(const Color& colour)
{
    if (!(impl_->state.strokeColor == colour)) {
        impl_->state.strokeColor = colour;
        Impl::DropPattern(impl_->strokeBrush);
    }
}

// Ends an image fill even when the colour is the one already set. The colour brush is dropped only
// if the colour differs.
void Canvas::SetColor(const Color& colour)
{
    Impl& d = *impl_;
    if (!(d.state.fillColor == colour)) {
        d.state.fillColor = colour;
        Impl::DropPattern(d.fillBrush);
    }
    Impl::DropPattern(d.imageBrush);
    d.state.fillImage.Release();
    d.state.fillImageMatrix = Matrix2x3::Identity();
}

// Sets an image as the repeating fill. The Cairo pattern is made later, by EnsureBrush, when
// something is filled. An image without a bitmap leaves the present fill unchanged.
void Canvas::SetImageBrush(const Image& image, const Matrix2x3& matrix)
{
    Impl& d = *impl_;
    if (!image.HasBitmap()) {
        return;
    }
    // This comes before the test for an unchanged image, because PaintCurrentPath prefers a colour
    // brush to the image brush.
    Impl::DropPattern(d.fillBrush);
    if (d.state.fillImage.Get() == image.NativeSurface() && d.state.fillImageMatrix == matrix) {
        return;
    }
    Impl::DropPattern(d.imageBrush);
    d.state.fillImage = image.Pixels();
    d.state.fillImageMatrix = matrix;
}

void Canvas::SetTextColor(const Color& colour)
{
    if (!(impl_->state.textColor == colour)) {
        impl_->state.textColor = colour;
        Impl::DropPattern(impl_->textBrush);
    }
}

// An empty family stands for the default one, so changing between the two does not drop the text
// layouts.
bool Canvas::SameFontFamily(std::wstring_view a, std::wstring_view b)
{
    constexpr std::wstring_view kDefault = L"Consolas";
    return (a.empty() ? kDefault : a) == (b.empty() ? kDefault : b);
}

void Canvas::SetFont(std::wstring_view family, float size, bool italic, bool bold)
{
    CanvasState& s = impl_->state;
    if (SameFontFamily(s.fontFamily, family) && s.fontSize == size && s.italic == italic && s.bold == bold) {
        return;
    }
    s.fontFamily.assign(family);
    s.fontSize = size;
    s.italic = italic;
    s.bold = bold;
    impl_->DropTextFormats();
}

void Canvas::SetTextAlign(int horizontal, int vertical)
{
    Impl& d = *impl_;
    if (d.state.horizontalAlign == horizontal && d.state.verticalAlign == vertical) {
        return;
    }
    d.state.horizontalAlign = horizontal;
    d.state.verticalAlign = vertical;
    // The layout in use is adjusted in place. One that cannot be adjusted is dropped, so it does
    // not go on with the old alignment.
    if (d.rectFormat != nullptr && !d.ApplyAlignment()) {
        Impl::DropLayout(d.rectFormat);
    }
}

void Canvas::SetEllipsis(bool ellipsis)
{
    Impl& d = *impl_;
    if (d.state.ellipsis == ellipsis) {
        return;
    }
    d.state.ellipsis = ellipsis;
    if (d.rectFormat != nullptr && !d.ApplyEllipsis()) {
        Impl::DropLayout(d.rectFormat);
    }
}

void Canvas::SetBreakHyphens(bool hyphens)
{
    // Each text in a rectangle is laid out with the flag (its kept layout is keyed by it): nothing to remake.
    impl_->state.breakHyphens = hyphens;
}

void Canvas::ResetState()
{
    // The cached objects, the target's transform and its clips all follow the state: on a bound canvas they are
    // brought back in step with the default state too (the saved states are left alone).
    Impl& d = *impl_;
    d.state = CanvasState{};
    d.DropAll();
    d.clips.clear();
    d.ApplyClips();
    // ApplyClips has already done this on a bound canvas. Without a target it returns early, and
    // this call still brings singularTransform up to date.
    d.ApplyTransform();
}

const CanvasState& Canvas::State() const
{
    return impl_->state;
}

bool Canvas::HasImageFill() const
{
    return static_cast<bool>(impl_->state.fillImage);
}

// ---------------------------------------------------------------------------------------------------------------
// Transform, clip and state stack

void Canvas::Transform(const Matrix2x3& matrix)
{
    Impl& d = *impl_;
    // Without a target the call is lost rather than kept for a later binding. With one, even a
    // singular product goes into the state, and Restore can take it back.
    if (d.cr == nullptr) {
        return;
    }
    d.state.transform = d.state.transform.Times(matrix);
    d.ApplyTransform();
}

void Canvas::Scale(float sx, float sy)
{
    Transform(Matrix2x3::Scaling(sx, sy));
}

void Canvas::Translate(float tx, float ty)
{
    Transform(Matrix2x3::Translation(tx, ty));
}

void Canvas::Rotate(float degrees)
{
    Matrix2x3 rotation;
    Matrix2x3::RotateAbout(rotation, degrees, 0.0f, 0.0f);
    Transform(rotation);
}

void Canvas::ClipRect(float left, float top, float right, float bottom)
{
    Impl& d = *impl_;
    if (d.cr == nullptr) {
        return;
    }
    const Matrix2x3& m = d.state.transform;
    const float xs[4] = {m.MapX(left, top), m.MapX(right, top), m.MapX(right, bottom), m.MapX(left, bottom)};
    const float ys[4] = {m.MapY(left, top), m.MapY(right, top), m.MapY(right, bottom), m.MapY(left, bottom)};
    RectF box{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
              *std::max_element(ys, ys + 4)};
    if (!(box.right > box.left) || !(box.bottom > box.top)) {
        box = RectF{0, 0, 0, 0};  // an empty (or undefined) clip hides everything
    }
    d.clips.push_back(box);
    ++d.state.clipCount;
    // Cairo's save does not cover the path, so the rectangle built under the identity matrix
    // survives the restore. The clip is set after the restore, which would otherwise undo it.
    cairo_save(d.cr);
    cairo_identity_matrix(d.cr);
    cairo_new_path(d.cr);
    cairo_rectangle(d.cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_restore(d.cr);
    cairo_clip(d.cr);
}

// Copies the whole drawing state. The clip boxes themselves are not copied: the state holds their
// count, which is enough because boxes are only added until a restore.
void Canvas::Save()
{
    Impl& d = *impl_;
    if (d.cr == nullptr) {
        return;
    }
    d.stack.push_back(d.state);
}

// Goes back to the last saved state field by field and drops only the cached objects whose values
// differ, so a save and restore around a small change costs little. A call without a matching Save
// does nothing.
void Canvas::Restore()
{
    Impl& d = *impl_;
    if (d.cr == nullptr || d.stack.empty()) {
        return;
    }
    CanvasState& saved = d.stack.back();
    CanvasState& s = d.state;
    // The pen: width, cap, join, miter limit and stroke colour.
    s.lineWidth = saved.lineWidth;
    s.strokeAntialias = saved.strokeAntialias;
    if (s.lineCap != saved.lineCap || s.lineJoin != saved.lineJoin || s.miterLimit != saved.miterLimit) {
        s.lineCap = saved.lineCap;
        s.lineJoin = saved.lineJoin;
        s.miterLimit = saved.miterLimit;
        d.DropStrokeStyle();
    }
    if (!(s.strokeColor == saved.strokeColor)) {
        s.strokeColor = saved.strokeColor;
        Impl::DropPattern(d.strokeBrush);
    }
    // The fill source: an image brush or the fill colour.
    if (saved.fillImage) {
        // A colour brush left from after the save would be painted in place of the image.
        Impl::DropPattern(d.fillBrush);
        if (!(saved.fillImage == s.fillImage) || !(saved.fillImageMatrix == s.fillImageMatrix)) {
            Impl::DropPattern(d.imageBrush);
            s.fillImage = std::move(saved.fillImage);
            s.fillImageMatrix = saved.fillImageMatrix;
        }
        // The saved colour comes back too (no brush depends on it while the image is the fill source), so the state
        // after Restore is the saved one in every field.
        s.fillColor = saved.fillColor;
    } else {
        if (!(s.fillColor == saved.fillColor)) {
            s.fillColor = saved.fillColor;
            Impl::DropPattern(d.fillBrush);
        }
        Impl::DropPattern(d.imageBrush);
        s.fillImage.Release();
        s.fillImageMatrix = Matrix2x3::Identity();
    }
    // The clips pushed since the save.
    if (s.clipCount > saved.clipCount) {
        // With one clip at the save and two added since, the list is cut from three to one and the
        // context's clip is rebuilt. ApplyClips still uses the current transform; the saved one
        // follows below.
        const int keep = std::max(0, saved.clipCount);
        if (static_cast<size_t>(keep) < d.clips.size()) {
            d.clips.resize(static_cast<size_t>(keep));
        }
        s.clipCount = saved.clipCount;
        d.ApplyClips();
    }
    // The transform.
    if (!(s.transform == saved.transform)) {
        s.transform = saved.transform;
        d.ApplyTransform();
    }
    // The font and the text colour.
    if (!SameFontFamily(s.fontFamily, saved.fontFamily) || s.fontSize != saved.fontSize || s.italic != saved.italic ||
        s.bold != saved.bold) {
        s.fontFamily = saved.fontFamily;
        s.fontSize = saved.fontSize;
        s.italic = saved.italic;
        s.bold = saved.bold;
        d.DropTextFormats();
    }
    if (!(s.textColor == saved.textColor)) {
        s.textColor = saved.textColor;
        Impl::DropPattern(d.textBrush);
    }
    // The text alignment, the ellipsis flag and the hyphens of broken words.
    const int horizontal = saved.horizontalAlign;
    const int vertical = saved.verticalAlign;
    const bool ellipsis = saved.ellipsis;
    s.breakHyphens = saved.breakHyphens;
    // The reference saved points into the stack and ends with this pop, so the values needed
    // afterwards were copied out. The two setters then compare them with the present ones and
    // adjust the rectangle layout if they differ.
    d.stack.pop_back();
    SetTextAlign(horizontal, vertical);
    SetEllipsis(ellipsis);
}

int Canvas::SavedStateCount() const
{
    return static_cast<int>(impl_->stack.size());
}

// ---------------------------------------------------------------------------------------------------------------
// Shapes

void Canvas::Clear(const Color& colour)
{
    Impl& d = *impl_;
    // Only a target is required here: the colour is painted under the identity matrix, so a
    // singular transform does not prevent clearing.
    if (d.cr == nullptr) {
        return;
    }
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::Clear);
        record.color = colour;
        d.recorder->Add(std::move(record));
    }
    // The record is added before this test, so a dry run gives the same records as a real one. The
    // other drawing methods keep this order too.
    if (d.dryRun) {
        return;
    }
    cairo_pattern_t* source = NewSolidPattern(colour);
    if (source == nullptr) {
        return;
    }
    cairo_save(d.cr);
    cairo_identity_matrix(d.cr);
    // The pixels are replaced instead of blended, alpha included, so a transparent colour erases.
    // The clips still limit the area.
    cairo_set_operator(d.cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(d.cr, source);
    cairo_paint(d.cr);
    cairo_restore(d.cr);
    cairo_pattern_destroy(source);
}

// Copies the whole image to the target pixel (x, y). The transform is ignored and the pixels are
// replaced, alpha included, where DrawImageAt blends; the clips still apply.
void Canvas::CopyImage(const Image& image, int x, int y)
{
    Impl& d = *impl_;
    if (d.cr == nullptr || !image.HasBitmap()) {
        return;
    }
    const double left = x;
    const double top = y;
    const double width = image.Width();
    const double height = image.Height();
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::Image);
        record.coords = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width),
                         static_cast<float>(top + height)};
        record.source = RectI{0, 0, image.Width(), image.Height()};
        record.imageWidth = image.Width();
        record.imageHeight = image.Height();
        record.opacity = 1.0f;
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    cairo_save(d.cr);
    cairo_identity_matrix(d.cr);
    cairo_set_operator(d.cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(d.cr, CairoSurface(image.NativeSurface()), left, top);
    cairo_new_path(d.cr);
    cairo_rectangle(d.cr, left, top, width, height);
    cairo_fill(d.cr);
    cairo_restore(d.cr);
}

void Canvas::DrawLine(float x1, float y1, float x2, float y2)
{
    Impl& d = *impl_;
    if (!d.Drawable()) {
        return;
    }
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::Line);
        record.coords = {x1, y1, x2, y2};
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    cairo_new_path(d.cr);
    cairo_move_to(d.cr, x1, y1);
    cairo_line_to(d.cr, x2, y2);
    d.PaintCurrentPath(PaintMode::Stroke);
}

void Canvas::DrawRect(float left, float top, float right, float bottom, PaintMode mode)
{
    Impl& d = *impl_;
    if (!d.Drawable() || !Paints(mode)) {
        return;
    }
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::Rect);
        record.coords = {left, top, right, bottom};
        record.mode = mode;
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    cairo_new_path(d.cr);
    cairo_rectangle(d.cr, left, top, right - left, bottom - top);
    d.PaintCurrentPath(mode);
}

void Canvas::DrawRoundedRect(float left, float top, float right, float bottom, float rx, float ry, PaintMode mode)
{
    Impl& d = *impl_;
    if (!d.Drawable() || !Paints(mode)) {
        return;
    }
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::RoundedRect);
        record.coords = {left, top, right, bottom, rx, ry};
        record.mode = mode;
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    const double l = std::min(left, right);
    const double r = std::max(left, right);
    const double t = std::min(top, bottom);
    const double b = std::max(top, bottom);
    if (!AllFinite({l, t, r, b})) {
        return;
    }
    // Each radius is held to half its side. In a box of 100 by 20, radii of 15 become 15 across
    // and 10 down, so the corners meet without overlapping.
    const double ax = std::clamp(static_cast<double>(std::fabs(rx)), 0.0, (r - l) / 2);
    const double ay = std::clamp(static_cast<double>(std::fabs(ry)), 0.0, (b - t) / 2);
    cairo_new_path(d.cr);
    // With either radius zero the corners are square, and a zero scale must not reach Cairo.
    if (!(ax > 0) || !(ay > 0)) {
        cairo_rectangle(d.cr, l, t, r - l, b - t);
    } else {
        // Quarter ellipses at the corners, clockwise from the top-left.
        auto corner = [&](double cx, double cy, double from) {
            cairo_save(d.cr);
            cairo_translate(d.cr, cx, cy);
            cairo_scale(d.cr, ax, ay);
            cairo_arc(d.cr, 0, 0, 1, from, from + M_PI / 2);
            cairo_restore(d.cr);
        };
        // Cairo joins each arc to the end of the one before with a line. Those lines are the
        // straight sides, and closing the path adds the last.
        cairo_new_sub_path(d.cr);
        corner(l + ax, t + ay, M_PI);
        corner(r - ax, t + ay, 1.5 * M_PI);
        corner(r - ax, b - ay, 0);
        corner(l + ax, b - ay, 0.5 * M_PI);
        cairo_close_path(d.cr);
    }
    d.PaintCurrentPath(mode);
}

void Canvas::DrawEllipse(float left, float top, float right, float bottom, PaintMode mode)
{
    Impl& d = *impl_;
    if (!d.Drawable() || !Paints(mode)) {
        return;
    }
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::Ellipse);
        record.coords = {left, top, right, bottom};
        record.mode = mode;
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    cairo_new_path(d.cr);
    // A box without width or height adds no path, so nothing is painted, although the call has
    // been recorded.
    AddEllipsePath(d.cr, (left + right) / 2.0, (top + bottom) / 2.0, std::fabs(right - left) / 2.0,
                   std::fabs(bottom - top) / 2.0);
    d.PaintCurrentPath(mode);
}

namespace {

// One switch for all canvases and threads, on at the start.
std::atomic<bool>& CircleStampsSwitch()
{
    static std::atomic<bool> on{true};
    return on;
}

bool WholePixels(float value)
{
    return std::isfinite(value) && std::nearbyint(value) == value;
}

}  // namespace

// Intersects the target with the clips as whole pixels. It answers false under any transform but
// the identity, or when a clip edge cuts through a pixel, which a rectangle of whole pixels cannot
// express. The result may be empty, and callers have to test for that.
bool Canvas::Impl::WholePixelClip(RectI& clip) const
{
    if (cr == nullptr || !(state.transform == Matrix2x3::Identity())) {
        return false;
    }
    clip = TargetRect();
    for (const RectF& box : clips) {
        if (!WholePixels(box.left) || !WholePixels(box.top) || !WholePixels(box.right) || !WholePixels(box.bottom)) {
            return false;
        }
        // The clamp keeps an edge far outside within the range of int before the conversion.
        clip.left = std::max(clip.left, static_cast<int>(std::clamp(box.left, -1e9f, 1e9f)));
        clip.top = std::max(clip.top, static_cast<int>(std::clamp(box.top, -1e9f, 1e9f)));
        clip.right = std::min(clip.right, static_cast<int>(std::clamp(box.right, -1e9f, 1e9f)));
        clip.bottom = std::min(clip.bottom, static_cast<int>(std::clamp(box.bottom, -1e9f, 1e9f)));
    }
    return true;
}

// There are three outcomes. False means that no stamp fits the case and Cairo has to draw the
// circle. True with a stamp gives its centre pixel and the clip to paint it with. True without a
// stamp means that there is nothing to paint.
bool Canvas::Impl::FindCircleStamp(double cx, double cy, double rx, double ry, bool fill,
                                   std::shared_ptr<const CircleStamp>& stamp, int32_t& px, int32_t& py, RectI& clip)
{
    constexpr double kCentreTolerance = 1.0 / 64.0;
    stamp = nullptr;
    const double x = std::nearbyint(cx);
    const double y = std::nearbyint(cy);
    // The centre must lie within 1/64 pixel (about 0.0156) of a whole one: 100.01 is taken as 100,
    // while 100.02 is refused. A stamp has one colour, so an image fill is refused, as is a stroke
    // without smoothing. The bound of 1e9 keeps the conversion to int32_t in range.
    if (!CircleStampsSwitch().load() || (fill ? static_cast<bool>(state.fillImage) : !state.strokeAntialias) ||
        !(std::fabs(cx - x) <= kCentreTolerance) || !(std::fabs(cy - y) <= kCentreTolerance) || std::fabs(x) > 1e9 ||
        std::fabs(y) > 1e9 || !WholePixelClip(clip)) {
        return false;
    }
    if (cairo_image_surface_get_format(cairo_get_target(cr)) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    CircleStampKey key{
        fill, rx, ry, fill ? state.fillColor : state.strokeColor, state.lineWidth, state.lineJoin, state.miterLimit};
    // A fill does not depend on the pen. Fixed values in the key let fills made under different
    // pens share one stamp.
    if (fill) {
        key.lineWidth = 0.0f;
        key.lineJoin = LineJoin::Round;
        key.miterLimit = 0.0f;
    }
    if (key.colour.a == 0 || clip.right <= clip.left || clip.bottom <= clip.top) {
        return true;
    }
    stamp = ThreadCircleStamp(key);
    if (stamp == nullptr) {
        return false;
    }
    px = static_cast<int32_t>(x);
    py = static_cast<int32_t>(y);
    return true;
}

bool Canvas::Impl::PaintCircleStamp(double cx, double cy, double rx, double ry, bool fill)
{
    std::shared_ptr<const CircleStamp> stamp;
    int32_t px = 0;
    int32_t py = 0;
    RectI clip;
    if (!FindCircleStamp(cx, cy, rx, ry, fill, stamp, px, py, clip)) {
        return false;
    }
    if (stamp != nullptr) {
        stamp->Paint(cr, px, py, clip);
        EndStampPaint(cr);
    }
    return true;
}

void Canvas::DrawRepeatedCircle(float left, float top, float right, float bottom, PaintMode mode)
{
    Impl& d = *impl_;
    if (!d.Drawable() || !Paints(mode)) {
        return;
    }
    // The centre and radii as DrawEllipse takes them.
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double rx = std::fabs(right - left) / 2.0;
    const double ry = std::fabs(bottom - top) / 2.0;
    // DrawEllipse does its own recording, so this way out has to come before the record below, or
    // the circle would be recorded twice.
    if (!AllFinite({cx, cy, rx, ry}) || !(rx > 0) || !(ry > 0)) {
        DrawEllipse(left, top, right, bottom, mode);
        return;
    }
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::Ellipse);
        record.coords = {left, top, right, bottom};
        record.mode = mode;
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    // Fill, then stroke, as DrawEllipse paints them; each stamped or drawn by Cairo.
    const bool fill = mode == PaintMode::Fill || mode == PaintMode::FillStroke;
    const bool stroke = mode == PaintMode::Stroke || mode == PaintMode::FillStroke;
    if (fill && !d.PaintCircleStamp(cx, cy, rx, ry, true)) {
        cairo_new_path(d.cr);
        AddEllipsePath(d.cr, cx, cy, rx, ry);
        d.PaintCurrentPath(PaintMode::Fill);
    }
    // A line without width is left to Cairo. The fill and the stroke are decided separately, so
    // one may be stamped and the other drawn.
    if (stroke && !(d.state.lineWidth > 0.0f && d.PaintCircleStamp(cx, cy, rx, ry, false))) {
        cairo_new_path(d.cr);
        AddEllipsePath(d.cr, cx, cy, rx, ry);
        d.PaintCurrentPath(PaintMode::Stroke);
    }
}

// Works in two passes: all stamps are found first, and nothing is painted until every one is
// known. That is why the method can still turn to drawing one by one at any point of the first
// pass without painting a circle twice.
void Canvas::DrawRepeatedCircles(const RepeatedCircle* circles, size_t count)
{
    Impl& d = *impl_;
    if (!d.Drawable() || circles == nullptr || count == 0) {
        return;
    }
    const auto oneByOne = [&] {
        for (size_t i = 0; i < count; ++i) {
            const RepeatedCircle& c = circles[i];
            DrawRepeatedCircle(c.left, c.top, c.right, c.bottom, c.mode);
        }
    };
    if (d.recorder != nullptr || d.dryRun) {
        oneByOne();
        return;
    }
    // Every circle's stamps in drawing order (fill before stroke); one that cannot be stamped has them all drawn one
    // by one.
    struct Placed {
        std::shared_ptr<const CircleStamp> stamp;
        int32_t cx = 0;
        int32_t cy = 0;
    };
    std::vector<Placed> placed;
    placed.reserve(count);
    // Every successful search writes the same clip, as the state does not change in between, so
    // the last one serves for all circles.
    RectI clip;
    for (size_t i = 0; i < count; ++i) {
        const RepeatedCircle& c = circles[i];
        if (!Paints(c.mode)) {
            continue;
        }
        const double cx = (c.left + c.right) / 2.0;
        const double cy = (c.top + c.bottom) / 2.0;
        const double rx = std::fabs(c.right - c.left) / 2.0;
        const double ry = std::fabs(c.bottom - c.top) / 2.0;
        if (!AllFinite({cx, cy, rx, ry}) || !(rx > 0) || !(ry > 0)) {
            oneByOne();
            return;
        }
        const bool fill = c.mode == PaintMode::Fill || c.mode == PaintMode::FillStroke;
        const bool stroke = c.mode == PaintMode::Stroke || c.mode == PaintMode::FillStroke;
        for (const bool filled : {true, false}) {
            if ((filled && !fill) || (!filled && !stroke)) {
                continue;
            }
            Placed p;
            if ((!filled && !(d.state.lineWidth > 0.0f)) ||
                !d.FindCircleStamp(cx, cy, rx, ry, filled, p.stamp, p.cx, p.cy, clip)) {
                oneByOne();
                return;
            }
            // Without a stamp there is nothing visible to paint, and the circle is passed over.
            if (p.stamp != nullptr) {
                placed.push_back(std::move(p));
            }
        }
    }
    if (placed.empty()) {
        return;
    }
    // A band of the target's rows at a time, the band's circles in their order: each pixel is painted by the same
    // circles in the same order as one by one, while the band's rows stay in the processor's cache.
    constexpr int32_t kBandRows = 256;
    int64_t top = INT64_MAX;
    int64_t bottom = INT64_MIN;
    for (const Placed& p : placed) {
        top = std::min<int64_t>(top, int64_t{p.cy} + p.stamp->Bounds().top);
        bottom = std::max<int64_t>(bottom, int64_t{p.cy} + p.stamp->Bounds().bottom);
    }
    // The rows are worked out in 64 bits, since a centre near 1e9 plus the bounds could come close
    // to the limit of int, and are then cut to the clip.
    top = std::max<int64_t>(top, clip.top);
    bottom = std::min<int64_t>(bottom, clip.bottom);
    // Rows 100 to 700 are painted as 100 to 356, 356 to 612 and 612 to 700. A stamp that crosses a
    // border is painted in both bands, cut to the rows of each.
    for (int64_t band = top; band < bottom; band += kBandRows) {
        const RectI rows{clip.left, static_cast<int>(band), clip.right,
                         static_cast<int>(std::min<int64_t>(band + kBandRows, bottom))};
        for (const Placed& p : placed) {
            const RectI& b = p.stamp->Bounds();
            if (int64_t{p.cy} + b.bottom <= rows.top || int64_t{p.cy} + b.top >= rows.bottom ||
                int64_t{p.cx} + b.right <= rows.left || int64_t{p.cx} + b.left >= rows.right) {
                continue;
            }
            p.stamp->Paint(d.cr, p.cx, p.cy, rows);
        }
    }
    EndStampPaint(d.cr);
}

void Canvas::EnableCircleStamps(bool on)
{
    CircleStampsSwitch().store(on);
}

bool Canvas::CircleStampsEnabled()
{
    return CircleStampsSwitch().load();
}

Canvas::CircleStampStats Canvas::ThreadCircleStamps()
{
    return {ThreadCircleStampCount(), ThreadCircleStampBytes()};
}

void Canvas::DropThreadCircleStamps()
{
    ClearThreadCircleStamps();
}

// ---------------------------------------------------------------------------------------------------------------
// Paths

void Canvas::MoveTo(float x, float y)
{
    Impl& d = *impl_;
    // A path starts here, and further calls add figures to it. The points are kept as given, so
    // the transform in force at EndPath applies to all of them.
    d.pathStarted = true;
    d.path.MoveTo(x, y);
}

void Canvas::LineTo(float x, float y)
{
    // A segment without a start is ignored, as it is in the other segment methods.
    if (impl_->pathStarted) {
        impl_->path.LineTo(x, y);
    }
}

void Canvas::ArcTo(float x, float y, float radiusX, float radiusY, bool largeArc, bool counterClockwise)
{
    if (impl_->pathStarted) {
        impl_->path.ArcTo(x, y, radiusX, radiusY, largeArc, counterClockwise);
    }
}

void Canvas::BezierTo(float x1, float y1, float x2, float y2, float x3, float y3)
{
    if (impl_->pathStarted) {
        impl_->path.BezierTo(x1, y1, x2, y2, x3, y3);
    }
}

void Canvas::QuadraticBezierTo(float cx, float cy, float x, float y)
{
    if (impl_->pathStarted) {
        impl_->path.QuadraticBezierTo(cx, cy, x, y);
    }
}

void Canvas::ClosePath()
{
    if (impl_->pathStarted) {
        impl_->path.ClosePath();
    }
}

// The collected path is cleared whether or not DrawPath painted it, so one that could not be drawn
// does not run into the next.
void Canvas::EndPath(PaintMode mode)
{
    Impl& d = *impl_;
    if (!d.pathStarted) {
        return;
    }
    DrawPath(d.path, mode);
    d.path.Clear();
    d.pathStarted = false;
}

void Canvas::DrawPath(const CanvasPath& path, PaintMode mode)
{
    Impl& d = *impl_;
    if (!d.Drawable() || path.Empty() || !Paints(mode)) {
        return;
    }
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::Path);
        record.path = path;
        record.mode = mode;
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    cairo_new_path(d.cr);
    d.AppendPath(path);
    d.PaintCurrentPath(mode);
}

// ---------------------------------------------------------------------------------------------------------------
// Images

void Canvas::DrawImage(const Image& image, const RectF& destination, const RectI& source, float opacity)
{
    Impl& d = *impl_;
    if (!image.HasBitmap() || !d.Drawable()) {
        return;
    }
    // The source, clipped to the image; an all-zero source is the whole image.
    const float width = static_cast<float>(image.Width());
    const float height = static_cast<float>(image.Height());
    float sl = static_cast<float>(source.left);
    float st = static_cast<float>(source.top);
    float sr = static_cast<float>(source.right);
    float sb = static_cast<float>(source.bottom);
    sl = std::max(sl, 0.0f);
    st = std::max(st, 0.0f);
    if (sl >= width || st >= height) {
        return;
    }
    // A right edge beyond the image, or not to the right of the left one, becomes the image's
    // edge. The bottom edge follows the same rule on its own.
    if (sr <= sl || sr > width) {
        sr = width;
    }
    if (sb <= st || sb > height) {
        sb = height;
    }
    // An empty destination takes the source size.
    RectF dst = destination;
    // Each axis is treated separately, so a destination may give a width and take its height from
    // the source.
    if (dst.left >= dst.right) {
        dst.right = dst.left + (sr - sl);
    }
    if (dst.top >= dst.bottom) {
        dst.bottom = dst.top + (sb - st);
    }
    // The comparisons are negated so that undefined coordinates fail them too.
    if (!(dst.right > dst.left) || !(dst.bottom > dst.top) || !AllFinite({dst.left, dst.top, dst.right, dst.bottom})) {
        return;  // undefined or infinite coordinates
    }
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::Image);
        record.coords = {dst.left, dst.top, dst.right, dst.bottom};
        record.source = RectI{static_cast<int>(sl), static_cast<int>(st), static_cast<int>(sr), static_cast<int>(sb)};
        record.imageWidth = image.Width();
        record.imageHeight = image.Height();
        record.opacity = opacity;
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    cairo_surface_t* pixels = CairoSurface(image.NativeSurface());
    const bool whole = sl == 0 && st == 0 && sr == width && sb == height;
    // Taking a reference to the whole surface lets the single destroy below fit both cases. The
    // pattern holds a reference of its own.
    cairo_surface_t* part = whole ? cairo_surface_reference(pixels)
                                  : cairo_surface_create_for_rectangle(pixels, sl, st, sr - sl, sb - st);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    cairo_surface_destroy(part);
    if (!PatternOk(pattern)) {
        cairo_pattern_destroy(pattern);
        return;
    }
    // Pixels beyond the source's edges repeat its edge pixels, so nothing outside the source bleeds in.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_matrix_t toSource;
    // The matrix takes user space to the source part, which starts at 0. A part 50 wide drawn 100
    // wide gets a scale of 0.5, so the left edge of the destination reads 0 and its right edge
    // reads 50.
    cairo_matrix_init_scale(&toSource, (sr - sl) / (static_cast<double>(dst.right) - dst.left),
                            (sb - st) / (static_cast<double>(dst.bottom) - dst.top));
    cairo_matrix_translate(&toSource, -dst.left, -dst.top);
    cairo_pattern_set_matrix(pattern, &toSource);
    cairo_new_path(d.cr);
    cairo_set_source(d.cr, pattern);
    cairo_rectangle(d.cr, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top);
    // A partly transparent image is painted through a clip of the rectangle, and the restore takes
    // that clip off again. With an opacity of zero or less nothing is painted.
    if (opacity >= 1.0f) {
        cairo_fill(d.cr);
    } else if (opacity > 0.0f) {
        cairo_save(d.cr);
        cairo_clip(d.cr);
        cairo_paint_with_alpha(d.cr, opacity);
        cairo_restore(d.cr);
    }
    // At zero opacity nothing has used up the rectangle, so it is removed here.
    cairo_new_path(d.cr);
    cairo_pattern_destroy(pattern);
}

// Draws part of an image unscaled with its corner at (x, y), blending it and following the
// transform. Only a source of four zeros means the whole image; another empty one draws nothing,
// where DrawImage would extend it to the image's edges.
void Canvas::DrawImageAt(const Image& image, int x, int y, const RectI& source)
{
    Impl& d = *impl_;
    if (!image.HasBitmap() || !d.Drawable()) {
        return;
    }
    const bool whole = source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0;
    RectI part = whole ? RectI{0, 0, image.Width(), image.Height()} : source;
    part.left = std::max(part.left, 0);
    part.top = std::max(part.top, 0);
    part.right = std::min(part.right, image.Width());
    part.bottom = std::min(part.bottom, image.Height());
    if (part.right <= part.left || part.bottom <= part.top) {
        return;
    }
    const double left = static_cast<double>(x);
    const double top = static_cast<double>(y);
    const double width = part.right - part.left;
    const double height = part.bottom - part.top;
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::Image);
        record.coords = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width),
                         static_cast<float>(top + height)};
        record.source = part;
        record.imageWidth = image.Width();
        record.imageHeight = image.Height();
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    cairo_new_path(d.cr);
    // The image is placed so that the corner of the part falls on (x, y): for x 100 and a part
    // that starts at 30, the image itself starts at 70.
    cairo_set_source_surface(d.cr, CairoSurface(image.NativeSurface()), left - part.left, top - part.top);
    cairo_pattern_set_filter(cairo_get_source(d.cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(d.cr, left, top, width, height);
    cairo_fill(d.cr);
    // The brushes set the source again before they paint; none is left pointing at the image.
    cairo_set_source_rgba(d.cr, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing objects for callers

bool Canvas::EnsureStrokeStyle()
{
    return impl_->EnsureStrokeStyle();
}

bool Canvas::EnsureBrush()
{
    return impl_->EnsureBrush();
}

// Only the pointer is kept, and Reset does not clear it, so the recorder must outlive its use here
// or be replaced with null first.
void Canvas::SetRecorder(CanvasRecorder* recorder)
{
    impl_->recorder = recorder;
}

bool Canvas::Recording() const
{
    return impl_->recorder != nullptr;
}

// Painting stops while the state, transform, clips and records go on as usual.
void Canvas::SetDryRun(bool on)
{
    impl_->dryRun = on;
}

bool Canvas::DryRun() const
{
    return impl_->dryRun;
}

const CanvasCacheStats& Canvas::CacheStats() const
{
    return impl_->stats;
}

}  // namespace Velkor
