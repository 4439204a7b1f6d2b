#include "ui/uiRootPack.h"

#include <algorithm>
#include <vector>

#include "render/Canvas.h"
#include "ui/UiConstants.h"
#include "ui/uiStyle.h"

namespace Velkor {

namespace {

// No pointer position yet.
constexpr float kNoPosition = -32767.0f;

// OnDraw of the topmost mask: its frame filled with the mask colour.
void DrawMaskColour(uiView* mask, Canvas* canvas)
{
    bool found = false;
    const uint32_t colour = StyleGetColor(mask->style, found);
    if (!found || colour == 0 || canvas == nullptr || mask->frame.Width() <= 0 || mask->frame.Height() <= 0) {
        return;
    }
    canvas->SetColor(Color(colour));
    canvas->DrawRect(mask->frame, PaintMode::Fill);
}

// OnTap of a mask shown with closeOnMaskTap.
void CloseFormOnMaskTap(uiView* mask, float, float)
{
    if (uiRootPack* root = mask->RootPack()) {
        root->CloseTopForm();
    }
}

}  // namespace

uiRootPack::uiRootPack() : language(kLanguageCode)
{
    rootPack = this;
    mouse = uiPoint{kNoPosition, kNoPosition, 0, uiNowMilliseconds()};
}

uiRootPack::~uiRootPack()
{
    // The views go first, while the press state they may end is still whole; the delayed calls left are destroyed
    // with the members, uncalled.
    RemoveView(kRootGroupId, true);
    pressTarget = nullptr;
}

void uiRootPack::CancelGesture(uiView* view)
{
    if (pressTarget == nullptr || (view != nullptr && view != pressTarget)) {
        return;
    }
    // The press state is cleared before the end event, so a handler that removes its own view (which cancels the
    // gesture on it again) or starts a new drag finds nothing left to end.
    uiView* target = pressTarget;
    const uiPressState ended = pressState;
    pressState = uiPressState::None;
    pressTarget = nullptr;
    pressTime = 0;
    highlight = false;
    repaint = true;
    if (ended == uiPressState::Dragging && target->DragMode() != uiDragMode::None) {
        DragVelocity::Track(drag, uiVelocityStep::End, uiNowMilliseconds());
        const uiDragData last = drag;
        drag.samplesX.clear();
        drag.samplesY.clear();
        drag.vx = 0;
        drag.vy = 0;
        drag.totalX = 0;
        drag.totalY = 0;
        if (target->OnDrag) {
            target->OnDrag(target, 2, last);
        }
    } else if (ended == uiPressState::Pinching && target->PinchMode() != uiPinchMode::None && target->OnPinch) {
        const uiPinchData last = pinch;
        target->OnPinch(target, 2, last);
    }
}

uiGroup* uiRootPack::ShowForm(uiView* form, uint32_t maskColour, bool closeOnMaskTap)
{
    auto* mask = new uiGroup;
    mask->id = popupCounter;
    uiView::FillPack(mask);
    uiView::FillDefaultHandlers(mask);
    if (closeOnMaskTap) {
        mask->OnTap = &CloseFormOnMaskTap;
    }
    StyleSetMaskColor(mask->style, maskColour);
    if (!rootGroup.AddChild(mask)) {
        delete mask;
        return nullptr;
    }
    if (!mask->AddChild(form)) {
        RemoveView(mask->id, true);
        return nullptr;
    }
    ++popupCounter;
    UpdateMaskDrawing();
    Layout();
    repaint = true;
    return mask;
}

void uiRootPack::UpdateMaskDrawing()
{
    for (uiViewId id = kFirstMaskId; id < popupCounter; ++id) {
        uiView* mask = FindView(id);
        if (mask == nullptr) {
            continue;
        }
        bool found = false;
        if (id == popupCounter - 1 && StyleGetColor(mask->style, found) != 0 && found) {
            mask->OnDraw = &DrawMaskColour;
        } else {
            mask->OnDraw = nullptr;
        }
    }
}

bool uiRootPack::CloseTopForm()
{
    if (popupCounter <= kFirstMaskId) {
        return false;
    }
    const uiViewId maskId = popupCounter - 1;
    uiView* mask = FindView(maskId);
    if (mask == nullptr) {
        return false;
    }
    std::vector<uiViewId> above;
    const auto& children = rootGroup.children;
    auto position = std::find(children.begin(), children.end(), mask);
    if (position != children.end()) {
        for (auto it = position + 1; it != children.end(); ++it) {
            if ((*it)->id != kToastId) {
                above.push_back((*it)->id);
            }
        }
    }
    std::sort(above.begin(), above.end());
    for (uiViewId id : above) {
        if (!RemoveView(id, true)) {
            return false;
        }
    }
    if (!RemoveView(maskId, true)) {
        return false;
    }
    // A form may show another popup while it is destroyed (a confirmed action): that popup took the id above the
    // removed mask. Popups shown during the removal move down one id each, so the stack keeps no gap and the
    // lowered counter names the new top.
    for (uiViewId id = maskId + 1; id < popupCounter; ++id) {
        auto shown = views.find(id);
        if (shown != views.end()) {
            uiView* popup = shown->second;
            views.erase(shown);
            popup->id = id - 1;
            views[id - 1] = popup;
        }
    }
    --popupCounter;
    UpdateMaskDrawing();
    Layout();
    repaint = true;
    return true;
}

bool uiRootPack::CloseFormAndAbove(uiViewId id)
{
    uiView* popup = FindView(id);
    if (popup == nullptr || id == kRootGroupId || !StyleGetFlag(popup->style, kStyleModeless)) {
        return false;
    }
    // Only a child of the root group: for a view elsewhere the walk would take every root child with it.
    if (popup->parent != &rootGroup) {
        return false;
    }
    std::vector<uiViewId> above;
    const auto& children = rootGroup.children;
    for (auto it = children.rbegin(); it != children.rend() && *it != popup; ++it) {
        if ((*it)->id != kToastId) {
            above.push_back((*it)->id);
        }
    }
    std::sort(above.begin(), above.end());
    for (uiViewId removed : above) {
        if (!RemoveView(removed, true)) {
            return false;
        }
    }
    if (!RemoveView(id, true)) {
        return false;
    }
    Layout();
    repaint = true;
    return true;
}

void uiRootPack::CloseOnOutsideClick(float x, float y)
{
    const float localX = x - originX;
    const float localY = y - originY;
    const unsigned count = rootGroup.ChildCount();
    for (unsigned i = count; i-- > 0;) {
        uiView* child = rootGroup.ChildAt(i);
        if (child == nullptr) {
            return;
        }
        if (child->id == kToastId || static_cast<uint32_t>(child->id) >= static_cast<uint32_t>(kFirstMaskId)) {
            continue;
        }
        if (!StyleGetFlag(child->style, kStyleModeless) || !StyleGetFlag(child->style, kStyleOutClickToClose)) {
            return;
        }
        const RectF& frame = child->frame;
        if (localX < frame.left || localX > frame.right || localY < frame.top || localY > frame.bottom) {
            CloseFormAndAbove(child->id);
        }
    }
}

}  // namespace Velkor
