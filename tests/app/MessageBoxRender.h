// The message box drawn without a window, as its window draws it: its views built into a view-host window on the
// dialogs' background, painted once, the frame kept by the window's port; and its ink, read from the pixels: the
// rows of an area that hold any pixel far from the background, in bands of rows with none between them. And the
// texts the tests and the picture of the box show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/MessageBoxView.h"
#include "app/ViewHostWindow.h"
#include "tests/app/AppTestSupport.h"

namespace Velkor::TestSupport {

// 0xRRGGBB pixels, row by row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;

    uint32_t At(int x, int y) const
    {
        return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// A pixel of premultiplied blue, green, red, alpha as 0xRRGGBB.
inline uint32_t RgbOfBgra(const uint8_t* pixel)
{
    return (uint32_t{pixel[2]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[0];
}

// A port that keeps the last frame presented (premultiplied blue, green, red, alpha) as 0xRRGGBB.
class FrameKeepingPort : public FakeWindowPort {
public:
    void PresentFrame(const uint8_t* pixels, int width, int height, int stride) override
    {
        FakeWindowPort::PresentFrame(pixels, width, height, stride);
        kept.width = width;
        kept.height = height;
        kept.rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                kept.rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    RgbOfBgra(row + 4 * x);
            }
        }
    }

    Pixels kept;
};

inline Pixels RenderMessageBox(const MessageBoxLayout& layout)
{
    FrameKeepingPort port;
    port.geometry = ScreenRect{0, 0, layout.width, layout.height};
    ViewHostWindow window(&port);
    window.backgroundColor = kDialogBackground;
    window.Create();
    window.Size(layout.width, layout.height);
    BuildMessageBoxViews(window.Root(), layout, {});
    window.PaintIfNeeded(true);
    window.Destroy();
    return port.kept;
}

// Whether the pixel is ink over the background: a channel more than a quarter of the way to white apart.
inline bool Ink(uint32_t pixel, uint32_t background)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((background >> shift) & 0xFF)) > 48) {
            return true;
        }
    }
    return false;
}

// A band of rows with ink, top and bottom row included.
struct InkBand {
    int top = 0;
    int bottom = 0;
    int Height() const { return bottom - top + 1; }
};

// The bands of ink in the rows [top, bottom) and the columns [left, right) of the pixels, from the top down.
inline std::vector<InkBand> InkBands(const Pixels& pixels, uint32_t background, int left, int top, int right,
                                     int bottom)
{
    std::vector<InkBand> bands;
    bool inBand = false;
    for (int y = top; y < bottom; ++y) {
        bool ink = false;
        for (int x = left; x < right && !ink; ++x) {
            ink = Ink(pixels.At(x, y), background);
        }
        if (ink && !inBand) {
            bands.push_back(InkBand{y, y});
        } else if (ink) {
            bands.back().bottom = y;
        }
        inBand = ink;
    }
    return bands;
}

constexpr const char* kFirstLine = "应用初始化失败！";
// The reason ends the text; its descenders (g, j, p, q, y) reach lowest.
constexpr const char* kLastLine = "gjpqy: No such file or directory";
// Lines of letters without ascenders or descenders, so that the bands of ink of two lines never touch.
constexpr const char* kMiddleLine = "xvx mmm ooo";

// The first line, the middle line the given times, the extra lines, and the last line.
inline std::vector<std::string> Lines(int middle, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> lines{kFirstLine};
    for (int i = 0; i < middle; ++i) {
        lines.emplace_back(kMiddleLine);
    }
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.emplace_back(kLastLine);
    return lines;
}

inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

// Forty words of x-height letters: far wider than the box, wrapped into several rows.
inline std::string LongLine()
{
    std::string line;
    for (int i = 0; i < 40; ++i) {
        line += i == 0 ? "mnou" : " mnou";
    }
    return line;
}

// A path on a disk whose label, of 45 capitals, is wider than a row of the box: the box breaks it inside the label.
constexpr const char* kPathOfALongLabel =
    "/media/pilot/CHARTDISKEASTCOASTCHARTDISKEASTCOASTCHARTDISK/charts/Velkor.Pilot";

// A path of some 700 characters through 60 folders.
inline std::string LongPath()
{
    std::string path = "/home/pilot";
    for (int i = 0; i < 60; ++i) {
        path += "/folder-" + std::to_string(i);
    }
    return path + "/Velkor.Pilot";
}

}  // namespace Velkor::TestSupport
