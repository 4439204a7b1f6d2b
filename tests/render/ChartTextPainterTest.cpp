// The chart text painter: point sizes through the pixel size, S-52 justification and offsets, halos and wrapped
// labels.
#include <gtest/gtest.h>

#include "render/CanvasRecorder.h"
#include "render/RasterChartTextPainter.h"

namespace Velkor {
namespace {

TEST(ChartTextPainterTest, PointSizesBecomePixelsThroughThePixelSize)
{
    // A painter with no SetFont or SetPixelSize call already has a size: attaching puts its
    // default of 12 points at 0.2 mm per pixel on the canvas, 12 × 0.351 / 0.2 = 21.06 pixels.
    RecordingCanvas rc(200, 100);
    RasterChartTextPainter painter;
    painter.AttachCanvas(&rc.Canvas());
    EXPECT_NEAR(rc.Canvas().State().fontSize, 12.0f * 0.351f / 0.2f, 1e-4);
    painter.SetFont(L"", 10.0f, false, false);
    EXPECT_NEAR(rc.Canvas().State().fontSize, 17.55f, 1e-4);
    // No SetFont follows, so a new pixel size must itself put the font on the canvas again: 10 ×
    // 0.351 / 0.1 = 35.1 pixels.
    painter.SetPixelSize(0.1f);
    EXPECT_NEAR(rc.Canvas().State().fontSize, 35.1f, 1e-4);
    // Zero, which would end up as a divisor, and a change of only 1e-7 are both ignored. The exact
    // comparison shows this, because 0.1f + 1e-7f is a different float from 0.1f.
    painter.SetPixelSize(0.0f);
    painter.SetPixelSize(0.1f + 1e-7f);
    EXPECT_EQ(painter.PixelSize(), 0.1f);

    // A size that differs by less than 1e-6 points changes nothing on the canvas.
    rc.Canvas().SetFont(L"", 5.0f, false, false);
    // The canvas was set to 5 behind the painter's back, so a skipped update shows as 5. The sum
    // rounds to the next float above 10, about 9.5e-7 away, which is still under the limit.
    painter.SetFont(L"", 10.0f + 5e-7f, false, false);
    EXPECT_EQ(rc.Canvas().State().fontSize, 5.0f);
    // The size is unchanged but bold differs, which is enough to set the whole font again and
    // replace the 5.
    painter.SetFont(L"", 10.0f, true, false);
    EXPECT_NEAR(rc.Canvas().State().fontSize, 35.1f, 1e-4);
    EXPECT_TRUE(rc.Canvas().State().bold);
    EXPECT_FALSE(rc.Canvas().State().italic);
    painter.SetFont(L"Arial Narrow", 10.0f, true, true);
    EXPECT_EQ(rc.Canvas().State().fontFamily, L"Arial Narrow");
    EXPECT_TRUE(rc.Canvas().State().italic);
}

TEST(ChartTextPainterTest, BoxesArePlacedByJustificationAndCharacterOffsets)
{
    struct Case {
        int horizontal, vertical;
        int8_t xOffset, yOffset;
        float left, top;
    };
    // A 40 × 10 box at (100, 50).
    const Case cases[] = {
        {1, 1, 0, 0, 80, 40},   // centred on x, bottom on y
        {3, 3, 0, 0, 100, 50},  // top-left corner on the point
        {2, 2, 0, 0, 60, 45},   // right, centred vertically
        {9, 0, 0, 0, 100, 50},  // other codes: left, top
        {3, 3, -2, 0, 90, 50},  // two x units: one text height to the left
        {3, 3, 0, 1, 100, 60},  // one y unit: one text height down
        {1, 2, 2, -1, 90, 35},
    };
    for (const Case& c : cases) {
        // One x unit is half a text height and one y unit a whole one. In the last case centring
        // gives left 100 - 20 = 80 and top 50 - 5 = 45; offsets 2 and -1 then add 10 and take away
        // 10, giving 90 and 35.
        const TextBox box = AlignTextBox(100, 50, 40, 10, c.horizontal, c.vertical, c.xOffset, c.yOffset);
        EXPECT_EQ(box, (TextBox{c.left, c.top, c.left + 40, c.top + 10}))
            << c.horizontal << "," << c.vertical << " " << int(c.xOffset) << "," << int(c.yOffset);
    }
}

TEST(ChartTextPainterTest, LabelsAreDrawnAtTheirPlacedBoxWithAnOptionalHalo)
{
    RecordingCanvas rc(300, 200);
    RasterChartTextPainter painter;
    painter.AttachCanvas(&rc.Canvas());
    painter.SetFont(L"", 10.0f, false, false);
    // Measured after SetFont, so the canvas already holds the font the labels are drawn with. The
    // expected positions below build on this box rather than on the bare point.
    const RectF measured = rc.Canvas().MeasureText(100, 50, L"Harbour");
    ASSERT_GT(measured.Width(), 0);
    ASSERT_GT(measured.Height(), 0);

    painter.textColour = 0xFF0000FF;
    painter.DrawLabel(100, 50, L"Harbour", 1, 1, 0, 0);
    painter.DrawLabel(100, 50, L"Harbour", 3, 3, 0, 0);
    // Copied, because the log is cleared before the records are checked.
    std::vector<CanvasRecord> records = rc.Log().Records();
    rc.Log().Clear();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FLOAT_EQ(records[0].coords[0], measured.left - measured.Width() / 2);
    EXPECT_FLOAT_EQ(records[0].coords[1], measured.top - measured.Height());
    EXPECT_EQ(records[0].color, Color(0xFF0000FFu));
    EXPECT_FLOAT_EQ(records[1].coords[0], measured.left);
    EXPECT_FLOAT_EQ(records[1].coords[1], measured.top);

    // The halo: four copies 0.2 mm (1 pixel) off in the axis directions, then the text.
    painter.halo = true;
    painter.haloColour = 0xFFFFFFFF;
    painter.DrawLabel(100, 50, L"Harbour", 3, 3, 0, 0);
    records = rc.Log().Records();
    rc.Log().Clear();
    ASSERT_EQ(records.size(), 5u);
    const float l = measured.left;
    const float t = measured.top;
    // The text comes last so that it lies over the four halo copies.
    const float expected[5][2] = {{l - 1, t}, {l + 1, t}, {l, t - 1}, {l, t + 1}, {l, t}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(records[i].coords[0], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(records[i].coords[1], expected[i][1]) << i;
        EXPECT_EQ(records[i].color, Color(i < 4 ? 0xFFFFFFFFu : 0xFF0000FFu)) << i;
    }

    // The halo is still on here, so neither an empty text nor a detached canvas may leave even the
    // halo copies in the log.
    painter.DrawLabel(100, 50, L"", 3, 3, 0, 0);
    painter.DetachCanvas();
    painter.DrawLabel(100, 50, L"Harbour", 3, 3, 0, 0);
    EXPECT_TRUE(rc.Log().Records().empty());
    EXPECT_EQ(painter.MeasureWrappedLabel(100, 50, 200, L"Harbour", 1, 1, 0, 0), TextBox{});
}

TEST(ChartTextPainterTest, WrappedLabelsSpanTheWrapWidthAndAreCentredOnThePoint)
{
    RecordingCanvas rc(400, 300);
    RasterChartTextPainter painter;
    painter.AttachCanvas(&rc.Canvas());
    painter.SetFont(L"", 10.0f, false, false);
    const std::wstring text = L"Restricted area: entry prohibited except for vessels under pilotage";
    // The box takes the full wrap width, not that of the longest line: 200 - 75 = 125 to 200 + 75
    // = 275.
    const TextBox box = painter.MeasureWrappedLabel(200, 150, 150, text, 1, 2, 0, 0);
    const RectF oneLine = rc.Canvas().MeasureText(0, 0, L"Restricted");
    EXPECT_FLOAT_EQ(box.left, 125);
    EXPECT_FLOAT_EQ(box.right, 275);
    EXPECT_GT(box.bottom - box.top, 2.5f * oneLine.Height());  // several lines
    EXPECT_NEAR((box.top + box.bottom) / 2, 150, 0.01);

    painter.DrawWrappedLabel(200, 150, 150, text, 1, 2, 0, 0);
    const std::vector<CanvasRecord>& records = rc.Log().Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].op, CanvasOp::TextInRect);
    EXPECT_FLOAT_EQ(records[0].coords[0], 125);
    EXPECT_FLOAT_EQ(records[0].coords[1], box.top);
    EXPECT_FLOAT_EQ(records[0].coords[2], 150);
    EXPECT_FLOAT_EQ(records[0].coords[3], 0);
    EXPECT_EQ(records[0].horizontalAlign, 1);
    // The call passed vertical code 2, but the centring is already contained in the top
    // coordinate, so the record carries 3.
    EXPECT_EQ(records[0].verticalAlign, 3);
    EXPECT_FALSE(records[0].ellipsis);
}

}  // namespace
}  // namespace Velkor
