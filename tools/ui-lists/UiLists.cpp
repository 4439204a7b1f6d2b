// Lays out the toolkit's lists in one window host on a fake clock, drives them with scripted mouse input and paints
// two scenes side by side:
//   left:  a text list scrolled into its rows with the indicator showing; a shelf in arrange
//          mode with its second block lifted by a long press and dragged down past the third (green overlay, the
//          placeholder's gap moved); the group list of user marks with one row checked; a view list with spacing;
//   right: the same block dragged off the shelf sideways (red overlay, the gap closed).
//
//   ui-lists [output.png]      (default: ui-lists.png)
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tools/support/SheetSupport.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/UserMarks.h"
#include "ui/uiDrawing.h"
#include "ui/uiGroupList.h"
#include "ui/uiShelf.h"
#include "ui/uiTextList.h"
#include "ui/uiViewList.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 520;
constexpr float kTop = 40;
constexpr float kListHeight = 420;

uiDimension At(float pixels)
{
    return uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(pixels));
}

uiDimension Px(float pixels)
{
    return uiDimension::Fixed(uiLength::Px(pixels));
}

void Place(uiView* view, float left, float top, float width, float height)
{
    view->SetX(At(left))->SetWidth(Px(width))->SetY(At(top))->SetHeight(Px(height));
}

// A panel block of a given height whose content is one view drawing a coloured card with a caption.
class CardBlock : public uiBlock {
public:
    CardBlock(std::wstring caption, Color colour, float heightMm) : heightMm_(heightMm)
    {
        auto* card = new uiView;
        uiView::FillPack(card);
        card->OnDraw = [caption = std::move(caption), colour](uiView* self, Canvas* canvas) {
            const RectF& f = self->frame;
            canvas->SetColor(colour);
            canvas->DrawRoundedRect(f.left + 3, f.top + 3, f.right - 3, f.bottom - 3, 6, 6, PaintMode::Fill);
            canvas->SetFont(kFontMain, 3.2f / self->DisplayScale(), false, false);
            canvas->SetTextColor(kColorLightText);
            DrawTextAligned(canvas, caption, RectF{f.left + 14, f.top, f.right, f.bottom}, 0, 2, false);
        };
        pack.AddToRoot(card);
    }
    float Width() const override { return 200; }
    float Height() const override { return heightMm_ / 0.2f; }

private:
    float heightMm_;
};

class ToolMarkStore : public UserMarkStore {
public:
    std::mutex& Mutex() override { return mutex_; }
    std::vector<UserMark*>& Marks() override { return marks_; }
    void Add(int32_t id, int32_t type, int32_t prim, const std::string& name, double distance)
    {
        auto mark = std::make_unique<UserMark>();
        mark->id = id;
        mark->markType = type;
        mark->prim = prim;
        mark->markName = name;
        mark->toDistance = distance;
        marks_.push_back(mark.get());
        owned_.push_back(std::move(mark));
    }

private:
    std::mutex mutex_;
    std::vector<UserMark*> marks_;
    std::vector<std::unique_ptr<UserMark>> owned_;
};

uiMouseEvent MouseAt(uiMouseAction action, float x, float y)
{
    uiMouseEvent event;
    event.action = action;
    event.x = x;
    event.y = y;
    return event;
}

void Wait(FakeClock& clock, uiWindowHost& host, int milliseconds)
{
    for (int i = 0; i < milliseconds; i += 10) {
        clock.AdvanceMilliseconds(10);
        host.Timer();
    }
}

// Moves the pointer in steps of 10 ms from (x, y) to (toX, toY).
void MoveInSteps(FakeClock& clock, uiWindowHost& host, float x, float y, float toX, float toY, int steps)
{
    for (int step = 1; step <= steps; ++step) {
        const float t = static_cast<float>(step) / static_cast<float>(steps);
        Wait(clock, host, 10);
        host.Mouse(MouseAt(uiMouseAction::Move, x + (toX - x) * t, y + (toY - y) * t));
    }
}

void PaintScene(uiWindowHost& host, Canvas& canvas, float offsetX, const std::wstring& caption)
{
    canvas.Save();
    canvas.Translate(offsetX, 0);
    canvas.ClipRect(0, 0, kWidth, kHeight);
    canvas.SetColor(Color{32, 40, 48, 255});
    canvas.DrawRect(0, 0, kWidth, kHeight, PaintMode::Fill);
    host.Paint(&canvas);
    canvas.SetFont(kFontMain, 15, false, false);
    canvas.SetTextColor(kColorLightText);
    for (const auto& [left, title] : {std::pair{20.0f, L"uiTextList"}, std::pair{250.0f, L"uiShelf"},
                                      std::pair{480.0f, L"UI::uiGroupList"}, std::pair{760.0f, L"uiViewList"}}) {
        DrawTextAligned(&canvas, title, RectF{left, 8, left + 200, 34}, 0, 2, false);
    }
    DrawTextAligned(&canvas, caption, RectF{20, kHeight - 50.0f, kWidth - 20.0f, kHeight - 10.0f}, 0, 2, false);
    canvas.SetStrokeColor(Color{200, 200, 200, 255});
    canvas.SetLineWidth(2);
    canvas.DrawRect(1, 1, kWidth - 1.0f, kHeight - 1.0f, PaintMode::Stroke);
    canvas.Restore();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string output = argc > 1 ? argv[1] : "ui-lists.png";
    FakeClock clock;
    ScopedClock scopedClock(clock);
    SetDisplayModePalette(0);
    uiWindowHost host;
    uiRootPack& root = host.root;
    host.Resize(kWidth, kHeight);

    // A text list of 200 rows.
    auto* text = new uiTextList;
    for (int i = 1; i <= 200; ++i) {
        text->Model().items.push_back("航次 " + std::to_string(i));
    }
    text->indicatorColor = Color(0xFF646464u);
    Place(text, 20, kTop, 200, kListHeight);
    root.AddToRoot(text);

    // A shelf of six blocks in arrange mode.
    auto* shelf = new uiShelf;
    shelf->id = 119;
    const Color colours[] = {0xE8774950u, 0xE8505078u, 0xE8307050u, 0xE8603080u, 0xE8806020u, 0xE8404040u};
    const float heights[] = {14, 12, 16, 12, 14, 10};
    for (int i = 0; i < 6; ++i) {
        shelf->Model().AddBlock(new CardBlock(L"Block " + std::to_wstring(i + 1), colours[i], heights[i]));
    }
    shelf->OnBlockDraggedOff = [](uiBlock* block) { delete block; };
    shelf->ToggleArrangeMode(&root);
    Place(shelf, 250, kTop, 200, kListHeight);
    root.AddToRoot(shelf);

    // The group list over a store of marks.
    ToolMarkStore store;
    store.Add(1, 0, 1, "引航员登轮点", 500);
    store.Add(2, 3, 2, "北航道警戒线", 500);
    store.Add(3, 0, 3, "锚地", 500);
    store.Add(4, 3, 4, "浅点", 12.5);
    InstallUserMarkStore(&store);
    auto* groups = new UI::uiGroupList;
    Place(groups, 480, kTop, 260, kListHeight);
    root.AddToRoot(groups);

    // A view list of cards with a 2 mm gap.
    auto* views = new uiViewList;
    views->spacing = uiLength::Mm(2);
    for (int i = 0; i < 8; ++i) {
        auto* card = new uiView;
        uiView::FillPack(card);
        card->OnDraw = [i](uiView* self, Canvas* canvas) {
            DrawViewBackground(self, canvas, kColorButtonFace.Word(), kColorMarkingCyan.Word(), 0.3f);
            canvas->SetFont(kFontMain, 14, false, false);
            canvas->SetTextColor(kColorLightText);
            DrawTextAligned(canvas, L"view " + std::to_wstring(i + 1), self->frame, 1, 2, false);
        };
        views->entries.push_back({card, uiLength::Mm(9)});
    }
    Place(views, 760, kTop, 120, kListHeight);
    root.AddToRoot(views);

    if (root.Layout() != 0) {
        std::fprintf(stderr, "ui-lists: the scene does not lay out\n");
        return 1;
    }
    groups->Model().Reload();
    groups->ReloadData();
    views->ReloadData();

    // The text list scrolled by a drag that has just ended.
    text->ScrollTo(1000);
    text->lastDragMs = uiNowMilliseconds();
    // A tap on the third mark of the group list checks it.
    host.Mouse(MouseAt(uiMouseAction::LeftDown, 600, kTop + 50 + 75 + 30));
    host.Mouse(MouseAt(uiMouseAction::LeftUp, 600, kTop + 50 + 75 + 30));
    Wait(clock, host, 20);

    Image image;
    Canvas canvas;
    if (!image.Create(2 * kWidth, kHeight) || !canvas.BeginImage(image)) {
        std::fprintf(stderr, "ui-lists: cannot make the image\n");
        return 1;
    }
    canvas.BeginDraw();

    // Scene 1: a long press on block 2 lifts it; dragged down 80 pixels it passes the centre of block 3.
    const float pressX = 350;
    const float pressY = kTop + 70 + 30;
    host.Mouse(MouseAt(uiMouseAction::LeftDown, pressX, pressY));
    Wait(clock, host, 500);
    MoveInSteps(clock, host, pressX, pressY, pressX + 6, pressY + 80, 8);
    text->lastDragMs = uiNowMilliseconds();
    PaintScene(host, canvas, 0, L"left: rows from 26 of 200 with the indicator; block 2 lifted, dragged past block 3");

    // Scene 2: dropped after block 3, the block is lifted again and dragged off to the right: the gap closes, the
    // overlay turns red. The axis of a lift is chosen by its first movement, so this is a new lift.
    host.Mouse(MouseAt(uiMouseAction::LeftUp, pressX + 6, pressY + 80));
    Wait(clock, host, 20);
    const float againY = kTop + 70 + 80 + 30;
    host.Mouse(MouseAt(uiMouseAction::LeftDown, pressX, againY));
    Wait(clock, host, 500);
    MoveInSteps(clock, host, pressX, againY, pressX + 115, againY + 4, 8);
    text->lastDragMs = uiNowMilliseconds();
    PaintScene(host, canvas, kWidth,
               L"right: dropped after block 3, lifted again, dragged 23 mm sideways: off the shelf");
    canvas.EndDraw();

    if (!ToolSupport::WritePngFile(image, output)) {
        std::fprintf(stderr, "ui-lists: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: text list at offset %.0f showing rows %d..%zu; shelf placeholder %s at %d; group list %zu rows\n",
                output.c_str(), static_cast<double>(text->offset), text->firstVisible + 1,
                static_cast<size_t>(text->firstVisible) + text->visiblePacks.size(),
                shelf->placeholder->inUse ? "in use" : "out", shelf->placeholderIndex, groups->Model().rows.size());

    // The block goes off the shelf with the release.
    host.Mouse(MouseAt(uiMouseAction::LeftUp, pressX + 115, againY + 4));
    Wait(clock, host, 20);
    InstallUserMarkStore(nullptr);
    return 0;
}
