// Labels over halos drawn together (RasterChartTextPainter::DrawLabels, Canvas::DrawHaloTexts) against the same
// labels drawn one by one (DrawLabel: four halo copies and the text, five texts each): the same pixels and the same
// log, at fractional places, for texts of one font and texts that fall back to another font for some characters.
#include <random>
#include <string>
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
