// Labels over halos drawn together (RasterChartTextPainter::DrawLabels, Canvas::DrawHaloTexts) against the same
// labels drawn one by one (DrawLabel: four halo copies and the text, five texts each): the same pixels and the same
// log, at fractional places, for texts of one font and texts that fall back to another font for some characters.
// HaloLabelsThreads.* draws on several threads at once (also under ThreadSanitizer).
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render/CanvasRecorder.h"
#include "render/RasterChartTextPainter.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::DrawingSurface;

void HaloPainter(RasterChartTextPainter& painter, Canvas& canvas, float pixelSize)
{
    painter.SetPixelSize(pixelSize);
    painter.AttachCanvas(&canvas);
    painter.SetFont(L"", 10.0f, false, false);
    painter.textColour = 0xFF101010;
    painter.halo = true;
    painter.haloColour = 0xFFF0F0F0;
}

TEST(HaloLabelsTest, LabelsDrawnTogetherPaintAndLogWhatEachDrawnInTurnDoes)
{
    const std::vector<std::wstring> texts = {L"HAI XUN 12", L"ORIENT STAR", L"YU 1234",
                                             L"MIN DONG 7", L"海巡 01",     L"B"};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(2.0f, 300.0f);
    std::uniform_real_distribution<float> y(2.0f, 180.0f);
    // A pixel size whose halo offset is a whole pixel, and one whose offset is not.
    for (const float pixelSize : {0.2f, 0.27f}) {
        SCOPED_TRACE(pixelSize);
        std::vector<ChartTextPainter::PlacedLabel> labels;
        for (int i = 0; i < 60; ++i) {
            labels.push_back({x(random), y(random), texts[static_cast<size_t>(i) % texts.size()]});
        }
        DrawingSurface one(320, 200);
        DrawingSurface together(320, 200);
        CanvasRecorder oneLog;
        CanvasRecorder togetherLog;
        one.canvas.SetRecorder(&oneLog);
        together.canvas.SetRecorder(&togetherLog);
        RasterChartTextPainter onePainter;
        RasterChartTextPainter togetherPainter;
        HaloPainter(onePainter, one.canvas, pixelSize);
        HaloPainter(togetherPainter, together.canvas, pixelSize);
        for (const ChartTextPainter::PlacedLabel& label : labels) {
            onePainter.DrawLabel(label.x, label.y, label.text, 3, 3, 0, 0);
        }
        togetherPainter.DrawLabels(labels);
        one.canvas.SetRecorder(nullptr);
        together.canvas.SetRecorder(nullptr);
        EXPECT_EQ(togetherLog.Lines(), oneLog.Lines());
        EXPECT_EQ(oneLog.Lines().size(), labels.size() * 5);

        one.canvas.EndDraw();
        together.canvas.EndDraw();
        ImagePixelLock a;
        ImagePixelLock b;
        ASSERT_TRUE(a.Lock(one.image));
        ASSERT_TRUE(b.Lock(together.image));
        int differing = 0;
        int inked = 0;
        for (int row = 0; row < 200; ++row) {
            for (int column = 0; column < 320; ++column) {
                const uint8_t* p = a.PixelAt(column, row);
                const uint8_t* q = b.PixelAt(column, row);
                differing += p[0] != q[0] || p[1] != q[1] || p[2] != q[2] || p[3] != q[3] ? 1 : 0;
                inked += p[3] != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 5000);
        a.Unlock();
        b.Unlock();
        one.canvas.BeginDraw();
        together.canvas.BeginDraw();
    }
}

TEST(HaloLabelsTest, WithoutAHaloTheLabelsAreTheirTextsAlone)
{
    DrawingSurface s(200, 60);
    CanvasRecorder log;
    s.canvas.SetRecorder(&log);
    RasterChartTextPainter painter;
    HaloPainter(painter, s.canvas, 0.2f);
    painter.halo = false;
    const std::vector<ChartTextPainter::PlacedLabel> labels = {{10.3f, 10.6f, L"PILOT 3"}, {90.0f, 30.0f, L""}};
    painter.DrawLabels(labels);
    s.canvas.SetRecorder(nullptr);
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].op, CanvasOp::Text);
    EXPECT_EQ(log.Records()[0].text, L"PILOT 3");
    EXPECT_EQ(log.Records()[0].color.Word(), 0xFF101010u);
}

}  // namespace
}  // namespace Velkor

namespace Velkor {
namespace {

// Two threads, each with a canvas of its own, draw the same labels over and over while a third strokes and fills
// thin figures on a third canvas: every drawing is the one a single thread makes.
TEST(HaloLabelsThreads, CanvasesOnThreadsOfTheirOwnDrawLabelsAndFiguresAlike)
{
    const std::vector<ChartTextPainter::PlacedLabel> labels = {
        {3.3f, 4.7f, L"HAI XUN 12"}, {90.2f, 20.6f, L"ORIENT STAR"}, {10.5f, 40.1f, L"海巡 01"}};
    const auto drawLabels = [&](std::vector<uint8_t>& pixels) {
        DrawingSurface s(200, 60);
        RasterChartTextPainter painter;
        HaloPainter(painter, s.canvas, 0.2f);
        painter.DrawLabels(labels);
        painter.DetachCanvas();
        s.canvas.EndDraw();
        ImagePixelLock lock;
        if (lock.Lock(s.image)) {
            pixels.assign(lock.Data(), lock.Data() + static_cast<ptrdiff_t>(lock.Stride()) * 60);
        }
        s.canvas.BeginDraw();
    };
    std::vector<uint8_t> expected;
    drawLabels(expected);
    ASSERT_FALSE(expected.empty());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                std::vector<uint8_t> pixels;
                drawLabels(pixels);
                mismatches += pixels == expected ? 0 : 1;
            }
        });
    }
    std::atomic<bool> figuresInked{false};
    threads.emplace_back([&figuresInked] {
        DrawingSurface s(64, 64);
        CanvasPath dot;
        dot.MoveTo(1, 0);
        dot.LineTo(0, 1);
        dot.LineTo(-1, 0);
        dot.LineTo(0, -1);
        dot.ClosePath();
        CanvasPath lines;
        lines.MoveTo(2, 2);
        lines.LineTo(60, 40);
        lines.LineTo(10, 60);
        const std::vector<PointF> at = {{10, 10}, {20.5f, 30}, {40, 50}};
        for (int round = 0; round < 200; ++round) {
            s.canvas.SetStrokeAntialias(false);
            s.canvas.SetLineCap(LineCap::Flat);
            s.canvas.SetLineJoin(LineJoin::Bevel);
            s.canvas.StrokeWholePixels(lines);
            s.canvas.FillFigureAt(dot, at);
            s.canvas.FillEachFigure(lines);
        }
        figuresInked = s.Inked(40, 50) && s.Ink().right > 50;
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_TRUE(figuresInked.load());
}

}  // namespace
}  // namespace Velkor
