// Draws a scene of every kind of canvas primitive (shapes, paths with holes, arcs and curves, an image brush,
// images, clips and transforms, English and Chinese text in every alignment) and writes it as a PNG image, so
// anyone can look at what the drawing layer makes.
//
//   canvas-scene [output.png]      (default: canvas-scene.png)
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "render/Canvas.h"
#include "render/Image.h"
#include "render/OffscreenLayer.h"

using namespace Velkor;

namespace {

// The sections use fixed coordinates that reach x = 940 and y = 710, so a smaller image would cut
// them off.
constexpr int kWidth = 960;
constexpr int kHeight = 720;

const Color kPaper{250, 248, 240, 255};
const Color kInk{20, 30, 40, 255};
const Color kSea{120, 180, 220, 255};
const Color kLand{230, 200, 130, 255};
const Color kRed{220, 40, 40, 255};
const Color kGreen{40, 160, 80, 255};
const Color kGuide{180, 180, 200, 255};

// Leaves its own font and text colour set on the canvas, so a section has to choose its font again
// after a caption.
void Caption(Canvas& canvas, float x, float y, const wchar_t* text)
{
    canvas.SetFont(L"Arial Narrow", 13, false, true);
    canvas.SetTextColor(kInk);
    canvas.DrawText(x, y, text);
}

void Shapes(Canvas& canvas)
{
    Caption(canvas, 20, 10, L"Shapes: fill, stroke, fill+stroke; rounded; ellipse");
    canvas.SetColor(kSea);
    canvas.SetStrokeColor(kInk);
    canvas.SetLineWidth(3);
    canvas.DrawRect(20, 35, 80, 95, PaintMode::Fill);
    canvas.DrawRect(95, 35, 155, 95, PaintMode::Stroke);
    canvas.DrawRect(170, 35, 230, 95, PaintMode::FillStroke);
    canvas.SetColor(kLand);
    canvas.DrawRoundedRect(245, 35, 325, 95, 12, 12, PaintMode::FillStroke);
    // Half-transparent, so the paper shows through the fill of the ellipse.
    canvas.SetColor(Color{220, 40, 40, 128});
    canvas.DrawEllipse(340, 35, 440, 95, PaintMode::FillStroke);
    canvas.SetLineWidth(6);
    const LineCap caps[] = {LineCap::Flat, LineCap::Square, LineCap::Round};
    for (int i = 0; i < 3; ++i) {
        canvas.SetLineCap(caps[i]);
        // The lines are 30 long and start 40 apart. At width 6 a flat cap ends at the end point
        // while the others reach 3 further: the flat line covers 20 to 50, the square one 57 to
        // 93.
        canvas.DrawLine(20 + static_cast<float>(i) * 40.0f, 110, 50 + static_cast<float>(i) * 40.0f, 110);
    }
    // No later section sets the cap again, so this choice holds for the open lines that follow.
    canvas.SetLineCap(LineCap::Round);
}

void Paths(Canvas& canvas)
{
    Caption(canvas, 470, 10, L"Paths: ring with a hole, open figure, arcs, curves");
    canvas.SetColor(kGreen);
    canvas.SetStrokeColor(kInk);
    canvas.SetLineWidth(2);
    // Both rectangles belong to one path, as EndPath comes only after the second. They run in the
    // same direction, which gives the inner one a winding count of 2, so the hole appears only
    // with an even-odd fill.
    canvas.MoveTo(470, 35);
    canvas.LineTo(570, 35);
    canvas.LineTo(570, 125);
    canvas.LineTo(470, 125);
    canvas.ClosePath();
    canvas.MoveTo(495, 60);
    canvas.LineTo(545, 60);
    canvas.LineTo(545, 100);
    canvas.LineTo(495, 100);
    canvas.ClosePath();
    canvas.EndPath(PaintMode::FillStroke);

    canvas.SetColor(kLand);
    canvas.MoveTo(590, 125);
    canvas.LineTo(640, 35);
    canvas.LineTo(690, 125);  // left open: filled as closed, stroked without the base
    canvas.EndPath(PaintMode::FillStroke);

    canvas.SetColor(kSea);
    canvas.MoveTo(710, 80);
    // The end points are 80 apart, exactly twice the horizontal radius, so each arc is one half: a
    // half circle there and a flatter half ellipse back.
    canvas.ArcTo(790, 80, 40, 40, false, false);
    canvas.ArcTo(710, 80, 40, 20, false, false);
    canvas.ClosePath();
    canvas.EndPath(PaintMode::FillStroke);

    canvas.SetLineWidth(3);
    canvas.SetStrokeColor(kRed);
    canvas.MoveTo(810, 125);
    // The curve is only pulled towards its control point: halfway it reaches y = 125/4 + 0/2 +
    // 125/4 = 62.5, not 0.
    canvas.QuadraticBezierTo(850, 0, 890, 125);
    // Starts a second open figure from the same point; one EndPath strokes both.
    canvas.MoveTo(810, 125);
    canvas.BezierTo(830, 60, 870, 180, 940, 40);
    canvas.EndPath(PaintMode::Stroke);
}

void Images(Canvas& canvas)
{
    Caption(canvas, 20, 145, L"Image brush (offset tiles), images scaled and cut, opacity, clip, rotation");
    OffscreenLayer tile(12, 12);
    tile.Canvas().BeginDraw();
    // A transparent ground lets the paper show between the dots and lines of the tile.
    tile.Canvas().Clear(Color{0, 0, 0, 0});
    tile.Canvas().SetColor(kRed);
    tile.Canvas().DrawEllipse(1, 1, 7, 7, PaintMode::Fill);
    tile.Canvas().SetStrokeColor(kSea);
    tile.Canvas().SetLineWidth(1);
    // A line of width 1 centred on 11.5 covers exactly the pixel row from 11 to 12, the last of
    // the tile.
    tile.Canvas().DrawLine(0, 11.5f, 12, 11.5f);
    // Drawing on the tile has to be finished before the brush and the images below read it.
    tile.Canvas().EndDraw();

    // The shift moves the tile starts off the multiples of 12, to x = 3, 15, 27 and y = 5, 17, 29.
    canvas.SetImageBrush(tile.Image(), Matrix2x3::Translation(3, 5));
    canvas.SetStrokeColor(kInk);
    canvas.SetLineWidth(2);
    canvas.DrawRoundedRect(20, 170, 180, 290, 10, 10, PaintMode::FillStroke);
    canvas.MoveTo(200, 290);
    canvas.LineTo(260, 170);
    canvas.LineTo(320, 290);
    canvas.ClosePath();
    canvas.EndPath(PaintMode::FillStroke);
    // Replaces the image brush by a plain colour; the tile lives only until this function returns.
    canvas.SetColor(kGreen);

    canvas.DrawImage(tile.Image(), RectF{340, 170, 340, 170});                     // natural size
    canvas.DrawImage(tile.Image(), RectF{360, 170, 480, 290});                     // scaled up
    // The 8 x 8 part holds the dot, which ends at 7, but not the line in row 11. It is stretched
    // 7.5 times across and 15 times down.
    canvas.DrawImage(tile.Image(), RectF{490, 170, 550, 290}, RectI{0, 0, 8, 8});  // one part only
    canvas.DrawImage(tile.Image(), RectF{560, 170, 620, 230}, RectI{}, 0.4f);      // see-through

    canvas.Save();
    // The ellipse reaches beyond this rectangle on each side, so a clip that failed would show at
    // once.
    canvas.ClipRect(640, 170, 720, 250);
    canvas.SetColor(kSea);
    canvas.DrawEllipse(620, 150, 760, 290, PaintMode::Fill);
    canvas.Restore();
    // The outline comes after Restore because half its width lies outside the clip and would be
    // cut away.
    canvas.SetStrokeColor(kGuide);
    canvas.SetLineWidth(1);
    canvas.DrawRect(640, 170, 720, 250, PaintMode::Stroke);

    canvas.Save();
    // With the origin moved to the hub, each spoke is the same line from 30 to 60 along the x
    // axis.
    canvas.Translate(840, 230);
    for (int i = 0; i < 12; ++i) {
        canvas.SetStrokeColor(i % 3 == 0 ? kRed : kInk);
        canvas.SetLineWidth(i % 3 == 0 ? 3.0f : 1.5f);
        canvas.DrawLine(30, 0, 60, 0);
        // The turns add up: twelve of 30 degrees make a full circle. Spokes 0, 3, 6 and 9 are
        // thick and red and stand at right angles to each other.
        canvas.Rotate(30);
    }
    // Drops the translation and the added-up rotation, which would otherwise move the text
    // sections.
    canvas.Restore();
}

// Draws the text in nine cells, one column for each horizontal and one row for each vertical
// alignment. The grid spans x = 20 to 486 and is 180 high, so the one at 330 ends at 510, above
// the next at 530.
void TextGrid(Canvas& canvas, float top, const wchar_t* text, const wchar_t* family)
{
    const int horizontal[3] = {kAlignLeft, kAlignCentre, kAlignTrailing};
    const int vertical[3] = {kAlignTop, kAlignMiddle, kAlignFar};
    const float cellW = 150;
    const float cellH = 56;
    canvas.SetFont(family, 16, false, false);
    canvas.SetTextColor(kInk);
    canvas.SetEllipsis(false);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const float x = 20 + static_cast<float>(col) * (cellW + 8);
            const float y = top + static_cast<float>(row) * (cellH + 6);
            canvas.SetStrokeColor(kGuide);
            canvas.SetLineWidth(1);
            canvas.DrawRect(x, y, x + cellW, y + cellH, PaintMode::Stroke);
            canvas.SetTextAlign(horizontal[col], vertical[row]);
            canvas.DrawTextInRect(x, y, cellW, cellH, text);
        }
    }
    // The alignment is canvas state, so it goes back to left and top for the text drawn
    // afterwards.
    canvas.SetTextAlign(kAlignLeft, kAlignTop);
}

void Texts(Canvas& canvas)
{
    Caption(canvas, 20, 305, L"Text in a rectangle, every alignment (left/centre/right × top/centre/bottom)");
    TextGrid(canvas, 330, L"Pilot on board", L"");
    TextGrid(canvas, 530, L"引航员登轮", L"Arial Narrow");

    const float x = 520;
    Caption(canvas, x, 330, L"Wrap, ellipsis, measured boxes, styles");
    canvas.SetFont(L"", 15, false, false);
    canvas.SetTextAlign(kAlignLeft, kAlignTop);
    canvas.SetStrokeColor(kGuide);
    canvas.SetEllipsis(false);
    const wchar_t* longText = L"The pilot boards at the outer anchorage and takes the ship up the channel. "
                              L"船舶沿航道进港，注意避让过往船只。";
    canvas.DrawRect(x, 355, x + 200, 475, PaintMode::Stroke);
    canvas.DrawTextInRect(x, 355, 200, 120, longText);
    // From here the boxes are only 25 high, so text that does not fit has to end in an ellipsis
    // instead of wrapping down the page.
    canvas.SetEllipsis(true);
    canvas.DrawRect(x + 215, 355, x + 415, 380, PaintMode::Stroke);
    canvas.DrawTextInRect(x + 215, 355, 200, 25, longText);
    canvas.DrawRect(x + 215, 390, x + 415, 415, PaintMode::Stroke);
    canvas.DrawTextInRect(x + 215, 390, 200, 25, L"航道水深不足，请减速慢行并注意瞭望");
    canvas.SetEllipsis(false);

    const wchar_t* samples[] = {L"距离 ", L"方位角 12.5°", L"CPA 0.8 nm / TCPA 6 min"};
    float y = 430;
    for (const wchar_t* sample : samples) {
        // Measured at the position and in the font used for drawing, so the red box should enclose
        // the text. The first sample ends in a blank, which shows how trailing space is measured.
        const RectF box = canvas.MeasureText(x + 215, y, sample);
        canvas.SetStrokeColor(kRed);
        canvas.DrawRect(box, PaintMode::Stroke);
        canvas.DrawText(x + 215, y, sample);
        // The next sample starts below the measured height, so the rows stay apart whatever font
        // is in use.
        y += box.Height() + 8;
    }

    struct Style {
        const wchar_t* family;
        bool italic;
        bool bold;
        const wchar_t* text;
    };
    const Style styles[] = {{L"Consolas", false, false, L"Consolas 0123 ABC 航标"},
                            {L"Consolas", false, true, L"Consolas bold 灯浮"},
                            {L"Arial Narrow", true, false, L"Arial Narrow italic 锚地"},
                            {L"Arial Narrow", false, true, L"Arial Narrow bold 禁航区"}};
    y = 560;
    for (const Style& style : styles) {
        canvas.SetFont(style.family, 18, style.italic, style.bold);
        canvas.SetTextColor(style.bold ? kRed : kInk);
        canvas.DrawText(x, y, style.text);
        y += 30;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string output = argc > 1 ? argv[1] : "canvas-scene.png";
    OffscreenLayer layer(kWidth, kHeight);
    // Without an image behind the canvas there is nothing to draw on, so this is checked before
    // BeginDraw.
    if (!layer.Bound()) {
        std::fprintf(stderr, "canvas-scene: cannot make a %d x %d image\n", kWidth, kHeight);
        return 1;
    }
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.Clear(kPaper);
    Shapes(canvas);
    Paths(canvas);
    Images(canvas);
    Texts(canvas);
    canvas.EndDraw();

    std::vector<uint8_t> png;
    if (!layer.Image().EncodePng(png)) {
        std::fprintf(stderr, "canvas-scene: cannot encode the image\n");
        return 1;
    }
    // Binary mode keeps the platform from translating line-end bytes, which would damage the PNG.
    std::ofstream file(output, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A file that could not be opened also shows up here: the stream is already in its failed
    // state and the write does nothing.
    if (!file) {
        std::fprintf(stderr, "canvas-scene: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %d x %d\n", output.c_str(), kWidth, kHeight);
    return 0;
}
