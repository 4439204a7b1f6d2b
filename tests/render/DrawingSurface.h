// A small image with a canvas bound to it, in a drawing pass, and readers of its pixels for the render tests.
#pragma once

#include <string>

#include "render/Canvas.h"
#include "render/Image.h"

namespace Velkor::TestSupport {

// A pixel as stored: premultiplied, bytes given in the order red, green, blue, alpha.
struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

inline std::string PrintPixel(const Pixel& p)
{
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
           std::to_string(p.a) + ")";
}

inline Pixel ReadPixel(Image& image, int x, int y)
{
    ImagePixelLock lock;
    if (!lock.Lock(image) || x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) {
        return {};
    }
    const uint8_t* p = lock.PixelAt(x, y);
    return Pixel{p[2], p[1], p[0], p[3]};
}

// The box of the pixels that are not fully transparent.
inline RectI InkBounds(Image& image)
{
    ImagePixelLock lock;
    RectI bounds;
    if (lock.Lock(image)) {
        lock.FindContentBounds(Color{0, 0, 0, 0}, bounds);
    }
    return bounds;
}

// An image of the size filled with the colour; an empty image when it cannot be made.
inline Image SolidImage(int width, int height, const Color& colour)
{
    Image image;
    Canvas canvas;
    if (image.Create(width, height) && canvas.BeginImage(image)) {
        canvas.BeginDraw();
        canvas.Clear(colour);
        canvas.EndDraw();
    }
    return image;
}

struct DrawingSurface {
    Image image;
    Velkor::Canvas canvas;

    DrawingSurface(int width, int height)
    {
        image.Create(width, height);
        canvas.BeginImage(image);
        canvas.BeginDraw();
    }
    ~DrawingSurface() { canvas.Reset(); }

    Pixel At(int x, int y)
    {
        canvas.EndDraw();
        Pixel p = ReadPixel(image, x, y);
        canvas.BeginDraw();
        return p;
    }
    bool Inked(int x, int y) { return At(x, y).a != 0; }
    RectI Ink()
    {
        canvas.EndDraw();
        RectI bounds = InkBounds(image);
        canvas.BeginDraw();
        return bounds;
    }
};

constexpr Color kOpaqueRed{255, 0, 0, 255};
constexpr Color kOpaqueBlue{0, 0, 255, 255};
constexpr Color kOpaqueBlack{0, 0, 0, 255};
constexpr Color kTransparent{0, 0, 0, 0};

// The stored pixels of the opaque colours above and of a transparent pixel.
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kNone{0, 0, 0, 0};

}  // namespace Velkor::TestSupport
