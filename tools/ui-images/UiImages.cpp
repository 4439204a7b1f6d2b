// Draws the program's stand-in PNG images, whose pictures are ours to choose, and writes them as
// <id>-<name>.png into a folder (res/png/ in the checkout, where the build embeds them as the resources "#<id>" of
// type "PNG"). Run it again after changing a picture and commit the files it writes.
//
//   ui-images <output folder>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "render/Canvas.h"
#include "render/Image.h"
#include "tools/support/SheetSupport.h"

using namespace Velkor;

namespace {

// The four numbers are red, green, blue and alpha. Only kShadow is translucent: alpha 90 of 255 is
// about 35 percent.
const Color kWhite{245, 245, 245, 255};
const Color kShadow{0, 0, 0, 90};
const Color kGreen{40, 190, 80, 255};
const Color kRed{225, 45, 45, 255};
const Color kDimRed{130, 60, 60, 255};
const Color kGrey{170, 170, 170, 255};
const Color kBlue{60, 140, 230, 255};
// Besides outlines, this colour paints holes and cut-outs such as the gear's hub, the keyhole and
// the moon's dark side. Those places are opaque blue, not transparent.
const Color kPanelBlue{40, 80, 150, 255};

// One output file. The id and name make the file name, and draw works in pixel coordinates from
// (0, 0) to (width, height), so a changed size needs changed coordinates too.
struct Picture {
    int id;
    const char* name;
    int width;
    int height;
    // Called by WritePng on a canvas that is already drawing and cleared. It must leave BeginDraw
    // and EndDraw to the caller.
    std::function<void(Canvas&)> draw;
};

void Chevron(Canvas& c, bool pointsRight)
{
    // An open chevron in a 64 × 64 box, drawn twice: a soft shadow, then the stroke.
    const float tip = pointsRight ? 44 : 20;
    // The two directions mirror each other about x = 32: tip 44 becomes 64 - 44 = 20 and back 22
    // becomes 42.
    const float back = pointsRight ? 22 : 42;
    c.SetLineCap(LineCap::Round);
    c.SetLineJoin(LineJoin::Round);
    // The shadow must come first, because later paint covers earlier paint. It lies 1.5 pixels
    // right and down, so only its edge shows beside the white stroke.
    for (int pass = 0; pass < 2; ++pass) {
        const float o = pass == 0 ? 1.5f : 0;
        c.SetStrokeColor(pass == 0 ? kShadow : kWhite);
        c.SetLineWidth(7);
        c.MoveTo(back + o, 10 + o);
        c.LineTo(tip + o, 32 + o);
        c.LineTo(back + o, 54 + o);
        c.EndPath(PaintMode::Stroke);
    }
}

// HeadUp and Boarding call this and paint their marks on top, so moving the bow from (32, 4) or
// the deck means moving those marks as well.
void Ship(Canvas& c)
{
    // A ship seen from above, bow up: pointed bow, straight sides, square stern, a bridge block.
    c.SetLineJoin(LineJoin::Round);
    c.SetColor(kWhite);
    c.SetStrokeColor(kPanelBlue);
    c.SetLineWidth(2.5f);
    c.MoveTo(32, 4);
    c.BezierTo(40, 12, 44, 20, 44, 30);
    c.LineTo(44, 58);
    c.LineTo(20, 58);
    c.LineTo(20, 30);
    // This curve mirrors the first one about x = 32 and ends on the starting point, so ClosePath
    // joins the outline at the bow without adding a visible edge.
    c.BezierTo(20, 20, 24, 12, 32, 4);
    c.ClosePath();
    c.EndPath(PaintMode::FillStroke);
    c.SetColor(kPanelBlue);
    c.DrawRect(24, 42, 40, 50, PaintMode::Fill);
}

void Pin(Canvas& c)
{
    // A map pin whose point (the position it marks) is the middle of the bottom edge.
    c.SetColor(kRed);
    c.SetStrokeColor(Color{120, 20, 20, 255});
    c.SetLineWidth(2);
    c.MoveTo(32, 62);
    c.BezierTo(24, 46, 12, 36, 12, 22);
    // The arc runs from (12, 22) to (52, 22). The ends are 40 apart, twice the radius of 20, so it
    // is exactly half a circle and meets both side curves at full width.
    c.ArcTo(52, 22, 20, 20, true, false);
    c.BezierTo(52, 36, 40, 46, 32, 62);
    c.ClosePath();
    c.EndPath(PaintMode::FillStroke);
    c.SetColor(kWhite);
    c.DrawEllipse(24, 14, 40, 30, PaintMode::Fill);
    // An exclamation mark: a notice.
    c.SetColor(kRed);
    c.DrawRect(30.5f, 16, 33.5f, 24, PaintMode::Fill);
    c.DrawEllipse(30.5f, 25, 33.5f, 28, PaintMode::Fill);
}

// A small receiver box with an antenna; the badge says whether it is connected.
void Device(Canvas& c, const Color& badge, bool connected)
{
    c.SetLineJoin(LineJoin::Round);
    c.SetLineCap(LineCap::Round);
    c.SetStrokeColor(kWhite);
    c.SetColor(Color{90, 100, 115, 255});
    c.SetLineWidth(3);
    c.DrawRoundedRect(6, 30, 46, 56, 5, 5, PaintMode::FillStroke);
    c.DrawLine(16, 30, 16, 10);
    c.SetColor(kWhite);
    c.DrawEllipse(12, 6, 20, 14, PaintMode::Fill);
    // The two lamps on the box follow the state, not the badge colour: green when connected,
    // nearly black otherwise.
    c.SetColor(connected ? kGreen : Color{40, 40, 40, 255});
    c.DrawEllipse(12, 38, 20, 46, PaintMode::Fill);
    c.DrawEllipse(24, 38, 32, 46, PaintMode::Fill);
    // Badge in the top right corner: a tick when connected, a cross otherwise.
    c.SetColor(badge);
    c.SetStrokeColor(kWhite);
    c.SetLineWidth(2);
    // Painted after the box because the two overlap: the circle reaches down to y = 32 and the box
    // begins at y = 30. Its centre is (48, 18), which the cross below shares.
    c.DrawEllipse(34, 4, 62, 32, PaintMode::FillStroke);
    c.SetLineWidth(4);
    if (connected) {
        c.MoveTo(41, 18);
        c.LineTo(46, 24);
        c.LineTo(55, 12);
        c.EndPath(PaintMode::Stroke);
    } else {
        c.DrawLine(42, 12, 54, 24);
        c.DrawLine(54, 12, 42, 24);
    }
}

void Satellite(Canvas& c)
{
    // A satellite: a body with two solar panels, turned 45 degrees, and a dish.
    c.Save();
    // With the origin moved to the middle before the turn, the shapes below are given as offsets
    // from the centre and the satellite turns about itself. A panel corner at (28, 8) is about 29
    // from the centre, so it stays inside the box at any angle.
    c.Translate(32, 32);
    c.Rotate(-45);
    c.SetStrokeColor(kWhite);
    c.SetLineWidth(2);
    c.SetColor(kBlue);
    c.DrawRect(-28, -8, -10, 8, PaintMode::FillStroke);
    c.DrawRect(10, -8, 28, 8, PaintMode::FillStroke);
    // Each panel is 18 long, so a line at 19 from the centre splits it into two equal cells.
    c.DrawLine(-19, -8, -19, 8);
    c.DrawLine(19, -8, 19, 8);
    // Short struts bridge the gap between the panels, which end at 10, and the body, which ends at
    // 7.
    c.DrawLine(-10, 0, -7, 0);
    c.DrawLine(7, 0, 10, 0);
    c.SetColor(kGrey);
    c.DrawRect(-7, -10, 7, 10, PaintMode::FillStroke);
    c.SetColor(kWhite);
    c.DrawEllipse(-6, 12, 6, 18, PaintMode::Fill);
    c.Restore();
}

void Logo(Canvas& c)
{
    // A ship's wheel and the name, light enough for the dark panels.
    const Color kLogoBlue{150, 195, 245, 255};
    c.SetStrokeColor(kLogoBlue);
    c.SetLineCap(LineCap::Round);
    c.SetLineWidth(4);
    const float cx = 34;
    const float cy = 32;
    for (int spoke = 0; spoke < 8; ++spoke) {
        // Eight spokes a quarter of pi apart make a full turn. Spoke 2 has the angle pi / 2, so it
        // runs from (34, 40) to (34, 60).
        const float a = static_cast<float>(spoke) * 3.14159265f / 4;
        c.DrawLine(cx + 8 * std::cos(a), cy + 8 * std::sin(a), cx + 28 * std::cos(a), cy + 28 * std::sin(a));
    }
    c.DrawEllipse(cx - 20, cy - 20, cx + 20, cy + 20, PaintMode::Stroke);
    c.SetColor(kLogoBlue);
    // The hub has radius 7 and the spokes start at 8 with round caps 2 long, so they run into it
    // without a gap.
    c.DrawEllipse(cx - 7, cy - 7, cx + 7, cy + 7, PaintMode::Fill);
    c.SetFont(L"Arial Narrow", 36, false, true);
    c.SetTextColor(kLogoBlue);
    // The text starts at x = 74, clear of the wheel, whose spokes end at 34 + 28 = 62 plus a cap
    // of 2. This is why the logo needs a picture wider than 64.
    c.DrawText(74, 8, L"Helmward");
}

void ApplicationIcon(Canvas& c)
{
    // A ship's wheel in white on a round-cornered blue tile.
    c.SetColor(kPanelBlue);
    c.DrawRoundedRect(2, 2, 62, 62, 12, 12, PaintMode::Fill);
    c.SetStrokeColor(kWhite);
    c.SetLineCap(LineCap::Round);
    c.SetLineWidth(4);
    const float cx = 32;
    const float cy = 32;
    for (int spoke = 0; spoke < 8; ++spoke) {
        const float a = static_cast<float>(spoke) * 3.14159265f / 4;
        // The spokes end 25 from the centre, 27 with their caps, which keeps them inside the
        // tile's half width of 30.
        c.DrawLine(cx + 6 * std::cos(a), cy + 6 * std::sin(a), cx + 25 * std::cos(a), cy + 25 * std::sin(a));
    }
    c.SetLineWidth(5);
    c.DrawEllipse(cx - 17, cy - 17, cx + 17, cy + 17, PaintMode::Stroke);
    c.SetColor(kWhite);
    c.DrawEllipse(cx - 6, cy - 6, cx + 6, cy + 6, PaintMode::Fill);
}

void Gear(Canvas& c)
{
    // A cog wheel: eight teeth round a ring with a hole, the settings.
    const float cx = 32;
    const float cy = 32;
    c.SetColor(kWhite);
    for (int tooth = 0; tooth < 8; ++tooth) {
        // Save and Restore belong inside the loop. Without them each tooth would add its move and
        // turn to those of the teeth before it.
        c.Save();
        c.Translate(cx, cy);
        c.Rotate(static_cast<float>(tooth) * 45.0f);
        // The tooth reaches in to 18 from the centre while the ring has radius 21, so the overlap
        // of 3 hides the seam.
        c.DrawRect(-5, -29, 5, -18, PaintMode::Fill);
        c.Restore();
    }
    c.DrawEllipse(cx - 21, cy - 21, cx + 21, cy + 21, PaintMode::Fill);
    c.SetColor(kPanelBlue);
    c.DrawEllipse(cx - 9, cy - 9, cx + 9, cy + 9, PaintMode::Fill);
}

void RouteLegs(Canvas& c)
{
    // Three legs of a route between four waypoint circles.
    const float x[] = {10, 26, 40, 54};
    const float y[] = {52, 30, 44, 12};
    c.SetLineCap(LineCap::Round);
    c.SetLineJoin(LineJoin::Round);
    c.SetStrokeColor(kWhite);
    c.SetLineWidth(4);
    c.MoveTo(x[0], y[0]);
    for (int i = 1; i < 4; ++i) {
        c.LineTo(x[i], y[i]);
    }
    c.EndPath(PaintMode::Stroke);
    c.SetColor(kBlue);
    c.SetLineWidth(2.5f);
    for (int i = 0; i < 4; ++i) {
        // Drawn after the line so that the circles cover its corners. The outline is still the
        // white set for the line; only the fill and width have changed.
        c.DrawEllipse(x[i] - 6, y[i] - 6, x[i] + 6, y[i] + 6, PaintMode::FillStroke);
    }
}

void Plotting(Canvas& c)
{
    // A pencil drawn across a plotted line with a mark at its end.
    c.SetLineCap(LineCap::Round);
    c.SetStrokeColor(kGrey);
    c.SetLineWidth(3);
    c.DrawLine(8, 56, 30, 56);
    c.SetColor(kRed);
    c.DrawEllipse(4, 52, 12, 60, PaintMode::Fill);
    c.Save();
    c.Translate(36, 28);
    c.Rotate(45);
    c.SetColor(kWhite);
    c.SetStrokeColor(kPanelBlue);
    c.SetLineWidth(2);
    // The pencil is built upright about its own origin: the shaft ends at y = 14, where the wooden
    // point begins and narrows to (0, 26). Both parts must stay inside the same Save and Restore
    // to turn together.
    c.DrawRect(-6, -24, 6, 14, PaintMode::FillStroke);
    c.SetColor(Color{240, 200, 120, 255});
    c.MoveTo(-6, 14);
    c.LineTo(6, 14);
    c.LineTo(0, 26);
    c.ClosePath();
    c.EndPath(PaintMode::FillStroke);
    c.Restore();
}

void Meeting(Canvas& c)
{
    // Two ships on crossing courses and the point where they meet.
    auto hull = [&c](float x, float y, float degrees, const Color& colour) {
        c.Save();
        c.Translate(x, y);
        c.Rotate(degrees);
        c.SetColor(colour);
        c.SetStrokeColor(kWhite);
        c.SetLineWidth(2);
        c.MoveTo(0, -14);
        c.LineTo(7, -2);
        c.LineTo(7, 12);
        c.LineTo(-7, 12);
        c.LineTo(-7, -2);
        c.ClosePath();
        c.EndPath(PaintMode::FillStroke);
        c.Restore();
    };
    c.SetStrokeColor(kGrey);
    c.SetLineWidth(2);
    c.DrawLine(16, 48, 40, 24);
    c.DrawLine(48, 48, 24, 24);
    // Each ship's centre lies on its own course line extended backwards, so the hulls, drawn after
    // the lines, cover their ends.
    hull(14, 50, 45, kBlue);
    hull(50, 50, -45, kGreen);
    c.SetColor(kRed);
    c.DrawEllipse(26, 14, 38, 26, PaintMode::Fill);
}

// The chart tools' pictures, each in a 64 × 64 box.
void Layers(Canvas& c, int count)
{
    // One to three stacked plates: the more plates, the more of the chart is shown.
    c.SetStrokeColor(kPanelBlue);
    c.SetLineWidth(2);
    // Counts down so that the lowest plate is painted first and the white top plate, i = 0, last.
    // With count 3 the tops are at 34, 24 and 14; each plate is 20 high, so the lower ones show
    // only below the one above.
    for (int i = count - 1; i >= 0; --i) {
        const float top = 14.0f + 10.0f * static_cast<float>(i);
        c.SetColor(i == 0 ? kWhite : kGrey);
        c.MoveTo(32, top);
        c.LineTo(56, top + 10);
        c.LineTo(32, top + 20);
        c.LineTo(8, top + 10);
        c.ClosePath();
        c.EndPath(PaintMode::FillStroke);
    }
}

void Sun(Canvas& c, Color body, bool rays, bool horizon)
{
    c.SetColor(body);
    c.DrawEllipse(20, 20, 44, 44, PaintMode::Fill);
    c.SetStrokeColor(body);
    // Width and caps are set outside the conditions because both the rays and the horizon line use
    // them.
    c.SetLineWidth(3);
    c.SetLineCap(LineCap::Round);
    if (rays) {
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159265358979 / 4.0;
            const auto cx = static_cast<float>(std::cos(a));
            const auto cy = static_cast<float>(std::sin(a));
            // The rays run from 17 to 27 from the centre, leaving a gap round the disc of radius
            // 12.
            c.DrawLine(32 + 17 * cx, 32 + 17 * cy, 32 + 27 * cx, 32 + 27 * cy);
        }
    }
    if (horizon) {
        c.SetColor(kPanelBlue);
        // Hides what is below y = 36. The disc spans 20 to 44, so its upper 16 pixels stay
        // visible; rays, if also asked for, would be cut the same way since they are drawn
        // earlier.
        c.DrawRect(0, 36, 64, 64, PaintMode::Fill);
        c.SetStrokeColor(kWhite);
        c.DrawLine(4, 36, 60, 36);
    }
}

void Moon(Canvas& c)
{
    c.SetColor(kGrey);
    c.DrawEllipse(12, 10, 52, 50, PaintMode::Fill);
    c.SetColor(kPanelBlue);
    // The crescent is what this second disc leaves of the grey one. Its centre is 10 further right
    // and 8 higher, so the grey remains at the left and below.
    c.DrawEllipse(24, 4, 60, 40, PaintMode::Fill);
}

void UpArrow(Canvas& c, Color color)
{
    c.SetColor(color);
    c.MoveTo(32, 4);
    c.LineTo(48, 26);
    c.LineTo(37, 26);
    c.LineTo(37, 60);
    c.LineTo(27, 60);
    c.LineTo(27, 26);
    c.LineTo(16, 26);
    c.ClosePath();
    c.EndPath(PaintMode::Fill);
}

void NorthUp(Canvas& c)
{
    UpArrow(c, kWhite);
    c.SetColor(kRed);
    c.DrawEllipse(26, 44, 38, 56, PaintMode::Fill);
}

void HeadUp(Canvas& c)
{
    Ship(c);
    // Ship leaves its own blue stroke and width 2.5 behind, so both are set again before the
    // heading line.
    c.SetStrokeColor(kRed);
    c.SetLineWidth(3);
    c.DrawLine(32, 2, 32, 20);
}

void RouteUp(Canvas& c)
{
    c.SetStrokeColor(kGreen);
    c.SetLineWidth(4);
    c.SetLineJoin(LineJoin::Round);
    c.MoveTo(20, 60);
    c.LineTo(32, 36);
    c.LineTo(32, 6);
    c.EndPath(PaintMode::Stroke);
    c.SetColor(kWhite);
    for (const float y : {60.0f, 36.0f, 6.0f}) {
        // Finds x from y to put a dot on each point of the path above: 60 gives (20, 60), while 36
        // and 6 give x = 32. Moving a path point means changing this loop too.
        const float x = y > 50 ? 20 : 32;
        c.DrawEllipse(x - 5, y - 5, x + 5, y + 5, PaintMode::Fill);
    }
}

void BearingLine(Canvas& c)
{
    c.SetStrokeColor(kWhite);
    c.SetLineWidth(3);
    c.DrawLine(14, 52, 54, 10);
    c.SetColor(kRed);
    // Centred on (14, 52), the start of the line, and painted later so that it covers the line's
    // end.
    c.DrawEllipse(8, 46, 20, 58, PaintMode::Fill);
}

void RangeRings(Canvas& c)
{
    c.SetStrokeColor(kWhite);
    c.SetLineWidth(2.5f);
    // The radii grow by 9 each time, so the rings are evenly spaced.
    for (const float r : {8.0f, 17.0f, 26.0f}) {
        c.DrawEllipse(32 - r, 32 - r, 32 + r, 32 + r, PaintMode::Stroke);
    }
    c.SetColor(kRed);
    c.DrawEllipse(29, 29, 35, 35, PaintMode::Fill);
}

void Padlock(Canvas& c)
{
    c.SetStrokeColor(kWhite);
    c.SetLineWidth(5);
    c.DrawEllipse(20, 8, 44, 40, PaintMode::Stroke);
    c.SetColor(kWhite);
    // The body covers the lower part of the full ellipse drawn before it, which leaves only the
    // arch above y = 28 as the shackle.
    c.DrawRect(14, 28, 50, 58, PaintMode::Fill);
    c.SetColor(kPanelBlue);
    c.DrawEllipse(28, 36, 36, 44, PaintMode::Fill);
    c.DrawRect(30, 42, 34, 52, PaintMode::Fill);
}

void Ruler(Canvas& c)
{
    c.Save();
    c.Translate(32, 32);
    c.Rotate(-45);
    c.SetColor(Color{230, 200, 90, 255});
    c.DrawRect(-28, -8, 28, 8, PaintMode::Fill);
    c.SetStrokeColor(kPanelBlue);
    c.SetLineWidth(2);
    for (int i = -3; i <= 3; ++i) {
        const float x = 7.0f * static_cast<float>(i);
        // Marks at even i are 8 long, the others 5. The test against 0 also works left of the
        // middle, where -3 % 2 gives -1 in C++.
        c.DrawLine(x, -8, x, i % 2 == 0 ? 0.0f : -3.0f);
    }
    c.Restore();
}

void NoticeFlag(Canvas& c)
{
    c.SetStrokeColor(kWhite);
    c.SetLineWidth(3);
    c.DrawLine(16, 6, 16, 60);
    c.SetColor(kRed);
    c.MoveTo(18, 8);
    c.LineTo(52, 18);
    c.LineTo(18, 30);
    c.ClosePath();
    c.EndPath(PaintMode::Fill);
}

void Boarding(Canvas& c, bool boarded)
{
    Ship(c);
    c.SetColor(boarded ? kGreen : kGrey);
    // Sits forward of the bridge block, which begins at y = 42, so both stay visible.
    c.DrawEllipse(25, 18, 39, 32, PaintMode::Fill);
}

// Returns false when the image cannot be made, the canvas cannot start on it or the file cannot be
// written; the caller cannot tell which.
bool WritePng(const std::string& path, const Picture& picture)
{
    Image image;
    // A new canvas for each picture keeps colours, widths and caps from leaking into the next one.
    // Being declared after the image, it is also destroyed before it.
    Canvas canvas;
    if (!image.Create(picture.width, picture.height) || !canvas.BeginImage(image)) {
        return false;
    }
    canvas.BeginDraw();
    // Alpha 0 makes everything the picture does not paint transparent in the PNG.
    canvas.Clear(Color{0, 0, 0, 0});
    picture.draw(canvas);
    // Drawing must be ended before the image is handed over for writing.
    canvas.EndDraw();
    return ToolSupport::WritePngFile(image, path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui-images <output folder>\n");
        return 2;
    }
    // The ids are how other code finds the pictures: ui-sample, for one, asks for 135, 147 and 178
    // by number. Lambdas fix the extra arguments where several entries share a drawing function.
    const std::vector<Picture> pictures = {
        {128, "app-icon", 64, 64, ApplicationIcon},
        {135, "ship", 64, 64, Ship},
        {136, "category-base", 64, 64, [](Canvas& c) { Layers(c, 1); }},
        {137, "route-up", 64, 64, RouteUp},
        {138, "palette-day", 64, 64, [](Canvas& c) { Sun(c, Color{250, 210, 60, 255}, true, false); }},
        {139, "palette-dusk", 64, 64, [](Canvas& c) { Sun(c, Color{240, 140, 50, 255}, false, true); }},
        {141, "category-all", 64, 64, [](Canvas& c) { Layers(c, 3); }},
        {142, "head-up", 64, 64, HeadUp},
        {143, "lock", 64, 64, Padlock},
        {144, "next-notice", 64, 64, NoticeFlag},
        {145, "palette-night", 64, 64, Moon},
        {146, "north-up", 64, 64, NorthUp},
        {147, "notice-pin", 64, 64, Pin},
        {150, "route", 64, 64, RouteLegs},
        {151, "ruler", 64, 64, Ruler},
        {156, "settings", 64, 64, Gear},
        {157, "category-standard", 64, 64, [](Canvas& c) { Layers(c, 2); }},
        {168, "device-connected", 64, 64, [](Canvas& c) { Device(c, kGreen, true); }},
        {169, "satellites", 64, 64, Satellite},
        {170, "device-not-connected-dim", 64, 64, [](Canvas& c) { Device(c, kDimRed, false); }},
        {178, "logo", 256, 64, Logo},
        {185, "plotting", 64, 64, Plotting},
        {188, "bearing-line", 64, 64, BearingLine},
        {201, "previous-chevron", 64, 64, [](Canvas& c) { Chevron(c, false); }},
        {202, "next-chevron", 64, 64, [](Canvas& c) { Chevron(c, true); }},
        {203, "meeting", 64, 64, Meeting},
        {205, "range-rings", 64, 64, RangeRings},
        {206, "device-not-connected-bright", 64, 64, [](Canvas& c) { Device(c, kRed, false); }},
        {208, "virtual-boarding", 64, 64, [](Canvas& c) { Boarding(c, false); }},
        {209, "virtual-boarding-on", 64, 64, [](Canvas& c) { Boarding(c, true); }},
    };
    const std::string folder = argv[1];
    for (const Picture& picture : pictures) {
        // With the folder res/png the first entry becomes res/png/128-app-icon.png.
        const std::string path = folder + "/" + std::to_string(picture.id) + "-" + picture.name + ".png";
        // The first failure ends the run with code 1; files written before it stay in the folder.
        // Code 2 is kept for wrong arguments.
        if (!WritePng(path, picture)) {
            std::fprintf(stderr, "ui-images: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
