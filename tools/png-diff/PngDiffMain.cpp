// helmward_png_diff <a.png> <b.png> [<difference.png>]
//
// Prints how many pixels of two pictures of the same size differ, by how much at most in any channel, and the box
// that holds them; with a third path it writes a picture of the difference, painted on a canvas: the first picture at a
// fifth of its opacity over white, with every differing pixel filled in red. Exit status 0 when the pictures are
// equal, 1 when they differ, 2 when they cannot be read or their sizes differ (or the difference picture cannot be
// written).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/Canvas.h"
#include "render/Image.h"

namespace {

bool ReadPicture(const char* path, Velkor::Image& image)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return !bytes.empty() && image.DecodeFromMemory(bytes.data(), bytes.size());
}

// A run of differing pixels on one row: [left, right).
struct DifferingRun {
    int y = 0;
    int left = 0;
    int right = 0;
};

// The first picture faded over white with the differing pixels in red, drawn through the canvas.
bool WriteDifference(const char* path, const Velkor::Image& first, const std::vector<DifferingRun>& runs)
{
    Velkor::Image picture;
    Velkor::Canvas canvas;
    if (!picture.Create(first.Width(), first.Height()) || !canvas.BeginImage(picture)) {
        return false;
    }
    canvas.BeginDraw();
    canvas.Clear(Velkor::Color(255, 255, 255, 255));
    canvas.DrawImage(first,
                     Velkor::RectF{0.0f, 0.0f, static_cast<float>(first.Width()), static_cast<float>(first.Height())},
                     Velkor::RectI{}, 0.2f);
    canvas.SetColor(Velkor::Color(255, 0, 0, 255));
    for (const DifferingRun& run : runs) {
        canvas.DrawRect(static_cast<float>(run.left), static_cast<float>(run.y), static_cast<float>(run.right),
                        static_cast<float>(run.y + 1), Velkor::PaintMode::Fill);
    }
    canvas.EndDraw();
    canvas.Reset();
    std::vector<uint8_t> bytes;
    if (!picture.EncodePng(bytes)) {
        return false;
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <a.png> <b.png> [<difference.png>]\n", argv[0]);
        return 2;
    }
    Velkor::Image a;
    Velkor::Image b;
    if (!ReadPicture(argv[1], a) || !ReadPicture(argv[2], b)) {
        std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        std::fprintf(stderr, "sizes differ: %dx%d and %dx%d\n", a.Width(), a.Height(), b.Width(), b.Height());
        return 2;
    }
    Velkor::ImagePixelLock lockA;
    Velkor::ImagePixelLock lockB;
    if (!lockA.Lock(a) || !lockB.Lock(b)) {
        return 2;
    }
    int64_t differing = 0;
    int largest = 0;
    int left = a.Width();
    int top = a.Height();
    int right = -1;
    int bottom = -1;
    std::vector<DifferingRun> runs;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const uint8_t* p = lockA.PixelAt(x, y);
            const uint8_t* q = lockB.PixelAt(x, y);
            int difference = 0;
            for (int c = 0; c < 4; ++c) {
                difference = std::max(difference, std::abs(static_cast<int>(p[c]) - static_cast<int>(q[c])));
            }
            if (difference == 0) {
                continue;
            }
            ++differing;
            largest = std::max(largest, difference);
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
            if (!runs.empty() && runs.back().y == y && runs.back().right == x) {
                runs.back().right = x + 1;
            } else {
                runs.push_back(DifferingRun{y, x, x + 1});
            }
        }
    }
    lockA.Unlock();
    lockB.Unlock();
    const int64_t total = static_cast<int64_t>(a.Width()) * a.Height();
    std::printf("%lld of %lld pixels differ (%.4f %%), largest channel difference %d",
                static_cast<long long>(differing), static_cast<long long>(total),
                100.0 * static_cast<double>(differing) / static_cast<double>(total), largest);
    if (differing != 0) {
        std::printf(", within %d,%d to %d,%d", left, top, right, bottom);
    }
    std::printf("\n");
    if (argc == 4 && !WriteDifference(argv[3], a, runs)) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 2;
    }
    return differing == 0 ? 0 : 1;
}
