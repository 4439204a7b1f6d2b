// Drives a window host with scripted mouse input on a fake clock and paints what the views show after each scene:
//   left:  a card dragged along a curve (dots: the drag samples it received, ring: the press point, arrow: its end
//          velocity times 40 ms), then the mouse resting over the middle button (hover look);
//   right: the left button held 250 ms on the right button (pressed look once the highlight is on).
// The host paints at scale factor 2, so each scene is 800 × 600 client pixels for a 400 × 300 root pack.
//
//   ui-gestures [output.png]      (default: ui-gestures.png)
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tools/support/SheetSupport.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;
constexpr float kScaleFactor = 2;

uiDimension At(float pixels)
{
    return uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(pixels));
}

uiDimension Px(float pixels)
{
    return uiDimension::Fixed(uiLength::Px(pixels));
}

// A button that draws its normal, hover and pressed looks from the root pack's press state.
uiView* Button(std::wstring caption, float left)
{
    auto* view = new uiView;
    view->SetX(At(left))->SetWidth(Px(100))->SetY(At(20))->SetHeight(Px(40));
    view->OnTap = [](uiView*, float, float) {};
    view->OnDraw = [caption](uiView* self, Canvas* canvas) {
        uiRootPack* root = self->RootPack();
        Color face = kColorPanel;
        if (root != nullptr && root->TakePressedLook(self)) {
            face = kColorButtonPressed1;
        } else if (root != nullptr && root->ShowsHoverLook(self)) {
            face = kColorButtonFace;
        }
        DrawViewBackground(self, canvas, face.Word(), kColorButtonBorder.Word(), 0.3f);
        canvas->SetFont(kFontMain, 3.5f / self->DisplayScale(), false, false);
        canvas->SetTextColor(kColorButtonText);
        DrawTextAligned(canvas, caption, self->frame, 1, 2, false);
    };
    return view;
}

// What the card's drag handler saw.
struct DragTrace {
    std::vector<uiPoint> samples;
    uiPoint start;
    float vx = 0;
    float vy = 0;
    bool ended = false;
};

// A view over everything that takes no input and draws the trace.
uiView* TraceOverlay(const DragTrace& trace)
{
    auto* view = new uiView;
    uiView::FillPack(view);
    view->OnDraw = [&trace](uiView*, Canvas* canvas) {
        canvas->SetColor(Color{255, 220, 0, 255});
        canvas->SetStrokeColor(Color{255, 220, 0, 255});
        canvas->SetLineWidth(1.5f);
        canvas->DrawEllipse(trace.start.x - 5, trace.start.y - 5, trace.start.x + 5, trace.start.y + 5,
                            PaintMode::Stroke);
        for (const uiPoint& p : trace.samples) {
            canvas->DrawEllipse(p.x - 2, p.y - 2, p.x + 2, p.y + 2, PaintMode::Fill);
        }
        if (trace.ended && !trace.samples.empty()) {
            const uiPoint& last = trace.samples.back();
            const float ex = last.x + trace.vx * 40;
            const float ey = last.y + trace.vy * 40;
            canvas->SetStrokeColor(Color{255, 80, 80, 255});
            canvas->SetLineWidth(2);
            canvas->DrawLine(last.x, last.y, ex, ey);
            const float angle = std::atan2(ey - last.y, ex - last.x);
            for (const float side : {2.6f, -2.6f}) {
                canvas->DrawLine(ex, ey, ex + 8 * std::cos(angle + side), ey + 8 * std::sin(angle + side));
            }
        }
    };
    return view;
}

uiMouseEvent MouseAt(uiMouseAction action, float x, float y)
{
    uiMouseEvent event;
    event.action = action;
    event.x = x * kScaleFactor;
    event.y = y * kScaleFactor;
    return event;
}

void Wait(FakeClock& clock, uiWindowHost& host, int milliseconds)
{
    for (int i = 0; i < milliseconds; i += 10) {
        clock.AdvanceMilliseconds(10);
        host.Timer();
    }
}

void PaintScene(uiWindowHost& host, Canvas& canvas, float offsetX, const std::wstring& caption)
{
    canvas.Save();
    canvas.Translate(offsetX, 0);
    canvas.ClipRect(0, 0, kClientWidth, kClientHeight);
    canvas.SetColor(Color{32, 40, 48, 255});
    canvas.DrawRect(0, 0, kClientWidth, kClientHeight, PaintMode::Fill);
    host.Paint(&canvas);
    canvas.SetFont(kFontMain, 18, false, false);
    canvas.SetTextColor(kColorLightText);
    DrawTextAligned(&canvas, caption, RectF{20, 540, kClientWidth - 20.0f, 590}, 0, 2, false);
    canvas.SetStrokeColor(Color{200, 200, 200, 255});
    canvas.SetLineWidth(2);
    canvas.DrawRect(1, 1, kClientWidth - 1.0f, kClientHeight - 1.0f, PaintMode::Stroke);
    canvas.Restore();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string output = argc > 1 ? argv[1] : "ui-gestures.png";
    FakeClock clock;
    ScopedClock scopedClock(clock);
    uiWindowHost host;
    host.scaleFactor = kScaleFactor;
    uiRootPack& root = host.root;
    host.Resize(kClientWidth, kClientHeight);

    DragTrace trace;
    root.AddToRoot(Button(L"normal", 20));
    root.AddToRoot(Button(L"hover", 150));
    root.AddToRoot(Button(L"pressed", 280));
    auto* card = new uiView;
    card->OnDrag = [&trace](uiView*, unsigned phase, const uiDragData& drag) {
        if (phase == 0) {
            trace.start = drag.start;
        }
        trace.samples.push_back(drag.current);
        if (phase == 2) {
            trace.vx = drag.vx;
            trace.vy = drag.vy;
            trace.ended = true;
        }
    };
    card->OnDraw = [](uiView* self, Canvas* canvas) {
        DrawViewBackground(self, canvas, kColorTitleBackground.Word(), kColorMarkingCyan.Word(), 0.4f);
        canvas->SetFont(kFontMain, 3.5f / self->DisplayScale(), false, false);
        canvas->SetTextColor(kColorLightText);
        DrawTextAligned(canvas, L"card", self->frame, 1, 2, false);
    };
    uiView::MakeDraggable(card, 120, 70, 30, 100, uiLengthUnit::Pixels);
    root.AddToRoot(card);
    root.AddToRoot(TraceOverlay(trace));
    if (root.Layout() != 0) {
        std::fprintf(stderr, "ui-gestures: the scene does not lay out\n");
        return 1;
    }

    Image image;
    Canvas canvas;
    if (!image.Create(2 * kClientWidth, kClientHeight) || !canvas.BeginImage(image)) {
        std::fprintf(stderr, "ui-gestures: cannot make the image\n");
        return 1;
    }
    canvas.BeginDraw();

    // Scene 1: drag the card along a curve, slowing down, then rest over the middle button.
    float x = 60;
    float y = 130;
    host.Mouse(MouseAt(uiMouseAction::LeftDown, x, y));
    for (int step = 1; step <= 14; ++step) {
        Wait(clock, host, 10);
        x += 22.0f - static_cast<float>(step);
        y += 9.0f * std::sin(static_cast<float>(step) * 0.45f);
        host.Mouse(MouseAt(uiMouseAction::Move, x, y));
    }
    Wait(clock, host, 10);
    host.Mouse(MouseAt(uiMouseAction::LeftUp, x, y));
    Wait(clock, host, 300);
    host.Mouse(MouseAt(uiMouseAction::Move, 200, 40));
    PaintScene(host, canvas, 0, L"dots: drag samples; ring: press; arrow: end velocity x 40 ms");

    // Scene 2: hold the left button on the right button past the highlight delay.
    host.Mouse(MouseAt(uiMouseAction::LeftDown, 330, 40));
    Wait(clock, host, 250);
    PaintScene(host, canvas, kClientWidth, L"left button held 250 ms on the right button: pressed look");
    canvas.EndDraw();

    if (!ToolSupport::WritePngFile(image, output)) {
        std::fprintf(stderr, "ui-gestures: cannot write %s\n", output.c_str());
        return 1;
    }
    const uiPoint& last = trace.samples.empty() ? trace.start : trace.samples.back();
    std::printf("%s: %zu drag samples from (%.1f, %.1f) to (%.1f, %.1f), end velocity (%.3f, %.3f) px/ms, card at "
                "(%.1f, %.1f)\n",
                output.c_str(), trace.samples.size(), static_cast<double>(trace.start.x),
                static_cast<double>(trace.start.y), static_cast<double>(last.x), static_cast<double>(last.y),
                static_cast<double>(trace.vx), static_cast<double>(trace.vy), static_cast<double>(card->frame.left),
                static_cast<double>(card->frame.top));
    return 0;
}
