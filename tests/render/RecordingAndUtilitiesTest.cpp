// The recording canvas's log, and the small utilities that stand beside the canvas.
#include <gtest/gtest.h>

#include "base/Clock.h"
#include "render/CanvasRecorder.h"
#include "render/RenderUtilities.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

// Nine draws give nine lines, each holding the state in force at its call. Setters, Save,
// Translate, ClipRect and Restore add no line of their own.
TEST(RecordingCanvasTest, LogsEveryPrimitiveWithItsState)
{
    RecordingCanvas rc(100, 50);
    Canvas& canvas = rc.Canvas();
    ASSERT_TRUE(canvas.HasTarget());
    canvas.Clear(Color{0, 0, 0, 0});
    canvas.SetStrokeColor(0xFF0000FFu);
    canvas.SetLineWidth(2.5f);
    canvas.DrawLine(0, 0, 10, 0);
    canvas.SetColor(0xFF00FF00u);
    // The fill comes from SetColor and the stroke from the earlier SetStrokeColor, so the line
    // shows two different colours.
    canvas.DrawRect(1, 2, 3, 4, PaintMode::FillStroke);
    canvas.DrawRect(1, 2, 3, 4, static_cast<PaintMode>(7));  // paints nothing, logs nothing
    canvas.Save();
    canvas.Translate(5, 6);
    canvas.ClipRect(0, 0, 20, 20);
    canvas.MoveTo(0, 0);
    canvas.LineTo(4, 0);
    canvas.ArcTo(4, 4, 2, 2, false, true);
    canvas.QuadraticBezierTo(2, 6, 0, 4);
    canvas.ClosePath();
    // The whole path becomes one line here. Its points stay untransformed, and the translation by
    // 5, 6 is logged apart as 1,0,5,0,1,6.
    canvas.EndPath(PaintMode::Fill);
    // Drops the translation and the clip, so the rounded rectangle's line mentions neither.
    canvas.Restore();
    canvas.DrawRoundedRect(0, 0, 10, 10, 2, 3, PaintMode::Stroke);
    canvas.DrawEllipse(0, 0, 8, 6, PaintMode::Fill);
    canvas.SetFont(L"Arial Narrow", 14, false, true);
    canvas.SetTextColor(0xFFFFFFFFu);
    canvas.DrawText(3, 4, L"航道 A");
    canvas.SetTextAlign(kAlignCentre, kAlignMiddle);
    canvas.SetEllipsis(true);
    canvas.DrawTextInRect(0, 0, 50, 20, L"Tide");
    Image image;
    ASSERT_TRUE(image.Create(4, 3));
    // Neither rectangle has a size, so the image's own 4 by 3 is used: the target ends at 10+4,
    // 10+3 and the source is 0,0,4,3.
    canvas.DrawImage(image, RectF{10, 10, 10, 10}, RectI{}, 0.5f);

    const std::vector<std::string> expected = {
        "Clear color=00000000",
        "Line 0 0 10 0 stroke=ff0000ff width=2.5",
        "Rect 1 2 3 4 mode=2 fill=ff00ff00 stroke=ff0000ff width=2.5",
        "Path M 0 0 L 4 0 A 4 4 2 2 small ccw Q 2 6 0 4 Z mode=0 fill=ff00ff00 transform=1,0,5,0,1,6 clips=1",
        "RoundedRect 0 0 10 10 2 3 mode=1 stroke=ff0000ff width=2.5",
        "Ellipse 0 0 8 6 mode=0 fill=ff00ff00",
        "Text 3 4 \"航道 A\" color=ffffffff font=Arial Narrow/14/bold",
        "TextInRect 0 0 50 20 \"Tide\" color=ffffffff font=Arial Narrow/14/bold align=1,2 ellipsis",
        "Image 10 10 14 13 source=0,0,4,3 size=4x3 opacity=0.5",
    };
    EXPECT_EQ(rc.Log().Lines(), expected);
    // Record 2 is the rectangle, after the clear and the line.
    EXPECT_EQ(rc.Log().Records()[2].strokeColor, Color(0xFF0000FFu));
}

TEST(RecordingCanvasTest, LogsImageFillsAndNothingWhileUnbound)
{
    RecordingCanvas rc(10, 10);
    Image tile;
    ASSERT_TRUE(tile.Create(2, 2));
    // The image brush takes the place of the plain fill colour, so the line reads fill=image.
    rc.Canvas().SetImageBrush(tile, Matrix2x3::Translation(1, 1));
    rc.Canvas().FillRect(0, 0, 4, 4);
    ASSERT_EQ(rc.Log().Records().size(), 1u);
    EXPECT_TRUE(rc.Log().Records()[0].imageFill);
    EXPECT_EQ(rc.Log().Lines()[0], "Rect 0 0 4 4 mode=0 fill=image");

    // This canvas has a recorder but no target, so its draws must leave the log empty.
    Canvas unbound;
    CanvasRecorder log;
    unbound.SetRecorder(&log);
    unbound.DrawLine(0, 0, 1, 1);
    unbound.DrawText(0, 0, L"x");
    EXPECT_TRUE(log.Records().empty());
}

TEST(RenderUtilitiesTest, MonotonicMillisecondsFollowsTheClock)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    const int64_t start = MonotonicMilliseconds();
    clock.AdvanceMilliseconds(1500);
    // Only the difference is compared, so the fake clock's starting value doesn't matter.
    EXPECT_EQ(MonotonicMilliseconds() - start, 1500);
}

TEST(RenderUtilitiesTest, FormatToBufferFitsTwoCharacters)
{
    // Room for two characters and the terminator. Starting with no zero in it, the buffer shows
    // whether one is written.
    char buffer[3] = {'x', 'x', 'x'};
    EXPECT_EQ(FormatToBuffer(buffer, "%02X", 0xAB), 2);
    EXPECT_STREQ(buffer, "AB");
    EXPECT_EQ(FormatToBuffer(buffer, "%02X", 7), 2);
    EXPECT_STREQ(buffer, "07");
    // Five digits don't fit: the result is -1 and an empty string, not a cut-off number.
    EXPECT_EQ(FormatToBuffer(buffer, "%d", 12345), -1);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace Velkor
