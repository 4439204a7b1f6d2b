// The loop the panels' picture programs share: one picture per display mode, drawn on a dark grey ground and written
// as <folder>/<stem>-day.png, -dusk.png and -night.png, each path printed once written.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "render/Canvas.h"
#include "render/Image.h"
#include "tools/support/SheetSupport.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiRootPack.h"

namespace Velkor::TestSupport {

// Sets each display mode's palette and calls draw on a width × height canvas. Gives the number of pictures that
// could not be drawn or written.
inline int WriteModePictures(const std::string& folder, const std::string& stem, int width, int height,
                             const std::function<void(Canvas&)>& draw)
{
    int failures = 0;
    const char* modes[] = {"day", "dusk", "night"};
    for (int mode = 0; mode < 3; ++mode) {
        SetDisplayModePalette(mode);
        Image image;
        Canvas canvas;
        if (!image.Create(width, height) || !canvas.BeginImage(image)) {
            ++failures;
            continue;
        }
        canvas.BeginDraw();
        canvas.Clear(Color(0xFF404040u));
        draw(canvas);
        canvas.EndDraw();
        const std::string path = folder + "/" + stem + "-" + modes[mode] + ".png";
        if (ToolSupport::WritePngFile(image, path)) {
            std::printf("%s\n", path.c_str());
        } else {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    return failures;
}

// The plain stand-in for the chart in the display mode in force: its sea and its shore. By day a light sea and sand;
// at dusk and at night the medium-depth water and the land of the built-in presentation library's dusk and night
// palettes, so that the pictures show the panels over a chart as dark as the real one in that mode.
inline Color StandInSea()
{
    switch (DisplayMode()) {
    case 1: return Color(15, 27, 33, 255);
    case 2: return Color(3, 7, 10, 255);
    default: return Color(0xFFE0C890u);
    }
}
inline Color StandInShore()
{
    switch (DisplayMode()) {
    case 1: return Color(64, 64, 46, 255);
    case 2: return Color(23, 22, 14, 255);
    default: return Color(0xFFA0D0E8u);
    }
}

// Draws the part of the root pack (a rectangle of its window) with the part's top left corner at (left, top),
// clipped to the part, over a plain stand-in for the chart (its sea, StandInSea).
inline void DrawPackPartOverStandInChart(Canvas& canvas, uiRootPack& root, const RectF& part, float left, float top)
{
    canvas.Save();
    canvas.Translate(left - part.left, top - part.top);
    canvas.ClipRect(part.left, part.top, part.right, part.bottom);
    canvas.SetColor(StandInSea());
    canvas.FillRect(part.left, part.top, part.right, part.bottom);
    root.Draw(&canvas);
    canvas.Restore();
}

// Draws the root pack with its top left corner at (left, top), clipped to width × height, over a plain stand-in for
// the chart.
inline void DrawPackOverStandInChart(Canvas& canvas, uiRootPack& root, float left, float top, float width,
                                     float height)
{
    DrawPackPartOverStandInChart(canvas, root, RectF{0.0f, 0.0f, width, height}, left, top);
}

}  // namespace Velkor::TestSupport
