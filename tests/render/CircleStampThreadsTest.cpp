// Circle stamps on several threads at once: each thread rasterises and keeps its own stamps, so canvases on other
// threads stamping the same radii at the same time get Cairo's pixels (but for a step of rounding, as on one thread)
// and share nothing (run under ThreadSanitizer too).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render/Canvas.h"
#include "render/Image.h"

namespace Velkor {
namespace {

// The rings drawn one way or the other on the canvas's image, cleared first; its pixels.
std::vector<uint8_t> DrawStampRings(Canvas& canvas, Image& image, bool stamped, int shift)
{
    std::vector<uint8_t> pixels;
    canvas.BeginDraw();
    canvas.ResetState();
    canvas.Clear(Color{20, 120, 200, 255});
    canvas.SetStrokeColor(Color{0, 128, 0, 128});
    canvas.SetColor(Color{0, 0, 255, 255});
    for (int ring = 1; ring <= 12; ++ring) {
        const float c = 200.0f + static_cast<float>(shift);
        const float r = 14.0f * static_cast<float>(ring);
        const PaintMode mode = ring == 1 ? PaintMode::FillStroke : PaintMode::Stroke;
        if (stamped) {
            canvas.DrawRepeatedCircle(c - r, c - r, c + r, c + r, mode);
        } else {
            canvas.DrawEllipse(c - r, c - r, c + r, c + r, mode);
        }
    }
    canvas.EndDraw();
    ImagePixelLock lock;
    if (lock.Lock(image)) {
        for (int y = 0; y < image.Height(); ++y) {
            const uint8_t* row = lock.PixelAt(0, y);
            pixels.insert(pixels.end(), row, row + image.Width() * 4);
        }
    }
    return pixels;
}

// The largest difference of one byte in the two pixel lists, 256 when their lengths differ.
int LargestStep(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size()) {
        return 256;
    }
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

TEST(CircleStampThreadsTest, ThreadsStampTheSameRadiiAtOnceEachWithItsOwnStamps)
{
    Canvas::EnableCircleStamps(true);
    // This thread's stamps of tests before, so that none made here would go unseen.
    Canvas::DropThreadCircleStamps();
    constexpr int kThreads = 4;
    std::vector<std::vector<uint8_t>> stamped(kThreads);
    std::vector<std::vector<uint8_t>> cairo(kThreads);
    std::vector<size_t> kept(kThreads, 0);
    // Each thread's image and canvas, made before the threads start.
    std::vector<Image> images(kThreads);
    std::vector<Canvas> canvases(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_TRUE(images[static_cast<size_t>(t)].Create(400, 400));
        ASSERT_TRUE(canvases[static_cast<size_t>(t)].BeginImage(images[static_cast<size_t>(t)]));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &stamped, &cairo, &kept, &images, &canvases] {
            const auto i = static_cast<size_t>(t);
            for (int round = 0; round < 3; ++round) {
                stamped[i] = DrawStampRings(canvases[i], images[i], true, t);
            }
            cairo[i] = DrawStampRings(canvases[i], images[i], false, t);
            kept[i] = Canvas::ThreadCircleStamps().stamps;
            Canvas::DropThreadCircleStamps();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        const auto i = static_cast<size_t>(t);
        ASSERT_FALSE(stamped[i].empty());
        EXPECT_LE(LargestStep(stamped[i], cairo[i]), 1);
        // Each thread's rings at their own centre: every thread drew them, none over another's image.
        EXPECT_NE(stamped[i], stamped[(i + 1) % kThreads]);
        // Twelve rings and one disc, made once on each thread.
        EXPECT_EQ(kept[i], 13U);
        canvases[i].Reset();
    }
    EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 0U);
}

}  // namespace
}  // namespace Velkor
