// An image drawn in horizontal bands on several threads (Canvas::DrawInBands and the band workers of
// render/BandWorkers.h): each band runs once on a thread of its own, a band canvas draws in the image's coordinates
// on its rows alone, and figures crossing the bands' borders (antialiased and whole-pixel paths, kept polygon
// coverages, circle stamps, texts with halos) come out as drawn on the whole image, pixel for pixel. A band's job
// that throws, on a worker or in band 0 on the calling thread, ends its own band only: the failure is handed on once
// every band has ended, and the workers and the canvas serve the next drawing. Meant to run under ThreadSanitizer as
// well as AddressSanitizer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <latch>
#include <mutex>
#include <new>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render/BandWorkers.h"
#include "render/Canvas.h"
#include "render/CanvasRecorder.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::DrawingSurface;

constexpr int kBandsImageWidth = 240;
constexpr int kBandsImageHeight = 180;

TEST(CanvasBandsThreads, EachBandRunsOnceOnAThreadOfItsOwn)
{
    for (const int count : {2, 3, kMostDrawingBands}) {
        std::mutex mutex;
        std::vector<std::thread::id> threads(static_cast<size_t>(count));
        std::vector<int> runs(static_cast<size_t>(count), 0);
        ASSERT_TRUE(RunOnBandWorkers(count, [&](int band) {
            std::lock_guard lock(mutex);
            threads[static_cast<size_t>(band)] = std::this_thread::get_id();
            ++runs[static_cast<size_t>(band)];
        }));
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), count);
        EXPECT_EQ(threads[0], std::this_thread::get_id());
        EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), static_cast<size_t>(count));
        EXPECT_GE(BandWorkerCount(), count - 1);
    }
}

TEST(CanvasBandsThreads, WorkersRefuseWhatTheyCannotRun)
{
    int runs = 0;
    const auto count = [&](int) { ++runs; };
    EXPECT_FALSE(RunOnBandWorkers(1, count));
    EXPECT_FALSE(RunOnBandWorkers(kMostDrawingBands + 1, count));
    EXPECT_EQ(runs, 0);

    // A band's job cannot draw in bands itself, and a second thread finds the workers busy while a drawing has them.
    std::atomic<int> nested{0};
    std::atomic<int> otherThread{0};
    std::latch asked(1);
    ASSERT_TRUE(RunOnBandWorkers(2, [&](int band) {
        nested.fetch_add(RunOnBandWorkers(2, [](int) {}) ? 1 : 0);
        if (band == 0) {
            std::thread other([&] {
                otherThread.store(RunOnBandWorkers(2, [](int) {}) ? 1 : 2);
                asked.count_down();
            });
            asked.wait();
            other.join();
        }
    }));
    EXPECT_EQ(nested.load(), 0);
    EXPECT_EQ(otherThread.load(), 2);
}

TEST(CanvasBandsThreads, StoppedWorkersEndAndStartAgainWhenNeeded)
{
    ASSERT_TRUE(RunOnBandWorkers(3, [](int) {}));
    EXPECT_GE(BandWorkerCount(), 2);
    StopBandWorkers();
    EXPECT_EQ(BandWorkerCount(), 0);
    std::atomic<int> runs{0};
    ASSERT_TRUE(RunOnBandWorkers(3, [&](int) { runs.fetch_add(1); }));
    EXPECT_EQ(runs.load(), 3);
    EXPECT_EQ(BandWorkerCount(), 2);
}

// The failures the bands' jobs below throw, and the band that throws. None of these jobs draws: what they check
// stands without the suppressions of the drawing library's own races.
struct BandFailureCase {
    const char* name;
    int failing;  // the band whose job throws
    int count;
};

TEST(CanvasBandsThreads, AJobThatThrowsIsHandedOnOnceEveryBandHasEnded)
{
    for (const BandFailureCase& c :
         {BandFailureCase{"on a worker", 1, 3}, BandFailureCase{"on the last worker", 7, 8},
          BandFailureCase{"in band 0, on the calling thread", 0, 2}, BandFailureCase{"in band 0 of 8", 0, 8}}) {
        SCOPED_TRACE(c.name);
        // Every other band waits until the failing one has thrown, then ends; the call must not return before.
        std::latch thrown(1);
        std::atomic<bool> returned{false};
        std::atomic<int> endedBeforeReturn{0};
        std::atomic<int> ended{0};
        std::latch allEnded(c.count - 1);
        bool caught = false;
        try {
            RunOnBandWorkers(c.count, [&](int band) {
                if (band == c.failing) {
                    thrown.count_down();
                    throw std::runtime_error("band " + std::to_string(band));
                }
                thrown.wait();
                // Time for a call that does not wait for this band to return meanwhile (it passes at once when the
                // call waits, as it must).
                for (int i = 0; i < 200 && !returned.load(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                endedBeforeReturn.fetch_add(returned.load() ? 0 : 1);
                ended.fetch_add(1);
                allEnded.count_down();
            });
        } catch (const std::runtime_error& failure) {
            returned.store(true);
            caught = true;
            EXPECT_EQ(std::string(failure.what()), "band " + std::to_string(c.failing));
        }
        allEnded.wait();
        EXPECT_TRUE(caught);
        EXPECT_EQ(ended.load(), c.count - 1);
        EXPECT_EQ(endedBeforeReturn.load(), c.count - 1);

        // The workers serve the next call: every band runs once.
        std::atomic<int> runs{0};
        ASSERT_TRUE(RunOnBandWorkers(c.count, [&](int) { runs.fetch_add(1); }));
        EXPECT_EQ(runs.load(), c.count);
    }
}

TEST(CanvasBandsThreads, OfSeveralFailingBandsTheLowestIsHandedOn)
{
    std::atomic<int> runs{0};
    try {
        RunOnBandWorkers(4, [&](int band) {
            runs.fetch_add(1);
            if (band == 3) {
                throw std::bad_alloc();
            }
            if (band == 2) {
                throw std::runtime_error("band 2");
            }
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "band 2");
    }
    EXPECT_EQ(runs.load(), 4);
    // What was thrown is not thrown again by a later call.
    EXPECT_TRUE(RunOnBandWorkers(4, [](int) {}));
}

TEST(CanvasBandsThreads, ADrawThatThrowsLeavesTheOtherBandsDrawnAndTheCanvasReady)
{
    DrawingSurface s(kBandsImageWidth, kBandsImageHeight);
    s.canvas.Clear(Color(0, 0, 0, 0));
    s.canvas.SetColor(Color(200, 0, 0, 255));
    std::latch thrown(1);
    std::mutex mutex;
    std::vector<ImageBand> drawn;
    EXPECT_THROW(s.canvas.DrawInBands(3,
                                      [&](Canvas& band, const ImageBand& rows) {
                                          if (rows.index == 0) {
                                              thrown.count_down();
                                              throw std::bad_alloc();
                                          }
                                          thrown.wait();
                                          band.FillRect(0.0f, 0.0f, static_cast<float>(kBandsImageWidth),
                                                        static_cast<float>(kBandsImageHeight));
                                          std::lock_guard lock(mutex);
                                          drawn.push_back(rows);
                                      }),
                 std::bad_alloc);
    // The bands that did not fail drew their rows, the failing one nothing; nothing was drawn over them again.
    ASSERT_EQ(drawn.size(), 2u);
    for (const ImageBand& band : drawn) {
        EXPECT_EQ(s.At(3, band.top).r, 200);
        EXPECT_EQ(s.At(3, band.bottom - 1).r, 200);
    }
    EXPECT_EQ(s.At(3, 0).a, 0);

    // The canvas and the workers draw the next image in bands as ever.
    s.canvas.Clear(Color(0, 0, 0, 0));
    ASSERT_TRUE(s.canvas.DrawInBands(3, [](Canvas& band, const ImageBand&) {
        band.FillRect(0.0f, 0.0f, static_cast<float>(kBandsImageWidth), static_cast<float>(kBandsImageHeight));
    }));
    for (const int y : {0, kBandsImageHeight / 2, kBandsImageHeight - 1}) {
        EXPECT_EQ(s.At(3, y).r, 200) << "row " << y;
    }
}

TEST(CanvasBandsThreads, ABandCanvasDrawsTheImagesCoordinatesOnItsRowsAlone)
{
    DrawingSurface s(kBandsImageWidth, kBandsImageHeight);
    s.canvas.Clear(Color(0, 0, 0, 0));
    s.canvas.SetLineCap(LineCap::Flat);
    s.canvas.SetLineWidth(3.5f);
    s.canvas.SetFont(L"Arial Narrow", 17.0f, true, false);
    std::mutex mutex;
    std::vector<ImageBand> seen;
    // Every band fills the whole image with a colour of its own, starts in the canvas's drawing state, and reports
    // the whole image's size.
    ASSERT_TRUE(s.canvas.DrawInBands(3, [&](Canvas& band, const ImageBand& rows) {
        EXPECT_EQ(band.State().lineCap, LineCap::Flat);
        EXPECT_EQ(band.State().lineWidth, 3.5f);
        EXPECT_EQ(band.State().fontFamily, L"Arial Narrow");
        EXPECT_EQ(band.State().fontSize, 17.0f);
        int width = 0;
        int height = 0;
        EXPECT_TRUE(band.TargetSize(width, height));
        EXPECT_EQ(width, kBandsImageWidth);
        EXPECT_EQ(height, kBandsImageHeight);
        EXPECT_EQ(band.TargetKind(), CanvasTarget::Band);
        band.SetColor(Color(static_cast<uint8_t>(60 * (rows.index + 1)), 0, 0, 255));
        band.FillRect(0.0f, 0.0f, static_cast<float>(kBandsImageWidth), static_cast<float>(kBandsImageHeight));
        std::lock_guard lock(mutex);
        seen.push_back(rows);
    }));
    ASSERT_EQ(seen.size(), 3u);
    std::sort(seen.begin(), seen.end(), [](const ImageBand& a, const ImageBand& b) { return a.index < b.index; });
    EXPECT_EQ(seen[0].top, 0);
    EXPECT_EQ(seen[0].bottom, seen[1].top);
    EXPECT_EQ(seen[1].bottom, seen[2].top);
    EXPECT_EQ(seen[2].bottom, kBandsImageHeight);
    for (const ImageBand& band : seen) {
        EXPECT_EQ(band.count, 3);
        for (const int y : {band.top, band.bottom - 1}) {
            EXPECT_EQ(s.At(7, y).r, 60 * (band.index + 1)) << "row " << y;
        }
    }

    // Bands cut at given rows.
    const std::vector<int> borders = {17, 18, 150};
    seen.clear();
    ASSERT_TRUE(s.canvas.DrawInBands(std::span<const int>(borders), [&](Canvas& band, const ImageBand& rows) {
        band.SetColor(Color(static_cast<uint8_t>(50 * (rows.index + 1)), 0, 0, 255));
        band.FillRect(0.0f, 0.0f, static_cast<float>(kBandsImageWidth), static_cast<float>(kBandsImageHeight));
        std::lock_guard lock(mutex);
        seen.push_back(rows);
    }));
    ASSERT_EQ(seen.size(), 4u);
    const int tops[] = {0, 17, 18, 150};
    for (const ImageBand& band : seen) {
        EXPECT_EQ(band.top, tops[band.index]);
        EXPECT_EQ(band.bottom, band.index == 3 ? kBandsImageHeight : tops[band.index + 1]);
        EXPECT_EQ(s.At(100, band.top).r, 50 * (band.index + 1));
        EXPECT_EQ(s.At(100, band.bottom - 1).r, 50 * (band.index + 1));
    }
}

TEST(CanvasBandsThreads, WhatCannotBeCutIsRefusedAndNotDrawn)
{
    int calls = 0;
    const auto draw = [&](Canvas&, const ImageBand&) { ++calls; };
    {
        Canvas unbound;
        EXPECT_FALSE(unbound.DrawInBands(2, draw));
    }
    {
        DrawingSurface s(kBandsImageWidth, kBandsImageHeight);
        EXPECT_FALSE(s.canvas.DrawInBands(1, draw));
        EXPECT_FALSE(s.canvas.DrawInBands(kMostDrawingBands + 1, draw));
    }
    {
        DrawingSurface s(kBandsImageWidth, 4);
        EXPECT_FALSE(s.canvas.DrawInBands(5, draw));
    }
    {
        // Borders out of order, on the image's first row or beyond its last.
        DrawingSurface s(kBandsImageWidth, kBandsImageHeight);
        for (const std::vector<int>& borders : std::vector<std::vector<int>>{
                 {50, 50}, {80, 40}, {0, 40}, {40, kBandsImageHeight}, {40, kBandsImageHeight + 9}}) {
            EXPECT_FALSE(s.canvas.DrawInBands(std::span<const int>(borders), draw));
        }
    }
    {
        DrawingSurface s(kBandsImageWidth, kBandsImageHeight);
        s.canvas.Translate(0.0f, 1.0f);
        EXPECT_FALSE(s.canvas.DrawInBands(2, draw));
    }
    {
        DrawingSurface s(kBandsImageWidth, kBandsImageHeight);
        s.canvas.ClipRect(0.0f, 0.0f, 100.0f, 100.0f);
        EXPECT_FALSE(s.canvas.DrawInBands(2, draw));
    }
    {
        DrawingSurface s(kBandsImageWidth, kBandsImageHeight);
        CanvasRecorder recorder;
        s.canvas.SetRecorder(&recorder);
        EXPECT_FALSE(s.canvas.DrawInBands(2, draw));
        s.canvas.SetRecorder(nullptr);
        s.canvas.SetDryRun(true);
        EXPECT_FALSE(s.canvas.DrawInBands(2, draw));
    }
    EXPECT_EQ(calls, 0);
}

// Figures of every kind the canvas draws fast, many of them across the rows where bands meet: antialiased and
// whole-pixel strokes, translucent fills, polygons of whole-pixel corners in shapes that come again (their kept
// coverages), stamped circles, and texts with halos.
void DrawBandsScene(Canvas& canvas)
{
    canvas.SetLineJoin(LineJoin::Bevel);
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>(5 + (i * 37) % 220);
        const float y = static_cast<float>(3 + (i * 53) % 170) + 0.3f * static_cast<float>(i % 4);
        canvas.SetStrokeAntialias(i % 2 == 0);
        canvas.SetStrokeColor(Color(static_cast<uint8_t>(40 + i * 5), 80, 160, static_cast<uint8_t>(120 + i * 3)));
        canvas.SetLineWidth(1.0f + static_cast<float>(i % 3));
        canvas.MoveTo(x, y);
        canvas.LineTo(x + 30.0f, y + 41.5f);
        canvas.LineTo(x - 12.25f, y + 70.0f);
        canvas.EndPath(PaintMode::Stroke);

        canvas.SetColor(Color(200, static_cast<uint8_t>(i * 6), 40, 110));
        const int px = static_cast<int>(x);
        const int py = static_cast<int>(y);
        const std::vector<IntPoint> triangle = {{px, py}, {px + 6, py + 14}, {px - 6, py + 14}};
        canvas.SetStrokeAntialias(false);
        canvas.SetStrokeColor(Color(20, 20, 20, 255));
        canvas.SetLineWidth(1.0f);
        canvas.DrawPixelPolygon(triangle, PaintMode::FillStroke);

        canvas.SetStrokeAntialias(true);
        canvas.SetColor(Color(30, 150, 60, 180));
        canvas.DrawRepeatedCircle(x - 5.0f, y - 5.0f, x + 5.0f, y + 5.0f, PaintMode::Fill);
        canvas.DrawEllipse(x + 10.5f, y - 3.25f, x + 19.0f, y + 6.0f, PaintMode::Fill);
    }
    canvas.SetFont(L"", 13.0f, false, false);
    for (int i = 0; i < 12; ++i) {
        const float x = static_cast<float>(4 + (i * 61) % 180);
        const float y = static_cast<float>(kBandsImageHeight * (i % 5) / 5) - 6.5f + 0.37f * static_cast<float>(i);
        const std::wstring text = L"VESSEL " + std::to_wstring(i) + L" 航道";
        canvas.SetTextColor(Color(240, 240, 240, 255));
        for (const float o : {-0.8f, 0.8f}) {
            canvas.DrawText(x + o, y, text);
            canvas.DrawText(x, y + o, text);
        }
        canvas.SetTextColor(Color(16, 16, 16, 255));
        canvas.DrawText(x, y, text);
    }
}

std::vector<uint8_t> BandsPixels(DrawingSurface& s)
{
    s.canvas.EndDraw();
    std::vector<uint8_t> pixels;
    ImagePixelLock lock;
    if (lock.Lock(s.image)) {
        for (int y = 0; y < kBandsImageHeight; ++y) {
            const uint8_t* row = lock.PixelAt(0, y);
            pixels.insert(pixels.end(), row, row + 4 * kBandsImageWidth);
        }
    }
    s.canvas.BeginDraw();
    return pixels;
}

TEST(CanvasBandsThreads, FiguresAcrossTheBordersPaintThePixelsOfTheWholeImage)
{
    // Drawn twice on each canvas, so that the second time the shapes met before are painted through their coverages.
    DrawingSurface whole(kBandsImageWidth, kBandsImageHeight);
    whole.canvas.Clear(Color(212, 228, 238, 255));
    DrawBandsScene(whole.canvas);
    DrawBandsScene(whole.canvas);
    const std::vector<uint8_t> expected = BandsPixels(whole);
    for (const int count : {2, 3, 5, kMostDrawingBands}) {
        DrawingSurface banded(kBandsImageWidth, kBandsImageHeight);
        banded.canvas.Clear(Color(212, 228, 238, 255));
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(banded.canvas.DrawInBands(count, [](Canvas& band, const ImageBand&) { DrawBandsScene(band); }));
        }
        const std::vector<uint8_t> drawn = BandsPixels(banded);
        ASSERT_EQ(drawn.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < drawn.size(); i += 4) {
            differing += std::equal(drawn.begin() + static_cast<ptrdiff_t>(i),
                                    drawn.begin() + static_cast<ptrdiff_t>(i + 4),
                                    expected.begin() + static_cast<ptrdiff_t>(i))
                             ? 0u
                             : 1u;
        }
        EXPECT_EQ(differing, 0u) << count << " bands";
    }
}

}  // namespace
}  // namespace Velkor
