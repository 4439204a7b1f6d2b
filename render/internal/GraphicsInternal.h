// What the drawing layer's own sources share about Cairo and Pango. Private to render/: included only by its .cpp
// files and its other private headers (render/internal/), never by a public header.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include "render/CanvasTypes.h"
#include "render/GraphicsFactories.h"
#include "render/Image.h"

namespace Velkor {

struct GraphicsFactories {
    PangoFontMap* fontMap = nullptr;
    // Text context with greyscale antialiasing, hinting off and unrounded glyph positions, at 96 dpi.
    PangoContext* textContext = nullptr;
    bool setUp = false;

    GraphicsFactories() = default;
    GraphicsFactories(const GraphicsFactories&) = delete;
    GraphicsFactories& operator=(const GraphicsFactories&) = delete;
    ~GraphicsFactories();
};

// The thread's text context (made on first need); null when it cannot be made.
PangoContext* ThreadTextContext();

// Lets go of a layout kept beyond a text operation (a canvas's text formats). One made with another thread's text
// context is let go while no other thread is inside a text operation (TextAlone): the thread that made it may have
// ended, leaving the layout the last reference to its font map and Pango fonts.
void DropTextLayout(PangoLayout* layout);

// A text operation of the calling thread: whatever may make Pango or Cairo look up or make a scaled font (laying
// text out, measuring it, holding a layout's fonts, drawing a layout) runs inside one, from its first Pango or Cairo
// text call to its last. Text operations of several threads run at once; held fonts are let go only while no thread
// is inside one (see GraphicsFactories.cpp for why). An operation inside another on the same thread is part of the
// outer one. When the outermost operation ends after the held fonts passed kHeldTextFontBound, the thread lets go of
// the unused ones before it goes on.
class TextOperation {
public:
    TextOperation();
    ~TextOperation();
    TextOperation(const TextOperation&) = delete;
    TextOperation& operator=(const TextOperation&) = delete;
};

// True while the calling thread is inside a text operation (or runs alone).
bool InTextOperation();

// Runs the scope while no other thread is inside a text operation (waiting for the present ones to end and keeping
// new ones waiting): for letting go of a thread's text machinery as the thread ends (its kept layouts, font map and
// text context), which drops the fonts Pango made for that thread, those no layout's run used among them.
class TextAlone {
public:
    TextAlone();
    ~TextAlone();
    TextAlone(const TextAlone&) = delete;
    TextAlone& operator=(const TextAlone&) = delete;

private:
    bool waited_ = false;
};

// Holds the scaled fonts the layout's runs use and, given a context, the scaled fonts the context draws those runs
// with under its present transform and target (see GraphicsFactories.cpp for why). Call it inside the text operation
// that draws or measures the layout: with the context just before drawing it, and without one once it is laid out to
// be measured.
void HoldLayoutFonts(PangoLayout* layout, cairo_t* cr);

// The Cairo surface behind the opaque pixel handle of images, and back.
inline cairo_surface_t* CairoSurface(PixelSurface* surface)
{
    return reinterpret_cast<cairo_surface_t*>(surface);
}
inline PixelSurface* ToPixelSurface(cairo_surface_t* surface)
{
    return reinterpret_cast<PixelSurface*>(surface);
}

// A solid source of the colour (straight alpha; Cairo premultiplies it); null when it cannot be made.
inline cairo_pattern_t* NewSolidPattern(const Color& c)
{
    cairo_pattern_t* pattern = cairo_pattern_create_rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    return pattern;
}

// Adds the closed ellipse of the centre and radii (pixels of the current user space) as a new sub-path; nothing for
// radii that are not positive or values that are not finite. Canvas::DrawEllipse's path.
void AddEllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);

// Cairo's caps and joins for the canvas's.
inline cairo_line_cap_t CairoCap(LineCap cap)
{
    switch (cap) {
    case LineCap::Flat: return CAIRO_LINE_CAP_BUTT;
    case LineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_ROUND;  // round, and the triangle cap that Cairo lacks
    }
}

inline cairo_line_join_t CairoJoin(LineJoin join)
{
    switch (join) {
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    default: return CAIRO_LINE_JOIN_MITER;  // miter, and miter-or-bevel
    }
}

// Cairo's form of a row-form matrix.
inline cairo_matrix_t ToCairoMatrix(const Matrix2x3& m)
{
    cairo_matrix_t out;
    cairo_matrix_init(&out, m.a, m.d, m.b, m.e, m.c, m.f);
    return out;
}

}  // namespace Velkor
